#include "compose.h"

#include <algorithm>
#include <numeric>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "compose_tree.h"
#include "lookup.h"
#include "parallel.h"
#include "source_map.h"
#include "source_path.h"
#include "thread_scratch.h"
#include "thresholds.h"
#include "tree_walk.h"

namespace sourcemap {

namespace {

// Indices of one table in another: through a list, or as they are.
struct IndexMap {
  const std::vector<std::uint32_t>* to = nullptr;
  std::uint32_t operator()(std::uint32_t index) const { return to ? (*to)[index] : index; }
};

// One map of a tree as the walk sees it: where each of its sources leads
// (an original file written as its index in the root's sources), and its
// name indices in the root's names.
struct Level {
  walk::LinesView lines;
  std::span<const TreeChild> children;
  IndexMap names;
};

// Rewrites the mappings of `root` (levels[0]'s) through the tree, in place:
// each takes the position its walk reaches, its source and name carried into
// the root's tables; one that reaches no original file keeps only its
// column. No lookup can fail: a map's mappings only name entries of its own
// tables, which every index map covers. The other maps must be sorted, and
// are only read.
void rewriteRoot(MappingLines& root, std::span<const Level> levels) {
  const std::span<Mapping> all = root.all();
  walk::traceEach<RuleSet::MergeMaps>(levels, all, [&](std::size_t i, const walk::Traced& traced) {
    Mapping& mapping = all[i];
    if (traced.kind != walk::Traced::Original) {
      mapping = Mapping::generatedOnly(mapping.generatedColumn);
      return;
    }
    mapping.originalLine = traced.line;
    mapping.originalColumn = traced.column;
    mapping.source = traced.original;
    mapping.name = traced.nameNode == Mapping::kNone ? Mapping::kNone
                                                     : levels[traced.nameNode].names(traced.name);
  });
}

// Rewrites the mappings of `root` through one earlier map, in place, as
// rewriteRoot does for a chain of two: each original position takes what the
// earlier map's covering mapping gives, its source and name carried into the
// root's tables (a name found replacing the root's own); one that finds no
// original keeps only its column. Without the walk's generality: composing two
// maps is what a merge of a small chain spends most of its composition on.
void rewriteThroughEarlier(MappingLines& root, const MappingLines& earlier,
                           std::span<const std::uint32_t> sources,
                           std::span<const std::uint32_t> names) {
  const std::span<Mapping> all = root.all();
  const walk::LinesView lines(earlier);
  const auto range = [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      Mapping& mapping = all[i];
      const Mapping* found = mapping.hasOriginal()
                                 ? lookUp(lines, mapping.originalLine, mapping.originalColumn)
                                 : nullptr;
      if (found == nullptr || !found->hasOriginal()) {
        mapping = Mapping::generatedOnly(mapping.generatedColumn);
        continue;
      }
      mapping.originalLine = found->originalLine;
      mapping.originalColumn = found->originalColumn;
      mapping.source = sources[found->source];
      if (found->hasName()) mapping.name = names[found->name];
    }
  };
  if (all.size() < pool::kComposeMappings) {
    range(0, all.size());
  } else {
    pool::forRanges(all.size(), pool::kComposeGrain, range);
  }
}

// The index lists of a composition of two maps, kept by each thread from
// call to call: small chains are merged by the thousand.
struct ComposeLists {
  std::vector<std::uint32_t> sources;
  std::vector<std::uint32_t> names;
};
struct KeptComposeLists;
constexpr std::size_t kKeptIndices = 4096;

template <class Contents>
void compose(SourceMap& receiver, SourceMap& earlier, Contents&& contents) {
  pool::ThreadScratch<ComposeLists, KeptComposeLists> scratch;
  std::vector<std::uint32_t>& sources = scratch->sources;
  std::vector<std::uint32_t>& names = scratch->names;
  receiver.internSources(earlier.sources(), sources);
  receiver.internNames(earlier.names(), names);
  receiver.storeSourceContents(sources, std::forward<Contents>(contents));
  // Sorted first, so that the look-ups only read it.
  earlier.mappingLines().sortAll();
  rewriteThroughEarlier(receiver.mappingLines(), earlier.mappingLines(), sources, names);
  // Large lists are let go of rather than kept by the thread.
  for (auto* list : {&sources, &names}) {
    if (list->capacity() > kKeptIndices) std::vector<std::uint32_t>().swap(*list);
  }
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

// The tables of the chain maps[0], maps[1], ... folded pair by pair, left in
// maps[0]: each map interns the tables of the fold of the maps after it and
// takes over their contents. Fills in each map's indices in those tables
// (the root's own are where they are).
void foldTables(std::vector<SourceMap>& maps, std::vector<std::vector<std::uint32_t>>& sourceIndex,
                std::vector<std::vector<std::uint32_t>>& nameIndex) {
  const std::size_t count = maps.size();
  // First the indices in maps[k] of the tables of the fold after it...
  for (std::size_t k = count - 1; k-- > 0;) {
    sourceIndex[k + 1] = maps[k].internSources(maps[k + 1].sources());
    nameIndex[k + 1] = maps[k].internNames(maps[k + 1].names());
    maps[k].storeSourceContents(sourceIndex[k + 1], maps[k + 1].releaseSourcesContent());
  }
  // ...then, from the root down, those in the root's.
  for (std::size_t k = 2; k < count; ++k) {
    for (std::uint32_t& index : sourceIndex[k]) index = sourceIndex[k - 1][index];
    for (std::uint32_t& index : nameIndex[k]) index = nameIndex[k - 1][index];
  }
}

// The same tables when interning again changes no source: every text is
// interned once, into the root, and the contents are settled in one pass.
void settleTables(std::vector<SourceMap>& maps,
                  std::vector<std::vector<std::uint32_t>>& sourceIndex,
                  std::vector<std::vector<std::uint32_t>>& nameIndex) {
  SourceMap& result = maps.front();
  sourceIndex[0].resize(result.sources().size());
  std::iota(sourceIndex[0].begin(), sourceIndex[0].end(), 0u);
  for (std::size_t k = 1; k < maps.size(); ++k) {
    sourceIndex[k] = result.internSources(maps[k].sources());
    nameIndex[k] = result.internNames(maps[k].names());
  }
  settleContents(maps, sourceIndex);
}

// The tree entry: childOf(k, j) says where source j of maps[k] leads (a
// later map, or, negative, the original file it names).
template <class ChildOf>
SourceMap composeMaps(std::vector<SourceMap>& maps, ChildOf&& childOf) {
  if (maps.empty()) return SourceMap();
  const std::size_t count = maps.size();
  if (count == 1) return std::move(maps.front());
  // Each map's own sources, before its table takes in those of others.
  std::vector<std::size_t> own(count);
  std::size_t total = 0;
  for (std::size_t k = 0; k < count; ++k) total += own[k] = maps[k].sources().size();
  std::vector<std::vector<std::uint32_t>> sourceIndex(count), nameIndex(count);
  if (count >= 3 && sourcesAreSettled(maps)) {
    settleTables(maps, sourceIndex, nameIndex);
  } else {
    // Linear for two maps, and the way to go when interning again would
    // change a source.
    foldTables(maps, sourceIndex, nameIndex);
  }
  std::vector<TreeChild> children(total);
  std::vector<Level> levels;
  levels.reserve(count);
  std::size_t offset = 0;
  for (std::size_t k = 0; k < count; ++k) {
    // The root's own indices stay as they are.
    const IndexMap sources = k > 0 ? IndexMap{&sourceIndex[k]} : IndexMap{};
    for (std::uint32_t j = 0; j < own[k]; ++j) {
      const TreeChild child = childOf(k, j);
      children[offset + j] = child >= 0 ? child : originalChild(sources(j));
    }
    // Sorted before the walk, so that it only reads them.
    if (k > 0) maps[k].mappingLines().sortAll();
    levels.push_back(Level{walk::LinesView(maps[k].mappingLines()),
                           std::span(children).subspan(offset, own[k]),
                           k > 0 ? IndexMap{&nameIndex[k]} : IndexMap{}});
    offset += own[k];
  }
  // Two maps, the first leading only to the second, the second only to
  // original files: a chain of two, composed without the walk.
  const std::span<const TreeChild> all(children);
  if (count == 2 && std::ranges::all_of(all.first(own[0]), [](TreeChild c) { return c == 1; }) &&
      std::ranges::all_of(all.subspan(own[0]), [](TreeChild c) { return c < 0; })) {
    rewriteThroughEarlier(maps[0].mappingLines(), maps[1].mappingLines(), sourceIndex[1],
                          nameIndex[1]);
  } else {
    rewriteRoot(maps.front().mappingLines(), levels);
  }
  return std::move(maps.front());
}

}  // namespace

void composeWith(SourceMap& receiver, SourceMap& earlier) {
  compose(receiver, earlier, earlier.sourcesContent());
}

void composeWith(SourceMap& receiver, SourceMap&& earlier) {
  compose(receiver, earlier, earlier.releaseSourcesContent());
}

SourceMap composeTree(std::vector<SourceMap> maps,
                      std::span<const std::vector<TreeChild>> children) {
  return composeMaps(maps, [&](std::size_t k, std::uint32_t j) { return children[k][j]; });
}

SourceMap composeChain(std::vector<SourceMap> maps) {
  const TreeChild last = static_cast<TreeChild>(maps.size()) - 1;
  return composeMaps(maps, [last](std::size_t k, std::uint32_t) {
    const TreeChild next = static_cast<TreeChild>(k) + 1;
    return next <= last ? next : TreeChild{-1};
  });
}

}  // namespace sourcemap
