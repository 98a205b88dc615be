/*
 * Checks the JSON escaper byte by byte, at shifting positions in longer texts, and at the end of
 * its output buffer. Nearly all of it goes through escaped, which measures first and writes
 * second, so each comparison also proves that the two functions agree on the length.
 */
#include "json/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace core::json {
namespace {

std::string escaped(std::string_view text) {
  std::string out(escapedLength(text), '\0');
  // The buffer has exactly the measured size, so a wrong measure shows as an end pointer that is
  // off.
  const char* end = writeEscaped(text, out.data());
  EXPECT_EQ(end, out.data() + out.size()) << "measured and written lengths differ";
  return out;
}

TEST(WriteEscaped, EveryByteValue) {
  for (int c = 0; c < 256; ++c) {
    const char byte = static_cast<char>(c);
    std::string expected;
    switch (c) {
      case '"':
        expected = "\\\"";
        break;
      case '\\':
        expected = "\\\\";
        break;
      case '\b':
        expected = "\\b";
        break;
      case '\f':
        expected = "\\f";
        break;
      case '\n':
        expected = "\\n";
        break;
      case '\r':
        expected = "\\r";
        break;
      case '\t':
        expected = "\\t";
        break;
      default:
        if (c < 0x20) {
          expected = std::string("\\u00") + "0123456789abcdef"[c >> 4] + "0123456789abcdef"[c & 15];
        } else {
          expected = std::string(1, byte);
        }
    }
    EXPECT_EQ(escaped(std::string(1, byte)), expected) << c;
  }
}

TEST(WriteEscapedByte, WritesEachAsciiByteAsTextsAreWritten) {
  for (int c = 0; c < 0x80; ++c) {
    char out[6];
    const char* end = writeEscapedByte(static_cast<unsigned char>(c), out);
    EXPECT_EQ(std::string_view(out, static_cast<std::size_t>(end - out)),
              escaped(std::string(1, static_cast<char>(c))))
        << c;
  }
}

TEST(WriteEscaped, EscapesAreFoundAtEveryOffsetOfALongText) {
  const std::pair<char, std::string_view> bytes[] = {
      {'"', "\\\""}, {'\\', "\\\\"},   {'\0', "\\u0000"}, {'\x1f', "\\u001f"},
      {'\x20', " "}, {'\x7f', "\x7f"}, {'\x80', "\x80"},  {'\xff', "\xff"}};
  for (const auto& [byte, written] : bytes) {
    // Lengths up to 71 with the byte at each offset put it at the start, inside and at the end of
    // blocks, and in the tail after them.
    for (std::size_t length = 1; length < 72; ++length) {
      for (std::size_t offset = 0; offset < length; ++offset) {
        std::string text(length, 'a');
        text[offset] = byte;
        EXPECT_EQ(escaped(text), std::string(offset, 'a') + std::string(written) +
                                     std::string(length - 1 - offset, 'a'))
            << static_cast<int>(static_cast<unsigned char>(byte)) << " at " << offset << " of "
            << length;
      }
    }
  }
}

TEST(WriteEscaped, WritesNothingPastItsLength) {
  // Blocks are stored whole: the bytes after the escaped text stay untouched.
  for (std::size_t length = 0; length < 70; ++length) {
    // The newline comes last, so the two bytes of its escape end the output after 0 to 69 plain
    // bytes.
    const std::string text = std::string(length, 'p') + "\n";
    // The 32 extra bytes are a guard: a block stored beyond the measured length would overwrite
    // some of the '#'.
    std::string out(escapedLength(text) + 32, '#');
    const char* end = writeEscaped(text, out.data());
    EXPECT_EQ(std::string_view(end, static_cast<std::size_t>(out.data() + out.size() - end)),
              std::string(32, '#'))
        << length;
  }
}

}  // namespace
}  // namespace core::json
