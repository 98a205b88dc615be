// Micro-benchmarks of the hot paths on a synthetic map shaped like a minified
// bundle's: long lines of 4- and 5-field segments with small deltas.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "compose.h"
#include "data_url.h"
#include "decode.h"
#include "encode.h"
#include "json/escape.h"
#include "source_map.h"
#include "source_map_json.h"

namespace {

using sourcemap::Mapping;
using sourcemap::OriginalPosition;
using sourcemap::SourceMap;

// Source and name indexes are drawn modulo these counts, which are also the numbers of entries
// interned.
constexpr std::uint32_t kSources = 200;
constexpr std::uint32_t kNames = 20000;

// A map of `lines` generated lines with `perLine` mappings each, pointing into
// an earlier file of `originalLines` lines.
SourceMap syntheticMap(std::uint32_t lines, std::uint32_t perLine, std::uint32_t originalLines) {
  // The fixed seed gives the same map on every run, so timings can be compared. Each draw advances
  // the one engine: adding, removing or reordering a draw changes all that follows.
  std::mt19937 engine(42);
  auto random = [&engine] { return static_cast<std::uint32_t>(engine()); };
  SourceMap map;
  for (std::uint32_t i = 0; i < kSources; ++i)
    map.internSource("src/module" + std::to_string(i) + ".js");
  for (std::uint32_t i = 0; i < kNames; ++i) map.internName("name" + std::to_string(i));
  // Carried over from one generated line to the next, so the deltas stay small across line starts
  // too.
  std::uint32_t source = 0, line = 0;
  for (std::uint32_t l = 0; l < lines; ++l) {
    std::uint32_t column = 0;
    for (std::uint32_t m = 0; m < perLine; ++m) {
      // Steps of 1 to 12 keep the columns of a line strictly increasing. At 6.5 on average, 5000
      // mappings reach about column 32500.
      column += 1 + random() % 12;
      // A new source is drawn for about one mapping in 64; the others stay in the current one.
      if (random() % 64 == 0) source = random() % kSources;
      line = (line + random() % 3) % originalLines;
      OriginalPosition at{line, random() % 80, source, std::nullopt};
      // About a third of the mappings get a name and so become 5-field segments.
      if (random() % 3 == 0) at.name = random() % kNames;
      map.appendMapping(l, Mapping::withOriginal(column, at));
    }
  }
  return map;
}

// The views point into `texts`, which must stay unchanged and alive while they are used.
std::vector<std::string_view> views(const std::vector<std::string>& texts) {
  return {texts.begin(), texts.end()};
}

std::size_t mappingCount(const SourceMap& map) {
  return map.mappingLines().all().size();
}

void BM_Encode(benchmark::State& state) {
  SourceMap map = syntheticMap(100, 5000, 20000);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = sourcemap::encodeMappings(map);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * mappingCount(map)));
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);

// Decodes text made by encodeMappings from the synthetic map. The target map is declared inside
// the loop, so each pass starts empty and the release of the map is timed as well.
void BM_Decode(benchmark::State& state) {
  SourceMap source = syntheticMap(100, 5000, 20000);
  const std::string text = sourcemap::encodeMappings(source);
  const auto sources = views(source.sources());
  const auto names = views(source.names());
  for (auto _ : state) {
    SourceMap map;
    auto loaded = sourcemap::loadVlqMappings(map, text, sources, {}, names);
    benchmark::DoNotOptimize(loaded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * mappingCount(source)));
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

void BM_Compose(benchmark::State& state) {
  const SourceMap receiver = syntheticMap(100, 5000, 20000);
  // Has as many generated lines as the receiver has original lines, 20000, so each receiver
  // position falls on a line with mappings. Its 40 mappings per line reach about column 260, past
  // the receiver's original columns of 0 to 79.
  SourceMap earlier = syntheticMap(20000, 40, 20000);
  for (auto _ : state) {
    state.PauseTiming();
    // A new copy per pass, so that no pass composes a map that was already composed.
    SourceMap copy = receiver;
    state.ResumeTiming();
    sourcemap::composeWith(copy, earlier);
    benchmark::DoNotOptimize(copy);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * mappingCount(receiver)));
}
BENCHMARK(BM_Compose)->Unit(benchmark::kMillisecond);

// A source content shaped like code: mostly plain bytes, a line feed every
// ~40 bytes and quotes now and then, all of which the writer must escape.
std::string codeLikeText(std::size_t size) {
  // The engine is local and its seed fixed, so calls with the same size return the same text.
  std::mt19937 engine(7);
  auto random = [&engine] { return static_cast<std::uint32_t>(engine()); };
  std::string text;
  text.reserve(size);
  while (text.size() < size) {
    const auto r = random() % 40;
    // Of the 40 values, 0 gives a line feed, 1 a quote and the other 38 a letter: 2 gives 'c', 27
    // gives 'b'. One byte in 20 on average thus needs escaping.
    text.push_back(r == 0 ? '\n' : r == 1 ? '"' : static_cast<char>('a' + r % 26));
  }
  return text;
}

// A text in written form, as a map read from JSON holds its contents.
std::string writtenForm(std::string_view text) {
  // The buffer must be sized from the same text first, since writeEscaped gets only a bare
  // pointer.
  std::string written(core::json::escapedLength(text), '\0');
  core::json::writeEscaped(text, written.data());
  return written;
}

void BM_WriteJson(benchmark::State& state) {
  SourceMap map = syntheticMap(100, 5000, 20000);
  // 200 contents of 100 KiB each, about 20 MB before escaping, so the contents outweigh the
  // mappings in the output.
  for (std::uint32_t i = 0; i < kSources; ++i) {
    (void)map.storeSourceContent(i, writtenForm(codeLikeText(100 * 1024)));
  }
  // The write alone: the mappings are encoded once, outside the timing.
  const std::string mappings = sourcemap::encodeMappings(map);
  const core::SourceMapJson record{mappings, map.names(), map.sources(), map.sourcesContent()};
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string json = core::writeSourceMapJson(record);
    bytes = json.size();
    benchmark::DoNotOptimize(json);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteJson)->Unit(benchmark::kMillisecond);

// The rate counts input bytes, not the longer output. 16 MiB leaves a remainder of 1 after
// division by 3, so the padding branch runs too.
void BM_Base64(benchmark::State& state) {
  const std::string text = codeLikeText(16 * 1024 * 1024);
  for (auto _ : state) {
    std::string url = core::toDataUrl(text);
    benchmark::DoNotOptimize(url);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Base64)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
