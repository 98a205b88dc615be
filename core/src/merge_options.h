#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "source_map.h"

namespace core {

// What a merge is asked to do beyond the plain merge; all off by default,
// and with all off nothing of the plain merge changes.
struct MergeOptions {
  bool excludeContent = false;  // read no contents, write "sourcesContent":[]
  bool pruneSources = false;    // only the sources and names the mappings use
  bool sourceRoot = false;      // resolve each map's sources against its sourceRoot
  bool ignoreList = false;      // carry the ignored sources over
  bool file = false;            // write the first map's file
  bool indexMaps = false;       // accept maps made of sections

  friend bool operator==(const MergeOptions&, const MergeOptions&) = default;
};

// What is written of a merged map besides its tables and mappings.
struct MapExtras {
  // The `file` written; null when unset.
  std::optional<std::string> file;
  // Indices into the map's sources, ascending; the key is left out when empty.
  std::vector<std::uint32_t> ignoreList;

  friend bool operator==(const MapExtras&, const MapExtras&) = default;
};

struct MergedMap {
  sourcemap::SourceMap map;
  MapExtras extras;

  friend bool operator==(const MergedMap&, const MergedMap&) = default;
};

}  // namespace core
