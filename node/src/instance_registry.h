#pragma once

#include <node_api.h>

#include <cstddef>
#include <vector>

#include "instance.h"

namespace binding {

class InstanceRegistry;

// What napi_wrap holds for an instance. Node.js runs the wrap's finalizer only
// once the event loop turns, so a synchronous loop of merges would keep every
// dead instance's map until it ends; a sweep of the registry drops the share
// as soon as the collector has freed the object, and the finalizer then frees
// only this shell.
struct InstanceShell {
  NativeShare share;
  // The share's bytes as told to the host.
  std::size_t bytes = 0;
  // Null once no registry holds the shell: never registered, swept, or the
  // environment's registry gone first at its teardown.
  InstanceRegistry* registry = nullptr;
  std::size_t slot = 0;
};

// The live instances of one environment, each held by a weak reference, which
// reads null once the collector has freed its object, before any finalizer has
// run. Used only on that environment's JavaScript thread.
class InstanceRegistry {
 public:
  InstanceRegistry() = default;
  InstanceRegistry(const InstanceRegistry&) = delete;
  InstanceRegistry& operator=(const InstanceRegistry&) = delete;

  // Registers a wrapped instance, sweeping first once enough was made since the
  // last sweep. A shell that cannot be registered is freed by its finalizer alone.
  void add(napi_env env, napi_value object, InstanceShell& shell) noexcept;
  // For the wrap's finalizer of a shell still registered.
  void remove(napi_env env, InstanceShell& shell) noexcept;
  // At the environment's teardown: lets go of every shell left, whose own
  // finalizers free them, and of every reference.
  void close(napi_env env) noexcept;

  // The registry of `env`, or null where none could be set up.
  static InstanceRegistry* of(napi_env env);
  // Sets up the registry of `env`, once, when the module is loaded there.
  static napi_status install(napi_env env);

 private:
  struct Entry {
    napi_ref ref = nullptr;
    InstanceShell* shell = nullptr;
  };

  bool sweepDue() const;
  void sweep(napi_env env) noexcept;
  void erase(napi_env env, std::size_t slot) noexcept;

  std::vector<Entry> entries_;
  std::size_t registeredBytes_ = 0;
  // Made since the last sweep.
  std::size_t bytesSinceSweep_ = 0;
  std::size_t addedSinceSweep_ = 0;
  // Left after the last sweep, lowered as finalizers remove entries, so that
  // the next sweep waits for about as much again: its cost stays proportional
  // to what was made, and the peak within a small multiple of what is live.
  std::size_t bytesAfterSweep_ = 0;
  std::size_t countAfterSweep_ = 0;
};

}  // namespace binding
