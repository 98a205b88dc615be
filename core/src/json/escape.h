#pragma once

#include <cstddef>
#include <string_view>

// The writer's side of JSON strings: a text escaped as a string body. Only
// quotes, backslashes and control characters are escaped, the latter with a
// letter where JSON has one and as lower-case \u00xx otherwise; every other
// byte, non-ASCII ones included, is written as it is. Escaping works byte by
// byte, so a text cut anywhere escapes to the concatenation of its pieces.

namespace core::json {

// The length of `text` written as a string body.
std::size_t escapedLength(std::string_view text);

// Writes `text` as a string body at `out`, which has room for its escaped
// length; the end of what was written.
char* writeEscaped(std::string_view text, char* out);

// Writes the byte `c` (below 0x80) as a string body holds it, escaped or not;
// the end of what was written.
char* writeEscapedByte(unsigned char c, char* out);

}  // namespace core::json
