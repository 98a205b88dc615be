#include "decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "decode_inputs.h"
#include "decode_run.h"
#include "source_map.h"
#include "vlq.h"

namespace sourcemap {
namespace {

using namespace test;

struct ErrorCase {
  const char* text;
  MapErrorKind kind;
  std::size_t offset;  // of the value at fault
  std::uint64_t line = 0;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class DecodeErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(DecodeErrorTest, RefusesWithKind) {
  SourceMap map;
  const auto result = load(map, GetParam().text);
  ASSERT_FALSE(result.has_value()) << GetParam().text;
  EXPECT_EQ(result.error(), (MapError{GetParam().kind, GetParam().offset, GetParam().line}))
      << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeErrorTest,
    testing::Values(
        // Two or three values: the separator is read as a digit, or the text ends.
        ErrorCase{"AA,A", MapErrorKind::BadBase64Digit, 2},
        ErrorCase{"AAA;", MapErrorKind::BadBase64Digit, 3},
        ErrorCase{"AA", MapErrorKind::TruncatedValue, 2},
        ErrorCase{"AAA", MapErrorKind::TruncatedValue, 3},
        // A continuation digit at the end.
        ErrorCase{"g", MapErrorKind::TruncatedValue, 1},
        ErrorCase{"AAAg", MapErrorKind::TruncatedValue, 4},
        // Characters outside the alphabet, where a segment or a value starts.
        ErrorCase{"A A", MapErrorKind::BadBase64Digit, 1},
        ErrorCase{"AAAA\n", MapErrorKind::BadBase64Digit, 4},
        ErrorCase{"=", MapErrorKind::BadBase64Digit, 0},
        ErrorCase{"A\xc3\xa9", MapErrorKind::BadBase64Digit, 1},
        ErrorCase{"AAAA*", MapErrorKind::BadBase64Digit, 4},
        ErrorCase{"g-", MapErrorKind::BadBase64Digit, 1},
        // Absolute values below zero.
        ErrorCase{"D", MapErrorKind::NegativeValue, 0},
        ErrorCase{"ADAA", MapErrorKind::NegativeValue, 1},
        ErrorCase{"AADA", MapErrorKind::NegativeValue, 2},
        ErrorCase{"AAAD", MapErrorKind::NegativeValue, 3},
        ErrorCase{"AAAAD", MapErrorKind::NegativeValue, 4},
        ErrorCase{"E,H", MapErrorKind::NegativeValue, 2},
        // 2^32 and above, and a sum past 64 bits.
        ErrorCase{"ggggggI", MapErrorKind::ValueTooLarge, 0},
        ErrorCase{"AAggggggIA", MapErrorKind::ValueTooLarge, 2},
        ErrorCase{"+/////H,+///////////P", MapErrorKind::ValueTooLarge, 8},
        // A 14th digit, or digits that carry past 64 bits.
        ErrorCase{"gggggggggggggA", MapErrorKind::ValueOverflow, 13},
        ErrorCase{"////////////f", MapErrorKind::ValueOverflow, 12},
        ErrorCase{"////////////Q", MapErrorKind::ValueOverflow, 12},
        // Indices past the input's tables (one source, one name).
        ErrorCase{"ACAA", MapErrorKind::SourceIndexInvalid, 1},
        ErrorCase{"AAAAC", MapErrorKind::NameIndexInvalid, 4},
        // Where the fault is: its line, and the first digit of a long index.
        ErrorCase{"AAAA;AACA;ACAA", MapErrorKind::SourceIndexInvalid, 11, 2},
        ErrorCase{"AkBAA", MapErrorKind::SourceIndexInvalid, 1},
        ErrorCase{";AAAAkB", MapErrorKind::NameIndexInvalid, 5, 1},
        ErrorCase{"A;;AAAA,CAg", MapErrorKind::TruncatedValue, 11, 2},
        // One past the largest column: the fast path's bound.
        ErrorCase{"+/////H,C;", MapErrorKind::ValueTooLarge, 8}));

TEST(Decode, ThirteenDigitsAreReadInFull) {
  // 2^64 - 1 assembled: the magnitude is 2^63 - 1 and the sign negative.
  SourceMap map;
  EXPECT_EQ(load(map, "////////////P").error().kind, MapErrorKind::NegativeValue);
  // The largest value that fits a position.
  ASSERT_TRUE(load(map, "+/////H"));
  EXPECT_EQ(lineOf(map, 0).at(0).generatedColumn, UINT32_MAX);
}

TEST(Decode, EmptyTextsCreateNoLines) {
  for (const char* text : {"", ";;;", ",,", ";,;"}) {
    SourceMap map;
    ASSERT_TRUE(load(map, text)) << text;
    EXPECT_TRUE(map.mappingLines().empty()) << text;
  }
}

// The mappings and line ends are sized at once from the separators of the
// text, counted in blocks of 16 bytes whose byte lanes are added up every 255
// blocks: lengths on both sides of each edge, separators as dense as can be.
TEST(Decode, ArraysAreSizedFromTheSeparatorsAtOnce) {
  constexpr std::size_t kBlock = 16, kLanesFull = 255 * kBlock;
  const std::size_t lengths[] = {
      0, 1, 15, 16, 17, 33, kLanesFull - 1, kLanesFull, kLanesFull + 1, 2 * kLanesFull + 9};
  const char* patterns[] = {",", ";", "A,", "A;", ";A,,", "A,A;;"};
  for (const char* pattern : patterns) {
    for (const std::size_t length : lengths) {
      std::string text;
      while (text.size() < length) text += pattern;
      text.resize(length);
      const auto commas = static_cast<std::size_t>(std::ranges::count(text, ','));
      const auto semicolons = static_cast<std::size_t>(std::ranges::count(text, ';'));
      const decoding::Separators counted = decoding::countSeparators(text);
      EXPECT_EQ(counted.commas, commas) << pattern << " x " << length;
      EXPECT_EQ(counted.semicolons, semicolons) << pattern << " x " << length;
      // Room for one segment more than the separators, one line more than
      // the semicolons: nothing grown, nothing to spare.
      SourceMap map;
      ASSERT_TRUE(load(map, text)) << pattern << " x " << length;
      EXPECT_EQ(map.mappingLines().heapBytes(), (commas + semicolons + 1) * sizeof(Mapping) +
                                                    (semicolons + 1) * sizeof(std::size_t))
          << pattern << " x " << length;
    }
  }
}

TEST(Decode, OriginalFieldsRunAcrossLines) {
  SourceMap map;
  ASSERT_TRUE(load(map, "AAAA;;AACA"));
  ASSERT_EQ(map.mappingLines().size(), 3u);
  EXPECT_EQ(lineOf(map, 0), (std::vector{Mapping::withOriginal(0, at(0, 0))}));
  EXPECT_TRUE(lineOf(map, 1).empty());
  EXPECT_EQ(lineOf(map, 2), (std::vector{Mapping::withOriginal(0, at(1, 0))}));
}

TEST(Decode, SegmentsOfOneFourAndFiveValues) {
  SourceMap map;
  ASSERT_TRUE(load(map, "A,C"));
  EXPECT_EQ(lineOf(map, 0), (std::vector{Mapping::generatedOnly(0), Mapping::generatedOnly(1)}));

  // A five-value segment ends after its fifth value, whatever follows.
  SourceMap five;
  ASSERT_TRUE(load(five, "AAAAAC"));
  EXPECT_EQ(lineOf(five, 0),
            (std::vector{Mapping::withOriginal(0, at(0, 0, 0, 0)), Mapping::generatedOnly(1)}));

  // The name keeps its running value through segments without one.
  SourceMap names;
  Input in;
  in.names = {"x", "y"};
  ASSERT_TRUE(load(names, "AAAAC,CAAA,CAAAA", in));
  EXPECT_EQ(lineOf(names, 0), (std::vector{Mapping::withOriginal(0, at(0, 0, 0, 1)),
                                           Mapping::withOriginal(1, at(0, 0)),
                                           Mapping::withOriginal(2, at(0, 0, 0, 1))}));
}

// Five-value segments need no separator between them, so a run of them holds
// more segments than the room sized from the separators: the room grows as
// they come, on lines before and after such runs, and keeps every mapping.
TEST(Decode, RunsOfFiveValueSegmentsOutgrowTheRoomSized) {
  Input in;
  in.names = {"x", "y"};
  for (const std::size_t run : {std::size_t{2}, std::size_t{17}, std::size_t{1000}}) {
    // Line 0: one segment; line 1: `run` segments, columns 0, 1, 2, ... and
    // names alternating; line 2: one segment after the run.
    std::string text = "A;AAAAA";
    for (std::size_t i = 1; i < run; ++i) text += i % 2 == 1 ? "CAAAC" : "CAAAD";
    text += ";E";
    SourceMap map;
    ASSERT_TRUE(load(map, text, in)) << run;
    ASSERT_EQ(map.mappingLines().size(), 3u) << run;
    EXPECT_EQ(lineOf(map, 0), (std::vector{Mapping::generatedOnly(0)})) << run;
    const std::vector<Mapping> line = lineOf(map, 1);
    ASSERT_EQ(line.size(), run);
    for (std::size_t i = 0; i < run; ++i) {
      EXPECT_EQ(line[i], Mapping::withOriginal(static_cast<std::uint32_t>(i),
                                               at(0, 0, 0, static_cast<std::uint32_t>(i % 2))))
          << run << " at " << i;
    }
    EXPECT_EQ(lineOf(map, 2), (std::vector{Mapping::generatedOnly(2)})) << run;
  }
}

TEST(Decode, SignBitWithZeroMagnitudeIsZero) {
  SourceMap map;
  ASSERT_TRUE(load(map, "B"));
  EXPECT_EQ(lineOf(map, 0), (std::vector{Mapping::generatedOnly(0)}));
}

TEST(Decode, OutOfOrderColumnsAreKeptAndMarked) {
  SourceMap map;
  ASSERT_TRUE(load(map, "E,D"));
  EXPECT_EQ(lineOf(map, 0), (std::vector{Mapping::generatedOnly(2), Mapping::generatedOnly(1)}));
  EXPECT_FALSE(map.mappingLines()[0].isSorted);
}

TEST(Decode, NoSourcesNeededForGeneratedOnlySegments) {
  Input in;
  in.sources = {};
  SourceMap map;
  ASSERT_TRUE(load(map, "A", in));
  SourceMap other;
  EXPECT_EQ(load(other, "AAAA", in).error().kind, MapErrorKind::SourceIndexInvalid);
}

TEST(Decode, TablesAreInternedAndContentsStored) {
  Input in;
  in.sources = {"./a.js", "a.js", "b.js"};
  in.contents = {"first", "second", "third", "ignored: no such source"};
  in.names = {"x", "x", "y"};
  SourceMap map;
  // Source 1 is the same path as source 0; name 1 the same text as name 0.
  ASSERT_TRUE(load(map, "AEAAE,CDAAD", in));
  EXPECT_EQ(map.sources(), (std::vector<std::string>{"a.js", "b.js"}));
  EXPECT_EQ(map.sourcesContent(), (std::vector<std::string>{"second", "third"}));
  EXPECT_EQ(map.names(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(lineOf(map, 0), (std::vector{Mapping::withOriginal(0, at(0, 0, 1, 1)),
                                         Mapping::withOriginal(1, at(0, 0, 0, 0))}));
}

TEST(Decode, KeepsWhatWasAddedBeforeAnError) {
  SourceMap map;
  EXPECT_FALSE(load(map, "AAAA,C;AA,"));
  EXPECT_EQ(map.sources().size(), 1u);
  EXPECT_EQ(lineOf(map, 0).size(), 2u);
}

}  // namespace
}  // namespace sourcemap
