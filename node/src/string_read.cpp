#include "string_read.h"

#include <cstddef>
#include <string>

#include "huge_pages.h"
#include "parallel.h"
#include "thresholds.h"
#include "wtf8.h"

namespace binding {

namespace {

// Strings up to this many code units are read in one pass, into room for
// three bytes a unit (a unit never takes more in UTF-8, and a pair of them
// takes four). A longer one is measured first: it then holds no more room than
// it needs, and an ASCII one is copied as Latin-1, which for large strings is
// faster than the host's UTF-8 writer (measured on Node 20).
constexpr std::size_t kOnePassUnits = 64 * 1024;

// The host writes a NUL after the text; std::string keeps room for it.
template <class Write>
napi_status fill(std::string& text, std::size_t room, Write&& write) {
  napi_status status = napi_ok;
  text.resize_and_overwrite(room, [&](char* buffer, std::size_t size) {
    std::size_t written = 0;
    status = write(buffer, size, written);
    return status == napi_ok ? written : 0;
  });
  return status;
}

}  // namespace

BindingResult<std::string> readJsString(napi_env env, napi_value value, const StringRules& rules) {
  std::string text;
  MORLIN_TRY(readJsStringInto(env, value, rules, text));
  return text;
}

BindingResult<void> readJsStringInto(napi_env env, napi_value value, const StringRules& rules,
                                     std::string& text) {
  std::size_t units = 0;
  MORLIN_CHECK(napi_get_value_string_utf16(env, value, nullptr, 0, &units), rules.failure);
  // Nothing of what the room held is kept, nor copied when it grows.
  text.clear();
  bool ascii = false;
  if (units <= kOnePassUnits) {
    MORLIN_CHECK(fill(text, 3 * units,
                      [&](char* buffer, std::size_t size, std::size_t& written) {
                        return napi_get_value_string_utf8(env, value, buffer, size + 1, &written);
                      }),
                 rules.failure);
    ascii = text.size() == units;
  } else {
    std::size_t bytes = 0;
    MORLIN_CHECK(napi_get_value_string_utf8(env, value, nullptr, 0, &bytes), rules.failure);
    ascii = bytes == units;
    MORLIN_CHECK(
        fill(text, bytes,
             [&](char* buffer, std::size_t size, std::size_t& written) {
               // A large text is the first of a merge's fresh buffers to fill;
               // the host copies on this thread, so the pages are made on the pool.
               pool::adviseHugePages(buffer, size);
               if (size >= pool::kCopyBytes) pool::touchPages(buffer, size);
               return ascii ? napi_get_value_string_latin1(env, value, buffer, size + 1, &written)
                            : napi_get_value_string_utf8(env, value, buffer, size + 1, &written);
             }),
        rules.failure);
  }
  // The host's UTF-8 has U+FFFD for a lone surrogate: only a text that shows
  // one is read again, as its code units.
  if (!ascii && rules.surrogates == StringRules::Surrogates::Keep &&
      text.find("\xEF\xBF\xBD") != std::string::npos) {
    std::u16string wide(units, u'\0');
    std::size_t written = 0;
    MORLIN_CHECK(napi_get_value_string_utf16(env, value, wide.data(), units + 1, &written),
                 rules.failure);
    text = core::wtf8::fromUtf16(wide.data(), written);
  }
  if (rules.nul == StringRules::Nul::Ends) {
    if (const auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  }
  return {};
}

}  // namespace binding
