#include "external_handle.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "errors.h"
#include "instance.h"
#include "receivers.h"
#include "share_registry.h"

namespace binding {

namespace {

// The host keeps this tag beside the external, so a foreign external is told
// apart without reading memory that another module owns.
constexpr napi_type_tag kMapHandleTypeTag = {0x3b9f52e0c4a17d68ULL, 0x8e2d41f6a05bc937ULL};

constexpr std::string_view kNotAMapHandle =
    "T on `get_value_external` is not the type of wrapped object";

// The data of an external made by toExternalSourcemap is a share of the
// instance's native object, not the instance, so it never reads freed memory
// and never keeps the JavaScript object alive. Registered as instances are,
// so that dead handles let go of their maps within a synchronous loop too.
void finalizeHandle(napi_env env, void* data, void* /*hint*/) {
  const std::unique_ptr<ShareShell> shell(static_cast<ShareShell*>(data));
  if (shell->registry != nullptr) shell->registry->remove(env, *shell);
}

BindingResult<const JsSourceMap*> readMapHandle(napi_env env, napi_value value) {
  void* data = nullptr;
  MORLIN_CHECK(napi_get_value_external(env, value, &data), "Failed to get external value");
  bool ours = false;
  MORLIN_CHECK(napi_check_object_type_tag(env, value, &kMapHandleTypeTag, &ours), kNotAMapHandle);
  // The tag is only ever set on externals made here, with a shell.
  if (!ours) return std::unexpected(bindingError(napi_invalid_arg, std::string(kNotAMapHandle)));
  const auto* shell = static_cast<const ShareShell*>(data);
  // Only externals the collector has freed are swept, so this cannot be seen;
  // refused all the same rather than read.
  if (!shell->share) {
    return std::unexpected(bindingError(napi_generic_failure, "Failed to get external value"));
  }
  return shell->share.get();
}

}  // namespace

napi_value toExternalSourcemap(napi_env env, napi_callback_info info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    MORLIN_TRY_ASSIGN(const auto call, readCallInfo<0>(env, info));
    MORLIN_TRY_ASSIGN(auto object, unwrapShared(env, call.thisValue));

    auto shell = std::make_unique<ShareShell>(ShareShell{std::move(object), 0});
    napi_value external = nullptr;
    MORLIN_CHECK(napi_create_external(env, shell.get(), finalizeHandle, nullptr, &external),
                 "Create external value failed");
    // From here the external owns the shell, whatever happens next.
    ShareShell& held = *shell.release();
    if (ShareRegistry* registry = ShareRegistry::of(env)) registry->add(env, external, held);
    MORLIN_CHECK(napi_type_tag_object(env, external, &kMapHandleTypeTag),
                 "Create external value failed");
    return external;
  });
}

napi_value newFromExternalSourcemap(napi_env env, napi_callback_info info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    MORLIN_TRY_ASSIGN(const auto call, readCallInfo<1>(env, info));
    MORLIN_TRY_ASSIGN(const JsSourceMap* source, readMapHandle(env, call.args[0]));
    // A copy of the map as it is now.
    JsSourceMap copy = *source;
    return createInstance(env, call.thisValue, std::move(copy), "newFromExternalSourcemap");
  });
}

}  // namespace binding
