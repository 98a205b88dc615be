/*
 * Flattens the sections of an index map into one SourceMap. Sections are taken in record order:
 * each is checked against the offsets and mappings before it, turned into a map of its own by
 * recordToMap and merged into the flat map. Its sources and names go in ahead of its mappings,
 * which must refer to them by their flat indices. The first fault ends the work, and no partial
 * map is returned.
 */
#include "index_map.h"

#include <cstdint>
#include <string>
#include <vector>

#include "record_to_map.h"

namespace core {

using sourcemap::Mapping;
using sourcemap::SourceMap;

namespace {

struct Position {
  std::uint32_t line = 0;
  std::uint32_t column = 0;

  friend auto operator<=>(const Position&, const Position&) = default;
};

std::string shown(const Position& at) {
  return "line " + std::to_string(at.line) + " column " + std::to_string(at.column);
}

RecordError refusal(const RecordSection& section, std::string description) {
  return RecordError{std::move(description), section.placeLine, section.placeColumn};
}

}  // namespace

std::expected<SourceMap, IndexMapFault> buildIndexMap(const MapRecord& record) {
  SourceMap flat;
  std::optional<Position> furthest;  // the last generated position mapped so far
  Position previousOffset;
  for (std::size_t k = 0; k < record.sections.size(); ++k) {
    const RecordSection& section = record.sections[k];
    const Position offset{section.line, section.column};
    // Equal offsets pass here, so a section without mappings may share its place with the next
    // one.
    if (k > 0 && offset < previousOffset) {
      return std::unexpected(refusal(section, "section " + std::to_string(k) + " at " +
                                                  shown(offset) + " starts before the section " +
                                                  "before it, at " + shown(previousOffset)));
    }
    if (furthest && *furthest >= offset) {
      return std::unexpected(
          refusal(section, "section " + std::to_string(k) + " at " + shown(offset) +
                               " overlaps the sections before it, which map " + shown(*furthest)));
    }
    previousOffset = offset;

    auto sectionMap = recordToMap(recordView(section.map));
    if (!sectionMap) return std::unexpected(sectionMap.error());
    // Entry i of each list is the flat map's index for the section's own source or name i.
    const std::vector<std::uint32_t> sources = flat.internSources(sectionMap->sources());
    const std::vector<std::uint32_t> names = flat.internNames(sectionMap->names());
    // A section's gap in its contents does not wipe out what an earlier
    // section gave the same source.
    const std::vector<std::string>& contents = sectionMap->sourcesContent();
    for (std::size_t i = 0; i < contents.size(); ++i) {
      const bool known =
          sources[i] < flat.sourcesContent().size() && !flat.sourcesContent()[sources[i]].empty();
      if (known && contents[i].empty()) continue;
      if (auto stored = flat.storeSourceContent(sources[i], contents[i]); !stored) {
        return std::unexpected(stored.error());
      }
    }

    const sourcemap::MappingLines& lines = sectionMap->mappingLines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      for (Mapping mapping : lines.mappingsOf(i)) {
        const std::uint64_t line = std::uint64_t{offset.line} + i;
        const std::uint64_t column =
            mapping.generatedColumn + std::uint64_t{i == 0 ? offset.column : 0};
        if (line >= Mapping::kNone || column >= Mapping::kNone) {
          return std::unexpected(refusal(section, "section " + std::to_string(k) +
                                                      " maps past the last position a map holds"));
        }
        mapping.generatedColumn = static_cast<std::uint32_t>(column);
        if (mapping.hasOriginal()) mapping.source = sources[mapping.source];
        if (mapping.hasName()) mapping.name = names[mapping.name];
        flat.appendMapping(static_cast<std::uint32_t>(line), mapping);
        const Position at{static_cast<std::uint32_t>(line), mapping.generatedColumn};
        // Keeps the maximum rather than the latest, so the overlap check does not depend on the
        // order of mappings within a line.
        if (!furthest || at > *furthest) furthest = at;
      }
    }
  }
  return flat;
}

}  // namespace core
