#include "method_entry.h"

#include <array>

#include "json/ascii.h"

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

constexpr std::string_view kReadStringFailed =
    "Failed to convert JavaScript string into a native string";
constexpr std::string_view kMakeStringFailed =
    "Failed to convert native string into a JavaScript string";

BindingResult<NativeShare*> unwrapShare(napi_env env, napi_value thisValue,
                                        std::string_view reason) {
  void* data = nullptr;
  if (auto unwrapped = checkStatus(napi_unwrap(env, thisValue, &data), reason); !unwrapped) {
    return std::unexpected(std::move(unwrapped.error()));
  }
  bool ours = false;
  if (auto checked =
          checkStatus(napi_check_object_type_tag(env, thisValue, &kInstanceTypeTag, &ours), reason);
      !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  if (!ours) return std::unexpected(bindingError(napi_invalid_arg, std::string(reason)));
  return static_cast<NativeShare*>(data);
}

}  // namespace

std::string_view statusName(std::uint32_t status) {
  return status < kStatusNames.size() ? kStatusNames[status] : "Unknown";
}

BindingResult<std::shared_ptr<const JsSourceMap>> unwrapShared(napi_env env, napi_value thisValue) {
  auto share = unwrapShare(env, thisValue,
                           "Failed to unwrap shared reference of `SourceMap` type from napi value");
  if (!share) return std::unexpected(std::move(share.error()));
  return **share;
}

BindingResult<JsSourceMap*> unwrapExclusive(napi_env env, napi_value thisValue) {
  auto share = unwrapShare(
      env, thisValue, "Failed to unwrap exclusive reference of `SourceMap` type from napi value");
  if (!share) return std::unexpected(std::move(share.error()));
  return (*share)->get();
}

BindingResult<std::string> readString(napi_env env, napi_value value) {
  std::size_t length = 0;
  if (auto measured = checkStatus(napi_get_value_string_utf8(env, value, nullptr, 0, &length),
                                  kReadStringFailed);
      !measured) {
    return std::unexpected(std::move(measured.error()));
  }
  // The host writes length bytes and a NUL; std::string keeps room for the NUL.
  // The buffer is handed over unfilled: texts of tens of MB are common.
  std::string text;
  napi_status status = napi_ok;
  text.resize_and_overwrite(length, [&](char* buffer, std::size_t size) {
    status = napi_get_value_string_utf8(env, value, buffer, size + 1, nullptr);
    return status == napi_ok ? size : 0;
  });
  if (auto copied = checkStatus(status, kReadStringFailed); !copied) {
    return std::unexpected(std::move(copied.error()));
  }
  // A string holding U+0000 ends there, as it would for any C string reader.
  if (const auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

BindingResult<std::vector<std::string>> readStringArray(napi_env env, napi_value value) {
  bool isArray = false;
  if (auto checked = checkStatus(napi_is_array(env, value, &isArray),
                                 "Failed to check given napi value is array");
      !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  if (!isArray)
    return std::unexpected(bindingError(napi_invalid_arg, "Given napi value is not an array"));

  std::uint32_t length = 0;
  if (auto measured =
          checkStatus(napi_get_array_length(env, value, &length), "Failed to get Array length");
      !measured) {
    return std::unexpected(std::move(measured.error()));
  }

  std::vector<std::string> texts;
  texts.reserve(length);
  for (std::uint32_t i = 0; i < length; ++i) {
    napi_value element = nullptr;
    if (auto got = checkStatus(
            napi_get_element(env, value, i, &element),
            [i] { return "Failed to get element with index `" + std::to_string(i) + "`"; });
        !got) {
      return std::unexpected(std::move(got.error()));
    }
    auto text = readString(env, element);
    if (!text) return std::unexpected(std::move(text.error()));
    texts.push_back(std::move(*text));
  }
  return texts;
}

BindingResult<napi_value> makeString(napi_env env, std::string text) {
  napi_value result = nullptr;
  // An ASCII text reads the same as Latin-1, which the host copies without
  // decoding; most results are ASCII (a data URL always is).
  const napi_status status = core::json::isAscii(text)
                                 ? napi_create_string_latin1(env, text.data(), text.size(), &result)
                                 : napi_create_string_utf8(env, text.data(), text.size(), &result);
  auto made = checkStatus(status, kMakeStringFailed);
  if (!made) return std::unexpected(std::move(made.error()));
  return result;
}

BindingResult<napi_value> makeUndefined(napi_env env) {
  napi_value result = nullptr;
  auto made = checkStatus(napi_get_undefined(env, &result), "Failed to create napi null value");
  if (!made) return std::unexpected(std::move(made.error()));
  return result;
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

napi_value toJsError(napi_env env, const BindingError& error) {
  const std::string_view code = statusName(error.status);
  napi_value codeValue = nullptr;
  napi_value message = nullptr;
  napi_value jsError = nullptr;
  // Nothing better can be done if making the error itself fails.
  napi_create_string_utf8(env, code.data(), code.size(), &codeValue);
  napi_create_string_utf8(env, error.reason.data(), error.reason.size(), &message);
  napi_create_error(env, codeValue, message, &jsError);
  return jsError;
}

void reportError(napi_env env, const BindingError& error) {
  // JavaScript run by the host (a getter, a proxy trap, a constructor) threw:
  // that exception is the one the caller must see.
  if (error.status == napi_pending_exception) return;
  napi_throw(env, toJsError(env, error));
}

}  // namespace binding
