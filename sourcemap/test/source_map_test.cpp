#include "source_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "parallel.h"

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
      {200, parallel::kSortMappings + 5000, true},
      {3000, parallel::kSortMappings * 2, true},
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

TEST(MappingLines, AppendLinesAddsEveryLineToTheSameLine) {
  MappingLines lines, more;
  LineModel model;
  auto add = [&](MappingLines& target, std::uint32_t line, std::uint32_t column) {
    target.append(line, Mapping::generatedOnly(column));
    model.append(line, Mapping::generatedOnly(column));
  };
  add(lines, 0, 4);
  add(lines, 2, 1);
  add(more, 0, 2);  // steps back from the 4 before it
  add(more, 1, 3);
  add(more, 3, 0);
  lines.appendLines(more);
  expectSame(lines, model);
  EXPECT_FALSE(lines[0].isSorted);
}

TEST(Mapping, OriginalRoundTripsThroughTheCompactRecord) {
  const OriginalPosition full{UINT32_MAX, UINT32_MAX - 1, 7, 0};
  EXPECT_EQ(Mapping::withOriginal(3, full).original(), full);
  const OriginalPosition unnamed{1, 2, 0, std::nullopt};
  EXPECT_EQ(Mapping::withOriginal(3, unnamed).original(), unnamed);
  EXPECT_FALSE(Mapping::generatedOnly(3).original().has_value());
  Mapping m = Mapping::withOriginal(4, full);
  m.setOriginal(std::nullopt);
  EXPECT_EQ(m, Mapping::generatedOnly(4));
}

TEST(SourceMap, NewMapIsEmpty) {
  const SourceMap map;
  EXPECT_TRUE(map.projectRoot().empty());
  EXPECT_TRUE(map.sources().empty());
  EXPECT_TRUE(map.sourcesContent().empty());
  EXPECT_TRUE(map.names().empty());
  EXPECT_TRUE(map.mappingLines().empty());
}

TEST(SourceMap, AppendingCreatesEmptySortedLinesBeforeTheLine) {
  SourceMap map;
  map.appendMapping(3, Mapping::generatedOnly(0));
  ASSERT_EQ(map.mappingLines().size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(map.mappingLines()[i].mappings.empty());
    EXPECT_TRUE(map.mappingLines()[i].isSorted);
  }
}

TEST(InternName, ReturnsFirstEqualEntryAndIsCaseSensitive) {
  SourceMap map;
  EXPECT_EQ(map.internName("foo"), 0u);
  EXPECT_EQ(map.internName("Foo"), 1u);
  EXPECT_EQ(map.internName("foo"), 0u);
  EXPECT_EQ(map.internName(""), 2u);
  EXPECT_EQ(map.internName("./foo"), 3u);  // names are never rewritten
  EXPECT_EQ(map.names(), (std::vector<std::string>{"foo", "Foo", "", "./foo"}));
}

TEST(InternName, LargeTablesKeepEveryIndexThroughGrowth) {
  SourceMap map;
  constexpr std::uint32_t kCount = 30000;
  for (std::uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(map.internName("n" + std::to_string(i)), i);
  for (std::uint32_t i = 0; i < kCount; i += 997)
    EXPECT_EQ(map.internName("n" + std::to_string(i)), i);
  EXPECT_EQ(map.names().size(), kCount);
  // A copy keeps working as its own table.
  SourceMap copy = map;
  EXPECT_EQ(copy.internName("n123"), 123u);
  EXPECT_EQ(copy.internName("new"), kCount);
  EXPECT_EQ(map.names().size(), kCount);
}

TEST(InternName, ReservingRoomChangesNoIndex) {
  // Room reserved before any entry, after some, and less than there are.
  for (const std::size_t before : {0u, 5u, 40u}) {
    for (const std::size_t room : {0u, 3u, 1000u}) {
      SourceMap map;
      for (std::size_t i = 0; i < before; ++i) map.internName("n" + std::to_string(i));
      map.reserveTables(room, room);
      for (std::size_t i = 0; i < before + 2000; ++i) {
        ASSERT_EQ(map.internName("n" + std::to_string(i)), i) << before << " " << room;
      }
      for (std::size_t i = 0; i < before + 2000; i += 97) {
        EXPECT_EQ(map.internName("n" + std::to_string(i)), i);
      }
      EXPECT_EQ(map.names().size(), before + 2000);
    }
  }
}

TEST(InternSource, CaseMattersForSources) {
  SourceMap map;
  EXPECT_EQ(map.internSource("A.js"), 0u);
  EXPECT_EQ(map.internSource("a.js"), 1u);
  EXPECT_EQ(map.internSource("A.js"), 0u);
  EXPECT_EQ(map.sources().size(), 2u);
}

TEST(StoreSourceContent, FillsGapsWithEmptyTextsAndOverwrites) {
  SourceMap map;
  for (const char* s : {"a", "b", "c", "d"}) map.internSource(s);
  ASSERT_TRUE(map.storeSourceContent(3, "C"));
  EXPECT_EQ(map.sourcesContent(), (std::vector<std::string>{"", "", "", "C"}));
  ASSERT_TRUE(map.storeSourceContent(1, "B"));
  ASSERT_TRUE(map.storeSourceContent(3, ""));
  EXPECT_EQ(map.sourcesContent(), (std::vector<std::string>{"", "B", "", ""}));
}

TEST(StoreSourceContent, RefusesIndexPastSources) {
  SourceMap empty;
  EXPECT_EQ(empty.storeSourceContent(0, "x").error().kind, MapErrorKind::SourceIndexInvalid);
  EXPECT_TRUE(empty.sourcesContent().empty());
  SourceMap map;
  map.internSource("a");
  EXPECT_EQ(map.storeSourceContent(1, "x").error().kind, MapErrorKind::SourceIndexInvalid);
  EXPECT_TRUE(map.sourcesContent().empty());
}

TEST(SourceMap, CopyIsDeepAndIndependent) {
  SourceMap map("/root");
  map.internSource("a.js");
  map.internName("n");
  ASSERT_TRUE(map.storeSourceContent(0, "content"));
  map.appendMapping(1, Mapping::generatedOnly(4));
  map.appendMapping(1, Mapping::generatedOnly(2));

  SourceMap copy = map;
  EXPECT_EQ(copy, map);
  EXPECT_EQ(copy.projectRoot(), "/root");
  EXPECT_FALSE(copy.mappingLines()[1].isSorted);
  copy.mappingLines().sortLine(1);
  copy.internSource("b.js");
  ASSERT_TRUE(copy.storeSourceContent(0, "changed"));
  EXPECT_FALSE(map.mappingLines()[1].isSorted);
  EXPECT_EQ(map.sources().size(), 1u);
  EXPECT_EQ(map.sourcesContent()[0], "content");
}

}  // namespace
}  // namespace sourcemap
