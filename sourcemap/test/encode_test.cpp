/*
 * Checks the text encodeMappings writes for a source map: first against strings worked out by
 * hand, then by decoding a text and encoding it again, and last on generated maps of a size set by
 * the pool's thresholds. The large maps have no fixed answer, so a plain serial encoder here
 * writes the expected text from a sorted copy. Mappings refer to sources and names by index, so
 * those tables are filled before mappings are added. Encoding also sorts the map it is given,
 * which some tests check afterwards.
 */
#include "encode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "decode.h"
#include "source_map.h"
#include "thresholds.h"
#include "vlq.h"

namespace sourcemap {
namespace {

// The texts are distinct, so each gets the next free index, and tests can use indices below the
// two counts directly.
SourceMap withSources(int sources, int names) {
  SourceMap map;
  for (int i = 0; i < sources; ++i) map.internSource("s" + std::to_string(i));
  for (int i = 0; i < names; ++i) map.internName("n" + std::to_string(i));
  return map;
}

OriginalPosition at(std::uint32_t line, std::uint32_t column, std::uint32_t source,
                    std::optional<std::uint32_t> name = std::nullopt) {
  return OriginalPosition{line, column, source, name};
}

TEST(Encode, EmptyMapAndLeadingEmptyLines) {
  SourceMap empty;
  EXPECT_EQ(encodeMappings(empty), "");
  SourceMap map;
  map.appendMapping(3, Mapping::generatedOnly(0));
  EXPECT_EQ(encodeMappings(map), ";;;A");
}

TEST(Encode, WorkedExampleSortsTheLineAndRunsFieldsAcrossLines) {
  SourceMap map = withSources(2, 1);
  map.appendMapping(0, Mapping::withOriginal(0, at(0, 0, 0)));
  map.appendMapping(0, Mapping::withOriginal(5, at(0, 4, 0, 0)));
  map.appendMapping(2, Mapping::generatedOnly(2));
  map.appendMapping(2, Mapping::withOriginal(0, at(1, 0, 1)));
  EXPECT_EQ(encodeMappings(map), "AAAA,KAAIA;;ACCJ,E");
  // The map's own line was reordered, as column 2 stood first before the call.
  EXPECT_EQ(map.mappingLines()[2].mappings[0].generatedColumn, 0u);
  EXPECT_TRUE(map.mappingLines()[2].isSorted);
  // Encoding again gives the same text.
  EXPECT_EQ(encodeMappings(map), "AAAA,KAAIA;;ACCJ,E");
}

TEST(Encode, RelativeValuesSkipSegmentsThatDoNotCarryThem) {
  SourceMap map = withSources(2, 3);
  auto append = [&map](const Mapping& mapping) { map.appendMapping(0, mapping); };
  append(Mapping::withOriginal(0, at(3, 3, 1, 2)));
  append(Mapping::generatedOnly(1));              // breaks no chain
  append(Mapping::withOriginal(2, at(4, 1, 0)));  // relative to the first
  append(Mapping::withOriginal(2, at(4, 1, 0, 1)));
  EXPECT_EQ(encodeMappings(map), "ACGGE,C,CDCF,AAAAD");
}

// With the sign bit the value needs 33 bits, hence seven digits of five bits. Going back from
// UINT32_MAX to 0 sets the sign bit, which turns the first digit from + into /.
TEST(Encode, LargestDifferences) {
  SourceMap map = withSources(1, 0);
  map.appendMapping(0, Mapping::generatedOnly(UINT32_MAX));
  map.appendMapping(1, Mapping::withOriginal(0, at(UINT32_MAX, 0, 0)));
  map.appendMapping(1, Mapping::withOriginal(0, at(0, 0, 0)));
  EXPECT_EQ(encodeMappings(map), "+/////H;AA+/////HA,AA//////HA");
}

// The first digit gives one of its five bits to the sign, so 15 is the largest one-digit delta. 31
// - 15 = 16 doubles to 32 and takes two digits; 1031 - 31 = 1000 doubles to 2000 and takes three.
TEST(Encode, ColumnDeltasOfOneTwoAndThreeDigits) {
  SourceMap map;
  map.appendMapping(0, Mapping::generatedOnly(15));
  map.appendMapping(0, Mapping::generatedOnly(31));
  map.appendMapping(0, Mapping::generatedOnly(1031));
  EXPECT_EQ(encodeMappings(map), "e,gB,w+B");
}

struct RoundTrip {
  const char* input;
  const char* output;  // what encoding the decoded map gives
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
  *os << '"' << c.input << '"';
}

class RoundTripTest : public testing::TestWithParam<RoundTrip> {};

TEST_P(RoundTripTest, DecodeThenEncode) {
  SourceMap map;
  // Three entries each, because the table's texts use indices up to 2.
  const std::vector<std::string_view> sources{"a.js", "b.js", "c.js"};
  const std::vector<std::string_view> names{"x", "y", "z"};
  ASSERT_TRUE(loadVlqMappings(map, GetParam().input, sources, {}, names)) << GetParam().input;
  EXPECT_EQ(encodeMappings(map), GetParam().output) << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(Table, RoundTripTest,
                         testing::Values(
                             // Texts already in the encoder's form come back unchanged.
                             RoundTrip{"", ""}, RoundTrip{"A", "A"}, RoundTrip{"AAAA", "AAAA"},
                             RoundTrip{"AAAAA", "AAAAA"},
                             RoundTrip{"AAAA,KAAIA;;ACCJ,E", "AAAA,KAAIA;;ACCJ,E"},
                             RoundTrip{"AAAAE;CCAAD,CCCCC;;;gBDUGD", "AAAAE;CCAAD,CCCCC;;;gBDUGD"},
                             RoundTrip{";;;A", ";;;A"}, RoundTrip{"A,A,A", "A,A,A"},
                             RoundTrip{"+/////HA+/////H+/////HE", "+/////HA+/////H+/////HE"},
                             // Other texts are canonicalised: zero-magnitude negatives, empty
                             // segments, trailing separators and unsorted lines.
                             RoundTrip{"B", "A"}, RoundTrip{",A,,C,", "A,C"},
                             RoundTrip{"AAAA;;", "AAAA"}, RoundTrip{"E,D", "C,C"},
                             RoundTrip{"KAAA,FACA", "GACA,EADA"}, RoundTrip{"AAAAA,A", "AAAAA,A"}));

// --- Large maps, written in parts on the pool ---------------------------------

// The text of sorted lines, written the plain way: line after line, each
// value relative to the one before it.
std::string plainEncode(const SourceMap& map) {
  std::string out;
  auto put = [&out](std::int64_t value) {
    char digits[vlq::kMaxWrittenDigits];
    out.append(digits, vlq::writeVlq(digits, value));
  };
  // Signed 64-bit values let a difference of two 32-bit fields go below zero instead of wrapping.
  // They live outside the line loop because they carry over from line to line.
  std::int64_t source = 0, originalLine = 0, originalColumn = 0, name = 0;
  for (std::size_t line = 0; line < map.mappingLines().size(); ++line) {
    if (line > 0) out += ';';
    // The generated column is the one value that starts again at 0 on each line.
    std::int64_t column = 0;
    bool first = true;
    for (const Mapping& m : map.mappingLines()[line].mappings) {
      if (!first) out += ',';
      first = false;
      put(m.generatedColumn - column);
      column = m.generatedColumn;
      // Leaves the running original fields untouched for the next segment that has them.
      if (!m.hasOriginal()) continue;
      put(m.source - source);
      put(m.originalLine - originalLine);
      put(m.originalColumn - originalColumn);
      source = m.source;
      originalLine = m.originalLine;
      originalColumn = m.originalColumn;
      if (m.hasName()) {
        put(m.name - name);
        name = m.name;
      }
    }
  }
  return out;
}

struct LargeShape {
  const char* name;
  std::uint32_t lines;
  std::uint32_t emptyEvery;  // every n-th line is empty, the first one too (0: none)
  // Stretches longer than a part without any original, or without any name.
  bool withoutOriginals;
  bool withoutNames;
};

void PrintTo(const LargeShape& shape, std::ostream* os) {
  *os << shape.name;
}

// The fixed seed repeats the same random sequence on each run. Indices that fall on an empty line
// are dropped, so the map can hold fewer than `mappings`.
SourceMap largeMap(const LargeShape& shape, std::size_t mappings) {
  std::mt19937 random(21);
  auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  SourceMap map = withSources(30, 500);
  for (std::size_t i = 0; i < mappings; ++i) {
    const auto line = static_cast<std::uint32_t>(i * shape.lines / mappings);
    if (shape.emptyEvery != 0 && line % shape.emptyEvery == 0) continue;
    // Out of order now and then.
    const std::uint32_t column = static_cast<std::uint32_t>(i % 5000) * 3 + below(2) * below(9);
    // Stretches of 2 * kEncodeGrain indices alternate, the first one being normal and the second
    // lacking originals or names if the shape asks for it.
    const bool inStretch = i / (2 * pool::kEncodeGrain) % 2 == 1;
    if (shape.withoutOriginals && inStretch) {
      map.appendMapping(line, Mapping::generatedOnly(column));
      continue;
    }
    std::optional<std::uint32_t> name;
    if (!(shape.withoutNames && inStretch) && below(3) == 0) name = below(500);
    // Positions that only grow, and jumps far back.
    const std::uint32_t originalLine = below(50) == 0 ? below(UINT32_MAX) : below(100000);
    map.appendMapping(line,
                      Mapping::withOriginal(column, at(originalLine, below(300), below(30), name)));
  }
  return map;
}

class LargeEncodeTest : public testing::TestWithParam<LargeShape> {};

TEST_P(LargeEncodeTest, PartsJoinIntoThePlainText) {
  SourceMap map = largeMap(GetParam(), pool::kEncodeMappings + 3 * pool::kEncodeGrain + 7);
  ASSERT_GE(map.mappingLines().all().size(), pool::kEncodeMappings);
  // The copy is sorted instead of the map itself, so that encodeMappings still receives unsorted
  // lines. Equal columns can occur, so both ways of sorting must leave them in the same order.
  SourceMap sorted = map;
  sorted.mappingLines().sortAll();
  const std::string expected = plainEncode(sorted);
  EXPECT_EQ(encodeMappings(map), expected);
  EXPECT_TRUE(map.mappingLines().allSorted());
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, LargeEncodeTest,
    testing::Values(LargeShape{"OneLongLine", 1, 0, false, false},
                    LargeShape{"ManyLinesSomeEmpty", 30000, 3, false, false},
                    // Parts with no original or no name at all pass on what they got.
                    LargeShape{"StretchesWithoutOriginals", 20, 0, true, false},
                    LargeShape{"StretchesWithoutNames", 200, 5, false, true}),
    [](const testing::TestParamInfo<LargeShape>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sourcemap
