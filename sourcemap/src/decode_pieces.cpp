#include "decode_pieces.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "decode_run.h"
#include "parallel.h"
#include "source_map.h"
#include "thresholds.h"
#include "vlq.h"

namespace sourcemap::decoding {

// A large text is cut after separators into pieces. A first pass over each
// piece sums its relative values, which gives every piece the running values
// it starts from and its place in the arrays; a second decodes the pieces
// into their places. Every check of the decode on one thread is made on the
// same running values, so the pieces succeed exactly when it would, with the
// same lines. When one fails, or reads otherwise than the first pass did,
// the decode on the calling thread runs instead and reports the first fault
// of the text.

namespace {

// Reads a value and adds it to `sum`; fails on a malformed value. Where the
// decode succeeds, every value is a difference of two positions, so a larger
// one fails here already; and sums kept within 2^62 leave room for any run
// of one-digit values after them.
inline bool sumValue(const char*& p, const char* end, std::int64_t& sum) {
  if (p == end) return false;
  const std::uint8_t first = vlq::kDigitValues[static_cast<unsigned char>(*p)];
  if (first < vlq::kContinuation) {
    ++p;
    sum += applySign(first);
    return true;
  }
  constexpr std::int64_t kRoom = std::int64_t{1} << 62;
  std::int64_t value;
  MapErrorKind error;
  if (!readValue(p, end, value, error) || value <= -kLimit || value >= kLimit) return false;
  sum += value;
  return sum > -kRoom && sum < kRoom;
}

}  // namespace

// The sums of a piece, or nothing for a piece that fails. They are kept in
// locals and stored once: the pieces' results lie side by side.
std::optional<PieceSums> sumPiece(std::string_view piece) {
  std::size_t segments = 0, lineEnds = 0;
  std::int64_t column = 0, source = 0, originalLine = 0, originalColumn = 0, name = 0;
  const char* p = piece.data();
  const char* const end = p + piece.size();
  while (p != end) {
    const char c = *p;
    if (c == ',') {
      ++p;
      continue;
    }
    if (c == ';') {
      ++p;
      ++lineEnds;
      column = 0;
      continue;
    }
    if (!sumValue(p, end, column)) return std::nullopt;
    ++segments;
    if (atSegmentEnd(p, end)) continue;
    if (!sumValue(p, end, source) || !sumValue(p, end, originalLine) ||
        !sumValue(p, end, originalColumn)) {
      return std::nullopt;
    }
    if (!atSegmentEnd(p, end) && !sumValue(p, end, name)) return std::nullopt;
  }
  return PieceSums{segments, lineEnds, column, source, originalLine, originalColumn, name};
}

namespace {

// Writes a piece's mappings into its place and its line ends into theirs.
// The places are those the first pass counted: the bytes may read otherwise
// now (another thread may write them), so nothing is written beyond them, and
// the piece counts as decoded only if it filled them exactly. A bounded sink
// also gathers the bits of every value it is given.
template <bool Bounded>
class PieceSink {
 public:
  PieceSink(Mapping* out, std::size_t count, std::size_t firstIndex, std::size_t* ends,
            std::size_t endCount)
      : out_(out),
        first_(out),
        limit_(out + count),
        firstIndex_(firstIndex),
        ends_(ends),
        endCount_(endCount) {}

  bool add(const Mapping& mapping) {
    if (out_ == limit_) return false;
    if constexpr (Bounded) {
      std::uint32_t bits = mapping.generatedColumn;
      if (mapping.hasOriginal())
        bits |= mapping.source | mapping.originalLine | mapping.originalColumn;
      if (mapping.hasName()) bits |= mapping.name;
      bits_ |= bits;
    }
    if (mapping.generatedColumn < lastColumn_) sorted_ = false;
    lastColumn_ = mapping.generatedColumn;
    *out_++ = mapping;
    return true;
  }

  void endLine(std::int64_t line) {
    if (endsSeen_ < endCount_) ends_[endsSeen_] = firstIndex_ + written();
    ++endsSeen_;
    if (!sorted_) unsorted.push_back(static_cast<std::uint32_t>(line));
    lastColumn_ = 0;
    sorted_ = true;
  }

  // The piece ends within `line`, which goes on in the next piece.
  void endPiece(std::int64_t line) {
    if (!sorted_) unsorted.push_back(static_cast<std::uint32_t>(line));
  }

  // Whether every place was filled, and no more.
  bool filled() const { return out_ == limit_ && endsSeen_ == endCount_; }

  // Every value given, or'ed together.
  std::uint32_t bits() const { return bits_; }

  std::vector<std::uint32_t> unsorted;

 private:
  Mapping* out_;
  Mapping* const first_;
  Mapping* const limit_;
  const std::size_t firstIndex_;
  std::size_t* const ends_;
  const std::size_t endCount_;
  std::size_t endsSeen_ = 0;
  std::uint32_t lastColumn_ = 0;
  std::uint32_t bits_ = 0;
  bool sorted_ = true;

  std::size_t written() const { return static_cast<std::size_t>(out_ - first_); }
};

// The pieces: each ends just after a separator, but the last.
std::vector<std::string_view> cutPieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t cut = begin + pool::kDecodePieceBytes;
    if (cut >= text.size()) {
      cut = text.size();
    } else {
      const std::size_t separator = text.find_first_of(",;", cut - 1);
      cut = separator == std::string_view::npos ? text.size() : separator + 1;
    }
    pieces.push_back(text.substr(begin, cut - begin));
    begin = cut;
  }
  return pieces;
}

}  // namespace

std::optional<Pieces> sumPieces(std::string_view text, PieceSummer summer) {
  Pieces pieces;
  pieces.texts = cutPieces(text);
  const std::size_t count = pieces.texts.size();
  std::vector<std::optional<PieceSums>> summed(count);
  pool::forEach(count, [&](std::size_t i) { summed[i] = summer(pieces.texts[i]); });
  pieces.sums.resize(count);
  pieces.starts.resize(count);
  pieces.firstMapping.resize(count);
  Running at;
  for (std::size_t i = 0; i < count; ++i) {
    if (!summed[i]) return std::nullopt;
    const PieceSums& s = pieces.sums[i] = *summed[i];
    pieces.starts[i] = at;
    pieces.firstMapping[i] = pieces.mappingCount;
    pieces.mappingCount += s.segments;
    at.line += static_cast<std::int64_t>(s.lineEnds);
    if (s.lineEnds > 0) {
      at.column = s.column;
    } else if (__builtin_add_overflow(at.column, s.column, &at.column)) {
      return std::nullopt;
    }
    if (__builtin_add_overflow(at.source, s.source, &at.source) ||
        __builtin_add_overflow(at.originalLine, s.originalLine, &at.originalLine) ||
        __builtin_add_overflow(at.originalColumn, s.originalColumn, &at.originalColumn) ||
        __builtin_add_overflow(at.name, s.name, &at.name)) {
      return std::nullopt;
    }
  }
  pieces.lineCount = static_cast<std::size_t>(at.line) + 1;
  pieces.end = at;
  return pieces;
}

namespace {

template <bool Bounded>
bool decodeEachPiece(MappingArray& mappings, LineEnds& ends,
                     std::vector<std::vector<std::uint32_t>>& unsorted, const Pieces& pieces,
                     const Tables& tables, unsigned positionBits) {
  const std::size_t count = pieces.texts.size();
  std::vector<char> decoded(count, 0);
  pool::forEach(count, [&](std::size_t i) {
    const std::string_view piece = pieces.texts[i];
    const std::size_t first = pieces.firstMapping[i];
    const Running& start = pieces.starts[i];
    PieceSink<Bounded> sink(mappings.data() + first, pieces.sums[i].segments, first,
                            ends.data() + start.line, pieces.sums[i].lineEnds);
    const char* p = piece.data();
    Running running = start;
    MapErrorKind error{};
    // Where the next piece starts from, as the first pass found.
    const Running& next = i + 1 < count ? pieces.starts[i + 1] : pieces.end;
    decoded[i] = decodeRun(p, piece.data() + piece.size(), running, tables, sink, error) &&
                 sink.filled() && running == next && (!Bounded || sink.bits() >> positionBits == 0);
    sink.endPiece(running.line);
    unsorted[i] = std::move(sink.unsorted);
  });
  return std::find(decoded.begin(), decoded.end(), 0) == decoded.end();
}

}  // namespace

bool decodePieces(SourceMap& map, const Pieces& pieces, const Tables& tables,
                  unsigned positionBits) {
  const std::size_t count = pieces.texts.size();
  const std::size_t mappingCount = pieces.mappingCount, lineCount = pieces.lineCount;
  MappingArray mappings;
  mappings.resize(mappingCount);
  LineEnds ends;
  ends.resize(lineCount);
  std::vector<std::vector<std::uint32_t>> unsorted(count);
  const bool decoded =
      positionBits < 32
          ? decodeEachPiece<true>(mappings, ends, unsorted, pieces, tables, positionBits)
          : decodeEachPiece<false>(mappings, ends, unsorted, pieces, tables, positionBits);
  if (!decoded) return false;
  ends[lineCount - 1] = mappingCount;

  // A line that runs on from one piece into the next is out of order when
  // its mappings step back where the pieces meet.
  std::vector<std::uint32_t> lines;
  for (std::size_t i = 0; i < count; ++i) {
    lines.insert(lines.end(), unsorted[i].begin(), unsorted[i].end());
    const std::size_t first = pieces.firstMapping[i];
    if (i == 0 || pieces.sums[i].segments == 0 || first == 0) continue;
    const auto line = static_cast<std::size_t>(pieces.starts[i].line);
    const std::size_t lineBegin = line == 0 ? 0 : ends[line - 1];
    // The piece's first mapping is on that line, and so is the one before it.
    if (first > lineBegin && first < ends[line] &&
        mappings[first].generatedColumn < mappings[first - 1].generatedColumn) {
      lines.push_back(static_cast<std::uint32_t>(line));
    }
  }
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());

  // No line follows the last one that has mappings.
  std::size_t kept = lineCount;
  while (kept > 0 && ends[kept - 1] == (kept == 1 ? 0 : ends[kept - 2])) --kept;
  ends.resize(kept);
  map.mappingLines() = MappingLines(std::move(mappings), std::move(ends), std::move(lines));
  return true;
}

bool decodeInPieces(SourceMap& map, std::string_view text, const Tables& tables) {
  const std::optional<Pieces> pieces = sumPieces(text);
  return pieces && decodePieces(map, *pieces, tables);
}

}  // namespace sourcemap::decoding
