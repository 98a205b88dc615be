#include <vector>

#include "source_map.h"
#include "vlq.h"

namespace sourcemap {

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

// The mappings of the line being read. They are collected here and moved into
// the map when the line ends, so each line is allocated once at its final size.
class PendingLine {
 public:
  void add(const Mapping& mapping) {
    if (mapping.generatedColumn < lastColumn_) sorted_ = false;
    lastColumn_ = mapping.generatedColumn;
    mappings_.push_back(mapping);
  }

  void storeInto(SourceMap& map, std::int64_t line) {
    if (mappings_.empty()) return;
    MappingLine& target = map.lineAt(static_cast<std::uint32_t>(line));
    if (target.mappings.empty()) {
      target.mappings.assign(mappings_.begin(), mappings_.end());
      target.lastColumn = lastColumn_;
      target.isSorted = sorted_;
    } else {
      // Only a map loaded twice gets here.
      for (const Mapping& mapping : mappings_) target.appendMapping(mapping);
    }
    clear();
  }

  void clear() {
    mappings_.clear();
    lastColumn_ = 0;
    sorted_ = true;
  }

 private:
  std::vector<Mapping> mappings_;
  std::uint32_t lastColumn_ = 0;
  bool sorted_ = true;
};

}  // namespace

MapResult<void> loadVlqMappings(SourceMap& map, std::string_view mappings,
                                std::span<const std::string_view> sources,
                                std::span<const std::string_view> sourcesContent,
                                std::span<const std::string_view> names, std::int64_t lineOffset,
                                std::int64_t columnOffset) {
  std::vector<std::uint32_t> sourceRemap;
  sourceRemap.reserve(sources.size());
  for (const std::string_view source : sources) sourceRemap.push_back(map.internSource(source));
  std::vector<std::uint32_t> nameRemap;
  nameRemap.reserve(names.size());
  for (const std::string_view name : names) nameRemap.push_back(map.internName(name));
  for (std::size_t i = 0; i < sourcesContent.size() && i < sourceRemap.size(); ++i) {
    auto stored = map.storeSourceContent(sourceRemap[i], sourcesContent[i]);
    if (!stored) return stored;
  }

  const char* p = mappings.data();
  const char* const end = p + mappings.size();
  std::int64_t line = lineOffset;
  std::int64_t column = columnOffset;
  std::int64_t source = 0, originalLine = 0, originalColumn = 0, name = 0;
  MapErrorKind error{};
  PendingLine pending;

  // The state lives in locals only, so that it stays in registers; every
  // failure leaves through `failed`, which keeps what the line has so far.
  while (p != end) {
    const char c = *p;
    if (c == ',') {
      ++p;
      continue;
    }
    if (c == ';') {
      ++p;
      if (line >= 0) pending.storeInto(map, line);
      pending.clear();
      if (__builtin_add_overflow(line, 1, &line)) {
        error = MapErrorKind::ValueTooLarge;
        goto failed;
      }
      column = columnOffset;
      continue;
    }

    if (!readInto(p, end, column, error)) goto failed;
    {
      Mapping mapping = Mapping::generatedOnly(static_cast<std::uint32_t>(column));
      if (!atSegmentEnd(p, end)) {
        if (!readInto(p, end, source, error) || !readInto(p, end, originalLine, error) ||
            !readInto(p, end, originalColumn, error)) {
          goto failed;
        }
        if (static_cast<std::uint64_t>(source) >= sourceRemap.size()) {
          error = MapErrorKind::SourceIndexInvalid;
          goto failed;
        }
        mapping.source = sourceRemap[static_cast<std::size_t>(source)];
        mapping.originalLine = static_cast<std::uint32_t>(originalLine);
        mapping.originalColumn = static_cast<std::uint32_t>(originalColumn);
        if (!atSegmentEnd(p, end)) {
          if (!readInto(p, end, name, error)) goto failed;
          if (static_cast<std::uint64_t>(name) >= nameRemap.size()) {
            error = MapErrorKind::NameIndexInvalid;
            goto failed;
          }
          mapping.name = nameRemap[static_cast<std::size_t>(name)];
        }
      }
      if (line < 0) continue;
      // A line index must fit the 32-bit position type.
      if (line >= kLimit) {
        error = MapErrorKind::ValueTooLarge;
        goto failed;
      }
      pending.add(mapping);
    }
  }
  if (line >= 0) pending.storeInto(map, line);
  return {};

failed:
  if (line >= 0) pending.storeInto(map, line);
  return std::unexpected(MapError{error, faultOffset(error, mappings.data(), p),
                                  static_cast<std::uint64_t>(line < 0 ? 0 : line)});
}

}  // namespace sourcemap
