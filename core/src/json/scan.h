#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Byte classes and the scan over string bodies, which are long runs of plain
// bytes (source contents above all): they are passed over 32, 16 or 8 bytes at
// a time and only the byte that ends a run is looked at alone.

namespace core::json {

constexpr bool isDigit(int c) {
  return c >= '0' && c <= '9';
}
constexpr bool isWhitespace(char c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// Whether a byte >= 0x80 ends a run too: the reader stops there to check the
// UTF-8 sequence, the writer copies it as it is.
enum class NonAscii : bool { Pass, Stop };

// A byte that a string body cannot hold as it is: a quote, a backslash or a
// control character, and with Stop any byte >= 0x80.
template <NonAscii kNonAscii>
constexpr bool isStringSpecial(unsigned char c) {
  return c == '"' || c == '\\' || c < 0x20 || (kNonAscii == NonAscii::Stop && c >= 0x80);
}

#if defined(__SSE2__)
// Bit i set when byte i of the 16 is special in a string body. With bit 1
// flipped a quote (0x22) becomes 0x20 and a control character stays one, so a
// single test of "at most 0x20" finds both. The signed test takes bytes >=
// 0x80 as negative, so it flags them too; the unsigned one (through the
// minimum) does not.
template <NonAscii kNonAscii>
inline unsigned specialMask(__m128i bytes) {
  const __m128i flipped = _mm_xor_si128(bytes, _mm_set1_epi8(0x02));
  const __m128i quoteOrLow =
      kNonAscii == NonAscii::Stop
          ? _mm_cmplt_epi8(flipped, _mm_set1_epi8(0x21))
          : _mm_cmpeq_epi8(_mm_min_epu8(flipped, _mm_set1_epi8(0x20)), flipped);
  const __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(quoteOrLow, backslash)));
}

inline __m128i load16(const char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
inline void store16(char* at, __m128i bytes) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes);
}

// The 64 bytes at `at` as masks, bit i for byte i.
struct StringBlock {
  std::uint64_t quote;
  std::uint64_t backslash;
  std::uint64_t control;   // below 0x20
  std::uint64_t nonAscii;  // 0x80 and above
};
inline StringBlock stringBlock(const char* at) {
  StringBlock block{0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    const __m128i bytes = load16(at + 16 * k);
    const auto mask = [&](__m128i set) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(set))) << (16 * k);
    };
    block.quote |= mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')));
    block.backslash |= mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
    block.control |= mask(_mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes));
    block.nonAscii |= mask(bytes);
  }
  return block;
}

// The bytes of a block that a backslash escapes, from its backslashes: in a
// run of backslashes every second one escapes the byte after it. `carried`
// is 1 when the block before ended in a backslash that escapes this block's
// first byte, and is set so for the next block. (Runs are told apart by
// whether they start on an even or an odd bit: adding the starts of the runs
// that start on odd bits to the backslashes carries those runs away.)
inline std::uint64_t escapedBytes(std::uint64_t backslash, std::uint64_t& carried) {
  constexpr std::uint64_t kEven = 0x5555555555555555ULL;
  backslash &= ~carried;  // an escaped backslash escapes nothing
  const std::uint64_t followsBackslash = (backslash << 1) | carried;
  const std::uint64_t oddStarts = backslash & ~kEven & ~followsBackslash;
  std::uint64_t evenStarts = 0;
  carried = __builtin_add_overflow(oddStarts, backslash, &evenStarts) ? 1 : 0;
  return (kEven ^ (evenStarts << 1)) & followsBackslash;
}

// What passLetterBlocks found.
struct LetterBlocks {
  const char* at;    // the closing quote, or where a scan of the rest is to start
  bool closed;       // whether `at` is the closing quote
  bool backslashes;  // whether a block passed over held an escape
  bool nonAscii;     // whether one held a byte >= 0x80
};

// Passes over whole 64-byte blocks of a string body from `p` on while each
// holds only escapes whose letter `kLetters` marks, no control character and,
// with Stop, no byte >= 0x80: which bytes are escaped is worked out for a
// block at once, and only the escapes' letters are looked at one by one.
// Stops at the closing quote, or at the first block not taken, or where fewer
// than 64 bytes are left: then at its start, or at the backslash before it
// that escapes its first byte, where a scan byte by byte is to go on.
template <NonAscii kNonAscii, const std::array<bool, 256>& kLetters>
inline LetterBlocks passLetterBlocks(const char* p, const char* end) {
  bool backslashes = false, nonAscii = false;
  std::uint64_t carried = 0;
  while (end - p >= 64) {
    const StringBlock block = stringBlock(p);
    const std::uint64_t carriedIn = carried;
    const std::uint64_t escaped = escapedBytes(block.backslash, carried);
    const std::uint64_t quotes = block.quote & ~escaped;
    const std::uint64_t inside = quotes != 0 ? (quotes & (~quotes + 1)) - 1 : ~std::uint64_t{0};
    const std::uint64_t refused =
        kNonAscii == NonAscii::Stop ? block.control | block.nonAscii : block.control;
    bool taken = (refused & inside) == 0;
    for (std::uint64_t e = escaped & inside; taken && e != 0; e &= e - 1) {
      taken = kLetters[static_cast<unsigned char>(p[__builtin_ctzll(e)])];
    }
    if (!taken) {
      carried = carriedIn;
      break;
    }
    if ((block.backslash & inside) != 0) backslashes = true;
    if ((block.nonAscii & inside) != 0) nonAscii = true;
    if (quotes != 0) return {p + __builtin_ctzll(quotes), true, backslashes, nonAscii};
    p += 64;
  }
  return {carried != 0 ? p - 1 : p, false, backslashes, nonAscii};
}

// The 32 bytes at `at` as two masks, bit i for byte i: `special` its quotes,
// backslashes and control characters, `nonAscii` its bytes >= 0x80.
struct BlockMasks {
  unsigned special;
  unsigned nonAscii;
};
inline BlockMasks blockMasks(const char* at) {
  const __m128i low = load16(at);
  const __m128i high = load16(at + 16);
  return {specialMask<NonAscii::Pass>(low) | (specialMask<NonAscii::Pass>(high) << 16),
          static_cast<unsigned>(_mm_movemask_epi8(low)) |
              (static_cast<unsigned>(_mm_movemask_epi8(high)) << 16)};
}
#endif

// Whether the eight bytes of `word` may hold a special byte: never false when
// one does, true only when one does or a byte after a special one is flagged.
template <NonAscii kNonAscii>
inline bool mayHoldSpecial(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  const std::uint64_t quote = word ^ (kOnes * '"');
  const std::uint64_t backslash = word ^ (kOnes * '\\');
  const std::uint64_t below = word - kOnes * 0x20;  // high bit set in bytes below 0x20
  const std::uint64_t low = kNonAscii == NonAscii::Stop ? below | word : below & ~word;
  return ((((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | low) & kHighs) != 0;
}

// The first special byte in [p, end), or `end`.
template <NonAscii kNonAscii>
inline const char* findStringSpecial(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 32) {
    const unsigned mask =
        specialMask<kNonAscii>(load16(p)) | (specialMask<kNonAscii>(load16(p + 16)) << 16);
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 32;
  }
  if (end - p >= 16) {
    const unsigned mask = specialMask<kNonAscii>(load16(p));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
#endif
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (mayHoldSpecial<kNonAscii>(word)) break;
    p += 8;
  }
  while (p < end && !isStringSpecial<kNonAscii>(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// As findStringSpecial, copying the plain bytes passed over to `out`; `p` and
// `out` end at the special byte (or `end`) and just past the copy. Whole blocks
// are stored before they are checked, so `out` must have room for as many
// bytes as are left before `end`.
template <NonAscii kNonAscii>
inline void copyPlain(const char*& p, char*& out, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 32) {
    const __m128i low = load16(p);
    const __m128i high = load16(p + 16);
    store16(out, low);
    store16(out + 16, high);
    const unsigned mask = specialMask<kNonAscii>(low) | (specialMask<kNonAscii>(high) << 16);
    if (mask != 0) {
      const int plain = __builtin_ctz(mask);
      p += plain;
      out += plain;
      return;
    }
    p += 32;
    out += 32;
  }
  if (end - p >= 16) {
    const __m128i bytes = load16(p);
    store16(out, bytes);
    const unsigned mask = specialMask<kNonAscii>(bytes);
    const int plain = mask != 0 ? __builtin_ctz(mask) : 16;
    p += plain;
    out += plain;
    if (mask != 0) return;
  }
#endif
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (mayHoldSpecial<kNonAscii>(word)) break;
    std::memcpy(out, &word, sizeof word);
    p += 8;
    out += 8;
  }
  while (p < end && !isStringSpecial<kNonAscii>(static_cast<unsigned char>(*p))) *out++ = *p++;
}

}  // namespace core::json
