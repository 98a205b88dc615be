#include <gtest/gtest.h>

#include <random>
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

// --- Chains -------------------------------------------------------------------

// The pairwise fold composeChain must agree with: each map composed onto the
// result of the ones after it, from the last to the first.
SourceMap foldPairwise(std::vector<SourceMap> maps) {
  for (std::size_t k = maps.size() - 1; k-- > 0;) {
    EXPECT_TRUE(composeWith(maps[k], std::move(maps[k + 1])));
  }
  return std::move(maps.front());
}

// A random map over small pools, so that sources, names and positions meet
// across the chain: shared and distinct sources, missing, short and full
// content lists, mappings with and without names or originals.
SourceMap randomMap(std::mt19937& random, const std::vector<std::string>& sourcePool) {
  auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  SourceMap map;
  const std::uint32_t sourceCount = 1 + below(4);
  for (std::uint32_t i = 0; i < sourceCount; ++i) {
    map.internSource(sourcePool[below(static_cast<std::uint32_t>(sourcePool.size()))]);
  }
  const std::uint32_t sources = static_cast<std::uint32_t>(map.sources().size());
  const std::uint32_t contentCount = below(sources + 1);
  for (std::uint32_t i = 0; i < contentCount; ++i) {
    if (below(4) != 0) {
      EXPECT_TRUE(map.storeSourceContent(i, "c" + std::to_string(random() % 1000)));
    }
  }
  const std::uint32_t nameCount = below(3);
  for (std::uint32_t i = 0; i < nameCount; ++i) map.internName("n" + std::to_string(below(5)));
  const std::uint32_t names = static_cast<std::uint32_t>(map.names().size());
  const std::uint32_t lines = 1 + below(4);
  for (std::uint32_t line = 0; line < lines; ++line) {
    if (below(5) == 0) continue;  // an empty line
    const std::uint32_t count = 1 + below(4);
    for (std::uint32_t m = 0; m < count; ++m) {
      const std::uint32_t column = below(8);
      if (below(6) == 0) {
        map.lineAt(line).appendMapping(Mapping::generatedOnly(column));
        continue;
      }
      std::optional<std::uint32_t> name;
      if (names > 0 && below(2) == 0) name = below(names);
      map.lineAt(line).appendMapping(
          Mapping::withOriginal(column, at(below(5), below(8), below(sources), name)));
    }
  }
  return map;
}

TEST(ComposeChain, AgreesWithThePairwiseFoldOnRandomChains) {
  const std::vector<std::vector<std::string>> pools{
      {"a.js", "b.js", "c.js", "src/d.ts", "./e.js"},
      // Twelve distinct names: few sources repeat across the chain.
      {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11"},
      // Sources that normalise again once interned into another map.
      {"a.js", "file://file://b.js", "file:///abs/c.js", "d/../e.js"},
  };
  std::mt19937 random(12345);
  for (int round = 0; round < 3000; ++round) {
    const std::vector<std::string>& pool = pools[static_cast<std::size_t>(round) % pools.size()];
    const std::size_t length = 1 + random() % 7;
    std::vector<SourceMap> chain;
    for (std::size_t k = 0; k < length; ++k) chain.push_back(randomMap(random, pool));
    SourceMap expected = foldPairwise(chain);
    auto folded = composeChain(std::move(chain));
    ASSERT_TRUE(folded);
    ASSERT_EQ(folded->sources(), expected.sources()) << "round " << round;
    ASSERT_EQ(folded->names(), expected.names()) << "round " << round;
    ASSERT_EQ(folded->sourcesContent(), expected.sourcesContent()) << "round " << round;
    ASSERT_EQ(folded->mappingLines(), expected.mappingLines()) << "round " << round;
  }
}

TEST(ComposeChain, ALongChainOfDistinctSourcesFoldsInLinearTime) {
  // Each map points at the next through one mapping and has a source, a name
  // and a content of its own: 20,000 of each in the result, which a fold that
  // interns everything gathered so far at every step takes minutes to build.
  constexpr std::uint32_t kLength = 20'000;
  std::vector<SourceMap> chain(kLength);
  for (std::uint32_t k = 0; k < kLength; ++k) {
    SourceMap& map = chain[k];
    map.internSource("s" + std::to_string(k) + ".js");
    map.internName("n" + std::to_string(k));
    EXPECT_TRUE(map.storeSourceContent(0, "c" + std::to_string(k)));
    map.lineAt(0).appendMapping(Mapping::withOriginal(0, at(0, 0, 0, 0)));
  }
  auto folded = composeChain(std::move(chain));
  ASSERT_TRUE(folded);
  ASSERT_EQ(folded->sources().size(), kLength);
  EXPECT_EQ(folded->sources()[kLength - 1], "s19999.js");
  EXPECT_EQ(folded->names()[kLength - 1], "n19999");
  EXPECT_EQ(folded->sourcesContent()[kLength - 1], "c19999");
  // The one mapping resolves to the last map's source and name.
  EXPECT_EQ(folded->mappingLines()[0].mappings,
            (std::vector{Mapping::withOriginal(0, at(0, 0, kLength - 1, kLength - 1))}));
}

}  // namespace
}  // namespace sourcemap
