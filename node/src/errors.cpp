/*
 * Turns the module's failures into JavaScript Error values and throws them. A service error first
 * becomes a BindingError, while a caught C++ exception is reduced to one of two fixed messages.
 * Both routes meet in makeErrorOrFallback, so a thrown error and a promise rejection for the same
 * failure carry the same code, message and properties. Throwing goes through throwValue, which
 * gives way to an exception the host already holds.
 */
#include "errors.h"

#include <array>
#include <new>
#include <optional>

namespace binding {

namespace {

// Indexed by the numeric napi_status, so the order must follow that enum: status 9
// (napi_generic_failure) reads "GenericFailure", status 10 "PendingException".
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

// An absent value counts as success and leaves the property off the Error; false means only that a
// host call failed.
template <class Number>
bool setNumber(napi_env env, napi_value error, const char* key,
               const std::optional<Number>& value) {
  if (!value) return true;
  napi_value number = nullptr;
  return napi_create_double(env, static_cast<double>(*value), &number) == napi_ok &&
         napi_set_named_property(env, error, key, number) == napi_ok;
}

// Stops at the first failing host call, so the Error may be left with some of its properties;
// makeError then drops it whole.
bool setPlace(napi_env env, napi_value error, const core::FaultPlace& place) {
  if (place.mappingsFault) {
    const std::string_view name = sourcemap::mapErrorKindName(*place.mappingsFault);
    napi_value kind = nullptr;
    if (napi_create_string_utf8(env, name.data(), name.size(), &kind) != napi_ok ||
        napi_set_named_property(env, error, "kind", kind) != napi_ok) {
      return false;
    }
  }
  return setNumber(env, error, "mapIndex", place.mapIndex) &&
         setNumber(env, error, "line", place.line) &&
         setNumber(env, error, "column", place.column) &&
         setNumber(env, error, "mappingsOffset", place.mappingsOffset) &&
         setNumber(env, error, "generatedLine", place.generatedLine);
}

// An uncoded error leaves `codeValue` null, which napi_create_error takes as an Error without a
// `code` property.
napi_value makeError(napi_env env, std::string_view code, bool coded, std::string_view message,
                     const core::FaultPlace& place) {
  napi_value codeValue = nullptr;
  napi_value messageValue = nullptr;
  napi_value error = nullptr;
  if (coded && napi_create_string_utf8(env, code.data(), code.size(), &codeValue) != napi_ok) {
    return nullptr;
  }
  if (napi_create_string_utf8(env, message.data(), message.size(), &messageValue) != napi_ok ||
      napi_create_error(env, codeValue, messageValue, &error) != napi_ok ||
      !setPlace(env, error, place)) {
    return nullptr;
  }
  return error;
}

// Every Error of the module is made here: the one for the failure, else the
// fixed one; null only when even that cannot be made.
napi_value makeErrorOrFallback(napi_env env, std::string_view code, bool coded,
                               std::string_view message, const core::FaultPlace& place) {
  napi_value error = makeError(env, code, coded, message, place);
  if (error != nullptr) return error;
  // The fallback has a short constant message and an empty place, so a message too long for the
  // host or a property that cannot be set does not make it fail again.
  return makeError(env, statusName(napi_generic_failure), true, kErrorNotMade, {});
}

void throwValue(napi_env env, napi_value error) {
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) return;
  // Nothing is left to fall back to if this fails.
  if (error != nullptr) static_cast<void>(napi_throw(env, error));
}

// Rethrows to sort the exception by type. The views returned point at constants, so they outlive
// the exception and need no allocation after a bad_alloc.
std::string_view exceptionMessage(std::exception_ptr exception) {
  try {
    std::rethrow_exception(std::move(exception));
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (...) {
    return kUnexpected;
  }
}

}  // namespace

// The bound check also covers kUnknownStatus: 1024 is past the 22 names and gives "Unknown".
std::string_view statusName(std::uint32_t status) {
  return status < kStatusNames.size() ? kStatusNames[status] : "Unknown";
}

// The reason is optional: with one the message reads "[Morlin-SourceMap] kind, reason", without
// one it ends after the kind. The status is the generic failure in both cases, so only the text
// and the place tell service errors apart.
BindingError fromServiceError(const core::ServiceError& error) {
  std::string reason = "[Morlin-SourceMap] ";
  reason += core::serviceErrorKindText(error.kind);
  if (error.reason) {
    reason += ", ";
    reason += *error.reason;
  }
  return BindingError{statusNumber(napi_generic_failure), std::move(reason), true, error.place};
}

napi_value errorValue(napi_env env, const BindingError& error) {
  return makeErrorOrFallback(env, statusName(error.status), error.coded, error.reason, error.place);
}

napi_value exceptionValue(napi_env env, std::exception_ptr exception) {
  return makeErrorOrFallback(env, statusName(napi_generic_failure), true,
                             exceptionMessage(std::move(exception)), {});
}

// Returning here also spares building an Error that throwValue would discard.
void throwError(napi_env env, const BindingError& error) {
  // JavaScript run by the host threw, and its exception is still pending.
  if (error.status == napi_pending_exception) return;
  throwValue(env, errorValue(env, error));
}

void throwException(napi_env env, std::exception_ptr exception) {
  throwValue(env, exceptionValue(env, std::move(exception)));
}

}  // namespace binding
