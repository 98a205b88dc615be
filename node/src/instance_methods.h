#pragma once

#include <node_api.h>

namespace binding {

// The instance methods that write the map: its JSON text, and that text as a
// data URL.
napi_value toString(napi_env env, napi_callback_info info);
napi_value toUrl(napi_env env, napi_callback_info info);
// Methods that only check `this` and return undefined.
napi_value toComment(napi_env env, napi_callback_info info);
napi_value toMap(napi_env env, napi_callback_info info);

}  // namespace binding
