#include "source_map_json.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace core {
namespace {

using sourcemap::Mapping;
using sourcemap::OriginalPosition;
using sourcemap::SourceMap;

constexpr std::string_view kEmptyMapJson =
    R"({"version":3,"mappings":"","names":[],"sources":[],"sourcesContent":[],"file":null})";

TEST(WriteSourceMapJson, EmptyMap) {
  SourceMap map;
  EXPECT_EQ(writeSourceMapJson(map), kEmptyMapJson);
}

TEST(WriteSourceMapJson, OneNamedMapping) {
  SourceMap map;
  map.internSource("a.js");
  ASSERT_TRUE(map.storeSourceContent(0, "x"));
  map.internName("foo");
  map.lineAt(0).appendMapping(Mapping::withOriginal(0, OriginalPosition{0, 0, 0, 0}));
  EXPECT_EQ(writeSourceMapJson(map),
            R"({"version":3,"mappings":"AAAAA","names":["foo"],"sources":["a.js"],)"
            R"("sourcesContent":["x"],"file":null})");
}

TEST(WriteSourceMapJson, EscapesOnlyQuotesBackslashesAndControlBytes) {
  SourceMap map;
  map.internSource("dir/\"q\".js");
  const std::string content = std::string("\"\\\t\n\x01/\xc3\xa9\x7f\b\f\r\x1f") + '\0' + "end";
  ASSERT_TRUE(map.storeSourceContent(0, content));
  EXPECT_EQ(writeSourceMapJson(map),
            R"({"version":3,"mappings":"","names":[],"sources":["dir/\"q\".js"],)"
            "\"sourcesContent\":[\"\\\"\\\\\\t\\n\\u0001/\xc3\xa9\x7f\\b\\f\\r\\u001f\\u0000end\"],"
            "\"file\":null}");
}

// A plain reference escaper, byte by byte.
std::string escapedByHand(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char unicode[7];
          std::snprintf(unicode, sizeof unicode, "\\u%04x", c);
          out += unicode;
        } else {
          out.push_back(ch);
        }
    }
  }
  return out;
}

TEST(WriteSourceMapJson, LargeContentsAreWrittenInPiecesThatJoinExactly) {
  // Several MB, with escapes of every width on and around the boundaries of
  // the pieces that large texts are cut into.
  std::string content(3 * 1024 * 1024 + 77, 'a');
  const char specials[] = {'"', '\\', '\n', '\t', '\x01', '\x1f'};
  for (std::size_t boundary = 1 << 18; boundary < content.size(); boundary += 1 << 18) {
    for (std::size_t k = 0; k < 6; ++k) content[boundary - 3 + k] = specials[k];
  }
  for (std::size_t i = 0; i < content.size(); i += 997) content[i] = specials[i % 6];
  SourceMap map;
  map.internSource("big.js");
  map.internSource("small.js");
  ASSERT_TRUE(map.storeSourceContent(0, content));
  ASSERT_TRUE(map.storeSourceContent(1, "\"x\""));
  EXPECT_EQ(writeSourceMapJson(map),
            R"({"version":3,"mappings":"","names":[],"sources":["big.js","small.js"],)"
            R"("sourcesContent":[")" +
                escapedByHand(content) + R"(","\"x\""],"file":null})");
}

TEST(WriteSourceMapJson, ContentsListedAsHeldAndRootNeverWritten) {
  SourceMap map("/project/root");
  map.internSource("a.js");
  map.internSource("b.js");
  ASSERT_TRUE(map.storeSourceContent(0, ""));
  EXPECT_EQ(writeSourceMapJson(map),
            R"({"version":3,"mappings":"","names":[],"sources":["a.js","b.js"],)"
            R"("sourcesContent":[""],"file":null})");
}

TEST(WriteSourceMapJson, SortsTheLinesAndWritesTheMapAsItIsAtEachCall) {
  SourceMap map;
  map.lineAt(0).appendMapping(Mapping::generatedOnly(4));
  map.lineAt(0).appendMapping(Mapping::generatedOnly(2));
  EXPECT_EQ(writeSourceMapJson(map),
            R"({"version":3,"mappings":"E,E","names":[],"sources":[],"sourcesContent":[],)"
            R"("file":null})");
  EXPECT_TRUE(map.mappingLines()[0].isSorted);

  // A later change to the map shows in the next text: nothing written before is reused.
  map.internName("late");
  map.mappingLines().clear();
  EXPECT_EQ(writeSourceMapJson(map),
            R"({"version":3,"mappings":"","names":["late"],"sources":[],"sourcesContent":[],)"
            R"("file":null})");
}

TEST(MakeSourceMapJson, BorrowsTheTablesOfTheMap) {
  SourceMap map;
  map.internSource("a.js");
  ASSERT_TRUE(map.storeSourceContent(0, std::string(100, 'c')));
  map.internName("n");
  const std::string mappings = "AAAA";
  const SourceMapJson json = makeSourceMapJson(map, mappings);
  EXPECT_EQ(json.mappings.data(), mappings.data());
  ASSERT_EQ(json.names.size(), 1u);
  EXPECT_EQ(json.names[0].data(), map.names()[0].data());
  ASSERT_EQ(json.sources.size(), 1u);
  EXPECT_EQ(json.sources[0]->data(), map.sources()[0].data());
  ASSERT_EQ(json.sourcesContent.size(), 1u);
  EXPECT_EQ(json.sourcesContent[0]->data(), map.sourcesContent()[0].data());
  EXPECT_FALSE(json.file || json.sourceRoot);
}

TEST(WriteSourceMapJsonRecord, OptionalMembersAndAbsentListEntries) {
  SourceMapJson json;
  json.mappings = "A";
  json.names = {"n"};
  json.sources = {std::nullopt, "s"};
  json.sourcesContent = {std::nullopt};
  json.file = "out.js";
  json.sourceRoot = "/r";
  EXPECT_EQ(writeSourceMapJson(json),
            R"({"version":3,"mappings":"A","names":["n"],"sources":[null,"s"],)"
            R"("sourcesContent":[null],"file":"out.js","sourceRoot":"/r"})");
}

}  // namespace
}  // namespace core
