#include "source_map_json.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace core
