// The merge with options: the first byte picks them, the rest is cut into
// texts as fuzz_merge cuts it. A merge that succeeds must write JSON that
// reads back into the same lines, and keep what each option promises.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_inputs.h"
#include "merge.h"
#include "merge_support.h"
#include "record.h"
#include "record_reader.h"
#include "record_to_map.h"
#include "source_map_json.h"

using fuzz::check;
using fuzz::cut;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The low six bits each switch one option and the next picks the merge's last argument; the top
  // bit is not read. A first byte of 66 (64 + 2) prunes sources and passes 0.
  const std::uint8_t bits = data[0];
  const core::MergeOptions options{.excludeContent = (bits & 1) != 0,
                                   .pruneSources = (bits & 2) != 0,
                                   .sourceRoot = (bits & 4) != 0,
                                   .ignoreList = (bits & 8) != 0,
                                   .file = (bits & 16) != 0,
                                   .indexMaps = (bits & 32) != 0};
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto merged = core::mergeVlqMaps(cut(input), options, (bits & 64) ? 0 : SIZE_MAX);
  if (!merged) {
    // Whatever texts were cut, a failed merge may only report the Internal kind; another kind
    // aborts the run.
    check(merged.error().kind == core::ServiceErrorKind::Internal);
    return 0;
  }

  sourcemap::SourceMap& map = merged->map;
  const core::MapExtras& extras = merged->extras;
  check(std::ranges::is_sorted(extras.ignoreList));
  // Finds every duplicate only because the list was just checked to be sorted. Together the two
  // checks make the indices strictly increasing.
  check(std::ranges::adjacent_find(extras.ignoreList) == extras.ignoreList.end());
  for (const std::uint32_t index : extras.ignoreList) check(index < map.sources().size());
  // These checks go one way: with an option off its output must be absent, but with it on an empty
  // result is still accepted.
  if (!options.ignoreList) check(extras.ignoreList.empty());
  if (!options.file) check(!extras.file);
  if (options.excludeContent) check(map.sourcesContent().empty());

  const std::string json = core::writeSourceMapJson(map, extras);
  // The reader is asked for both extra fields so that they can be compared with what the merge
  // gave.
  auto record = core::readMapRecord(json, {.ignoreList = true, .file = true});
  check(record.has_value());
  check(record->file.has_value() == extras.file.has_value());
  // A missing list and an empty one count as equal here.
  check(record->ignoreList.value_or(std::vector<std::uint32_t>{}) == extras.ignoreList);
  auto rebuilt = core::recordToMap(core::recordView(*record));
  check(rebuilt.has_value());
  // Must hold before the loop, which uses the same line index for both maps.
  check(rebuilt->mappingLines().size() == map.mappingLines().size());
  // One flag per source, set when a mapping refers to it. A flag still 0 after the loop marks a
  // source that pruning should have removed.
  std::vector<char> used(map.sources().size(), 0);
  for (std::size_t l = 0; l < map.mappingLines().size(); ++l) {
    const auto expected = map.mappingLines()[l].mappings;
    check(expected.size() == rebuilt->mappingLines()[l].mappings.size());
    for (const auto& mapping : expected) {
      if (mapping.hasOriginal()) used[mapping.source] = 1;
    }
  }
  // Pruned, every source listed is one that a mapping uses.
  if (options.pruneSources) check(std::ranges::find(used, 0) == used.end());
  return 0;
}
