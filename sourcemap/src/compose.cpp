#include "compose.h"

#include <algorithm>
#include <numeric>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "compose_tree.h"
#include "source_map.h"
#include "source_path.h"
#include "tree_walk.h"

namespace sourcemap {

namespace {

// Indices of one table in another: through a list, or as they are.
struct IndexMap {
  const std::vector<std::uint32_t>* to = nullptr;
  std::uint32_t operator()(std::uint32_t index) const { return to ? (*to)[index] : index; }
};

// Rewrites the mappings of maps[0] through the tree, in place: each takes
// the position its walk reaches, its source and name carried into the
// root's tables through sources[k] and names[k] (map k's indices there);
// one that reaches no original file keeps only its column. No lookup can
// fail: a map's mappings only name entries of its own tables, which every
// index map covers. The other maps are sorted first, and only read.
void rewriteRoot(std::span<SourceMap* const> maps,
                 std::span<const std::span<const TreeChild>> children,
                 std::span<const IndexMap> sources, std::span<const IndexMap> names) {
  const std::size_t count = maps.size();
  // The walk numbers original files across the tree: each source that leads
  // to none of the maps is one, written as its index in the root's sources.
  std::size_t total = 0;
  for (const std::span<const TreeChild> own : children) total += own.size();
  std::vector<TreeChild> walked(total);
  std::vector<std::uint32_t> originalSource;
  std::vector<TreeNode> nodes(count);
  std::size_t offset = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::span<const TreeChild> own = children[k];
    for (std::size_t j = 0; j < own.size(); ++j) {
      if (own[j] >= 0) {
        walked[offset + j] = own[j];
      } else {
        walked[offset + j] = originalChild(static_cast<std::uint32_t>(originalSource.size()));
        originalSource.push_back(sources[k](static_cast<std::uint32_t>(j)));
      }
    }
    nodes[k] =
        TreeNode{&maps[k]->mappingLines(), {}, std::span(walked).subspan(offset, own.size())};
    offset += own.size();
    // Sorted before the walk, so that it only reads them.
    if (k > 0) maps[k]->mappingLines().sortAll();
  }
  const std::span<Mapping> all = maps[0]->mappingLines().all();
  walk::traceEach<RuleSet::MergeMaps>(
      std::span<const TreeNode>(nodes), all, [&](std::size_t i, const walk::Traced& traced) {
        Mapping& mapping = all[i];
        if (traced.kind != walk::Traced::Original) {
          mapping = Mapping::generatedOnly(mapping.generatedColumn);
          return;
        }
        mapping.originalLine = traced.line;
        mapping.originalColumn = traced.column;
        mapping.source = originalSource[traced.original];
        mapping.name = traced.nameNode == Mapping::kNone ? Mapping::kNone
                                                         : names[traced.nameNode](traced.name);
      });
}

// The children of a chain's maps: each source of a map leads to the next
// map, and those of the last map to original files.
std::vector<std::vector<TreeChild>> chainChildren(const std::vector<SourceMap>& maps) {
  std::vector<std::vector<TreeChild>> children(maps.size());
  for (std::size_t k = 0; k < maps.size(); ++k) {
    const std::size_t sources = maps[k].sources().size();
    if (k + 1 < maps.size()) {
      children[k].assign(sources, static_cast<TreeChild>(k + 1));
    } else {
      for (std::uint32_t j = 0; j < sources; ++j) children[k].push_back(originalChild(j));
    }
  }
  return children;
}

template <class Contents>
void compose(SourceMap& receiver, SourceMap& earlier, Contents&& contents) {
  const std::vector<std::uint32_t> sources = receiver.internSources(earlier.sources());
  const std::vector<std::uint32_t> names = receiver.internNames(earlier.names());
  receiver.storeSourceContents(sources, std::forward<Contents>(contents));
  // A chain of two: the receiver's sources lead to the earlier map, whose
  // own are the original files.
  const std::vector<TreeChild> toEarlier(receiver.sources().size(), 1);
  std::vector<TreeChild> originals(earlier.sources().size());
  for (std::uint32_t j = 0; j < originals.size(); ++j) originals[j] = originalChild(j);
  SourceMap* const maps[] = {&receiver, &earlier};
  const std::span<const TreeChild> children[] = {toEarlier, originals};
  const IndexMap sourceMaps[] = {IndexMap{}, IndexMap{&sources}};
  const IndexMap nameMaps[] = {IndexMap{}, IndexMap{&names}};
  rewriteRoot(maps, children, sourceMaps, nameMaps);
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
  // steps[k]: the indices in maps[k] of the tables of the fold after it.
  std::vector<std::vector<std::uint32_t>> sourceSteps(count), nameSteps(count);
  for (std::size_t k = count - 1; k-- > 0;) {
    sourceSteps[k] = maps[k].internSources(maps[k + 1].sources());
    nameSteps[k] = maps[k].internNames(maps[k + 1].names());
    maps[k].storeSourceContents(sourceSteps[k], maps[k + 1].releaseSourcesContent());
  }
  const auto through = [](const std::vector<std::uint32_t>& upper,
                          const std::vector<std::uint32_t>& step) {
    std::vector<std::uint32_t> result(step.size());
    for (std::size_t i = 0; i < step.size(); ++i) result[i] = upper[step[i]];
    return result;
  };
  if (count > 1) {
    sourceIndex[1] = std::move(sourceSteps[0]);
    nameIndex[1] = std::move(nameSteps[0]);
  }
  for (std::size_t k = 1; k + 1 < count; ++k) {
    sourceIndex[k + 1] = through(sourceIndex[k], sourceSteps[k]);
    nameIndex[k + 1] = through(nameIndex[k], nameSteps[k]);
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

}  // namespace

void composeWith(SourceMap& receiver, SourceMap& earlier) {
  compose(receiver, earlier, earlier.sourcesContent());
}

void composeWith(SourceMap& receiver, SourceMap&& earlier) {
  compose(receiver, earlier, earlier.releaseSourcesContent());
}

SourceMap composeTree(std::vector<SourceMap> maps,
                      std::span<const std::vector<TreeChild>> children) {
  if (maps.empty()) return SourceMap();
  const std::size_t count = maps.size();
  if (count == 1) return std::move(maps.front());
  std::vector<std::vector<std::uint32_t>> sourceIndex(count), nameIndex(count);
  if (count >= 3 && sourcesAreSettled(maps)) {
    settleTables(maps, sourceIndex, nameIndex);
  } else {
    // Linear for two maps, and the way to go when interning again would
    // change a source.
    foldTables(maps, sourceIndex, nameIndex);
  }
  std::vector<SourceMap*> nodes(count);
  std::vector<std::span<const TreeChild>> nodeChildren(count);
  std::vector<IndexMap> sources(count), names(count);
  for (std::size_t k = 0; k < count; ++k) {
    nodes[k] = &maps[k];
    nodeChildren[k] = children[k];
    // The root's own indices stay as they are.
    if (k > 0) {
      sources[k] = IndexMap{&sourceIndex[k]};
      names[k] = IndexMap{&nameIndex[k]};
    }
  }
  rewriteRoot(nodes, nodeChildren, sources, names);
  return std::move(maps.front());
}

SourceMap composeChain(std::vector<SourceMap> maps) {
  const std::vector<std::vector<TreeChild>> children = chainChildren(maps);
  return composeTree(std::move(maps), children);
}

}  // namespace sourcemap
