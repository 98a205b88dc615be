#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>

#include "compose_tree.h"
#include "huge_pages.h"
#include "lookup.h"
#include "mapping_line.h"
#include "parallel.h"
#include "thresholds.h"

// The walk that every composition of a tree runs: a position of the root
// goes from map to map, through the child its source leads to, until it
// reaches an original file. What each look-up finds, and what becomes of a
// position that finds nothing, is the rule set's; both outputs (remapping's
// result built anew, this system's root rewritten in place) take the walk's
// results as they are.
namespace sourcemap::walk {

// A map's sorted lines read through plain pointers: a walk that goes from
// map to map reloads none of the MappingLines behind them at each step.
struct LinesView {
  const Mapping* mappings = nullptr;
  const std::size_t* ends = nullptr;
  std::size_t count = 0;
  std::size_t total = 0;

  explicit LinesView(const MappingLines& lines)
      : mappings(lines.all().data()),
        ends(lines.lineEnds().data()),
        count(lines.size()),
        total(lines.all().size()) {}
  std::size_t size() const { return count; }
  std::span<const Mapping> all() const { return {mappings, total}; }
  std::size_t lineEnd(std::size_t line) const { return ends[line]; }
  std::span<const Mapping> mappingsOf(std::size_t line) const {
    return {mappings + (line == 0 ? 0 : ends[line - 1]), mappings + ends[line]};
  }
};

// The lines a node's `lines` member stands for.
inline const MappingLines& linesOf(const MappingLines* lines) {
  return *lines;
}
inline const LinesView& linesOf(const LinesView& lines) {
  return lines;
}

// The segment of sorted `lines` that a position finds under the rule set.
template <RuleSet Rules, class Lines>
inline const Mapping* find(const Lines& lines, std::uint32_t line, std::uint32_t column) {
  if constexpr (Rules == RuleSet::Remapping) {
    // The first segment at the column, else the last one before it; nothing
    // before the line's first segment.
    if (line >= lines.size()) return nullptr;
    const std::span<const Mapping> segments = lines.mappingsOf(line);
    const auto at = std::ranges::lower_bound(segments, column, {}, &Mapping::generatedColumn);
    if (at != segments.end() && at->generatedColumn == column) return &*at;
    if (at == segments.begin()) return nullptr;
    return &*(at - 1);
  } else {
    return lookUp(lines, line, column);
  }
}

// Where one segment of the root leads. No member initializers: a large
// root's traces go into an array that the pool fills, left unwritten first.
struct Traced {
  enum Kind : std::uint8_t { Dropped, Sourceless, Original } kind;
  std::uint32_t original;
  std::uint32_t line;
  std::uint32_t column;
  std::uint32_t nameNode;  // the node whose names hold the name, or kNone
  std::uint32_t name;
};

// Nodes are anything with `lines` (a MappingLines* or a LinesView, sorted
// apart from the root's) and `children` (a TreeChild for each source).
template <RuleSet Rules, class Node>
inline Traced trace(std::span<const Node> nodes, const Mapping& segment) {
  // What a position becomes that finds nothing: remapping drops the segment,
  // this system keeps its generated column.
  constexpr Traced::Kind kLost = Rules == RuleSet::Remapping ? Traced::Dropped : Traced::Sourceless;
  Traced traced{kLost, 0, 0, 0, Mapping::kNone, 0};
  if (!segment.hasOriginal()) {
    traced.kind = Traced::Sourceless;
    return traced;
  }
  if (segment.hasName()) {
    traced.nameNode = 0;
    traced.name = segment.name;
  }
  std::uint32_t line = segment.originalLine, column = segment.originalColumn;
  TreeChild child = nodes[0].children[segment.source];
  // A tree is no deeper than its nodes are many; the bound keeps a malformed
  // one from looping.
  for (std::size_t depth = 0; child >= 0 && depth <= nodes.size(); ++depth) {
    const Node& node = nodes[static_cast<std::size_t>(child)];
    const Mapping* found = find<Rules>(linesOf(node.lines), line, column);
    if (found == nullptr) {
      traced.nameNode = Mapping::kNone;
      return traced;
    }
    if (!found->hasOriginal()) {
      traced.kind = Traced::Sourceless;
      traced.nameNode = Mapping::kNone;
      return traced;
    }
    // A step that carries a name replaces the one carried so far; one that
    // carries none keeps it.
    if (found->hasName()) {
      traced.nameNode = static_cast<std::uint32_t>(child);
      traced.name = found->name;
    }
    line = found->originalLine;
    column = found->originalColumn;
    child = node.children[found->source];
  }
  if (child >= 0) {
    traced.nameNode = Mapping::kNone;
    return traced;
  }
  traced.kind = Traced::Original;
  traced.original = static_cast<std::uint32_t>(~child);
  traced.line = line;
  traced.column = column;
  return traced;
}

// The traces of all `segments`, in ranges on the pool.
template <RuleSet Rules, class Node>
std::unique_ptr<Traced[]> traceAll(std::span<const Node> nodes, std::span<const Mapping> segments) {
  auto traced = std::make_unique_for_overwrite<Traced[]>(segments.size());
  pool::adviseHugePages(traced.get(), segments.size() * sizeof(Traced));
  pool::forRanges(segments.size(), pool::kComposeGrain, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) traced[i] = trace<Rules>(nodes, segments[i]);
  });
  return traced;
}

// Traces every segment of the root, sorted, and hands each result to
// take(line, segment, traced) in order; a large root is traced on the pool
// first. The root's lines (a MappingLines or a LinesView) are read line by
// line, a segment before it is taken: take() may rewrite what lies before it.
template <RuleSet Rules, class Node, class Root, class Take>
void traceInOrder(std::span<const Node> nodes, const Root& root, Take&& take) {
  const std::span<const Mapping> all = root.all();
  if (all.size() >= pool::kComposeMappings) {
    const auto traced = traceAll<Rules>(nodes, all);
    std::size_t i = 0;
    for (std::uint32_t line = 0; line < root.size(); ++line) {
      for (const std::size_t end = root.lineEnd(line); i < end; ++i) take(line, all[i], traced[i]);
    }
  } else {
    for (std::uint32_t line = 0; line < root.size(); ++line) {
      for (const Mapping& segment : root.mappingsOf(line)) {
        take(line, segment, trace<Rules>(nodes, segment));
      }
    }
  }
}

// Traces every segment and hands each result to take(index, traced) in any
// order, in ranges on the pool for a large root: for an output whose
// segments do not depend on one another.
template <RuleSet Rules, class Node, class Take>
void traceEach(std::span<const Node> nodes, std::span<const Mapping> segments, Take&& take) {
  const auto range = [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) take(i, trace<Rules>(nodes, segments[i]));
  };
  if (segments.size() < pool::kComposeMappings) {
    range(0, segments.size());
  } else {
    pool::forRanges(segments.size(), pool::kComposeGrain, range);
  }
}

}  // namespace sourcemap::walk
