#include "compose.h"

#include <algorithm>
#include <numeric>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "lookup.h"
#include "parallel.h"
#include "source_map.h"
#include "source_path.h"
#include "thresholds.h"

namespace sourcemap {

namespace {

// Runs body(first, last) over index ranges of [0, n): on the pool for many.
template <class Body>
void overRanges(std::size_t n, Body&& body) {
  if (n < pool::kComposeMappings) {
    body(0, n);
  } else {
    pool::forRanges(n, pool::kComposeGrain, body);
  }
}

// Indices of one table in another: through a list, or as they are.
struct IndexMap {
  const std::vector<std::uint32_t>* to = nullptr;
  std::uint32_t operator()(std::uint32_t index) const { return to ? (*to)[index] : index; }
};

// Rewrites the original positions of `mappings` through the sorted `lines`
// of the earlier map: each takes the position of the mapping that covers it,
// its source and name carried into the receiver's tables; one that finds
// nothing, or a mapping without an original position, keeps only its column.
// A step that carries no name keeps the name the receiver had (`ownNames`
// carries that one). No lookup can fail: a map's mappings only name entries
// of its own tables, which every index map covers.
void resolveThrough(std::span<Mapping> mappings, const MappingLines& lines, IndexMap sources,
                    IndexMap names, IndexMap ownNames) {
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
      mapping.source = sources(at->source);
      if (at->hasName()) {
        mapping.name = names(at->name);
      } else if (mapping.hasName()) {
        mapping.name = ownNames(mapping.name);
      }
    }
  });
}

template <class Contents>
void compose(SourceMap& receiver, SourceMap& earlier, Contents&& contents) {
  const std::vector<std::uint32_t> sources = receiver.internSources(earlier.sources());
  const std::vector<std::uint32_t> names = receiver.internNames(earlier.names());
  receiver.storeSourceContents(sources, std::forward<Contents>(contents));
  // Sorted before the lookups, so that these only read the earlier map.
  earlier.mappingLines().sortAll();
  resolveThrough(receiver.mappingLines().all(), earlier.mappingLines(), IndexMap{&sources},
                 IndexMap{&names}, IndexMap{});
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
  for (std::size_t k = 1; k < maps.size(); ++k) {
    for (const std::string& source : maps[k].sources()) {
      if (normalizeSourcePath(source) != source) return false;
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

SourceMap foldSettled(std::vector<SourceMap>& maps) {
  SourceMap& result = maps.front();
  const std::size_t count = maps.size();
  // Each map's source and name indices in the result's tables; the result's
  // own are where they are.
  std::vector<std::vector<std::uint32_t>> sourceIndex(count), nameIndex(count);
  sourceIndex[0].resize(result.sources().size());
  std::iota(sourceIndex[0].begin(), sourceIndex[0].end(), 0u);
  nameIndex[0].resize(result.names().size());
  std::iota(nameIndex[0].begin(), nameIndex[0].end(), 0u);
  for (std::size_t k = 1; k < count; ++k) {
    sourceIndex[k] = result.internSources(maps[k].sources());
    nameIndex[k] = result.internNames(maps[k].names());
  }
  settleContents(maps, sourceIndex);

  // The last map still holds its own indices; every level composed after it
  // holds the result's.
  for (std::size_t k = count - 1; k-- > 0;) {
    SourceMap& deeper = maps[k + 1];
    deeper.mappingLines().sortAll();
    const bool last = k + 1 == count - 1;
    resolveThrough(maps[k].mappingLines().all(), deeper.mappingLines(),
                   IndexMap{last ? &sourceIndex[k + 1] : nullptr},
                   IndexMap{last ? &nameIndex[k + 1] : nullptr}, IndexMap{&nameIndex[k]});
    deeper = SourceMap();  // composed: no longer needed
  }
  return std::move(result);
}

}  // namespace

void composeWith(SourceMap& receiver, SourceMap& earlier) {
  compose(receiver, earlier, earlier.sourcesContent());
}

void composeWith(SourceMap& receiver, SourceMap&& earlier) {
  compose(receiver, earlier, earlier.releaseSourcesContent());
}

SourceMap composeChain(std::vector<SourceMap> maps) {
  if (maps.empty()) return SourceMap();
  if (maps.size() >= 3 && sourcesAreSettled(maps)) return foldSettled(maps);
  // Pair by pair from the last map to the first: linear for two maps, and the
  // way to go when interning again would change a source.
  for (std::size_t k = maps.size() - 1; k-- > 0;) {
    composeWith(maps[k], std::move(maps[k + 1]));
    maps[k + 1] = SourceMap();
  }
  return std::move(maps.front());
}

}  // namespace sourcemap
