#pragma once

#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace core {

// A byte that cannot stand unescaped inside a JSON string: '"', '\' or a control byte.
constexpr bool isJsonStringSpecial(unsigned char c) {
  return c < 0x20 || c == '"' || c == '\\';
}

#if defined(__SSE2__)
// Bit i set where byte i of the block is special inside a JSON string.
inline unsigned jsonStringSpecialMask(__m128i bytes) {
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
  const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))),
                                       control);
  return static_cast<unsigned>(_mm_movemask_epi8(special));
}
#endif

// The first byte in [p, end) that is special inside a JSON string, or end.
// String bodies (source contents above all) are long runs of plain bytes, so
// they are scanned 16 bytes at a time.
inline const char* findJsonStringSpecial(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const unsigned mask =
        jsonStringSpecialMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
#endif
  while (p < end && !isJsonStringSpecial(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// True when every byte of the text is below 0x80.
inline bool isAscii(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
#if defined(__SSE2__)
  __m128i any = _mm_setzero_si128();
  for (; end - p >= 16; p += 16) {
    any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  if (_mm_movemask_epi8(any) != 0) return false;
#endif
  unsigned char rest = 0;
  for (; p < end; ++p) rest |= static_cast<unsigned char>(*p);
  return rest < 0x80;
}

}  // namespace core
