#include "compose_tree.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "tree_walk.h"

namespace sourcemap {

namespace {

constexpr std::uint32_t kUnknown = Mapping::kNone - 1;

using walk::Traced;

// Texts to their indices in one array (open addressing): no allocation per
// text, and a probe mostly within one cache line. Sized for what it is to hold.
class TextIndex {
 public:
  explicit TextIndex(std::size_t count) {
    std::size_t slots = 8;
    while (slots < 2 * count) slots *= 2;
    slots_.resize(slots);
  }

  // The index of `text`, or `next` as its index if it is new (and whether it was).
  std::pair<std::uint32_t, bool> tryAdd(std::string_view text, std::uint32_t next) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = std::hash<std::string_view>{}(text)&mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.index == kFree) {
        slot = Slot{text, next};
        ++count_;
        return {next, true};
      }
      if (slot.text == text) return {slot.index, false};
    }
  }

 private:
  static constexpr std::uint32_t kFree = Mapping::kNone;
  struct Slot {
    std::string_view text;
    std::uint32_t index = kFree;
  };

  void grow() {
    std::vector<Slot> old(2 * slots_.size());
    old.swap(slots_);
    count_ = 0;
    for (const Slot& slot : old) {
      if (slot.index != kFree) static_cast<void>(tryAdd(slot.text, slot.index));
    }
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

std::size_t nameCount(std::span<const TreeNode> nodes) {
  std::size_t names = 0;
  for (const TreeNode& node : nodes) names += node.names.size();
  return names;
}

// The result as remapping's generator builds it: tables in order of first
// use, and each segment kept only if it tells something new. Its segments
// and line ends go into `storage`, which has room for the root's: the root's
// own arrays, rewritten in place (the result never has more segments or lines
// than the root, and writes each one at or before the place it is read from),
// else new ones of that size.
class Builder {
 public:
  Builder(std::span<const TreeNode> nodes, std::span<const TreeOriginal> originals,
          const walk::LinesView& root, MappingLines::Storage storage)
      : nodes_(nodes),
        originals_(originals),
        originalSource_(originals.size(), kUnknown),
        sourceTable_(std::min(originals.size(), root.all().size())),
        nameTable_(std::min(nameCount(nodes), root.all().size())),
        storage_(std::move(storage)) {
    nodeNames_.resize(nodes.size());
    // The result has at most the root's segments and lines, and its tables
    // the bounds above: all is made at that size at once.
    storage_.mappings.resize(root.all().size());
    storage_.ends.resize(root.size());
    mappings_ = storage_.mappings.data();
    ends_ = storage_.ends.data();
    const std::size_t sources = std::min(originals.size(), root.all().size());
    result_.sources.reserve(sources);
    result_.sourcesContent.reserve(sources);
    result_.contentWritten.reserve(sources);
    ignored_.reserve(sources);
    result_.names.reserve(std::min(nameCount(nodes), root.all().size()));
  }

  void add(std::uint32_t line, std::uint32_t column, const Traced& traced) {
    if (traced.kind == Traced::Dropped) return;
    if (line != line_) startLine(line);
    if (traced.kind == Traced::Sourceless) {
      addSourceless(column);
      return;
    }
    const TreeOriginal& original = originals_[traced.original];
    if (original.source.empty()) {
      // Sourceless to the generator; an ignored one still lists its "".
      addSourceless(column);
      if (original.ignore) ignore(sourceIndex(traced.original));
      return;
    }
    const std::uint32_t source = sourceIndex(traced.original);
    const std::uint32_t name = nameIndex(traced);
    const Mapping* previous = count_ > lineBegin_ ? &mappings_[count_ - 1] : nullptr;
    const bool repeats = previous != nullptr && previous->hasOriginal() &&
                         previous->source == source && previous->originalLine == traced.line &&
                         previous->originalColumn == traced.column && previous->name == name;
    if (!repeats) {
      Mapping mapping = Mapping::generatedOnly(column);
      mapping.source = source;
      mapping.originalLine = traced.line;
      mapping.originalColumn = traced.column;
      mapping.name = name;
      mappings_[count_++] = mapping;
    }
    if (original.content) {
      result_.sourcesContent[source] = original.content;
      result_.contentWritten[source] = original.written;
    }
    if (original.ignore) ignore(source);
  }

  TreeResult finish() {
    startLine(kUnknown);
    storage_.mappings.resize(count_);
    storage_.ends.resize(lines_);
    result_.lines = MappingLines(std::move(storage_.mappings), std::move(storage_.ends), {});
    return std::move(result_);
  }

 private:
  void startLine(std::uint32_t line) {
    if (count_ != lineBegin_) {
      // Lines left empty in between end where the one before them does.
      for (; lines_ < line_; ++lines_) ends_[lines_] = lineBegin_;
      ends_[lines_++] = count_;
    }
    lineBegin_ = count_;
    line_ = line;
  }

  void addSourceless(std::uint32_t column) {
    // Nothing new at a line's start or after another sourceless segment.
    if (count_ == lineBegin_ || !mappings_[count_ - 1].hasOriginal()) return;
    mappings_[count_++] = Mapping::generatedOnly(column);
  }

  std::uint32_t sourceIndex(std::uint32_t original) {
    std::uint32_t& index = originalSource_[original];
    if (index == kUnknown) {
      const std::string_view source = originals_[original].source;
      const auto next = static_cast<std::uint32_t>(result_.sources.size());
      const auto [found, added] = sourceTable_.tryAdd(source, next);
      if (added) {
        result_.sources.push_back(source);
        result_.sourcesContent.emplace_back();
        result_.contentWritten.push_back(false);
        ignored_.push_back(0);
      }
      index = found;
    }
    return index;
  }

  std::uint32_t nameIndex(const Traced& traced) {
    if (traced.nameNode == Mapping::kNone) return Mapping::kNone;
    std::vector<std::uint32_t>& cache = nodeNames_[traced.nameNode];
    const std::span<const std::string_view> names = nodes_[traced.nameNode].names;
    if (cache.empty()) cache.assign(names.size(), kUnknown);
    std::uint32_t& index = cache[traced.name];
    if (index == kUnknown) {
      const std::string_view name = names[traced.name];
      if (name.empty()) {
        index = Mapping::kNone;
      } else {
        const auto next = static_cast<std::uint32_t>(result_.names.size());
        const auto [found, added] = nameTable_.tryAdd(name, next);
        if (added) result_.names.push_back(name);
        index = found;
      }
    }
    return index;
  }

  void ignore(std::uint32_t source) {
    if (ignored_[source]) return;
    ignored_[source] = 1;
    result_.ignoreList.push_back(source);
  }

  std::span<const TreeNode> nodes_;
  std::span<const TreeOriginal> originals_;
  std::vector<std::uint32_t> originalSource_;
  std::vector<std::vector<std::uint32_t>> nodeNames_;
  TextIndex sourceTable_;
  TextIndex nameTable_;
  std::vector<char> ignored_;
  TreeResult result_;
  MappingLines::Storage storage_;
  Mapping* mappings_ = nullptr;
  std::size_t* ends_ = nullptr;
  std::size_t count_ = 0;  // segments written
  std::size_t lines_ = 0;  // line ends written
  std::size_t lineBegin_ = 0;
  std::uint32_t line_ = kUnknown;
};

}  // namespace

TreeResult composeTree(std::span<TreeNode> nodes, std::span<const TreeOriginal> originals,
                       RuleSet rules) {
  if (nodes.empty()) return {};
  for (TreeNode& node : nodes) node.lines->sortAll();
  // The root's arrays become the result's unless another node reads them.
  MappingLines& rootLines = *nodes[0].lines;
  const walk::LinesView root(rootLines);
  const bool shared =
      std::ranges::any_of(nodes.subspan(1),
                          [&](const TreeNode& node) {
                            return node.lines == &rootLines ||
                                   std::ranges::find(node.children, 0) != node.children.end();
                          }) ||
      std::ranges::find(nodes[0].children, 0) != nodes[0].children.end();
  Builder builder(nodes, originals, root,
                  shared ? MappingLines::Storage{} : rootLines.takeStorage());
  const std::span<const TreeNode> walked = nodes;
  // The builder takes the traces in order, as its tables grow in order of
  // first use.
  const auto add = [&](std::uint32_t line, const Mapping& segment, const Traced& traced) {
    builder.add(line, segment.generatedColumn, traced);
  };
  // Remapping's result form; a tree of SourceMaps under this system's rules
  // goes through the walk in compose.cpp.
  static_cast<void>(rules);
  walk::traceInOrder<RuleSet::Remapping>(walked, root, add);
  return builder.finish();
}

}  // namespace sourcemap
