#include "remap_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sourcemap::remap {
namespace {

struct Refused {
  std::string text;
  DecodeFaultKind kind;
  std::size_t offset;
  std::uint64_t line;
};

// Texts that remapping's reader would silently misread, each refused at its place.
TEST(RemapDecode, RefusesWhatRemappingWouldMisread) {
  const std::vector<Refused> cases = {
      {"AA!A", DecodeFaultKind::BadDigit, 2, 0},
      {"AAAA;AA", DecodeFaultKind::BadFieldCount, 5, 1},
      {"AAAg", DecodeFaultKind::TruncatedValue, 4, 0},
      {"AAA,", DecodeFaultKind::BadFieldCount, 0, 0},
      {"AAAA,,AAAA", DecodeFaultKind::EmptySegment, 5, 0},
      {";,A", DecodeFaultKind::EmptySegment, 1, 1},
      {"AAAA,AAAAAA", DecodeFaultKind::BadFieldCount, 5, 0},
      {"B", DecodeFaultKind::NegativeZero, 0, 0},
      {"AhA", DecodeFaultKind::NegativeZero, 1, 0},
      {"gggggggB", DecodeFaultKind::ValueOverflow, 7, 0},
      {"ggggggE", DecodeFaultKind::ValueOverflow, 6, 0},
      {"D", DecodeFaultKind::NegativeValue, 0, 0},
      {"ACAA", DecodeFaultKind::SourceIndexInvalid, 0, 0},
      {"AAAAC", DecodeFaultKind::NameIndexInvalid, 0, 0},
      // 2^31 - 1, then one more: remapping's encoder would write it wrong.
      {"+/////D,C", DecodeFaultKind::ValueTooLarge, 1, 0},
  };
  for (const Refused& c : cases) {
    const auto lines = decodeMappings(c.text, 1, 1);
    ASSERT_FALSE(lines.has_value()) << c.text;
    EXPECT_EQ(lines.error().kind, c.kind) << c.text;
    EXPECT_EQ(lines.error().offset, c.offset) << c.text;
    EXPECT_EQ(lines.error().line, c.line) << c.text;
  }
}

TEST(RemapDecode, ReadsWellFormedTexts) {
  // A trailing comma ends a line as remapping reads it; values run on across lines.
  const auto lines = decodeMappings("AAAA,CCAA,;;KAAC,E", 2, 1);
  ASSERT_TRUE(lines.has_value());
  ASSERT_EQ(lines->size(), 3u);
  const auto first = lines->mappingsOf(0);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1].generatedColumn, 1u);
  EXPECT_EQ(first[1].source, 1u);
  EXPECT_EQ(lines->mappingsOf(1).size(), 0u);
  const auto third = lines->mappingsOf(2);
  ASSERT_EQ(third.size(), 2u);
  EXPECT_EQ(third[0].generatedColumn, 5u);
  EXPECT_EQ(third[0].source, 1u);
  EXPECT_EQ(third[0].originalColumn, 1u);
  EXPECT_FALSE(third[1].hasOriginal());
}

// A text is read in one pass where it is clean; where it is not, the fault
// reported is the one the checks one after another find: a fault of form
// anywhere comes before a value out of range, which comes before one too large.
TEST(RemapDecode, ReportsTheFirstFaultOfTheFirstCheck) {
  const std::vector<Refused> cases = {
      {"D,AA!A", DecodeFaultKind::BadDigit, 4, 0},
      {"ACAA;AAA", DecodeFaultKind::BadFieldCount, 5, 1},
      {"+/////D,C;B", DecodeFaultKind::NegativeZero, 10, 1},
      {"+/////D,C;D", DecodeFaultKind::NegativeValue, 10, 1},
      {"+/////D,C;ACAA", DecodeFaultKind::SourceIndexInvalid, 10, 1},
      {"AAAA;;AAAAC,,", DecodeFaultKind::EmptySegment, 12, 2},
  };
  for (const Refused& c : cases) {
    const auto lines = decodeMappings(c.text, 1, 1);
    ASSERT_FALSE(lines.has_value()) << c.text;
    EXPECT_EQ(lines.error().kind, c.kind) << c.text;
    EXPECT_EQ(lines.error().offset, c.offset) << c.text;
    EXPECT_EQ(lines.error().line, c.line) << c.text;
  }
}

TEST(RemapDecode, KeepsOrderNamesAndRunningValuesOfACleanText) {
  // Columns 2 then 1 (out of order), names 0 then 1, 2^31 - 1 at the limit.
  const auto lines = decodeMappings("EAAAA,DAAAC;+/////DAAA", 1, 2);
  ASSERT_TRUE(lines.has_value());
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_FALSE(lines->isSorted(0));
  const auto first = lines->mappingsOf(0);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].generatedColumn, 2u);
  EXPECT_EQ(first[0].name, 0u);
  EXPECT_EQ(first[1].generatedColumn, 1u);
  EXPECT_EQ(first[1].name, 1u);
  const auto second = lines->mappingsOf(1);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].generatedColumn, 0x7fffffffu);
  EXPECT_FALSE(second[0].hasName());
}

TEST(RemapDecode, ReadsFlattenedSegmentsAndChecksThem) {
  // Two lines: [[3, 0, 1, 2, 0], [1]] and [].
  const std::vector<std::int32_t> flat = {2, 2, 5, 3, 0, 1, 2, 0, 1, 1, 0};
  const auto lines = decodeSegments(flat, 1, 1);
  ASSERT_TRUE(lines.has_value());
  ASSERT_EQ(lines->size(), 1u);
  // Out of order on the line: kept so, for the lookup to sort once.
  EXPECT_FALSE(lines->isSorted(0));
  EXPECT_EQ(lines->mappingsOf(0)[0].name, 0u);

  const std::vector<std::int32_t> named = {1, 1, 5, 3, 0, 1, 2, 1};
  EXPECT_EQ(decodeSegments(named, 1, 1).error().kind, DecodeFaultKind::NameIndexInvalid);
  const std::vector<std::int32_t> twoFields = {1, 1, 2, 3, 0};
  EXPECT_EQ(decodeSegments(twoFields, 1, 1).error().kind, DecodeFaultKind::BadFieldCount);
}

}  // namespace
}  // namespace sourcemap::remap
