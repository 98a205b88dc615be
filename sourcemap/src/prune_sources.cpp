#include "prune_sources.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sourcemap {

SourceMap pruneSources(SourceMap map) {
  MappingLines lines = std::move(map.mappingLines());
  std::vector<std::string> contents = map.releaseSourcesContent();
  const std::vector<std::string>& sources = map.sources();
  const std::vector<std::string>& names = map.names();

  SourceMap pruned;
  // Old index to new, kNone until first used.
  std::vector<std::uint32_t> sourceIndex(sources.size(), Mapping::kNone);
  std::vector<std::uint32_t> nameIndex(names.size(), Mapping::kNone);
  // Sorted, the mappings are in generated order, line after line.
  lines.sortAll();
  for (Mapping& mapping : lines.all()) {
    if (!mapping.hasOriginal()) continue;
    std::uint32_t& source = sourceIndex[mapping.source];
    // The table is normalised already, so interning keeps each text; equal
    // texts cannot occur in one table.
    if (source == Mapping::kNone) source = pruned.internSource(sources[mapping.source]);
    mapping.source = source;
    if (!mapping.hasName()) continue;
    std::uint32_t& name = nameIndex[mapping.name];
    if (name == Mapping::kNone) name = pruned.internName(names[mapping.name]);
    mapping.name = name;
  }
  for (std::size_t old = 0; old < contents.size(); ++old) {
    if (sourceIndex[old] == Mapping::kNone) continue;
    // Cannot fail: the index was just given out by the table.
    (void)pruned.adoptSourceContent(sourceIndex[old], std::move(contents[old]));
  }
  pruned.mappingLines() = std::move(lines);
  return pruned;
}

}  // namespace sourcemap
