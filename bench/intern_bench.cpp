// Interning names that all share one value of the standard library's string
// hash, against as many ordinary names. Under an unkeyed hash the first set
// lands in a single probe chain and every lookup scans it; under the intern
// table's keyed hash both sets take the same time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "colliding_names.h"
#include "intern_table.h"

namespace {

constexpr std::size_t kCount = 65000;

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
  const std::vector<std::string> names = sourcemap::crafted::collidingNames(kCount);
  if (!sourcemap::crafted::collideUnderStdHash(names)) {
    state.SkipWithError("the crafted names do not collide under this standard library");
    return;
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
