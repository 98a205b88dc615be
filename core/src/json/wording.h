#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "json/number.h"

// The words of the reader's refusals. They are the descriptions that callers
// of the module already match on, so each must stay exactly as it is.

namespace core::json {

inline constexpr std::string_view kEofValue = "EOF while parsing a value";
inline constexpr std::string_view kEofList = "EOF while parsing a list";
inline constexpr std::string_view kEofObject = "EOF while parsing an object";
inline constexpr std::string_view kEofString = "EOF while parsing a string";
inline constexpr std::string_view kExpectedValue = "expected value";
inline constexpr std::string_view kExpectedIdent = "expected ident";
inline constexpr std::string_view kExpectedListEnd = "expected `,` or `]`";
inline constexpr std::string_view kExpectedObjectEnd = "expected `,` or `}`";
inline constexpr std::string_view kExpectedColon = "expected `:`";
inline constexpr std::string_view kKeyMustBeString = "key must be a string";
inline constexpr std::string_view kTrailingComma = "trailing comma";
inline constexpr std::string_view kTrailingCharacters = "trailing characters";
inline constexpr std::string_view kInvalidEscape = "invalid escape";
inline constexpr std::string_view kInvalidNumber = "invalid number";
inline constexpr std::string_view kNumberOutOfRange = "number out of range";
inline constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
inline constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view kEndOfHexEscape = "unexpected end of hex escape";
inline constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";

// How much of a string value a description shows: a refusal of a value that
// is megabytes long stays short.
inline constexpr std::size_t kQuotedCodePoints = 1000;

// A string value as a description shows it: in quotes, with quotes,
// backslashes and control characters escaped and other characters as they
// are. Past kQuotedCodePoints code points it is cut, and "…" follows the
// closing quote. Call it as json::quoted: for a std::string argument,
// unqualified lookup would pick std::quoted.
std::string quoted(std::string_view text);

// A double in the shortest digits that read back as the same value, in plain
// decimal notation (never an exponent), with ".0" when there is no point:
// 1e20 is "100000000000000000000.0", 1.5e-7 "0.00000015", -0.0 "-0.0".
std::string formatFloat(double value);

// A number as a description names it: "integer `5`", "floating point `1.5`".
std::string describe(const Number& number);

// "invalid type: <found>, expected <expected>": a value of the wrong kind.
std::string invalidType(std::string_view found, std::string_view expected);
// "invalid value: <found>, expected <expected>": the right kind, out of range.
std::string invalidValue(std::string_view found, std::string_view expected);
// "duplicate field `<key>`": a key of an object read a second time.
std::string duplicateField(std::string_view key);

}  // namespace core::json
