#include "prune_sources.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "decode.h"
#include "encode.h"
#include "source_map.h"

namespace sourcemap {
namespace {

// A map's mappings text and tables.
struct Tables {
  std::string mappings;
  std::vector<std::string> sources;
  std::vector<std::string> contents;
  std::vector<std::string> names = {};

  friend bool operator==(const Tables&, const Tables&) = default;
};

void PrintTo(const Tables& tables, std::ostream* os) {
  *os << '"' << tables.mappings << "\" sources " << testing::PrintToString(tables.sources)
      << " contents " << testing::PrintToString(tables.contents) << " names "
      << testing::PrintToString(tables.names);
}

Tables pruned(const Tables& in) {
  const auto views = [](const std::vector<std::string>& texts) {
    return std::vector<std::string_view>(texts.begin(), texts.end());
  };
  SourceMap map;
  EXPECT_TRUE(
      loadVlqMappings(map, in.mappings, views(in.sources), views(in.contents), views(in.names)));
  SourceMap pruned = pruneSources(std::move(map));
  return Tables{encodeMappings(pruned), pruned.sources(), pruned.sourcesContent(), pruned.names()};
}

TEST(PruneSources, KeepsWhatTheMappingsUseInOrderOfFirstUse) {
  struct Case {
    Tables in;
    Tables expected;
  };
  const std::vector<Case> cases = {
      // Line 0 out of column order: `a` is used first once sorted, then `c`
      // with n1; line 1 uses `c` with n0. `b`, `d` and n2 go.
      {{"UEAAC,VFAA,K;AECAD", {"a", "b", "c", "d"}, {"A", "B", "C", "D"}, {"n0", "n1", "n2"}},
       {"AAAA,K,KCAAA;AACAC", {"a", "c"}, {"A", "C"}, {"n1", "n0"}}},
      // A source without content keeps none; the gap before a kept content
      // is the empty text, as everywhere in the map.
      {{"AEAA,CFAA", {"a", "b", "c"}, {"A"}}, {"AAAA,CCAA", {"c", "a"}, {"", "A"}}},
      // Mappings without an original position use nothing.
      {{"A,C;E", {"a"}, {"A"}, {"x"}}, {"A,C;E", {}, {}}},
      // A map whose tables are all used in order is unchanged.
      {{"AAAAA,CCAAC", {"a", "b"}, {"A", "B"}, {"x", "y"}},
       {"AAAAA,CCAAC", {"a", "b"}, {"A", "B"}, {"x", "y"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.mappings);
    EXPECT_EQ(pruned(c.in), c.expected);
  }
}

}  // namespace
}  // namespace sourcemap
