#pragma once

#include "source_map.h"

namespace binding {

// The native object behind one JavaScript SourceMap instance.
struct JsSourceMap {
  sourcemap::SourceMap map;
};

}  // namespace binding
