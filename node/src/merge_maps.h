#pragma once

#include <node_api.h>

namespace binding {

// SourceMap.mergeMaps: the texts are read and merged on the calling thread,
// into a new instance of the class it was called on.
napi_value mergeMaps(napi_env env, napi_callback_info info);

}  // namespace binding
