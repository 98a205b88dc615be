#include "receivers.h"

#include <string>
#include <string_view>

#include "share_registry.h"

namespace binding {

namespace {

BindingResult<NativeShare*> unwrapShare(napi_env env, napi_value thisValue,
                                        std::string_view reason) {
  void* data = nullptr;
  MORLIN_CHECK(napi_unwrap(env, thisValue, &data), reason);
  // Data that another module wrapped is not one of the registry's shells, and
  // carries no tag: it is refused without being read.
  const ShareRegistry* registry = ShareRegistry::of(env);
  if (registry == nullptr || !registry->holdsInstance(data)) {
    bool ours = false;
    MORLIN_CHECK(napi_check_object_type_tag(env, thisValue, &kInstanceTypeTag, &ours), reason);
    if (!ours) return std::unexpected(bindingError(napi_invalid_arg, std::string(reason)));
  }
  auto* shell = static_cast<ShareShell*>(data);
  // Only objects the collector has freed are swept, so this cannot be seen;
  // refused all the same rather than read.
  if (!shell->share) {
    return std::unexpected(bindingError(napi_generic_failure, std::string(reason)));
  }
  return &shell->share;
}

}  // namespace

BindingResult<NativeShare> unwrapShared(napi_env env, napi_value thisValue) {
  MORLIN_TRY_ASSIGN(NativeShare * share,
                    unwrapShare(env, thisValue,
                                "Failed to unwrap shared reference of `SourceMap` type from napi "
                                "value"));
  // Copies the share, which keeps the object alive for as long as the caller holds it.
  return *share;
}

BindingResult<JsSourceMap*> unwrapExclusive(napi_env env, napi_value thisValue) {
  MORLIN_TRY_ASSIGN(NativeShare * share,
                    unwrapShare(env, thisValue,
                                "Failed to unwrap exclusive reference of `SourceMap` type from "
                                "napi value"));
  // Takes no share, so the pointer is good only while another share holds the object.
  return share->get();
}

}  // namespace binding
