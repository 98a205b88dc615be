// The merge of real chains, phase by phase: decoding each map, building it
// (decode, interning and contents), freeing it, composing the chain, encoding
// the result, and the whole merge with the encode.
//
// Inputs: the chains that bench/chains.mjs makes (npm run bench makes them):
// the typescript chain, and the rxjs-modules set of small chains, timed as a
// whole. Files named on the command line form one more chain, last step first.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_files.h"
#include "compose.h"
#include "decode.h"
#include "encode.h"
#include "merge.h"
#include "merge_support.h"
#include "record.h"
#include "record_reader.h"
#include "record_to_map.h"
#include "source_map.h"

namespace {

namespace fs = std::filesystem;
using sourcemap::SourceMap;

struct Chain {
  std::string name;
  std::vector<std::string> texts;  // last build step first
};

// A set of chains, timed as one: every phase runs over all of them.
struct ChainSet {
  std::string name;
  std::vector<Chain> chains;
};

using bench::readFile;

// Keeps the order of the texts, so the first record is the last build step. A text that does not
// parse ends the whole program, and the message carries the chain's name because a set can hold
// many chains.
std::vector<core::MapRecord> parseAll(const Chain& chain) {
  std::vector<core::MapRecord> records;
  for (const std::string& text : chain.texts) {
    auto record = core::readMapRecord(text);
    if (!record) {
      std::fprintf(stderr, "%s: %s\n", chain.name.c_str(), record.error().description.c_str());
      std::exit(1);
    }
    records.push_back(std::move(*record));
  }
  return records;
}

// Builds one map per record, in the same order, which is the order composeChain is then given. A
// record that cannot be built ends the program with status 1 and no message.
std::vector<SourceMap> buildAll(const std::vector<core::MapRecord>& records) {
  std::vector<SourceMap> maps;
  for (const core::MapRecord& record : records) {
    auto map = core::recordToMap(core::recordView(record));
    if (!map) std::exit(1);
    maps.push_back(std::move(*map));
  }
  return maps;
}

// Everything a phase needs, parsed once.
struct Prepared {
  // The inner vector follows the chain's own order, last build step first.
  std::vector<std::vector<core::MapRecord>> records;  // per chain
  // Length of the mappings texts of all maps in all chains, the bytes one pass of decode or build
  // goes through. Chains with mappings of 100 and 50 bytes and of 30 bytes give 180, so ten
  // iterations report 1800 bytes.
  std::size_t mappingBytes = 0;
};

// Runs before the timing loop of each phase that starts from records, so JSON parsing is not part
// of those figures.
Prepared prepare(const ChainSet& set) {
  Prepared prepared;
  for (const Chain& chain : set.chains) {
    prepared.records.push_back(parseAll(chain));
    for (const core::MapRecord& record : prepared.records.back()) {
      prepared.mappingBytes += record.mappings.size();
    }
  }
  return prepared;
}

void decode(benchmark::State& state, const ChainSet* set) {
  const Prepared prepared = prepare(*set);
  for (auto _ : state) {
    std::vector<SourceMap> maps;
    for (const auto& records : prepared.records) {
      for (const core::MapRecord& record : records) {
        const core::RecordView view = core::recordView(record);
        // The reference holds only until the next emplace_back, which may move the maps; it is
        // used up within this pass of the loop.
        SourceMap& map = maps.emplace_back();
        auto loaded = sourcemap::loadVlqMappings(map, view.mappings, view.sources, {}, view.names);
        if (!loaded) state.SkipWithError("decode failed");
      }
    }
    state.PauseTiming();
    // Emptied while the clock is stopped. Left to the end of the scope, the maps would be freed
    // with the clock running and the decode time would include it.
    maps = {};
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * prepared.mappingBytes));
}

void build(benchmark::State& state, const ChainSet* set) {
  const Prepared prepared = prepare(*set);
  for (auto _ : state) {
    std::vector<std::vector<SourceMap>> maps;
    for (const auto& records : prepared.records) maps.push_back(buildAll(records));
    state.PauseTiming();
    maps = {};
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * prepared.mappingBytes));
}

// The mirror of build: making the maps is left out and only dropping them is timed.
void release(benchmark::State& state, const ChainSet* set) {
  const Prepared prepared = prepare(*set);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::vector<SourceMap>> maps;
    for (const auto& records : prepared.records) maps.push_back(buildAll(records));
    state.ResumeTiming();
    // Assigning an empty vector destroys every map here, inside the timed part, so almost nothing
    // is left for the destructor at the end of the scope.
    maps = {};
  }
}

// Composing takes its input maps by move, so each iteration needs a freshly built set, made with
// the clock stopped.
void compose(benchmark::State& state, const ChainSet* set) {
  const Prepared prepared = prepare(*set);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::vector<SourceMap>> maps;
    for (const auto& records : prepared.records) maps.push_back(buildAll(records));
    std::vector<SourceMap> results;
    // Room for one result per chain, so that push_back does not reallocate and move maps during
    // the timed loop.
    results.reserve(maps.size());
    state.ResumeTiming();
    for (auto& chain : maps) {
      results.push_back(sourcemap::composeChain(std::move(chain)));
    }
    state.PauseTiming();
    // Whatever composing left in the inputs, and the results too, are freed before the clock
    // restarts.
    maps = {};
    results = {};
    state.ResumeTiming();
  }
}

// The chains are composed once, ahead of the loop, and the same results are encoded in each
// iteration. The throughput counts bytes of mappings written, where decode and build count bytes
// read.
void encode(benchmark::State& state, const ChainSet* set) {
  const Prepared prepared = prepare(*set);
  std::vector<SourceMap> results;
  for (const auto& records : prepared.records) {
    results.push_back(sourcemap::composeChain(buildAll(records)));
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Restarted so that it ends as the output of one pass, which is multiplied by the iterations
    // below. Three passes of 500 bytes give 1500; a running total would give 1500 times 3.
    bytes = 0;
    for (SourceMap& map : results) {
      std::string text = sourcemap::encodeMappings(map);
      bytes += text.size();
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The service's merge and the encode of its result; only the copies of the
// input texts are outside the timing.
void merge(benchmark::State& state, const ChainSet* set) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::vector<std::string>> inputs;
    for (const Chain& chain : set->chains) inputs.push_back(chain.texts);
    state.ResumeTiming();
    for (auto& texts : inputs) {
      // The texts are moved from, which is why each iteration copies them first. The merged map
      // and its encoded text are freed at the end of each pass of this loop, within the timing.
      auto merged = core::mergeVlqMaps(std::move(texts));
      if (!merged) {
        state.SkipWithError("merge failed");
        break;
      }
      std::string text = sourcemap::encodeMappings(*merged);
      benchmark::DoNotOptimize(text.data());
    }
  }
}

// The order of `files` becomes the order of the chain. On false the chain may already hold the
// texts read before the failure, so the caller must drop it.
bool loadChain(const fs::path& dir, std::vector<fs::path> files, Chain& chain) {
  for (const fs::path& file : files) {
    std::string text;
    if (!readFile(dir / file, text)) return false;
    chain.texts.push_back(std::move(text));
  }
  return true;
}

// The rxjs-modules set: a directory per module, its minified map first.
bool loadModules(const fs::path& root, ChainSet& set) {
  std::vector<bench::ModuleChain> loaded;
  if (!bench::loadModuleChains(root, loaded)) return false;
  for (bench::ModuleChain& chain : loaded) {
    // Name and texts are moved out of `loaded`, which is local and not used again.
    set.chains.push_back(Chain{std::move(chain.name), std::move(chain.texts)});
  }
  return true;
}

// Registers the six phases under names such as "decode/typescript". It stores the address of
// `set`, so the argument must already be at its final place and outlive the run; a temporary would
// leave the benchmarks with a dangling pointer.
void registerSet(const ChainSet& set) {
  const std::string& n = set.name;
  benchmark::RegisterBenchmark(("decode/" + n).c_str(), decode, &set)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("build/" + n).c_str(), build, &set)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("free/" + n).c_str(), release, &set)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("compose/" + n).c_str(), compose, &set)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("encode/" + n).c_str(), encode, &set)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("merge/" + n).c_str(), merge, &set)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before argc is looked at: it takes the library's own flags out of argv, so what
  // remains after the program name is file names.
  benchmark::Initialize(&argc, argv);
  // Kept alive for the whole run: the benchmarks point at them.
  static std::vector<ChainSet> sets;
  sets.reserve(3);
  const fs::path generated = MORLIN_BENCH_GENERATED;
  if (argc > 1) {
    ChainSet set{"command-line", {Chain{"command-line", {}}}};
    // With arguments a.map and b.map the chain's texts are a then b, a being the last build step.
    // The empty directory leaves each path as it was typed.
    if (!loadChain({}, std::vector<fs::path>(argv + 1, argv + argc), set.chains[0])) {
      std::fprintf(stderr, "cannot read the files named\n");
      return 1;
    }
    sets.push_back(std::move(set));
  } else {
    ChainSet typescript{"typescript", {Chain{"typescript", {}}}};
    // A set that cannot be loaded is left out without a message; the run fails only when neither
    // set is there.
    if (loadChain(generated / "typescript", {"typescript.min.js.map", "typescript.es2015.js.map"},
                  typescript.chains[0])) {
      sets.push_back(std::move(typescript));
    }
    ChainSet modules{"rxjs-modules", {}};
    if (loadModules(generated / "rxjs-modules", modules)) sets.push_back(std::move(modules));
    if (sets.empty()) {
      std::fprintf(stderr, "no chains in %s (run npm run bench once first)\n", generated.c_str());
      return 1;
    }
  }
  // Done after the last push_back, since growth of the vector would move the sets. The loop
  // variable has to be a reference, as a copy would be gone before the benchmarks run.
  for (const ChainSet& set : sets) registerSet(set);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
