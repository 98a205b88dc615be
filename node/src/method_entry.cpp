#include "method_entry.h"

#include <algorithm>
#include <array>
#include <new>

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
  // The length is the caller's to choose (`new Array(1e9)` has one): it only
  // bounds the first reservation, and the elements themselves decide the rest.
  texts.reserve(std::min<std::uint32_t>(length, 1024));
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

namespace {

// The longest string the host can hold, in UTF-16 code units
// (v8::String::kMaxLength on 64-bit hosts).
constexpr std::size_t kMaxStringLength = (std::size_t{1} << 29) - 24;

struct Utf8Measure {
  std::size_t units = 0;  // UTF-16 code units
  bool oneByte = true;    // every character below U+0100
};

// The text is valid UTF-8: the writer only copies validated input and ASCII.
Utf8Measure measureUtf8(std::string_view text) {
  Utf8Measure measure;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++measure.units;
    if (byte >= 0xF0) ++measure.units;  // a surrogate pair
    if (byte >= 0xC4) measure.oneByte = false;
  }
  return measure;
}

// Decodes the character at `p`; lone continuation bytes read as themselves.
char32_t decodeUtf8(const unsigned char*& p, const unsigned char* end) {
  const unsigned char lead = *p++;
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int i = 0; i < extra && p != end; ++i) cp = cp << 6 | (*p++ & 0x3F);
  return cp;
}

// Rewrites a text whose characters are all below U+0100 as Latin-1, in place:
// Latin-1 is never longer than UTF-8.
void toLatin1(std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  char* out = text.data();
  while (p != end) *out++ = static_cast<char>(decodeUtf8(p, end));
  text.resize(static_cast<std::size_t>(out - text.data()));
}

BindingResult<napi_value> makeLatin1(napi_env env, std::string_view text) {
  napi_value result = nullptr;
  auto made = checkStatus(napi_create_string_latin1(env, text.data(), text.size(), &result),
                          kMakeStringFailed);
  if (!made) return std::unexpected(std::move(made.error()));
  return result;
}

BindingResult<napi_value> makeFromUtf8(napi_env env, std::string_view text) {
  napi_value result = nullptr;
  auto made = checkStatus(napi_create_string_utf8(env, text.data(), text.size(), &result),
                          kMakeStringFailed);
  if (!made) return std::unexpected(std::move(made.error()));
  return result;
}

BindingResult<napi_value> makeTwoByte(napi_env env, std::string_view text, std::size_t length) {
  std::u16string units;
  units.resize_and_overwrite(length, [&](char16_t* out, std::size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p != end) {
      const char32_t cp = decodeUtf8(p, end);
      if (cp >= 0x10000) {
        *out++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        *out++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        *out++ = static_cast<char16_t>(cp);
      }
    }
    return size;
  });
  napi_value result = nullptr;
  auto made = checkStatus(napi_create_string_utf16(env, units.data(), units.size(), &result),
                          kMakeStringFailed);
  if (!made) return std::unexpected(std::move(made.error()));
  return result;
}

}  // namespace

BindingResult<napi_value> makeString(napi_env env, std::string text) {
  // An ASCII text reads the same as Latin-1, which the host copies without
  // decoding; most results are ASCII (a data URL always is). The host refuses
  // UTF-8 longer than its string limit, but holds strings as one or two bytes
  // per character: a longer text is measured in characters and converted here,
  // so that a result fails only where the host truly cannot hold it.
  const bool ascii = core::json::isAscii(text);
  if (!ascii && text.size() <= kMaxStringLength) return makeFromUtf8(env, text);
  const Utf8Measure measure = ascii ? Utf8Measure{text.size(), true} : measureUtf8(text);
  if (measure.units > kMaxStringLength) {
    return std::unexpected(bindingError(
        napi_generic_failure, std::string(kMakeStringFailed) + ": the text has " +
                                  std::to_string(measure.units) + " characters, more than the " +
                                  std::to_string(kMaxStringLength) +
                                  " a JavaScript string can hold"));
  }
  if (!measure.oneByte) return makeTwoByte(env, text, measure.units);
  if (!ascii) toLatin1(text);
  return makeLatin1(env, text);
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

namespace {

// Thrown when even the Error for a failure cannot be made, and for C++
// exceptions caught at the edge of a callback; plain literals, so that
// throwing them needs no allocation of ours.
constexpr const char* kErrorNotMade =
    "[Morlin-SourceMap] The error of this call could not be created";
constexpr const char* kOutOfMemory = "[Morlin-SourceMap] Out of memory";
constexpr const char* kUnexpected = "[Morlin-SourceMap] Internal SourceMap Error";

void throwFixed(napi_env env, const char* message) {
  // Nothing is left to fall back to if this fails too.
  static_cast<void>(napi_throw_error(env, "GenericFailure", message));
}

BindingResult<napi_value> toJsError(napi_env env, const BindingError& error) {
  const std::string_view code = statusName(error.status);
  napi_value codeValue = nullptr;
  napi_value message = nullptr;
  napi_value jsError = nullptr;
  constexpr std::string_view failed = "Failed to create an error";
  auto made =
      checkStatus(napi_create_string_utf8(env, code.data(), code.size(), &codeValue), failed);
  if (made) {
    made = checkStatus(
        napi_create_string_utf8(env, error.reason.data(), error.reason.size(), &message), failed);
  }
  if (made) made = checkStatus(napi_create_error(env, codeValue, message, &jsError), failed);
  if (!made) return std::unexpected(std::move(made.error()));
  return jsError;
}

}  // namespace

void reportError(napi_env env, const BindingError& error) {
  // JavaScript run by the host (a getter, a proxy trap, a constructor) threw:
  // that exception is the one the caller must see.
  if (error.status == napi_pending_exception) return;
  const auto jsError = toJsError(env, error);
  if (!jsError || napi_throw(env, *jsError) != napi_ok) throwFixed(env, kErrorNotMade);
}

void reportException(napi_env env, std::exception_ptr exception) {
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) return;
  try {
    std::rethrow_exception(std::move(exception));
  } catch (const std::bad_alloc&) {
    throwFixed(env, kOutOfMemory);
  } catch (...) {
    throwFixed(env, kUnexpected);
  }
}

}  // namespace binding
