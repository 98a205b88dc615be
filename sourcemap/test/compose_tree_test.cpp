#include "compose_tree.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "remap_decode.h"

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

}  // namespace
}  // namespace sourcemap
