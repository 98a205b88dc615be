#pragma once

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstddef>

// Timing a step of a set of chains, per chain, with its allocations when a
// malloc counter (scripts/malloc_count.c) is preloaded.
namespace bench {

using ReadCounts = void (*)(unsigned long*, unsigned long*, unsigned long*);
inline const ReadCounts readCounts =
    reinterpret_cast<ReadCounts>(dlsym(RTLD_DEFAULT, "malloc_count_read"));

inline unsigned long allocationsSoFar() {
  if (readCounts == nullptr) return 0;
  unsigned long allocated = 0, reallocated = 0, freed = 0;
  readCounts(&allocated, &reallocated, &freed);
  return allocated;
}

// Times `step` over each of `chains` chains; state.counters give the time
// and the allocations per chain (counted only over the timed part).
template <class Prepare, class Step>
void perChain(benchmark::State& state, std::size_t chains, Prepare prepare, Step step) {
  unsigned long allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto prepared = prepare();
    const unsigned long before = allocationsSoFar();
    state.ResumeTiming();
    for (std::size_t i = 0; i < chains; ++i) step(prepared, i);
    state.PauseTiming();
    allocations += allocationsSoFar() - before;
    prepared = decltype(prepared)();
    state.ResumeTiming();
  }
  const double runs = static_cast<double>(state.iterations()) * static_cast<double>(chains);
  // Seconds per chain (shown as "3.2u" for 3.2 microseconds).
  state.counters["per_chain"] = benchmark::Counter(
      static_cast<double>(chains),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  if (readCounts != nullptr) {
    state.counters["allocs/chain"] = static_cast<double>(allocations) / runs;
  }
}

}  // namespace bench
