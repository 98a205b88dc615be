#include "addon.h"

#include <node_api.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "async_merge.h"
#include "conversions.h"
#include "data_url.h"
#include "external_handle.h"
#include "instance.h"
#include "instance_registry.h"
#include "merge.h"
#include "options.h"
#include "platform.h"
#include "receivers.h"
#include "source_map_json.h"

namespace binding {

namespace {

// A literal, so data() also serves where a NUL-terminated name is needed.
constexpr std::string_view kClassName = "SourceMap";

// The constructor that createInstance is running, set only for that call, so
// that the default constructor lets that one construction through: the one
// whose new.target it is. Any other `new` (of SourceMap inside a subclass
// constructor, say) is refused as always. Each JavaScript thread has its own,
// as each runs its own environment.
thread_local napi_value creatingConstructor = nullptr;

bool isCreatingInstance(napi_env env, napi_callback_info info) {
  if (creatingConstructor == nullptr) return false;
  napi_value newTarget = nullptr;
  bool same = false;
  return napi_get_new_target(env, info, &newTarget) == napi_ok && newTarget != nullptr &&
         napi_strict_equals(env, newTarget, creatingConstructor, &same) == napi_ok && same;
}

napi_value defaultConstructor(napi_env env, napi_callback_info info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    if (!isCreatingInstance(env, info)) {
      return std::unexpected(BindingError{statusNumber(napi_generic_failure),
                                          "Class contains no `constructor`, can not new it!",
                                          /*coded=*/false,
                                          {}});
    }
    // Null lets the host hand out the object it allocated for the call.
    return nullptr;
  });
}

// Runs on the JavaScript thread once the event loop has turned, or at the
// environment's teardown; the registry may have dropped the share already.
void finalizeInstance(napi_env env, void* data, void* /*hint*/) {
  const std::unique_ptr<InstanceShell> shell(static_cast<InstanceShell*>(data));
  if (shell->registry != nullptr) shell->registry->remove(env, *shell);
}

// The native memory an instance holds, reported to the host so that the
// collector weighs it: without this a loop of merges looks like a few bytes
// of JavaScript to it, however many maps it keeps alive.
NativeShare shareAccounted(napi_env env, JsSourceMap object, std::size_t heapBytes) {
  const auto bytes = static_cast<std::int64_t>(heapBytes);
  std::int64_t total = 0;
  static_cast<void>(napi_adjust_external_memory(env, bytes, &total));
  return NativeShare(new JsSourceMap(std::move(object)), [env, bytes](JsSourceMap* native) {
    delete native;
    std::int64_t left = 0;
    static_cast<void>(napi_adjust_external_memory(env, -bytes, &left));
  });
}

napi_value mergeMaps(napi_env env, napi_callback_info info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    MORLIN_TRY_ASSIGN(const auto call, readCallInfo<2>(env, info));
    // The options first: reading them may run JavaScript, which must not run
    // once the texts' bytes are borrowed.
    MORLIN_TRY_ASSIGN(const auto options, readMergeOptions(env, call.args[1]));
    MORLIN_TRY_ASSIGN(auto texts, readTexts(env, call.args[0], TextBytes::Borrowed));
    auto merged = core::mergeVlqMaps(std::move(texts), options);
    if (!merged) return std::unexpected(fromServiceError(merged.error()));
    return createInstance(env, call.thisValue,
                          JsSourceMap{std::move(merged->map), std::move(merged->extras)},
                          "mergeMaps");
  });
}

napi_value toComment(napi_env env, napi_callback_info info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    MORLIN_TRY_ASSIGN(const auto call, readCallInfo<0>(env, info));
    MORLIN_TRY(unwrapShared(env, call.thisValue));
    return makeUndefined(env);
  });
}

napi_value toMap(napi_env env, napi_callback_info info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    MORLIN_TRY_ASSIGN(const auto call, readCallInfo<0>(env, info));
    MORLIN_TRY(unwrapExclusive(env, call.thisValue));
    return makeUndefined(env);
  });
}

// The JSON text of the object's map; nothing of it is kept after the call.
std::string writeJson(JsSourceMap& object) {
  return core::writeSourceMapJson(object.map, object.extras);
}

napi_value toString(napi_env env, napi_callback_info info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    MORLIN_TRY_ASSIGN(const auto call, readCallInfo<0>(env, info));
    MORLIN_TRY_ASSIGN(JsSourceMap * object, unwrapExclusive(env, call.thisValue));
    return makeString(env, writeJson(*object));
  });
}

napi_value toUrl(napi_env env, napi_callback_info info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    MORLIN_TRY_ASSIGN(const auto call, readCallInfo<0>(env, info));
    MORLIN_TRY_ASSIGN(JsSourceMap * object, unwrapExclusive(env, call.thisValue));
    return makeString(env, core::toDataUrl(writeJson(*object)));
  });
}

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
  static_cast<void>(InstanceRegistry::install(env));
  const auto registered = [&]() -> BindingResult<void> {
    MORLIN_TRY_ASSIGN(napi_value sourceMapClass, defineClass(env, failed));
    MORLIN_CHECK(napi_set_named_property(env, exports, kClassName.data(), sourceMapClass), failed);
    return {};
  }();
  // The host gets its exports object back in every case.
  if (!registered) throwError(env, registered.error());
  return exports;
}

}  // namespace

BindingResult<napi_value> createInstance(napi_env env, napi_value constructor, JsSourceMap object,
                                         std::string_view method) {
  const std::size_t bytes = object.map.heapBytes();
  auto shell = std::make_unique<InstanceShell>(
      InstanceShell{shareAccounted(env, std::move(object), bytes), bytes});

  napi_value instance = nullptr;
  napi_status created = napi_ok;
  {
    // Restores rather than clears, so that a constructor which itself creates an
    // instance does not lock out its own base-class call.
    const napi_value outer = creatingConstructor;
    creatingConstructor = constructor;
    created = napi_new_instance(env, constructor, 0, nullptr, &instance);
    creatingConstructor = outer;
  }
  // A constructor that threw leaves its exception pending, for the caller.
  if (created == napi_pending_exception) return std::unexpected(bindingError(created, {}));

  const auto failed = [method] {
    return "Failed to initialize class `" + std::string(method) + "`";
  };
  // Any other failure of the construction leaves no object, which napi_wrap refuses.
  MORLIN_CHECK(napi_wrap(env, instance, shell.get(), finalizeInstance, nullptr, nullptr), failed);
  // From here the instance owns the shell; finalizeInstance frees it.
  InstanceShell& wrapped = *shell.release();
  if (InstanceRegistry* registry = InstanceRegistry::of(env)) registry->add(env, instance, wrapped);
  MORLIN_CHECK(napi_type_tag_object(env, instance, &kInstanceTypeTag), failed);
  return instance;
}

}  // namespace binding

extern "C" {

NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  // Never unloaded: see node/CMakeLists.txt.
  static_cast<void>(platform::keepLoaded());
  return binding::registerModule(env, exports);
}

}  // extern "C"
