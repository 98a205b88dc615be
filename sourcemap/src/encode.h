#pragma once

#include <string>

#include "source_map.h"

namespace sourcemap {

// The mappings text of `map`; sorts the lines that are out of order.
std::string encodeMappings(SourceMap& map);

}  // namespace sourcemap
