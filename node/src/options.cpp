/*
 * Turns the options argument of a JavaScript call into a core::MergeOptions through Node-API,
 * refusing whatever it does not recognise. One table pairs each accepted key with the bool member
 * it sets; both the key lookup and the names listed in the unknown-option message come from it.
 * Reading stops at the first key or value that is refused, and the caller then gets a BindingError
 * rather than partly filled options.
 */
#include "options.h"

#include <array>
#include <string>
#include <string_view>

#include "conversions.h"

namespace binding {

namespace {

struct OptionName {
  std::string_view name;
  bool core::MergeOptions::*flag;
};

// An entry added here is both accepted as a key and named in the error text, in this order.
constexpr std::array kOptions = {
    OptionName{"excludeContent", &core::MergeOptions::excludeContent},
    OptionName{"pruneSources", &core::MergeOptions::pruneSources},
    OptionName{"sourceRoot", &core::MergeOptions::sourceRoot},
    OptionName{"ignoreList", &core::MergeOptions::ignoreList},
    OptionName{"file", &core::MergeOptions::file},
    OptionName{"indexMaps", &core::MergeOptions::indexMaps},
};

// Puts " and " before the last name and commas before the others: with six entries index 5 gets
// it, so the text ends in "file and indexMaps".
std::string knownNames() {
  std::string names;
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    if (i > 0) names += i + 1 == kOptions.size() ? " and " : ", ";
    names += kOptions[i].name;
  }
  return names;
}

// Tells null and external apart from object, which JavaScript's typeof does not. A type outside
// the listed ones falls through to "value".
std::string_view typeName(napi_valuetype type) {
  switch (type) {
    case napi_undefined:
      return "undefined";
    case napi_null:
      return "null";
    case napi_boolean:
      return "boolean";
    case napi_number:
      return "number";
    case napi_string:
      return "string";
    case napi_symbol:
      return "symbol";
    case napi_object:
      return "object";
    case napi_function:
      return "function";
    case napi_external:
      return "external";
    case napi_bigint:
      return "bigint";
  }
  return "value";
}

BindingError invalidArg(std::string reason) {
  return bindingError(napi_invalid_arg, std::move(reason));
}

constexpr std::string_view kReadFailed = "Failed to read the options";

}  // namespace

BindingResult<core::MergeOptions> readMergeOptions(napi_env env, napi_value value) {
  core::MergeOptions options;
  napi_valuetype type = napi_undefined;
  MORLIN_CHECK(napi_typeof(env, value, &type), kReadFailed);
  if (type == napi_undefined) return options;
  bool isArray = false;
  // Node-API reports an array as napi_object, so it takes this second check to refuse one.
  if (type == napi_object) MORLIN_CHECK(napi_is_array(env, value, &isArray), kReadFailed);
  if (type != napi_object || isArray) {
    return std::unexpected(invalidArg("Options must be an object, got " +
                                      std::string(isArray ? "an array" : typeName(type))));
  }

  // Own enumerable string keys: what a spread or Object.keys would see.
  napi_value keys = nullptr;
  MORLIN_CHECK(napi_get_all_property_names(
                   env, value, napi_key_own_only,
                   static_cast<napi_key_filter>(napi_key_enumerable | napi_key_skip_symbols),
                   napi_key_numbers_to_strings, &keys),
               kReadFailed);
  std::uint32_t count = 0;
  MORLIN_CHECK(napi_get_array_length(env, keys, &count), kReadFailed);
  for (std::uint32_t i = 0; i < count; ++i) {
    napi_value key = nullptr;
    MORLIN_CHECK(napi_get_element(env, keys, i, &key), kReadFailed);
    MORLIN_TRY_ASSIGN(const std::string name, readString(env, key));
    const OptionName* known = nullptr;
    for (const OptionName& option : kOptions) {
      if (option.name == name) known = &option;
    }
    // Checked before the value is read, so an unknown key is refused even when it is set to
    // undefined.
    if (known == nullptr) {
      return std::unexpected(
          invalidArg("Unknown option `" + name + "`; the options are " + knownNames()));
    }
    napi_value flag = nullptr;
    MORLIN_CHECK(napi_get_property(env, value, key, &flag), kReadFailed);
    napi_valuetype flagType = napi_undefined;
    MORLIN_CHECK(napi_typeof(env, flag, &flagType), kReadFailed);
    // An undefined flag keeps the member's default, as if the key had been left out.
    if (flagType == napi_undefined) continue;
    if (flagType != napi_boolean) {
      return std::unexpected(invalidArg("Option `" + name + "` must be a boolean, got " +
                                        std::string(typeName(flagType))));
    }
    bool on = false;
    MORLIN_CHECK(napi_get_value_bool(env, flag, &on), kReadFailed);
    options.*(known->flag) = on;
  }
  return options;
}

}  // namespace binding
