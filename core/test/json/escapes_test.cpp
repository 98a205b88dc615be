/*
 * Checks the escape and hex digit tables against pairs spelled out by hand. One table goes from
 * the letter after a backslash to its byte, the other from a byte to the letter written for it,
 * and 0 in either means there is no such escape.
 */
#include "json/escapes.h"

#include <gtest/gtest.h>

#include <string_view>

namespace core::json {
namespace {

TEST(LetterEscapes, ReadAndWrittenAlike) {
  const std::pair<char, char> pairs[] = {{'"', '"'},  {'\\', '\\'}, {'b', '\b'}, {'f', '\f'},
                                         {'n', '\n'}, {'r', '\r'},  {'t', '\t'}};
  for (const auto& [letter, byte] : pairs) {
    EXPECT_EQ(kUnescapedBytes[static_cast<unsigned char>(letter)], byte) << letter;
    EXPECT_EQ(kEscapeLetters[static_cast<unsigned char>(byte)], letter) << letter;
  }
  // '/' is read escaped, never written so.
  EXPECT_EQ(kUnescapedBytes['/'], '/');
  EXPECT_EQ(kEscapeLetters['/'], 0);
  for (const char other : {'u', 'U', 'x', '0', 'a', 'B', '\'', '\0'}) {
    EXPECT_EQ(kUnescapedBytes[static_cast<unsigned char>(other)], 0) << other;
  }
  for (const int other : {0x00, 0x01, 0x0b, 0x1f, 0x7f, int{'a'}, 0xff}) {
    EXPECT_EQ(kEscapeLetters[static_cast<unsigned char>(other)], 0) << other;
  }
}

TEST(HexDigits, EveryByteValue) {
  constexpr std::string_view lower = "0123456789abcdef", upper = "0123456789ABCDEF";
  for (int c = 0; c < 256; ++c) {
    // Decimal digits are in both strings and are found in the lower one; 'B' is found only in the
    // upper one, at 11, and 'g' in neither, so -1 is due.
    const std::size_t at =
        lower.find(char(c)) != std::string_view::npos ? lower.find(char(c)) : upper.find(char(c));
    EXPECT_EQ(hexValue(char(c)), at == std::string_view::npos ? -1 : int(at)) << c;
  }
  for (int value = 0; value < 16; ++value) EXPECT_EQ(hexValue(kHexDigits[value]), value);
}

}  // namespace
}  // namespace core::json
