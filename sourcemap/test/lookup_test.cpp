#include "lookup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "mapping_line.h"
#include "source_map.h"

namespace sourcemap {
namespace {

OriginalPosition at(std::uint32_t line, std::uint32_t column) {
  return OriginalPosition{line, column, 0, std::nullopt};
}

// What a generated position of a map finds, with the column the lookup
// reports for it.
struct PositionedMapping {
  std::uint32_t generatedLine = 0;
  std::uint32_t generatedColumn = 0;
  std::optional<OriginalPosition> original;

  friend bool operator==(const PositionedMapping&, const PositionedMapping&) = default;
};

std::optional<PositionedMapping> nearestMapping(SourceMap& map, std::uint32_t line,
                                                std::uint32_t column) {
  // The lookup reads sorted lines only.
  map.mappingLines().sortAll();
  const Mapping* found = lookUp(map.mappingLines(), line, column);
  if (found == nullptr) return std::nullopt;
  std::uint32_t reportedColumn = 0;
  EXPECT_EQ(&coveringMapping(map.mappingLines().mappingsOf(line), column, reportedColumn), found);
  return PositionedMapping{line, reportedColumn, found->original()};
}

// The earlier map of the lookup cases: line 5 holds columns 10 and 20.
SourceMap lookupMap(bool unsorted) {
  SourceMap map;
  map.internSource("src/a.js");
  auto append = [&map](const Mapping& mapping) { map.appendMapping(5, mapping); };
  const Mapping a = Mapping::withOriginal(10, at(1, 1));
  const Mapping b = Mapping::withOriginal(20, at(2, 2));
  if (unsorted) {
    append(b);
    append(a);
  } else {
    append(a);
    append(b);
  }
  return map;
}

struct LookupCase {
  std::uint32_t column;
  std::optional<PositionedMapping> expected;
};

TEST(NearestMapping, FindsTheMappingThatCoversAColumn) {
  const PositionedMapping a{5, 10, at(1, 1)};
  const PositionedMapping b{5, 20, at(2, 2)};
  const std::vector<LookupCase> cases{
      {15, a},
      {10, a},
      {20, b},
      // Before every mapping: the first one, reported at column 0.
      {3, PositionedMapping{5, 0, at(1, 1)}},
      // After every mapping: the last one, at its own column.
      {25, b},
      {UINT32_MAX, b},
  };
  for (bool unsorted : {false, true}) {
    SourceMap map = lookupMap(unsorted);
    for (const LookupCase& c : cases) {
      EXPECT_EQ(nearestMapping(map, 5, c.column), c.expected)
          << "column " << c.column << (unsorted ? " unsorted" : " sorted");
    }
  }
}

TEST(NearestMapping, MissingAndEmptyLinesFindNothing) {
  SourceMap map = lookupMap(false);
  EXPECT_EQ(nearestMapping(map, 4, 0), std::nullopt);  // present but empty
  EXPECT_EQ(nearestMapping(map, 6, 0), std::nullopt);  // past the last line
  EXPECT_EQ(nearestMapping(map, UINT32_MAX, 0), std::nullopt);
}

TEST(NearestMapping, AMappingWithoutOriginalIsFoundAsSuch) {
  SourceMap map;
  map.appendMapping(0, Mapping::generatedOnly(4));
  EXPECT_EQ(nearestMapping(map, 0, 7), (PositionedMapping{0, 4, std::nullopt}));
}

}  // namespace
}  // namespace sourcemap
