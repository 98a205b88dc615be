// Arbitrary text as a mappings text. A text the decoder accepts must give a map
// whose encoding decodes back to the same lines.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "decode.h"
#include "encode.h"
#include "fuzz_inputs.h"
#include "source_map.h"

namespace {

using fuzz::check;

// Canonical paths, so that loading them again gives the same indices.
constexpr std::string_view kSources[] = {"a.js", "b.js", "c.js", "d.js"};
constexpr std::string_view kNames[] = {"w", "x", "y", "z"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks how many sources and names the text may refer to.
  const std::size_t sources = data[0] % 5;
  const std::size_t names = (data[0] / 5) % 5;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  sourcemap::SourceMap map;
  const std::span<const std::string_view> sourceList(kSources, sources);
  const std::span<const std::string_view> nameList(kNames, names);
  if (!sourcemap::loadVlqMappings(map, text, sourceList, {}, nameList)) return 0;

  for (const auto& line : map.mappingLines()) {
    for (const auto& m : line.mappings) {
      check(!m.hasOriginal() || m.source < map.sources().size());
      check(!m.hasName() || (m.hasOriginal() && m.name < map.names().size()));
    }
  }
  check(map.mappingLines().empty() || !map.mappingLines().back().mappings.empty());

  const std::string encoded = sourcemap::encodeMappings(map);
  sourcemap::SourceMap again;
  check(sourcemap::loadVlqMappings(again, encoded, sourceList, {}, nameList).has_value());
  check(again.mappingLines().size() == map.mappingLines().size());
  for (std::size_t i = 0; i < map.mappingLines().size(); ++i) {
    check(again.mappingLines()[i].isSorted);
    check(std::ranges::equal(again.mappingLines()[i].mappings, map.mappingLines()[i].mappings));
  }
  check(sourcemap::encodeMappings(again) == encoded);
  return 0;
}
