// Values as other native code makes them: externals and a wrapped object whose
// data this module does not own, too short or absent, so reading any of them
// as the module's own data would be a fault.
#include <node_api.h>

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

void freeBuffer(napi_env /*env*/, void* data, void* /*hint*/) {
  delete[] static_cast<std::uint8_t*>(data);
}

napi_value nullExternal(napi_env env, napi_callback_info /*info*/) {
  napi_value external = nullptr;
  napi_create_external(env, nullptr, nullptr, nullptr, &external);
  return external;
}

napi_value shortExternal(napi_env env, napi_callback_info /*info*/) {
  auto* buffer = new std::uint8_t[4]{1, 2, 3, 4};
  napi_value external = nullptr;
  if (napi_create_external(env, buffer, freeBuffer, nullptr, &external) != napi_ok) {
    delete[] buffer;
  }
  return external;
}

// Wraps four bytes into the given object, if nothing is wrapped into it yet.
napi_value wrapFourBytes(napi_env env, napi_callback_info info) {
  std::size_t count = 1;
  napi_value object = nullptr;
  napi_get_cb_info(env, info, &count, &object, nullptr, nullptr);
  auto* buffer = new std::uint8_t[4]{1, 2, 3, 4};
  if (napi_wrap(env, object, buffer, freeBuffer, nullptr, nullptr) != napi_ok) delete[] buffer;
  return object;
}

}  // namespace

extern "C" NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  const napi_property_descriptor properties[] = {
      {"nullExternal", nullptr, nullExternal, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"shortExternal", nullptr, shortExternal, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"wrapFourBytes", nullptr, wrapFourBytes, nullptr, nullptr, nullptr, napi_default, nullptr},
  };
  napi_define_properties(env, exports, std::size(properties), properties);
  return exports;
}
