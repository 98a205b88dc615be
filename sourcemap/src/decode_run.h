#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "map_error.h"
#include "mapping_line.h"
#include "source_map.h"
#include "vlq.h"

// The decoder's inner loop and the value readers it is made of, for both the
// decode on the calling thread and the one in pieces.
namespace sourcemap::decoding {

inline constexpr std::int64_t kLimit = std::int64_t{1} << 32;

// The indices of an input's sources and names in the map's tables.
struct Tables {
  std::vector<std::uint32_t> sources;
  std::vector<std::uint32_t> names;
};

// The running values of the decoder at some point of a text.
struct Running {
  std::int64_t line = 0;
  std::int64_t column = 0;
  std::int64_t source = 0;
  std::int64_t originalLine = 0;
  std::int64_t originalColumn = 0;
  std::int64_t name = 0;

  friend bool operator==(const Running&, const Running&) = default;
};

// The decode of a whole text on the calling thread (decode.cpp): what the
// decode in pieces falls back on to find the first fault, and must agree with.
MapResult<void> decodeOnOneThread(SourceMap& map, std::string_view text, const Tables& tables);

// The signed value of an assembled VLQ number: the sign is bit 0. Without a
// branch on it, as the sign is as good as random in real maps.
constexpr std::int64_t applySign(std::uint64_t number) {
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

// What the long way of readInto gives back: by value, so that the caller's
// position and running values never have their address taken and stay in
// registers.
struct SlowRead {
  const char* p;
  std::int64_t running;
  MapErrorKind error;
  bool ok;
};

[[gnu::noinline]] inline SlowRead readIntoSlow(const char* p, const char* end,
                                               std::int64_t running) {
  SlowRead read{p, running, MapErrorKind{}, false};
  std::int64_t value;
  read.ok =
      readValue(read.p, end, value, read.error) && accumulate(read.running, value, read.error);
  return read;
}

// Each byte as the decoder looks at it where a value may start: the signed
// value of a one-digit number (-15 to 15), kLonger for the first digit of a
// longer one, kSeparator for ',' and ';', kNotAValue for every other byte.
inline constexpr std::int8_t kLonger = 64;
inline constexpr std::int8_t kSeparator = 65;
inline constexpr std::int8_t kNotAValue = 66;
inline constexpr std::array<std::int8_t, 256> kValueStarts = [] {
  std::array<std::int8_t, 256> table{};
  table.fill(kNotAValue);
  for (int c = 0; c < 256; ++c) {
    const std::uint8_t digit = vlq::kDigitValues[static_cast<std::size_t>(c)];
    if (digit == vlq::kNotADigit) continue;
    table[static_cast<std::size_t>(c)] =
        digit < vlq::kContinuation ? static_cast<std::int8_t>(applySign(digit)) : kLonger;
  }
  table[static_cast<unsigned char>(',')] = kSeparator;
  table[static_cast<unsigned char>(';')] = kSeparator;
  return table;
}();

// Reads a value at `p` and adds it to `running`. Values of one or two digits,
// nearly all of those in real maps, take the short way: a one-digit value is
// one look-up in kValueStarts.
inline bool readInto(const char*& p, const char* end, std::int64_t& running, MapErrorKind& error) {
  if (p != end) {
    const std::int8_t one = kValueStarts[static_cast<unsigned char>(*p)];
    if (one < kLonger) {
      ++p;
      return addSmall(running, one, error);
    }
    if (end - p >= 2) {
      const std::uint8_t first = vlq::kDigitValues[static_cast<unsigned char>(p[0])];
      const std::uint8_t second = vlq::kDigitValues[static_cast<unsigned char>(p[1])];
      if (first != vlq::kNotADigit && second < vlq::kContinuation) {
        p += 2;
        return addSmall(running, applySign((first & 31u) | (std::uint64_t{second} << 5)), error);
      }
    }
  }
  const SlowRead read = readIntoSlow(p, end, running);
  p = read.p;
  running = read.running;
  if (!read.ok) error = read.error;
  return read.ok;
}

inline bool atSegmentEnd(const char* p, const char* end) {
  return p == end || kValueStarts[static_cast<unsigned char>(*p)] == kSeparator;
}

// The map's index for an input's table index; `kind` for one past the table.
inline bool entryOf(std::span<const std::uint32_t> table, std::int64_t index, MapErrorKind kind,
                    std::uint32_t& entry, MapErrorKind& error) {
  if (static_cast<std::uint64_t>(index) >= table.size()) {
    error = kind;
    return false;
  }
  entry = table[static_cast<std::size_t>(index)];
  return true;
}

struct Separators {
  std::size_t commas = 0;
  std::size_t semicolons = 0;
};

// The commas and semicolons of a text, counted 16 bytes at a time where SSE2
// is there: a small map's text is counted once per load, a pass that would
// otherwise cost a good part of the decode itself.
inline Separators countSeparators(std::string_view text) {
  Separators counted;
  const char* p = text.data();
  const char* const end = p + text.size();
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i semicolon = _mm_set1_epi8(';');
  const __m128i zero = _mm_setzero_si128();
  // Each byte lane counts up to 255 matches before it is added up.
  const auto total = [&](__m128i lanes) {
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    return static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
           static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  };
  while (end - p >= 16) {
    __m128i commas = zero, semicolons = zero;
    for (int block = 0; block < 255 && end - p >= 16; ++block, p += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      commas = _mm_sub_epi8(commas, _mm_cmpeq_epi8(bytes, comma));
      semicolons = _mm_sub_epi8(semicolons, _mm_cmpeq_epi8(bytes, semicolon));
    }
    counted.commas += total(commas);
    counted.semicolons += total(semicolons);
  }
#endif
  for (; p != end; ++p) {
    counted.commas += static_cast<std::size_t>(*p == ',');
    counted.semicolons += static_cast<std::size_t>(*p == ';');
  }
  return counted;
}

// The lines of a decode, appended at the end of its arrays, which are sized
// up front: from a text, where a segment ends at a separator or after five
// values, so the separators give the count of every text but the five-value
// runs; or from the counts a caller knows.
class LineBuilder {
 public:
  // Fills the arrays of `storage`, reusing their room.
  LineBuilder(std::string_view text, MappingLines::Storage storage)
      : mappings_(std::move(storage.mappings)),
        ends_(std::move(storage.ends)),
        unsorted_(std::move(storage.unsorted)) {
    reserveFor(text);
  }
  explicit LineBuilder(std::string_view text) { reserveFor(text); }
  LineBuilder(std::size_t mappings, std::size_t lines) {
    open(mappings);
    ends_.reserve(lines);
  }
  LineBuilder(const LineBuilder&) = delete;
  LineBuilder& operator=(const LineBuilder&) = delete;

  bool add(const Mapping& mapping) {
    *slot() = mapping;
    return commit();
  }
  // The room of the next mapping, for a decode that writes its fields there
  // as it reads them; commit() then keeps it.
  Mapping* slot() {
    if (next_ == limit_) [[unlikely]]
      open(2 * mappings_.size() + 16);
    return next_;
  }
  bool commit() {
    const std::uint32_t column = next_->generatedColumn;
    if (column < lastColumn_) sorted_ = false;
    lastColumn_ = column;
    ++next_;
    return true;
  }

  // Ends line `line`; it is kept only if it has mappings.
  void endLine(std::int64_t line) {
    const std::size_t count = added();
    if (count == lineBegin_) return;
    ends_.resize(static_cast<std::size_t>(line), lineBegin_);
    ends_.push_back(count);
    if (!sorted_) unsorted_.push_back(static_cast<std::uint32_t>(line));
    lineBegin_ = count;
    lastColumn_ = 0;
    sorted_ = true;
  }

  MappingLines take() {
    mappings_.resize(added());
    next_ = limit_ = nullptr;
    return MappingLines(std::move(mappings_), std::move(ends_), std::move(unsorted_));
  }

 private:
  void reserveFor(std::string_view text) {
    const Separators counted = countSeparators(text);
    open(counted.commas + counted.semicolons + 1);
    ends_.reserve(counted.semicolons + 1);
  }

  std::size_t added() const {
    return next_ == nullptr ? mappings_.size() : static_cast<std::size_t>(next_ - mappings_.data());
  }

  // The mappings are written through a cursor into room sized up front (left
  // unwritten until then, see UninitializedAllocator), which grows only for
  // segments of five values without a separator between them.
  void open(std::size_t room) {
    const std::size_t count = added();
    mappings_.resize(count);
    mappings_.reserve(std::max(room, count));
    mappings_.resize(mappings_.capacity());
    next_ = mappings_.data() + count;
    limit_ = mappings_.data() + mappings_.size();
  }

  MappingArray mappings_;
  LineEnds ends_;
  std::vector<std::uint32_t> unsorted_;
  Mapping* next_ = nullptr;
  Mapping* limit_ = nullptr;
  std::size_t lineBegin_ = 0;
  std::uint32_t lastColumn_ = 0;
  bool sorted_ = true;
};

// Decodes [p, end) from the running values `at`, handing each mapping and
// each line end to `sink`, and leaves `at` and `p` where it stopped. The first
// malformed value stops it with `error` set. The state lives in locals only,
// so that it stays in registers.
template <class Sink>
inline bool decodeRun(const char*& from, const char* end, Running& at, const Tables& tables,
                      Sink& sink, MapErrorKind& error) {
  const char* p = from;
  std::int64_t line = at.line, column = at.column, source = at.source;
  std::int64_t originalLine = at.originalLine, originalColumn = at.originalColumn, name = at.name;
  // Read once: the sink's writes could otherwise be taken to change them.
  const std::span<const std::uint32_t> sources = tables.sources, names = tables.names;
  bool ok = true;
  while (p != end) {
    const char c = *p;
    if (c == ',') {
      ++p;
      continue;
    }
    if (c == ';') {
      ++p;
      sink.endLine(line);
      if (__builtin_add_overflow(line, 1, &line)) {
        error = MapErrorKind::ValueTooLarge;
        ok = false;
        break;
      }
      column = 0;
      continue;
    }

    if (!readInto(p, end, column, error)) {
      ok = false;
      break;
    }
    // A sink that lends the room of its next mapping has it written there.
    constexpr bool kInPlace = requires {
      sink.slot();
    };
    Mapping local;
    Mapping& mapping = [&]() -> Mapping& {
      if constexpr (kInPlace) {
        return *sink.slot();
      } else {
        return local;
      }
    }();
    mapping = Mapping::generatedOnly(static_cast<std::uint32_t>(column));
    if (!atSegmentEnd(p, end)) {
      // The source index is checked once the two values after it are read.
      if (!readInto(p, end, source, error) || !readInto(p, end, originalLine, error) ||
          !readInto(p, end, originalColumn, error) ||
          !entryOf(sources, source, MapErrorKind::SourceIndexInvalid, mapping.source, error)) {
        ok = false;
        break;
      }
      mapping.originalLine = static_cast<std::uint32_t>(originalLine);
      mapping.originalColumn = static_cast<std::uint32_t>(originalColumn);
      if (!atSegmentEnd(p, end) &&
          (!readInto(p, end, name, error) ||
           !entryOf(names, name, MapErrorKind::NameIndexInvalid, mapping.name, error))) {
        ok = false;
        break;
      }
    }
    // A line index must fit the 32-bit position type.
    if (line >= kLimit) {
      error = MapErrorKind::ValueTooLarge;
      ok = false;
      break;
    }
    bool added;
    if constexpr (kInPlace) {
      added = sink.commit();
    } else {
      added = sink.add(mapping);
    }
    if (!added) {
      ok = false;
      break;
    }
  }
  at = Running{line, column, source, originalLine, originalColumn, name};
  from = p;
  return ok;
}

}  // namespace sourcemap::decoding
