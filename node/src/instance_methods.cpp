#include "instance_methods.h"

#include <string>
#include <utility>

#include "conversions.h"
#include "data_url.h"
#include "errors.h"
#include "instance.h"
#include "receivers.h"
#include "source_map_json.h"
#include "thread_scratch.h"

namespace binding {

namespace {

// The JSON text of the object's map; nothing of it is kept after the call.
std::string writeJson(JsSourceMap& object) {
  return core::writeSourceMapJson(object.map, object.extras);
}

// The text toString writes, kept by the thread up to this size.
struct KeptJson;
constexpr std::size_t kKeptJsonBytes = 256 * 1024;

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
    if (object->json) return makeStringOf(env, *object->json);
    // Written into the thread's text, which the host copies: a small map's
    // text is made and dropped once per merge. A large one is handed over.
    pool::ThreadScratch<std::string, KeptJson> json;
    core::writeSourceMapJson(object->map, object->extras, *json);
    if (json->size() >= kKeptJsonBytes) return makeString(env, std::exchange(*json, {}));
    return makeStringOf(env, *json);
  });
}

napi_value toUrl(napi_env env, napi_callback_info info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    MORLIN_TRY_ASSIGN(const auto call, readCallInfo<0>(env, info));
    MORLIN_TRY_ASSIGN(JsSourceMap * object, unwrapExclusive(env, call.thisValue));
    if (object->json) return makeString(env, core::toDataUrl(*object->json));
    return makeString(env, core::toDataUrl(writeJson(*object)));
  });
}

}  // namespace binding
