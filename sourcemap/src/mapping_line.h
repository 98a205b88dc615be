#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "huge_pages.h"

namespace sourcemap {

struct OriginalPosition {
  std::uint32_t originalLine = 0;
  std::uint32_t originalColumn = 0;
  std::uint32_t source = 0;
  std::optional<std::uint32_t> name;

  friend bool operator==(const OriginalPosition&, const OriginalPosition&) = default;
};

// One mapping of a generated line: 20 bytes, no pointer, copied by value.
// The optional parts are held as sentinels instead of flags: an index equal to
// kNone can never name an entry, because a table of 2^32 - 1 texts does not fit
// in memory (see InternTable), so every real value keeps its full 32-bit range.
struct Mapping {
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  std::uint32_t generatedColumn = 0;
  std::uint32_t originalLine = 0;
  std::uint32_t originalColumn = 0;
  std::uint32_t source = kNone;  // kNone: the mapping has no original position
  std::uint32_t name = kNone;    // kNone: the original position has no name

  static constexpr Mapping generatedOnly(std::uint32_t column) { return Mapping{column}; }
  static constexpr Mapping withOriginal(std::uint32_t column, const OriginalPosition& original) {
    return Mapping{column, original.originalLine, original.originalColumn, original.source,
                   original.name.value_or(kNone)};
  }

  constexpr bool hasOriginal() const { return source != kNone; }
  constexpr bool hasName() const { return name != kNone; }

  std::optional<OriginalPosition> original() const {
    if (!hasOriginal()) return std::nullopt;
    return OriginalPosition{originalLine, originalColumn, source,
                            hasName() ? std::optional<std::uint32_t>(name) : std::nullopt};
  }

  void setOriginal(const std::optional<OriginalPosition>& original) {
    *this = original ? withOriginal(generatedColumn, *original) : generatedOnly(generatedColumn);
  }

  friend bool operator==(const Mapping&, const Mapping&) = default;
};

static_assert(sizeof(Mapping) == 20);

// The mappings of one generated line, in append order until sorted: a view
// into its map's storage, valid until the map's mappings change.
struct MappingLine {
  std::span<const Mapping> mappings;
  bool isSorted = true;

  friend bool operator==(const MappingLine& a, const MappingLine& b) {
    return a.isSorted == b.isSorted && std::ranges::equal(a.mappings, b.mappings);
  }
};

// An allocator that leaves the elements a resize adds unwritten. Arrays of
// mappings are sized first and filled by whichever thread decodes each part,
// so that no thread touches (and faults in) memory another one fills.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    T* data = std::allocator<T>::allocate(n);
    pool::adviseHugePages(data, n * sizeof(T));
    return data;
  }

  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    std::construct_at(at, std::forward<Args>(args)...);
  }
};

using MappingArray = std::vector<Mapping, UninitializedAllocator<Mapping>>;
using LineEnds = std::vector<std::size_t, UninitializedAllocator<std::size_t>>;

// Every generated line of a map in one array: the mappings of line i are
// [end of line i - 1, end of line i). Lines without mappings are empty ranges;
// none follows the last line that has one. A line is sorted only if it
// arrived out of order, and only once.
class MappingLines {
 public:
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = MappingLine;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = MappingLine;

    iterator() = default;
    iterator(const MappingLines* lines, std::size_t line) : lines_(lines), line_(line) {}
    MappingLine operator*() const { return (*lines_)[line_]; }
    iterator& operator++() {
      ++line_;
      return *this;
    }
    iterator operator++(int) { return iterator(lines_, line_++); }
    difference_type operator-(const iterator& other) const {
      return static_cast<difference_type>(line_) - static_cast<difference_type>(other.line_);
    }
    friend bool operator==(const iterator&, const iterator&) = default;

   private:
    const MappingLines* lines_ = nullptr;
    std::size_t line_ = 0;
  };

  MappingLines() = default;
  // Takes over a decoded set of lines. `ends` holds each line's end, the last
  // one with mappings last; `unsorted` the lines out of order, ascending.
  MappingLines(MappingArray mappings, LineEnds ends, std::vector<std::uint32_t> unsorted)
      : mappings_(std::move(mappings)), ends_(std::move(ends)), unsorted_(std::move(unsorted)) {}

  // The arrays of a set of lines, emptied, for a decode that fills them again.
  struct Storage {
    MappingArray mappings;
    LineEnds ends;
    std::vector<std::uint32_t> unsorted;
  };
  Storage releaseStorage() {
    Storage storage{std::move(mappings_), std::move(ends_), std::move(unsorted_)};
    storage.mappings.clear();
    storage.ends.clear();
    storage.unsorted.clear();
    *this = MappingLines();
    return storage;
  }
  // The arrays as they are, for an output that rewrites them in place.
  Storage takeStorage() {
    Storage storage{std::move(mappings_), std::move(ends_), std::move(unsorted_)};
    *this = MappingLines();
    return storage;
  }

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  MappingLine operator[](std::size_t line) const { return {mappingsOf(line), isSorted(line)}; }
  MappingLine back() const { return (*this)[size() - 1]; }
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size()); }

  // Where a line's mappings begin and end in all().
  std::size_t lineBegin(std::size_t line) const { return line == 0 ? 0 : ends_[line - 1]; }
  std::size_t lineEnd(std::size_t line) const { return ends_[line]; }
  std::span<const Mapping> mappingsOf(std::size_t line) const {
    return {mappings_.data() + lineBegin(line), mappings_.data() + lineEnd(line)};
  }
  // Each line's end in all(), line after line.
  std::span<const std::size_t> lineEnds() const { return ends_; }
  // Every mapping, line after line. Changing their generated columns is not allowed.
  std::span<Mapping> all() { return mappings_; }
  std::span<const Mapping> all() const { return mappings_; }

  bool isSorted(std::size_t line) const { return !std::ranges::binary_search(unsorted_, line); }
  bool allSorted() const { return unsorted_.empty(); }

  // Appends at the end of `line`, creating it and every missing line before
  // it. Appending to a line before the last moves the mappings after it.
  void append(std::uint32_t line, const Mapping& mapping);

  // Stable sort by generated column, done at most once per disorder.
  void sortLine(std::uint32_t line);
  // Sorts every line that is out of order (on the pool when there are many).
  void sortAll();

  std::size_t heapBytes() const {
    return mappings_.capacity() * sizeof(Mapping) + ends_.capacity() * sizeof(std::size_t) +
           unsorted_.capacity() * sizeof(std::uint32_t);
  }

  friend bool operator==(const MappingLines&, const MappingLines&) = default;

 private:
  void markUnsorted(std::uint32_t line);

  MappingArray mappings_;
  LineEnds ends_;
  std::vector<std::uint32_t> unsorted_;
};

}  // namespace sourcemap
