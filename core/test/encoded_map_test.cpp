/*
 * Checks the JSON text written for a source map, and the encoded record kept beside the map in a
 * JsSourceMap. Most tests fill the map, then go through toJson, which refreshes the record, turns
 * it into a SourceMapJson and writes that. Tests of the writer alone fill a SourceMapJson by hand.
 * Expected texts are spelled out in full, so the order of the members and the nulls for absent
 * values are fixed as well.
 */
#include "encoded_map.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <string>

namespace core {
namespace {

using sourcemap::Mapping;
using sourcemap::OriginalPosition;

constexpr std::string_view kEmptyMapJson =
    R"({"version":3,"mappings":"","names":[],"sources":[],"sourcesContent":[],"file":null})";

// The object is taken by non-const reference because the refresh stores its result in
// object.encoded, which some tests look at afterwards.
std::string toJson(JsSourceMap& object) {
  return writeSourceMapJson(makeSourceMapJson(refreshEncodedMap(object)));
}

TEST(SourceMapJsonText, EmptyMap) {
  JsSourceMap object;
  EXPECT_EQ(toJson(object), kEmptyMapJson);
  EXPECT_EQ(kEmptyMapJson.size(), 83u);
}

TEST(SourceMapJsonText, OneNamedMapping) {
  JsSourceMap object;
  object.map.internSource("a.js");
  ASSERT_TRUE(object.map.storeSourceContent(0, "x"));
  object.map.internName("foo");
  // Source 0 and name 0 were interned above, so the indices here name real entries. All five
  // fields, generated column, source, line, column and name, are zero, and a zero is written "A":
  // hence "AAAAA".
  object.map.appendMapping(0, Mapping::withOriginal(0, OriginalPosition{0, 0, 0, 0}));
  EXPECT_EQ(toJson(object), R"({"version":3,"mappings":"AAAAA","names":["foo"],"sources":["a.js"],)"
                            R"("sourcesContent":["x"],"file":null})");
}

TEST(SourceMapJsonText, EscapesOnlyQuotesBackslashesAndControlBytes) {
  JsSourceMap object;
  object.map.internSource("dir/\"q\".js");
  // The zero byte is appended as a char because it would end the literal if written inside it. The
  // slash, the two-byte character and 0x7f are there to come out unchanged.
  const std::string content = std::string("\"\\\t\n\x01/\xc3\xa9\x7f\b\f\r\x1f") + '\0' + "end";
  ASSERT_TRUE(object.map.storeSourceContent(0, content));
  EXPECT_EQ(toJson(object),
            R"({"version":3,"mappings":"","names":[],"sources":["dir/\"q\".js"],)"
            "\"sourcesContent\":[\"\\\"\\\\\\t\\n\\u0001/\xc3\xa9\x7f\\b\\f\\r\\u001f\\u0000end\"],"
            "\"file\":null}");
}

TEST(SourceMapJsonText, EscapesAreFoundAtEveryOffsetOfALongText) {
  // These sit at the edges of what is escaped: 0x1f is the last control byte and 0x20 the first
  // plain one, while 0x80 and 0xff are negative where char is signed and must not pass for control
  // bytes.
  const std::pair<char, std::string_view> bytes[] = {
      {'"', "\\\""}, {'\\', "\\\\"},   {'\0', "\\u0000"}, {'\x1f', "\\u001f"},
      {'\x20', " "}, {'\x7f', "\x7f"}, {'\x80', "\x80"},  {'\xff', "\xff"}};
  for (const auto& [byte, written] : bytes) {
    for (std::size_t offset = 0; offset < 40; ++offset) {
      std::string text(40, 'a');
      text[offset] = byte;
      SourceMapJson json;
      // The text goes in as the mappings, which reach the writer without a map having to be built.
      json.mappings = text;
      const std::string expected =
          std::string(offset, 'a') + std::string(written) + std::string(39 - offset, 'a');
      EXPECT_EQ(writeSourceMapJson(json),
                R"({"version":3,"mappings":")" + expected +
                    R"(","names":[],"sources":[],"sourcesContent":[],"file":null})")
          << static_cast<int>(static_cast<unsigned char>(byte)) << " at " << offset;
    }
  }
}

// A plain reference escaper, byte by byte.
std::string escapedByHand(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          // Six characters and the terminating zero of snprintf.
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

TEST(SourceMapJsonText, LargeContentsAreWrittenInPiecesThatJoinExactly) {
  // Several MB, with escapes of every width on and around the boundaries of
  // the pieces that large texts are cut into.
  std::string content(3 * 1024 * 1024 + 77, 'a');
  const char specials[] = {'"', '\\', '\n', '\t', '\x01', '\x1f'};
  for (std::size_t boundary = 1 << 18; boundary < content.size(); boundary += 1 << 18) {
    // Three specials go before the boundary and three from it on, so both two-byte and six-byte
    // escapes fall next to the cut.
    for (std::size_t k = 0; k < 6; ++k) content[boundary - 3 + k] = specials[k];
  }
  // 997 leaves 1 when divided by 6, so the steps take the six specials in turn.
  for (std::size_t i = 0; i < content.size(); i += 997) content[i] = specials[i % 6];
  JsSourceMap object;
  object.map.internSource("big.js");
  object.map.internSource("small.js");
  ASSERT_TRUE(object.map.storeSourceContent(0, content));
  ASSERT_TRUE(object.map.storeSourceContent(1, "\"x\""));
  const std::string json = toJson(object);
  // The record holds the content as it was stored; escaping happens only in the written text.
  EXPECT_EQ(object.encoded->sourcesContent[0], content);
  EXPECT_EQ(json, R"({"version":3,"mappings":"","names":[],"sources":["big.js","small.js"],)"
                  R"("sourcesContent":[")" +
                      escapedByHand(content) + R"(","\"x\""],"file":null})");
}

TEST(SourceMapJsonText, ContentsListedAsHeldAndRootNeverWritten) {
  JsSourceMap object{sourcemap::SourceMap("/project/root"), std::nullopt};
  object.map.internSource("a.js");
  object.map.internSource("b.js");
  // Only the first of two sources gets a content, and an empty one. The list is written with that
  // one entry and is not filled up with null for b.js.
  ASSERT_TRUE(object.map.storeSourceContent(0, ""));
  EXPECT_EQ(toJson(object), R"({"version":3,"mappings":"","names":[],"sources":["a.js","b.js"],)"
                            R"("sourcesContent":[""],"file":null})");
}

TEST(SourceMapJsonText, OptionalMembersAndAbsentListEntries) {
  SourceMapJson json;
  json.mappings = "A";
  json.names = {"n"};
  // An absent entry is written as null, which keeps the later entries at their indices.
  json.sources = {std::nullopt, "s"};
  json.sourcesContent = {std::nullopt};
  json.file = "out.js";
  json.sourceRoot = "/r";
  EXPECT_EQ(writeSourceMapJson(json),
            R"({"version":3,"mappings":"A","names":["n"],"sources":[null,"s"],)"
            R"("sourcesContent":[null],"file":"out.js","sourceRoot":"/r"})");
}

TEST(RefreshEncodedMap, SortsLinesAndReplacesTheCachedRecord) {
  JsSourceMap object;
  // Appended out of order. Once sorted, columns 2 and 4 are both steps of +2, written "E"; in the
  // order of appending they would be "I,F".
  object.map.appendMapping(0, Mapping::generatedOnly(4));
  object.map.appendMapping(0, Mapping::generatedOnly(2));
  EXPECT_FALSE(object.encoded.has_value());

  const std::string first = toJson(object);
  EXPECT_EQ(object.encoded->mappings, "E,E");
  // The refresh sorts the map's own lines, not just a copy for the encoding.
  EXPECT_TRUE(object.map.mappingLines()[0].isSorted);

  // A later change to the map shows in the next refresh: nothing stale is reused.
  object.map.internName("late");
  EXPECT_EQ(refreshEncodedMap(object).names, (std::vector<std::string>{"late"}));
  object.map.mappingLines() = {};
  EXPECT_NE(toJson(object), first);
}

}  // namespace
}  // namespace core
