/*
 * Fixes the exact wording of error descriptions: quoted text with its escapes and its cut, floats
 * in plain digits, and the phrases for numbers and mismatched types or values. Results are
 * compared as whole strings, so a changed space or backtick fails.
 */
#include "json/wording.h"

#include <gtest/gtest.h>

#include <string>

namespace core::json {
namespace {

// Follows the closing quote, not the text inside it, when characters were left out.
const std::string kEllipsis = "\xe2\x80\xa6";

TEST(Quoted, EscapesAsTheDescriptionsDo) {
  // Control characters without a short escape appear as unpadded hex in braces; the apostrophe and
  // slash stay bare.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {std::string("\0\t\r\n", 4), R"("\0\t\r\n")"},
      {"\x01\x08\x0c\x1f\x7f", R"("\u{1}\u{8}\u{c}\u{1f}\u{7f}")"},
      {"it's /", R"("it's /")"},
      {"\xc3\xa9\xf0\x9d\x84\x9e", "\"\xc3\xa9\xf0\x9d\x84\x9e\""},
      {"", R"("")"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(json::quoted(text), shown);
}

TEST(Quoted, ShowsAtMostAThousandCharacters) {
  // With 999 characters in front, the next one is the last shown and a further one brings the
  // ellipsis.
  const std::string a999(999, 'a');
  const std::string e = "\xc3\xa9", clef = "\xf0\x9d\x84\x9e";
  const std::pair<std::string, std::string> cases[] = {
      {std::string(1000, 'a'), '"' + std::string(1000, 'a') + '"'},
      {std::string(1001, 'a'), '"' + std::string(1000, 'a') + '"' + kEllipsis},
      // Multi-byte characters on either side of the cut count as one each.
      {a999 + e, '"' + a999 + e + '"'},
      {a999 + e + e, '"' + a999 + e + '"' + kEllipsis},
      {a999 + clef + "b", '"' + a999 + clef + '"' + kEllipsis},
      {a999 + "b" + clef, '"' + a999 + "b\"" + kEllipsis},
      // An escaped character shown is still one character of the text.
      {a999 + "\n", '"' + a999 + "\\n\""},
      {a999 + "\n\n", '"' + a999 + "\\n\"" + kEllipsis},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(json::quoted(text), shown) << text.size();
}

TEST(FormatFloat, ShortestDigitsInPlainNotation) {
  // The smallest subnormal shortens to a single 5 at the 324th decimal place.
  const std::pair<double, std::string> cases[] = {
      {1.0, "1.0"},
      {-0.0, "-0.0"},
      {0.5, "0.5"},
      {123.0, "123.0"},
      {1e-5, "0.00001"},
      {1.7976931348623157e308, "17976931348623157" + std::string(292, '0') + ".0"},
      {4.9406564584124654e-324, "0." + std::string(323, '0') + "5"},
  };
  for (const auto& [value, written] : cases) EXPECT_EQ(formatFloat(value), written);
}

TEST(Describe, IntegersAndFloatingPoint) {
  using Kind = Number::Kind;
  EXPECT_EQ(describe({Kind::NonNegative, 18446744073709551615u, 0}),
            "integer `18446744073709551615`");
  // A negative number carries its magnitude unsigned, so 2^63 fits; a magnitude of zero is shown
  // without a sign.
  EXPECT_EQ(describe({Kind::Negative, std::uint64_t{1} << 63, 0}),
            "integer `-9223372036854775808`");
  EXPECT_EQ(describe({Kind::Negative, 0, 0}), "integer `0`");
  // For a float the integer field, here 7, is ignored.
  EXPECT_EQ(describe({Kind::Float, 7, 2.5}), "floating point `2.5`");
  EXPECT_EQ(invalidType("map", "a string"), "invalid type: map, expected a string");
  EXPECT_EQ(invalidValue("integer `1`", "i64"), "invalid value: integer `1`, expected i64");
}

}  // namespace
}  // namespace core::json
