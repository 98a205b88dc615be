#include "compose_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "encode.h"
#include "remap_decode.h"
#include "source_map.h"

namespace sourcemap {
namespace {

MappingLines decode(std::string_view text, std::uint32_t sources, std::uint32_t names) {
  auto lines = remap::decodeMappings(text, sources, names);
  EXPECT_TRUE(lines.has_value()) << text;
  return lines ? std::move(*lines) : MappingLines();
}

struct Segment {
  std::uint32_t column;
  std::int64_t source;  // -1: none
  std::uint32_t line = 0;
  std::uint32_t originalColumn = 0;
  std::int64_t name = -1;
  friend bool operator==(const Segment&, const Segment&) = default;
};

std::vector<Segment> lineOf(const TreeResult& result, std::size_t line) {
  std::vector<Segment> out;
  for (const Mapping& m : result.lines.mappingsOf(line)) {
    out.push_back({m.generatedColumn, m.hasOriginal() ? std::int64_t{m.source} : -1, m.originalLine,
                   m.originalColumn, m.hasName() ? std::int64_t{m.name} : -1});
  }
  return out;
}

// A root over one child map over one original: the child's line 0 holds
// columns 0, 4, 4 (to columns 1, 2, 3) and 8 (a sourceless segment).
TEST(ComposeTree, LooksUpAsRemappingDoes) {
  // Root segments at columns 0..5 look up child columns 0, 2, 4, 6, 8 and -
  // one on child line 1, which is empty.
  MappingLines root = decode("AAAA,CAAE,CAAE,CAAE,CAAE,CACF", 1, 0);
  MappingLines child = decode("AAAC,IAAC,AAAC,I", 1, 0);
  const std::vector<TreeChild> rootChildren = {0 + 1};
  const std::vector<TreeChild> childChildren = {originalChild(0)};
  std::vector<TreeNode> nodes = {{&root, {}, rootChildren}, {&child, {}, childChildren}};
  const std::vector<TreeOriginal> originals = {{"a.ts", "text", false}};
  const TreeResult result = composeTree(nodes, originals, RuleSet::Remapping);
  // Column 4 takes the first of its two segments, 6 the last one before it;
  // 8 is sourceless, and the segment after it looks into an empty line and is dropped.
  const std::vector<Segment> expected = {
      {0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 2}, {3, 0, 0, 3}, {4, -1}};
  // Column 1 repeats column 0's position and is left out.
  const std::vector<Segment> kept = {expected[0], expected[2], expected[3], expected[4]};
  EXPECT_EQ(lineOf(result, 0), kept);
  EXPECT_EQ(result.sources, std::vector<std::string_view>{"a.ts"});
  ASSERT_EQ(result.sourcesContent.size(), 1u);
  EXPECT_EQ(result.sourcesContent[0], std::optional<std::string_view>("text"));
}

TEST(ComposeTree, CarriesNamesAndTablesInOrderOfUse) {
  // The root names all four segments "outer"; the child names the second
  // one's position "" (which takes the name away) and the third one's
  // "inner"; the fourth leads straight to an original and keeps "outer".
  MappingLines root = decode("AAAAA,CAACA,CAACA,CCAAA", 2, 2);
  MappingLines child = decode("AAAA,CAAEA,CAACC", 1, 2);
  const std::vector<std::string_view> rootNames = {"outer", "second"};
  const std::vector<std::string_view> childNames = {"", "inner"};
  const std::vector<TreeChild> rootChildren = {1, originalChild(1)};
  const std::vector<TreeChild> childChildren = {originalChild(0)};
  std::vector<TreeNode> nodes = {{&root, rootNames, rootChildren},
                                 {&child, childNames, childChildren}};
  const std::vector<TreeOriginal> originals = {{"b.ts", std::nullopt, true},
                                               {"a.ts", std::nullopt, false}};
  const TreeResult result = composeTree(nodes, originals, RuleSet::Remapping);
  const std::vector<Segment> expected = {
      {0, 0, 0, 0, 0}, {1, 0, 0, 2, -1}, {2, 0, 0, 3, 1}, {3, 1, 0, 2, 0}};
  EXPECT_EQ(lineOf(result, 0), expected);
  EXPECT_EQ(result.names, (std::vector<std::string_view>{"outer", "inner"}));
  EXPECT_EQ(result.sources, (std::vector<std::string_view>{"b.ts", "a.ts"}));
  EXPECT_EQ(result.ignoreList, std::vector<std::uint32_t>{0});
}

TEST(ComposeTree, LeavesOutSourcelessSegmentsThatTellNothing) {
  // Sourceless at the line's start, then a sourced one, then two sourceless.
  MappingLines root = decode("A,CAAA,C,C", 1, 0);
  const std::vector<TreeChild> children = {originalChild(0)};
  std::vector<TreeNode> nodes = {{&root, {}, children}};
  const std::vector<TreeOriginal> originals = {{"a.ts", std::nullopt, false}};
  const TreeResult result = composeTree(nodes, originals, RuleSet::Remapping);
  EXPECT_EQ(lineOf(result, 0), (std::vector<Segment>{{1, 0}, {2, -1}}));
}

TEST(ComposeTree, TreatsAnEmptySourceAsNoneButListsItWhenIgnored) {
  MappingLines root = decode("AAAA,CAAC", 1, 0);
  const std::vector<TreeChild> children = {originalChild(0)};
  std::vector<TreeNode> nodes = {{&root, {}, children}};
  const std::vector<TreeOriginal> originals = {{"", "content", true}};
  const TreeResult result = composeTree(nodes, originals, RuleSet::Remapping);
  EXPECT_TRUE(result.lines.empty());
  EXPECT_EQ(result.sources, std::vector<std::string_view>{""});
  EXPECT_EQ(result.sourcesContent, std::vector<std::optional<std::string_view>>{std::nullopt});
  EXPECT_EQ(result.ignoreList, std::vector<std::uint32_t>{0});
}

// The result is written into the root's own arrays unless another node reads
// them: both ways must give the same segments and line ends, also where
// segments are dropped, lines end up empty in between and a large root is
// traced on the pool first.
TEST(ComposeTree, RewritesTheRootInPlaceAsIntoNewArrays) {
  // A child whose line 0 has a segment at column 2 only and whose line 1 is
  // sourceless: root segments at column 0 of child line 0 and any on child
  // line 1 or 2 find nothing or nothing with a source.
  const std::string child = "EAAA;A;;";
  std::string large;
  for (int line = 0; line < 300; ++line) {
    if (line > 0) large += ';';
    if (line % 7 == 3) continue;  // an empty root line
    for (int s = 0; s < 150; ++s) {
      if (s > 0) large += ',';
      // Columns 0, 2, 4, ...; original lines 0, 0, 1, 0, 0, 1, ... (back to 0
      // at each line's start), original columns growing by 2 at every other.
      large += s == 0 ? "A" : "E";
      large += s % 3 == 2 ? "AC" : (s % 3 == 0 && (s > 0 || line > 0) ? "AD" : "AA");
      large += s % 2 == 0 ? "A" : "E";
    }
  }
  struct Case {
    std::string_view what;
    std::string root;
  };
  const Case cases[] = {
      {"dropped at a line's start, kept after", "AAAA,CAAE,CACF;;AADE,CACA"},
      {"a first line left empty", "AAAA;AAAE,CAAE"},
      {"every segment dropped", "AACA,CAAA;AACA"},
      {"a root traced on the pool", large},
  };
  for (const Case& c : cases) {
    const std::vector<TreeChild> rootChildren = {1};
    const std::vector<TreeChild> childChildren = {originalChild(0)};
    const std::vector<TreeOriginal> originals = {{"a.ts", std::nullopt, false}};
    MappingLines inPlaceRoot = decode(c.root, 1, 0);
    MappingLines inPlaceChild = decode(child, 1, 0);
    std::vector<TreeNode> inPlace = {{&inPlaceRoot, {}, rootChildren},
                                     {&inPlaceChild, {}, childChildren}};
    const TreeResult rewritten = composeTree(inPlace, originals, RuleSet::Remapping);
    // A third node that no source leads to reads the root's lines: they are
    // then left as they are and the result gets arrays of its own.
    MappingLines sharedRoot = decode(c.root, 1, 0);
    MappingLines sharedChild = decode(child, 1, 0);
    std::vector<TreeNode> shared = {{&sharedRoot, {}, rootChildren},
                                    {&sharedChild, {}, childChildren},
                                    {&sharedRoot, {}, childChildren}};
    const TreeResult fresh = composeTree(shared, originals, RuleSet::Remapping);
    EXPECT_EQ(sharedRoot, decode(c.root, 1, 0)) << c.what;
    ASSERT_EQ(rewritten.lines.size(), fresh.lines.size()) << c.what;
    EXPECT_EQ(rewritten.lines.lineEnds().size(), fresh.lines.lineEnds().size()) << c.what;
    for (std::size_t line = 0; line < fresh.lines.size(); ++line) {
      EXPECT_EQ(lineOf(rewritten, line), lineOf(fresh, line)) << c.what << ", line " << line;
    }
  }
  // The first case by hand: column 0 looks up child column 0 (nothing before
  // its first segment: dropped), column 1 finds column 2, column 2 the
  // sourceless line 1; on root line 2, column 0 finds column 2 and column 1
  // the sourceless line again.
  MappingLines root = decode(cases[0].root, 1, 0);
  MappingLines childLines = decode(child, 1, 0);
  const std::vector<TreeChild> rootChildren = {1};
  const std::vector<TreeChild> childChildren = {originalChild(0)};
  std::vector<TreeNode> nodes = {{&root, {}, rootChildren}, {&childLines, {}, childChildren}};
  const std::vector<TreeOriginal> originals = {{"a.ts", std::nullopt, false}};
  const TreeResult result = composeTree(nodes, originals, RuleSet::Remapping);
  ASSERT_EQ(result.lines.size(), 3u);
  EXPECT_EQ(lineOf(result, 0), (std::vector<Segment>{{1, 0, 0, 0}, {2, -1}}));
  EXPECT_EQ(lineOf(result, 1), std::vector<Segment>{});
  EXPECT_EQ(lineOf(result, 2), (std::vector<Segment>{{0, 0, 0, 0}, {1, -1}}));
}

// A tree made up from a seed: a root over a child map and originals, with
// names (some empty), repeated positions, sourceless segments, positions
// the child has no line for, an ignored original with an empty source and
// two originals with the same path and other contents.
struct MadeTree {
  MappingLines root, child;
  std::vector<std::string_view> rootNames = {"r0", "", "r2", "shared"};
  std::vector<std::string_view> childNames = {"c0", "shared", "", "c3"};
  std::vector<TreeChild> rootChildren = {1, originalChild(2), originalChild(3), originalChild(4)};
  std::vector<TreeChild> childChildren = {originalChild(0), originalChild(1)};
  std::vector<TreeOriginal> originals = {{"a.ts", "A", false},
                                         {"b.ts", std::nullopt, true},
                                         {"c.ts", "C", true},
                                         {"", "E", true},
                                         {"a.ts", "A2", false}};

  // `lines` root lines of `perLine` segments after `emptyFirst` empty ones;
  // the last `lost` lines lead only where the child has no line.
  MadeTree(std::uint32_t seed, std::uint32_t emptyFirst, std::uint32_t lines, std::uint32_t perLine,
           std::uint32_t lost) {
    std::uint32_t state = seed;
    const auto next = [&](std::uint32_t below) {
      state = state * 1664525u + 1013904223u;
      return (state >> 8) % below;
    };
    for (std::uint32_t line = 0; line < 10; ++line) {
      for (std::uint32_t s = 0; s < 20; ++s) {
        Mapping m = Mapping::generatedOnly(3 * s);
        if (next(10) != 0) {
          m.source = next(2);
          m.originalLine = next(30);
          m.originalColumn = next(40);
          if (next(2) == 0) m.name = next(4);
        }
        child.append(line, m);
      }
    }
    Mapping previous = Mapping::generatedOnly(0);
    for (std::uint32_t line = 0; line < lines; ++line) {
      for (std::uint32_t s = 0; s < perLine; ++s) {
        Mapping m = Mapping::generatedOnly(2 * s);
        const std::uint32_t kind = next(10);
        if (kind >= 4 && previous.hasOriginal()) {
          m = previous;  // a repeat, at the next column
          m.generatedColumn = 2 * s;
        } else if (kind != 0) {
          m.source = next(4);
          m.originalLine = line + lost >= lines ? 50 : next(12);
          m.originalColumn = next(64);
          if (next(3) != 0) m.name = next(4);
        }
        root.append(emptyFirst + line, m);
        previous = m;
      }
    }
  }

  TreeResult compose(TreeBuild build) {
    std::vector<TreeNode> nodes = {{&root, rootNames, rootChildren},
                                   {&child, childNames, childChildren}};
    return composeTree(nodes, originals, RuleSet::Remapping, build);
  }
};

// The result built on the pool from ranges of the root's segments is the
// one the builder on one thread makes: same segments in the same lines, same
// tables in the same order, same contents and ignoreList.
TEST(ComposeTree, BuildsOnThePoolAsOnOneThread) {
  struct Case {
    std::string_view what;
    std::uint32_t emptyFirst, lines, perLine, lost;
  };
  const Case cases[] = {
      {"a small root, one range", 0, 6, 20, 0},
      {"many short lines, ranges ending inside lines", 0, 400, 150, 0},
      {"one long line", 0, 1, 50000, 0},
      {"empty lines first, the last ones dropped", 7, 120, 333, 30},
      {"every segment dropped", 0, 50, 1000, 50},
  };
  std::uint32_t seed = 1;
  for (const Case& c : cases) {
    MadeTree one(seed, c.emptyFirst, c.lines, c.perLine, c.lost);
    MadeTree pooled(seed++, c.emptyFirst, c.lines, c.perLine, c.lost);
    const TreeResult expected = one.compose(TreeBuild::OnOneThread);
    const TreeResult result = pooled.compose(TreeBuild::OnPool);
    ASSERT_EQ(result.lines.size(), expected.lines.size()) << c.what;
    for (std::size_t line = 0; line < expected.lines.size(); ++line) {
      ASSERT_EQ(lineOf(result, line), lineOf(expected, line)) << c.what << ", line " << line;
    }
    EXPECT_EQ(result.sources, expected.sources) << c.what;
    EXPECT_EQ(result.sourcesContent, expected.sourcesContent) << c.what;
    EXPECT_EQ(result.contentWritten, expected.contentWritten) << c.what;
    EXPECT_EQ(result.names, expected.names) << c.what;
    EXPECT_EQ(result.ignoreList, expected.ignoreList) << c.what;
    // What is checked is there to be checked: the lists are not all empty
    // but where every segment is dropped.
    if (c.lost < c.lines) {
      EXPECT_FALSE(expected.lines.empty()) << c.what;
      EXPECT_EQ(expected.sources.size(), 4u) << c.what;
      EXPECT_FALSE(expected.names.empty()) << c.what;
    }
  }
}

std::string encoded(MappingLines lines) {
  SourceMap map;
  map.mappingLines() = std::move(lines);
  return encodeMappings(map);
}

// A root read once from its text gives what composeTree gives for its
// decoded lines: the same mappings, written as encodeMappings writes them,
// and the same tables; also into a result kept from an earlier call.
TEST(ComposeTree, ComposesARootReadFromItsTextAsItsLines) {
  struct Case {
    std::string_view what;
    std::uint32_t emptyFirst, lines, perLine, lost;
  };
  const Case cases[] = {
      {"a small root", 0, 6, 20, 0},
      {"empty lines first, the last ones dropped", 7, 40, 33, 10},
      {"every segment dropped", 0, 5, 30, 5},
      {"one line", 0, 1, 200, 0},
  };
  TreeText kept;
  std::uint32_t seed = 7;
  for (const Case& c : cases) {
    MadeTree made(seed, c.emptyFirst, c.lines, c.perLine, c.lost);
    MadeTree general(seed++, c.emptyFirst, c.lines, c.perLine, c.lost);
    const std::string rootText = encoded(std::move(made.root));
    std::vector<TreeNode> nodes = {{nullptr, made.rootNames, made.rootChildren},
                                   {&made.child, made.childNames, made.childChildren}};
    ASSERT_TRUE(composeTreeText(rootText, nodes, made.originals, kept)) << c.what;
    TreeResult expected = general.compose(TreeBuild::OnOneThread);
    EXPECT_EQ(kept.mappings, encoded(std::move(expected.lines))) << c.what;
    EXPECT_EQ(kept.sources, expected.sources) << c.what;
    EXPECT_EQ(kept.sourcesContent, expected.sourcesContent) << c.what;
    EXPECT_EQ(kept.contentWritten, expected.contentWritten) << c.what;
    EXPECT_EQ(kept.names, expected.names) << c.what;
    EXPECT_EQ(kept.ignoreList, expected.ignoreList) << c.what;
    if (c.lost < c.lines) {
      EXPECT_FALSE(kept.mappings.empty()) << c.what;
      EXPECT_FALSE(kept.names.empty()) << c.what;
    }
  }
  // The texts of the hand-made trees above, over a child with an empty line.
  for (const std::string_view root : {"AAAA,CAAE,CACF;;AADE,CACA", "AAAA;AAAE,CAAE", "AACA;AACA",
                                      "A,CAAA,C,C;;AAAA,AAAA,AAAA,CAAA"}) {
    MappingLines child = decode("EAAA,CAAC;A;;EAAA", 1, 0);
    MappingLines childAgain = decode("EAAA,CAAC;A;;EAAA", 1, 0);
    MappingLines rootLines = decode(root, 1, 0);
    const std::vector<TreeChild> rootChildren = {1};
    const std::vector<TreeChild> childChildren = {originalChild(0)};
    const std::vector<TreeOriginal> originals = {{"a.ts", "text", false}};
    std::vector<TreeNode> nodes = {{nullptr, {}, rootChildren}, {&child, {}, childChildren}};
    ASSERT_TRUE(composeTreeText(root, nodes, originals, kept)) << root;
    std::vector<TreeNode> decoded = {{&rootLines, {}, rootChildren},
                                     {&childAgain, {}, childChildren}};
    TreeResult expected = composeTree(decoded, originals, RuleSet::Remapping);
    EXPECT_EQ(kept.mappings, encoded(std::move(expected.lines))) << root;
    EXPECT_EQ(kept.sources, expected.sources) << root;
  }
}

// Where the root's text has a fault or a line out of order, or a node leads
// back to the root, the text is refused: the general way decodes (and sorts,
// or reports) it.
TEST(ComposeTree, RefusesARootTextItCannotReadInOrder) {
  const std::vector<TreeOriginal> originals = {{"a.ts", std::nullopt, false}};
  const std::vector<TreeChild> toOriginal = {originalChild(0)};
  TreeText out;
  for (const std::string_view root :
       {"CAAA,DAAA", "AAAA;EAAA,DAAA", "AAAA,,CAAA", "AAAA,CCAA", "AAAAC", "AA", "A,-A", "AAAA!"}) {
    std::vector<TreeNode> nodes = {{nullptr, {}, toOriginal}};
    EXPECT_FALSE(composeTreeText(root, nodes, originals, out)) << root;
  }
  MappingLines child = decode("AAAA", 1, 0);
  const std::vector<TreeChild> toChild = {1};
  const std::vector<TreeChild> toRoot = {0};
  std::vector<TreeNode> nodes = {{nullptr, {}, toChild}, {&child, {}, toRoot}};
  EXPECT_FALSE(composeTreeText("AAAA", nodes, originals, out));
  // The same texts in order are read.
  std::vector<TreeNode> plain = {{nullptr, {}, toOriginal}};
  EXPECT_TRUE(composeTreeText("AAAA,CAAC", plain, originals, out));
  EXPECT_EQ(out.mappings, "AAAA,CAAC");
}

}  // namespace
}  // namespace sourcemap
