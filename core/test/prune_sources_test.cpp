#include "prune_sources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source_map_json.h"
#include "vlq_map.h"

namespace core {
namespace {

std::string prunedJson(const std::string& text) {
  auto record = parseVlqMap(text);
  EXPECT_TRUE(record.has_value()) << text;
  auto map = buildMapFromVlq(makeVlqMapView(*record));
  EXPECT_TRUE(map.has_value()) << text;
  sourcemap::SourceMap pruned = pruneSources(std::move(*map));
  return writeSourceMapJson(pruned);
}

TEST(PruneSources, KeepsWhatTheMappingsUseInOrderOfFirstUse) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // Line 0 out of column order: `a` is used first once sorted, then `c`
      // with n1; line 1 uses `c` with n0. `b`, `d` and n2 go.
      {R"({"mappings":"UEAAC,VFAA,K;AECAD","sources":["a","b","c","d"],)"
       R"("sourcesContent":["A","B","C","D"],"names":["n0","n1","n2"]})",
       R"({"version":3,"mappings":"AAAA,K,KCAAA;AACAC","names":["n1","n0"],)"
       R"("sources":["a","c"],"sourcesContent":["A","C"],"file":null})"},
      // A source without content keeps none; the gap before a kept content
      // is the empty text, as everywhere in the map.
      {R"({"mappings":"AEAA,CFAA","sources":["a","b","c"],"sourcesContent":["A"]})",
       R"({"version":3,"mappings":"AAAA,CCAA","names":[],"sources":["c","a"],)"
       R"("sourcesContent":["","A"],"file":null})"},
      // Mappings without an original position use nothing.
      {R"({"mappings":"A,C;E","sources":["a"],"sourcesContent":["A"],"names":["x"]})",
       R"({"version":3,"mappings":"A,C;E","names":[],"sources":[],"sourcesContent":[],"file":null})"},
      // A map whose tables are all used in order is unchanged.
      {R"({"mappings":"AAAAA,CCAAC","sources":["a","b"],"sourcesContent":["A","B"],"names":["x","y"]})",
       R"({"version":3,"mappings":"AAAAA,CCAAC","names":["x","y"],"sources":["a","b"],)"
       R"("sourcesContent":["A","B"],"file":null})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(prunedJson(c.text), c.expected);
  }
}

}  // namespace
}  // namespace core
