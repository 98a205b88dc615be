#pragma once

#include <node_api.h>

#include <string>
#include <string_view>

#include "errors.h"

namespace binding {

// How an entry takes the characters that UTF-8 cannot hold as they are, and
// what it says when the host fails to give a string.
struct StringRules {
  enum class Surrogates : bool {
    Replace,  // a lone surrogate becomes U+FFFD, as the host writes UTF-8
    Keep,     // kept as WTF-8 (wtf8.h), every code unit as it was
  };
  enum class Nul : bool {
    Keep,  // U+0000 is a character like any other
    Ends,  // the text ends before the first U+0000, as a C string would
  };
  Surrogates surrogates;
  Nul nul;
  std::string_view failure;
};

// A JavaScript string as UTF-8 (or WTF-8), read by the host in one pass
// where that pays: most strings are written straight into room for three
// bytes a unit; a long one is measured first, then copied as Latin-1 when it
// is ASCII (the host copies those bytes as they are).
BindingResult<std::string> readJsString(napi_env env, napi_value value, const StringRules& rules);
// As above into `text`, whose room is reused (what it held is dropped).
BindingResult<void> readJsStringInto(napi_env env, napi_value value, const StringRules& rules,
                                     std::string& text);

}  // namespace binding
