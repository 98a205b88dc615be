#include "remap_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "thresholds.h"
#include "vlq.h"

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

// A text large enough for the decode in pieces, whose first pass checks the
// form and whose second checks the range: every fault above, anywhere in it
// (at its start, across the places where pieces are cut, near its end), is
// reported as the checks one after another report it.
TEST(RemapDecode, ReportsFaultsOfALargeTextAsOfASmallOne) {
  const std::vector<Refused> cases = {
      {"AA!A", DecodeFaultKind::BadDigit, 2, 0},
      {"AAAA;AA", DecodeFaultKind::BadFieldCount, 5, 1},
      {"AAAg", DecodeFaultKind::TruncatedValue, 4, 0},
      {"AAA,", DecodeFaultKind::BadFieldCount, 0, 0},
      {"AAAA,,AAAA", DecodeFaultKind::EmptySegment, 5, 0},
      {",A", DecodeFaultKind::EmptySegment, 0, 0},
      {"AAAA,AAAAAA", DecodeFaultKind::BadFieldCount, 5, 0},
      {"B", DecodeFaultKind::NegativeZero, 0, 0},
      {"AhA", DecodeFaultKind::NegativeZero, 1, 0},
      {"gggggggB", DecodeFaultKind::ValueOverflow, 7, 0},
      {"ggggggE", DecodeFaultKind::ValueOverflow, 6, 0},
      {"D", DecodeFaultKind::NegativeValue, 0, 0},
      {"ACAA", DecodeFaultKind::SourceIndexInvalid, 0, 0},
      {"AAAAC", DecodeFaultKind::NameIndexInvalid, 0, 0},
      {"+/////D,C", DecodeFaultKind::ValueTooLarge, 1, 0},
      {"AAAA,+/////DAAA,CAAA", DecodeFaultKind::ValueTooLarge, 2, 0},
      {"AAAA,AA+/////DA,AACA", DecodeFaultKind::ValueTooLarge, 2, 0},
      {"D,AA!A", DecodeFaultKind::BadDigit, 4, 0},
      {"+/////D,C;B", DecodeFaultKind::NegativeZero, 10, 1},
  };
  // Lines that keep every running value at 0, so that each case reads as alone.
  const std::string unit = "AAAA;";
  const std::size_t units = pool::kDecodeBytes / unit.size() + 1;
  const std::size_t piece = pool::kDecodePieceBytes / unit.size();
  const std::vector<std::size_t> placesBefore = {0, piece - 1, piece, piece + 1, units};
  for (const Refused& c : cases) {
    for (const std::size_t before : placesBefore) {
      std::string text;
      for (std::size_t i = 0; i < before; ++i) text += unit;
      text += c.text;
      text += ';';
      for (std::size_t i = before; i < units; ++i) text += unit;
      ASSERT_GE(text.size(), pool::kDecodeBytes);
      const auto lines = decodeMappings(text, 1, 1);
      ASSERT_FALSE(lines.has_value()) << c.text << " after " << before;
      EXPECT_EQ(lines.error().kind, c.kind) << c.text << " after " << before;
      // A value too large is placed by its segment's index in its line.
      const std::size_t shift = c.kind == DecodeFaultKind::ValueTooLarge ? 0 : before * unit.size();
      EXPECT_EQ(lines.error().offset, shift + c.offset) << c.text << " after " << before;
      EXPECT_EQ(lines.error().line, before + c.line) << c.text << " after " << before;
    }
  }
}

// A large clean text gives the mappings it was written from, lines out of
// order among them: short lines and lines longer than a piece, with values
// at the limit and without.
TEST(RemapDecode, ReadsALargeCleanText) {
  struct Case {
    std::string_view what;
    std::uint32_t segmentsBelow;  // a line's segments are fewer
    bool limits;                  // some columns are 2^31 - 1
  };
  const Case cases[] = {
      {"short lines, values at the limit", 40, true},
      {"short lines", 40, false},
      {"long lines, values at the limit", 30000, true},
      {"long lines", 30000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct Written {
      std::uint32_t line, column, source, originalLine, originalColumn, name;
      int fields;
    };
    std::mt19937 random(7);
    std::vector<Written> written;
    std::string text;
    std::int64_t source = 0, originalLine = 0, originalColumn = 0, name = 0;
    const auto put = [&](std::int64_t value, std::int64_t& running) {
      char digits[vlq::kMaxWrittenDigits];
      text.append(digits, vlq::writeVlq(digits, value - running));
      running = value;
    };
    constexpr std::uint32_t kTop = 0x7fffffff;
    for (std::uint32_t line = 0; text.size() < 2 * pool::kDecodeBytes; ++line) {
      std::int64_t column = 0;
      const auto segments = static_cast<std::uint32_t>(random() % c.segmentsBelow);
      for (std::uint32_t s = 0; s < segments; ++s) {
        const auto below = [&](std::uint32_t n) {
          return static_cast<std::uint32_t>(random() % n);
        };
        Written w{line,
                  below(5000),
                  below(3),
                  below(100000),
                  below(300),
                  below(50),
                  static_cast<int>(below(3))};
        if (c.limits && random() % 1000 == 0) w.column = kTop;
        if (c.limits && random() % 1000 == 0) w.originalColumn = kTop;
        w.fields = w.fields == 0 ? 1 : w.fields == 1 ? 4 : 5;
        if (s > 0) text += ',';
        put(w.column, column);
        if (w.fields >= 4) {
          put(w.source, source);
          put(w.originalLine, originalLine);
          put(w.originalColumn, originalColumn);
        }
        if (w.fields == 5) put(w.name, name);
        written.push_back(w);
      }
      text += ';';
    }
    const auto lines = decodeMappings(text, 3, 50);
    ASSERT_TRUE(lines.has_value());
    std::size_t at = 0;
    for (std::uint32_t line = 0; line < lines->size(); ++line) {
      std::vector<Written> expected;
      for (; at < written.size() && written[at].line == line; ++at) expected.push_back(written[at]);
      const auto mappings = lines->mappingsOf(line);
      ASSERT_EQ(mappings.size(), expected.size()) << "line " << line;
      const bool sorted =
          std::is_sorted(expected.begin(), expected.end(),
                         [](const Written& a, const Written& b) { return a.column < b.column; });
      EXPECT_EQ(lines->isSorted(line), sorted) << "line " << line;
      for (std::size_t i = 0; i < expected.size(); ++i) {
        const Written& w = expected[i];
        const Mapping& m = mappings[i];
        EXPECT_EQ(m.generatedColumn, w.column);
        ASSERT_EQ(m.hasOriginal(), w.fields >= 4);
        if (w.fields >= 4) {
          EXPECT_EQ(m.source, w.source);
          EXPECT_EQ(m.originalLine, w.originalLine);
          EXPECT_EQ(m.originalColumn, w.originalColumn);
        }
        EXPECT_EQ(m.hasName(), w.fields == 5);
        if (w.fields == 5) {
          EXPECT_EQ(m.name, w.name);
        }
      }
    }
    EXPECT_EQ(at, written.size());
  }
}

// A long line that steps back at one place only, wherever that lies among
// the pieces of a large text (last in a piece, first in one, near the end),
// reads as out of order, its columns as written.
TEST(RemapDecode, FindsALongLineOutOfOrderAtOnePlace) {
  const std::string_view unit = "CAAA,";  // one column on
  const std::size_t units = pool::kDecodeBytes / unit.size() + 1;
  const std::size_t piece = pool::kDecodePieceBytes / unit.size();
  for (const std::size_t back : {std::size_t{1}, piece - 1, piece, piece + 1, units - 2}) {
    std::string text;
    // One column back at `back`, two on after it: one less from there on.
    for (std::size_t i = 0; i < units; ++i)
      text += i == back ? "DAAA," : i == back + 1 ? "EAAA," : unit;
    const auto lines = decodeMappings(text, 1, 1);
    ASSERT_TRUE(lines.has_value()) << back;
    ASSERT_EQ(lines->size(), 1u) << back;
    EXPECT_FALSE(lines->isSorted(0)) << back;
    const auto segments = lines->mappingsOf(0);
    ASSERT_EQ(segments.size(), units) << back;
    EXPECT_EQ(segments[back - 1].generatedColumn, back) << back;
    EXPECT_EQ(segments[back].generatedColumn, back - 1) << back;
    EXPECT_EQ(segments[back + 1].generatedColumn, back + 1) << back;
    EXPECT_EQ(segments[units - 1].generatedColumn, units - 1) << back;
  }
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
