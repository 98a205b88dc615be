#include "errors.h"

#include <array>
#include <new>

namespace binding {

namespace {

constexpr std::array<std::string_view, 22> kStatusNames = {
    "Ok",
    "InvalidArg",
    "ObjectExpected",
    "StringExpected",
    "NameExpected",
    "FunctionExpected",
    "NumberExpected",
    "BooleanExpected",
    "ArrayExpected",
    "GenericFailure",
    "PendingException",
    "Cancelled",
    "EscapeCalledTwice",
    "HandleScopeMismatch",
    "CallbackScopeMismatch",
    "QueueFull",
    "Closing",
    "BigintExpected",
    "DateExpected",
    "ArrayBufferExpected",
    "DetachableArraybufferExpected",
    "WouldDeadlock",
};

// Thrown when even the Error for a failure cannot be made, and for C++
// exceptions caught at the edge of a callback.
constexpr std::string_view kErrorNotMade =
    "[Morlin-SourceMap] The error of this call could not be created";
constexpr std::string_view kOutOfMemory = "[Morlin-SourceMap] Out of memory";
constexpr std::string_view kUnexpected = "[Morlin-SourceMap] Internal SourceMap Error";

napi_value makeError(napi_env env, std::string_view code, bool coded, std::string_view message) {
  napi_value codeValue = nullptr;
  napi_value messageValue = nullptr;
  napi_value error = nullptr;
  if (coded && napi_create_string_utf8(env, code.data(), code.size(), &codeValue) != napi_ok) {
    return nullptr;
  }
  if (napi_create_string_utf8(env, message.data(), message.size(), &messageValue) != napi_ok ||
      napi_create_error(env, codeValue, messageValue, &error) != napi_ok) {
    return nullptr;
  }
  return error;
}

// Every Error of the module is made and thrown here.
void throwJsError(napi_env env, std::string_view code, bool coded, std::string_view message) {
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) return;
  napi_value error = makeError(env, code, coded, message);
  if (error == nullptr)
    error = makeError(env, statusName(napi_generic_failure), true, kErrorNotMade);
  // Nothing is left to fall back to if this fails too.
  if (error != nullptr) static_cast<void>(napi_throw(env, error));
}

}  // namespace

std::string_view statusName(std::uint32_t status) {
  return status < kStatusNames.size() ? kStatusNames[status] : "Unknown";
}

BindingError fromServiceError(const core::ServiceError& error) {
  std::string reason = "[Morlin-SourceMap] ";
  reason += core::serviceErrorKindText(error.kind);
  if (error.reason) {
    reason += ", ";
    reason += *error.reason;
  }
  return bindingError(napi_generic_failure, std::move(reason));
}

void throwError(napi_env env, const BindingError& error) {
  // JavaScript run by the host threw, and its exception is still pending.
  if (error.status == napi_pending_exception) return;
  throwJsError(env, statusName(error.status), error.coded, error.reason);
}

void throwException(napi_env env, std::exception_ptr exception) {
  std::string_view message = kUnexpected;
  try {
    std::rethrow_exception(std::move(exception));
  } catch (const std::bad_alloc&) {
    message = kOutOfMemory;
  } catch (...) {
  }
  throwJsError(env, statusName(napi_generic_failure), true, message);
}

}  // namespace binding
