#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// JavaScript strings may hold lone surrogates, which UTF-8 cannot. The
// remapping entry keeps its texts as WTF-8: UTF-8 that also encodes a lone
// surrogate, as the three bytes ED A0..BF xx. A pair is always encoded as its
// one code point, so two strings are equal exactly when their bytes are.
namespace core::wtf8 {

// Whether `text` holds a lone surrogate.
bool hasSurrogate(std::string_view text);

// The text of a JavaScript string from its UTF-16 code units.
std::string fromUtf16(const char16_t* units, std::size_t length);
// The UTF-16 code units of a text.
std::u16string toUtf16(std::string_view text);

// A text written as a JSON string body exactly as JSON.stringify writes it:
// quotes, backslashes and control characters escaped (a letter where JSON has
// one, else lower-case \u00xx), a lone surrogate as lower-case \udxxx, every
// other character as it is.
std::size_t stringifiedLength(std::string_view text);
char* writeStringified(std::string_view text, char* out);

}  // namespace core::wtf8
