#include <vector>

#include "source_map.h"

namespace sourcemap {

std::optional<PositionedMapping> nearestMapping(SourceMap& map, std::uint32_t line,
                                                std::uint32_t column) {
  if (line >= map.mappingLines().size()) return std::nullopt;
  MappingLine& found = map.mappingLines()[line];
  const std::vector<Mapping>& mappings = found.mappings;
  if (mappings.empty()) return std::nullopt;
  found.sortByColumn();

  std::size_t lo = 0, hi = mappings.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const std::uint32_t at = mappings[mid].generatedColumn;
    if (at < column) {
      lo = mid + 1;
    } else if (at > column) {
      hi = mid;
    } else {
      return PositionedMapping{line, at, mappings[mid].original()};
    }
  }
  // lo mappings lie before the column. Before every mapping the line's first one
  // stands for it, reported at column 0; otherwise the last one before it covers it.
  if (lo == 0) return PositionedMapping{line, 0, mappings[0].original()};
  const Mapping& before = mappings[lo - 1];
  return PositionedMapping{line, before.generatedColumn, before.original()};
}

namespace {

// Copies (a const list) or moves (a list given up by the earlier map) the
// earlier map's contents to the receiver's indices for the same sources.
MapResult<void> storeContents(SourceMap& receiver, const std::vector<std::uint32_t>& sourceRemap,
                              const std::vector<std::string>& contents) {
  for (std::size_t i = 0; i < contents.size() && i < sourceRemap.size(); ++i) {
    if (auto stored = receiver.storeSourceContent(sourceRemap[i], contents[i]); !stored) return stored;
  }
  return {};
}

MapResult<void> storeContents(SourceMap& receiver, const std::vector<std::uint32_t>& sourceRemap,
                              std::vector<std::string>& contents) {
  for (std::size_t i = 0; i < contents.size() && i < sourceRemap.size(); ++i) {
    if (auto stored = receiver.adoptSourceContent(sourceRemap[i], std::move(contents[i])); !stored) {
      return stored;
    }
  }
  return {};
}

template <class Contents>
MapResult<void> compose(SourceMap& receiver, SourceMap& earlier, Contents& contents) {
  std::vector<std::uint32_t> sourceRemap;
  sourceRemap.reserve(earlier.sources().size());
  for (const std::string& source : earlier.sources()) {
    sourceRemap.push_back(receiver.internSource(source));
  }
  std::vector<std::uint32_t> nameRemap;
  nameRemap.reserve(earlier.names().size());
  for (const std::string& name : earlier.names()) nameRemap.push_back(receiver.internName(name));
  if (auto stored = storeContents(receiver, sourceRemap, contents); !stored) return stored;

  for (MappingLine& line : receiver.mappingLines()) {
    for (Mapping& mapping : line.mappings) {
      if (!mapping.hasOriginal()) continue;
      const auto found = nearestMapping(earlier, mapping.originalLine, mapping.originalColumn);
      if (!found || !found->original) {
        mapping = Mapping::generatedOnly(mapping.generatedColumn);
        continue;
      }
      const OriginalPosition& at = *found->original;
      if (at.source >= sourceRemap.size()) return mapError(MapErrorKind::SourceIndexInvalid);
      if (at.name && *at.name >= nameRemap.size()) return mapError(MapErrorKind::NameIndexInvalid);
      mapping.originalLine = at.originalLine;
      mapping.originalColumn = at.originalColumn;
      mapping.source = sourceRemap[at.source];
      // A step that carries no name keeps the name the receiver had.
      if (at.name) mapping.name = nameRemap[*at.name];
    }
  }
  return {};
}

}  // namespace

MapResult<void> composeWith(SourceMap& receiver, SourceMap& earlier) {
  const std::vector<std::string>& contents = earlier.sourcesContent();
  return compose(receiver, earlier, contents);
}

MapResult<void> composeWith(SourceMap& receiver, SourceMap&& earlier) {
  std::vector<std::string> contents = earlier.releaseSourcesContent();
  return compose(receiver, earlier, contents);
}

}  // namespace sourcemap
