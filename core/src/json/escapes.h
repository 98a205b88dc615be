#pragma once

#include <array>
#include <string_view>

// The escapes of JSON strings, one table for both directions: the reader turns
// a letter after a backslash into its byte, the writer a byte into its letter,
// and both handle the \u escape's hex digits.

namespace core::json {

struct LetterEscape {
  char letter;  // after the backslash
  char byte;    // what it stands for
};

inline constexpr LetterEscape kLetterEscapes[] = {
    {'"', '"'},  {'\\', '\\'}, {'/', '/'},  {'b', '\b'},
    {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
};

// The byte each letter stands for after a backslash; 0 for the rest (u among them).
inline constexpr std::array<char, 256> kUnescapedBytes = [] {
  std::array<char, 256> bytes{};
  for (const LetterEscape& escape : kLetterEscapes) {
    bytes[static_cast<unsigned char>(escape.letter)] = escape.byte;
  }
  return bytes;
}();

// The letter each byte is written with after a backslash; 0 where \u00xx is
// written, and for the bytes that need no escape. '/' may be escaped but never
// has to be, so it is written as it is.
inline constexpr std::array<char, 256> kEscapeLetters = [] {
  std::array<char, 256> letters{};
  for (const LetterEscape& escape : kLetterEscapes) {
    if (escape.byte != '/') letters[static_cast<unsigned char>(escape.byte)] = escape.letter;
  }
  return letters;
}();

// Lower case, as the writer's \u00xx and the error descriptions use them.
inline constexpr std::string_view kHexDigits = "0123456789abcdef";

// The value of a hex digit of either case, or -1.
constexpr int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace core::json
