#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "map_error.h"
#include "source_map.h"

namespace sourcemap {

// Fills `map`, which has no mappings yet (a map is loaded once), from the
// parts of one input source map. Generated positions are
// shifted by the two offsets. The first malformed value ends the load; what was
// added before it stays in the map.
MapResult<void> loadVlqMappings(SourceMap& map, std::string_view mappings,
                                std::span<const std::string_view> sources,
                                std::span<const std::string_view> sourcesContent,
                                std::span<const std::string_view> names, std::int64_t lineOffset,
                                std::int64_t columnOffset);

}  // namespace sourcemap
