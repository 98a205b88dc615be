#pragma once

#include <span>
#include <string_view>

#include "map_error.h"
#include "source_map.h"

namespace sourcemap {

// Fills `map`, which has no mappings yet (a map is loaded once), from the
// parts of one input source map. The first malformed value ends the load;
// what was added before it stays in the map. A large text is decoded in
// pieces on the pool (decode_pieces.h), with the same result.
MapResult<void> loadVlqMappings(SourceMap& map, std::string_view mappings,
                                std::span<const std::string_view> sources,
                                std::span<const std::string_view> sourcesContent,
                                std::span<const std::string_view> names);

}  // namespace sourcemap
