#pragma once

#include <span>
#include <vector>

#include "compose_tree.h"
#include "source_map.h"

namespace sourcemap {

// Rewrites the original positions of `receiver` through `earlier`, whose generated
// file is the receiver's original file. `earlier` is only read, apart from sorting.
void composeWith(SourceMap& receiver, SourceMap& earlier);
// As above for an earlier map that is dropped afterwards: its contents are moved
// into the receiver instead of copied. Its other tables stay as they were.
void composeWith(SourceMap& receiver, SourceMap&& earlier);

// A tree of maps under RuleSet::MergeMaps, composed into one map: maps[0] is
// the root, and children[k][j] says where source j of maps[k] leads: to a
// later map (its index), or, negative (originalChild(j)), to the original
// file that the source names. Every map's mappings keep to its own tables.
//
// Positions follow the tree; the result's tables (sources, names, contents)
// are those of the chain maps[0], maps[1], ... folded pair by pair, whatever
// the tree's shape: every map's sources and names in map order, each kept at
// its first occurrence. The result keeps the root's lines, their order and
// every mapping; a mapping whose position finds nothing keeps its column.
SourceMap composeTree(std::vector<SourceMap> maps,
                      std::span<const std::vector<TreeChild>> children);

// Folds a chain (at least one map; maps[i]'s original file is the generated
// file of maps[i + 1]) into one map, exactly as composing each map onto the
// result of composing the ones after it; in time linear in the chain's tables.
// The tree above in which every map leads only to the next.
SourceMap composeChain(std::vector<SourceMap> maps);

}  // namespace sourcemap
