/*
 * Turns bytes into padded Base64 and JSON text into a data URL. The output length is computed
 * first, the string is grown once to that size, and the characters are then written through a
 * pointer. Sizes that would overflow abort the process.
 */
#include "data_url.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

#include "base64.h"

namespace core {

namespace {
using sourcemap::base64::kAlphabet;

// Rounds up without adding to n first, which could overflow: 4 bytes make 1 + 1 = 2 groups, so 8
// characters.
std::size_t encodedLength(std::size_t n) {
  const std::size_t groups = n / 3 + (n % 3 != 0 ? 1 : 0);
  // A length past the size type cannot be allocated: treat it as exhaustion.
  if (groups > std::numeric_limits<std::size_t>::max() / 4) std::abort();
  return groups * 4;
}
}  // namespace

void appendBase64(std::string_view bytes, std::string& out) {
  const std::size_t start = out.size();
  const std::size_t length = encodedLength(bytes.size());
  if (length > std::numeric_limits<std::size_t>::max() - start) std::abort();
  out.resize(start + length);
  // Taken after the resize, which may move the buffer; for the same reason `bytes` must not point
  // into `out`.
  char* p = out.data() + start;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t whole = bytes.size() / 3 * 3;
  for (std::size_t i = 0; i < whole; i += 3) {
    // "Man" gives 0x4D616E, which splits into 19, 22, 5 and 46: "TWFu".
    const std::uint32_t group =
        (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    p[0] = kAlphabet[group >> 18];
    p[1] = kAlphabet[(group >> 12) & 63];
    p[2] = kAlphabet[(group >> 6) & 63];
    p[3] = kAlphabet[group & 63];
    p += 4;
  }
  const std::size_t rest = bytes.size() - whole;
  // A lone "M" becomes "TQ==".
  if (rest == 1) {
    const std::uint32_t group = std::uint32_t{in[whole]} << 16;
    p[0] = kAlphabet[group >> 18];
    p[1] = kAlphabet[(group >> 12) & 63];
    p[2] = '=';
    p[3] = '=';
  } else if (rest == 2) {
    const std::uint32_t group =
        (std::uint32_t{in[whole]} << 16) | (std::uint32_t{in[whole + 1]} << 8);
    p[0] = kAlphabet[group >> 18];
    p[1] = kAlphabet[(group >> 12) & 63];
    p[2] = kAlphabet[(group >> 6) & 63];
    p[3] = '=';
  }
}

std::string toDataUrl(std::string_view json) {
  std::string url;
  url.reserve(kDataUrlPrefix.size() + encodedLength(json.size()));
  url.append(kDataUrlPrefix);
  appendBase64(json, url);
  return url;
}

}  // namespace core
