#include "intern_table.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform.h"

namespace sourcemap {

namespace {

// Texts come from outside: with a hash anyone can compute, a few thousand
// crafted names pile up in one probe chain and turn every lookup into a scan.
// SipHash-1-3 under a key drawn once per process leaves nothing to aim at.
struct SipKey {
  std::uint64_t k0;
  std::uint64_t k1;
};

SipKey drawKey() {
  SipKey key{};
  if (!platform::fillRandom(&key, sizeof key)) {
    // No entropy source (a very old kernel): still not a fixed key.
    key.k0 ^= static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    key.k1 ^= reinterpret_cast<std::uintptr_t>(&key);
  }
  return key;
}

const SipKey& processKey() {
  static const SipKey key = drawKey();
  return key;
}

inline std::uint64_t rotl(std::uint64_t x, int b) {
  return (x << b) | (x >> (64 - b));
}

inline void sipRound(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = rotl(v1, 13);
  v1 ^= v0;
  v0 = rotl(v0, 32);
  v2 += v3;
  v3 = rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = rotl(v1, 17);
  v1 ^= v2;
  v2 = rotl(v2, 32);
}

// SipHash-1-3 (one compression round, three finalisation rounds), 64-bit out.
std::uint64_t sipHash13(std::string_view text, const SipKey& key) {
  std::uint64_t v0 = key.k0 ^ 0x736f6d6570736575ULL;
  std::uint64_t v1 = key.k1 ^ 0x646f72616e646f6dULL;
  std::uint64_t v2 = key.k0 ^ 0x6c7967656e657261ULL;
  std::uint64_t v3 = key.k1 ^ 0x7465646279746573ULL;
  const char* p = text.data();
  const std::size_t whole = text.size() & ~std::size_t{7};
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t m;
    std::memcpy(&m, p + i, sizeof m);
    v3 ^= m;
    sipRound(v0, v1, v2, v3);
    v0 ^= m;
  }
  std::uint64_t last = static_cast<std::uint64_t>(text.size() & 0xFF) << 56;
  for (std::size_t i = whole; i < text.size(); ++i) {
    last |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * (i - whole));
  }
  v3 ^= last;
  sipRound(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xFF;
  sipRound(v0, v1, v2, v3);
  sipRound(v0, v1, v2, v3);
  sipRound(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

std::size_t hashText(std::string_view text) {
  return static_cast<std::size_t>(sipHash13(text, processKey()));
}

}  // namespace

std::size_t InternTable::findSlot(std::string_view text, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t entry = slots_[slot];
    if (entry == kEmpty || (hashes_[entry] == hash && entries_[entry] == text)) return slot;
  }
}

void InternTable::grow() {
  rehash(slots_.empty() ? 16 : slots_.size() * 2);
}

void InternTable::buildIndex() {
  hashes_.reserve(entries_.capacity());
  for (const std::string& entry : entries_) {
    hashes_.push_back(static_cast<std::uint32_t>(hashText(entry)));
  }
  // Half full at most, with room for the entry about to be added.
  std::size_t capacity = 16;
  while (capacity < 2 * (entries_.size() + 1)) capacity *= 2;
  rehash(capacity);
}

void InternTable::reserve(std::size_t count) {
  // Never less than doubling: reserving a little more, again and again, must
  // not copy the entries every time.
  if (count > entries_.capacity()) {
    entries_.reserve(std::max(count, 2 * entries_.capacity()));
    if (!slots_.empty()) hashes_.reserve(entries_.capacity());
  }
  // A table that stays small is scanned and needs no index.
  if (count <= kScanned) return;
  if (slots_.empty()) buildIndex();
  std::size_t capacity = slots_.size();
  while (count * 2 > capacity) capacity *= 2;
  if (capacity > slots_.size()) rehash(capacity);
}

void InternTable::rehash(std::size_t capacity) {
  slots_.assign(capacity, kEmpty);
  const std::size_t mask = capacity - 1;
  for (std::uint32_t entry = 0; entry < entries_.size(); ++entry) {
    std::size_t slot = hashes_[entry] & mask;
    while (slots_[slot] != kEmpty) slot = (slot + 1) & mask;
    slots_[slot] = entry;
  }
}

template <class Text>
std::uint32_t InternTable::internText(Text&& text) {
  if (slots_.empty()) {
    // A scan finds the first equal entry, as the index would.
    const std::string_view view(text);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i] == view) return static_cast<std::uint32_t>(i);
    }
    if (entries_.size() < kScanned) {
      entries_.emplace_back(std::forward<Text>(text));
      return static_cast<std::uint32_t>(entries_.size() - 1);
    }
    buildIndex();
  }
  if ((entries_.size() + 1) * 2 > slots_.size()) grow();
  const auto hash = static_cast<std::uint32_t>(hashText(text));
  const std::size_t slot = findSlot(text, hash);
  if (slots_[slot] != kEmpty) return slots_[slot];
  // kNone of a mapping must never name a real entry; a table this large cannot
  // be held in memory anyway, so reaching it is treated as exhaustion.
  if (entries_.size() >= UINT32_MAX - 1) std::abort();
  const auto entry = static_cast<std::uint32_t>(entries_.size());
  entries_.emplace_back(std::forward<Text>(text));
  hashes_.push_back(hash);
  slots_[slot] = entry;
  return entry;
}

std::uint32_t InternTable::intern(std::string_view text) {
  return internText(text);
}

std::uint32_t InternTable::intern(std::string&& text) {
  return internText(std::move(text));
}

}  // namespace sourcemap
