// The merge of one small chain, step by step, per chain: the 245 per-module
// rxjs chains of bench/chains.mjs (two maps of a few kilobytes each), each
// step timed over all of them and given per chain. The steps are those a
// merge is made of: parse (both texts into records), build (both records
// into maps), compose, write (the JSON text of the result), and the whole
// merge and write as the module runs it; the whole less the steps is the glue.
//
// Preloaded with the allocation counter (scripts/malloc-count.sh builds it),
// each step also reports its allocations per chain.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_files.h"
#include "compose.h"
#include "merge.h"
#include "per_chain.h"
#include "record.h"
#include "record_reader.h"
#include "record_to_map.h"
#include "source_map.h"
#include "source_map_json.h"

namespace {

namespace fs = std::filesystem;
using sourcemap::SourceMap;
using Chain = std::vector<std::string>;  // last build step first

std::vector<Chain> chains;

core::MapRecord parsed(const std::string& text) {
  auto record = core::readMapRecord(std::string_view(text));
  if (!record) std::exit(1);
  return std::move(*record);
}

SourceMap built(const core::MapRecord& record) {
  auto map = core::recordToMap(core::recordView(record));
  if (!map) std::exit(1);
  return std::move(*map);
}

using Records = std::vector<std::vector<core::MapRecord>>;
using Maps = std::vector<std::vector<SourceMap>>;

Records allRecords() {
  Records records;
  for (const Chain& chain : chains) {
    auto& list = records.emplace_back();
    for (const std::string& text : chain) list.push_back(parsed(text));
  }
  return records;
}

Maps allMaps(const Records& records) {
  Maps maps;
  for (const auto& list : records) {
    auto& out = maps.emplace_back();
    for (const core::MapRecord& record : list) out.push_back(built(record));
  }
  return maps;
}

void parse(benchmark::State& state) {
  bench::perChain(
      state, chains.size(), [] { return Records(chains.size()); },
      [](Records& records, std::size_t i) {
        for (const std::string& text : chains[i]) records[i].push_back(parsed(text));
      });
}

void build(benchmark::State& state) {
  const Records records = allRecords();
  bench::perChain(
      state, chains.size(), [] { return Maps(chains.size()); },
      [&](Maps& maps, std::size_t i) {
        for (const core::MapRecord& record : records[i]) maps[i].push_back(built(record));
      });
}

void compose(benchmark::State& state) {
  const Records records = allRecords();
  struct Composing {
    Maps inputs;
    std::vector<SourceMap> results;
  };
  bench::perChain(
      state, chains.size(),
      [&] {
        Composing c{allMaps(records), {}};
        c.results.reserve(chains.size());
        return c;
      },
      [](Composing& c, std::size_t i) {
        c.results.push_back(sourcemap::composeChain(std::move(c.inputs[i])));
      });
}

void write(benchmark::State& state) {
  const Records records = allRecords();
  bench::perChain(
      state, chains.size(),
      [&] {
        std::vector<SourceMap> results;
        for (auto& list : allMaps(records))
          results.push_back(sourcemap::composeChain(std::move(list)));
        return results;
      },
      [](std::vector<SourceMap>& results, std::size_t i) {
        std::string text = core::writeSourceMapJson(results[i], core::MapExtras{});
        benchmark::DoNotOptimize(text.data());
      });
}

// As the module runs it: the texts handed over (as a string read from
// JavaScript is), the merge, the text written, the map freed.
void mergeAndWrite(benchmark::State& state) {
  bench::perChain(
      state, chains.size(), [] { return chains; },
      [](std::vector<Chain>& texts, std::size_t i) {
        std::vector<core::MapText> owned;
        owned.reserve(texts[i].size());
        for (std::string& text : texts[i]) owned.push_back(core::MapText{std::move(text), {}});
        auto merged = core::mergeVlqMaps(std::move(owned), core::MergeOptions{});
        if (!merged) std::exit(1);
        std::string text = core::writeSourceMapJson(merged->map, merged->extras);
        benchmark::DoNotOptimize(text.data());
      });
}

bool loadModules(const fs::path& root) {
  std::vector<bench::ModuleChain> loaded;
  if (!bench::loadModuleChains(root, loaded)) return false;
  for (bench::ModuleChain& chain : loaded) chains.push_back(std::move(chain.texts));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const fs::path generated = MORLIN_BENCH_GENERATED;
  if (!loadModules(generated / "rxjs-modules")) {
    std::fprintf(stderr, "no chains in %s (run npm run bench once first)\n", generated.c_str());
    return 1;
  }
  benchmark::RegisterBenchmark("parse", parse);
  benchmark::RegisterBenchmark("build", build);
  benchmark::RegisterBenchmark("compose", compose);
  benchmark::RegisterBenchmark("write", write);
  benchmark::RegisterBenchmark("merge+write", mergeAndWrite);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
