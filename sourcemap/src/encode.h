#pragma once

#include <string>

#include "source_map.h"

namespace sourcemap {

// The mappings text of `map`; sorts the lines that are out of order.
std::string encodeMappings(SourceMap& map);
// As above into `out`, replacing what it held; its storage is reused.
void encodeMappings(SourceMap& map, std::string& out);

}  // namespace sourcemap
