#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source_map.h"

namespace sourcemap {
namespace {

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
  map.lineAt(3).appendMapping(Mapping::generatedOnly(0));
  EXPECT_EQ(encodeMappings(map), ";;;A");
}

TEST(Encode, WorkedExampleSortsTheLineAndRunsFieldsAcrossLines) {
  SourceMap map = withSources(2, 1);
  map.lineAt(0).appendMapping(Mapping::withOriginal(0, at(0, 0, 0)));
  map.lineAt(0).appendMapping(Mapping::withOriginal(5, at(0, 4, 0, 0)));
  map.lineAt(2).appendMapping(Mapping::generatedOnly(2));
  map.lineAt(2).appendMapping(Mapping::withOriginal(0, at(1, 0, 1)));
  EXPECT_EQ(encodeMappings(map), "AAAA,KAAIA;;ACCJ,E");
  EXPECT_EQ(map.mappingLines()[2].mappings[0].generatedColumn, 0u);
  EXPECT_TRUE(map.mappingLines()[2].isSorted);
  // Encoding again gives the same text.
  EXPECT_EQ(encodeMappings(map), "AAAA,KAAIA;;ACCJ,E");
}

TEST(Encode, RelativeValuesSkipSegmentsThatDoNotCarryThem) {
  SourceMap map = withSources(2, 3);
  MappingLine& line = map.lineAt(0);
  line.appendMapping(Mapping::withOriginal(0, at(3, 3, 1, 2)));
  line.appendMapping(Mapping::generatedOnly(1));              // breaks no chain
  line.appendMapping(Mapping::withOriginal(2, at(4, 1, 0)));  // relative to the first
  line.appendMapping(Mapping::withOriginal(2, at(4, 1, 0, 1)));
  EXPECT_EQ(encodeMappings(map), "ACGGE,C,CDCF,AAAAD");
}

TEST(Encode, LargestDifferences) {
  SourceMap map = withSources(1, 0);
  map.lineAt(0).appendMapping(Mapping::generatedOnly(UINT32_MAX));
  map.lineAt(1).appendMapping(Mapping::withOriginal(0, at(UINT32_MAX, 0, 0)));
  map.lineAt(1).appendMapping(Mapping::withOriginal(0, at(0, 0, 0)));
  EXPECT_EQ(encodeMappings(map), "+/////H;AA+/////HA,AA//////HA");
}

TEST(Encode, ColumnDeltasOfOneTwoAndThreeDigits) {
  SourceMap map;
  map.lineAt(0).appendMapping(Mapping::generatedOnly(15));
  map.lineAt(0).appendMapping(Mapping::generatedOnly(31));
  map.lineAt(0).appendMapping(Mapping::generatedOnly(1031));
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
  const std::vector<std::string_view> sources{"a.js", "b.js", "c.js"};
  const std::vector<std::string_view> names{"x", "y", "z"};
  ASSERT_TRUE(loadVlqMappings(map, GetParam().input, sources, {}, names, 0, 0)) << GetParam().input;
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

}  // namespace
}  // namespace sourcemap
