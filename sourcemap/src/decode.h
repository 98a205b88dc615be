#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "source_map.h"

// The decoder's parts below loadVlqMappings, for its tests.
namespace sourcemap::decoding {

// The indices of an input's sources and names in the map's tables.
struct Tables {
  std::vector<std::uint32_t> sources;
  std::vector<std::uint32_t> names;
};

// Decodes a text without offsets into a map without mappings, in pieces on
// the pool. False when a piece fails, and the map is left as it was: the
// decode on one thread then finds the first fault.
bool decodeInPieces(SourceMap& map, std::string_view text, const Tables& tables);

}  // namespace sourcemap::decoding
