#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace core::json {

// The end of the UTF-8 sequence that starts at `p` (a byte >= 0x80), or `end`
// when the text stops inside it; with `ok` false, the byte that breaks it.
struct Utf8Step {
  const char* next;
  bool ok;
};

// Only the shortest form of a scalar value passes: no overlong forms, no
// surrogates, nothing above U+10FFFF.
inline Utf8Step checkUtf8(const char* p, const char* end) {
  const auto lead = static_cast<unsigned char>(*p);
  int length;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {p, false};
  }
  ++p;
  for (int i = 1; i < length; ++i, ++p) {
    if (p == end) return {p, true};
    const auto next = static_cast<unsigned char>(*p);
    if (next < low || next > high) return {p, false};
    low = 0x80;
    high = 0xBF;
  }
  return {p, true};
}

// Writes the code point `cp` (at most U+10FFFF) at `out`; the end of what was written.
inline char* writeUtf8(std::uint32_t cp, char* out) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// What a text takes as a JavaScript string, which holds its characters as
// UTF-16 code units, in one byte each when all are below U+0100.
struct Utf16Length {
  std::size_t units = 0;
  bool oneByte = true;
};

// For valid UTF-8 (lead bytes are not checked): a code unit per lead byte, a
// second for a four-byte sequence, which stands for a surrogate pair. Below
// U+0100 the leads stop at 0xC3.
inline Utf16Length measureUtf16(std::string_view text) {
  Utf16Length length;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
#if defined(__SSE2__)
    // Blocks of ASCII, most of a text, a unit a byte.
    while (end - p >= 16 &&
           _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) == 0) {
      length.units += 16;
      p += 16;
    }
    if (p == end) break;
#endif
    const auto byte = static_cast<unsigned char>(*p++);
    if ((byte & 0xC0) != 0x80) ++length.units;
    if (byte >= 0xF0) ++length.units;
    if (byte >= 0xC4) length.oneByte = false;
  }
  return length;
}

// Decodes the character at `p` of a valid UTF-8 text and steps past it; a
// sequence cut short by `end` yields what it holds, and a lone continuation
// byte reads as itself.
inline char32_t decodeUtf8(const char*& p, const char* end) {
  const auto lead = static_cast<unsigned char>(*p++);
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int i = 0; i < extra && p != end; ++i)
    cp = cp << 6 | (static_cast<unsigned char>(*p++) & 0x3F);
  return cp;
}

// The first `count` code points of a UTF-8 text (all of it when it has no
// more); a cut never falls inside a sequence.
inline std::string_view firstCodePoints(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    if (!continuation && seen++ == count) return text.substr(0, i);
  }
  return text;
}

}  // namespace core::json
