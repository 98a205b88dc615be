#include "async_merge.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "conversions.h"
#include "errors.h"
#include "instance.h"
#include "merge.h"
#include "merge_maps.h"
#include "receivers.h"

namespace binding {

namespace {

// One pending call. The host's thread runs only `merge`, which touches no
// JavaScript; everything else happens on the calling thread.
struct PendingMerge {
  napi_async_work work = nullptr;
  napi_deferred deferred = nullptr;
  napi_ref constructor = nullptr;
  std::vector<core::MapText> texts;
  core::MergeOptions options;
  std::optional<core::ServiceResult<core::MergedMap>> merged;
  // A merge's result as its instance will hold it, a small one written here.
  std::optional<JsSourceMap> object;
  std::exception_ptr failure;

  void merge() noexcept {
    try {
      merged = core::mergeVlqMaps(std::move(texts), options);
      if (!merged->has_value()) return;
      object.emplace(JsSourceMap{std::move((*merged)->map), std::move((*merged)->extras)});
      holdTextIfSmall(*object);
    } catch (...) {
      failure = std::current_exception();
    }
  }
};

void execute(napi_env /*env*/, void* data) {
  static_cast<PendingMerge*>(data)->merge();
}

// The value the promise settles with; `resolved` says how.
napi_value settlement(napi_env env, PendingMerge& call, bool& resolved) {
  resolved = false;
  if (call.failure) return exceptionValue(env, call.failure);
  if (!call.merged->has_value()) return errorValue(env, fromServiceError(call.merged->error()));
  napi_value constructor = nullptr;
  if (napi_get_reference_value(env, call.constructor, &constructor) != napi_ok) {
    return errorValue(
        env, bindingError(napi_generic_failure, "Failed to initialize class `mergeMapsAsync`"));
  }
  auto instance = createInstance(env, constructor, std::move(*call.object), "mergeMapsAsync");
  if (instance) {
    resolved = true;
    return *instance;
  }
  // The constructor's own exception, as mergeMaps would throw it.
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
    napi_value exception = nullptr;
    if (napi_get_and_clear_last_exception(env, &exception) == napi_ok) return exception;
  }
  return errorValue(env, instance.error());
}

void complete(napi_env env, napi_status status, void* data) {
  const std::unique_ptr<PendingMerge> call(static_cast<PendingMerge*>(data));
  // The host is going away (a worker that ends with calls pending): there is
  // no JavaScript left to settle with, only memory to free.
  if (status == napi_ok) {
    try {
      bool resolved = false;
      napi_value value = settlement(env, *call, resolved);
      if (value != nullptr) {
        static_cast<void>(resolved ? napi_resolve_deferred(env, call->deferred, value)
                                   : napi_reject_deferred(env, call->deferred, value));
      }
    } catch (...) {
      napi_value value = exceptionValue(env, std::current_exception());
      if (value != nullptr) static_cast<void>(napi_reject_deferred(env, call->deferred, value));
    }
  }
  static_cast<void>(napi_delete_reference(env, call->constructor));
  static_cast<void>(napi_delete_async_work(env, call->work));
}

// Queues the merge of the call's texts; the promise is made first, so that
// every later failure can reject it.
BindingResult<void> start(napi_env env, napi_callback_info info, PendingMerge& pending) {
  constexpr std::string_view failed = "Failed to start `mergeMapsAsync`";
  MORLIN_TRY_ASSIGN(const auto call, readCallInfo<2>(env, info));
  MORLIN_TRY_ASSIGN(auto read,
                    readMergeArguments(env, call.args[0], call.args[1], TextBytes::Copied));
  pending.texts = std::move(read.texts);
  pending.options = read.options;
  napi_value name = nullptr;
  MORLIN_CHECK(napi_create_string_utf8(env, "mergeMapsAsync", NAPI_AUTO_LENGTH, &name), failed);
  MORLIN_CHECK(napi_create_reference(env, call.thisValue, 1, &pending.constructor), failed);
  MORLIN_CHECK(
      napi_create_async_work(env, nullptr, name, execute, complete, &pending, &pending.work),
      failed);
  MORLIN_CHECK(napi_queue_async_work(env, pending.work), failed);
  return {};
}

}  // namespace

napi_value mergeMapsAsync(napi_env env, napi_callback_info info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    auto pending = std::make_unique<PendingMerge>();
    napi_value promise = nullptr;
    MORLIN_CHECK(napi_create_promise(env, &pending->deferred, &promise),
                 "Failed to start `mergeMapsAsync`");
    const auto started = start(env, info, *pending);
    if (started) {
      // From here `complete` owns the call.
      static_cast<void>(pending.release());
      return promise;
    }
    // A failure before the merge rejects as one during it does; an exception
    // that JavaScript threw (a getter of the array) is the rejection itself.
    napi_value reason = nullptr;
    bool pendingException = false;
    if (napi_is_exception_pending(env, &pendingException) == napi_ok && pendingException) {
      static_cast<void>(napi_get_and_clear_last_exception(env, &reason));
    } else {
      reason = errorValue(env, started.error());
    }
    if (reason != nullptr) static_cast<void>(napi_reject_deferred(env, pending->deferred, reason));
    if (pending->constructor != nullptr) {
      static_cast<void>(napi_delete_reference(env, pending->constructor));
    }
    if (pending->work != nullptr) static_cast<void>(napi_delete_async_work(env, pending->work));
    return promise;
  });
}

}  // namespace binding
