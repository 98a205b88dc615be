/*
 * Runs the map reader over small JSON texts with a single merge option switched on and, for
 * contrast, with default options. acceptedWith returns the record of a text that must parse;
 * expectRefusalsWith takes rows of text, expected words, line and column. Both count from 1: a
 * number or string that is refused is placed at its last byte, an array or object at its opening
 * bracket, and a key at its closing quote.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "parse_checks.h"

// What the reader does for the merge's options: the keys they read beyond
// the six, and the value they leave unread.

namespace core {
namespace {

using namespace test;

TEST(ReadMapRecordWithOptions, FileIsReadOnlyWhenAskedFor) {
  const MergeOptions withFile{.file = true};
  struct Case {
    std::string text;
    std::optional<std::string> file;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"mappings":"","file":"out.js"})", "out.js"},
           {R"({"file":"d\u00e9j\u00e0.js","mappings":""})", "d\xc3\xa9j\xc3\xa0.js"},
           {R"({"mappings":"","file":null})", std::nullopt},
           {R"({"mappings":""})", std::nullopt},
           {R"(["",null,null,null,null,null])", std::nullopt},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(acceptedWith(c.text, withFile).file, c.file);
    EXPECT_EQ(acceptedWith(c.text, {}).file, std::nullopt);
  }
  // Without the option the key is skipped whatever it holds, as before.
  EXPECT_EQ(acceptedWith(R"({"mappings":"","file":1,"file":[]})", {}).file, std::nullopt);
  expectRefusalsWith(
      withFile,
      {
          {R"({"mappings":"","file":1})", "invalid type: integer `1`, expected a string", 1, 23},
          {R"({"mappings":"","file":["a"]})", "invalid type: sequence, expected a string", 1, 23},
          {R"({"file":"a","mappings":"","file":"b"})", "duplicate field `file`", 1, 32},
      });
}

// With both keys present `ignoreList` wins, even when it comes last; `x_google_ignoreList` counts
// when the other is missing or null. The order of the indices is kept, as [1,0] shows, and an
// empty list stays distinct from no list.
TEST(ReadMapRecordWithOptions, IgnoreListsAreReadOnlyWhenAskedForAndMustNameSources) {
  const MergeOptions withIgnored{.ignoreList = true};
  using Indices = std::optional<std::vector<std::uint32_t>>;
  struct Case {
    std::string text;
    Indices ignored;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"mappings":"","sources":["a","b"],"ignoreList":[1]})", Indices{{1}}},
           // The indices are checked once `sources` is known, wherever it is.
           {R"({"ignoreList":[1,0],"sources":["a","b"],"mappings":""})", Indices{{1, 0}}},
           {R"({"mappings":"","sources":["a"],"x_google_ignoreList":[0]})", Indices{{0}}},
           {R"({"mappings":"","sources":["a","b"],"x_google_ignoreList":[0],"ignoreList":[1]})",
            Indices{{1}}},
           {R"({"mappings":"","sources":["a"],"ignoreList":null,"x_google_ignoreList":[0]})",
            Indices{{0}}},
           {R"({"mappings":"","sources":["a"],"ignoreList":[]})",
            Indices{std::vector<std::uint32_t>{}}},
           {R"({"mappings":"","sources":["a"]})", std::nullopt},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(acceptedWith(c.text, withIgnored).ignoreList, c.ignored);
    EXPECT_EQ(acceptedWith(c.text, {}).ignoreList, std::nullopt);
  }
  // Without the option the keys are skipped whatever they hold, as before.
  EXPECT_EQ(acceptedWith(R"({"mappings":"","ignoreList":[9],"ignoreList":{}})", {}).ignoreList,
            std::nullopt);
  // The value after this prefix starts at column 49, and the columns below follow from that: in
  // [0,2] the bracket is at 49, 0 at 50, the comma at 51 and the refused 2 at 52.
  const std::string prefix = R"({"mappings":"","sources":["a","b"],"ignoreList":)";  // 48 bytes
  const std::string expected = "an index into `sources`";
  // An index must be below the number of sources, so with two sources 1 is the last valid one, and
  // without `sources` not even 0 passes. The bound is tested late, yet the fault is still placed
  // at the index itself. 4294967295, the largest 32-bit value, is refused with the general words,
  // which name no length.
  expectRefusalsWith(
      withIgnored,
      {
          {prefix + "[0,2]}",
           "invalid value: integer `2`, expected an index below 2 (the length of `sources`)", 1,
           52},
          {R"({"mappings":"","ignoreList":[0]})",
           "invalid value: integer `0`, expected an index below 0 (the length of `sources`)", 1,
           30},
          {prefix + "[-1]}", "invalid type: integer `-1`, expected " + expected, 1, 51},
          {prefix + "[0.5]}", "invalid type: floating point `0.5`, expected " + expected, 1, 52},
          {prefix + "[4294967295]}", "invalid value: integer `4294967295`, expected " + expected, 1,
           59},
          {prefix + "[\"0\"]}", "invalid type: string \"0\", expected " + expected, 1, 52},
          {prefix + "{}}", "invalid type: map, expected a sequence", 1, 49},
          {prefix + "[],\"ignoreList\":[]}", "duplicate field `ignoreList`", 1, 63},
      });
}

// The limit is on root length times number of sources: 32768 bytes for 8192 sources is exactly
// 2^28, so 8193 sources are one root too many, while 64 sources need only 2 MiB.
TEST(ReadMapRecordWithOptions, RootsAreReadOnlyWhenAskedForAndBoundedInAll) {
  const MergeOptions withRoot{.sourceRoot = true};
  // A root is copied into every source, up to 2^28 bytes of roots in all.
  const auto rooted = [](std::size_t rootSize, std::size_t sources) {
    std::string text =
        R"({"sourceRoot":")" + std::string(rootSize, 'r') + R"(","mappings":"","sources":[)";
    for (std::size_t i = 0; i < sources; ++i) text += i ? ",\"s\"" : "\"s\"";
    return text + "]}";
  };
  EXPECT_EQ(acceptedWith(rooted(1 << 15, 64), withRoot).sources->size(), 64u);
  // The fault is placed at the closing quote of the `sourceRoot` key, column 13, though it can be
  // known only once the sources after it are counted.
  expectRefusalsWith(withRoot, {{rooted(1 << 15, (1 << 13) + 1),
                                 "a `sourceRoot` of 32768 bytes for 8193 sources: more than "
                                 "268435456 bytes of roots in all",
                                 1, 13}});
  EXPECT_TRUE(acceptedWith(rooted(1 << 15, (1 << 13) + 1), {}).sources.has_value());
  EXPECT_EQ(acceptedWith(R"({"mappings":"","sourceRoot":7,"sourceRoot":7})", {}).sourceRoot,
            std::nullopt);
  expectRefusalsWith(withRoot, {
                                   {R"({"mappings":"","sourceRoot":7})",
                                    "invalid type: integer `7`, expected a string", 1, 29},
                                   {R"({"sourceRoot":"","sourceRoot":"","mappings":""})",
                                    "duplicate field `sourceRoot`", 1, 29},
                               });
}

TEST(ReadMapRecordWithOptions, SourcesAreResolvedAgainstTheRootOnlyWhenAskedFor) {
  const MergeOptions withRoot{.sourceRoot = true};
  using Sources = std::vector<std::optional<std::string_view>>;
  struct Case {
    std::string text;
    Sources resolved;
  };
  for (const Case& c : std::vector<Case>{
           // Wherever the root is, and with null entries kept in place.
           {R"({"sourceRoot":"lib/","mappings":"","sources":["a.ts",null,"b\u002fc.ts"]})",
            Sources{"lib/a.ts", std::nullopt, "lib/b/c.ts"}},
           {R"({"mappings":"","sources":["a.ts"],"sourceRoot":"https:\/\/example.com\/src"})",
            Sources{"https://example.com/src/a.ts"}},
           {R"({"mappings":"","sources":["a.ts"],"sourceRoot":""})", Sources{"a.ts"}},
           {R"({"mappings":"","sources":["a.ts"],"sourceRoot":null})", Sources{"a.ts"}},
       }) {
    SCOPED_TRACE(c.text);
    // The record is kept in a variable because its sources are views into storage it holds; taken
    // from a temporary, they would dangle by the next statement.
    const MapRecord record = acceptedWith(c.text, withRoot);
    ASSERT_TRUE(record.sources.has_value());
    EXPECT_EQ(*record.sources, c.resolved);
    const MapRecord plain = acceptedWith(c.text, {});
    EXPECT_EQ(plain.sources->front(), "a.ts");
  }
  EXPECT_FALSE(acceptedWith(R"({"mappings":"","sourceRoot":"lib/"})", withRoot).sources);
}

// The second section gives `map` before `offset` and `column` before `line`, with unknown keys in
// both objects, so the order of keys must not matter and extra ones must be skipped. The outer
// record has no sources of its own; they belong to the maps in the sections.
TEST(ReadMapRecordWithOptions, IndexMapsAreReadOnlyWhenAskedFor) {
  const MergeOptions withIndex{.indexMaps = true};
  const std::string text =
      R"({"version":3,"file":"all.js","sections":[)"
      R"({"offset":{"line":0,"column":0},"map":{"mappings":"AAAA","sources":["a.js"]}},)"
      "\n"
      R"({"map":{"mappings":"AACA","sources":["b.js"],"x":[[1]]},"offset":{"column":7,"line":2,"z":0}}]})";
  const MapRecord record = acceptedWith(text, withIndex);
  ASSERT_EQ(record.sections.size(), 2u);
  EXPECT_FALSE(record.sources.has_value());
  EXPECT_EQ(record.sections[0].map.mappings, "AAAA");
  EXPECT_EQ((std::pair{record.sections[1].line, record.sections[1].column}), (std::pair{2u, 7u}));
  EXPECT_EQ(record.sections[1].map.sources->front(), "b.js");
  // The place of a section is where its offset starts.
  EXPECT_EQ((std::pair{record.sections[0].placeLine, record.sections[0].placeColumn}),
            (std::pair{std::size_t{1}, std::size_t{52}}));
  EXPECT_EQ((std::pair{record.sections[1].placeLine, record.sections[1].placeColumn}),
            (std::pair{std::size_t{2}, std::size_t{66}}));
  // An empty list of sections is an index map of nothing; null is no index map.
  EXPECT_TRUE(acceptedWith(R"({"sections":[]})", withIndex).isIndexMap());
  EXPECT_FALSE(acceptedWith(R"({"sections":null,"mappings":""})", withIndex).isIndexMap());
  // Without the option an index map is what it always was: a map without mappings.
  expectRefusalsWith({}, {{text, "missing field `mappings`", 2, 95}});

  // A section after this starts at column 14, its key `offset` ends at 22 and the offset object
  // opens at 24; the columns below count on from there.
  const std::string head = R"({"sections":[)";  // 13 bytes
  const std::string map = R"("map":{"mappings":""})";
  // Misplaced keys are faulted at their closing quote, missing ones at the brace that closes the
  // object lacking them. A line meets two bounds: -1 fails the one shared with columns, while
  // 4194304 passes that and fails its own, 2^22. `mappings` beside `sections` is refused at its
  // own key, column 11, although only the later `sections` makes it wrong.
  expectRefusalsWith(
      withIndex,
      {
          {head + R"({"offset":{"line":0,"column":0},"map":{"sections":[]}}]})",
           "an index map in a section: index maps do not nest", 1, 62},
          {head + R"({"offset":{"line":0,"column":0},"url":"a.js.map"}]})",
           "a section with a `url`: only sections that hold their `map` are read", 1, 50},
          {head + "{" + map + "}]}", "missing field `offset`", 1, 36},
          {head + R"({"offset":{"line":0,"column":0}}]})", "missing field `map`", 1, 45},
          {head + R"({"offset":{"line":0},)" + map + "}]}", "missing field `column`", 1, 33},
          {head + R"({"offset":{"line":-1,"column":0},)" + map + "}]}",
           "invalid type: integer `-1`, expected a position below 4294967295", 1, 33},
          {head + R"({"offset":{"line":0,"column":4294967295},)" + map + "}]}",
           "invalid value: integer `4294967295`, expected a position below 4294967295", 1, 52},
          {head + R"({"offset":[0,0],)" + map + "}]}", "invalid type: sequence, expected an offset",
           1, 24},
          {head + R"({"offset":{"line":4194304,"column":0},)" + map + "}]}",
           "invalid value: integer `4194304`, expected a line below 4194304", 1, 38},
          {head + R"({"offset":{"line":0,"line":0},)" + map + "}]}", "duplicate field `line`", 1,
           39},
          {head + R"({"offset":{"line":0,"column":0},"map":[]}]})",
           "invalid type: sequence, expected struct VlqMap", 1, 52},
          {head + "7]}", "invalid type: integer `7`, expected a section", 1, 14},
          {R"({"sections":{}})", "invalid type: map, expected a sequence", 1, 13},
          {R"({"mappings":"","sections":[],"sources":[]})",
           "field `mappings` in an index map, beside `sections`", 1, 11},
          {R"({"sections":[],"names":[]})", "field `names` in an index map, beside `sections`", 1,
           22},
          // A null `sections` is none: the map needs its mappings.
          {R"({"sections":null})", "missing field `mappings`", 1, 17},
          {head + R"({"offset":{"line":0,"column":0},"map":{"mappings":1}}]})",
           "invalid type: integer `1`, expected a string", 1, 64},
      });
}

}  // namespace
}  // namespace core
