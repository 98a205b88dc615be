#include "remap_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace core::remap {
namespace {

TEST(RemapRecord, ReadsAsJsonParseDoes) {
  // The last of repeated keys counts; lone surrogate escapes are kept, and an
  // escaped pair becomes one code point.
  const auto record = readRemapRecord(
      R"({"mappings":1,"sources":["a\ud800","\ud83d\ude00"],"mappings":"AAAA","names":["x"],)"
      R"("file":"","ignoreList":[1, 1.5, "2", 0.0],"other":{"deep":[[{}]]}})");
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->mappings.kind, ValueKind::String);
  EXPECT_EQ(record->mappings.string, "AAAA");
  ASSERT_EQ(record->sources.items.size(), 2u);
  EXPECT_EQ(*record->sources.items[0], "a\xED\xA0\x80");
  EXPECT_EQ(*record->sources.items[1], "\xF0\x9F\x98\x80");
  EXPECT_FALSE(record->file.truthy);
  // 1.5 and "2" are left out, while 0.0 counts as the whole number 0.
  EXPECT_EQ(record->ignoreList.indices, (std::vector<std::uint32_t>{1, 0}));
}

// Contents are kept as written and decoded only when used, to the same text
// that reading them decoded would give.
TEST(RemapRecord, KeepsContentsAsWrittenAndDecodesThemAlike) {
  const std::string body = R"(a\n\"\/\u00e9\ud83d\ude00\ud800\tz)";
  const auto record = readRemapRecord(R"({"mappings":"","sources":["x"],"names":[")" + body +
                                      R"("],"sourcesContent":[")" + body + R"(","plain",null]})");
  ASSERT_TRUE(record.has_value());
  const auto& contents = record->sourcesContent;
  ASSERT_EQ(contents.items.size(), 3u);
  EXPECT_EQ(*contents.items[0], body);
  // One flag per item, the null included, telling whether the text holds escapes that need
  // decoding.
  EXPECT_EQ(contents.escaped, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(decodeWritten(*contents.items[0]), *record->names.items[0]);
  EXPECT_EQ(*record->names.items[0], "a\n\"/\xC3\xA9\xF0\x9F\x98\x80\xED\xA0\x80\tz");
  // A bad escape is refused during the read, even though contents are not decoded there.
  EXPECT_FALSE(readRemapRecord(R"({"sourcesContent":["\x"]})").has_value());
}

// A content is known to be its own written form only where it is: ASCII with
// none but the escapes JSON.stringify writes. Each piece stands at every
// place around the reader's 32- and 64-byte blocks (the first ends of both),
// so that escapes cross their ends.
TEST(RemapRecord, KnowsWhichContentsAreInWrittenForm) {
  struct Case {
    std::string piece;
    bool stringified;
  };
  const std::vector<Case> cases = {
      {"plain", true},
      {R"(\n\t\"\\\b\f\r)", true},
      {R"(\u0000\u0007\u000b\u000e\u000f\u0010\u001f)", true},
      {R"(\u000a)", false},  // JSON.stringify writes \n
      {R"(\u0008)", false},
      {R"(\u001F)", false},  // upper case
      {R"(\/)", false},
      {R"(\u0041)", false},
      {R"(\u00e9)", false},
      {R"(\ud800)", false},
      {"\xC3\xA9", false},      // raw non-ASCII
      {"\xED\xA0\x80", false},  // a raw lone surrogate
      {R"(\u0020)", false},
      {R"(\\\\\")", true},  // runs of backslashes, then a quote escaped
      {R"(\\\/)", false},
  };
  for (const Case& c : cases) {
    for (std::size_t before = 0; before < 136; ++before) {
      const std::string body = std::string(before, 'a') + c.piece + std::string(before % 7, 'z');
      const auto record =
          readRemapRecord(R"({"sourcesContent":[")" + body + R"(",")" + body + R"(\/"]})");
      ASSERT_TRUE(record.has_value()) << c.piece << " at " << before;
      const auto& contents = record->sourcesContent;
      ASSERT_EQ(contents.items.size(), 2u);
      EXPECT_EQ(*contents.items[0], body);
      EXPECT_EQ(contents.stringified[0], c.stringified) << c.piece << " at " << before;
      if (contents.stringified[0]) {
        EXPECT_TRUE(inWrittenForm(*contents.items[0])) << c.piece;
      }
      // What follows a piece does not make it written form again.
      EXPECT_FALSE(contents.stringified[1]) << c.piece << " at " << before;
    }
  }
}

// A record is moved after it is read (into the result, into a list): its
// views must stay inside its own text, also for a text short enough to be
// held inside its string.
TEST(RemapRecord, ViewsStayInsideTheRecordItIsMovedTo) {
  for (const std::string text :
       {R"({"file":"a"})", R"({"names":["b"]})", R"({"file":"abc","mappings":""})"}) {
    auto read = readRemapRecord(text);
    ASSERT_TRUE(read.has_value()) << text;
    const RemapRecord moved = std::move(*read);
    const std::string_view view = moved.file.truthy ? moved.file.string : *moved.names.items.at(0);
    const char* begin = moved.text.data();
    EXPECT_TRUE(view.data() >= begin && view.data() + view.size() <= begin + moved.text.size())
        << text;
    EXPECT_EQ(view, moved.file.truthy ? text.substr(9, view.size()) : "b") << text;
  }
}

TEST(RemapRecord, NotesValuesOfOtherKinds) {
  const auto record =
      readRemapRecord(R"({"sources":["a",null,3],"mappings":[[[0,0,0,0]],[[1.5]]]})");
  ASSERT_TRUE(record.has_value());
  // The null at index 1 is allowed; the number at index 2 is the one reported.
  EXPECT_EQ(record->sources.badItem, std::optional<std::size_t>(2));
  EXPECT_EQ(record->mappings.kind, ValueKind::Array);
  EXPECT_TRUE(record->segmentsFault.has_value());
}

// What a record holds, as text, for records read two ways to be compared.
std::string describe(const RemapRecord& record) {
  std::string out;
  const auto value = [&](const char* key, const Value& v) {
    out += std::string(key) + "=" + std::to_string(static_cast<int>(v.kind)) +
           (v.truthy ? "t" : "f") + "[" + std::string(v.string) + "] ";
  };
  const auto list = [&](const char* key, const TextList& l) {
    value(key, l.value);
    for (const auto& item : l.items) out += item ? "\"" + std::string(*item) + "\"," : "null,";
    out += l.badItem ? "bad" + std::to_string(*l.badItem) : "-";
    for (const bool e : l.escaped) out += e ? "E" : "e";
    for (const bool w : l.stringified) out += w ? "W" : "w";
    out += " ";
  };
  const auto indices = [&](const char* key, const IndexList& l) {
    value(key, l.value);
    for (const std::uint32_t i : l.indices) out += std::to_string(i) + ",";
    out += " ";
  };
  value("top", record.top);
  value("file", record.file);
  value("sourceRoot", record.sourceRoot);
  list("sources", record.sources);
  list("sourcesContent", record.sourcesContent);
  list("names", record.names);
  indices("ignoreList", record.ignoreList);
  indices("x_google_ignoreList", record.googleIgnoreList);
  value("mappings", record.mappings);
  for (const std::int32_t v : record.segments) out += std::to_string(v) + ",";
  out += record.segmentsFault ? *record.segmentsFault : "-";
  value(" sections", record.sections);
  return out;
}

// A record read again holds what a new one would: nothing is left of the
// text it held before, whichever keys either of them has.
TEST(RemapRecord, ReadAgainHoldsWhatANewRecordHolds) {
  const std::vector<std::string> texts = {
      R"({"file":"a.js","sourceRoot":"r","sources":["x\ty",null,1],"names":["n\u00e9"],)"
      R"("sourcesContent":["c\n\/",null],"ignoreList":[0],"x_google_ignoreList":[1],)"
      R"("mappings":"AAAA","sections":[]})",
      R"({"mappings":[[[0,0,0,0]],[[1.5]]],"names":["\"q\""]})",
      R"({"sources":[],"sourcesContent":["plain"]})",
      R"([1,2])",
      R"({})",
      R"({"mappings":"AAAA;AACA","names":[],"sources":["s"]})"};
  for (std::size_t before = 0; before < texts.size(); ++before) {
    for (std::size_t now = 0; now < texts.size(); ++now) {
      const auto fresh = readRemapRecord(texts[now]);
      ASSERT_TRUE(fresh.has_value());
      RemapRecord record;
      record.text = texts[before];
      ASSERT_FALSE(readRemapRecordAgain(record).has_value());
      record.text = texts[now];
      ASSERT_FALSE(readRemapRecordAgain(record).has_value());
      EXPECT_EQ(describe(record), describe(*fresh)) << texts[before] << " then " << texts[now];
    }
  }
  // A fault is told as readRemapRecord tells it.
  RemapRecord record;
  record.text = texts[0];
  ASSERT_FALSE(readRemapRecordAgain(record).has_value());
  record.text = "{\"a\":\"\\x\"}";
  const auto fault = readRemapRecordAgain(record);
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(*fault, readRemapRecord(record.text).error());
}

TEST(RemapRecord, RefusesTextsThatAreNotJson) {
  struct Case {
    std::string text;
    std::size_t line, column;
  };
  const std::vector<Case> cases = {
      {"{\"a\":1,}", 1, 8},
      {"{\n  \"a\": tru}", 2, 11},
      {"[1,]", 1, 4},
      {"{\"a\":\"\x01\"}", 1, 7},
      {"{\"a\":\"\\x\"}", 1, 8},
      {"{} x", 1, 4},
      {"{\"a\":", 1, 6},
      // Faults inside long strings, where whole blocks are scanned at once.
      {R"({"sourcesContent":[")" + std::string(40, 'a') + R"(\x"]})", 1, 62},
      {R"({"sourcesContent":[")" + std::string(40, 'a') + "\x01\"]}", 1, 61},
      {R"({"sourcesContent":[")" + std::string(40, 'a') + R"(\u12G4"]})", 1, 65},
      {R"({"sourcesContent":[")" + std::string(40, 'a') + "\xC3\xA9" + R"(\q"]})", 1, 64},
      {R"({"sourcesContent":[")" + std::string(40, 'a'), 1, 61},
      // Around the ends of 64-byte blocks: an escape cut by the end, a run of
      // backslashes before it, a control character well inside a later block.
      {R"({"sourcesContent":[")" + std::string(63, 'a') + R"(\x"]})", 1, 85},
      {R"({"sourcesContent":[")" + std::string(62, 'a') + R"(\\\x"]})", 1, 86},
      {R"({"sourcesContent":[")" + std::string(61, 'a') + R"(\\\x")" + std::string(80, 'b') +
           R"("]})",
       1, 85},
      {R"({"sourcesContent":[")" + std::string(100, 'a') + "\x01\"]}", 1, 121}};
  for (const Case& c : cases) {
    const auto record = readRemapRecord(c.text);
    ASSERT_FALSE(record.has_value()) << c.text;
    EXPECT_EQ(record.error().line, c.line) << c.text;
    EXPECT_EQ(record.error().column, c.column) << c.text;
  }
}

}  // namespace
}  // namespace core::remap
