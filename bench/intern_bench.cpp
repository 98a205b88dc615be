// Interning names that all share one value of the standard library's string
// hash, against as many ordinary names. Under an unkeyed hash the first set
// lands in a single probe chain and every lookup scans it; under the intern
// table's keyed hash both sets take the same time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "intern_table.h"

namespace {

constexpr std::size_t kCount = 65000;

// libstdc++'s std::hash<std::string_view> on 64-bit hosts is a Murmur-style
// mix whose every step can be undone, so a second 8-byte block can be chosen
// to make any first block land on a chosen hash.
constexpr std::uint64_t kMul = 0xc6a4a7935bd1e995ULL;
constexpr std::uint64_t kSeed = 0xc70f6907ULL;

constexpr std::uint64_t inverse(std::uint64_t a) {
  std::uint64_t x = a;  // Newton's iteration doubles the correct low bits.
  for (int i = 0; i < 6; ++i) x *= 2 - a * x;
  return x;
}
constexpr std::uint64_t kMulInverse = inverse(kMul);
static_assert(kMul * kMulInverse == 1);

constexpr std::uint64_t shiftMix(std::uint64_t v) {
  return v ^ (v >> 47);  // its own inverse
}

// A 16-byte text starting with `first` whose standard hash is `target`.
std::string collidingText(std::uint64_t first, std::uint64_t target) {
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

std::vector<std::string> collidingNames() {
  std::vector<std::string> names;
  for (std::uint64_t i = 0; i < kCount; ++i) {
    std::uint64_t first;
    std::memcpy(&first, "name0000", 8);
    first += i << 32;
    names.push_back(collidingText(first, 0x5eed));
  }
  return names;
}

std::vector<std::string> ordinaryNames() {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kCount; ++i) names.push_back("name" + std::to_string(i) + "_abcdef");
  return names;
}

void intern(benchmark::State& state, const std::vector<std::string>& names) {
  for (auto _ : state) {
    sourcemap::InternTable table;
    for (const std::string& name : names) benchmark::DoNotOptimize(table.intern(name));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
}

void BM_InternCollidingNames(benchmark::State& state) {
  const std::vector<std::string> names = collidingNames();
  const std::size_t hash = std::hash<std::string_view>{}(names.front());
  for (const std::string& name : names) {
    if (std::hash<std::string_view>{}(name) != hash) {
      state.SkipWithError("the crafted names do not collide under this standard library");
      return;
    }
  }
  intern(state, names);
}
BENCHMARK(BM_InternCollidingNames)->Unit(benchmark::kMillisecond);

void BM_InternOrdinaryNames(benchmark::State& state) {
  intern(state, ordinaryNames());
}
BENCHMARK(BM_InternOrdinaryNames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
