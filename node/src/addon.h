#pragma once

#include <node_api.h>

#include <string_view>

#include "instance.h"
#include "method_entry.h"

namespace binding {

// Wraps `object` into a new instance made by `constructor`, the `this` of the
// static method `method`. A constructor that throws leaves its exception
// pending, reported as a PendingException error so that nothing new is thrown.
BindingResult<napi_value> createInstance(napi_env env, napi_value constructor, JsSourceMap object,
                                         std::string_view method);

}  // namespace binding
