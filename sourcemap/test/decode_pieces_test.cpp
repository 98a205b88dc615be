#include "decode_pieces.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "decode.h"
#include "decode_inputs.h"
#include "decode_run.h"
#include "source_map.h"
#include "thresholds.h"
#include "vlq.h"

namespace sourcemap {
namespace {

using namespace test;

// The input's tables in `map`, interned as loadVlqMappings does.
decoding::Tables tablesIn(SourceMap& map, const Input& in) {
  decoding::Tables tables;
  for (const std::string_view source : in.sources)
    tables.sources.push_back(map.internSource(source));
  for (const std::string_view name : in.names) tables.names.push_back(map.internName(name));
  return tables;
}

// What loadVlqMappings does, with the text decoded on the calling thread
// whatever its size.
MapResult<void> loadOnOneThread(SourceMap& map, std::string_view text, const Input& in) {
  const decoding::Tables tables = tablesIn(map, in);
  map.storeSourceContents(tables.sources, in.contents);
  return decoding::decodeOnOneThread(map, text, tables);
}

// Writes a mappings text segment by segment from absolute positions that stay
// positions, as a build tool would; faults are written on purpose only.
class TextWriter {
 public:
  TextWriter(std::uint32_t sources, std::uint32_t names, std::uint32_t seed)
      : sources_(sources), names_(names), random_(seed) {}

  std::string text;
  std::size_t segments = 0;

  // One segment on the current line; its column steps back now and then.
  void segment(std::uint32_t stepBackEvery, bool runTogether) {
    auto below = [&](std::uint32_t n) { return static_cast<std::int64_t>(random_() % n); };
    std::int64_t next = column_ + below(20);
    if (stepBackEvery != 0 && below(stepBackEvery) == 0) next = below(column_ + 1);
    const std::int64_t kind = below(10);
    if (!(runTogether && lastHadFive_) && lineHasSegments_) text += ',';
    value(next - column_);
    column_ = next;
    ++segments;
    lineHasSegments_ = true;
    lastHadFive_ = false;
    if (kind == 0) return;  // generated only
    std::int64_t source = below(50) == 0 ? below(sources_) : source_;
    std::int64_t line = std::max<std::int64_t>(0, line_ + below(14) - 3);
    // Now and then a value of many digits.
    if (below(100) == 0) line = below(std::int64_t{1} << 31) * 2 + below(2);
    const std::int64_t originalColumn = below(300);
    value(source - source_);
    value(line - line_);
    value(originalColumn - originalColumn_);
    source_ = source;
    line_ = line;
    originalColumn_ = originalColumn;
    if (kind < 4) {
      const std::int64_t name = below(names_);
      value(name - name_);
      name_ = name;
      lastHadFive_ = true;
    }
  }

  void endLine() {
    text += ';';
    column_ = 0;
    lineHasSegments_ = false;
    lastHadFive_ = false;
  }

  enum class Fault {
    BadDigit,
    TwoValues,
    NegativeColumn,
    SourcePast,
    NamePast,
    LineTooLarge,
    Overflow
  };
  // A segment that the decode must refuse, written where the next one would go.
  void fault(Fault fault) {
    text += lineHasSegments_ ? "," : "";
    switch (fault) {
      case Fault::BadDigit:
        text += "*AAA";
        break;
      case Fault::TwoValues:
        text += "AA,";
        break;
      case Fault::NegativeColumn:
        value(-column_ - 1);
        break;
      case Fault::SourcePast:
        value(0), value(sources_ - source_), text += "AA";
        break;
      case Fault::NamePast:
        value(0), text += "AAA", value(names_ - name_);
        break;
      case Fault::LineTooLarge:
        value(0), text += "A", value((std::int64_t{1} << 32) - line_), text += "A";
        break;
      case Fault::Overflow:
        text += "gggggggggggggA";
        break;
    }
    lineHasSegments_ = true;
    lastHadFive_ = false;
  }

 private:
  void value(std::int64_t delta) {
    char digits[vlq::kMaxWrittenDigits];
    text.append(digits, vlq::writeVlq(digits, delta));
  }

  std::int64_t sources_, names_;
  std::mt19937 random_;
  std::int64_t column_ = 0, source_ = 0, line_ = 0, originalColumn_ = 0, name_ = 0;
  bool lineHasSegments_ = false;
  bool lastHadFive_ = false;
};

Input largeInput() {
  static const std::vector<std::string> sources = {"a.js", "b.js", "c.js", "d.js"};
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (int i = 0; i < 300; ++i) out.push_back("n" + std::to_string(i));
    return out;
  }();
  Input in;
  in.sources.assign(sources.begin(), sources.end());
  in.names.assign(names.begin(), names.end());
  return in;
}

struct Shape {
  const char* name;
  std::size_t segments;
  std::uint32_t perLine;        // about this many segments a line (0: all on one)
  std::uint32_t emptyEvery;     // an empty line after about every n lines (0: none)
  std::uint32_t stepBackEvery;  // a column steps back about every n segments (0: never)
  bool runTogether;             // no comma after five values
};

void PrintTo(const Shape& shape, std::ostream* os) {
  *os << shape.name;
}

std::string largeText(const Shape& shape, std::uint32_t seed, std::size_t& segments) {
  const Input in = largeInput();
  TextWriter writer(static_cast<std::uint32_t>(in.sources.size()),
                    static_cast<std::uint32_t>(in.names.size()), seed);
  std::mt19937 random(seed + 1);
  while (writer.segments < shape.segments) {
    writer.segment(shape.stepBackEvery, shape.runTogether);
    if (shape.perLine != 0 && random() % shape.perLine == 0) {
      writer.endLine();
      if (shape.emptyEvery != 0 && random() % shape.emptyEvery == 0) writer.endLine();
    }
  }
  segments = writer.segments;
  return writer.text;
}

class LargeTextTest : public testing::TestWithParam<Shape> {};

TEST_P(LargeTextTest, DecodesInPiecesAsOnOneThread) {
  std::size_t segments = 0;
  const std::string text = largeText(GetParam(), 11, segments);
  ASSERT_GE(text.size(), pool::kDecodeBytes);
  const Input in = largeInput();
  // Empty lines at the end are not kept.
  for (const std::string& variant : {text, text + ";;;"}) {
    SourceMap pieces, whole, loaded;
    ASSERT_TRUE(decoding::decodeInPieces(pieces, variant, tablesIn(pieces, in)));
    ASSERT_TRUE(loadOnOneThread(whole, variant, in));
    EXPECT_EQ(pieces.mappingLines().all().size(), segments);
    EXPECT_EQ(pieces, whole);
    ASSERT_TRUE(load(loaded, variant, in));
    EXPECT_EQ(loaded, whole);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, LargeTextTest,
                         testing::Values(Shape{"OneLongLine", 200'000, 0, 0, 5000, false},
                                         Shape{"ShortLinesAndEmptyOnes", 150'000, 8, 4, 0, false},
                                         Shape{"OutOfOrderEverywhere", 150'000, 300, 0, 7, false},
                                         Shape{"FiveValuesRunTogether", 150'000, 60, 10, 50, true}),
                         [](const testing::TestParamInfo<Shape>& info) {
                           return std::string(info.param.name);
                         });

TEST(Decode, ALineThatRunsOnAcrossPiecesKeepsItsOrderFlag) {
  // Segments of five bytes on one line: a piece holds exactly this many.
  constexpr std::size_t kPerPiece = (pool::kDecodePieceBytes + 4) / 5;
  constexpr std::size_t kCount = kPerPiece * (pool::kDecodeBytes / pool::kDecodePieceBytes + 2);
  // Where in each piece after the first the column steps back by one: nowhere,
  // at its first mapping (only the meeting of two pieces shows that), its
  // second, its last.
  for (const std::size_t at : {kPerPiece, std::size_t{0}, std::size_t{1}, kPerPiece - 1}) {
    std::string text = "AAAA,";
    for (std::size_t i = 1; i < kCount; ++i) {
      text += i >= kPerPiece && i % kPerPiece == at ? "DAAA," : "CAAA,";
    }
    const Input in = largeInput();
    SourceMap pieces, whole;
    ASSERT_TRUE(decoding::decodeInPieces(pieces, text, tablesIn(pieces, in)));
    ASSERT_TRUE(loadOnOneThread(whole, text, in));
    EXPECT_EQ(pieces.mappingLines()[0].isSorted, at == kPerPiece) << "step at " << at;
    EXPECT_EQ(pieces, whole) << "step at " << at;
  }
}

TEST(Decode, APieceWithOneLineEndPassesOnTheColumnAfterIt) {
  // Lines longer than half a piece and shorter than one: pieces hold one or
  // two line ends. After a piece with one, the next one starts from the
  // column that line reached in it, not from the column before the line end.
  constexpr std::size_t kPerLine = pool::kDecodePieceBytes / 8;
  constexpr std::size_t kLines = pool::kDecodeBytes / (5 * kPerLine) + 8;
  std::string text;
  for (std::size_t line = 0; line < kLines; ++line) {
    if (line > 0) text += ';';
    text += "AAAA";
    for (std::size_t i = 1; i < kPerLine; ++i) text += ",CAAA";
  }
  ASSERT_GE(text.size(), pool::kDecodeBytes);
  const std::optional<decoding::Pieces> summed = decoding::sumPieces(text);
  ASSERT_TRUE(summed.has_value());
  bool shown = false;
  for (std::size_t i = 1; i < summed->texts.size(); ++i) {
    shown |= summed->sums[i].lineEnds == 1 && summed->starts[i].column != 0;
  }
  ASSERT_TRUE(shown) << "no piece with one line end that starts within a line";

  const Input in = largeInput();
  SourceMap pieces, whole;
  ASSERT_TRUE(decoding::decodeInPieces(pieces, text, tablesIn(pieces, in)));
  ASSERT_TRUE(loadOnOneThread(whole, text, in));
  ASSERT_EQ(whole.mappingLines().size(), kLines);
  EXPECT_EQ(whole.mappingLines()[kLines - 1].mappings.back().generatedColumn, kPerLine - 1);
  EXPECT_EQ(pieces, whole);
}

TEST(Decode, AFaultInALargeTextIsTheFirstOneOnOneThreadWouldFind) {
  using Fault = TextWriter::Fault;
  struct FaultCase {
    std::vector<std::pair<double, Fault>> faults;  // where, as a share of the text
    MapErrorKind kind;
  };
  const FaultCase cases[] = {
      {{{0.001, Fault::BadDigit}}, MapErrorKind::BadBase64Digit},
      {{{0.5, Fault::TwoValues}}, MapErrorKind::BadBase64Digit},
      {{{0.999, Fault::NegativeColumn}}, MapErrorKind::NegativeValue},
      {{{0.3, Fault::SourcePast}}, MapErrorKind::SourceIndexInvalid},
      {{{0.7, Fault::NamePast}}, MapErrorKind::NameIndexInvalid},
      {{{0.5, Fault::LineTooLarge}}, MapErrorKind::ValueTooLarge},
      {{{0.95, Fault::Overflow}}, MapErrorKind::ValueOverflow},
      // Two faults in different pieces: the one earlier in the text counts.
      {{{0.2, Fault::NegativeColumn}, {0.8, Fault::BadDigit}}, MapErrorKind::NegativeValue},
  };
  const Input in = largeInput();
  constexpr std::size_t kSegments = 200'000;
  for (const FaultCase& c : cases) {
    TextWriter writer(static_cast<std::uint32_t>(in.sources.size()),
                      static_cast<std::uint32_t>(in.names.size()), 5);
    std::size_t next = 0;
    for (std::size_t i = 0; i < kSegments; ++i) {
      if (next < c.faults.size() &&
          i == static_cast<std::size_t>(c.faults[next].first * kSegments)) {
        writer.fault(c.faults[next++].second);
      }
      writer.segment(100, false);
      if (i % 1000 == 999) writer.endLine();
    }
    ASSERT_GE(writer.text.size(), pool::kDecodeBytes);
    // The pieces leave the map as it was; the load then reports what the
    // decode on one thread does, and keeps what it decoded before the fault.
    SourceMap pieces, whole, loaded;
    const decoding::Tables tables = tablesIn(pieces, in);
    const SourceMap before = pieces;
    EXPECT_FALSE(decoding::decodeInPieces(pieces, writer.text, tables));
    EXPECT_EQ(pieces, before);
    const auto onOne = loadOnOneThread(whole, writer.text, in);
    const auto inPieces = load(loaded, writer.text, in);
    ASSERT_FALSE(inPieces.has_value());
    ASSERT_FALSE(onOne.has_value());
    EXPECT_EQ(onOne.error().kind, c.kind);
    EXPECT_EQ(inPieces.error(), onOne.error());
    EXPECT_EQ(loaded, whole);
    EXPECT_FALSE(loaded.mappingLines().empty());
  }
}

TEST(Decode, LargeContentsAreCopiedWhole) {
  // Contents large enough to be copied in pieces, beside a small mappings
  // text (decoded on the calling thread) and a large one (in pieces).
  std::string content(3 * pool::kCopyBytes + 5, '\0');
  std::mt19937 random(9);
  for (char& c : content) c = static_cast<char>('a' + random() % 26);
  std::size_t segments = 0;
  const std::string large = largeText(Shape{"", 150'000, 50, 0, 0, false}, 4, segments);
  for (const std::string& text : {std::string("AAAA;ACAA"), large}) {
    Input in = largeInput();
    in.contents = {"small", content, std::string_view(content).substr(1)};
    SourceMap map;
    ASSERT_TRUE(load(map, text, in));
    ASSERT_EQ(map.sourcesContent().size(), 3u);
    EXPECT_EQ(map.sourcesContent()[0], "small");
    EXPECT_TRUE(map.sourcesContent()[1] == content);
    EXPECT_TRUE(map.sourcesContent()[2] == content.substr(1));
  }
}

TEST(Decode, ATruncatedLargeTextFailsAtItsEnd) {
  std::size_t segments = 0;
  const std::string text = largeText(Shape{"", 150'000, 50, 0, 0, false}, 3, segments) + ",g";
  const Input in = largeInput();
  SourceMap loaded, whole;
  EXPECT_EQ(load(loaded, text, in).error().kind, MapErrorKind::TruncatedValue);
  EXPECT_EQ(loadOnOneThread(whole, text, in).error().kind, MapErrorKind::TruncatedValue);
  EXPECT_EQ(loaded, whole);
  EXPECT_EQ(loaded.mappingLines().all().size(), segments);
}

TEST(Decode, PiecesThatReadOtherwiseTheSecondTimeFallBackToOneThread) {
  // The second pass reads the text again, and another thread may have written
  // it in between (memory the caller shares): the places the first pass
  // counted must be filled exactly, and every piece must end where the next
  // one starts from. A change that keeps both is a text of its own, decoded.
  std::string line = "AAAA";
  for (int i = 0; i < 19; ++i) line += ",CAAC";
  line += ';';
  std::string first;
  while (first.size() < pool::kDecodeBytes + 2 * pool::kDecodePieceBytes) first += line;
  struct Change {
    const char* name;
    std::vector<std::pair<std::size_t, char>> bytes;  // after a line end: ";AAAA,CAAC"
    bool decoded;
  };
  const Change changes[] = {
      {"a line end lost", {{0, ','}}, false},
      {"a line end more", {{5, ';'}}, false},
      {"an original column one more", {{4, 'C'}}, false},
      {"a line end one segment later", {{0, ','}, {5, ';'}}, true},
  };
  const Input in = largeInput();
  const std::optional<decoding::Pieces> counted = decoding::sumPieces(first);
  ASSERT_TRUE(counted.has_value());
  ASSERT_GT(counted->texts.size(), 3u);
  // A line end near the start of the third piece.
  const std::size_t at =
      first.find(';', static_cast<std::size_t>(counted->texts[2].data() - first.data()));
  for (const Change& change : changes) {
    std::string second = first;
    for (const auto& [offset, byte] : change.bytes) second[at + offset] = byte;
    decoding::Pieces pieces = *counted;
    for (std::string_view& piece : pieces.texts) {
      piece = std::string_view(second).substr(static_cast<std::size_t>(piece.data() - first.data()),
                                              piece.size());
    }
    SourceMap map, whole;
    const decoding::Tables tables = tablesIn(map, in);
    const SourceMap before = map;
    ASSERT_TRUE(loadOnOneThread(whole, second, in)) << change.name;
    EXPECT_EQ(decoding::decodePieces(map, pieces, tables), change.decoded) << change.name;
    EXPECT_EQ(map, change.decoded ? whole : before) << change.name;
  }
}

}  // namespace
}  // namespace sourcemap
