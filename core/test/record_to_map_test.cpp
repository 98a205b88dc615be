#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "parse_checks.h"
#include "record.h"

namespace core {
namespace {

using namespace test;

using sourcemap::MapError;
using sourcemap::MapErrorKind;
using sourcemap::SourceMap;

SourceMap builtFrom(const std::string& text) {
  const MapRecord record = accepted(text);
  auto map = recordToMap(recordView(record));
  if (!map) {
    ADD_FAILURE() << "no map from " << text;
    return SourceMap{};
  }
  return std::move(*map);
}

TEST(ReadMapRecord, StringsWithoutEscapesAreNotCopied) {
  MapRecord record =
      accepted(R"({"mappings":"AAAA","sources":["plain","esc\naped"],"names":["n"]})");
  const std::string& text = *record.text;
  const auto inText = [&](std::string_view view) {
    return view.data() >= text.data() && view.data() + view.size() <= text.data() + text.size();
  };
  EXPECT_TRUE(inText(record.mappings));
  EXPECT_TRUE(inText(*record.sources->at(0)));
  EXPECT_FALSE(inText(*record.sources->at(1)));
  EXPECT_TRUE(inText(record.names->at(0)));

  // The views survive a move of the record.
  const MapRecord moved = std::move(record);
  EXPECT_EQ(moved.mappings, "AAAA");
  EXPECT_EQ(moved.sources->at(0), "plain");
  EXPECT_EQ(moved.sources->at(1), "esc\naped");
}

TEST(ReadMapRecord, ManyDecodedStringsStayValid) {
  // Enough decoded names and rewritten contents of growing size to expose
  // any storage that moves.
  std::string names = R"("names":[)";
  std::string contents = R"("sourcesContent":[)";
  std::vector<std::string> expectedNames, expectedContents;
  for (int i = 0; i < 300; ++i) {
    std::string body = std::string(static_cast<std::size_t>(i), static_cast<char>('a' + i % 26));
    names += (i ? ",\"" : "\"") + body + "\\n\"";
    contents += (i ? ",\"" : "\"") + body + "\\u000A\"";
    expectedNames.push_back(body + "\n");
    expectedContents.push_back(body + "\\n");
  }
  const MapRecord record = accepted(R"({"mappings":"",)" + names + "]," + contents + "]}");
  ASSERT_EQ(record.names->size(), expectedNames.size());
  ASSERT_EQ(record.sourcesContent->size(), expectedContents.size());
  for (std::size_t i = 0; i < expectedNames.size(); ++i) {
    EXPECT_EQ(record.names->at(i), expectedNames[i]);
    EXPECT_EQ(record.sourcesContent->at(i), expectedContents[i]);
  }
}

TEST(ReadMapRecord, ContentsAreKeptInWrittenForm) {
  // Each content with its written form and its text.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {R"(a\n\"b\"\\\t\u0001/)", R"(a\n\"b\"\\\t\u0001/)", "a\n\"b\"\\\t\x01/"},
      {R"(\/\u0041\u000a\u001F\u00e9)", "/A\\n\\u001f\xc3\xa9", "/A\n\x1f\xc3\xa9"},
      {"\xc3\xa9\\ud83d\\ude00", "\xc3\xa9\xf0\x9f\x98\x80", "\xc3\xa9\xf0\x9f\x98\x80"},
      {"", "", ""},
  };
  for (const auto& [body, written, text] : cases) {
    SCOPED_TRACE(body);
    const MapRecord record =
        accepted(R"({"mappings":"","sourcesContent":[")" + body + R"(",null]})");
    ASSERT_TRUE(record.sourcesContent);
    EXPECT_EQ(*record.sourcesContent,
              (std::vector<std::optional<std::string_view>>{written, std::nullopt}));
    EXPECT_EQ(contentText(written), text);
    // A content already in written form is a view into the text.
    const std::string_view kept = *record.sourcesContent->at(0);
    const bool inText = kept.data() >= record.text->data() &&
                        kept.data() < record.text->data() + record.text->size();
    if (!body.empty()) {
      EXPECT_EQ(inText, body == written);
    }
  }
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
    const MapRecord record = acceptedWith(c.text, withRoot);
    ASSERT_TRUE(record.sources.has_value());
    EXPECT_EQ(*record.sources, c.resolved);
    const MapRecord plain = acceptedWith(c.text, {});
    EXPECT_EQ(plain.sources->front(), "a.ts");
  }
  EXPECT_FALSE(acceptedWith(R"({"mappings":"","sourceRoot":"lib/"})", withRoot).sources);
}

TEST(RecordView, FillsDefaultsAndBorrowsTheRecordsTexts) {
  const MapRecord record =
      accepted(R"({"mappings":"AAAA","sources":["a",null,"b"],"sourcesContent":[null,"B"],)"
               R"("lineOffset":3,"columnOffset":4})");
  const RecordView view = recordView(record);
  EXPECT_EQ(view.mappings, "AAAA");
  EXPECT_EQ(view.sources, (std::vector<std::string_view>{"a", "", "b"}));
  EXPECT_EQ(view.sourcesContent, (std::vector<std::string_view>{"", "B"}));
  EXPECT_TRUE(view.names.empty());
  // The view borrows the record's texts.
  EXPECT_EQ(view.sources[2].data(), record.sources->at(2)->data());

  const RecordView bare = recordView(accepted(R"({"mappings":""})"));
  EXPECT_TRUE(bare.sources.empty());
  EXPECT_TRUE(bare.sourcesContent.empty());
  EXPECT_TRUE(bare.names.empty());
}

TEST(RecordToMap, NullSourcesKeepTheIndicesOfTheOthers) {
  // Source 0, then source 2 (+2) with name 1.
  SourceMap map = builtFrom(R"({"mappings":"AAAA,CEAAC","sources":["a.js",null,"b.js"],)"
                            R"("sourcesContent":["A",null,"B"],"names":["x","y"]})");
  ASSERT_EQ(map.mappingLines().size(), 1u);
  const auto mappings = map.mappingLines()[0].mappings;
  ASSERT_EQ(mappings.size(), 2u);
  EXPECT_EQ(map.sources()[mappings[0].source], "a.js");
  EXPECT_EQ(map.sources()[mappings[1].source], "b.js");
  EXPECT_EQ(map.sourcesContent()[mappings[1].source], "B");
  // Contents reach the map in written form.
  EXPECT_EQ(
      builtFrom(R"({"mappings":"","sources":["a"],"sourcesContent":["\/\n"]})").sourcesContent(),
      (std::vector<std::string>{R"(/\n)"}));
  EXPECT_EQ(map.names()[mappings[1].name], "y");
}

TEST(RecordToMap, OffsetsInTheTextHaveNoEffect) {
  const std::string body = R"("mappings":"AAAA;CACA","sources":["a.js"])";
  const SourceMap plain = builtFrom("{" + body + "}");
  EXPECT_EQ(builtFrom("{" + body + R"(,"lineOffset":-5,"columnOffset":7})"), plain);
  EXPECT_EQ(builtFrom("{" + body + R"(,"lineOffset":2})"), plain);
  ASSERT_EQ(plain.mappingLines().size(), 2u);
  EXPECT_EQ(plain.mappingLines()[0].mappings[0].generatedColumn, 0u);
}

TEST(RecordToMap, AnEmptyRecordGivesAnEmptyMap) {
  const MapRecord record = accepted(R"({"mappings":""})");
  EXPECT_FALSE(record.sources || record.sourcesContent || record.names || record.lineOffset ||
               record.columnOffset);
  const SourceMap map = builtFrom(R"({"mappings":""})");
  EXPECT_EQ(map, SourceMap{});
  EXPECT_TRUE(map.mappingLines().empty());
  EXPECT_TRUE(map.sources().empty());
  EXPECT_TRUE(map.names().empty());
}

TEST(RecordToMap, ReturnsTheLoadersErrorUnchanged) {
  const std::pair<std::string, MapError> cases[] = {
      {R"({"mappings":"AAAA"})", MapError{MapErrorKind::SourceIndexInvalid, 1}},
      {R"({"mappings":"AA","sources":["a"]})", MapError{MapErrorKind::TruncatedValue, 2}},
      {R"({"mappings":"AAAAC","sources":["a"]})", MapError{MapErrorKind::NameIndexInvalid, 4}},
      {R"({"mappings":"A A"})", MapError{MapErrorKind::BadBase64Digit, 1}},
      {R"({"mappings":";D"})", MapError{MapErrorKind::NegativeValue, 1, 1}},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    const MapRecord record = accepted(text);
    const auto map = recordToMap(recordView(record));
    ASSERT_FALSE(map.has_value());
    EXPECT_EQ(map.error(), error);
  }
}

}  // namespace
}  // namespace core
