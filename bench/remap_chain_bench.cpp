// The remapping entry's merge of one small chain of texts, step by step, per
// chain: the 245 per-module rxjs chains of bench/chains.mjs (two maps of a
// few kilobytes each), each step timed over all of them and given per chain.
// The steps are those of its one-call merge: read (both texts into records),
// decode (both maps' mappings), compose (the decoded tree), write (the JSON
// text of the result, its mappings encoded), and the whole merge and write
// (as quick() in remap_binding.cpp runs it, which composes and writes a
// small tree's root as it reads it: the compose and write steps above are
// the general way, which it takes for other trees).
//
// Preloaded with the allocation counter (scripts/malloc-count.sh builds it),
// each step also reports its allocations per chain.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <forward_list>
#include <string>
#include <vector>

#include "bench_files.h"
#include "compose_tree.h"
#include "per_chain.h"
#include "remap.h"
#include "remap_decode.h"
#include "remap_record.h"

namespace {

namespace fs = std::filesystem;

// Each step's body stays a function of its own, so that an instruction
// count (valgrind --tool=callgrind) gives it apart from its preparation.
#define NOINLINE __attribute__((noinline))
using core::remap::RemapRecord;
using Chain = std::vector<std::string>;  // last build step first

std::vector<Chain> chains;

RemapRecord read(std::string text) {
  auto record = core::remap::readRemapRecord(std::move(text));
  if (!record) std::exit(1);
  return std::move(*record);
}

using Records = std::vector<std::vector<RemapRecord>>;

Records allRecords() {
  Records records(chains.size());
  for (std::size_t i = 0; i < chains.size(); ++i) {
    for (const std::string& text : chains[i]) records[i].push_back(read(text));
  }
  return records;
}

// The tree of a chain's records as the one-call merge makes it (quick() in
// remap_binding.cpp): each map leads to the next, the last to its originals.
struct Prepared {
  core::remap::Tree tree;
  std::vector<std::string> resolved;
  std::forward_list<std::string> kept;
};

bool fillTree(const std::vector<RemapRecord>& records, Prepared& p) {
  p.tree.maps.resize(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    core::remap::TreeMap& map = p.tree.maps[i];
    if (i + 1 < records.size()) map.children.assign(1, static_cast<sourcemap::TreeChild>(i + 1));
    core::remap::mapFromRecord(records[i], map);
  }
  if (!core::remap::originalsFromRecord(records.back(), p.tree.originals, p.resolved, p.kept)) {
    return false;
  }
  auto& root = p.tree.maps.back();
  root.children.resize(p.tree.originals.size());
  for (std::size_t k = 0; k < root.children.size(); ++k) {
    root.children[k] = sourcemap::originalChild(static_cast<std::uint32_t>(k));
  }
  return true;
}

core::remap::WriteOptions optionsOf(const std::vector<RemapRecord>& records) {
  core::remap::WriteOptions options;
  if (records.front().file.truthy) options.file = records.front().file.string;
  return options;
}

using Lines = std::vector<std::vector<sourcemap::MappingLines>>;

Lines decodeAll(const std::vector<Prepared>& trees) {
  Lines lines(trees.size());
  for (std::size_t i = 0; i < trees.size(); ++i) {
    for (const auto& map : trees[i].tree.maps) {
      auto decoded = sourcemap::remap::decodeMappings(
          *map.mappingsText, static_cast<std::uint32_t>(map.children.size()),
          static_cast<std::uint32_t>(map.names.size()));
      if (!decoded) std::exit(1);
      lines[i].push_back(std::move(*decoded));
    }
  }
  return lines;
}

sourcemap::TreeResult composed(const core::remap::Tree& tree,
                               std::vector<sourcemap::MappingLines>& lines) {
  std::vector<sourcemap::TreeNode> nodes;
  for (std::size_t m = 0; m < tree.maps.size(); ++m) {
    nodes.push_back(sourcemap::TreeNode{&lines[m], tree.maps[m].names, tree.maps[m].children});
  }
  return sourcemap::composeTree(nodes, tree.originals, sourcemap::RuleSet::Remapping);
}

struct Fixture {
  Records records = allRecords();
  std::vector<Prepared> trees;
  Fixture() : trees(records.size()) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (!fillTree(records[i], trees[i])) std::exit(1);
    }
  }
};

void readStep(benchmark::State& state) {
  bench::perChain(
      state, chains.size(), [] { return chains; },
      [](std::vector<Chain>& texts, std::size_t i) NOINLINE {
        for (std::string& text : texts[i]) {
          auto record = read(std::move(text));
          benchmark::DoNotOptimize(record.mappings.string.data());
        }
      });
}

void decodeStep(benchmark::State& state) {
  const Fixture f;
  bench::perChain(
      state, chains.size(), [] { return 0; },
      [&](int&, std::size_t i) NOINLINE {
        for (const auto& map : f.trees[i].tree.maps) {
          auto decoded = sourcemap::remap::decodeMappings(
              *map.mappingsText, static_cast<std::uint32_t>(map.children.size()),
              static_cast<std::uint32_t>(map.names.size()));
          benchmark::DoNotOptimize(decoded->all().data());
        }
      });
}

void composeStep(benchmark::State& state) {
  const Fixture f;
  bench::perChain(
      state, chains.size(), [&] { return decodeAll(f.trees); },
      [&](Lines& lines, std::size_t i) NOINLINE {
        auto result = composed(f.trees[i].tree, lines[i]);
        benchmark::DoNotOptimize(result.sources.data());
      });
}

void writeStep(benchmark::State& state) {
  const Fixture f;
  bench::perChain(
      state, chains.size(),
      [&] {
        Lines lines = decodeAll(f.trees);
        std::vector<sourcemap::TreeResult> results;
        for (std::size_t i = 0; i < f.trees.size(); ++i) {
          results.push_back(composed(f.trees[i].tree, lines[i]));
        }
        return results;
      },
      [&](std::vector<sourcemap::TreeResult>& results, std::size_t i) NOINLINE {
        std::string text = core::remap::writeResultJson(results[i], optionsOf(f.records[i]));
        benchmark::DoNotOptimize(text.data());
      });
}

// As the module's one-call merge runs it: the texts copied into records kept
// from chain to chain (as strings read from JavaScript are), read, the tree
// made, its root composed and written as it is read (else composed the
// general way), the result's JSON written into room kept as well.
void wholeStep(benchmark::State& state) {
  bench::perChain(
      state, chains.size(), [] { return chains; },
      [](std::vector<Chain>& texts, std::size_t i) NOINLINE {
        thread_local std::vector<RemapRecord> records;
        records.resize(texts[i].size());
        for (std::size_t k = 0; k < texts[i].size(); ++k) {
          records[k].text.assign(texts[i][k]);
          if (core::remap::readRemapRecordAgain(records[k])) std::exit(1);
        }
        Prepared p;
        if (!fillTree(records, p)) std::exit(1);
        thread_local sourcemap::TreeText composed;
        thread_local std::string text;
        if (core::remap::composeRemapTreeText(p.tree, composed)) {
          core::remap::writeResultJson(composed, optionsOf(records), text);
        } else {
          auto result = core::remap::composeRemapTree(p.tree);
          if (!result) std::exit(1);
          text = core::remap::writeResultJson(*result, optionsOf(records));
        }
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
  benchmark::RegisterBenchmark("read", readStep);
  benchmark::RegisterBenchmark("decode", decodeStep);
  benchmark::RegisterBenchmark("compose", composeStep);
  benchmark::RegisterBenchmark("write", writeStep);
  benchmark::RegisterBenchmark("whole", wholeStep);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
