#pragma once

// Names that all share one value of the standard library's string hash: what
// an index over an unkeyed hash would pile into a single probe chain. Shared
// by the intern table's test and its benchmark.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sourcemap::crafted {

// libstdc++'s std::hash<std::string_view> on 64-bit hosts is a Murmur-style
// mix whose every step can be undone, so a second 8-byte block can be chosen
// to make any first block land on a chosen hash.
inline constexpr std::uint64_t kMul = 0xc6a4a7935bd1e995ULL;
inline constexpr std::uint64_t kSeed = 0xc70f6907ULL;

constexpr std::uint64_t inverse(std::uint64_t a) {
  std::uint64_t x = a;  // Newton's iteration doubles the correct low bits.
  for (int i = 0; i < 6; ++i) x *= 2 - a * x;
  return x;
}
inline constexpr std::uint64_t kMulInverse = inverse(kMul);
static_assert(kMul * kMulInverse == 1);

constexpr std::uint64_t shiftMix(std::uint64_t v) {
  return v ^ (v >> 47);  // its own inverse
}

// A 16-byte text starting with `first` whose standard hash is `target`.
inline std::string collidingText(std::uint64_t first, std::uint64_t target) {
  std::uint64_t hash = kSeed ^ (16 * kMul);
  hash = (hash ^ (shiftMix(first * kMul) * kMul)) * kMul;
  const std::uint64_t afterSecond = shiftMix(shiftMix(target) * kMulInverse);
  const std::uint64_t data = (afterSecond * kMulInverse) ^ hash;
  const std::uint64_t second = shiftMix(data * kMulInverse) * kMulInverse;
  std::string text(16, '\0');
  std::memcpy(text.data(), &first, 8);
  std::memcpy(text.data() + 8, &second, 8);
  return text;
}

// `count` distinct names of one standard hash.
inline std::vector<std::string> collidingNames(std::size_t count) {
  std::vector<std::string> names;
  names.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t first;
    std::memcpy(&first, "name0000", 8);
    first += i << 32;
    names.push_back(collidingText(first, 0x5eed));
  }
  return names;
}

// Whether they do collide under this standard library.
inline bool collideUnderStdHash(const std::vector<std::string>& names) {
  const std::hash<std::string_view> hash;
  for (const std::string& name : names) {
    if (hash(name) != hash(names.front())) return false;
  }
  return true;
}

}  // namespace sourcemap::crafted
