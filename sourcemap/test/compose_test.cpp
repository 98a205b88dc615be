#include "compose.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "compose_tree.h"
#include "lookup.h"
#include "source_map.h"
#include "thresholds.h"

namespace sourcemap {
namespace {

OriginalPosition at(std::uint32_t line, std::uint32_t column, std::uint32_t source = 0,
                    std::optional<std::uint32_t> name = std::nullopt) {
  return OriginalPosition{line, column, source, name};
}

std::vector<Mapping> lineOf(const SourceMap& map, std::size_t line) {
  const std::span<const Mapping> mappings = map.mappingLines()[line].mappings;
  return {mappings.begin(), mappings.end()};
}

TEST(ComposeWith, ResolvesOriginalPositionsAndRemapsSources) {
  SourceMap receiver;
  receiver.internSource("intermediate.js");
  auto append = [&receiver](const Mapping& mapping) { receiver.appendMapping(0, mapping); };
  append(Mapping::withOriginal(0, at(5, 15)));
  append(Mapping::withOriginal(4, at(5, 25)));
  append(Mapping::generatedOnly(6));
  append(Mapping::withOriginal(8, at(5, 3)));
  append(Mapping::withOriginal(9, at(9, 0)));   // past the earlier map's lines
  append(Mapping::withOriginal(10, at(4, 0)));  // an empty line of it
  // Line 5 of the earlier map holds columns 20 and 10, out of order.
  SourceMap earlier;
  earlier.internSource("src/a.js");
  earlier.appendMapping(5, Mapping::withOriginal(20, at(2, 2)));
  earlier.appendMapping(5, Mapping::withOriginal(10, at(1, 1)));

  composeWith(receiver, earlier);
  EXPECT_EQ(receiver.sources(), (std::vector<std::string>{"intermediate.js", "src/a.js"}));
  EXPECT_EQ(
      lineOf(receiver, 0),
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
  receiver.appendMapping(0, Mapping::withOriginal(3, at(0, 9, 0, 0)));
  SourceMap earlier;
  earlier.appendMapping(0, Mapping::generatedOnly(0));
  composeWith(receiver, earlier);
  EXPECT_EQ(lineOf(receiver, 0), (std::vector{Mapping::generatedOnly(3)}));
}

TEST(ComposeWith, NamesOfTheEarlierMapWinAndTheReceiversAreKeptOtherwise) {
  SourceMap receiver;
  receiver.internSource("mid.js");
  receiver.internName("a");  // the minified name
  auto append = [&receiver](const Mapping& mapping) { receiver.appendMapping(0, mapping); };
  append(Mapping::withOriginal(0, at(0, 0, 0, 0)));
  append(Mapping::withOriginal(5, at(0, 5, 0, 0)));
  append(Mapping::withOriginal(9, at(0, 9, 0)));

  SourceMap earlier;
  earlier.internSource("src/x.js");
  earlier.internName("foo");
  earlier.appendMapping(0, Mapping::withOriginal(0, at(7, 0, 0)));
  earlier.appendMapping(0, Mapping::withOriginal(5, at(7, 4, 0, 0)));
  earlier.appendMapping(0, Mapping::withOriginal(9, at(7, 8, 0, 0)));

  composeWith(receiver, earlier);
  EXPECT_EQ(receiver.names(), (std::vector<std::string>{"a", "foo"}));
  EXPECT_EQ(lineOf(receiver, 0),
            (std::vector{Mapping::withOriginal(0, at(7, 0, 1, 0)),     // no name found: keeps "a"
                         Mapping::withOriginal(5, at(7, 4, 1, 1)),     // "foo" wins
                         Mapping::withOriginal(9, at(7, 8, 1, 1))}));  // gains "foo"
}

TEST(ComposeWith, EqualPathsShareOneSourceAndContentsFollowTheEarlierMap) {
  SourceMap receiver;
  receiver.internSource("src/a.js");
  ASSERT_TRUE(receiver.storeSourceContent(0, "receiver's"));
  receiver.appendMapping(0, Mapping::withOriginal(0, at(0, 0)));
  receiver.appendMapping(0, Mapping::withOriginal(1, at(0, 1)));

  SourceMap earlier;
  earlier.internSource("src/a.js");
  earlier.internSource("./src/b.js");
  ASSERT_TRUE(earlier.storeSourceContent(0, ""));
  ASSERT_TRUE(earlier.storeSourceContent(1, "b"));
  earlier.appendMapping(0, Mapping::withOriginal(0, at(0, 0, 1)));
  earlier.appendMapping(0, Mapping::withOriginal(1, at(0, 0, 0)));

  composeWith(receiver, earlier);
  EXPECT_EQ(receiver.sources(), (std::vector<std::string>{"src/a.js", "src/b.js"}));
  // An empty content of the earlier map replaces the receiver's.
  EXPECT_EQ(receiver.sourcesContent(), (std::vector<std::string>{"", "b"}));
  EXPECT_EQ(lineOf(receiver, 0), (std::vector{Mapping::withOriginal(0, at(0, 0, 1)),
                                              Mapping::withOriginal(1, at(0, 0, 0))}));
}

TEST(ComposeWith, KeepsTheReceiversLineStructureAndFlags) {
  SourceMap receiver;
  receiver.internSource("mid.js");
  receiver.appendMapping(2, Mapping::withOriginal(9, at(0, 0)));
  receiver.appendMapping(2, Mapping::withOriginal(1, at(0, 0)));
  SourceMap earlier;
  earlier.internSource("a.js");
  earlier.appendMapping(0, Mapping::withOriginal(0, at(3, 3)));
  composeWith(receiver, earlier);
  ASSERT_EQ(receiver.mappingLines().size(), 3u);
  EXPECT_FALSE(receiver.mappingLines()[2].isSorted);
  EXPECT_EQ(lineOf(receiver, 2), (std::vector{Mapping::withOriginal(9, at(3, 3, 1)),
                                              Mapping::withOriginal(1, at(3, 3, 1))}));
}

TEST(ComposeWith, ConsumingTheEarlierMapGivesTheSameResult) {
  auto receiver = [] {
    SourceMap map;
    map.internSource("mid.js");
    map.appendMapping(0, Mapping::withOriginal(0, at(0, 0)));
    return map;
  };
  SourceMap earlier;
  earlier.internSource("a.js");
  earlier.internSource("b.js");
  ASSERT_TRUE(earlier.storeSourceContent(1, "B"));
  earlier.appendMapping(0, Mapping::withOriginal(0, at(4, 4, 1)));

  SourceMap copied = receiver();
  composeWith(copied, earlier);
  SourceMap moved = receiver();
  composeWith(moved, std::move(earlier));
  EXPECT_EQ(moved, copied);
  EXPECT_EQ(moved.sourcesContent(), (std::vector<std::string>{"", "", "B"}));
}

// --- Chains -------------------------------------------------------------------

// One map composed onto another, written plainly and apart from the walk
// that composition runs: the earlier map's tables interned into the
// receiver, its contents stored there, and each original position replaced
// by the one the earlier map's covering mapping gives (a name it carries
// replacing the receiver's).
void composeByLookUp(SourceMap& receiver, SourceMap earlier) {
  const std::vector<std::uint32_t> sources = receiver.internSources(earlier.sources());
  const std::vector<std::uint32_t> names = receiver.internNames(earlier.names());
  receiver.storeSourceContents(sources, earlier.releaseSourcesContent());
  earlier.mappingLines().sortAll();
  for (Mapping& mapping : receiver.mappingLines().all()) {
    if (!mapping.hasOriginal()) continue;
    const Mapping* at =
        lookUp(earlier.mappingLines(), mapping.originalLine, mapping.originalColumn);
    if (at == nullptr || !at->hasOriginal()) {
      mapping = Mapping::generatedOnly(mapping.generatedColumn);
      continue;
    }
    mapping.originalLine = at->originalLine;
    mapping.originalColumn = at->originalColumn;
    mapping.source = sources[at->source];
    if (at->hasName()) mapping.name = names[at->name];
  }
}

// The pairwise fold composeChain must agree with: each map composed onto the
// result of the ones after it, from the last to the first.
SourceMap foldPairwise(std::vector<SourceMap> maps) {
  for (std::size_t k = maps.size() - 1; k-- > 0;) {
    composeByLookUp(maps[k], std::move(maps[k + 1]));
  }
  return std::move(maps.front());
}

// The same fold through composeWith.
SourceMap foldWithComposeWith(std::vector<SourceMap> maps) {
  for (std::size_t k = maps.size() - 1; k-- > 0;) {
    composeWith(maps[k], std::move(maps[k + 1]));
  }
  return std::move(maps.front());
}

// The children of a chain, for composeTree: each map leads to the next.
std::vector<std::vector<TreeChild>> chainOf(const std::vector<SourceMap>& maps) {
  std::vector<std::vector<TreeChild>> children(maps.size());
  for (std::size_t k = 0; k < maps.size(); ++k) {
    for (std::uint32_t j = 0; j < maps[k].sources().size(); ++j) {
      children[k].push_back(k + 1 < maps.size() ? static_cast<TreeChild>(k + 1) : originalChild(j));
    }
  }
  return children;
}

void expectSameMap(const SourceMap& actual, const SourceMap& expected, const std::string& what) {
  ASSERT_EQ(actual.sources(), expected.sources()) << what;
  ASSERT_EQ(actual.names(), expected.names()) << what;
  ASSERT_EQ(actual.sourcesContent(), expected.sourcesContent()) << what;
  ASSERT_EQ(actual.mappingLines(), expected.mappingLines()) << what;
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
        map.appendMapping(line, Mapping::generatedOnly(column));
        continue;
      }
      std::optional<std::uint32_t> name;
      if (names > 0 && below(2) == 0) name = below(names);
      map.appendMapping(
          line, Mapping::withOriginal(column, at(below(5), below(8), below(sources), name)));
    }
  }
  return map;
}

const std::vector<std::vector<std::string>> kSourcePools{
    {"a.js", "b.js", "c.js", "src/d.ts", "./e.js"},
    // Twelve distinct names: few sources repeat across the chain.
    {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11"},
    // Sources that normalise again once interned into another map.
    {"a.js", "file://file://b.js", "file:///abs/c.js", "d/../e.js"},
};

TEST(ComposeChain, AgreesWithThePairwiseFoldOnRandomChains) {
  // composeChain, the tree entry given the chain's children, and composeWith
  // map by map, each against the plain fold.
  std::mt19937 random(12345);
  for (int round = 0; round < 3000; ++round) {
    const std::vector<std::string>& pool =
        kSourcePools[static_cast<std::size_t>(round) % kSourcePools.size()];
    const std::size_t length = 1 + random() % 7;
    std::vector<SourceMap> chain;
    for (std::size_t k = 0; k < length; ++k) chain.push_back(randomMap(random, pool));
    const SourceMap expected = foldPairwise(chain);
    const std::string what = "round " + std::to_string(round);
    expectSameMap(foldWithComposeWith(chain), expected, what + ", composeWith");
    const std::vector<std::vector<TreeChild>> children = chainOf(chain);
    expectSameMap(composeTree(chain, children), expected, what + ", composeTree");
    expectSameMap(composeChain(std::move(chain)), expected, what + ", composeChain");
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
    map.appendMapping(0, Mapping::withOriginal(0, at(0, 0, 0, 0)));
  }
  const SourceMap folded = composeChain(std::move(chain));
  ASSERT_EQ(folded.sources().size(), kLength);
  EXPECT_EQ(folded.sources()[kLength - 1], "s19999.js");
  EXPECT_EQ(folded.names()[kLength - 1], "n19999");
  EXPECT_EQ(folded.sourcesContent()[kLength - 1], "c19999");
  // The one mapping resolves to the last map's source and name.
  EXPECT_EQ(lineOf(folded, 0),
            (std::vector{Mapping::withOriginal(0, at(0, 0, kLength - 1, kLength - 1))}));
}

// --- Trees under this system's rules ------------------------------------------

TEST(ComposeTree, EachSourceLeadsThroughItsOwnMap) {
  // A bundle of two modules, each with its own map: a chain through either
  // would send the other module's code to the wrong file.
  SourceMap bundle;
  bundle.internSource("a.js");
  bundle.internSource("b.js");
  bundle.internName("x");
  bundle.appendMapping(0, Mapping::withOriginal(0, at(0, 4, 0)));
  bundle.appendMapping(0, Mapping::withOriginal(6, at(1, 0, 1, 0)));
  bundle.appendMapping(0, Mapping::withOriginal(9, at(0, 2, 1, 0)));
  bundle.appendMapping(1, Mapping::withOriginal(0, at(3, 0, 0)));  // past a.js's lines
  SourceMap a;
  a.internSource("a.ts");
  ASSERT_TRUE(a.storeSourceContent(0, "A"));
  a.appendMapping(0, Mapping::withOriginal(2, at(5, 7)));
  SourceMap b;
  b.internSource("b.ts");
  b.internName("y");
  b.appendMapping(0, Mapping::withOriginal(0, at(8, 1)));
  b.appendMapping(1, Mapping::withOriginal(0, at(9, 3, 0, 0)));
  const std::vector<std::vector<TreeChild>> children = {
      {1, 2}, {originalChild(0)}, {originalChild(0)}};

  const SourceMap composed = composeTree({bundle, a, b}, children);
  // The tables of the chain bundle, a, b; the contents as its fold leaves them.
  EXPECT_EQ(composed.sources(), (std::vector<std::string>{"a.js", "b.js", "a.ts", "b.ts"}));
  EXPECT_EQ(composed.names(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(composed.sourcesContent(), (std::vector<std::string>{"", "", "A"}));
  EXPECT_EQ(lineOf(composed, 0),
            (std::vector{Mapping::withOriginal(0, at(5, 7, 2)),     // a.js column 4: a's column 2
                         Mapping::withOriginal(6, at(9, 3, 3, 1)),  // b's name replaces "x"
                         Mapping::withOriginal(9, at(8, 1, 3, 0))}));  // b keeps "x"
  EXPECT_EQ(lineOf(composed, 1), (std::vector{Mapping::generatedOnly(0)}));
  // The same maps as a chain send every position through a, then b: none
  // survives.
  const SourceMap chained = composeChain({bundle, a, b});
  EXPECT_EQ(lineOf(chained, 0), (std::vector{Mapping::generatedOnly(0), Mapping::generatedOnly(6),
                                             Mapping::generatedOnly(9)}));
}

// The mappings of a map as texts, line by line: what a position means,
// whatever the tables' order.
struct Position {
  std::uint32_t generatedColumn;
  std::optional<std::string> source;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::optional<std::string> name;
  friend bool operator==(const Position&, const Position&) = default;
};

std::vector<std::vector<Position>> positionsOf(const SourceMap& map) {
  std::vector<std::vector<Position>> lines;
  for (std::size_t line = 0; line < map.mappingLines().size(); ++line) {
    lines.emplace_back();
    for (const Mapping& m : map.mappingLines()[line].mappings) {
      Position position{m.generatedColumn, std::nullopt, 0, 0, std::nullopt};
      if (m.hasOriginal()) {
        position.source = map.sources()[m.source];
        position.line = m.originalLine;
        position.column = m.originalColumn;
        if (m.hasName()) position.name = map.names()[m.name];
      }
      lines.back().push_back(position);
    }
  }
  return lines;
}

// The tree rooted at maps[k] composed from plain pairwise steps: the map is
// composed onto each child's composed subtree in turn, and each mapping is
// taken from the composition with the child its source leads to (or kept,
// for a source that is an original file).
SourceMap composeSubtree(const std::vector<SourceMap>& maps,
                         const std::vector<std::vector<TreeChild>>& children, std::size_t k) {
  const SourceMap& map = maps[k];
  std::map<TreeChild, SourceMap> through;
  for (const TreeChild child : children[k]) {
    if (child < 0 || through.contains(child)) continue;
    SourceMap composed = map;
    composeByLookUp(composed, composeSubtree(maps, children, static_cast<std::size_t>(child)));
    through.emplace(child, std::move(composed));
  }
  SourceMap result;
  for (std::uint32_t line = 0; line < map.mappingLines().size(); ++line) {
    const std::span<const Mapping> own = map.mappingLines()[line].mappings;
    for (std::size_t i = 0; i < own.size(); ++i) {
      if (!own[i].hasOriginal()) {
        result.appendMapping(line, own[i]);
        continue;
      }
      const TreeChild child = children[k][own[i].source];
      const SourceMap& from = child < 0 ? map : through.at(child);
      const Mapping& m = from.mappingLines()[line].mappings[i];
      if (!m.hasOriginal()) {
        result.appendMapping(line, Mapping::generatedOnly(m.generatedColumn));
        continue;
      }
      std::optional<std::uint32_t> name;
      if (m.hasName()) name = result.internName(from.names()[m.name]);
      result.appendMapping(
          line, Mapping::withOriginal(m.generatedColumn,
                                      at(m.originalLine, m.originalColumn,
                                         result.internSource(from.sources()[m.source]), name)));
    }
  }
  return result;
}

TEST(ComposeTree, AgreesWithPairwiseStepsOnRandomTrees) {
  // Trees of up to six maps, each source leading to a later map or to an
  // original file: the positions are those of the pairwise steps along each
  // mapping's way, the tables those of the maps folded as a chain.
  std::mt19937 random(777);
  for (int round = 0; round < 2000; ++round) {
    // Sources that stay as they are when interned again: the reference
    // re-interns the texts it carries.
    const std::vector<std::string>& pool = kSourcePools[static_cast<std::size_t>(round) % 2];
    const std::size_t count = 1 + random() % 6;
    std::vector<SourceMap> maps;
    for (std::size_t k = 0; k < count; ++k) maps.push_back(randomMap(random, pool));
    std::vector<std::vector<TreeChild>> children(count);
    for (std::size_t k = 0; k < count; ++k) {
      for (std::uint32_t j = 0; j < maps[k].sources().size(); ++j) {
        const std::size_t later = count - k - 1;
        const std::size_t pick = later == 0 ? 0 : random() % (later + 1);
        children[k].push_back(pick == 0 ? originalChild(j) : static_cast<TreeChild>(k + pick));
      }
    }
    const std::string what = "round " + std::to_string(round);
    const SourceMap composed = composeTree(maps, children);
    const SourceMap expected = composeSubtree(maps, children, 0);
    ASSERT_EQ(positionsOf(composed), positionsOf(expected)) << what;
    for (std::size_t line = 0; line < composed.mappingLines().size(); ++line) {
      ASSERT_EQ(composed.mappingLines()[line].isSorted, maps[0].mappingLines()[line].isSorted);
    }
    const SourceMap folded = foldPairwise(maps);
    ASSERT_EQ(composed.sources(), folded.sources()) << what;
    ASSERT_EQ(composed.names(), folded.names()) << what;
    ASSERT_EQ(composed.sourcesContent(), folded.sourcesContent()) << what;
  }
}

// --- Large maps, composed in ranges on the pool -------------------------------

// A map of `mappings` mappings over `lines` lines (some empty, some out of
// order) pointing into `originalLines` lines of its original file.
SourceMap largeMap(std::uint32_t seed, std::uint32_t lines, std::size_t mappings,
                   std::uint32_t originalLines, std::uint32_t sources, std::uint32_t names) {
  std::mt19937 random(seed);
  auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  SourceMap map;
  for (std::uint32_t i = 0; i < sources; ++i) map.internSource("s" + std::to_string(seed + i));
  for (std::uint32_t i = 0; i < names; ++i) map.internName("n" + std::to_string(seed + i));
  for (std::size_t i = 0; i < mappings; ++i) {
    const auto line = static_cast<std::uint32_t>(i * lines / mappings);
    if (line % 7 == 3) continue;  // an empty line
    const std::uint32_t column = below(400);
    if (below(8) == 0) {
      map.appendMapping(line, Mapping::generatedOnly(column));
      continue;
    }
    std::optional<std::uint32_t> name;
    if (names > 0 && below(3) == 0) name = below(names);
    map.appendMapping(line, Mapping::withOriginal(column, at(below(originalLines), below(400),
                                                             below(sources), name)));
  }
  return map;
}

// Composition goes mapping by mapping: a receiver of one mapping, with the
// same tables, gives what the large receiver must give at that mapping.
std::vector<Mapping> composeOneByOne(const SourceMap& receiver, SourceMap& earlier) {
  std::vector<Mapping> result;
  for (const Mapping& mapping : receiver.mappingLines().all()) {
    SourceMap single;
    for (const std::string& source : receiver.sources()) single.internSource(source);
    for (const std::string& name : receiver.names()) single.internName(name);
    single.appendMapping(0, mapping);
    composeWith(single, earlier);
    result.push_back(single.mappingLines().all()[0]);
  }
  return result;
}

TEST(ComposeWith, ALargeReceiverIsComposedMappingByMapping) {
  const SourceMap receiver = largeMap(1, 300, pool::kComposeMappings + 20'000, 2000, 3, 4);
  SourceMap earlier = largeMap(2, 2000, 60'000, 900, 5, 6);
  ASSERT_FALSE(earlier.mappingLines().allSorted());
  SourceMap reference = earlier;
  const std::vector<Mapping> expected = composeOneByOne(receiver, reference);

  SourceMap composed = receiver;
  composeWith(composed, earlier);
  EXPECT_TRUE(std::ranges::equal(composed.mappingLines().all(), expected));
  // The line structure and order flags are the receiver's.
  for (std::size_t line = 0; line < receiver.mappingLines().size(); ++line) {
    EXPECT_EQ(composed.mappingLines()[line].isSorted, receiver.mappingLines()[line].isSorted);
    EXPECT_EQ(composed.mappingLines().lineEnd(line), receiver.mappingLines().lineEnd(line));
  }
}

TEST(ComposeChain, LargeChainsAgreeWithThePairwiseFold) {
  // Three maps with sources that stay as they are (the linear fold) and two
  // (composed pair by pair), each receiver large enough for the pool.
  for (const std::size_t length : {2u, 3u, 4u}) {
    std::vector<SourceMap> chain;
    for (std::size_t k = 0; k < length; ++k) {
      chain.push_back(largeMap(10 + static_cast<std::uint32_t>(k), 400,
                               pool::kComposeMappings + 10'000, 400, 3, 3));
    }
    SourceMap expected = foldPairwise(chain);
    const SourceMap folded = composeChain(std::move(chain));
    EXPECT_EQ(folded.sources(), expected.sources());
    EXPECT_EQ(folded.names(), expected.names());
    EXPECT_EQ(folded.mappingLines(), expected.mappingLines()) << "length " << length;
  }
}

}  // namespace
}  // namespace sourcemap
