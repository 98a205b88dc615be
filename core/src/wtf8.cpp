/*
 * Converts between UTF-16 code units and WTF-8 bytes, and writes WTF-8 text as the body of a JSON
 * string. A surrogate pair becomes one four-byte code point on the way in and is split again on
 * the way out, while a surrogate without its partner travels as three bytes. The two JSON
 * functions go together: stringifiedLength gives the number of bytes writeStringified will write,
 * so the caller sizes its buffer with the first before calling the second. Both leave text without
 * surrogates wholly to the JSON escaper.
 */
#include "wtf8.h"

#include <cstdint>
#include <cstring>

#include "json/escape.h"
#include "json/escapes.h"

namespace core::wtf8 {

namespace {

// ED A0..BF starts a surrogate, while ED 80..9F starts an ordinary character below U+D800, so the
// second byte decides. Asking for three bytes first keeps the reads in bounds and lets callers
// skip all three.
bool isSurrogateAt(const char* p, const char* end) {
  return end - p >= 3 && static_cast<unsigned char>(p[0]) == 0xED &&
         static_cast<unsigned char>(p[1]) >= 0xA0;
}

void appendCodePoint(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

bool hasSurrogate(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    const void* found = std::memchr(p, 0xED, static_cast<std::size_t>(end - p));
    if (found == nullptr) return false;
    p = static_cast<const char*>(found);
    if (isSurrogateAt(p, end)) return true;
    // ED also leads ordinary characters, so a hit that fails the test is passed by one byte and
    // the search goes on.
    ++p;
  }
  return false;
}

std::string fromUtf16(const char16_t* units, std::size_t length) {
  std::string out;
  out.reserve(length + length / 2);
  for (std::size_t i = 0; i < length; ++i) {
    std::uint32_t c = units[i];
    // A high surrogate joins only a low one right after it: D83D DE00 gives 0x10000 + (0x3D << 10)
    // + 0x200 = U+1F600. Otherwise the unit is encoded alone, in three bytes.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    appendCodePoint(out, c);
  }
  return out;
}

std::u16string toUtf16(std::string_view text) {
  std::u16string out;
  // Enough for the whole result: a sequence gives one unit, or two when it took four bytes.
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    std::uint32_t c = *p;
    int more = 0;
    if (c >= 0xF0) {
      c &= 0x07;
      more = 3;
    } else if (c >= 0xE0) {
      c &= 0x0F;
      more = 2;
    } else if (c >= 0xC0) {
      c &= 0x1F;
      more = 1;
    }
    ++p;
    // The bound on p ends a sequence cut short by the end of the text with the bits read so far.
    // ED A0 80 comes out as the single unit D800.
    for (; more > 0 && p < end; --more, ++p) c = (c << 6) | (*p & 0x3F);
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::size_t stringifiedLength(std::string_view text) {
  std::size_t length = json::escapedLength(text);
  if (!hasSurrogate(text)) return length;
  // Each lone surrogate's three bytes become the six of \udxxx.
  const char* const end = text.data() + text.size();
  for (const char* p = text.data(); p != end; ++p) {
    if (isSurrogateAt(p, end)) {
      length += 3;
      // With the loop's own ++p this passes all three bytes of the surrogate.
      p += 2;
    }
  }
  return length;
}

char* writeStringified(std::string_view text, char* out) {
  if (!hasSurrogate(text)) return json::writeEscaped(text, out);
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    const char* run = p;
    while (p != end && !isSurrogateAt(p, end)) ++p;
    // The run before a surrogate may be empty, as between two adjacent ones.
    out = json::writeEscaped(std::string_view(run, static_cast<std::size_t>(p - run)), out);
    if (p == end) break;
    const std::uint32_t unit = 0xD000 | ((static_cast<unsigned char>(p[1]) & 0x3F) << 6) |
                               (static_cast<unsigned char>(p[2]) & 0x3F);
    const char escape[] = {'\\',
                           'u',
                           json::kHexDigits[(unit >> 12) & 15],
                           json::kHexDigits[(unit >> 8) & 15],
                           json::kHexDigits[(unit >> 4) & 15],
                           json::kHexDigits[unit & 15]};
    std::memcpy(out, escape, sizeof escape);
    out += sizeof escape;
    p += 3;
  }
  return out;
}

}  // namespace core::wtf8
