#include <vector>

#include "source_map.h"

namespace sourcemap {

namespace {

// The mapping of a non-empty line that covers `column`: the one at that column,
// else the last one before it, else (before every mapping) the first one.
// `reportedColumn` is the column the lookup reports for it.
const Mapping& coveringMapping(MappingLine& line, std::uint32_t column,
                               std::uint32_t& reportedColumn) {
  line.sortByColumn();
  const std::vector<Mapping>& mappings = line.mappings;
  std::size_t lo = 0, hi = mappings.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const std::uint32_t at = mappings[mid].generatedColumn;
    if (at < column) {
      lo = mid + 1;
    } else if (at > column) {
      hi = mid;
    } else {
      reportedColumn = at;
      return mappings[mid];
    }
  }
  // lo mappings lie before the column.
  if (lo == 0) {
    reportedColumn = 0;
    return mappings[0];
  }
  reportedColumn = mappings[lo - 1].generatedColumn;
  return mappings[lo - 1];
}

MappingLine* nonEmptyLine(SourceMap& map, std::uint32_t line) {
  if (line >= map.mappingLines().size()) return nullptr;
  MappingLine& found = map.mappingLines()[line];
  return found.mappings.empty() ? nullptr : &found;
}

// Copies (a const list) or moves (a list given up by the earlier map) the
// earlier map's contents to the receiver's indices for the same sources.
MapResult<void> storeContents(SourceMap& receiver, const std::vector<std::uint32_t>& sourceRemap,
                              const std::vector<std::string>& contents) {
  for (std::size_t i = 0; i < contents.size() && i < sourceRemap.size(); ++i) {
    if (auto stored = receiver.storeSourceContent(sourceRemap[i], contents[i]); !stored) {
      return stored;
    }
  }
  return {};
}

MapResult<void> storeContents(SourceMap& receiver, const std::vector<std::uint32_t>& sourceRemap,
                              std::vector<std::string>& contents) {
  for (std::size_t i = 0; i < contents.size() && i < sourceRemap.size(); ++i) {
    if (auto stored = receiver.adoptSourceContent(sourceRemap[i], std::move(contents[i]));
        !stored) {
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
      // The same lookup as nearestMapping, without building its result.
      MappingLine* found = nonEmptyLine(earlier, mapping.originalLine);
      std::uint32_t reportedColumn = 0;
      const Mapping* at =
          found ? &coveringMapping(*found, mapping.originalColumn, reportedColumn) : nullptr;
      if (at == nullptr || !at->hasOriginal()) {
        mapping = Mapping::generatedOnly(mapping.generatedColumn);
        continue;
      }
      if (at->source >= sourceRemap.size()) return mapError(MapErrorKind::SourceIndexInvalid);
      if (at->hasName() && at->name >= nameRemap.size()) {
        return mapError(MapErrorKind::NameIndexInvalid);
      }
      mapping.originalLine = at->originalLine;
      mapping.originalColumn = at->originalColumn;
      mapping.source = sourceRemap[at->source];
      // A step that carries no name keeps the name the receiver had.
      if (at->hasName()) mapping.name = nameRemap[at->name];
    }
  }
  return {};
}

}  // namespace

std::optional<PositionedMapping> nearestMapping(SourceMap& map, std::uint32_t line,
                                                std::uint32_t column) {
  MappingLine* found = nonEmptyLine(map, line);
  if (found == nullptr) return std::nullopt;
  std::uint32_t reportedColumn = 0;
  const Mapping& mapping = coveringMapping(*found, column, reportedColumn);
  return PositionedMapping{line, reportedColumn, mapping.original()};
}

MapResult<void> composeWith(SourceMap& receiver, SourceMap& earlier) {
  const std::vector<std::string>& contents = earlier.sourcesContent();
  return compose(receiver, earlier, contents);
}

MapResult<void> composeWith(SourceMap& receiver, SourceMap&& earlier) {
  std::vector<std::string> contents = earlier.releaseSourcesContent();
  return compose(receiver, earlier, contents);
}

}  // namespace sourcemap
