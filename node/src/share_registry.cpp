/*
 * Tracks the objects that hold native shares and drops the share of each collected one without
 * waiting for its finalizer. Both ways of adding an entry end in push, which may first sweep; a
 * successful push records the registry and slot in the shell, so that remove can find the entry
 * directly. Entries are unordered, and removal fills the gap with the last one.
 */
#include "share_registry.h"

#include <algorithm>
#include <cstddef>
#include <memory>

namespace binding {

namespace {

// Below these, sweeps would come often for little: a sweep reads every entry.
constexpr std::size_t kSweepBytes = std::size_t{64} << 20;
constexpr std::size_t kSweepCount = 16384;

// Each value read in a sweep takes a handle; they are let go of in batches,
// not held until the call returns.
constexpr std::size_t kReadsPerScope = 1024;

void finalizeRegistry(napi_env env, void* data, void* /*hint*/) {
  const std::unique_ptr<ShareRegistry> registry(static_cast<ShareRegistry*>(data));
  registry->close(env);
}

}  // namespace

ShareRegistry* ShareRegistry::of(napi_env env) {
  void* data = nullptr;
  if (napi_get_instance_data(env, &data) != napi_ok) return nullptr;
  return static_cast<ShareRegistry*>(data);
}

napi_status ShareRegistry::install(napi_env env) {
  auto registry = std::make_unique<ShareRegistry>();
  const napi_status status = napi_set_instance_data(env, registry.get(), finalizeRegistry, nullptr);
  // From here the environment owns it.
  if (status == napi_ok) static_cast<void>(registry.release());
  return status;
}

bool ShareRegistry::sweepDue() const {
  // With 200 MiB left after a sweep, the next waits for more than 200 MiB of additions; with 10
  // MiB left, the 64 MiB floor applies.
  return bytesSinceSweep_ > std::max(kSweepBytes, bytesAfterSweep_) ||
         addedSinceSweep_ > std::max(kSweepCount, countAfterSweep_);
}

void ShareRegistry::add(napi_env env, napi_value object, ShareShell& shell) noexcept {
  napi_ref ref = nullptr;
  if (napi_create_reference(env, object, 0, &ref) != napi_ok) return;
  push(env, Entry{ref, &shell});
  // A null registry here means that push could not store the entry, so nothing else would delete
  // the reference.
  if (shell.registry == nullptr) static_cast<void>(napi_delete_reference(env, ref));
}

void ShareRegistry::addWrapped(napi_env env, ShareShell& shell) noexcept {
  if (shell.wrapRef != nullptr) push(env, Entry{shell.wrapRef, &shell});
}

void ShareRegistry::push(napi_env env, Entry entry) noexcept {
  ShareShell& shell = *entry.shell;
  bytesSinceSweep_ += shell.bytes;
  addedSinceSweep_ += 1;
  // The sweep comes before the entry is stored, so the new shell is never examined by it.
  if (sweepDue()) sweep(env);
  try {
    entries_.push_back(entry);
  } catch (...) {
    return;
  }
  shell.registry = this;
  shell.slot = entries_.size() - 1;
  registeredBytes_ += shell.bytes;
}

void ShareRegistry::remove(napi_env env, ShareShell& shell) noexcept {
  registeredBytes_ -= shell.bytes;
  erase(env, shell.slot);
  bytesAfterSweep_ = std::min(bytesAfterSweep_, registeredBytes_);
  countAfterSweep_ = std::min(countAfterSweep_, entries_.size());
}

// Leaves registeredBytes_ to the caller. Erasing slot 1 of 5 moves the entry from slot 4 there and
// updates its shell's slot.
void ShareRegistry::erase(napi_env env, std::size_t slot) noexcept {
  Entry& entry = entries_[slot];
  entry.shell->registry = nullptr;
  if (entry.ref != entry.shell->wrapRef) static_cast<void>(napi_delete_reference(env, entry.ref));
  if (slot + 1 != entries_.size()) {
    entry = entries_.back();
    entry.shell->slot = slot;
  }
  entries_.pop_back();
}

void ShareRegistry::sweep(napi_env env) noexcept {
  napi_handle_scope scope = nullptr;
  std::size_t reads = 0;
  for (std::size_t slot = 0; slot < entries_.size();) {
    if (reads++ % kReadsPerScope == 0) {
      if (scope != nullptr) static_cast<void>(napi_close_handle_scope(env, scope));
      if (napi_open_handle_scope(env, &scope) != napi_ok) scope = nullptr;
    }
    napi_value object = nullptr;
    // A failed read counts as live, so the share is kept.
    if (napi_get_reference_value(env, entries_[slot].ref, &object) != napi_ok ||
        object != nullptr) {
      // Only a kept entry advances the slot: after an erase, the same slot holds an unread entry.
      slot += 1;
      continue;
    }
    // The object is gone: only its own share goes, live instances and handles
    // may hold others of the same map.
    ShareShell& shell = *entries_[slot].shell;
    // The shell is reached before erase, which overwrites or pops the entry.
    registeredBytes_ -= shell.bytes;
    erase(env, slot);
    shell.share.reset();
  }
  if (scope != nullptr) static_cast<void>(napi_close_handle_scope(env, scope));
  bytesSinceSweep_ = 0;
  addedSinceSweep_ = 0;
  bytesAfterSweep_ = registeredBytes_;
  countAfterSweep_ = entries_.size();
}

// Erasing from the back moves no entries.
void ShareRegistry::close(napi_env env) noexcept {
  while (!entries_.empty()) erase(env, entries_.size() - 1);
  registeredBytes_ = 0;
}

}  // namespace binding
