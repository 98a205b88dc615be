#include "mapping_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "thresholds.h"

namespace sourcemap {
namespace {

std::vector<std::uint32_t> columns(const MappingLine& line) {
  std::vector<std::uint32_t> out;
  for (const Mapping& m : line.mappings) out.push_back(m.generatedColumn);
  return out;
}

TEST(MappingLine, AppendKeepsOrderFlagUntilAColumnGoesBack) {
  MappingLines lines;
  for (std::uint32_t c : {5u, 5u, 7u}) lines.append(0, Mapping::generatedOnly(c));
  EXPECT_TRUE(lines[0].isSorted);
  lines.append(0, Mapping::generatedOnly(5));
  EXPECT_FALSE(lines[0].isSorted);
  lines.sortLine(0);
  EXPECT_TRUE(lines[0].isSorted);
  EXPECT_EQ(columns(lines[0]), (std::vector<std::uint32_t>{5, 5, 5, 7}));
}

TEST(MappingLine, SortIsStableAmongEqualColumns) {
  MappingLines lines;
  lines.append(0, Mapping::generatedOnly(9));
  for (std::uint32_t i = 0; i < 40; ++i) {
    lines.append(0, Mapping::withOriginal(3, OriginalPosition{i, 0, 0, std::nullopt}));
  }
  lines.sortLine(0);
  const MappingLine line = lines[0];
  for (std::uint32_t i = 0; i < 40; ++i) EXPECT_EQ(line.mappings[i].originalLine, i);
  EXPECT_EQ(line.mappings.back().generatedColumn, 9u);
}

// The lines as a vector per line, the layout the flat storage replaces: the
// reference for what appending and sorting must give.
struct LineModel {
  std::vector<std::vector<Mapping>> lines;
  std::vector<bool> sorted;

  void append(std::uint32_t line, const Mapping& mapping) {
    if (line >= lines.size()) {
      lines.resize(line + 1);
      sorted.resize(line + 1, true);
    }
    if (!lines[line].empty() && mapping.generatedColumn < lines[line].back().generatedColumn) {
      sorted[line] = false;
    }
    lines[line].push_back(mapping);
  }
  void sort(std::size_t line) {
    std::stable_sort(
        lines[line].begin(), lines[line].end(),
        [](const Mapping& a, const Mapping& b) { return a.generatedColumn < b.generatedColumn; });
    sorted[line] = true;
  }
};

void expectSame(const MappingLines& lines, const LineModel& model) {
  ASSERT_EQ(lines.size(), model.lines.size());
  std::size_t total = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const MappingLine line = lines[i];
    ASSERT_TRUE(std::ranges::equal(line.mappings, model.lines[i])) << "line " << i;
    ASSERT_EQ(line.isSorted, model.sorted[i]) << "line " << i;
    total += line.mappings.size();
  }
  EXPECT_EQ(lines.all().size(), total);
}

TEST(MappingLines, AppendsInAnyLineOrderAndSortsLikeALineOfItsOwn) {
  // Appends in line order (as the decoder makes them) and to any earlier
  // line; small maps and maps large enough to be sorted on the pool.
  struct Case {
    std::uint32_t lines;
    std::size_t appends;
    bool inLineOrder;
  };
  const Case cases[] = {
      {1, 50, true},
      {7, 300, false},
      {40, 2000, false},
      {200, pool::kSortMappings + 5000, true},
      {3000, pool::kSortMappings * 2, true},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    MappingLines lines;
    LineModel model;
    std::uint32_t line = 0;
    for (std::size_t i = 0; i < c.appends; ++i) {
      if (c.inLineOrder) {
        if (random() % (c.appends / c.lines + 1) == 0 && line + 1 < c.lines) ++line;
      } else {
        line = static_cast<std::uint32_t>(random() % c.lines);
      }
      // Few columns, so that equal columns show whether sorting is stable.
      const Mapping mapping = Mapping::withOriginal(
          static_cast<std::uint32_t>(random() % 16),
          OriginalPosition{static_cast<std::uint32_t>(i), 0, 0, std::nullopt});
      lines.append(line, mapping);
      model.append(line, mapping);
    }
    expectSame(lines, model);

    const MappingLines copy = lines;
    // One line on its own, then all the others.
    for (std::uint32_t i = 0; i < model.lines.size(); ++i) {
      if (!model.sorted[i]) {
        lines.sortLine(i);
        model.sort(i);
        break;
      }
    }
    expectSame(lines, model);
    lines.sortAll();
    for (std::size_t i = 0; i < model.lines.size(); ++i) {
      if (!model.sorted[i]) model.sort(i);
    }
    expectSame(lines, model);
    EXPECT_TRUE(lines.allSorted());
    // Sorting again changes nothing; the copy kept its own order.
    const MappingLines sorted = lines;
    lines.sortAll();
    EXPECT_EQ(lines, sorted);
    EXPECT_NE(copy, sorted);
  }
}

TEST(MappingLine, SortingASortedLineChangesNothing) {
  MappingLines lines;
  for (std::uint32_t c : {1u, 4u, 4u, 9u}) {
    lines.append(0, Mapping::withOriginal(c, OriginalPosition{c, 0, 0, std::nullopt}));
  }
  const MappingLines before = lines;
  lines.sortLine(0);
  EXPECT_EQ(lines, before);
  EXPECT_TRUE(lines[0].isSorted);
}

TEST(MappingLine, AnyStepBackMarksTheLineUntilItIsSorted) {
  // Disorder at the start, in the middle and at the end of a line.
  const std::vector<std::uint32_t> orders[] = {{3, 1, 2}, {1, 5, 2, 6}, {1, 2, 3, 0}};
  for (const auto& order : orders) {
    MappingLines lines;
    for (const std::uint32_t c : order) lines.append(0, Mapping::generatedOnly(c));
    EXPECT_FALSE(lines[0].isSorted);
    lines.sortLine(0);
    EXPECT_TRUE(lines[0].isSorted);
    std::vector<std::uint32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(columns(lines[0]), sorted);
    // Appending after the sort goes on from the last column of the sorted line.
    lines.append(0, Mapping::generatedOnly(sorted.back()));
    EXPECT_TRUE(lines[0].isSorted);
  }
}

}  // namespace
}  // namespace sourcemap
