#pragma once

#include <node_api.h>

#include <cstddef>
#include <vector>

#include "instance.h"

namespace binding {

class ShareRegistry;

// What napi_wrap holds for an instance, and the data of an external handle:
// a share of a native object. Node.js runs the finalizers of wraps and
// externals only once the event loop turns, so a synchronous loop of merges
// would keep every dead instance's and handle's map until it ends; a sweep of
// the registry drops the share as soon as the collector has freed the object,
// and the finalizer then frees only this shell.
struct ShareShell {
  NativeShare share;
  // The bytes that this shell's object brought: an instance's map as told to
  // the host; none for a handle, whose map came with its instance.
  std::size_t bytes = 0;
  // Null once no registry holds the shell: never registered, swept, or the
  // environment's registry gone first at its teardown.
  ShareRegistry* registry = nullptr;
  std::size_t slot = 0;
  // An instance's reference from napi_wrap, which the registry reads but never
  // deletes: only the wrap's finalizer may, or it would never run.
  napi_ref wrapRef = nullptr;
};

// The live instances and handles of one environment, each held by a weak
// reference, which reads null once the collector has freed its object, before
// any finalizer has run. Used only on that environment's JavaScript thread.
class ShareRegistry {
 public:
  ShareRegistry() = default;
  ShareRegistry(const ShareRegistry&) = delete;
  ShareRegistry& operator=(const ShareRegistry&) = delete;

  // Registers a wrapped instance or a handle, sweeping first once enough was
  // made since the last sweep. A shell that cannot be registered is freed by its
  // finalizer alone.
  void add(napi_env env, napi_value object, ShareShell& shell) noexcept;
  // Registers a wrapped instance through the reference its wrap returned, so
  // that it needs no weak reference of its own.
  void addWrapped(napi_env env, ShareShell& shell) noexcept;
  // For the finalizer of a shell still registered.
  void remove(napi_env env, ShareShell& shell) noexcept;
  // Whether `data`, as napi_unwrap handed it back, is the shell of an instance
  // registered here. The pointer is only compared, never read: it may be what
  // another module wrapped into the object.
  bool holdsInstance(const void* data) const noexcept { return instances_.contains(data); }
  // At the environment's teardown: lets go of every shell left, whose own
  // finalizers free them, and of every reference.
  void close(napi_env env) noexcept;

  // The registry of `env`, or null where none could be set up.
  static ShareRegistry* of(napi_env env);
  // Sets up the registry of `env`, once, when the module is loaded there.
  static napi_status install(napi_env env);

 private:
  struct Entry {
    napi_ref ref = nullptr;
    ShareShell* shell = nullptr;
  };

  // The shells of the registered instances, found by address: open addressing
  // with linear probing, at most half full, so that a lookup reads a slot or
  // two and a registration allocates nothing but an occasional doubling.
  class ShellIndex {
   public:
    bool contains(const void* shell) const noexcept;
    // False when the room to grow cannot be had; the shell is then not added.
    bool insert(const ShareShell* shell) noexcept;
    void erase(const ShareShell* shell) noexcept;
    void clear() noexcept;

   private:
    std::size_t home(const void* shell) const noexcept;
    bool grow() noexcept;

    std::vector<const void*> slots_;
    std::size_t size_ = 0;
  };

  void push(napi_env env, Entry entry, bool instance) noexcept;

  bool sweepDue() const;
  void sweep(napi_env env) noexcept;
  void erase(napi_env env, std::size_t slot) noexcept;

  std::vector<Entry> entries_;
  ShellIndex instances_;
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
