#include "compose_tree.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "decode_run.h"
#include "remap_segments.h"
#include "tree_walk.h"
#include "vlq.h"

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

// (first use, index) pairs in order of first use. The uses are distinct
// positions of the root, so a sort by their bytes, eight bits at a time, puts
// them in order; tens of thousands of names sort so in a fraction of the time
// a sort by comparison takes.
using FirstUse = std::pair<std::size_t, std::uint32_t>;
void sortByUse(std::vector<FirstUse>& items) {
  std::size_t top = 0;
  for (const FirstUse& item : items) top |= item.first;
  std::vector<FirstUse> sorted(items.size());
  for (unsigned shift = 0; shift < 64 && (top >> shift) != 0; shift += 8) {
    std::array<std::size_t, 257> starts{};
    for (const FirstUse& item : items) ++starts[((item.first >> shift) & 255) + 1];
    for (std::size_t b = 0; b < 256; ++b) starts[b + 1] += starts[b];
    for (const FirstUse& item : items) sorted[starts[(item.first >> shift) & 255]++] = item;
    items.swap(sorted);
  }
}

std::size_t nameCount(std::span<const TreeNode> nodes) {
  std::size_t names = 0;
  for (const TreeNode& node : nodes) names += node.names.size();
  return names;
}

// The tables of remapping's result as its generator grows them: each text
// listed at its first use, the content of a source the one of the last
// original with one that its segments lead to, ignored sources in order of
// first use. They go into `out`, emptied first (its room is kept).
class TableBuilder {
 public:
  TableBuilder(std::span<const TreeNode> nodes, std::span<const TreeOriginal> originals,
               std::size_t rootSegments, TreeTables& out)
      : nodes_(nodes),
        originals_(originals),
        out_(out),
        originalSource_(originals.size(), kUnknown),
        sourceTable_(std::min(originals.size(), rootSegments)),
        nameTable_(std::min(nameCount(nodes), rootSegments)) {
    nodeNames_.resize(nodes.size());
    out.sources.clear();
    out.sourcesContent.clear();
    out.contentWritten.clear();
    out.names.clear();
    out.ignoreList.clear();
    // The tables have at most as many entries as the root has segments.
    const std::size_t sources = std::min(originals.size(), rootSegments);
    out.sources.reserve(sources);
    out.sourcesContent.reserve(sources);
    out.contentWritten.reserve(sources);
    ignored_.reserve(sources);
    out.names.reserve(std::min(nameCount(nodes), rootSegments));
  }

  std::uint32_t sourceIndex(std::uint32_t original) {
    // Most segments lead to the original the one before them led to.
    if (original == lastOriginal_) return lastSource_;
    lastOriginal_ = original;
    lastSource_ = listedSource(original);
    return lastSource_;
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
        const auto next = static_cast<std::uint32_t>(out_.names.size());
        const auto [found, added] = nameTable_.tryAdd(name, next);
        if (added) out_.names.push_back(name);
        index = found;
      }
    }
    return index;
  }

  // A segment of `source` leads to `original` (its index and itself).
  void used(std::uint32_t source, std::uint32_t index, const TreeOriginal& original) {
    // What the original before it left is left again.
    if (index == lastUsed_) return;
    lastUsed_ = index;
    if (original.content) {
      out_.sourcesContent[source] = original.content;
      out_.contentWritten[source] = original.written;
    }
    if (original.ignore) ignore(source);
  }

  void ignore(std::uint32_t source) {
    if (ignored_[source]) return;
    ignored_[source] = 1;
    out_.ignoreList.push_back(source);
  }

 private:
  // The source that an original is listed as, listed first if it is new.
  std::uint32_t listedSource(std::uint32_t original) {
    std::uint32_t& index = originalSource_[original];
    if (index == kUnknown) {
      const std::string_view source = originals_[original].source;
      const auto next = static_cast<std::uint32_t>(out_.sources.size());
      const auto [found, added] = sourceTable_.tryAdd(source, next);
      if (added) {
        out_.sources.push_back(source);
        out_.sourcesContent.emplace_back();
        out_.contentWritten.push_back(false);
        ignored_.push_back(0);
      }
      index = found;
    }
    return index;
  }

  std::span<const TreeNode> nodes_;
  std::span<const TreeOriginal> originals_;
  TreeTables& out_;
  std::vector<std::uint32_t> originalSource_;
  std::vector<std::vector<std::uint32_t>> nodeNames_;
  TextIndex sourceTable_;
  TextIndex nameTable_;
  std::vector<char> ignored_;
  std::uint32_t lastOriginal_ = kUnknown;  // the original sourceIndex was last asked for
  std::uint32_t lastSource_ = 0;           // and its source
  std::uint32_t lastUsed_ = kUnknown;      // the original used() was last told of
};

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
      : originals_(originals),
        tables_(nodes, originals, root.all().size(), result_),
        storage_(std::move(storage)) {
    // The result has at most the root's segments and lines: all is made at
    // that size at once.
    storage_.mappings.resize(root.all().size());
    storage_.ends.resize(root.size());
    mappings_ = storage_.mappings.data();
    ends_ = storage_.ends.data();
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
      if (original.ignore) tables_.ignore(tables_.sourceIndex(traced.original));
      return;
    }
    const std::uint32_t source = tables_.sourceIndex(traced.original);
    const std::uint32_t name = tables_.nameIndex(traced);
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
    tables_.used(source, traced.original, original);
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

  std::span<const TreeOriginal> originals_;
  TreeResult result_;
  TableBuilder tables_;
  MappingLines::Storage storage_;
  Mapping* mappings_ = nullptr;
  std::size_t* ends_ = nullptr;
  std::size_t count_ = 0;  // segments written
  std::size_t lines_ = 0;  // line ends written
  std::size_t lineBegin_ = 0;
  std::uint32_t line_ = kUnknown;
};

// The same result with its mappings written as their text as each segment is
// kept, for a root read once (see composeTreeText): the segments it keeps are
// those Builder keeps, encoded as encodeMappings writes them.
class TextBuilder {
 public:
  // Room for `segments` segments in `lines` lines at most.
  TextBuilder(std::span<const TreeNode> nodes, std::span<const TreeOriginal> originals,
              std::size_t segments, std::size_t lines, TreeText& out)
      : originals_(originals), tables_(nodes, originals, segments, out), text_(out.mappings) {
    const std::size_t bound = segments * kMaxSegmentBytes + lines;
    if (text_.size() < bound) text_.resize(bound);
    begin_ = p_ = text_.data();
  }

  void add(std::uint32_t line, std::uint32_t column, const Traced& traced) {
    if (traced.kind == Traced::Dropped) return;
    if (line != line_) {
      line_ = line;
      lineHas_ = false;
    }
    if (traced.kind == Traced::Sourceless) {
      addSourceless(column);
      return;
    }
    const TreeOriginal& original = originals_[traced.original];
    if (original.source.empty()) {
      addSourceless(column);
      if (original.ignore) tables_.ignore(tables_.sourceIndex(traced.original));
      return;
    }
    const std::uint32_t source = tables_.sourceIndex(traced.original);
    const std::uint32_t name = tables_.nameIndex(traced);
    const bool repeats = lineHas_ && last_.hasOriginal() && last_.source == source &&
                         last_.originalLine == traced.line &&
                         last_.originalColumn == traced.column && last_.name == name;
    if (!repeats) {
      Mapping mapping = Mapping::generatedOnly(column);
      mapping.source = source;
      mapping.originalLine = traced.line;
      mapping.originalColumn = traced.column;
      mapping.name = name;
      write(mapping);
    }
    tables_.used(source, traced.original, original);
  }

  void finish() { text_.resize(static_cast<std::size_t>(p_ - begin_)); }

 private:
  // The most a segment takes: five values and its separator.
  static constexpr std::size_t kMaxSegmentBytes = 5 * vlq::kMaxWrittenDigits + 1;

  static std::int64_t delta(std::uint32_t current, std::uint32_t previous) {
    return static_cast<std::int64_t>(current) - static_cast<std::int64_t>(previous);
  }

  void addSourceless(std::uint32_t column) {
    // Nothing new at a line's start or after another sourceless segment.
    if (!lineHas_ || !last_.hasOriginal()) return;
    write(Mapping::generatedOnly(column));
  }

  void write(const Mapping& m) {
    if (lineHas_) {
      *p_++ = ',';
    } else {
      // One ';' for every line since the last one written to.
      for (; written_ < line_; ++written_) *p_++ = ';';
      column_ = 0;
    }
    p_ = vlq::writeVlq(p_, delta(m.generatedColumn, column_));
    column_ = m.generatedColumn;
    if (m.hasOriginal()) {
      p_ = vlq::writeVlq(p_, delta(m.source, source_));
      p_ = vlq::writeVlq(p_, delta(m.originalLine, originalLine_));
      p_ = vlq::writeVlq(p_, delta(m.originalColumn, originalColumn_));
      source_ = m.source;
      originalLine_ = m.originalLine;
      originalColumn_ = m.originalColumn;
      if (m.hasName()) {
        p_ = vlq::writeVlq(p_, delta(m.name, name_));
        name_ = m.name;
      }
    }
    last_ = m;
    lineHas_ = true;
  }

  std::span<const TreeOriginal> originals_;
  TableBuilder tables_;
  std::string& text_;
  char* begin_ = nullptr;
  char* p_ = nullptr;
  std::uint32_t line_ = kUnknown;  // the root's line of the segments taken
  bool lineHas_ = false;           // whether a segment of that line was written
  Mapping last_;                   // the last one written
  std::uint32_t written_ = 0;      // the line written to last
  // What each value is written relative to.
  std::uint32_t column_ = 0, source_ = 0, originalLine_ = 0, originalColumn_ = 0, name_ = 0;
};

// The same result for a large root, built on the pool from the traces of
// all its segments, each range traced and looked at for first uses while its
// traces are fresh. A trace is kept as a segment in the place of the one it
// is of (which nothing reads again): its generated column, the original as
// its source (kNone: sourceless, kDropped: dropped), the original position,
// and the name as its index among all nodes' names. What the builder above
// decides in one pass is split up:
// - the tables: a text is listed at the first segment that uses it, so the
//   first use of each original and name is found on the pool, and the texts
//   are listed in that order; a content is the one of the last original with
//   one that a source's segments lead to;
// - the segments: whether one is kept depends only on it and on the last one
//   before it in its line that is not dropped (a repeat leaves the same
//   segment last, a left-out sourceless one leaves none with a source), so
//   ranges of segments are counted and then written on the pool.
class PooledBuilder {
 public:
  // The traces go into `traced`, room for one per segment of the root: the
  // root's own segments, each overwritten once it is traced, or other room.
  PooledBuilder(std::span<const TreeNode> nodes, std::span<const TreeOriginal> originals,
                const walk::LinesView& root, Mapping* traced)
      : nodes_(nodes),
        originals_(originals),
        root_(root),
        traced_(traced),
        firstUse_(originals.size()),
        lastContent_(originals.size()),
        nameOffset_(nodes.size() + 1, 0) {
    for (std::size_t n = 0; n < nodes.size(); ++n) {
      nameOffset_[n + 1] = nameOffset_[n] + nodes[n].names.size();
    }
    firstNameUse_ = std::vector<std::atomic<std::size_t>>(nameOffset_.back());
  }

  TreeResult build() {
    const std::size_t count = root_.all().size();
    for (auto& use : firstUse_) use.store(kNoUse, std::memory_order_relaxed);
    for (auto& use : lastContent_) use.store(kNoUse, std::memory_order_relaxed);
    for (auto& use : firstNameUse_) use.store(kNoUse, std::memory_order_relaxed);
    const Mapping* const segments = root_.mappings;
    // The walk reads each node's lines through plain pointers.
    std::vector<WalkNode> walked;
    walked.reserve(nodes_.size());
    for (const TreeNode& node : nodes_) {
      walked.push_back(WalkNode{walk::LinesView(*node.lines), node.children});
    }
    const std::span<const WalkNode> walkNodes = walked;
    pool::forRanges(count, pool::kComposeGrain, [&](std::size_t first, std::size_t last) {
      // Upward for first uses and downward for last ones: in a range, only
      // the first use of each can move what is known so far.
      for (std::size_t i = first; i < last; ++i) {
        const Traced t = walk::trace<RuleSet::Remapping>(walkNodes, segments[i]);
        traced_[i] = keptForm(segments[i].generatedColumn, t);
        noteFirstUse(i);
      }
      for (std::size_t i = last; i-- > first;) noteLastContent(i);
    });
    listSources();
    listNames();
    writeSegments(count);
    return std::move(result_);
  }

 private:
  static constexpr std::size_t kNoUse = ~std::size_t{0};
  static constexpr std::uint32_t kDropped = Mapping::kNone - 1;

  struct WalkNode {
    walk::LinesView lines;
    std::span<const TreeChild> children;
  };

  Mapping keptForm(std::uint32_t column, const Traced& t) const {
    Mapping kept = Mapping::generatedOnly(column);
    if (t.kind == Traced::Dropped) {
      kept.source = kDropped;
    } else if (t.kind == Traced::Original) {
      kept.source = t.original;
      kept.originalLine = t.line;
      kept.originalColumn = t.column;
      if (t.nameNode != Mapping::kNone) {
        kept.name = static_cast<std::uint32_t>(nameOffset_[t.nameNode] + t.name);
      }
    }
    return kept;
  }
  static bool leadsToOriginal(const Mapping& t) { return t.source < kDropped; }

  static void lower(std::atomic<std::size_t>& use, std::size_t i) {
    std::size_t seen = use.load(std::memory_order_relaxed);
    while (i < seen && !use.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
    }
  }
  static void raise(std::atomic<std::size_t>& use, std::size_t i) {
    std::size_t seen = use.load(std::memory_order_relaxed);
    while ((seen == kNoUse || i > seen) &&
           !use.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
    }
  }

  void noteFirstUse(std::size_t i) {
    const Mapping& t = traced_[i];
    if (!leadsToOriginal(t)) return;
    const TreeOriginal& original = originals_[t.source];
    // An empty source is listed only when it is ignored, and carries no name.
    if (original.source.empty()) {
      if (original.ignore) lower(firstUse_[t.source], i);
      return;
    }
    lower(firstUse_[t.source], i);
    if (t.name != Mapping::kNone) lower(firstNameUse_[t.name], i);
  }

  void noteLastContent(std::size_t i) {
    const Mapping& t = traced_[i];
    if (!leadsToOriginal(t)) return;
    const TreeOriginal& original = originals_[t.source];
    if (!original.source.empty() && original.content) raise(lastContent_[t.source], i);
  }

  // Texts in order of first use: sources with their contents and ignoreList.
  void listSources() {
    std::vector<FirstUse> uses;
    for (std::uint32_t k = 0; k < originals_.size(); ++k) {
      const std::size_t use = firstUse_[k].load(std::memory_order_relaxed);
      if (use != kNoUse) uses.emplace_back(use, k);
    }
    sortByUse(uses);
    std::vector<std::uint32_t> used;
    used.reserve(uses.size());
    for (const FirstUse& use : uses) used.push_back(use.second);
    TextIndex table(used.size());
    sourceOf_.assign(originals_.size(), Mapping::kNone);
    std::vector<char> ignored;
    std::vector<std::size_t> contentAt;  // of each source: the use its content is from
    for (const std::uint32_t k : used) {
      const auto next = static_cast<std::uint32_t>(result_.sources.size());
      const auto [index, added] = table.tryAdd(originals_[k].source, next);
      if (added) {
        result_.sources.push_back(originals_[k].source);
        result_.sourcesContent.emplace_back();
        result_.contentWritten.push_back(false);
        ignored.push_back(0);
        contentAt.push_back(kNoUse);
      }
      sourceOf_[k] = index;
      // Ignored in order of first use, as the builder above lists them.
      if (originals_[k].ignore && !std::exchange(ignored[index], 1)) {
        result_.ignoreList.push_back(index);
      }
    }
    for (const std::uint32_t k : used) {
      const std::size_t at = lastContent_[k].load(std::memory_order_relaxed);
      const std::uint32_t index = sourceOf_[k];
      if (at == kNoUse || (contentAt[index] != kNoUse && contentAt[index] > at)) continue;
      contentAt[index] = at;
      result_.sourcesContent[index] = originals_[k].content;
      result_.contentWritten[index] = originals_[k].written;
    }
  }

  void listNames() {
    std::vector<FirstUse> used;
    for (std::size_t p = 0; p < firstNameUse_.size(); ++p) {
      const std::size_t use = firstNameUse_[p].load(std::memory_order_relaxed);
      if (use != kNoUse) used.emplace_back(use, static_cast<std::uint32_t>(p));
    }
    sortByUse(used);
    TextIndex table(used.size());
    nameOf_.assign(firstNameUse_.size(), Mapping::kNone);
    for (const auto& [use, p] : used) {
      const auto node =
          static_cast<std::size_t>(std::ranges::upper_bound(nameOffset_, p) - nameOffset_.begin()) -
          1;
      const std::string_view name = nodes_[node].names[p - nameOffset_[node]];
      if (name.empty()) continue;
      const auto next = static_cast<std::uint32_t>(result_.names.size());
      const auto [index, added] = table.tryAdd(name, next);
      if (added) result_.names.push_back(name);
      nameOf_[p] = index;
    }
  }

  // Segment `i` as the result has it (one whose original has an empty
  // source as a sourceless one), or nothing where it is dropped.
  std::optional<Mapping> resultOf(std::size_t i) const {
    const Mapping& t = traced_[i];
    if (t.source == kDropped) return std::nullopt;
    Mapping mapping = Mapping::generatedOnly(t.generatedColumn);
    if (t.source == Mapping::kNone || originals_[t.source].source.empty()) return mapping;
    mapping.source = sourceOf_[t.source];
    mapping.originalLine = t.originalLine;
    mapping.originalColumn = t.originalColumn;
    if (t.name != Mapping::kNone) mapping.name = nameOf_[t.name];
    return mapping;
  }

  // Whether `mapping`, not dropped, is kept after `previous`, the last
  // segment before it in its line that is not dropped (none at its start).
  static bool kept(const Mapping& mapping, const std::optional<Mapping>& previous) {
    if (!previous || !previous->hasOriginal()) return mapping.hasOriginal();
    if (!mapping.hasOriginal()) return true;
    return !(previous->source == mapping.source && previous->originalLine == mapping.originalLine &&
             previous->originalColumn == mapping.originalColumn && previous->name == mapping.name);
  }

  // The last segment not dropped in [begin, i).
  std::optional<Mapping> before(std::size_t i, std::size_t begin) const {
    while (i > begin) {
      if (auto mapping = resultOf(--i)) return mapping;
    }
    return std::nullopt;
  }

  // Calls take(mapping) for each kept segment of [first, last), and
  // lineEnd(line) before the first segment after the end of each line that
  // ends in that range (the last range: also of those that end with it).
  template <class Take, class LineEnd>
  void walkRange(std::size_t first, std::size_t last, Take&& take, LineEnd&& lineEnd) const {
    const std::size_t* const ends = root_.ends;
    const std::size_t lines = root_.count;
    std::size_t line = static_cast<std::size_t>(std::lower_bound(ends, ends + lines, first) - ends);
    const std::size_t holder =
        static_cast<std::size_t>(std::upper_bound(ends, ends + lines, first) - ends);
    std::optional<Mapping> previous = before(first, holder == 0 ? 0 : ends[holder - 1]);
    for (std::size_t i = first; i < last; ++i) {
      if (line < lines && ends[line] <= i) {
        while (line < lines && ends[line] <= i) lineEnd(line++);
        previous.reset();
      }
      std::optional<Mapping> mapping = resultOf(i);
      if (!mapping) continue;
      if (kept(*mapping, previous)) take(*mapping);
      previous = mapping;
    }
    if (last == root_.all().size()) {
      while (line < lines) lineEnd(line++);
    }
  }

  // Once every segment is traced, no node's segments are read again: the
  // largest array of another node than the root, where it is large enough,
  // holds the result's segments, whose pages are then faulted in already.
  MappingArray roomForResult(std::size_t size) const {
    MappingLines* largest = nullptr;
    for (const TreeNode& node : nodes_.subspan(1)) {
      if (node.lines == nodes_[0].lines) continue;
      if (largest == nullptr || node.lines->all().size() > largest->all().size()) {
        largest = node.lines;
      }
    }
    MappingArray room;
    if (largest != nullptr && largest->all().size() >= size) {
      room = std::move(largest->takeStorage().mappings);
    }
    room.resize(size);
    return room;
  }

  void writeSegments(std::size_t count) {
    const std::size_t grain = pool::kComposeGrain;
    const std::size_t ranges = (count + grain - 1) / grain;
    std::vector<std::size_t> starts(ranges + 1, 0);
    pool::forEach(ranges, [&](std::size_t r) {
      std::size_t kept = 0;
      walkRange(
          r * grain, std::min(count, (r + 1) * grain), [&](const Mapping&) { ++kept; },
          [](std::size_t) {});
      starts[r + 1] = kept;
    });
    for (std::size_t r = 0; r < ranges; ++r) starts[r + 1] += starts[r];
    MappingArray mappings = roomForResult(starts[ranges]);
    LineEnds ends;
    ends.resize(root_.count);
    pool::forEach(ranges, [&](std::size_t r) {
      std::size_t at = starts[r];
      walkRange(
          r * grain, std::min(count, (r + 1) * grain),
          [&](const Mapping& mapping) { mappings[at++] = mapping; },
          [&](std::size_t line) { ends[line] = at; });
    });
    // Empty lines after the last with a segment are not part of the result.
    std::size_t lines = root_.count;
    while (lines > 0 && ends[lines - 1] == (lines > 1 ? ends[lines - 2] : 0)) --lines;
    ends.resize(lines);
    result_.lines = MappingLines(std::move(mappings), std::move(ends), {});
  }

  std::span<const TreeNode> nodes_;
  std::span<const TreeOriginal> originals_;
  const walk::LinesView& root_;
  Mapping* traced_;
  std::vector<std::atomic<std::size_t>> firstUse_;
  std::vector<std::atomic<std::size_t>> lastContent_;
  std::vector<std::size_t> nameOffset_;  // where each node's names start among all
  std::vector<std::atomic<std::size_t>> firstNameUse_;
  std::vector<std::uint32_t> sourceOf_;
  std::vector<std::uint32_t> nameOf_;
  TreeResult result_;
};
}  // namespace

TreeResult composeTree(std::span<TreeNode> nodes, std::span<const TreeOriginal> originals,
                       RuleSet rules, TreeBuild build) {
  if (nodes.empty()) return {};
  for (TreeNode& node : nodes) node.lines->sortAll();
  MappingLines& rootLines = *nodes[0].lines;
  const walk::LinesView root(rootLines);
  const std::span<const TreeNode> walked = nodes;
  // The root's arrays are the builders' room unless another node reads them.
  const bool shared =
      std::ranges::any_of(nodes.subspan(1),
                          [&](const TreeNode& node) {
                            return node.lines == &rootLines ||
                                   std::ranges::find(node.children, 0) != node.children.end();
                          }) ||
      std::ranges::find(nodes[0].children, 0) != nodes[0].children.end();
  if (build == TreeBuild::OnPool ||
      (build == TreeBuild::BySize && root.all().size() >= pool::kTreeBuildMappings)) {
    // The traces overwrite the root's segments, which the root then no longer holds.
    MappingLines::Storage room;
    if (shared) {
      room.mappings.resize(root.all().size());
    } else {
      room = rootLines.takeStorage();
    }
    return PooledBuilder(nodes, originals, root, room.mappings.data()).build();
  }
  Builder builder(nodes, originals, root,
                  shared ? MappingLines::Storage{} : rootLines.takeStorage());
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

bool composeTreeText(std::string_view rootMappings, std::span<TreeNode> nodes,
                     std::span<const TreeOriginal> originals, TreeText& out) {
  if (nodes.empty()) return false;
  // The root's lines are never made: no node may lead back to it.
  for (const TreeNode& node : nodes) {
    if (std::ranges::find(node.children, 0) != node.children.end()) return false;
  }
  for (TreeNode& node : nodes.subspan(1)) node.lines->sortAll();
  const decoding::Separators counted = decoding::countSeparators(rootMappings);
  // Each segment but a line's first follows a ','.
  TextBuilder builder(nodes, originals, counted.commas + counted.semicolons + 1,
                      counted.semicolons + 1, out);
  // Each segment of the root traced as it is read; a line out of order would
  // have to be sorted first.
  struct Sink {
    std::span<const TreeNode> nodes;
    TextBuilder& builder;
    std::uint32_t line = 0;
    std::uint32_t column = 0;

    bool add(const Mapping& segment) {
      if (segment.generatedColumn < column) return false;
      column = segment.generatedColumn;
      builder.add(line, column, walk::trace<RuleSet::Remapping>(nodes, segment));
      return true;
    }
    void endLine(std::int64_t ended) {
      line = static_cast<std::uint32_t>(ended + 1);
      column = 0;
    }
  } sink{nodes, builder};
  const TreeNode& root = nodes[0];
  if (!remap::readSegments(rootMappings, static_cast<std::uint32_t>(root.children.size()),
                           static_cast<std::uint32_t>(root.names.size()), sink)) {
    return false;
  }
  builder.finish();
  return true;
}

}  // namespace sourcemap
