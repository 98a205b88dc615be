/*
 * Exercises SourceMap directly: interning sources and names, storing source texts, appending
 * mappings, clearing and copying. Table entries are addressed by index, so the expected numbers
 * follow the order of first interning, and a source has to be interned before its content can be
 * stored. Mostly the maps are built by hand; the reuse test instead fills two maps through
 * loadVlqMappings and compares them whole.
 */
#include "source_map.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decode.h"

namespace sourcemap {
namespace {

TEST(Mapping, OriginalRoundTripsThroughTheCompactRecord) {
  // Line UINT32_MAX and name index 0 are both real values here, so neither may be taken to mean
  // that the original position or the name is absent.
  const OriginalPosition full{UINT32_MAX, UINT32_MAX - 1, 7, 0};
  EXPECT_EQ(Mapping::withOriginal(3, full).original(), full);
  const OriginalPosition unnamed{1, 2, 0, std::nullopt};
  EXPECT_EQ(Mapping::withOriginal(3, unnamed).original(), unnamed);
  EXPECT_FALSE(Mapping::generatedOnly(3).original().has_value());
  Mapping m = Mapping::withOriginal(4, full);
  m.setOriginal(std::nullopt);
  // For this to hold, setOriginal(nullopt) has to reset whatever operator== compares; a leftover
  // source 7 would make two mappings without an original differ.
  EXPECT_EQ(m, Mapping::generatedOnly(4));
}

TEST(SourceMap, NewMapIsEmpty) {
  const SourceMap map;
  EXPECT_TRUE(map.sources().empty());
  EXPECT_TRUE(map.sourcesContent().empty());
  EXPECT_TRUE(map.names().empty());
  EXPECT_TRUE(map.mappingLines().empty());
}

TEST(SourceMap, AppendingCreatesEmptySortedLinesBeforeTheLine) {
  SourceMap map;
  map.appendMapping(3, Mapping::generatedOnly(0));
  ASSERT_EQ(map.mappingLines().size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(map.mappingLines()[i].mappings.empty());
    EXPECT_TRUE(map.mappingLines()[i].isSorted);
  }
}

TEST(InternName, ReturnsFirstEqualEntryAndIsCaseSensitive) {
  SourceMap map;
  EXPECT_EQ(map.internName("foo"), 0u);
  EXPECT_EQ(map.internName("Foo"), 1u);
  EXPECT_EQ(map.internName("foo"), 0u);
  EXPECT_EQ(map.internName(""), 2u);
  EXPECT_EQ(map.internName("./foo"), 3u);  // names are never rewritten
  EXPECT_EQ(map.names(), (std::vector<std::string>{"foo", "Foo", "", "./foo"}));
}

TEST(ReserveTables, ReservingRoomChangesNoIndex) {
  // Room reserved before any entry, after some, and less than there are.
  for (const std::size_t before : {0u, 5u, 40u}) {
    for (const std::size_t room : {0u, 3u, 1000u}) {
      SourceMap map;
      for (std::size_t i = 0; i < before; ++i) map.internName("n" + std::to_string(i));
      map.reserveTables(room, room);
      // The first `before` names are found again and the next 2000 are new: with 5 before, n0 to
      // n4 return 0 to 4 and n5 is appended at 5. Since 2000 exceeds even the largest room of
      // 1000, the table also grows past what was reserved.
      for (std::size_t i = 0; i < before + 2000; ++i) {
        ASSERT_EQ(map.internName("n" + std::to_string(i)), i) << before << " " << room;
      }
      // Looks up a sample again after the growth; the size check below shows that these calls
      // appended nothing.
      for (std::size_t i = 0; i < before + 2000; i += 97) {
        EXPECT_EQ(map.internName("n" + std::to_string(i)), i);
      }
      EXPECT_EQ(map.names().size(), before + 2000);
    }
  }
}

TEST(InternSource, CaseMattersForSources) {
  SourceMap map;
  EXPECT_EQ(map.internSource("A.js"), 0u);
  EXPECT_EQ(map.internSource("a.js"), 1u);
  EXPECT_EQ(map.internSource("A.js"), 0u);
  EXPECT_EQ(map.sources().size(), 2u);
}

TEST(StoreSourceContent, FillsGapsWithEmptyTextsAndOverwrites) {
  SourceMap map;
  for (const char* s : {"a", "b", "c", "d"}) map.internSource(s);
  ASSERT_TRUE(map.storeSourceContent(3, "C"));
  EXPECT_EQ(map.sourcesContent(), (std::vector<std::string>{"", "", "", "C"}));
  ASSERT_TRUE(map.storeSourceContent(1, "B"));
  // An empty text overwrites the last content but does not shorten the list, which stays at four
  // entries.
  ASSERT_TRUE(map.storeSourceContent(3, ""));
  EXPECT_EQ(map.sourcesContent(), (std::vector<std::string>{"", "B", "", ""}));
}

TEST(StoreSourceContent, RefusesIndexPastSources) {
  SourceMap empty;
  // The bound is exclusive: index 0 fails with no sources, and index 1 fails with one. A refused
  // call must not leave gap entries behind, so the contents are checked to be still empty.
  EXPECT_EQ(empty.storeSourceContent(0, "x").error().kind, MapErrorKind::SourceIndexInvalid);
  EXPECT_TRUE(empty.sourcesContent().empty());
  SourceMap map;
  map.internSource("a");
  EXPECT_EQ(map.storeSourceContent(1, "x").error().kind, MapErrorKind::SourceIndexInvalid);
  EXPECT_TRUE(map.sourcesContent().empty());
}

// A cleared map keeps only storage: loaded again, it is what a fresh map
// loaded from the same parts is, however much more it held before.
TEST(SourceMap, ClearedAndLoadedAgainIsAsAFreshMapLoaded) {
  const std::vector<std::string_view> fewSources = {"b.js"};
  const std::vector<std::string_view> manySources = {"a.js", "b.js", "c.js"};
  const std::vector<std::string_view> contents = {"x", "y", "z"};
  std::vector<std::string> nameTexts, otherTexts;
  for (int i = 0; i < 20; ++i) {
    nameTexts.push_back("name" + std::to_string(i));
    otherTexts.push_back("other" + std::to_string(i));
  }
  // The views point into the strings above, so they are taken only after both vectors stop
  // growing; a reallocation would move the strings and leave the views dangling.
  const std::vector<std::string_view> manyNames(nameTexts.begin(), nameTexts.end());
  const std::vector<std::string_view> otherNames(otherTexts.begin(), otherTexts.end());
  struct Parts {
    std::string_view mappings;
    std::span<const std::string_view> sources, contents, names;
  };
  const std::vector<Parts> loads = {
      {"GAAAA,CCAAC;;EAACA,DAAAC;AAAA", manySources, contents, manyNames},
      {"AAAA", fewSources, {}, {}},
      {"", {}, {}, {}},
      {"EAAA,DAAAA;;;CAAA", fewSources, contents, otherNames},
  };
  SourceMap reused;
  // The second round loads the large map once more, after the smaller ones.
  for (int round = 0; round < 2; ++round) {
    for (const Parts& parts : loads) {
      SourceMap fresh;
      ASSERT_TRUE(
          loadVlqMappings(fresh, parts.mappings, parts.sources, parts.contents, parts.names));
      reused.clear();
      ASSERT_TRUE(
          loadVlqMappings(reused, parts.mappings, parts.sources, parts.contents, parts.names));
      EXPECT_EQ(reused, fresh) << parts.mappings;
      // The index of a table that was large before still finds every entry.
      for (std::size_t i = 0; i < parts.names.size(); ++i) {
        EXPECT_EQ(reused.internName(parts.names[i]), i);
      }
      EXPECT_EQ(reused.names().size(), parts.names.size());
    }
  }
}

TEST(SourceMap, CopyIsDeepAndIndependent) {
  SourceMap map;
  map.internSource("a.js");
  map.internName("n");
  ASSERT_TRUE(map.storeSourceContent(0, "content"));
  map.appendMapping(1, Mapping::generatedOnly(4));
  map.appendMapping(1, Mapping::generatedOnly(2));

  SourceMap copy = map;
  EXPECT_EQ(copy, map);
  EXPECT_FALSE(copy.mappingLines()[1].isSorted);
  copy.mappingLines().sortLine(1);
  copy.internSource("b.js");
  ASSERT_TRUE(copy.storeSourceContent(0, "changed"));
  EXPECT_FALSE(map.mappingLines()[1].isSorted);
  EXPECT_EQ(map.sources().size(), 1u);
  EXPECT_EQ(map.sourcesContent()[0], "content");
}

}  // namespace
}  // namespace sourcemap
