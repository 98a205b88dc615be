#include "instance_methods.h"

#include <string>

#include "conversions.h"
#include "data_url.h"
#include "errors.h"
#include "instance.h"
#include "receivers.h"
#include "source_map_json.h"

namespace binding {

namespace {

// The JSON text of the object's map; nothing of it is kept after the call.
std::string writeJson(JsSourceMap& object) {
  return core::writeSourceMapJson(object.map, object.extras);
}

}  // namespace

napi_value toComment(napi_env env, napi_callback_info info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    MORLIN_TRY_ASSIGN(const auto call, readCallInfo<0>(env, info));
    MORLIN_TRY(unwrapShared(env, call.thisValue));
    return makeUndefined(env);
  });
}

napi_value toMap(napi_env env, napi_callback_info info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    MORLIN_TRY_ASSIGN(const auto call, readCallInfo<0>(env, info));
    MORLIN_TRY(unwrapExclusive(env, call.thisValue));
    return makeUndefined(env);
  });
}

napi_value toString(napi_env env, napi_callback_info info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    MORLIN_TRY_ASSIGN(const auto call, readCallInfo<0>(env, info));
    MORLIN_TRY_ASSIGN(JsSourceMap * object, unwrapExclusive(env, call.thisValue));
    return makeString(env, writeJson(*object));
  });
}

napi_value toUrl(napi_env env, napi_callback_info info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    MORLIN_TRY_ASSIGN(const auto call, readCallInfo<0>(env, info));
    MORLIN_TRY_ASSIGN(JsSourceMap * object, unwrapExclusive(env, call.thisValue));
    return makeString(env, core::toDataUrl(writeJson(*object)));
  });
}

}  // namespace binding
