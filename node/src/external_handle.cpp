#include "external_handle.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "addon.h"
#include "instance.h"
#include "method_entry.h"

namespace binding {

namespace {

// The data of an external made by toExternalSourcemap. It holds a share of the
// instance's native object, not the instance, so it never reads freed memory
// and never keeps the JavaScript object alive.
struct MapHandle {
  std::uint64_t typeTag;
  std::shared_ptr<const JsSourceMap> nativeObject;
};

constexpr std::uint64_t kMapHandleTag = 0x6d6f726c696e736dULL;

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
  if (auto got =
          checkStatus(napi_get_value_external(env, value, &data), "Failed to get external value");
      !got) {
    return std::unexpected(std::move(got.error()));
  }
  bool ours = false;
  if (auto checked = checkStatus(napi_check_object_type_tag(env, value, &kMapHandleTypeTag, &ours),
                                 kNotAMapHandle);
      !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  // Only data this module made is read, so checking the record's own tag is safe.
  const auto* handle = static_cast<const MapHandle*>(data);
  if (!ours || handle == nullptr || handle->typeTag != kMapHandleTag) {
    return std::unexpected(bindingError(napi_invalid_arg, std::string(kNotAMapHandle)));
  }
  return handle;
}

}  // namespace

napi_value toExternalSourcemap(napi_env env, napi_callback_info info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    auto call = readCallInfo<0>(env, info);
    if (!call) return std::unexpected(std::move(call.error()));
    auto object = unwrapShared(env, call->thisValue);
    if (!object) return std::unexpected(std::move(object.error()));

    auto handle = std::make_unique<MapHandle>(MapHandle{kMapHandleTag, std::move(*object)});
    napi_value external = nullptr;
    if (auto created =
            checkStatus(napi_create_external(env, handle.get(), finalizeHandle, nullptr, &external),
                        "Create external value failed");
        !created) {
      return std::unexpected(std::move(created.error()));
    }
    // From here the external owns the record, whatever happens next.
    static_cast<void>(handle.release());
    if (auto tagged = checkStatus(napi_type_tag_object(env, external, &kMapHandleTypeTag),
                                  "Create external value failed");
        !tagged) {
      return std::unexpected(std::move(tagged.error()));
    }
    return external;
  });
}

napi_value newFromExternalSourcemap(napi_env env, napi_callback_info info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    auto call = readCallInfo<1>(env, info);
    if (!call) return std::unexpected(std::move(call.error()));
    auto handle = readMapHandle(env, call->args[0]);
    if (!handle) return std::unexpected(std::move(handle.error()));
    // A copy of the map as it is now.
    JsSourceMap copy = *(*handle)->nativeObject;
    return createInstance(env, call->thisValue, std::move(copy), "newFromExternalSourcemap");
  });
}

}  // namespace binding
