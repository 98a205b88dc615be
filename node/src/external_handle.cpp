#include "external_handle.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "errors.h"
#include "instance.h"
#include "receivers.h"

namespace binding {

namespace {

// The data of an external made by toExternalSourcemap. It holds a share of the
// instance's native object, not the instance, so it never reads freed memory
// and never keeps the JavaScript object alive.
struct MapHandle {
  std::shared_ptr<const JsSourceMap> nativeObject;
};

// The host keeps this tag beside the external, so a foreign external is told
// apart without reading memory that another module owns.
constexpr napi_type_tag kMapHandleTypeTag = {0x3b9f52e0c4a17d68ULL, 0x8e2d41f6a05bc937ULL};

constexpr std::string_view kNotAMapHandle =
    "T on `get_value_external` is not the type of wrapped object";

void finalizeHandle(napi_env /*env*/, void* data, void* /*hint*/) {
  delete static_cast<MapHandle*>(data);
}

BindingResult<const MapHandle*> readMapHandle(napi_env env, napi_value value) {
  void* data = nullptr;
  MORLIN_CHECK(napi_get_value_external(env, value, &data), "Failed to get external value");
  bool ours = false;
  MORLIN_CHECK(napi_check_object_type_tag(env, value, &kMapHandleTypeTag, &ours), kNotAMapHandle);
  // The tag is only ever set on externals made here, with a record.
  if (!ours) return std::unexpected(bindingError(napi_invalid_arg, std::string(kNotAMapHandle)));
  return static_cast<const MapHandle*>(data);
}

}  // namespace

napi_value toExternalSourcemap(napi_env env, napi_callback_info info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    MORLIN_TRY_ASSIGN(const auto call, readCallInfo<0>(env, info));
    MORLIN_TRY_ASSIGN(auto object, unwrapShared(env, call.thisValue));

    auto handle = std::make_unique<MapHandle>(MapHandle{std::move(object)});
    napi_value external = nullptr;
    MORLIN_CHECK(napi_create_external(env, handle.get(), finalizeHandle, nullptr, &external),
                 "Create external value failed");
    // From here the external owns the record, whatever happens next.
    static_cast<void>(handle.release());
    MORLIN_CHECK(napi_type_tag_object(env, external, &kMapHandleTypeTag),
                 "Create external value failed");
    return external;
  });
}

napi_value newFromExternalSourcemap(napi_env env, napi_callback_info info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    MORLIN_TRY_ASSIGN(const auto call, readCallInfo<1>(env, info));
    MORLIN_TRY_ASSIGN(const MapHandle* handle, readMapHandle(env, call.args[0]));
    // A copy of the map as it is now.
    JsSourceMap copy = *handle->nativeObject;
    return createInstance(env, call.thisValue, std::move(copy), "newFromExternalSourcemap");
  });
}

}  // namespace binding
