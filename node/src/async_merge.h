#pragma once

#include <node_api.h>

namespace binding {

// SourceMap.mergeMapsAsync: the texts are read on the calling thread, merged
// on a thread of the host's pool, and the promise settles on the calling
// thread with an instance of the class it was called on, or with the Error
// that mergeMaps would throw.
napi_value mergeMapsAsync(napi_env env, napi_callback_info info);

}  // namespace binding
