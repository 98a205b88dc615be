#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "decode_run.h"
#include "mapping_line.h"
#include "vlq.h"

// The segments of a mappings text as @jridgewell/remapping reads them, handed
// out one by one in the order they stand: what decodeMappings fills its lines
// from, and what a composition that reads a map only once takes them from.
namespace sourcemap::remap {

inline constexpr std::uint32_t kPositionLimit = std::uint32_t{1} << 31;

// One VLQ number at `p` as the form check reads it (its sign in bit 0); false
// where the check would find a fault: no digit, more than 32 bits, or -0.
inline bool readCheckedNumber(const char*& p, const char* end, std::uint64_t& number) {
  number = 0;
  for (int digits = 0;; ++digits) {
    if (p == end) return false;
    const std::uint8_t digit = vlq::kDigitValues[static_cast<unsigned char>(*p)];
    if (digit == vlq::kNotADigit || digits == 7 || (digits == 6 && (digit & 31) > 3)) return false;
    number |= std::uint64_t{digit & 31u} << (5 * digits);
    ++p;
    if ((digit & vlq::kContinuation) == 0) break;
  }
  return number != 1;
}

// What a byte is as a value of one digit, its sign applied: -15 to 15, or
// kNotSmall for any other byte (a digit that continues, "-0", no digit).
inline constexpr std::int8_t kNotSmall = 127;
inline constexpr std::array<std::int8_t, 256> kSmallValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(kNotSmall);
  for (std::size_t c = 0; c < 256; ++c) {
    const std::uint8_t digit = vlq::kDigitValues[c];
    if (digit < vlq::kContinuation && digit != 1) {
      const int magnitude = digit >> 1;
      values[c] = static_cast<std::int8_t>((digit & 1) != 0 ? -magnitude : magnitude);
    }
  }
  return values;
}();

// One value at `p` as the form check reads it, added to `running`; false
// where the check would find a fault or the sum leaves [0, 2^31). Values of
// one or two digits, nearly all of those in real maps, take the short way.
inline bool addChecked(const char*& p, const char* end, std::int64_t& running) {
  // One digit first, one table lookup: most values of a small map are below
  // 16 in size.
  if (p != end) {
    const std::int8_t small = kSmallValues[static_cast<unsigned char>(*p)];
    if (small != kNotSmall) {
      const std::int64_t sum = running + small;
      if (static_cast<std::uint64_t>(sum) >= kPositionLimit) return false;
      ++p;
      running = sum;
      return true;
    }
  }
  if (end - p >= 2) {
    const std::uint8_t first = vlq::kDigitValues[static_cast<unsigned char>(p[0])];
    std::uint64_t number = first;
    std::size_t digits = 1;
    if (first >= vlq::kContinuation) {
      const std::uint8_t second = vlq::kDigitValues[static_cast<unsigned char>(p[1])];
      number = (first & 31u) | (std::uint64_t{second} << 5);
      digits = first != vlq::kNotADigit && second < vlq::kContinuation ? 2 : 0;
    }
    if (digits != 0) {
      if (number == 1) return false;
      const std::int64_t sum = running + decoding::applySign(number);
      if (static_cast<std::uint64_t>(sum) >= kPositionLimit) return false;
      p += digits;
      running = sum;
      return true;
    }
  }
  std::uint64_t number = 0;
  if (!readCheckedNumber(p, end, number)) return false;
  const std::int64_t sum = running + decoding::applySign(number);
  if (static_cast<std::uint64_t>(sum) >= kPositionLimit) return false;
  running = sum;
  return true;
}

// The bytes that end a value: ',' and ';'.
inline constexpr std::array<bool, 256> kValueEnds = [] {
  std::array<bool, 256> ends{};
  ends[static_cast<unsigned char>(',')] = true;
  ends[static_cast<unsigned char>(';')] = true;
  return ends;
}();

// The form check, the decode and the range check in one pass: each segment
// of a text whose segments name sources below `sourceCount` and names below
// `nameCount` goes to sink.add(mapping) and each line's end to
// sink.endLine(line), the last line's too. False at the first fault (having
// handed over what came before it), or where sink.add gives false.
template <class Sink>
bool readSegments(std::string_view text, std::uint32_t sourceCount, std::uint32_t nameCount,
                  Sink& sink) {
  const char* p = text.data();
  const char* const end = p + text.size();
  std::int64_t line = 0, column = 0, source = 0, originalLine = 0, originalColumn = 0, name = 0;
  const auto atEnd = [&] { return p == end || kValueEnds[static_cast<unsigned char>(*p)]; };
  while (p != end) {
    if (*p == ';') {
      ++p;
      sink.endLine(line);
      ++line;
      column = 0;
      continue;
    }
    // A segment: 1, 4 or 5 values.
    if (*p == ',' || !addChecked(p, end, column)) return false;
    Mapping mapping = Mapping::generatedOnly(static_cast<std::uint32_t>(column));
    if (!atEnd()) {
      if (!addChecked(p, end, source) || atEnd() || !addChecked(p, end, originalLine) || atEnd() ||
          !addChecked(p, end, originalColumn) ||
          static_cast<std::uint64_t>(source) >= sourceCount) {
        return false;
      }
      mapping.source = static_cast<std::uint32_t>(source);
      mapping.originalLine = static_cast<std::uint32_t>(originalLine);
      mapping.originalColumn = static_cast<std::uint32_t>(originalColumn);
      if (!atEnd()) {
        if (!addChecked(p, end, name) || !atEnd() ||
            static_cast<std::uint64_t>(name) >= nameCount) {
          return false;
        }
        mapping.name = static_cast<std::uint32_t>(name);
      }
    }
    if (!sink.add(mapping)) return false;
    if (p != end && *p == ',') {
      ++p;
      // A ',' may end a line; anything else after it is a segment.
      if (p != end && *p == ',') return false;
    }
  }
  if (line >= static_cast<std::int64_t>(kPositionLimit)) return false;
  sink.endLine(line);
  return true;
}

}  // namespace sourcemap::remap
