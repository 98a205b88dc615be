#include <algorithm>
#include <atomic>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "parallel.h"
#include "source_map.h"
#include "utils.h"

namespace sourcemap {

namespace {

// The mapping of a sorted, non-empty line that covers `column`: the one at
// that column, else the last one before it, else (before every mapping) the
// first one. `reportedColumn` is the column the lookup reports for it.
const Mapping& coveringMapping(std::span<const Mapping> mappings, std::uint32_t column,
                               std::uint32_t& reportedColumn) {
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

// The mapping of sorted `lines` that covers an original position, if any.
const Mapping* lookUp(const MappingLines& lines, std::uint32_t line, std::uint32_t column) {
  if (line >= lines.size()) return nullptr;
  const std::span<const Mapping> found = lines.mappingsOf(line);
  if (found.empty()) return nullptr;
  std::uint32_t reportedColumn = 0;
  return &coveringMapping(found, column, reportedColumn);
}

// Runs body(first, last) over index ranges of [0, n): on the pool for many.
template <class Body>
void overRanges(std::size_t n, Body&& body) {
  if (n < parallel::kComposeMappings) {
    body(0, n);
  } else {
    parallel::forRanges(n, parallel::kComposeGrain, body);
  }
}

// Whether every index of the mappings fits tables of these sizes.
bool indicesFit(std::span<const Mapping> mappings, std::size_t sources, std::size_t names) {
  std::atomic<bool> fit{true};
  overRanges(mappings.size(), [&](std::size_t first, std::size_t last) {
    bool ok = true;
    for (std::size_t i = first; i < last; ++i) {
      const Mapping& m = mappings[i];
      ok &= !m.hasOriginal() || (m.source < sources && (!m.hasName() || m.name < names));
    }
    if (!ok) fit.store(false, std::memory_order_relaxed);
  });
  return fit.load(std::memory_order_relaxed);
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

  // Sorted before the lookups, so that these only read the earlier map.
  earlier.mappingLines().sortAll();
  const MappingLines& lines = earlier.mappingLines();
  const std::span<Mapping> mappings = receiver.mappingLines().all();
  auto resolve = [&](Mapping& mapping, const Mapping* at) {
    mapping.originalLine = at->originalLine;
    mapping.originalColumn = at->originalColumn;
    mapping.source = sourceRemap[at->source];
    // A step that carries no name keeps the name the receiver had.
    if (at->hasName()) mapping.name = nameRemap[at->name];
  };

  if (mappings.size() >= parallel::kComposeMappings &&
      indicesFit(lines.all(), sourceRemap.size(), nameRemap.size())) {
    // No lookup can fail: the ranges run on the pool.
    overRanges(mappings.size(), [&](std::size_t first, std::size_t last) {
      for (Mapping& mapping : mappings.subspan(first, last - first)) {
        if (!mapping.hasOriginal()) continue;
        const Mapping* at = lookUp(lines, mapping.originalLine, mapping.originalColumn);
        if (at == nullptr || !at->hasOriginal()) {
          mapping = Mapping::generatedOnly(mapping.generatedColumn);
        } else {
          resolve(mapping, at);
        }
      }
    });
    return {};
  }
  for (Mapping& mapping : mappings) {
    if (!mapping.hasOriginal()) continue;
    // The same lookup as nearestMapping, without building its result.
    const Mapping* at = lookUp(lines, mapping.originalLine, mapping.originalColumn);
    if (at == nullptr || !at->hasOriginal()) {
      mapping = Mapping::generatedOnly(mapping.generatedColumn);
      continue;
    }
    if (at->source >= sourceRemap.size()) return mapError(MapErrorKind::SourceIndexInvalid);
    if (at->hasName() && at->name >= nameRemap.size()) {
      return mapError(MapErrorKind::NameIndexInvalid);
    }
    resolve(mapping, at);
  }
  return {};
}

// --- Chains ----------------------------------------------------------------
//
// Folding a chain pair by pair makes every step intern all the sources and
// names gathered so far: quadratic in the chain's length. The result's tables
// are known up front, though: the sources of every map in chain order, each
// kept at its first occurrence (names the same way), provided that interning
// a source once more does not change it. So every text is interned once, into
// the first map, which becomes the result; mappings carry the result's indices
// as they are composed; and the contents are settled by one pass from the
// last map to the first, which does what the pairwise fold does to them.

// Whether every source of the maps after the first stays as it is when
// interned again into the first (which all later steps of the fold do).
bool sourcesAreSettled(const std::vector<SourceMap>& maps) {
  const std::string& root = maps.front().projectRoot();
  for (std::size_t k = 1; k < maps.size(); ++k) {
    if (maps[k].projectRoot() != root) return false;
    for (const std::string& source : maps[k].sources()) {
      if (normalizeSourcePath(source, root) != source) return false;
    }
  }
  return true;
}

// The contents of the result, as the pairwise fold leaves them. A level of the
// fold holds a contents list shorter than, or as long as, its source table:
// the sources before the list's end are "covered". Folding map k onto the
// level after it, a covered source keeps the content the deeper level gave
// it; every source that the deeper level covers and map k lacks is appended
// after map k's own, and the list grows to reach the last of them (or the
// last covered source of map k's own), empty texts filling the gaps.
void settleContents(std::vector<SourceMap>& maps,
                    const std::vector<std::vector<std::uint32_t>>& sourceIndex) {
  const std::size_t total = maps.front().sources().size();
  std::vector<char> covered(total, 0);
  std::vector<std::string> contents(total);
  std::size_t coveredCount = 0;
  for (std::size_t k = maps.size(); k-- > 0;) {
    const std::vector<std::uint32_t>& own = sourceIndex[k];
    std::vector<std::string> ownContents = maps[k].releaseSourcesContent();
    std::size_t coveredOwn = 0;
    std::size_t reach = ownContents.size();
    for (std::size_t j = 0; j < own.size(); ++j) {
      if (covered[own[j]]) {
        ++coveredOwn;
        reach = std::max(reach, j + 1);
      }
    }
    const std::size_t appended = coveredCount - coveredOwn;
    if (appended > 0) reach = own.size() + appended;
    for (std::size_t j = 0; j < own.size(); ++j) {
      const std::uint32_t source = own[j];
      if (covered[source]) continue;
      // A source first covered here takes its own content, or an empty gap
      // text; one left uncovered has none, so its slot is still empty.
      if (j < ownContents.size()) contents[source] = std::move(ownContents[j]);
      covered[source] = j < reach;
    }
    coveredCount = reach;
  }
  // The result's list: the first `coveredCount` sources, in table order.
  SourceMap& result = maps.front();
  for (std::uint32_t index = 0; index < coveredCount; ++index) {
    static_cast<void>(result.adoptSourceContent(index, std::move(contents[index])));
  }
}

MapResult<SourceMap> foldSettled(std::vector<SourceMap>& maps) {
  SourceMap& result = maps.front();
  const std::size_t count = maps.size();
  // Each map's source and name indices in the result's tables.
  std::vector<std::vector<std::uint32_t>> sourceIndex(count), nameIndex(count);
  for (std::size_t k = 0; k < count; ++k) {
    for (const std::string& source : maps[k].sources()) {
      sourceIndex[k].push_back(k == 0 ? static_cast<std::uint32_t>(sourceIndex[k].size())
                                      : result.internSource(source));
    }
    for (const std::string& name : maps[k].names()) {
      nameIndex[k].push_back(k == 0 ? static_cast<std::uint32_t>(nameIndex[k].size())
                                    : result.internName(name));
    }
  }
  settleContents(maps, sourceIndex);

  // The last map still holds its own indices; every level composed after it
  // holds the result's.
  const std::vector<std::uint32_t>* deeperSources = &sourceIndex[count - 1];
  const std::vector<std::uint32_t>* deeperNames = &nameIndex[count - 1];
  for (std::size_t k = count - 1; k-- > 0;) {
    SourceMap& deeper = maps[k + 1];
    deeper.mappingLines().sortAll();
    const MappingLines& lines = deeper.mappingLines();
    const std::vector<std::uint32_t>& ownNames = nameIndex[k];
    const std::span<Mapping> mappings = maps[k].mappingLines().all();
    overRanges(mappings.size(), [&](std::size_t first, std::size_t last) {
      for (Mapping& mapping : mappings.subspan(first, last - first)) {
        if (!mapping.hasOriginal()) continue;
        const Mapping* at = lookUp(lines, mapping.originalLine, mapping.originalColumn);
        if (at == nullptr || !at->hasOriginal()) {
          mapping = Mapping::generatedOnly(mapping.generatedColumn);
          continue;
        }
        mapping.originalLine = at->originalLine;
        mapping.originalColumn = at->originalColumn;
        mapping.source = deeperSources ? (*deeperSources)[at->source] : at->source;
        // A step that carries no name keeps the name the receiver had.
        if (at->hasName()) {
          mapping.name = deeperNames ? (*deeperNames)[at->name] : at->name;
        } else if (mapping.hasName()) {
          mapping.name = ownNames[mapping.name];
        }
      }
    });
    deeperSources = nullptr;
    deeperNames = nullptr;
    deeper = SourceMap();  // composed: no longer needed
  }
  return std::move(result);
}

}  // namespace

std::optional<PositionedMapping> nearestMapping(SourceMap& map, std::uint32_t line,
                                                std::uint32_t column) {
  if (line >= map.mappingLines().size()) return std::nullopt;
  map.mappingLines().sortLine(line);
  const std::span<const Mapping> found = map.mappingLines().mappingsOf(line);
  if (found.empty()) return std::nullopt;
  std::uint32_t reportedColumn = 0;
  const Mapping& mapping = coveringMapping(found, column, reportedColumn);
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

MapResult<SourceMap> composeChain(std::vector<SourceMap> maps) {
  if (maps.empty()) return SourceMap();
  if (maps.size() >= 3 && sourcesAreSettled(maps)) return foldSettled(maps);
  // Pair by pair from the last map to the first: linear for two maps, and the
  // way to go when interning again would change a source.
  for (std::size_t k = maps.size() - 1; k-- > 0;) {
    if (auto composed = composeWith(maps[k], std::move(maps[k + 1])); !composed) {
      return std::unexpected(std::move(composed.error()));
    }
    maps[k + 1] = SourceMap();
  }
  return std::move(maps.front());
}

}  // namespace sourcemap
