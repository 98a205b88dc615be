#pragma once

#include <node_api.h>

#include <array>
#include <cstddef>
#include <memory>

#include "errors.h"
#include "instance.h"

namespace binding {

// Marks the objects this module wrapped that its registry does not know:
// napi_unwrap alone would hand back whatever another module wrapped into an
// object passed as `this`.
inline constexpr napi_type_tag kInstanceTypeTag = {0x9a41c7e25d03b86fULL, 0x17e8f3a6c25d4b90ULL};

template <std::size_t N>
struct CallInfo {
  napi_value thisValue = nullptr;
  std::array<napi_value, N> args{};
};

// Reads `this` and N argument slots; missing arguments read as undefined, extra
// ones are ignored.
template <std::size_t N>
BindingResult<CallInfo<N>> readCallInfo(napi_env env, napi_callback_info info) {
  static_assert(N <= 2, "methods read at most two arguments");
  CallInfo<N> call;
  std::size_t count = N;
  MORLIN_CHECK(napi_get_cb_info(env, info, &count, call.args.data(), &call.thisValue, nullptr),
               "Failed to initialize napi function call.");
  return call;
}

// Shared access: the object is only read, and handles may take a share of it.
BindingResult<NativeShare> unwrapShared(napi_env env, napi_value thisValue);
// Exclusive access: the object may be changed for the length of the call.
BindingResult<JsSourceMap*> unwrapExclusive(napi_env env, napi_value thisValue);

}  // namespace binding
