#include "remap_decode.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <vector>

#include "decode_pieces.h"
#include "decode_run.h"
#include "parallel.h"
#include "remap_segments.h"
#include "source_map.h"
#include "thresholds.h"
#include "vlq.h"

namespace sourcemap::remap {

namespace {

DecodeFault faultAt(DecodeFaultKind kind, const char* begin, const char* at, std::uint64_t line) {
  return DecodeFault{kind, static_cast<std::size_t>(at - begin), line};
}

// What remapping's reader would misread in [p, end), a run of whole lines
// starting at generated line `line`: the first such place, if any. Values are
// read only for their form here; the decoder below adds them up.
std::optional<DecodeFault> checkForm(const char* begin, const char* p, const char* end,
                                     std::uint64_t line) {
  while (p != end) {
    if (*p == ';') {
      ++p;
      ++line;
      continue;
    }
    // A segment starts here (a line's first, or one after a ',').
    int fields = 0;
    const char* segment = p;
    for (;;) {
      if (*p == ',') return faultAt(DecodeFaultKind::EmptySegment, begin, p, line);
      // One value.
      const char* value = p;
      std::uint64_t number = 0;
      int digits = 0;
      for (;;) {
        if (p == end || *p == ',' || *p == ';') {
          return faultAt(DecodeFaultKind::TruncatedValue, begin, p, line);
        }
        const std::uint8_t digit = vlq::kDigitValues[static_cast<unsigned char>(*p)];
        if (digit == vlq::kNotADigit) return faultAt(DecodeFaultKind::BadDigit, begin, p, line);
        // remapping shifts within 32 bits: a seventh digit keeps two of its bits.
        if (digits == 7 || (digits == 6 && (digit & 31) > 3)) {
          return faultAt(DecodeFaultKind::ValueOverflow, begin, p, line);
        }
        number |= std::uint64_t{digit & 31u} << (5 * digits);
        ++digits;
        ++p;
        if ((digit & vlq::kContinuation) == 0) break;
      }
      if (number == 1) return faultAt(DecodeFaultKind::NegativeZero, begin, value, line);
      ++fields;
      if (p == end || *p == ',' || *p == ';') break;
    }
    if (fields != 1 && fields != 4 && fields != 5) {
      return faultAt(DecodeFaultKind::BadFieldCount, begin, segment, line);
    }
    if (p != end && *p == ',') {
      ++p;
      // A ',' may end a line; anything else after it is a segment.
      if (p == end || *p == ';') continue;
      if (*p == ',') return faultAt(DecodeFaultKind::EmptySegment, begin, p, line);
    }
  }
  return std::nullopt;
}

// The form check over a large text in pieces, on the pool. A piece starts
// where a segment does (after a ',' or ';'), so each is checked alone; a
// minified file's map may have all its segments on a few lines.
std::optional<DecodeFault> checkFormAll(std::string_view text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (text.size() < pool::kDecodeBytes) return checkForm(begin, begin, end, 0);
  std::vector<const char*> cuts{begin};
  for (const char* at = begin + pool::kDecodePieceBytes; at < end; at += pool::kDecodePieceBytes) {
    at = std::find_if(std::max(at, cuts.back()), end, [](char c) { return c == ',' || c == ';'; });
    if (at == end) break;
    cuts.push_back(++at);
  }
  cuts.push_back(end);
  const std::size_t pieces = cuts.size() - 1;
  std::vector<std::optional<DecodeFault>> faults(pieces);
  // Lines are counted again only for a piece at fault.
  pool::forEach(pieces,
                [&](std::size_t k) { faults[k] = checkForm(begin, cuts[k], cuts[k + 1], 0); });
  for (std::size_t k = 0; k < pieces; ++k) {
    if (faults[k]) {
      const auto line = static_cast<std::uint64_t>(std::count(begin, cuts[k], ';'));
      faults[k]->line += line;
      return faults[k];
    }
  }
  return std::nullopt;
}

DecodeFaultKind kindOf(MapErrorKind kind) {
  switch (kind) {
    case MapErrorKind::NegativeValue:
      return DecodeFaultKind::NegativeValue;
    case MapErrorKind::SourceIndexInvalid:
      return DecodeFaultKind::SourceIndexInvalid;
    case MapErrorKind::NameIndexInvalid:
      return DecodeFaultKind::NameIndexInvalid;
    case MapErrorKind::TruncatedValue:
      return DecodeFaultKind::TruncatedValue;
    case MapErrorKind::BadBase64Digit:
      return DecodeFaultKind::BadDigit;
    case MapErrorKind::ValueOverflow:
      return DecodeFaultKind::ValueOverflow;
    case MapErrorKind::ValueTooLarge:
      break;
  }
  return DecodeFaultKind::ValueTooLarge;
}

decoding::Tables identityTables(std::uint32_t sourceCount, std::uint32_t nameCount) {
  decoding::Tables tables;
  tables.sources.resize(sourceCount);
  std::iota(tables.sources.begin(), tables.sources.end(), 0u);
  tables.names.resize(nameCount);
  std::iota(tables.names.begin(), tables.names.end(), 0u);
  return tables;
}

DecodeResult<MappingLines> decodeSequential(std::string_view text, const decoding::Tables& tables) {
  decoding::LineBuilder sink(text);
  const char* p = text.data();
  decoding::Running at;
  MapErrorKind error{};
  const bool ok = decoding::decodeRun(p, text.data() + text.size(), at, tables, sink, error);
  if (!ok) {
    // Where the value at fault starts is close enough here: the form check
    // has passed, so this is a sum out of range or an index past its table.
    const char* start = p;
    while (start != text.data() && start[-1] != ',' && start[-1] != ';') --start;
    return std::unexpected(DecodeFault{kindOf(error), static_cast<std::size_t>(start - text.data()),
                                       static_cast<std::uint64_t>(at.line)});
  }
  sink.endLine(at.line);
  return sink.take();
}

// A position or index of 2^31 or more reads right, but remapping's encoder
// writes it wrong.
std::size_t firstOutOfRange(std::span<const Mapping> mappings) {
  for (std::size_t i = 0; i < mappings.size(); ++i) {
    const Mapping& m = mappings[i];
    std::uint32_t bits = m.generatedColumn;
    if (m.hasOriginal()) bits |= m.originalLine | m.originalColumn | m.source;
    if (m.hasName()) bits |= m.name;
    if (bits >= kPositionLimit) return i;
  }
  return mappings.size();
}

std::optional<DecodeFault> checkRange(const MappingLines& lines) {
  const std::span<const Mapping> all = lines.all();
  std::size_t first = all.size();
  if (all.size() < pool::kComposeMappings) {
    first = firstOutOfRange(all);
  } else {
    const std::size_t grain = pool::kComposeGrain;
    const std::size_t pieces = (all.size() + grain - 1) / grain;
    std::vector<std::size_t> found(pieces);
    pool::forEach(pieces, [&](std::size_t k) {
      const std::size_t from = k * grain;
      const auto piece = all.subspan(from, std::min(grain, all.size() - from));
      found[k] = from + firstOutOfRange(piece);
    });
    for (std::size_t k = 0; k < pieces && first == all.size(); ++k) {
      if (found[k] < std::min(all.size(), (k + 1) * grain)) first = found[k];
    }
  }
  if (first == all.size()) return std::nullopt;
  std::size_t line = 0;
  while (lines.lineEnd(line) <= first) ++line;
  return DecodeFault{DecodeFaultKind::ValueTooLarge, first - lines.lineBegin(line), line};
}

// The form check, the decode and the range check in one pass, for a text
// without faults; nothing where there is any, for the passes one by one to
// find the first of them as they report it.
std::optional<MappingLines> decodeClean(std::string_view text, std::uint32_t sourceCount,
                                        std::uint32_t nameCount, MappingLines::Storage reuse) {
  // Room for the lines at once: a small map's lines are many and short.
  const std::size_t lines = decoding::countSeparators(text).semicolons;
  reuse.mappings.reserve(text.size() / 4 + 1);
  reuse.ends.reserve(lines + 1);
  // Sized above: the builder need not count again.
  decoding::LineBuilder sink(std::string_view(), std::move(reuse));
  if (!readSegments(text, sourceCount, nameCount, sink)) return std::nullopt;
  return sink.take();
}

// One value at `p` as checkForm reads it, added to `sum`; false where
// checkForm would find a fault. A value read so is below 2^31 in size and a
// piece is shorter than 2^31 bytes, so no sum of one can overflow.
inline bool sumChecked(const char*& p, const char* end, std::int64_t& sum) {
  // Values of one or two digits, nearly all of those in real maps, take the
  // short way; a one-digit 1 and a two-digit one of value 1 are "-0".
  if (end - p >= 2) {
    const std::uint8_t first = vlq::kDigitValues[static_cast<unsigned char>(p[0])];
    if (first < vlq::kContinuation) {
      if (first == 1) return false;
      sum += decoding::applySign(first);
      ++p;
      return true;
    }
    const std::uint8_t second = vlq::kDigitValues[static_cast<unsigned char>(p[1])];
    if (first != vlq::kNotADigit && second < vlq::kContinuation) {
      const std::uint64_t number = (first & 31u) | (std::uint64_t{second} << 5);
      if (number == 1) return false;
      sum += decoding::applySign(number);
      p += 2;
      return true;
    }
  }
  std::uint64_t number = 0;
  if (!readCheckedNumber(p, end, number)) return false;
  sum += decoding::applySign(number);
  return true;
}

// The first pass of the decode in pieces with checkForm's rules in it: the
// sums of decoding::sumPiece for a piece that checkForm accepts, else nothing.
std::optional<decoding::PieceSums> sumCheckedPiece(std::string_view piece) {
  std::size_t segments = 0, lineEnds = 0;
  std::int64_t column = 0, source = 0, originalLine = 0, originalColumn = 0, name = 0;
  const char* p = piece.data();
  const char* const end = p + piece.size();
  const auto atEnd = [&] { return p == end || *p == ',' || *p == ';'; };
  while (p != end) {
    if (*p == ';') {
      ++p;
      ++lineEnds;
      column = 0;
      continue;
    }
    // A segment of 1, 4 or 5 values.
    if (!sumChecked(p, end, column)) return std::nullopt;
    if (!atEnd()) {
      if (!sumChecked(p, end, source) || atEnd() || !sumChecked(p, end, originalLine) || atEnd() ||
          !sumChecked(p, end, originalColumn)) {
        return std::nullopt;
      }
      if (!atEnd() && (!sumChecked(p, end, name) || !atEnd())) return std::nullopt;
    }
    ++segments;
    if (p != end && *p == ',') {
      ++p;
      // A ',' may end a line; anything else after it is a segment.
      if (p != end && *p == ',') return std::nullopt;
    }
  }
  return decoding::PieceSums{segments,     lineEnds,       column, source,
                             originalLine, originalColumn, name};
}

// A large text without faults decoded in pieces, with the form and range
// checks inside the two passes of the decode; nothing where there is any
// fault, for the passes one by one to find the first of them.
std::optional<MappingLines> decodeCleanInPieces(std::string_view text, std::uint32_t sourceCount,
                                                std::uint32_t nameCount) {
  const std::optional<decoding::Pieces> pieces = decoding::sumPieces(text, sumCheckedPiece);
  if (!pieces) return std::nullopt;
  SourceMap map;
  if (!decoding::decodePieces(map, *pieces, identityTables(sourceCount, nameCount), 31)) {
    return std::nullopt;
  }
  return std::move(map.mappingLines());
}

// A large text without faults in three passes on the pool, of which only
// one reads values: the pieces' segments and line ends are counted first
// (separators only: a segment ends at each one after a byte that is none),
// then each piece is decoded into its place with values relative to where
// it starts, and once those starts are summed the values are made absolute
// and checked as decodeClean checks them. Nothing where the text is not
// clean, or where a relative value would not fit (the decode in pieces
// above then takes it).
class RelativePieces {
 public:
  RelativePieces(std::string_view text, std::uint32_t sourceCount, std::uint32_t nameCount)
      : text_(text), sourceCount_(sourceCount), nameCount_(nameCount) {}

  std::optional<MappingLines> decode() {
    cut();
    const std::size_t count = pieces_.size();
    pool::forEach(count, [&](std::size_t k) { countPiece(pieces_[k], k + 1 == count); });
    std::size_t mappingCount = 0, lineEnds = 0;
    for (Piece& piece : pieces_) {
      piece.firstMapping = mappingCount;
      piece.firstLine = lineEnds;
      mappingCount += piece.segments;
      lineEnds += piece.lineEnds;
    }
    if (lineEnds >= kPositionLimit) return std::nullopt;
    const std::size_t lineCount = lineEnds + 1;
    mappings_.resize(mappingCount);
    ends_.resize(lineCount);
    std::vector<char> done(count, 0);
    pool::forEach(count, [&](std::size_t k) { done[k] = decodePiece(pieces_[k]) ? 1 : 0; });
    if (std::find(done.begin(), done.end(), 0) != done.end()) return std::nullopt;
    // Where each piece starts from: the running values the pieces before it leave.
    Start at;
    for (Piece& piece : pieces_) {
      piece.start = at;
      at.column = piece.lineEnds > 0 ? piece.after.column : at.column + piece.after.column;
      at.source += piece.after.source;
      at.originalLine += piece.after.originalLine;
      at.originalColumn += piece.after.originalColumn;
      at.name += piece.after.name;
    }
    std::fill(done.begin(), done.end(), 0);
    pool::forEach(count, [&](std::size_t k) { done[k] = settlePiece(pieces_[k]) ? 1 : 0; });
    if (std::find(done.begin(), done.end(), 0) != done.end()) return std::nullopt;
    ends_[lineCount - 1] = mappingCount;

    // As decodePieces finds them: lines out of order in a piece, and a line
    // that runs on into the next piece and steps back where they meet.
    std::vector<std::uint32_t> lines;
    for (std::size_t k = 0; k < count; ++k) {
      const Piece& piece = pieces_[k];
      lines.insert(lines.end(), piece.unsorted.begin(), piece.unsorted.end());
      const std::size_t first = piece.firstMapping;
      if (k == 0 || piece.segments == 0 || first == 0) continue;
      const std::size_t line = piece.firstLine;
      const std::size_t lineBegin = line == 0 ? 0 : ends_[line - 1];
      if (first > lineBegin && first < ends_[line] &&
          mappings_[first].generatedColumn < mappings_[first - 1].generatedColumn) {
        lines.push_back(static_cast<std::uint32_t>(line));
      }
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    // No line follows the last one that has mappings.
    std::size_t kept = lineCount;
    while (kept > 0 && ends_[kept - 1] == (kept == 1 ? 0 : ends_[kept - 2])) --kept;
    ends_.resize(kept);
    return MappingLines(std::move(mappings_), std::move(ends_), std::move(lines));
  }

 private:
  // Relative values are kept biased by 2^31 in the fields of a mapping, so
  // that none of them is kNone; those that would be are left to the decode above.
  static constexpr std::int64_t kBias = std::int64_t{1} << 31;
  static bool fitsRelative(std::int64_t value) { return value > -kBias && value < kBias - 1; }

  struct Start {
    std::int64_t column = 0, source = 0, originalLine = 0, originalColumn = 0, name = 0;
  };
  struct Piece {
    const char* from = nullptr;  // the piece's bytes
    const char* to = nullptr;
    std::size_t segments = 0, lineEnds = 0;
    std::size_t firstMapping = 0, firstLine = 0;
    std::size_t firstLineSegments = 0;  // those before the piece's first line end
    Start after;  // the relative values after it (the column: after its last line end, if any)
    Start start;
    std::vector<std::uint32_t> unsorted;
  };

  void cut() {
    const char* const begin = text_.data();
    const char* const end = begin + text_.size();
    const char* from = begin;
    while (from != end) {
      const char* at = from + std::min<std::size_t>(pool::kDecodePieceBytes,
                                                    static_cast<std::size_t>(end - from));
      if (at != end) {
        at = std::find_if(at - 1, end, [](char c) { return c == ',' || c == ';'; });
        if (at != end) ++at;
      }
      Piece& piece = pieces_.emplace_back();
      piece.from = from;
      piece.to = at;
      from = at;
    }
  }

  static bool isSeparator(char c) { return c == ',' || c == ';'; }

  // A piece starts at the text's start or after a separator.
  static void countPiece(Piece& piece, bool last) {
    const char* p = piece.from;
    std::size_t segments = 0, lineEnds = 0;
    unsigned previous = 1;  // whether the byte before is a separator (or none)
#if defined(__SSE2__)
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i semicolon = _mm_set1_epi8(';');
    for (; piece.to - p >= 16; p += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const auto semicolons =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, semicolon)));
      const unsigned separators =
          semicolons | static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, comma)));
      const unsigned before = ((separators << 1) | previous) & 0xFFFFu;
      segments += static_cast<std::size_t>(__builtin_popcount(separators & ~before));
      lineEnds += static_cast<std::size_t>(__builtin_popcount(semicolons));
      previous = separators >> 15;
    }
#endif
    for (; p != piece.to; ++p) {
      const unsigned separator = isSeparator(*p) ? 1 : 0;
      segments += separator & (previous ^ 1);
      lineEnds += *p == ';' ? 1 : 0;
      previous = separator;
    }
    if (last && previous == 0) ++segments;
    piece.segments = segments;
    piece.lineEnds = lineEnds;
  }

  // One value added to a relative sum, checked as checkForm reads it.
  static bool addRelative(const char*& p, const char* end, std::int64_t& sum) {
    std::uint64_t number = 0;
    if (end - p >= 2) {
      const std::uint8_t first = vlq::kDigitValues[static_cast<unsigned char>(p[0])];
      if (first < vlq::kContinuation) {
        number = first;
        ++p;
      } else {
        const std::uint8_t second = vlq::kDigitValues[static_cast<unsigned char>(p[1])];
        if (first == vlq::kNotADigit || second >= vlq::kContinuation) {
          if (!readCheckedNumber(p, end, number)) return false;
        } else {
          number = (first & 31u) | (std::uint64_t{second} << 5);
          p += 2;
        }
      }
      if (number == 1) return false;
    } else if (!readCheckedNumber(p, end, number)) {
      return false;
    }
    sum += decoding::applySign(number);
    return fitsRelative(sum);
  }

  static std::uint32_t biased(std::int64_t relative) {
    return static_cast<std::uint32_t>(relative + kBias);
  }

  bool decodePiece(Piece& piece) {
    const char* p = piece.from;
    const char* const end = piece.to;
    const auto atEnd = [&] { return p == end || kValueEnds[static_cast<unsigned char>(*p)]; };
    Mapping* out = mappings_.data() + piece.firstMapping;
    Mapping* const limit = out + piece.segments;
    std::size_t* endOut = ends_.data() + piece.firstLine;
    std::size_t endsLeft = piece.lineEnds;
    std::size_t index = piece.firstMapping;
    bool firstLine = true;
    std::int64_t column = 0, source = 0, originalLine = 0, originalColumn = 0, name = 0;
    while (p != end) {
      if (*p == ';') {
        ++p;
        if (endsLeft == 0) return false;
        *endOut++ = index;
        --endsLeft;
        firstLine = false;
        column = 0;
        continue;
      }
      // A segment: 1, 4 or 5 values.
      if (*p == ',' || out == limit || !addRelative(p, end, column)) return false;
      Mapping mapping = Mapping::generatedOnly(0);
      if (firstLine) {
        mapping.generatedColumn = biased(column);
        ++piece.firstLineSegments;
      } else {
        if (column < 0) return false;
        mapping.generatedColumn = static_cast<std::uint32_t>(column);
      }
      if (!atEnd()) {
        if (!addRelative(p, end, source) || atEnd() || !addRelative(p, end, originalLine) ||
            atEnd() || !addRelative(p, end, originalColumn)) {
          return false;
        }
        mapping.source = biased(source);
        mapping.originalLine = biased(originalLine);
        mapping.originalColumn = biased(originalColumn);
        if (!atEnd()) {
          if (!addRelative(p, end, name) || !atEnd()) return false;
          mapping.name = biased(name);
        }
      }
      *out++ = mapping;
      ++index;
      if (p != end && *p == ',') ++p;
    }
    if (out != limit || endsLeft != 0) return false;
    piece.after = Start{column, source, originalLine, originalColumn, name};
    return true;
  }

  // The piece's values made absolute and checked; its lines out of order noted.
  bool settlePiece(Piece& piece) {
    const Start& start = piece.start;
    const auto absolute = [](std::uint32_t stored, std::int64_t from, std::uint64_t below,
                             std::uint32_t& value) {
      const std::int64_t sum = static_cast<std::int64_t>(stored) - kBias + from;
      if (sum < 0 || static_cast<std::uint64_t>(sum) >= below) return false;
      value = static_cast<std::uint32_t>(sum);
      return true;
    };
    const std::uint64_t sources = std::min<std::uint64_t>(sourceCount_, kPositionLimit);
    const std::uint64_t names = std::min<std::uint64_t>(nameCount_, kPositionLimit);
    std::size_t line = piece.firstLine;
    const std::size_t lastEnd = piece.firstLine + piece.lineEnds;
    std::uint32_t lastColumn = 0;
    bool sorted = true;
    const auto endLine = [&] {
      if (!sorted) piece.unsorted.push_back(static_cast<std::uint32_t>(line));
      ++line;
      lastColumn = 0;
      sorted = true;
    };
    for (std::size_t j = 0; j < piece.segments; ++j) {
      const std::size_t i = piece.firstMapping + j;
      while (line < lastEnd && ends_[line] <= i) endLine();
      Mapping& m = mappings_[i];
      if (j < piece.firstLineSegments &&
          !absolute(m.generatedColumn, start.column, kPositionLimit, m.generatedColumn)) {
        return false;
      }
      if (m.generatedColumn >= kPositionLimit) return false;
      if (m.source != Mapping::kNone) {
        if (!absolute(m.source, start.source, sources, m.source) ||
            !absolute(m.originalLine, start.originalLine, kPositionLimit, m.originalLine) ||
            !absolute(m.originalColumn, start.originalColumn, kPositionLimit, m.originalColumn)) {
          return false;
        }
        if (m.name != Mapping::kNone && !absolute(m.name, start.name, names, m.name)) return false;
      }
      if (m.generatedColumn < lastColumn) sorted = false;
      lastColumn = m.generatedColumn;
    }
    while (line < lastEnd) endLine();
    if (!sorted) piece.unsorted.push_back(static_cast<std::uint32_t>(line));
    return true;
  }

  std::string_view text_;
  std::uint32_t sourceCount_;
  std::uint32_t nameCount_;
  std::vector<Piece> pieces_;
  MappingArray mappings_;
  LineEnds ends_;
};

}  // namespace

std::string_view decodeFaultText(DecodeFaultKind kind) {
  switch (kind) {
    case DecodeFaultKind::BadDigit:
      return "a character that is no Base64 digit";
    case DecodeFaultKind::TruncatedValue:
      return "a value cut off";
    case DecodeFaultKind::ValueOverflow:
      return "a value of more than 32 bits";
    case DecodeFaultKind::NegativeZero:
      return "the value -0";
    case DecodeFaultKind::EmptySegment:
      return "an empty segment";
    case DecodeFaultKind::BadFieldCount:
      return "a segment of other than 1, 4 or 5 values";
    case DecodeFaultKind::NegativeValue:
      return "a position or index below 0";
    case DecodeFaultKind::ValueTooLarge:
      return "a position or index of 2^31 or more";
    case DecodeFaultKind::SourceIndexInvalid:
      return "a source index past the map's sources";
    case DecodeFaultKind::NameIndexInvalid:
      return "a name index past the map's names";
  }
  return "a fault";
}

DecodeResult<MappingLines> decodeMappings(std::string_view text, std::uint32_t sourceCount,
                                          std::uint32_t nameCount, MappingLines::Storage reuse) {
  if (text.size() >= pool::kDecodeBytes) {
    if (auto lines = RelativePieces(text, sourceCount, nameCount).decode())
      return std::move(*lines);
  }
  if (auto lines = text.size() < pool::kDecodeBytes
                       ? decodeClean(text, sourceCount, nameCount, std::move(reuse))
                       : decodeCleanInPieces(text, sourceCount, nameCount)) {
    return std::move(*lines);
  }
  if (auto fault = checkFormAll(text)) return std::unexpected(*fault);
  const decoding::Tables tables = identityTables(sourceCount, nameCount);
  if (text.size() >= pool::kDecodeBytes) {
    SourceMap map;
    if (decoding::decodeInPieces(map, text, tables)) {
      MappingLines lines = std::move(map.mappingLines());
      if (auto fault = checkRange(lines)) return std::unexpected(*fault);
      return lines;
    }
  }
  auto lines = decodeSequential(text, tables);
  if (!lines) return lines;
  if (auto fault = checkRange(*lines)) return std::unexpected(*fault);
  return lines;
}

DecodeResult<MappingLines> decodeSegments(std::span<const std::int32_t> flat,
                                          std::uint32_t sourceCount, std::uint32_t nameCount) {
  std::size_t at = 0;
  const auto next = [&](std::int32_t& value) {
    if (at >= flat.size()) return false;
    value = flat[at++];
    return true;
  };
  std::int32_t lineCount = 0;
  if (!next(lineCount) || lineCount < 0) {
    return std::unexpected(DecodeFault{DecodeFaultKind::TruncatedValue, 0, 0});
  }
  decoding::LineBuilder sink(flat.size() / 2, static_cast<std::size_t>(lineCount));
  for (std::int32_t line = 0; line < lineCount; ++line) {
    std::int32_t segments = 0;
    if (!next(segments) || segments < 0) {
      return std::unexpected(
          DecodeFault{DecodeFaultKind::TruncatedValue, 0, static_cast<std::uint64_t>(line)});
    }
    for (std::int32_t s = 0; s < segments; ++s) {
      const auto fault = [&](DecodeFaultKind kind) {
        return std::unexpected(
            DecodeFault{kind, static_cast<std::size_t>(s), static_cast<std::uint64_t>(line)});
      };
      std::int32_t fields = 0;
      if (!next(fields)) return fault(DecodeFaultKind::TruncatedValue);
      if (fields != 1 && fields != 4 && fields != 5) return fault(DecodeFaultKind::BadFieldCount);
      std::int32_t v[5] = {};
      for (std::int32_t f = 0; f < fields; ++f) {
        if (!next(v[f])) return fault(DecodeFaultKind::TruncatedValue);
        if (v[f] < 0) return fault(DecodeFaultKind::NegativeValue);
      }
      Mapping mapping = Mapping::generatedOnly(static_cast<std::uint32_t>(v[0]));
      if (fields >= 4) {
        if (static_cast<std::uint32_t>(v[1]) >= sourceCount) {
          return fault(DecodeFaultKind::SourceIndexInvalid);
        }
        mapping.source = static_cast<std::uint32_t>(v[1]);
        mapping.originalLine = static_cast<std::uint32_t>(v[2]);
        mapping.originalColumn = static_cast<std::uint32_t>(v[3]);
      }
      if (fields == 5) {
        if (static_cast<std::uint32_t>(v[4]) >= nameCount) {
          return fault(DecodeFaultKind::NameIndexInvalid);
        }
        mapping.name = static_cast<std::uint32_t>(v[4]);
      }
      sink.add(mapping);
    }
    sink.endLine(line);
  }
  if (at != flat.size()) {
    return std::unexpected(
        DecodeFault{DecodeFaultKind::BadFieldCount, 0, static_cast<std::uint64_t>(lineCount)});
  }
  return sink.take();
}

}  // namespace sourcemap::remap
