#pragma once

#include <node_api.h>

namespace binding {

// The two methods that pass a map out as an opaque external and back in as a copy.
napi_value toExternalSourcemap(napi_env env, napi_callback_info info);
napi_value newFromExternalSourcemap(napi_env env, napi_callback_info info);

}  // namespace binding
