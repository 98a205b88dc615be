/*
 * Keeps a map's mappings in one array as lines grow and get sorted. append records in unsorted_
 * each line where a column falls below the one before it; sortLine and sortAll sort just those
 * lines and drop them from the list.
 */
#include "mapping_line.h"

#include <algorithm>

#include "parallel.h"
#include "thresholds.h"

namespace sourcemap {

namespace {

void sortRange(Mapping* first, Mapping* last) {
  std::stable_sort(first, last, [](const Mapping& a, const Mapping& b) {
    return a.generatedColumn < b.generatedColumn;
  });
}

}  // namespace

void MappingLines::append(std::uint32_t line, const Mapping& mapping) {
  if (line >= ends_.size()) {
    ends_.resize(std::size_t{line} + 1, mappings_.size());
    mappings_.push_back(mapping);
    ++ends_.back();
    return;
  }
  const std::size_t at = ends_[line];
  // Comparing with the previous mapping is enough, as a line once marked stays marked until
  // sorted; equal columns are in order.
  const bool outOfOrder =
      at > lineBegin(line) && mapping.generatedColumn < mappings_[at - 1].generatedColumn;
  mappings_.insert(mappings_.begin() + static_cast<std::ptrdiff_t>(at), mapping);
  for (std::size_t l = line; l < ends_.size(); ++l) ++ends_[l];
  if (outOfOrder) markUnsorted(line);
}

void MappingLines::markUnsorted(std::uint32_t line) {
  const auto at = std::ranges::lower_bound(unsorted_, line);
  if (at == unsorted_.end() || *at != line) unsorted_.insert(at, line);
}

void MappingLines::sortLine(std::uint32_t line) {
  const auto at = std::ranges::lower_bound(unsorted_, line);
  if (at == unsorted_.end() || *at != line) return;
  sortRange(mappings_.data() + lineBegin(line), mappings_.data() + lineEnd(line));
  unsorted_.erase(at);
}

void MappingLines::sortAll() {
  if (unsorted_.empty()) return;
  auto sortLines = [this](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      const std::uint32_t line = unsorted_[i];
      sortRange(mappings_.data() + lineBegin(line), mappings_.data() + lineEnd(line));
    }
  };
  // Lines are disjoint ranges and unsorted_ is only read until the clear below, so lines can be
  // sorted in parallel.
  if (unsorted_.size() > 1 && mappings_.size() >= pool::kSortMappings) {
    pool::forRanges(unsorted_.size(), pool::kSortGrain, sortLines);
  } else {
    sortLines(0, unsorted_.size());
  }
  unsorted_.clear();
}

}  // namespace sourcemap
