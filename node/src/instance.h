#pragma once

#include <memory>

#include "merge_options.h"
#include "source_map.h"

namespace binding {

// The native object behind one JavaScript SourceMap instance.
struct JsSourceMap {
  sourcemap::SourceMap map;
  // What the merge's options add to the written map.
  core::MapExtras extras;
};

// An instance's share of its native object (held by its InstanceShell). External
// handles hold further shares, so the object lives while any of them does.
using NativeShare = std::shared_ptr<JsSourceMap>;

}  // namespace binding
