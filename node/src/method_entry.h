#pragma once

#include <node_api.h>

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "instance.h"
#include "service_error.h"

namespace binding {

// The binding's error value: a host status (1024 for anything past the last
// known one) and the message of the Error that JavaScript will see.
struct BindingError {
  std::uint32_t status = 0;
  std::string reason;
};

template <class T>
using BindingResult = std::expected<T, BindingError>;

inline constexpr std::uint32_t kUnknownStatus = 1024;

// What napi_wrap holds for an instance: one share of its native object. External
// handles hold further shares, so the object lives while any of them does.
using NativeShare = std::shared_ptr<JsSourceMap>;

// Marks the objects this module wrapped: napi_unwrap alone would hand back
// whatever another module wrapped into an object passed as `this`.
inline constexpr napi_type_tag kInstanceTypeTag = {0x9a41c7e25d03b86fULL, 0x17e8f3a6c25d4b90ULL};

constexpr std::uint32_t statusNumber(napi_status status) {
  const auto number = static_cast<std::uint32_t>(status);
  return number > napi_would_deadlock ? kUnknownStatus : number;
}

// The `code` of the thrown Error for a status number.
std::string_view statusName(std::uint32_t status);

inline BindingError bindingError(napi_status status, std::string reason) {
  return BindingError{statusNumber(status), std::move(reason)};
}

// The one check every host call goes through. `reason` is the message text, or
// a callable that builds it, so messages with parts are only built on failure.
template <class Reason>
BindingResult<void> checkStatus(napi_status status, Reason&& reason) {
  if (status == napi_ok) return {};
  if constexpr (std::is_invocable_r_v<std::string, Reason>) {
    return std::unexpected(bindingError(status, std::forward<Reason>(reason)()));
  } else {
    return std::unexpected(bindingError(status, std::string(std::forward<Reason>(reason))));
  }
}

template <std::size_t N>
struct CallInfo {
  napi_value thisValue = nullptr;
  std::array<napi_value, N> args{};
};

// Reads `this` and N argument slots; missing arguments read as undefined, extra
// ones are ignored.
template <std::size_t N>
BindingResult<CallInfo<N>> readCallInfo(napi_env env, napi_callback_info info) {
  static_assert(N <= 1, "methods read at most one argument");
  CallInfo<N> call;
  std::size_t count = N;
  auto read =
      checkStatus(napi_get_cb_info(env, info, &count, call.args.data(), &call.thisValue, nullptr),
                  "Failed to initialize napi function call.");
  if (!read) return std::unexpected(std::move(read.error()));
  return call;
}

// Shared access: the object is only read, and handles may take a share of it.
BindingResult<std::shared_ptr<const JsSourceMap>> unwrapShared(napi_env env, napi_value thisValue);
// Exclusive access: the object may be changed for the length of the call.
BindingResult<JsSourceMap*> unwrapExclusive(napi_env env, napi_value thisValue);

BindingResult<std::string> readString(napi_env env, napi_value value);
BindingResult<std::vector<std::string>> readStringArray(napi_env env, napi_value value);
BindingResult<napi_value> makeString(napi_env env, std::string text);
BindingResult<napi_value> makeUndefined(napi_env env);

BindingError fromServiceError(const core::ServiceError& error);
// Throws the error, unless the host already holds a pending exception. Every
// failure throws: when the Error itself cannot be made (its message too long
// for a JavaScript string, say), a fixed one is thrown instead.
void reportError(napi_env env, const BindingError& error);
// Throws the fixed error that stands for a C++ exception caught at the edge of
// a callback: memory exhaustion, or anything else that unwound.
void reportException(napi_env env, std::exception_ptr exception);

// Runs the body of a method entry; a failure is reported and the method
// returns null, which the host turns into the thrown exception. No C++
// exception leaves the callback: the host would end the process.
template <class Body>
requires std::same_as<std::invoke_result_t<Body>, BindingResult<napi_value>> napi_value
runMethod(napi_env env, Body&& body)
noexcept {
  try {
    BindingResult<napi_value> result = std::forward<Body>(body)();
    if (result) return *result;
    reportError(env, result.error());
  } catch (...) {
    reportException(env, std::current_exception());
  }
  return nullptr;
}

}  // namespace binding
