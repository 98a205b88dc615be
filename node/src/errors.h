#pragma once

#include <node_api.h>

#include <concepts>
#include <cstdint>
#include <exception>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "service_error.h"
#include "try.h"

namespace binding {

// The binding's error value: a host status (1024 for anything past the last
// known one), which names the `code` of the Error that JavaScript will see,
// and its message. An error without a code is thrown with none.
struct BindingError {
  std::uint32_t status = 0;
  std::string reason;
  bool coded = true;
  // Set on the Error as properties (mapIndex, line, ...) where known.
  core::FaultPlace place;
};

template <class T>
using BindingResult = std::expected<T, BindingError>;

inline constexpr std::uint32_t kUnknownStatus = 1024;

constexpr std::uint32_t statusNumber(napi_status status) {
  const auto number = static_cast<std::uint32_t>(status);
  return number > napi_would_deadlock ? kUnknownStatus : number;
}

// The `code` of the thrown Error for a status number.
std::string_view statusName(std::uint32_t status);

inline BindingError bindingError(napi_status status, std::string reason) {
  return BindingError{statusNumber(status), std::move(reason), true, {}};
}

// The check every host call goes through. `reason` is the message text, or a
// callable that builds it, so messages with parts are only built on failure.
template <class Reason>
BindingResult<void> checkStatus(napi_status status, Reason&& reason) {
  if (status == napi_ok) return {};
  if constexpr (std::is_invocable_r_v<std::string, Reason>) {
    return std::unexpected(bindingError(status, std::forward<Reason>(reason)()));
  } else {
    return std::unexpected(bindingError(status, std::string(std::forward<Reason>(reason))));
  }
}

// A host call checked as one step of a function that returns a BindingResult
// (try.h): a failure returns its error from that function.
//   MORLIN_CHECK(napi_get_cb_info(...), "message");
#define MORLIN_CHECK(status, reason) MORLIN_TRY(::binding::checkStatus((status), (reason)))

BindingError fromServiceError(const core::ServiceError& error);

// Throws `error` as a JavaScript Error. Nothing is thrown when the host
// already holds an exception (a getter, a proxy trap or a constructor threw:
// that is the one the caller must see). Every failure throws: when the Error
// itself cannot be made (its message too long for a JavaScript string, say),
// a fixed one is thrown instead.
void throwError(napi_env env, const BindingError& error);

// Throws the fixed error that stands for a C++ exception caught at the edge of
// a callback: memory exhaustion, or anything else that unwound. It allocates
// nothing of ours, memory being what may have run out.
void throwException(napi_env env, std::exception_ptr exception);

// The Error values that throwError and throwException throw, for a promise
// to be rejected with; null only when not even the fixed error can be made.
napi_value errorValue(napi_env env, const BindingError& error);
napi_value exceptionValue(napi_env env, std::exception_ptr exception);

// Runs the body of a method entry; a failure is thrown and the method returns
// null, which the host turns into the thrown exception. No C++ exception
// leaves the callback: the host would end the process.
template <class Body>
requires std::same_as<std::invoke_result_t<Body>, BindingResult<napi_value>> napi_value
runMethod(napi_env env, Body&& body)
noexcept {
  try {
    BindingResult<napi_value> result = std::forward<Body>(body)();
    if (result) return *result;
    throwError(env, result.error());
  } catch (...) {
    throwException(env, std::current_exception());
  }
  return nullptr;
}

}  // namespace binding
