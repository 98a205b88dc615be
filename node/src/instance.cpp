#include "instance.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "receivers.h"
#include "share_registry.h"
#include "source_map_json.h"

namespace binding {

namespace {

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

// Runs on the JavaScript thread once the event loop has turned, or at the
// environment's teardown; the registry may have dropped the share already.
void finalizeInstance(napi_env env, void* data, void* /*hint*/) {
  const std::unique_ptr<ShareShell> shell(static_cast<ShareShell*>(data));
  if (shell->registry != nullptr) shell->registry->remove(env, *shell);
  // The wrap's reference is deleted here and only here, as Node-API requires.
  if (shell->wrapRef != nullptr) static_cast<void>(napi_delete_reference(env, shell->wrapRef));
}

// Native bytes not yet told to the host, by this thread's environment (each
// JavaScript thread runs one). Small maps are told in batches: one call per
// instance costs more than many a small merge, and the collector needs only
// the total, which stays within one batch of the truth.
constexpr std::int64_t kReportBatch = std::int64_t{1} << 20;
thread_local std::int64_t unreportedBytes = 0;

void reportBytes(napi_env env, std::int64_t change) {
  unreportedBytes += change;
  if (unreportedBytes < kReportBatch && unreportedBytes > -kReportBatch) return;
  std::int64_t total = 0;
  static_cast<void>(napi_adjust_external_memory(env, unreportedBytes, &total));
  unreportedBytes = 0;
}

// An instance's native object and what it told the host, in one block with
// the count of its shares.
struct AccountedMap {
  AccountedMap(napi_env env, JsSourceMap object, std::int64_t bytes)
      : native(std::move(object)), env(env), bytes(bytes) {
    reportBytes(env, bytes);
  }
  AccountedMap(const AccountedMap&) = delete;
  AccountedMap& operator=(const AccountedMap&) = delete;
  ~AccountedMap() { reportBytes(env, -bytes); }

  JsSourceMap native;
  napi_env env;
  std::int64_t bytes;
};

// The native memory an instance holds, reported to the host so that the
// collector weighs it: without this a loop of merges looks like a few bytes
// of JavaScript to it, however many maps it keeps alive.
NativeShare shareAccounted(napi_env env, JsSourceMap object, std::size_t heapBytes) {
  auto block =
      std::make_shared<AccountedMap>(env, std::move(object), static_cast<std::int64_t>(heapBytes));
  JsSourceMap* native = &block->native;
  return NativeShare(std::move(block), native);
}

// Below this many bytes of map, an instance holds its written text instead.
constexpr std::size_t kWrittenAtOnceBytes = 64 * 1024;

// The construct trap of the probe below: it hands back an object and leaves
// the target alone.
napi_value constructNothing(napi_env env, napi_callback_info /*info*/) {
  napi_value object = nullptr;
  static_cast<void>(napi_create_object(env, &object));
  return object;
}

void clearPendingException(napi_env env) {
  bool pending = false;
  napi_value exception = nullptr;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
    static_cast<void>(napi_get_and_clear_last_exception(env, &exception));
  }
}

// Whether `value` can be called with `new`, found without running any of its
// code: a proxy of it can be constructed only if it can, and constructing the
// proxy runs the proxy's trap, not the target. When the probe cannot tell, the
// answer is yes, which leaves the caller's exception as it was.
bool isConstructor(napi_env env, napi_value value) {
  napi_value global = nullptr;
  napi_value proxyClass = nullptr;
  napi_value handler = nullptr;
  napi_value trap = nullptr;
  napi_value probe = nullptr;
  const bool made = napi_get_global(env, &global) == napi_ok &&
                    napi_get_named_property(env, global, "Proxy", &proxyClass) == napi_ok &&
                    napi_create_object(env, &handler) == napi_ok &&
                    napi_create_function(env, "construct", NAPI_AUTO_LENGTH, constructNothing,
                                         nullptr, &trap) == napi_ok &&
                    napi_set_named_property(env, handler, "construct", trap) == napi_ok;
  napi_value args[] = {value, handler};
  if (!made || napi_new_instance(env, proxyClass, 2, args, &probe) != napi_ok) {
    clearPendingException(env);
    return true;
  }
  napi_value object = nullptr;
  const napi_status constructed = napi_new_instance(env, probe, 0, nullptr, &object);
  clearPendingException(env);
  return constructed != napi_pending_exception;
}

}  // namespace

void holdTextIfSmall(JsSourceMap& object) {
  if (object.json || object.map.heapBytes() >= kWrittenAtOnceBytes) return;
  // Written now, while the map is in the cache, and freed now, where the next
  // merge takes its memory again: a small map is written once anyway.
  object.json.emplace();
  core::writeSourceMapJson(object.map, object.extras, *object.json);
  object.map = {};
  object.extras = {};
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

BindingResult<napi_value> createInstance(napi_env env, napi_value constructor, JsSourceMap object,
                                         std::string_view method) {
  holdTextIfSmall(object);
  const std::size_t bytes = object.json ? object.json->capacity() : object.map.heapBytes();
  auto shell = std::make_unique<ShareShell>(
      ShareShell{shareAccounted(env, std::move(object), bytes), bytes});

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
  if (created == napi_pending_exception) {
    // A function that cannot be called with `new` (an arrow function, a method)
    // is refused as any other `this` that is no constructor: the host's own
    // error would name the call site, which mergeMapsAsync does not have.
    napi_value exception = nullptr;
    if (napi_get_and_clear_last_exception(env, &exception) != napi_ok || exception == nullptr) {
      return std::unexpected(bindingError(created, {}));
    }
    if (isConstructor(env, constructor)) {
      // A constructor that threw: its exception stays pending, for the caller.
      static_cast<void>(napi_throw(env, exception));
      return std::unexpected(bindingError(created, {}));
    }
    instance = nullptr;
  }

  const auto failed = [method] {
    return "Failed to initialize class `" + std::string(method) + "`";
  };
  // Any other failure of the construction leaves no object, which napi_wrap refuses.
  MORLIN_CHECK(napi_wrap(env, instance, shell.get(), finalizeInstance, nullptr, &shell->wrapRef),
               failed);
  // From here the instance owns the shell; finalizeInstance frees it.
  ShareShell& wrapped = *shell.release();
  if (ShareRegistry* registry = ShareRegistry::of(env)) registry->addWrapped(env, wrapped);
  // A registered instance is known by its registry (see unwrapShare); only one
  // that could not be registered carries the tag, which costs the host a
  // property of its own on every instance.
  if (wrapped.registry == nullptr) {
    MORLIN_CHECK(napi_type_tag_object(env, instance, &kInstanceTypeTag), failed);
  }
  return instance;
}

}  // namespace binding
