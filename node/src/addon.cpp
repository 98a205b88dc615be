#include <node_api.h>

#include <string_view>
#include <vector>

#include "async_merge.h"
#include "errors.h"
#include "external_handle.h"
#include "instance.h"
#include "instance_methods.h"
#include "merge_maps.h"
#include "platform.h"
#include "remap_binding.h"
#include "share_registry.h"

namespace binding {

namespace {

// A literal, so data() also serves where a NUL-terminated name is needed.
constexpr std::string_view kClassName = "SourceMap";

constexpr napi_property_descriptor method(const char* name, napi_callback callback,
                                          napi_property_attributes attributes) {
  return {name, nullptr, callback, nullptr, nullptr, nullptr, attributes, nullptr};
}

// The class, in the order its properties are defined.
const napi_property_descriptor kClassTable[] = {
    method("mergeMaps", mergeMaps, napi_static),
    method("mergeMapsAsync", mergeMapsAsync, napi_static),
    method("newFromExternalSourcemap", newFromExternalSourcemap, napi_static),
    method("toComment", toComment, napi_default),
    method("toExternalSourcemap", toExternalSourcemap, napi_default),
    method("toMap", toMap, napi_default),
    method("toString", toString, napi_default),
    method("toUrl", toUrl, napi_default),
};

// The class's properties as named functions. Instance methods are defined on
// the prototype by hand rather than by napi_define_class, which would give them
// a receiver check of the host's own: `this` values that are not instances
// must reach the method, to be refused with its own message and code.
BindingResult<napi_value> defineClass(napi_env env, std::string_view failed) {
  std::vector<napi_property_descriptor> statics;
  std::vector<napi_property_descriptor> prototype;
  for (const napi_property_descriptor& row : kClassTable) {
    napi_value function = nullptr;
    MORLIN_CHECK(
        napi_create_function(env, row.utf8name, NAPI_AUTO_LENGTH, row.method, nullptr, &function),
        failed);
    napi_property_descriptor property = row;
    property.method = nullptr;
    property.value = function;
    ((row.attributes & napi_static) ? statics : prototype).push_back(property);
  }

  napi_value sourceMapClass = nullptr;
  napi_value prototypeObject = nullptr;
  MORLIN_CHECK(napi_define_class(env, kClassName.data(), kClassName.size(), defaultConstructor,
                                 nullptr, statics.size(), statics.data(), &sourceMapClass),
               failed);
  MORLIN_CHECK(napi_get_named_property(env, sourceMapClass, "prototype", &prototypeObject), failed);
  MORLIN_CHECK(napi_define_properties(env, prototypeObject, prototype.size(), prototype.data()),
               failed);
  return sourceMapClass;
}

napi_value registerModule(napi_env env, napi_value exports) {
  constexpr std::string_view failed =
      "Failed to register class `SourceMap` generate by struct `SourceMap`";
  // Without its registry the module still works: instances are then freed by
  // their finalizers alone.
  static_cast<void>(ShareRegistry::install(env));
  const auto registered = [&]() -> BindingResult<void> {
    MORLIN_TRY_ASSIGN(napi_value sourceMapClass, defineClass(env, failed));
    MORLIN_TRY(attachRemapping(env, sourceMapClass));
    MORLIN_CHECK(napi_set_named_property(env, exports, kClassName.data(), sourceMapClass), failed);
    return {};
  }();
  // The host gets its exports object back in every case.
  if (!registered) throwError(env, registered.error());
  return exports;
}

}  // namespace

}  // namespace binding

extern "C" {

NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  // Never unloaded: see node/CMakeLists.txt.
  static_cast<void>(platform::keepLoaded());
  return binding::registerModule(env, exports);
}

}  // extern "C"
