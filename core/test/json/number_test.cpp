/*
 * Tests the two steps of reading a number. scanNumber finds where a number ends or which byte
 * breaks its grammar, and evaluateNumber turns the text of a whole number into an integer
 * magnitude with a signed kind, or into a double. Both report a fault as a description and a
 * pointer into the text, so the tests compare positions against the very string they passed in.
 */
#include "json/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace core::json {
namespace {

struct Form {
  std::string text;
  std::size_t at;           // the end of the number, or where it was refused
  std::string description;  // empty: accepted
};

TEST(ScanNumber, AcceptsTheJsonFormsAndEndsAfterThem) {
  // A byte that cannot continue a complete number just ends it: "0x" ends after the 0 and "1.5.5"
  // after 1.5. A digit after a leading zero is refused instead, at offset 1 in "01". Where a digit
  // is still due, running out of text is an EOF fault at the text's length, as for "1e+" at 3.
  const Form cases[] = {
      {"0", 1, ""},
      {"-0", 2, ""},
      {"12,", 2, ""},
      {"0.5]", 3, ""},
      {"1e5", 3, ""},
      {"1E+5", 4, ""},
      {"-2.5e-3 ", 7, ""},
      {"0x", 1, ""},
      {"1.5.5", 3, ""},
      {"-", 1, "EOF while parsing a value"},
      {"-a", 1, "invalid number"},
      {"01", 1, "invalid number"},
      {"-01", 2, "invalid number"},
      {"1.", 2, "EOF while parsing a value"},
      {"1.e5", 2, "invalid number"},
      {"1e", 2, "EOF while parsing a value"},
      {"1e+", 3, "EOF while parsing a value"},
      {"1e+x", 3, "invalid number"},
      {"1E-.", 3, "invalid number"},
  };
  for (const Form& c : cases) {
    SCOPED_TRACE(c.text);
    const char* const begin = c.text.data();
    const auto end = scanNumber(begin, begin + c.text.size());
    if (c.description.empty()) {
      ASSERT_TRUE(end.has_value()) << end.error().description;
      EXPECT_EQ(*end - begin, static_cast<std::ptrdiff_t>(c.at));
    } else {
      ASSERT_FALSE(end.has_value());
      EXPECT_EQ(end.error().description, c.description);
      EXPECT_EQ(end.error().at - begin, static_cast<std::ptrdiff_t>(c.at));
    }
  }
}

TEST(EvaluateNumber, IntegersWhileTheyFitElseDoubles) {
  using Kind = Number::Kind;
  struct Case {
    std::string text;
    Kind kind;
    // The absolute value, compared only for the integer kinds; the sign is in `kind`.
    std::uint64_t magnitude;
    double value;
  };
  const Case cases[] = {
      {"0", Kind::NonNegative, 0, 0},
      {"-0", Kind::Negative, 0, 0},
      {"18446744073709551615", Kind::NonNegative, std::numeric_limits<std::uint64_t>::max(), 0},
      {"-9223372036854775808", Kind::Negative, std::uint64_t{1} << 63, 0},
      {"18446744073709551616", Kind::Float, 0, 18446744073709551616.0},
      {"-9223372036854775809", Kind::Float, 0, -9223372036854775809.0},
      {"1.0", Kind::Float, 0, 1.0},
      {"5e0", Kind::Float, 0, 5.0},
      {"-2.5e-3", Kind::Float, 0, -2.5e-3},
      {"1e-400", Kind::Float, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto number = evaluateNumber(c.text);
    ASSERT_TRUE(number.has_value());
    EXPECT_EQ(number->kind, c.kind);
    // Integers stay exact up to 2^64 - 1, or 2^63 below zero; one further and the number becomes a
    // double. A fraction or exponent makes a double even of 1.0.
    if (c.kind == Kind::Float) {
      EXPECT_EQ(number->value, c.value);
    } else {
      EXPECT_EQ(number->magnitude, c.magnitude);
    }
  }
  // -0.0 == 0.0 holds, so the comparison above could not show that an underflow keeps its sign.
  EXPECT_TRUE(std::signbit(evaluateNumber("-1e-400")->value));
}

TEST(EvaluateNumber, TooLargeForADoubleIsRefusedAtItsLastByte) {
  // Large digits with a negative exponent, or small ones with a large exponent,
  // tell an overflow from an underflow by the magnitude, not by the sign.
  const std::pair<std::string, bool> cases[] = {
      {"1e400", true},      {"-1e400", true},
      {"0.001e312", true},  {"1e9999999999999999999999", true},
      {"1000e-300", false}, {"0.0001e-320", false},
      {"1000e306", true},   {"10e-400", false},
  };
  // For instance 0.001e312 is 1e309, above the largest double, while 10e-400 is 1e-399 and is
  // accepted as an underflow.
  for (const auto& [text, refused] : cases) {
    SCOPED_TRACE(text);
    const auto number = evaluateNumber(text);
    ASSERT_EQ(!number.has_value(), refused);
    if (refused) {
      EXPECT_EQ(number.error().description, "number out of range");
      EXPECT_EQ(number.error().at, text.data() + text.size() - 1);
    }
  }
}

}  // namespace
}  // namespace core::json
