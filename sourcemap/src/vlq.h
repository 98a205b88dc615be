#pragma once

#include <array>
#include <cstdint>

#include "base64.h"

// Base64 VLQ digits: 5 value bits and a continuation bit (32) per digit, least
// significant group first, the sign in bit 0 of the assembled number.
namespace sourcemap::vlq {

inline constexpr std::uint8_t kContinuation = 32;
inline constexpr std::uint8_t kNotADigit = 0xFF;

// Digit value of every byte, kNotADigit outside the alphabet.
inline constexpr std::array<std::uint8_t, 256> kDigitValues = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(kNotADigit);
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(base64::kAlphabet[i])] = i;
  return table;
}();

// The longest value written: |v| <= 2^32 - 1 takes 33 bits, 7 digits.
inline constexpr int kMaxWrittenDigits = 7;

// Writes `value` (|value| < 2^32) at `out` and returns the end of what was written.
inline char* writeVlq(char* out, std::int64_t value) {
  std::uint64_t number = value < 0 ? (static_cast<std::uint64_t>(-value) << 1) | 1
                                   : static_cast<std::uint64_t>(value) << 1;
  do {
    std::uint8_t digit = number & 31;
    number >>= 5;
    if (number != 0) digit |= kContinuation;
    *out++ = base64::kAlphabet[digit];
  } while (number != 0);
  return out;
}

}  // namespace sourcemap::vlq
