#include "merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compose.h"
#include "merge_support.h"
#include "record.h"
#include "record_reader.h"
#include "record_to_map.h"

namespace core {
namespace {

using sourcemap::MapError;
using sourcemap::MapErrorKind;
using sourcemap::SourceMap;

SourceMap built(const std::string& text) {
  auto record = readMapRecord(text);
  EXPECT_TRUE(record.has_value()) << text;
  auto map = recordToMap(recordView(*record));
  EXPECT_TRUE(map.has_value()) << text;
  return std::move(*map);
}

// The fold done by hand with the library: the reference for the pipeline.
SourceMap foldByHand(const std::vector<std::string>& texts) {
  SourceMap accumulator = built(texts.back());
  for (std::size_t i = texts.size() - 1; i-- > 0;) {
    SourceMap receiver = built(texts[i]);
    sourcemap::composeWith(receiver, accumulator);
    accumulator = std::move(receiver);
  }
  return accumulator;
}

std::string mapText(std::string mappings, std::vector<std::string> sources,
                    std::vector<std::string> names = {}, std::string content = "") {
  auto list = [](const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ",\"" : "\"") + items[i] + "\"";
    return out + "]";
  };
  std::string contents = "[";
  for (std::size_t i = 0; i < sources.size(); ++i) {
    contents += (i ? ",\"" : "\"") + content + std::to_string(i) + "\"";
  }
  contents += "]";
  return R"({"version":3,"mappings":")" + mappings + R"(","sources":)" + list(sources) +
         R"(,"sourcesContent":)" + contents + R"(,"names":)" + list(names) + "}";
}

// Merges on the calling thread and on the pool; both must agree.
ServiceResult<SourceMap> merge(const std::vector<std::string>& texts) {
  auto serial = mergeVlqMaps(texts, SIZE_MAX);
  auto pooled = mergeVlqMaps(texts, 0);
  EXPECT_EQ(serial.has_value(), pooled.has_value());
  if (serial && pooled) {
    EXPECT_EQ(*serial, *pooled);
  } else if (!serial && !pooled) {
    EXPECT_EQ(serial.error(), pooled.error());
  }
  return serial;
}

std::string internalReason(const ServiceResult<SourceMap>& result) {
  EXPECT_FALSE(result.has_value());
  if (result.has_value()) return "<merged>";
  EXPECT_EQ(result.error().kind, ServiceErrorKind::Internal);
  return result.error().reason.value_or("<none>");
}

const std::vector<std::string> kChain = {
    mapText("AAAA,EAAE,CAAC;AACA", {"step2.js"}),
    mapText("AAAAA,CAACC;AACAD,EAAE", {"step1.js"}, {"x", "y"}),
    mapText("AAAA;AACA;AACAA", {"src/a.ts"}, {"orig"}),
};

TEST(MergeVlqMaps, OneTextIsItsOwnMap) {
  auto merged = merge({kChain[1]});
  ASSERT_TRUE(merged.has_value());
  EXPECT_EQ(*merged, built(kChain[1]));
}

TEST(MergeVlqMaps, FoldsFromTheLastTextToTheFirst) {
  for (std::size_t n = 2; n <= kChain.size(); ++n) {
    const std::vector<std::string> chain(kChain.begin(), kChain.begin() + n);
    auto merged = merge(chain);
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(*merged, foldByHand(chain));
  }
  auto merged = merge(kChain);
  ASSERT_TRUE(merged.has_value());
  EXPECT_EQ(merged->sources(), (std::vector<std::string>{"step2.js", "step1.js", "src/a.ts"}));
}

// Small chains on one thread reuse the storage of the merges before them:
// each result must still be what a merge of fresh maps gives, whatever was
// merged (or refused) before it, larger or smaller, sorted or not.
TEST(MergeVlqMaps, SmallChainsMergedOneAfterAnotherAreEachWhatTheFoldGives) {
  const std::vector<std::vector<std::string>> chains = {
      {mapText("AAAA,EAAE;AACA", {"mid.js"}, {"n"}),
       mapText("AAAAA,CAACC;AACAD,EAAE;;AAEA", {"a.ts", "b.ts", "c.ts"}, {"x", "y", "z"},
               std::string(40, 'c'))},
      {mapText("AAAA", {"m.js"}), mapText("AAAA", {"one.ts"})},
      // Lines out of order in both maps; many names, past the scanned table.
      {mapText("EAAA,DAAE;AACA,CAAA", {"mid.js"}, {"a", "b", "c", "d", "e", "f", "g", "h", "i"}),
       mapText("IAAA,DACA,DAAAA;CAACC", {"s.ts", "t.ts"}, {"p", "q"})},
      {mapText("AAAA,EAAE,CAAC;AACA", {"step2.js"}),
       mapText("AAAAA,CAACC;AACAD,EAAE", {"step1.js"}, {"x", "y"}),
       mapText("AAAA;AACA;AACAA", {"src/a.ts"}, {"orig"})},
      {mapText("", {}), mapText("", {})},
  };
  // Refusals between them: of a text, and of a mapping after others were built.
  const std::vector<std::vector<std::string>> refused = {
      {mapText("AAAA", {"m.js"}), "{\"mappings\": 3}"},
      {mapText("AAAA", {"m.js"}), mapText("AAAA,CCAA", {"only.ts"})},
  };
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < chains.size(); ++i) {
      // Forwards, then backwards, so that each follows a larger and a smaller one.
      const auto& chain = chains[round == 1 ? chains.size() - 1 - i : i];
      auto merged = merge(chain);
      ASSERT_TRUE(merged.has_value());
      EXPECT_EQ(*merged, foldByHand(chain)) << "round " << round << ", chain " << i;
      EXPECT_FALSE(merge(refused[i % refused.size()]).has_value());
    }
  }
}

TEST(MergeVlqMaps, LargeInputsGoToThePoolAndKeepTheirOrder) {
  // Enough text for the default to use the pool, every map distinct so that order shows.
  std::vector<std::string> texts;
  for (int i = 0; i < 24; ++i) {
    std::string mappings;
    for (int line = 0; line < 2000; ++line)
      mappings += (line ? ";" : "") + std::string("AAAA,EACE");
    texts.push_back(
        mapText(mappings, {"s" + std::to_string(i) + ".js"}, {}, std::string(8000, 'c')));
  }
  auto merged = mergeVlqMaps(texts);
  ASSERT_TRUE(merged.has_value());
  EXPECT_EQ(*merged, foldByHand(texts));
  EXPECT_EQ(merged->sources().front(), "s0.js");
  EXPECT_EQ(merged->sources().back(), "s23.js");
}

TEST(MergeVlqMaps, OptionsGiveTheSameResultOnThePoolAndWithoutThem) {
  // A chain with what every option reads: an index map first, a root, an ignore list, a file.
  const std::vector<std::string> texts = {
      R"({"version":3,"file":"out.js","sections":[)"
      R"({"offset":{"line":0,"column":0},"map":{"mappings":"AAAA,EAAE","sources":["mid.js"],"sourcesContent":["m"]}},)"
      R"({"offset":{"line":1,"column":4},"map":{"mappings":"AAAA;AACA","sources":["mid.js"]}}]})",
      R"({"version":3,"sourceRoot":"lib/","sources":["a.ts","b.ts"],"sourcesContent":["A","B"],)"
      R"("ignoreList":[1],"names":["n"],"mappings":"AAAAA,ECAA;AACA"})",
  };
  const MergeOptions all{.excludeContent = false,
                         .pruneSources = true,
                         .sourceRoot = true,
                         .ignoreList = true,
                         .file = true,
                         .indexMaps = true};
  for (int bits = 0; bits < 32; ++bits) {
    MergeOptions options = all;
    options.excludeContent = (bits & 1) != 0;
    options.pruneSources = (bits & 2) != 0;
    options.sourceRoot = (bits & 4) != 0;
    options.ignoreList = (bits & 8) != 0;
    options.file = (bits & 16) != 0;
    SCOPED_TRACE(bits);
    auto serial = mergeVlqMaps(texts, options, SIZE_MAX);
    auto pooled = mergeVlqMaps(texts, options, 0);
    ASSERT_TRUE(serial.has_value());
    ASSERT_TRUE(pooled.has_value());
    EXPECT_EQ(*serial, *pooled);
    EXPECT_EQ(serial->extras.file.has_value(), options.file);
    EXPECT_EQ(serial->map.sourcesContent().empty(), options.excludeContent);
    // b.ts is used by a mapping, so it stays listed, and ignored, when pruned.
    const auto& sources = serial->map.sources();
    const std::string b = options.sourceRoot ? "lib/b.ts" : "b.ts";
    const auto at = std::find(sources.begin(), sources.end(), b);
    ASSERT_NE(at, sources.end());
    EXPECT_EQ(std::find(sources.begin(), sources.end(), "mid.js") == sources.end(),
              options.pruneSources);
    EXPECT_EQ(serial->extras.ignoreList,
              options.ignoreList
                  ? std::vector<std::uint32_t>{static_cast<std::uint32_t>(at - sources.begin())}
                  : std::vector<std::uint32_t>{});
  }
  // Without indexMaps the index map is refused as it always was.
  EXPECT_FALSE(mergeVlqMaps(texts, MergeOptions{}, 0).has_value());
}

TEST(MergeVlqMaps, RefusalsNameTheLowestRefusedText) {
  EXPECT_EQ(internalReason(merge({kChain[0], "{\"mappings\":1}", "[", kChain[2]})),
            "source map 1: invalid type: integer `1`, expected a string at line 1 column 13");
  EXPECT_EQ(internalReason(merge({kChain[0], kChain[1], "  "})),
            "source map 2: EOF while parsing a value at line 1 column 3");
  EXPECT_EQ(internalReason(merge({})), "no source maps to merge");
}

TEST(MergeVlqMaps, RefusalsTellTheTextLineAndColumn) {
  auto merged = merge({kChain[0], "{\n  \"mappings\": 1}", kChain[2]});
  ASSERT_FALSE(merged.has_value());
  const FaultPlace& place = merged.error().place;
  EXPECT_EQ(place.mapIndex, 1u);
  EXPECT_EQ(place.line, 2u);
  EXPECT_EQ(place.column, 15u);
  EXPECT_EQ(place.mappingsFault, std::nullopt);
}

// The error of a mapping fault: no reason, and the place of the fault.
ServiceError mappingFault(std::size_t mapIndex, MapErrorKind kind, std::size_t offset,
                          std::uint64_t line = 0) {
  return fromMapError(MapError{kind, offset, line}, mapIndex);
}

TEST(MergeVlqMaps, MappingFaultsTellTheTextAndWhereInItsMappings) {
  const std::string badDigit = mapText("AAAA,*", {"a.js"});
  const std::string badIndex = mapText("AAAA;AAAAC", {"a.js"}, {"only"});
  const std::vector<std::pair<std::vector<std::string>, ServiceError>> cases{
      {{badDigit}, mappingFault(0, MapErrorKind::BadBase64Digit, 5)},
      {{kChain[0], badDigit}, mappingFault(1, MapErrorKind::BadBase64Digit, 5)},
      {{badDigit, kChain[1], kChain[2]}, mappingFault(0, MapErrorKind::BadBase64Digit, 5)},
      {{kChain[0], badIndex, badDigit}, mappingFault(1, MapErrorKind::NameIndexInvalid, 9, 1)},
  };
  for (const auto& [chain, expected] : cases) {
    auto merged = merge(chain);
    ASSERT_FALSE(merged.has_value());
    EXPECT_EQ(merged.error(), expected);
    EXPECT_EQ(merged.error().reason, std::nullopt);
  }
  // Many texts on the pool, some of them bad: the first bad one in chain
  // order is reported, whichever task fails first.
  std::string segments;
  for (int i = 0; i < 2000; ++i) segments += "AAAA,";
  std::vector<std::string> many(64, mapText(segments, {"a.js"}));
  for (const std::size_t bad : {60, 51, 37}) many[bad] = badDigit;
  for (int round = 0; round < 20; ++round) {
    auto merged = merge(many);
    ASSERT_FALSE(merged.has_value());
    EXPECT_EQ(merged.error(), mappingFault(37, MapErrorKind::BadBase64Digit, 5));
  }
}

// A map with a root of `rootSize` bytes over `sources` sources of their own names.
std::string rootedText(std::size_t rootSize, std::size_t sources) {
  std::string text =
      R"({"sourceRoot":")" + std::string(rootSize, 'r') + R"(","mappings":"AAAA","sources":[)";
  for (std::size_t i = 0; i < sources; ++i) text += (i ? ",\"s" : "\"s") + std::to_string(i) + "\"";
  return text + "]}";
}

std::string sectionsOf(const std::vector<std::string>& maps) {
  std::string text = R"({"sections":[)";
  for (std::size_t i = 0; i < maps.size(); ++i) {
    text += (i ? "," : "") + std::string(R"({"offset":{"line":)") + std::to_string(i) +
            R"(,"column":0},"map":)" + maps[i] + "}";
  }
  return text + "]}";
}

TEST(MergeVlqMaps, RootsCopyABoundedMultipleOfTheWholeInput) {
  const MergeOptions roots{.sourceRoot = true, .indexMaps = true};
  // 600 KiB of roots each: one map is within the 1 MiB that any merge may
  // copy, two are not, as a chain or as the sections of one map.
  const std::string map = rootedText(600, 1024);
  const std::string sections = sectionsOf({map, map});
  // 16 MiB of roots from 33 KB of input: within what one map could copy before.
  const std::string large = rootedText(4096, 4096);
  // Content that makes the input large enough for 16 bytes of roots a byte to allow more.
  const std::string content = mapText("AAAA", {"c.js"}, {}, std::string(200 * 1024, 'c'));
  const std::string bad = "{\"mappings\":1}";
  struct Refused {
    std::vector<std::string> texts;
    std::size_t mapIndex;
    std::size_t column;  // of the refused root's key, on line 1
    std::string counted;
    std::size_t limit;
  };
  const std::string small = "a `sourceRoot` of 600 bytes for 1024 sources";
  const std::size_t lastRoot = sections.rfind("\"sourceRoot\"") + 12;
  for (const Refused& c : std::vector<Refused>{
           {{map, map}, 1, 13, small, 1 << 20},
           {{kChain[0], map, map, map}, 2, 13, small, 1 << 20},
           {{sections}, 0, lastRoot, small, 1 << 20},
           {{map, sections}, 1, sections.find("\"sourceRoot\"") + 12, small, 1 << 20},
           {{large}, 0, 13, "a `sourceRoot` of 4096 bytes for 4096 sources", 1 << 20},
           {{content, large},
            1,
            13,
            "a `sourceRoot` of 4096 bytes for 4096 sources",
            16 * (content.size() + large.size())},
           // The lowest refused text is reported, a root or any other fault.
           {{map, map, bad}, 1, 13, small, 1 << 20},
       }) {
    SCOPED_TRACE(c.texts.size());
    for (const std::size_t parallelBytes : {std::size_t{0}, std::size_t{SIZE_MAX}}) {
      auto merged = mergeVlqMaps(c.texts, roots, parallelBytes);
      EXPECT_FALSE(merged.has_value());
      if (merged.has_value()) continue;
      EXPECT_EQ(merged.error().reason, "source map " + std::to_string(c.mapIndex) + ": " +
                                           c.counted + ": more than " + std::to_string(c.limit) +
                                           " bytes of roots in all at line 1 column " +
                                           std::to_string(c.column));
      EXPECT_EQ(merged.error().place.mapIndex, c.mapIndex);
      EXPECT_EQ(merged.error().place.line, 1u);
      EXPECT_EQ(merged.error().place.column, c.column);
    }
  }
  auto first = mergeVlqMaps({bad, map, map}, roots);
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error().reason,
            "source map 0: invalid type: integer `1`, expected a string at line 1 column 13");
  // Within the bound the roots are applied as ever; the whole input counts,
  // not the map that holds the root.
  for (const std::vector<std::string>& texts :
       {std::vector<std::string>{map}, {sectionsOf({map})}, {map, map, content}}) {
    auto merged = mergeVlqMaps(texts, roots, 0);
    ASSERT_TRUE(merged.has_value());
    const std::vector<std::string>& sources = merged->map.sources();
    EXPECT_NE(std::ranges::find(sources, std::string(600, 'r') + "/s1023"), sources.end());
  }
  // Without the option no root is read, so none counts.
  EXPECT_TRUE(mergeVlqMaps({large, large}, MergeOptions{}, 0).has_value());
}

}  // namespace
}  // namespace core
