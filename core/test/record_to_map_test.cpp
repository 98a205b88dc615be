/*
 * Checks the path from parsed JSON to a finished map: recordView lays the record's optional fields
 * out as plain lists, and recordToMap loads those lists into a SourceMap or returns an error. Each
 * test parses its text with accepted, and those that need a finished map go through builtFrom. The
 * view borrows its texts, so a record has to outlive the view taken from it.
 */
#include "record_to_map.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "parse_checks.h"
#include "record.h"
#include "record_reader.h"

namespace core {
namespace {

using namespace test;

using sourcemap::MapError;
using sourcemap::MapErrorKind;
using sourcemap::SourceMap;

SourceMap builtFrom(const std::string& text) {
  const MapRecord record = accepted(text);
  auto map = recordToMap(recordView(record));
  // ADD_FAILURE marks the test failed but lets it run on, as the ASSERT macros can't be used in a
  // function that returns a value. The caller then goes on with an empty map, so tests check sizes
  // before they index.
  if (!map) {
    ADD_FAILURE() << "no map from " << text;
    return SourceMap{};
  }
  return std::move(*map);
}

TEST(RecordView, FillsDefaultsAndBorrowsTheRecordsTexts) {
  const MapRecord record =
      accepted(R"({"mappings":"AAAA","sources":["a",null,"b"],"sourcesContent":[null,"B"],)"
               R"("lineOffset":3,"columnOffset":4})");
  const RecordView view = recordView(record);
  EXPECT_EQ(view.mappings, "AAAA");
  // The null at index 1 becomes an empty text instead of being dropped, so "b" stays at index 2.
  // The contents below are not padded to the three sources.
  EXPECT_EQ(view.sources, (std::vector<std::string_view>{"a", "", "b"}));
  EXPECT_EQ(view.sourcesContent, (std::vector<std::string_view>{"", "B"}));
  EXPECT_TRUE(view.names.empty());
  // The view borrows the record's texts.
  EXPECT_EQ(view.sources[2].data(), record.sources->at(2)->data());

  // The record is a temporary that ends with this statement, so only the emptiness of the lists is
  // checked afterwards, never a text.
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
  // Looked up through the mapping's own index, so the check holds wherever the map places each
  // source.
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
  // Had the offsets been applied, -5 would move the lines and 7 the columns, and the maps would
  // differ from the plain one.
  EXPECT_EQ(builtFrom("{" + body + R"(,"lineOffset":-5,"columnOffset":7})"), plain);
  EXPECT_EQ(builtFrom("{" + body + R"(,"lineOffset":2})"), plain);
  ASSERT_EQ(plain.mappingLines().size(), 2u);
  EXPECT_EQ(plain.mappingLines()[0].mappings[0].generatedColumn, 0u);
}

TEST(RecordToMap, AnEmptyRecordGivesAnEmptyMap) {
  const MapRecord record = accepted(R"({"mappings":""})");
  // Absent fields stay unset, which is distinct from being present and empty.
  EXPECT_FALSE(record.sources || record.sourcesContent || record.names || record.lineOffset ||
               record.columnOffset);
  const SourceMap map = builtFrom(R"({"mappings":""})");
  EXPECT_EQ(map, SourceMap{});
  EXPECT_TRUE(map.mappingLines().empty());
  EXPECT_TRUE(map.sources().empty());
  EXPECT_TRUE(map.names().empty());
}

TEST(RecordToMap, ReturnsTheLoadersErrorUnchanged) {
  // The first number is the offset in the mappings text: "AAAAC" has its name field at 4, and "AA"
  // ends at 2, short of the four fields a source needs. In ";D", D decodes to -1 on the line after
  // the first.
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
