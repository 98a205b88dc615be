#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sourcemap {

// An append-only list of distinct texts with a hash index over it. Lookups give
// the index of the first equal entry, as a scan from index 0 would, without the
// scan's quadratic cost on tables of tens of thousands of names. The index holds
// entry numbers, not pointers, so copying the table is a plain member copy.
class InternTable {
 public:
  const std::vector<std::string>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  // The memory of the hash index alone (the entries are the owner's to count).
  std::size_t indexBytes() const {
    return (slots_.capacity() + hashes_.capacity()) * sizeof(std::uint32_t);
  }

  // Index of the entry equal to `text`, appending a copy when there is none.
  std::uint32_t intern(std::string_view text);
  // As above, but takes ownership of `text` when it is appended.
  std::uint32_t intern(std::string&& text);
  // Room for `count` entries in all, so that interning up to that many grows nothing.
  void reserve(std::size_t count);
  // No entries, the storage kept for the next ones.
  void clear() {
    entries_.clear();
    hashes_.clear();
    slots_.clear();
  }

  friend bool operator==(const InternTable& a, const InternTable& b) {
    return a.entries_ == b.entries_;
  }

 private:
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  // Up to this many entries a scan is cheaper than hashing, and there is no
  // index: most inputs name a few sources and a few tens of names, and the
  // index's two arrays cost a small map more than the scans they save.
  static constexpr std::size_t kScanned = 32;

  // Slot holding the entry equal to `text`, or the empty slot where it belongs.
  std::size_t findSlot(std::string_view text, std::uint32_t hash) const;
  void grow();
  // The hashes and slots of the entries so far, for a table outgrowing its scan.
  void buildIndex();
  void rehash(std::size_t capacity);
  template <class Text>
  std::uint32_t internText(Text&& text);

  std::vector<std::string> entries_;
  std::vector<std::uint32_t> hashes_;  // of each entry: growing needs no rehash
  std::vector<std::uint32_t> slots_;   // open addressing, power-of-two size
};

}  // namespace sourcemap
