/*
 * Builds the description texts of refusals. Strings and numbers are first turned into readable
 * form, by quoting and escaping or by laying out decimal digits, and such a fragment can then be
 * passed as the found part of a type or value message. The functions share no state, and each
 * returns a new string.
 */
#include "json/wording.h"

#include <charconv>

#include "json/escapes.h"
#include "json/utf8.h"

namespace core::json {

namespace {

std::string compose(std::string_view what, std::string_view found, std::string_view expected) {
  std::string text(what);
  text.append(": ").append(found).append(", expected ").append(expected);
  return text;
}

}  // namespace

std::string quoted(std::string_view text) {
  // The cut is made on the raw text, before escaping, so it never splits an escape, and the result
  // can be longer than the limit.
  const std::string_view shown = firstCodePoints(text, kQuotedCodePoints);
  std::string out = "\"";
  for (const char c : shown) {
    switch (c) {
      case '\0':
        out += "\\0";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      default: {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
          out += "\\u{";
          if (byte >= 0x10) out += kHexDigits[byte >> 4];
          out += kHexDigits[byte & 15];
          out += '}';
        } else {
          // Bytes from 0x80 up land here one at a time, so a multi-byte character comes out whole.
          out += c;
        }
      }
    }
  }
  out += '"';
  if (shown.size() < text.size()) out += "\xe2\x80\xa6";  // U+2026, the ellipsis
  return out;
}

std::string formatFloat(double value) {
  char buffer[64];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
  std::string out;
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  std::string digits(1, text[0]);
  // A single digit has no point, as in "1e+20", where e is 1; otherwise the fraction starts at
  // index 2, after the point.
  if (e > 1) digits.append(text.substr(2, e - 2));
  int exponent = 0;
  std::string_view exponentText = text.substr(e + 1);
  // std::from_chars accepts a minus sign but not a plus.
  if (exponentText.front() == '+') exponentText.remove_prefix(1);
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  // 1.5e-07 has digits "15" and point -6, so six zeros follow "0."; 1.25e+01 has point 2 of 3
  // digits and gives "12.5".
  const int point = exponent + 1;  // digits before the decimal point
  const int count = static_cast<int>(digits.size());
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
    out += ".0";
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  }
  return out;
}

std::string describe(const Number& number) {
  if (number.kind == Number::Kind::Float)
    return "floating point `" + formatFloat(number.value) + "`";
  char buffer[24];
  char* p = buffer;
  // The magnitude carries no sign, so it is added here; a zero of the Negative kind reads "0", not
  // "-0".
  if (number.kind == Number::Kind::Negative && number.magnitude != 0) *p++ = '-';
  p = std::to_chars(p, buffer + sizeof buffer, number.magnitude).ptr;
  return "integer `" + std::string(buffer, p) + "`";
}

std::string invalidType(std::string_view found, std::string_view expected) {
  return compose("invalid type", found, expected);
}

std::string invalidValue(std::string_view found, std::string_view expected) {
  return compose("invalid value", found, expected);
}

std::string duplicateField(std::string_view key) {
  return "duplicate field `" + std::string(key) + "`";
}

}  // namespace core::json
