#include "mapping_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace sourcemap {
namespace {

std::vector<std::uint32_t> columns(const MappingLine& line) {
  std::vector<std::uint32_t> out;
  for (const Mapping& m : line.mappings) out.push_back(m.generatedColumn);
  return out;
}

TEST(MappingLine, AppendKeepsOrderFlagUntilAColumnGoesBack) {
  MappingLine line;
  EXPECT_TRUE(line.isSorted);
  for (std::uint32_t c : {5u, 5u, 7u}) line.appendMapping(Mapping::generatedOnly(c));
  EXPECT_TRUE(line.isSorted);
  EXPECT_EQ(line.lastColumn, 7u);
  line.appendMapping(Mapping::generatedOnly(5));
  EXPECT_FALSE(line.isSorted);
  EXPECT_EQ(line.lastColumn, 5u);
  line.sortByColumn();
  EXPECT_TRUE(line.isSorted);
  EXPECT_EQ(columns(line), (std::vector<std::uint32_t>{5, 5, 5, 7}));
}

TEST(MappingLine, SortIsStableAmongEqualColumns) {
  MappingLine line;
  line.appendMapping(Mapping::generatedOnly(9));
  for (std::uint32_t i = 0; i < 40; ++i) {
    line.appendMapping(Mapping::withOriginal(3, OriginalPosition{i, 0, 0, std::nullopt}));
  }
  line.sortByColumn();
  for (std::uint32_t i = 0; i < 40; ++i) EXPECT_EQ(line.mappings[i].originalLine, i);
  EXPECT_EQ(line.mappings.back().generatedColumn, 9u);
}

TEST(MappingLine, SortingASortedLineChangesNothing) {
  MappingLine line;
  for (std::uint32_t c : {1u, 4u, 4u, 9u}) {
    line.appendMapping(Mapping::withOriginal(c, OriginalPosition{c, 0, 0, std::nullopt}));
  }
  const MappingLine before = line;
  line.sortByColumn();
  EXPECT_EQ(line, before);
  EXPECT_TRUE(line.isSorted);
}

TEST(MappingLine, AnyStepBackMarksTheLineUntilItIsSorted) {
  // Disorder at the start, in the middle and at the end of a line.
  const std::vector<std::uint32_t> orders[] = {{3, 1, 2}, {1, 5, 2, 6}, {1, 2, 3, 0}};
  for (const auto& order : orders) {
    MappingLine line;
    for (const std::uint32_t c : order) line.appendMapping(Mapping::generatedOnly(c));
    EXPECT_FALSE(line.isSorted);
    EXPECT_EQ(line.lastColumn, order.back());
    line.sortByColumn();
    EXPECT_TRUE(line.isSorted);
    std::vector<std::uint32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(columns(line), sorted);
    // Appending after the sort goes on from the last appended column.
    line.appendMapping(Mapping::generatedOnly(order.back()));
    EXPECT_TRUE(line.isSorted);
  }
}

}  // namespace
}  // namespace sourcemap
