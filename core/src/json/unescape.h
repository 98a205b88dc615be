#pragma once

#include "json/fault.h"

// String bodies as the reader meets them: from the byte after the opening
// quote to the closing quote, checked strictly (escapes, surrogate pairs,
// UTF-8, no raw control characters) and decoded where they hold escapes.

namespace core::json {

// The first quote or backslash from `p` on; what lies before it is checked.
Result<const char*> findQuoteOrEscape(const char* p, const char* end);

// Decodes a body from its escape at `p` to its closing quote into `out`, which
// has room for all that is left of the text (decoding never lengthens it);
// gives the byte after the quote.
Result<const char*> unescape(const char* p, const char* end, char*& out);

// The written form of a body is what the writer writes for its decoded text.
// Most bodies are already in that form; only an escape the writer would write
// otherwise (\/, \u0041, \u00E9, upper-case hex digits, \u000a for \n, ...)
// makes a body differ from it.

// The first quote, or the first backslash of an escape that is not in written
// form, from `p` on; what lies before it is checked.
Result<const char*> findRewrite(const char* p, const char* end);

// As unescape, writing the body in written form instead of decoded (which is
// never longer either).
Result<const char*> rewriteEscapes(const char* p, const char* end, char*& out);

// Checks a body from `p` without decoding it; gives the byte after the quote.
Result<const char*> skipStringBody(const char* p, const char* end);

}  // namespace core::json
