#pragma once

#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace core::json {

// True when every byte of the text is below 0x80, so that it reads the same
// as Latin-1.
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

}  // namespace core::json
