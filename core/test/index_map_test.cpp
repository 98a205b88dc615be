/*
 * Checks that an index map is flattened into one source map, and that badly placed sections are
 * refused. The helpers build the JSON text, flattened reads it into a record and passes that to
 * buildIndexMap, and the tests compare either the written JSON or the fault. A fault is one of two
 * kinds: a RecordError with a place in the text, or the mapping library's own MapError.
 */
#include "index_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_reader.h"
#include "source_map_json.h"

namespace core {

// GoogleTest finds PrintTo through the namespace of its argument, so it stays outside the unnamed
// namespace below.
void PrintTo(const RecordError& error, std::ostream* os) {
  *os << '"' << error.description << "\" at " << error.line << ':' << error.column;
}

namespace {

const MergeOptions kIndexMaps{.indexMaps = true};

// The offset value starts 10 bytes into this text, after `{"offset":`; the refusal test counts on
// that.
std::string section(int line, int column, const std::string& map) {
  return R"({"offset":{"line":)" + std::to_string(line) + R"(,"column":)" + std::to_string(column) +
         R"(},"map":)" + map + "}";
}

std::string indexMap(const std::vector<std::string>& sections) {
  std::string text = R"({"version":3,"sections":[)";
  for (std::size_t i = 0; i < sections.size(); ++i) text += (i ? "," : "") + sections[i];
  return text + "]}";
}

std::expected<sourcemap::SourceMap, IndexMapFault> flattened(const std::string& text) {
  auto record = readMapRecord(text, kIndexMaps);
  EXPECT_TRUE(record.has_value()) << text << ": " << (record ? "" : record.error().description);
  // A failed read ends here with an empty error, so the record is never dereferenced. The checks
  // are EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
  if (!record) return std::unexpected(RecordError{});
  EXPECT_TRUE(record->isIndexMap());
  return buildIndexMap(*record);
}

TEST(BuildIndexMap, SectionsAreShiftedByTheirOffsetsAndShareTables) {
  const std::string a =
      R"({"mappings":"AAAA,EAAE;AACA","sources":["a.js"],"sourcesContent":["A"],"names":[]})";
  // Lists a.js second, so its source index 1 has to become 0 in the shared table.
  const std::string b = R"({"mappings":"AAAAA,CCACA","sources":["b.js","a.js"],"names":["x"]})";
  struct Case {
    std::string text;
    std::string json;
  };
  // The deltas run on across sections. In the second case KCDFA follows a.js 1:2: generated column
  // +5, source +1, line -1, column -2, which is b.js 0:0. CDACA then goes back one source to a.js
  // 0:1.
  const std::vector<Case> cases = {
      // One section at the origin is the map itself.
      {indexMap({section(0, 0, a)}),
       R"({"version":3,"mappings":"AAAA,EAAE;AACA","names":[],"sources":["a.js"],"sourcesContent":["A"],"file":null})"},
      // b at line 1 column 5: its first line moves right by 5 (b.js 0:0 at
      // column 5, a.js 0:1 at 6), it shares a.js (index 0), and a.js keeps
      // the content a gave it.
      {indexMap({section(0, 0, a), section(1, 5, b)}),
       R"({"version":3,"mappings":"AAAA,EAAE;AACA,KCDFA,CDACA","names":["x"],"sources":["a.js","b.js"],"sourcesContent":["A"],"file":null})"},
      // Lines between sections stay empty; a later line takes no column shift.
      {indexMap(
           {section(0, 0, a), section(4, 2, R"({"mappings":"AAAA;CAAC","sources":["c.js"]})")}),
       R"({"version":3,"mappings":"AAAA,EAAE;AACA;;;ECDF;CAAC","names":[],"sources":["a.js","c.js"],"sourcesContent":["A"],"file":null})"},
      // A section may start on the line where the one before it ends, after it.
      {indexMap({section(0, 0, a), section(1, 1, R"({"mappings":"AAAA","sources":["c.js"]})")}),
       R"({"version":3,"mappings":"AAAA,EAAE;AACA,CCDF","names":[],"sources":["a.js","c.js"],"sourcesContent":["A"],"file":null})"},
      // Empty sections take no room.
      {indexMap({section(0, 0, R"({"mappings":""})"), section(0, 0, a)}),
       R"({"version":3,"mappings":"AAAA,EAAE;AACA","names":[],"sources":["a.js"],"sourcesContent":["A"],"file":null})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto map = flattened(c.text);
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(writeSourceMapJson(*map), c.json);
  }
}

TEST(BuildIndexMap, SectionsOutOfOrderOrOverlappingAreRefusedAtTheirOffset) {
  const std::string two =
      R"({"mappings":"AAAA;AAAA,EAAA","sources":["a.js"]})";  // to line 1 column 2
  struct Case {
    std::string text;
    RecordError refusal;
  };
  const std::string prefix = R"({"version":3,"sections":[)";  // 25 bytes
  // Column of the second section's offset value: the prefix, the first section, 1 for the comma,
  // 10 for `{"offset":`, and 1 more because columns count from 1.
  const std::size_t second = prefix.size() + section(0, 0, two).size() + 1 + 10 + 1;
  const std::vector<Case> cases = {
      {indexMap({section(0, 0, two), section(1, 2, two)}),
       {"section 1 at line 1 column 2 overlaps the sections before it, which map line 1 column 2",
        1, second}},
      {indexMap({section(0, 0, two), section(0, 9, two)}),
       {"section 1 at line 0 column 9 overlaps the sections before it, which map line 1 column 2",
        1, second}},
      {indexMap({section(3, 0, R"({"mappings":""})"), section(2, 0, two)}),
       {"section 1 at line 2 column 0 starts before the section before it, at line 3 column 0", 1,
        prefix.size() + section(3, 0, R"({"mappings":""})").size() + 1 + 10 + 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto map = flattened(c.text);
    ASSERT_FALSE(map.has_value());
    // Checked first because std::get throws when the variant holds the other kind.
    ASSERT_TRUE(std::holds_alternative<RecordError>(map.error()));
    EXPECT_EQ(std::get<RecordError>(map.error()), c.refusal);
  }
  // A fault in a section's mappings is the library's.
  auto broken = flattened(indexMap({section(0, 0, R"({"mappings":"A!"})")}));
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(std::holds_alternative<sourcemap::MapError>(broken.error()));
}

}  // namespace
}  // namespace core
