#include "intern_table.h"

#include <cstdlib>
#include <functional>

namespace sourcemap {

namespace {
std::size_t hashText(std::string_view text) {
  return std::hash<std::string_view>{}(text);
}
}  // namespace

std::size_t InternTable::findSlot(std::string_view text, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t entry = slots_[slot];
    if (entry == kEmpty || entries_[entry] == text) return slot;
  }
}

void InternTable::grow() {
  const std::size_t capacity = slots_.empty() ? 16 : slots_.size() * 2;
  slots_.assign(capacity, kEmpty);
  const std::size_t mask = capacity - 1;
  for (std::uint32_t entry = 0; entry < entries_.size(); ++entry) {
    std::size_t slot = hashText(entries_[entry]) & mask;
    while (slots_[slot] != kEmpty) slot = (slot + 1) & mask;
    slots_[slot] = entry;
  }
}

std::uint32_t InternTable::append(std::string&& text, std::size_t slot) {
  // kNone of a mapping must never name a real entry; a table this large cannot
  // be held in memory anyway, so reaching it is treated as exhaustion.
  if (entries_.size() >= UINT32_MAX - 1) std::abort();
  const auto entry = static_cast<std::uint32_t>(entries_.size());
  entries_.push_back(std::move(text));
  slots_[slot] = entry;
  return entry;
}

std::uint32_t InternTable::intern(std::string_view text) {
  if ((entries_.size() + 1) * 2 > slots_.size()) grow();
  const std::size_t slot = findSlot(text, hashText(text));
  if (slots_[slot] != kEmpty) return slots_[slot];
  return append(std::string(text), slot);
}

std::uint32_t InternTable::intern(std::string&& text) {
  if ((entries_.size() + 1) * 2 > slots_.size()) grow();
  const std::size_t slot = findSlot(text, hashText(text));
  if (slots_[slot] != kEmpty) return slots_[slot];
  return append(std::move(text), slot);
}

}  // namespace sourcemap
