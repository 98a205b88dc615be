#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mapping_line.h"

// Composition over a tree: each source of a map leads either to an original
// file or to the map of that source, whose sources lead on in turn. A chain is
// the tree in which every map has one child. What a position that is looked
// up finds, and which positions the result keeps, is the rule set's.
namespace sourcemap {

enum class RuleSet : std::uint8_t {
  // @jridgewell/remapping 2.3.5: a lookup takes the first segment at the
  // column, else the last one before it, and finds nothing before a line's
  // first segment; a position that finds nothing is dropped; a segment that
  // repeats the one before it, or a sourceless one at a line's start or after
  // another, is left out; an empty name or source counts as none.
  Remapping,
  // SourceMap.mergeMaps: a lookup takes the segment at the column (any one
  // of several there), else the last one before it, else the line's first;
  // a position that finds nothing, or finds a segment without one, keeps
  // only its generated column; a step that carries no name keeps the name
  // carried so far. Every segment of the root is kept, in its line and
  // order; the tables follow the chain's pairwise fold (composeTree in
  // compose.h).
  MergeMaps,
};

// A child of a map: a map of the tree (its index among the nodes), or an
// original file (its index among the originals, as ~index).
using TreeChild = std::int32_t;
constexpr TreeChild originalChild(std::uint32_t index) {
  return ~static_cast<TreeChild>(index);
}

// One map of the tree. Its mappings' source indices are below
// children.size(), its name indices below names.size().
struct TreeNode {
  MappingLines* lines = nullptr;
  std::span<const std::string_view> names;
  std::span<const TreeChild> children;
};

// An original file: the path written for it, its content (none: null) and
// whether it is to be ignored.
struct TreeOriginal {
  std::string_view source;
  std::optional<std::string_view> content;
  bool ignore = false;
  // The content is a JSON string body as JSON.stringify writes its text, to
  // be copied as it is.
  bool written = false;
};

// The tables of a composed map. They borrow the texts of the tree's names and
// originals; the mappings' indices are into them.
struct TreeTables {
  std::vector<std::string_view> sources;
  std::vector<std::optional<std::string_view>> sourcesContent;
  std::vector<bool> contentWritten;  // for each content: TreeOriginal::written
  std::vector<std::string_view> names;
  std::vector<std::uint32_t> ignoreList;
};

// The composed map.
struct TreeResult : TreeTables {
  MappingLines lines;
};

// The composed map with its mappings as their text, as composeTreeText
// writes it: one kept from call to call has its room reused.
struct TreeText : TreeTables {
  std::string mappings;
};

// The map from the generated file of nodes[0], the root, to the originals
// that its positions lead to through the tree, in remapping's result form
// (`rules` is RuleSet::Remapping; RuleSet::MergeMaps composes trees of
// SourceMaps, composeTree in compose.h). The nodes' lines are sorted first
// (each node is looked up often), and are not to be read afterwards: their
// arrays are room for the result's (the root's, and for a large root another
// node's). Children must form a tree: no node is reached from itself.
// Where the result is built: by the root's size (a large root's on the pool),
// or always one way, for tests that compare the two.
enum class TreeBuild : std::uint8_t { BySize, OnOneThread, OnPool };

TreeResult composeTree(std::span<TreeNode> nodes, std::span<const TreeOriginal> originals,
                       RuleSet rules, TreeBuild build = TreeBuild::BySize);

// composeTree under remapping's rules for a small tree whose root is given as
// its mappings text (nodes[0].lines is not read): the root's segments are
// decoded, traced and written one at a time as they stand, and the result is
// written straight as a mappings text, no lines made for either. False where
// the root's text has a fault (as remap::decodeMappings finds them, the
// root's sources and names being its children and names) or a line out of
// order: then `out` holds nothing of use, and the root is to be decoded and
// composed by composeTree.
bool composeTreeText(std::string_view rootMappings, std::span<TreeNode> nodes,
                     std::span<const TreeOriginal> originals, TreeText& out);

}  // namespace sourcemap
