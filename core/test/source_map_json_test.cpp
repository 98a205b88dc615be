#include "source_map_json.h"

#include <gtest/gtest.h>

#include <string>

#include "record.h"
#include "record_reader.h"
#include "record_to_map.h"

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
  map.appendMapping(0, Mapping::withOriginal(0, OriginalPosition{0, 0, 0, 0}));
  EXPECT_EQ(writeSourceMapJson(map),
            R"({"version":3,"mappings":"AAAAA","names":["foo"],"sources":["a.js"],)"
            R"("sourcesContent":["x"],"file":null})");
}

TEST(WriteSourceMapJson, EscapesOnlyQuotesBackslashesAndControlBytes) {
  SourceMap map;
  map.internSource("dir/\"q\".js");
  map.internName(std::string("\"\\\t\n\x01/\xc3\xa9\x7f\b\f\r\x1f") + '\0' + "end");
  // Contents are held in written form, and copied as they are.
  ASSERT_TRUE(map.storeSourceContent(0, R"(\"\u0001\n)"));
  EXPECT_EQ(writeSourceMapJson(map),
            "{\"version\":3,\"mappings\":\"\","
            "\"names\":[\"\\\"\\\\\\t\\n\\u0001/\xc3\xa9\x7f\\b\\f\\r\\u001f\\u0000end\"],"
            R"("sources":["dir/\"q\".js"],"sourcesContent":["\"\u0001\n"],"file":null})");
}

TEST(WriteSourceMapJson, ContentsReadFromATextAreWrittenAsTheirTextsAreEscaped) {
  // Each content as a text has it, and as it is written: what the writer
  // writes for its text, whichever escapes the text used.
  const std::pair<std::string, std::string> cases[] = {
      {R"(a\"b\\c\b\f\n\r\t\u0000\u001f/)", R"(a\"b\\c\b\f\n\r\t\u0000\u001f/)"},
      {R"(\/\u0041\u0022\u005C\u000a\u0009\u001F\u000B)", R"(/A\"\\\n\t\u001f\u000b)"},
      {"\\u00e9\\u00E9\\u2028\\uD83D\\ude00\xc3\xa9\x7f",
       "\xc3\xa9\xc3\xa9\xe2\x80\xa8\xf0\x9f\x98\x80\xc3\xa9\x7f"},
  };
  for (const auto& [body, written] : cases) {
    SCOPED_TRACE(body);
    auto record =
        readMapRecord(R"({"mappings":"","sources":["a"],"sourcesContent":[")" + body + R"("]})");
    ASSERT_TRUE(record.has_value());
    auto map = recordToMap(recordView(*record));
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(writeSourceMapJson(*map), R"({"version":3,"mappings":"","names":[],"sources":["a"],)"
                                        R"("sourcesContent":[")" +
                                            written + R"("],"file":null})");
  }
}

TEST(WriteSourceMapJson, ContentsListedAsHeld) {
  SourceMap map;
  map.internSource("a.js");
  map.internSource("b.js");
  ASSERT_TRUE(map.storeSourceContent(0, ""));
  EXPECT_EQ(writeSourceMapJson(map),
            R"({"version":3,"mappings":"","names":[],"sources":["a.js","b.js"],)"
            R"("sourcesContent":[""],"file":null})");
}

TEST(WriteSourceMapJson, SortsTheLinesAndWritesTheMapAsItIsAtEachCall) {
  SourceMap map;
  map.appendMapping(0, Mapping::generatedOnly(4));
  map.appendMapping(0, Mapping::generatedOnly(2));
  EXPECT_EQ(writeSourceMapJson(map),
            R"({"version":3,"mappings":"E,E","names":[],"sources":[],"sourcesContent":[],)"
            R"("file":null})");
  EXPECT_TRUE(map.mappingLines()[0].isSorted);

  // A later change to the map shows in the next text: nothing written before is reused.
  map.internName("late");
  map.mappingLines() = {};
  EXPECT_EQ(writeSourceMapJson(map),
            R"({"version":3,"mappings":"","names":["late"],"sources":[],"sourcesContent":[],)"
            R"("file":null})");
}

// A text written into one that held something is the text written afresh,
// whatever the held one's length and room: shorter, longer, or just under half.
TEST(WriteSourceMapJson, IntoAHeldTextWritesWhatAFreshTextHolds) {
  SourceMap map;
  map.internSource("a.js");
  map.internName("foo");
  map.appendMapping(0, Mapping::withOriginal(0, OriginalPosition{0, 0, 0, 0}));
  map.appendMapping(1, Mapping::withOriginal(3, OriginalPosition{2, 1, 0, std::nullopt}));
  const MapExtras extras{"out.js", {0}};
  const std::string fresh = writeSourceMapJson(map, extras);
  for (const std::size_t held : {std::size_t{0}, std::size_t{5}, fresh.size() / 2 + 1,
                                 fresh.size() - 1, fresh.size(), fresh.size() * 3}) {
    std::string out(held, '#');
    writeSourceMapJson(map, extras, out);
    EXPECT_EQ(out, fresh) << "into a text of " << held;
    // Once more into what the first write left, after a longer map's text.
    SourceMap longer = map;
    longer.internName(std::string(300, 'n'));
    writeSourceMapJson(longer, extras, out);
    EXPECT_EQ(out, writeSourceMapJson(longer, extras));
    writeSourceMapJson(map, extras, out);
    EXPECT_EQ(out, fresh);
  }
}

}  // namespace
}  // namespace core
