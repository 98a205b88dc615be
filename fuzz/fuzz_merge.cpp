// A few source-map texts cut from one input, merged, encoded and written. A
// merge that succeeds must write JSON that this module reads back into the
// same lines, sources and names.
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
#include "source_path.h"

using fuzz::check;
using fuzz::cut;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The input size decides the path, so both are exercised.
  auto merged = core::mergeVlqMaps(cut(input), size % 2 ? 0 : SIZE_MAX);
  if (!merged) {
    check(merged.error().kind == core::ServiceErrorKind::Internal);
    return 0;
  }

  sourcemap::SourceMap& map = *merged;
  const std::string json = core::writeSourceMapJson(map);

  auto record = core::readMapRecord(json);
  check(record.has_value());
  auto rebuilt = core::recordToMap(core::recordView(*record));
  check(rebuilt.has_value());
  check(rebuilt->names() == map.names());
  // Contents are written as held, and read back in the same written form.
  check(record->sourcesContent && record->sourcesContent->size() == map.sourcesContent().size());
  for (std::size_t i = 0; i < map.sourcesContent().size(); ++i) {
    check(record->sourcesContent->at(i) == map.sourcesContent()[i]);
  }
  check(rebuilt->mappingLines().size() == map.mappingLines().size());
  for (std::size_t l = 0; l < map.mappingLines().size(); ++l) {
    const auto expected = map.mappingLines()[l].mappings;
    const auto actual = rebuilt->mappingLines()[l].mappings;
    check(expected.size() == actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const auto& e = expected[i];
      const auto& a = actual[i];
      check(e.generatedColumn == a.generatedColumn && e.hasOriginal() == a.hasOriginal());
      if (!e.hasOriginal()) continue;
      check(e.originalLine == a.originalLine && e.originalColumn == a.originalColumn);
      check(e.name == a.name);
      // Reading a path again may normalise it once more; compare what it stands for.
      check(sourcemap::normalizeSourcePath(map.sources()[e.source]) ==
            rebuilt->sources()[a.source]);
    }
  }
  return 0;
}
