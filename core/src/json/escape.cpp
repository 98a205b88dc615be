#include "json/escape.h"

#include <cstring>

#include "json/escapes.h"
#include "json/scan.h"

namespace core::json {

namespace {

constexpr auto kWritten = NonAscii::Pass;

// What escaping adds to a special byte's one.
constexpr std::size_t escapeGrowth(unsigned char c) {
  return kEscapeLetters[c] != 0 ? 1 : 5;
}

char* writeEscape(unsigned char c, char* out) {
  out[0] = '\\';
  if (const char letter = kEscapeLetters[c]; letter != 0) {
    out[1] = letter;
    return out + 2;
  }
  const char unicode[] = {'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 15]};
  std::memcpy(out + 1, unicode, sizeof unicode);
  return out + 6;
}

}  // namespace

std::size_t escapedLength(std::string_view text) {
  std::size_t length = text.size();
  const char* const end = text.data() + text.size();
  for (const char* p = findStringSpecial<kWritten>(text.data(), end); p != end;
       p = findStringSpecial<kWritten>(p + 1, end)) {
    length += escapeGrowth(static_cast<unsigned char>(*p));
  }
  return length;
}

char* writeEscapedByte(unsigned char c, char* out) {
  if (isStringSpecial<kWritten>(c)) return writeEscape(c, out);
  *out = static_cast<char>(c);
  return out + 1;
}

char* writeEscaped(std::string_view text, char* out) {
  const char* p = text.data();
  const char* const end = p + text.size();
  // The plain runs are copied in whole blocks; such a store stays inside the
  // string's own output, as while a block of input is left, at least a block
  // of output is to come.
  for (;;) {
    copyPlain<kWritten>(p, out, end);
    if (p == end) return out;
    out = writeEscape(static_cast<unsigned char>(*p++), out);
  }
}

}  // namespace core::json
