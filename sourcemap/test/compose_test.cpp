#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source_map.h"

namespace sourcemap {
namespace {

OriginalPosition at(std::uint32_t line, std::uint32_t column, std::uint32_t source = 0,
                    std::optional<std::uint32_t> name = std::nullopt) {
  return OriginalPosition{line, column, source, name};
}

// The earlier map of the lookup cases: line 5 holds columns 10 and 20.
SourceMap lookupMap(bool unsorted) {
  SourceMap map;
  map.internSource("src/a.js");
  MappingLine& line = map.lineAt(5);
  const Mapping a = Mapping::withOriginal(10, at(1, 1));
  const Mapping b = Mapping::withOriginal(20, at(2, 2));
  if (unsorted) {
    line.appendMapping(b);
    line.appendMapping(a);
  } else {
    line.appendMapping(a);
    line.appendMapping(b);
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
    EXPECT_TRUE(map.mappingLines()[5].isSorted);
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
  map.lineAt(0).appendMapping(Mapping::generatedOnly(4));
  EXPECT_EQ(nearestMapping(map, 0, 7), (PositionedMapping{0, 4, std::nullopt}));
}

TEST(ComposeWith, ResolvesOriginalPositionsAndRemapsSources) {
  SourceMap receiver;
  receiver.internSource("intermediate.js");
  MappingLine& line = receiver.lineAt(0);
  line.appendMapping(Mapping::withOriginal(0, at(5, 15)));
  line.appendMapping(Mapping::withOriginal(4, at(5, 25)));
  line.appendMapping(Mapping::generatedOnly(6));
  line.appendMapping(Mapping::withOriginal(8, at(5, 3)));
  line.appendMapping(Mapping::withOriginal(9, at(9, 0)));   // past the earlier map's lines
  line.appendMapping(Mapping::withOriginal(10, at(4, 0)));  // an empty line of it
  SourceMap earlier = lookupMap(true);

  ASSERT_TRUE(composeWith(receiver, earlier));
  EXPECT_EQ(receiver.sources(), (std::vector<std::string>{"intermediate.js", "src/a.js"}));
  EXPECT_EQ(
      receiver.mappingLines()[0].mappings,
      (std::vector{Mapping::withOriginal(0, at(1, 1, 1)), Mapping::withOriginal(4, at(2, 2, 1)),
                   Mapping::generatedOnly(6), Mapping::withOriginal(8, at(1, 1, 1)),
                   Mapping::generatedOnly(9), Mapping::generatedOnly(10)}));
  // The earlier map's tables are untouched.
  EXPECT_EQ(earlier.sources(), (std::vector<std::string>{"src/a.js"}));
}

TEST(ComposeWith, FoundPositionWithoutOriginalDropsTheOriginal) {
  SourceMap receiver;
  receiver.internSource("mid.js");
  receiver.internName("kept");
  receiver.lineAt(0).appendMapping(Mapping::withOriginal(3, at(0, 9, 0, 0)));
  SourceMap earlier;
  earlier.lineAt(0).appendMapping(Mapping::generatedOnly(0));
  ASSERT_TRUE(composeWith(receiver, earlier));
  EXPECT_EQ(receiver.mappingLines()[0].mappings, (std::vector{Mapping::generatedOnly(3)}));
}

TEST(ComposeWith, NamesOfTheEarlierMapWinAndTheReceiversAreKeptOtherwise) {
  SourceMap receiver;
  receiver.internSource("mid.js");
  receiver.internName("a");  // the minified name
  MappingLine& line = receiver.lineAt(0);
  line.appendMapping(Mapping::withOriginal(0, at(0, 0, 0, 0)));
  line.appendMapping(Mapping::withOriginal(5, at(0, 5, 0, 0)));
  line.appendMapping(Mapping::withOriginal(9, at(0, 9, 0)));

  SourceMap earlier;
  earlier.internSource("src/x.js");
  earlier.internName("foo");
  earlier.lineAt(0).appendMapping(Mapping::withOriginal(0, at(7, 0, 0)));
  earlier.lineAt(0).appendMapping(Mapping::withOriginal(5, at(7, 4, 0, 0)));
  earlier.lineAt(0).appendMapping(Mapping::withOriginal(9, at(7, 8, 0, 0)));

  ASSERT_TRUE(composeWith(receiver, earlier));
  EXPECT_EQ(receiver.names(), (std::vector<std::string>{"a", "foo"}));
  EXPECT_EQ(receiver.mappingLines()[0].mappings,
            (std::vector{Mapping::withOriginal(0, at(7, 0, 1, 0)),     // no name found: keeps "a"
                         Mapping::withOriginal(5, at(7, 4, 1, 1)),     // "foo" wins
                         Mapping::withOriginal(9, at(7, 8, 1, 1))}));  // gains "foo"
}

TEST(ComposeWith, EqualPathsShareOneSourceAndContentsFollowTheEarlierMap) {
  SourceMap receiver;
  receiver.internSource("src/a.js");
  ASSERT_TRUE(receiver.storeSourceContent(0, "receiver's"));
  receiver.lineAt(0).appendMapping(Mapping::withOriginal(0, at(0, 0)));
  receiver.lineAt(0).appendMapping(Mapping::withOriginal(1, at(0, 1)));

  SourceMap earlier;
  earlier.internSource("src/a.js");
  earlier.internSource("./src/b.js");
  ASSERT_TRUE(earlier.storeSourceContent(0, ""));
  ASSERT_TRUE(earlier.storeSourceContent(1, "b"));
  earlier.lineAt(0).appendMapping(Mapping::withOriginal(0, at(0, 0, 1)));
  earlier.lineAt(0).appendMapping(Mapping::withOriginal(1, at(0, 0, 0)));

  ASSERT_TRUE(composeWith(receiver, earlier));
  EXPECT_EQ(receiver.sources(), (std::vector<std::string>{"src/a.js", "src/b.js"}));
  // An empty content of the earlier map replaces the receiver's.
  EXPECT_EQ(receiver.sourcesContent(), (std::vector<std::string>{"", "b"}));
  EXPECT_EQ(
      receiver.mappingLines()[0].mappings,
      (std::vector{Mapping::withOriginal(0, at(0, 0, 1)), Mapping::withOriginal(1, at(0, 0, 0))}));
}

TEST(ComposeWith, KeepsTheReceiversLineStructureAndFlags) {
  SourceMap receiver;
  receiver.internSource("mid.js");
  receiver.lineAt(2).appendMapping(Mapping::withOriginal(9, at(0, 0)));
  receiver.lineAt(2).appendMapping(Mapping::withOriginal(1, at(0, 0)));
  SourceMap earlier;
  earlier.internSource("a.js");
  earlier.lineAt(0).appendMapping(Mapping::withOriginal(0, at(3, 3)));
  ASSERT_TRUE(composeWith(receiver, earlier));
  ASSERT_EQ(receiver.mappingLines().size(), 3u);
  EXPECT_FALSE(receiver.mappingLines()[2].isSorted);
  EXPECT_EQ(
      receiver.mappingLines()[2].mappings,
      (std::vector{Mapping::withOriginal(9, at(3, 3, 1)), Mapping::withOriginal(1, at(3, 3, 1))}));
}

TEST(ComposeWith, ConsumingTheEarlierMapGivesTheSameResult) {
  auto receiver = [] {
    SourceMap map;
    map.internSource("mid.js");
    map.lineAt(0).appendMapping(Mapping::withOriginal(0, at(0, 0)));
    return map;
  };
  SourceMap earlier;
  earlier.internSource("a.js");
  earlier.internSource("b.js");
  ASSERT_TRUE(earlier.storeSourceContent(1, "B"));
  earlier.lineAt(0).appendMapping(Mapping::withOriginal(0, at(4, 4, 1)));

  SourceMap copied = receiver();
  ASSERT_TRUE(composeWith(copied, earlier));
  SourceMap moved = receiver();
  ASSERT_TRUE(composeWith(moved, std::move(earlier)));
  EXPECT_EQ(moved, copied);
  EXPECT_EQ(moved.sourcesContent(), (std::vector<std::string>{"", "", "B"}));
}

}  // namespace
}  // namespace sourcemap
