// The strict JSON reader (readMapRecord) and the map build on large real maps.
//
// Inputs: the files named on the command line, else those in the environment
// variable MORLIN_READER_INPUT (separated by ':'), else the two maps that
// bench/make_reader_input.mjs writes into bench/generated/reader/.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_files.h"
#include "record.h"
#include "record_reader.h"
#include "record_to_map.h"

namespace {

using bench::readFile;

std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The reader alone: the copy of the text it takes ownership of and the release
// of the record are left out of the timing.
void readMapRecord(benchmark::State& state, const std::string* text) {
  for (auto _ : state) {
    state.PauseTiming();
    std::string copy = *text;
    state.ResumeTiming();
    auto record = core::readMapRecord(std::move(copy));
    if (!record) {
      state.SkipWithError(record.error().description.c_str());
      return;
    }
    benchmark::DoNotOptimize(record->mappings.data());
    state.PauseTiming();
    record = {};
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

// The build from a parsed record; bytes are those of the mappings text.
void recordToMap(benchmark::State& state, const std::string* text) {
  auto record = core::readMapRecord(*text);
  if (!record) {
    state.SkipWithError(record.error().description.c_str());
    return;
  }
  const core::RecordView view = core::recordView(*record);
  for (auto _ : state) {
    auto map = core::recordToMap(view);
    if (!map) {
      state.SkipWithError("the map build failed");
      return;
    }
    benchmark::DoNotOptimize(map->mappingLines().all().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * view.mappings.size()));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<std::string> paths(argv + 1, argv + argc);
  if (paths.empty()) {
    if (const char* list = std::getenv("MORLIN_READER_INPUT"); list != nullptr && *list != '\0') {
      std::stringstream items(list);
      for (std::string path; std::getline(items, path, ':');) {
        if (!path.empty()) paths.push_back(path);
      }
    } else {
      paths = {MORLIN_BENCH_GENERATED "/reader/reader_content.map",
               MORLIN_BENCH_GENERATED "/reader/reader_mappings.map"};
    }
  }

  // Kept alive for the whole run: the benchmarks point at them.
  static std::vector<std::string> texts;
  texts.reserve(paths.size());
  for (const std::string& path : paths) {
    std::string text;
    if (!readFile(path, text)) {
      std::fprintf(stderr, "cannot read %s (run bench/make_reader_input.mjs first)\n",
                   path.c_str());
      return 1;
    }
    texts.push_back(std::move(text));
    const std::string name = baseName(path);
    benchmark::RegisterBenchmark(("readMapRecord/" + name).c_str(), readMapRecord, &texts.back())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("recordToMap/" + name).c_str(), recordToMap, &texts.back())
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
