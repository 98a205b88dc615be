#pragma once

#include <node_api.h>

#include <string>
#include <vector>

#include "errors.h"

namespace binding {

// A JavaScript string as UTF-8; a string holding U+0000 ends there.
BindingResult<std::string> readString(napi_env env, napi_value value);
// A string as by readString, or the UTF-8 bytes of a Uint8Array (a Buffer).
BindingResult<std::string> readText(napi_env env, napi_value value);
// Every element of an array, read as by readText.
BindingResult<std::vector<std::string>> readStringArray(napi_env env, napi_value value);

// A JavaScript string of a UTF-8 text (valid UTF-8: the writer only copies
// validated input and ASCII).
BindingResult<napi_value> makeString(napi_env env, std::string text);
BindingResult<napi_value> makeUndefined(napi_env env);

}  // namespace binding
