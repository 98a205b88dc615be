#include "json/unescape.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "json/escape.h"
#include "json/escapes.h"
#include "json/scan.h"
#include "json/utf8.h"
#include "json/wording.h"

namespace core::json {

namespace {

// Four hex digits at `p`.
Result<std::uint32_t> readHex(const char*& p, const char* end) {
  std::uint32_t unit = 0;
  for (int i = 0; i < 4; ++i, ++p) {
    if (p == end) return fail(end, std::string(kEofString));
    const int digit = hexValue(*p);
    if (digit < 0) return fail(p, std::string(kInvalidEscape));
    unit = unit << 4 | static_cast<std::uint32_t>(digit);
  }
  return unit;
}

constexpr bool isHighSurrogate(std::uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool isLowSurrogate(std::uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Moves `p` over the non-ASCII characters that start there, where the
// caller found one. The first is checked however `p` reads now: a byte that
// another thread has made plain since is refused, so that no caller loops
// back to it.
Result<> skipUtf8(const char*& p, const char* end) {
  do {
    const Utf8Step step = checkUtf8(p, end);
    if (!step.ok) return fail(step.next, std::string(kInvalidCodePoint));
    p = step.next;
  } while (p != end && static_cast<unsigned char>(*p) >= 0x80);
  return {};
}

// The \u escape at `p` (its backslash; the letter after it is not a
// one-letter escape), with the low surrogate escape that must follow a high
// one. Moves `p` past it and gives the code point.
Result<std::uint32_t> readUnicodeEscape(const char*& p, const char* end) {
  ++p;
  if (*p != 'u') return fail(p, std::string(kInvalidEscape));
  ++p;
  const auto unit = readHex(p, end);
  if (!unit) return unit;
  if (isLowSurrogate(*unit)) return fail(p - 1, std::string(kLoneSurrogate));
  if (!isHighSurrogate(*unit)) return unit;
  for (const char expected : {'\\', 'u'}) {
    if (p == end) return fail(end, std::string(kEofString));
    if (*p != expected) return fail(p, std::string(kEndOfHexEscape));
    ++p;
  }
  const auto low = readHex(p, end);
  if (!low) return low;
  if (!isLowSurrogate(*low)) return fail(p - 1, std::string(kLoneSurrogate));
  return 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
}

}  // namespace

Result<const char*> findQuoteOrEscape(const char* p, const char* end) {
  for (;;) {
    p = findStringSpecial<NonAscii::Stop>(p, end);
    if (p == end) return fail(end, std::string(kEofString));
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') return p;
    if (c < 0x20) return fail(p, std::string(kControlCharacter));
    MORLIN_TRY(skipUtf8(p, end));
  }
}

namespace {

// Decodes (kRewrite false) or rewrites into written form (kRewrite true) a
// body from its escape at `p`; the two differ only in how an escape that
// stands for a byte below 0x80 is written.
template <bool kRewrite>
Result<const char*> decodeFromEscape(const char* p, const char* end, char*& out) {
  for (;;) {
    if (end - p < 2) return fail(end, std::string(kEofString));
    if (const char plain = kUnescapedBytes[static_cast<unsigned char>(p[1])]; plain != 0) {
      if constexpr (kRewrite) {
        out = writeEscapedByte(static_cast<unsigned char>(plain), out);
      } else {
        *out++ = plain;
      }
      p += 2;
    } else {
      const auto cp = readUnicodeEscape(p, end);
      if (!cp) return std::unexpected(cp.error());
      out = kRewrite && *cp < 0x80 ? writeEscapedByte(static_cast<unsigned char>(*cp), out)
                                   : writeUtf8(*cp, out);
    }
    unsigned char c;
    for (;;) {
      copyPlain<NonAscii::Stop>(p, out, end);
      if (p == end) return fail(end, std::string(kEofString));
      c = static_cast<unsigned char>(*p);
      if (c < 0x80) break;
      const char* from = p;
      MORLIN_TRY(skipUtf8(p, end));
      std::memcpy(out, from, static_cast<std::size_t>(p - from));
      out += p - from;
    }
    if (c == '"') return p + 1;
    if (c != '\\') return fail(p, std::string(kControlCharacter));
  }
}

// The length of the \u escape at `p` (its backslash) if it is the one the
// writer writes for the byte it stands for, else 0; an escape of a content
// line break or quote is a letter, so this is the rare case, kept apart.
[[gnu::noinline]] std::size_t writtenUnicodeEscapeLength(const char* p, const char* end) {
  if (end - p < 6) return 0;
  char digits[4];
  std::memcpy(digits, p + 2, sizeof digits);
  std::uint32_t unit = 0;
  for (const char c : digits) {
    const int digit = hexValue(c);
    if (digit < 0) return 0;
    unit = unit << 4 | static_cast<std::uint32_t>(digit);
  }
  if (unit >= 0x80) return 0;
  // The writer's \u00xx, whose backslash and letter are those read.
  char written[6];
  return writeEscapedByte(static_cast<unsigned char>(unit), written) == written + 6 &&
                 std::memcmp(written + 2, digits, sizeof digits) == 0
             ? 6
             : 0;
}

// The letters whose escape is the one the writer writes for the byte it
// stands for: all of JSON's one-letter escapes but \/.
inline constexpr std::array<bool, 256> kWrittenLetters = [] {
  std::array<bool, 256> written{};
  for (const LetterEscape& escape : kLetterEscapes) {
    written[static_cast<unsigned char>(escape.letter)] =
        kEscapeLetters[static_cast<unsigned char>(escape.byte)] == escape.letter;
  }
  return written;
}();

// The length of the escape at `p` (its backslash), a byte before `end` at
// least, if it is the one the writer writes for the byte it stands for, else
// 0. An invalid escape is not; it is refused on rewriting. Each byte is read
// once, so that the length is that of the escape checked even where another
// thread writes the text meanwhile.
inline std::size_t writtenEscapeLengthBefore(const char* p, const char* end) {
  const auto letter = static_cast<unsigned char>(p[1]);
  if (kWrittenLetters[letter]) return 2;
  return letter == 'u' ? writtenUnicodeEscapeLength(p, end) : 0;
}

// As above, wherever the backslash is.
inline std::size_t writtenEscapeLength(const char* p, const char* end) {
  return end - p < 2 ? 0 : writtenEscapeLengthBefore(p, end);
}

}  // namespace

Result<const char*> unescape(const char* p, const char* end, char*& out) {
  return decodeFromEscape<false>(p, end, out);
}

Result<const char*> rewriteEscapes(const char* p, const char* end, char*& out) {
  return decodeFromEscape<true>(p, end, out);
}

// As findQuoteOrEscape, going on over escapes in written form: one loop, as
// a content may hold an escape every few dozen bytes.
Result<const char*> findRewrite(const char* p, const char* end) {
#if defined(__SSE2__)
  // Blocks of 64 ASCII bytes whose escapes all have a letter the writer
  // writes are passed over whole; the scan below takes over at the first other.
  const LetterBlocks blocks = passLetterBlocks<NonAscii::Stop, kWrittenLetters>(p, end);
  if (blocks.closed) return blocks.at;
  p = blocks.at;
  // The bytes each block flags are walked in its mask: a scan restarted after
  // every escape would load and test the same bytes again. A byte of the text
  // is left after each block, so a backslash in it is followed by its letter.
  while (end - p > 32) {
    std::uint32_t mask = specialMask<NonAscii::Stop>(load16(p)) |
                         (specialMask<NonAscii::Stop>(load16(p + 16)) << 16);
    std::size_t advance = 32;
    while (mask != 0) {
      const char* at = p + __builtin_ctz(mask);
      const auto c = static_cast<unsigned char>(*at);
      const char* next = at;
      // A content holds many escapes and one closing quote.
      if (c == '\\') {
        const std::size_t length = writtenEscapeLengthBefore(at, end);
        if (length == 0) return at;
        next += length;
      } else if (c == '"') {
        return at;
      } else if (c < 0x20) {
        return fail(at, std::string(kControlCharacter));
      } else {
        MORLIN_TRY(skipUtf8(next, end));
      }
      const auto passed = static_cast<std::size_t>(next - p);
      if (passed >= 32) {
        advance = passed;
        break;
      }
      mask &= ~std::uint32_t{0} << passed;
    }
    p += advance;
  }
#endif
  for (;;) {
    p = findStringSpecial<NonAscii::Stop>(p, end);
    if (p == end) return fail(end, std::string(kEofString));
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') return p;
    if (c == '\\') {
      const std::size_t length = writtenEscapeLength(p, end);
      if (length == 0) return p;
      p += length;
    } else if (c < 0x20) {
      return fail(p, std::string(kControlCharacter));
    } else {
      MORLIN_TRY(skipUtf8(p, end));
    }
  }
}

Result<const char*> skipStringBody(const char* p, const char* end) {
  for (;;) {
    const auto stop = findQuoteOrEscape(p, end);
    if (!stop) return stop;
    p = *stop;
    if (*p == '"') return p + 1;
    if (end - p < 2) return fail(end, std::string(kEofString));
    if (kUnescapedBytes[static_cast<unsigned char>(p[1])] != 0) {
      p += 2;
    } else {
      MORLIN_TRY(readUnicodeEscape(p, end));
    }
  }
}

}  // namespace core::json
