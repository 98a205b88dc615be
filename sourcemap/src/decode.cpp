#include "decode.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "parallel.h"
#include "source_map.h"
#include "vlq.h"

namespace sourcemap {

using decoding::Tables;

namespace {

constexpr std::int64_t kLimit = std::int64_t{1} << 32;

// The signed value of an assembled VLQ number: the sign is bit 0. Without a
// branch on it, as the sign is as good as random in real maps.
inline std::int64_t applySign(std::uint64_t number) {
  const auto magnitude = static_cast<std::int64_t>(number >> 1);
  const std::int64_t negative = -static_cast<std::int64_t>(number & 1);
  return (magnitude ^ negative) - negative;
}

// Reads one VLQ value at `p`, where a value must start.
inline bool readValue(const char*& p, const char* end, std::int64_t& value, MapErrorKind& error) {
  std::uint64_t number = 0;
  for (int shift = 0;; shift += 5) {
    if (p == end) {
      error = MapErrorKind::TruncatedValue;
      return false;
    }
    const std::uint8_t digit = vlq::kDigitValues[static_cast<unsigned char>(*p++)];
    if (digit == vlq::kNotADigit) {
      error = MapErrorKind::BadBase64Digit;
      return false;
    }
    const std::uint64_t bits = digit & 31;
    // A 14th digit, or a 13th whose bits do not fit in what is left of 64.
    if (shift > 60 || (shift == 60 && bits > 15)) {
      error = MapErrorKind::ValueOverflow;
      return false;
    }
    number |= bits << shift;
    if ((digit & vlq::kContinuation) == 0) break;
  }
  value = applySign(number);
  return true;
}

// Adds a relative value to a running value; the result must be a position.
inline bool accumulate(std::int64_t& running, std::int64_t delta, MapErrorKind& error) {
  std::int64_t sum;
  if (__builtin_add_overflow(running, delta, &sum) || sum >= kLimit) {
    error = MapErrorKind::ValueTooLarge;
    return false;
  }
  if (sum < 0) {
    error = MapErrorKind::NegativeValue;
    return false;
  }
  running = sum;
  return true;
}

// Adds `delta` to a running value in [0, 2^32) when |delta| < 2^31: no
// overflow is possible, and one test covers both limits.
inline bool addSmall(std::int64_t& running, std::int64_t delta, MapErrorKind& error) {
  const std::int64_t sum = running + delta;
  if (static_cast<std::uint64_t>(sum) >> 32) {
    error = sum < 0 ? MapErrorKind::NegativeValue : MapErrorKind::ValueTooLarge;
    return false;
  }
  running = sum;
  return true;
}

[[gnu::noinline]] bool readIntoSlow(const char*& p, const char* end, std::int64_t& running,
                                    MapErrorKind& error) {
  std::int64_t value;
  return readValue(p, end, value, error) && accumulate(running, value, error);
}

// Reads a value at `p` and adds it to `running`. Values of one or two digits,
// nearly all of those in real maps, take the short way.
inline bool readInto(const char*& p, const char* end, std::int64_t& running, MapErrorKind& error) {
  if (end - p >= 2) {
    const std::uint8_t first = vlq::kDigitValues[static_cast<unsigned char>(p[0])];
    if (first < vlq::kContinuation) {
      ++p;
      return addSmall(running, applySign(first), error);
    }
    const std::uint8_t second = vlq::kDigitValues[static_cast<unsigned char>(p[1])];
    if (first != vlq::kNotADigit && second < vlq::kContinuation) {
      p += 2;
      return addSmall(running, applySign((first & 31u) | (std::uint64_t{second} << 5)), error);
    }
  }
  return readIntoSlow(p, end, running, error);
}

inline bool atSegmentEnd(const char* p, const char* end) {
  return p == end || *p == ',' || *p == ';';
}

// The map's index for an input's table index; `kind` for one past the table.
inline bool entryOf(const std::vector<std::uint32_t>& table, std::int64_t index,
                    MapErrorKind kind, std::uint32_t& entry, MapErrorKind& error) {
  if (static_cast<std::uint64_t>(index) >= table.size()) {
    error = kind;
    return false;
  }
  entry = table[static_cast<std::size_t>(index)];
  return true;
}

// The first digit of the value that ends just before `p`: the digits before
// its last one carry the continuation bit, the value before it ends in one
// that does not.
const char* valueStart(const char* begin, const char* p) {
  const char* start = p - 1;
  while (start != begin) {
    const std::uint8_t digit = vlq::kDigitValues[static_cast<unsigned char>(start[-1])];
    if (digit == vlq::kNotADigit || (digit & vlq::kContinuation) == 0) break;
    --start;
  }
  return start;
}

// Where the fault that stopped the read at `p` lies: the byte just read for
// a bad or overflowing digit, the end for a value the text cuts off, else the
// first digit of the value out of range. A source index is checked once the
// two values after it are read.
std::size_t faultOffset(MapErrorKind kind, const char* begin, const char* p) {
  switch (kind) {
    case MapErrorKind::BadBase64Digit:
    case MapErrorKind::ValueOverflow:
      return static_cast<std::size_t>(p - begin) - 1;
    case MapErrorKind::TruncatedValue:
      return static_cast<std::size_t>(p - begin);
    case MapErrorKind::SourceIndexInvalid:
      p = valueStart(begin, valueStart(begin, p));
      break;
    default:
      break;
  }
  return static_cast<std::size_t>(valueStart(begin, p) - begin);
}

// The running values of the decoder at some point of a text.
struct Running {
  std::int64_t line = 0;
  std::int64_t column = 0;
  std::int64_t source = 0;
  std::int64_t originalLine = 0;
  std::int64_t originalColumn = 0;
  std::int64_t name = 0;
};

// Decodes [p, end) from the running values `at`, handing each mapping and
// each line end to `sink`, and leaves `at` and `p` where it stopped. The first
// malformed value stops it with `error` set. The state lives in locals only,
// so that it stays in registers.
template <class Sink>
bool decodeRun(const char*& p, const char* end, Running& at, std::int64_t columnOffset,
               const Tables& tables, Sink& sink, MapErrorKind& error) {
  std::int64_t line = at.line, column = at.column, source = at.source;
  std::int64_t originalLine = at.originalLine, originalColumn = at.originalColumn, name = at.name;
  bool ok = true;
  while (p != end) {
    const char c = *p;
    if (c == ',') {
      ++p;
      continue;
    }
    if (c == ';') {
      ++p;
      if (line >= 0) sink.endLine(line);
      if (__builtin_add_overflow(line, 1, &line)) {
        error = MapErrorKind::ValueTooLarge;
        ok = false;
        break;
      }
      column = columnOffset;
      continue;
    }

    if (!readInto(p, end, column, error)) {
      ok = false;
      break;
    }
    Mapping mapping = Mapping::generatedOnly(static_cast<std::uint32_t>(column));
    if (!atSegmentEnd(p, end)) {
      // The source index is checked once the two values after it are read.
      if (!readInto(p, end, source, error) || !readInto(p, end, originalLine, error) ||
          !readInto(p, end, originalColumn, error) ||
          !entryOf(tables.sources, source, MapErrorKind::SourceIndexInvalid, mapping.source,
                   error)) {
        ok = false;
        break;
      }
      mapping.originalLine = static_cast<std::uint32_t>(originalLine);
      mapping.originalColumn = static_cast<std::uint32_t>(originalColumn);
      if (!atSegmentEnd(p, end) &&
          (!readInto(p, end, name, error) ||
           !entryOf(tables.names, name, MapErrorKind::NameIndexInvalid, mapping.name, error))) {
        ok = false;
        break;
      }
    }
    if (line < 0) continue;
    // A line index must fit the 32-bit position type.
    if (line >= kLimit) {
      error = MapErrorKind::ValueTooLarge;
      ok = false;
      break;
    }
    if (!sink.add(mapping)) {
      ok = false;
      break;
    }
  }
  at = Running{line, column, source, originalLine, originalColumn, name};
  return ok;
}

// --- On the calling thread ----------------------------------------------------

// The lines of a decode, appended at the end of its arrays, which are sized
// from the text up front: a segment ends at a separator or after five values,
// so the separators give the count of every text but the five-value runs.
class LineBuilder {
 public:
  explicit LineBuilder(std::string_view text) {
    std::size_t separators = 0, lines = 0;
    for (const char c : text) {
      separators += static_cast<std::size_t>(c == ',') + static_cast<std::size_t>(c == ';');
      lines += static_cast<std::size_t>(c == ';');
    }
    mappings_.reserve(separators + 1);
    ends_.reserve(lines + 1);
  }

  bool add(const Mapping& mapping) {
    if (mapping.generatedColumn < lastColumn_) sorted_ = false;
    lastColumn_ = mapping.generatedColumn;
    mappings_.push_back(mapping);
    return true;
  }

  // Ends line `line`; it is kept only if it has mappings.
  void endLine(std::int64_t line) {
    if (mappings_.size() == lineBegin_) return;
    ends_.resize(static_cast<std::size_t>(line), lineBegin_);
    ends_.push_back(mappings_.size());
    if (!sorted_) unsorted_.push_back(static_cast<std::uint32_t>(line));
    lineBegin_ = mappings_.size();
    lastColumn_ = 0;
    sorted_ = true;
  }

  MappingLines take() {
    return MappingLines(std::move(mappings_), std::move(ends_), std::move(unsorted_));
  }

 private:
  MappingArray mappings_;
  LineEnds ends_;
  std::vector<std::uint32_t> unsorted_;
  std::size_t lineBegin_ = 0;
  std::uint32_t lastColumn_ = 0;
  bool sorted_ = true;
};

MapResult<void> decodeSequential(SourceMap& map, std::string_view text, const Tables& tables,
                                 std::int64_t lineOffset, std::int64_t columnOffset) {
  LineBuilder builder(text);
  const char* p = text.data();
  Running at;
  at.line = lineOffset;
  at.column = columnOffset;
  MapErrorKind error{};
  const bool ok = decodeRun(p, text.data() + text.size(), at, columnOffset, tables, builder, error);
  // A failure keeps what the line has so far.
  if (at.line >= 0) builder.endLine(at.line);
  map.mappingLines() = builder.take();
  if (!ok) {
    return std::unexpected(MapError{error, faultOffset(error, text.data(), p),
                                    static_cast<std::uint64_t>(at.line < 0 ? 0 : at.line)});
  }
  return {};
}

// --- In pieces on the pool ------------------------------------------------------
//
// A large text is cut after separators into pieces. A first pass over each
// piece sums its relative values, which gives every piece the running values
// it starts from and its place in the arrays; a second decodes the pieces
// into their places. Every check of the decode on one thread is made on the
// same running values, so the pieces succeed exactly when it would, with the
// same lines. When one fails, the decode on the calling thread runs instead
// and reports the first fault of the text.

// What the first pass learns of a piece.
struct PieceSums {
  std::size_t segments = 0;
  std::size_t lineEnds = 0;
  std::int64_t column = 0;  // after the last line end of the piece, or over all of it
  std::int64_t source = 0;
  std::int64_t originalLine = 0;
  std::int64_t originalColumn = 0;
  std::int64_t name = 0;
};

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

// Writes a piece's mappings into its place and its line ends into theirs.
class PieceSink {
 public:
  PieceSink(Mapping* out, Mapping* limit, std::size_t firstIndex, std::size_t* ends,
            std::size_t endCount)
      : out_(out),
        first_(out),
        limit_(limit),
        firstIndex_(firstIndex),
        ends_(ends),
        endCount_(endCount) {}

  bool add(const Mapping& mapping) {
    if (out_ == limit_) return false;
    if (mapping.generatedColumn < lastColumn_) sorted_ = false;
    lastColumn_ = mapping.generatedColumn;
    *out_++ = mapping;
    return true;
  }

  void endLine(std::int64_t line) {
    const auto index = static_cast<std::size_t>(line);
    // Both passes read the same line ends; the test only keeps a fault in
    // one of them from writing out of place.
    if (index < endCount_) ends_[index] = firstIndex_ + static_cast<std::size_t>(out_ - first_);
    if (!sorted_) unsorted.push_back(static_cast<std::uint32_t>(line));
    lastColumn_ = 0;
    sorted_ = true;
  }

  // The piece ends within `line`, which goes on in the next piece.
  void endPiece(std::int64_t line) {
    if (!sorted_) unsorted.push_back(static_cast<std::uint32_t>(line));
  }

  std::size_t written() const { return static_cast<std::size_t>(out_ - first_); }

  std::vector<std::uint32_t> unsorted;

 private:
  Mapping* out_;
  Mapping* const first_;
  Mapping* const limit_;
  const std::size_t firstIndex_;
  std::size_t* const ends_;
  const std::size_t endCount_;
  std::uint32_t lastColumn_ = 0;
  bool sorted_ = true;
};

// The pieces: each ends just after a separator, but the last.
std::vector<std::string_view> cutPieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t cut = begin + parallel::kDecodePieceBytes;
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

// The pieces of a text with what the first pass learnt of them: the running
// values each starts from, its first mapping and the counts of all.
struct Pieces {
  std::vector<std::string_view> texts;
  std::vector<PieceSums> sums;
  std::vector<Running> starts;
  std::vector<std::size_t> firstMapping;
  std::size_t mappingCount = 0;
  std::size_t lineCount = 0;
};

// The first pass, on the pool; nothing when a piece fails.
std::optional<Pieces> sumPieces(std::string_view text) {
  Pieces pieces;
  pieces.texts = cutPieces(text);
  const std::size_t count = pieces.texts.size();
  std::vector<std::optional<PieceSums>> summed(count);
  parallel::forEach(count, [&](std::size_t i) { summed[i] = sumPiece(pieces.texts[i]); });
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
  return pieces;
}

// The second pass, on the pool: each piece decoded into its place. False when
// a piece fails, and the map is left as it was.
bool decodePieces(SourceMap& map, const Pieces& pieces, const Tables& tables) {
  const std::size_t count = pieces.texts.size();
  const std::size_t mappingCount = pieces.mappingCount, lineCount = pieces.lineCount;
  MappingArray mappings;
  mappings.resize(mappingCount);
  LineEnds ends;
  ends.resize(lineCount);
  std::vector<std::vector<std::uint32_t>> unsorted(count);
  std::vector<char> decoded(count, 0);
  parallel::forEach(count, [&](std::size_t i) {
    const std::string_view piece = pieces.texts[i];
    const std::size_t first = pieces.firstMapping[i], segments = pieces.sums[i].segments;
    Mapping* const out = mappings.data() + first;
    PieceSink sink(out, out + segments, first, ends.data(), lineCount);
    const char* p = piece.data();
    Running running = pieces.starts[i];
    MapErrorKind error{};
    decoded[i] = decodeRun(p, piece.data() + piece.size(), running, 0, tables, sink, error) &&
                 sink.written() == segments;
    sink.endPiece(running.line);
    unsorted[i] = std::move(sink.unsorted);
  });
  if (std::find(decoded.begin(), decoded.end(), 0) != decoded.end()) return false;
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

}  // namespace

bool decoding::decodeInPieces(SourceMap& map, std::string_view text, const Tables& tables) {
  const std::optional<Pieces> pieces = sumPieces(text);
  return pieces && decodePieces(map, *pieces, tables);
}

MapResult<void> loadVlqMappings(SourceMap& map, std::string_view mappings,
                                std::span<const std::string_view> sources,
                                std::span<const std::string_view> sourcesContent,
                                std::span<const std::string_view> names, std::int64_t lineOffset,
                                std::int64_t columnOffset) {
  Tables tables;
  map.reserveTables(sources.size(), names.size());
  tables.sources = map.internSources(sources);

  if (mappings.size() < parallel::kDecodeBytes || mappings.size() >= kLimit || lineOffset != 0 ||
      columnOffset != 0) {
    tables.names = map.internNames(names);
    map.storeSourceContents(tables.sources, sourcesContent);
    return decodeSequential(map, mappings, tables, lineOffset, columnOffset);
  }
  // The first pass over the pieces needs no table: it runs while the names
  // are interned and the contents copied, which touch different parts of the map.
  std::optional<Pieces> pieces;
  parallel::invoke([&] { pieces = sumPieces(mappings); },
                   [&] { tables.names = map.internNames(names); },
                   [&] { map.storeSourceContents(tables.sources, sourcesContent); });
  if (pieces && decodePieces(map, *pieces, tables)) return {};
  return decodeSequential(map, mappings, tables, 0, 0);
}

}  // namespace sourcemap
