#pragma once

#include <cstdint>
#include <string_view>

#include "json/fault.h"

namespace core::json {

// A number as read: an integer that fits the 64-bit types, or a double.
struct Number {
  enum class Kind : std::uint8_t { NonNegative, Negative, Float } kind = Kind::NonNegative;
  std::uint64_t magnitude = 0;  // the integer kinds; Negative holds up to 2^63
  double value = 0;
};

// Checks the form of the number that starts at `p` ('-' or a digit); the byte
// after it. A skipped number is only checked, never evaluated.
Result<const char*> scanNumber(const char* p, const char* end);

// The value of a number whose form scanNumber accepted. Beyond the integer
// types it is a double; one too large for a double is refused at its last
// byte, one too small rounds to zero.
Result<Number> evaluateNumber(std::string_view number);

}  // namespace core::json
