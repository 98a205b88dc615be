/*
 * Handles JSON numbers in two steps. scanNumber follows the grammar to find where a number ends
 * and computes nothing. evaluateNumber takes exactly that stretch and relies on its form, trying a
 * 64-bit integer first and falling back to a double.
 */
#include "json/number.h"

#include <charconv>

#include "json/scan.h"
#include "json/wording.h"
#include "platform.h"

namespace core::json {

namespace {

// Whether the unsigned number in [p, end) (digits, fraction, exponent) is at
// least 1; only asked of numbers that are out of the double range, to tell
// an overflow from an underflow.
bool magnitudeAtLeastOne(const char* p, const char* end) {
  // For 123 this ends at 3, for 0.001 at -2. Adding the written exponent gives a positive sum
  // exactly when the number is at least 1: 0.001e3 gives 1, 0.001e2 gives 0.
  std::int64_t position = 0;  // decimal exponent of the first nonzero digit, plus one
  bool seenNonZero = false, inFraction = false;
  for (; p != end && *p != 'e' && *p != 'E'; ++p) {
    if (*p == '.') {
      inFraction = true;
    } else if (!seenNonZero) {
      if (*p != '0') {
        seenNonZero = true;
        if (!inFraction) position = 1;
      } else if (inFraction) {
        --position;
      }
    } else if (!inFraction) {
      ++position;
    }
  }
  std::int64_t exponent = 0;
  if (p != end) {
    ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    // Reading stops once the exponent reaches 2^40, which keeps the multiplication by ten far from
    // overflowing however many digits follow.
    for (; p != end && exponent < (std::int64_t{1} << 40); ++p)
      exponent = exponent * 10 + (*p - '0');
    if (negative) exponent = -exponent;
  }
  return position + exponent > 0;
}

}  // namespace

Result<const char*> scanNumber(const char* p, const char* end) {
  if (*p == '-') {
    ++p;
    if (p == end) return fail(end, std::string(kEofValue));
    if (!isDigit(*p)) return fail(p, std::string(kInvalidNumber));
  }
  if (*p == '0') {
    ++p;
    // A leading zero must stand alone before the fraction or exponent: 01 is refused at the 1.
    if (p != end && isDigit(*p)) return fail(p, std::string(kInvalidNumber));
  } else {
    while (p != end && isDigit(*p)) ++p;
  }
  if (p != end && *p == '.') {
    ++p;
    if (p == end) return fail(end, std::string(kEofValue));
    if (!isDigit(*p)) return fail(p, std::string(kInvalidNumber));
    while (p != end && isDigit(*p)) ++p;
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p != end && (*p == '+' || *p == '-')) ++p;
    if (p == end) return fail(end, std::string(kEofValue));
    if (!isDigit(*p)) return fail(p, std::string(kInvalidNumber));
    while (p != end && isDigit(*p)) ++p;
  }
  return p;
}

Result<Number> evaluateNumber(std::string_view text) {
  const char* const start = text.data();
  const char* const end = start + text.size();
  const bool negative = *start == '-';
  const char* const digits = start + (negative ? 1 : 0);
  const char* digitsEnd = digits;
  while (digitsEnd != end && isDigit(*digitsEnd)) ++digitsEnd;

  Number number;
  if (digitsEnd == end) {  // no fraction, no exponent
    bool overflow = false;
    for (const char* d = digits; d != digitsEnd && !overflow; ++d) {
      overflow = __builtin_mul_overflow(number.magnitude, 10u, &number.magnitude) ||
                 __builtin_add_overflow(number.magnitude, static_cast<unsigned>(*d - '0'),
                                        &number.magnitude);
    }
    // The negative range reaches one further than the positive: -9223372036854775808 stays an
    // integer, while -9223372036854775809 becomes a double.
    constexpr std::uint64_t kNegativeLimit = std::uint64_t{1} << 63;
    if (!overflow && !(negative && number.magnitude > kNegativeLimit)) {
      number.kind = negative ? Number::Kind::Negative : Number::Kind::NonNegative;
      return number;
    }
  }
  // After an overflow the magnitude holds a partial result, so only the value counts for this
  // kind.
  number.kind = Number::Kind::Float;
  const auto parsed = platform::fromChars(start, end, number.value);
  // The same error code covers both ends of the range, so the text itself has to tell them apart:
  // 1e400 is refused, while -1e-400 becomes -0.0.
  if (parsed.ec == std::errc::result_out_of_range) {
    if (magnitudeAtLeastOne(digits, end)) return fail(end - 1, std::string(kNumberOutOfRange));
    number.value = negative ? -0.0 : 0.0;
  }
  return number;
}

}  // namespace core::json
