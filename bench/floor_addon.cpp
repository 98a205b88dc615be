// The least a drop-in must do natively for one small chain through Node-API,
// for bench/remapping_parts.mjs: floor(texts, length) reads each text of the
// array as the module reads a small string (its length in code units, then one
// pass of UTF-8 into room kept from call to call) and gives back an array
// holding a new string of `length` bytes, as long as the merged text. No
// merge is done: a merge through Node-API costs at least this.
#include <node_api.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

napi_value floor(napi_env env, napi_callback_info info) {
  std::size_t argc = 2;
  std::array<napi_value, 2> args{};
  napi_value result = nullptr;
  if (napi_get_cb_info(env, info, &argc, args.data(), nullptr, nullptr) != napi_ok || argc < 2) {
    return result;
  }
  std::uint32_t count = 0;
  if (napi_get_array_length(env, args[0], &count) != napi_ok) return result;
  thread_local std::array<std::string, 8> room;
  for (std::uint32_t i = 0; i < count && i < room.size(); ++i) {
    napi_value text = nullptr;
    std::size_t units = 0;
    std::size_t written = 0;
    if (napi_get_element(env, args[0], i, &text) != napi_ok ||
        napi_get_value_string_utf16(env, text, nullptr, 0, &units) != napi_ok) {
      return result;
    }
    room[i].resize(3 * units + 1);
    if (napi_get_value_string_utf8(env, text, room[i].data(), room[i].size(), &written) !=
        napi_ok) {
      return result;
    }
  }
  std::uint32_t length = 0;
  if (napi_get_value_uint32(env, args[1], &length) != napi_ok) return result;
  thread_local std::string merged;
  merged.assign(length, 'A');
  napi_value text = nullptr;
  if (napi_create_string_latin1(env, merged.data(), merged.size(), &text) != napi_ok ||
      napi_create_array_with_length(env, 1, &result) != napi_ok ||
      napi_set_element(env, result, 0, text) != napi_ok) {
    return nullptr;
  }
  return result;
}

napi_value init(napi_env env, napi_value exports) {
  napi_value function = nullptr;
  if (napi_create_function(env, "floor", NAPI_AUTO_LENGTH, floor, nullptr, &function) == napi_ok) {
    static_cast<void>(napi_set_named_property(env, exports, "floor", function));
  }
  return exports;
}

}  // namespace

NAPI_MODULE(NODE_GYP_MODULE_NAME, init)
