#include "share_registry.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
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

std::size_t ShareRegistry::ShellIndex::home(const void* shell) const noexcept {
  // Fibonacci hashing of the address; its low bits are those of the
  // allocator's alignment, the same in every shell.
  const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(shell));
  const int shift = 64 - std::countr_zero(slots_.size());
  return static_cast<std::size_t>((bits * 0x9e3779b97f4a7c15ULL) >> shift);
}

bool ShareRegistry::ShellIndex::contains(const void* shell) const noexcept {
  if (size_ == 0 || shell == nullptr) return false;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = home(shell);; i = (i + 1) & mask) {
    if (slots_[i] == shell) return true;
    if (slots_[i] == nullptr) return false;
  }
}

bool ShareRegistry::ShellIndex::grow() noexcept {
  std::vector<const void*> old;
  try {
    old.assign(std::max<std::size_t>(64, 2 * slots_.size()), nullptr);
  } catch (...) {
    return false;
  }
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const void* shell : old) {
    if (shell == nullptr) continue;
    std::size_t i = home(shell);
    while (slots_[i] != nullptr) i = (i + 1) & mask;
    slots_[i] = shell;
  }
  return true;
}

bool ShareRegistry::ShellIndex::insert(const ShareShell* shell) noexcept {
  if (2 * (size_ + 1) > slots_.size() && !grow()) return false;
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = home(shell);
  while (slots_[i] != nullptr) i = (i + 1) & mask;
  slots_[i] = shell;
  size_ += 1;
  return true;
}

void ShareRegistry::ShellIndex::erase(const ShareShell* shell) noexcept {
  if (size_ == 0) return;
  const std::size_t mask = slots_.size() - 1;
  std::size_t hole = home(shell);
  for (; slots_[hole] != shell; hole = (hole + 1) & mask) {
    if (slots_[hole] == nullptr) return;
  }
  slots_[hole] = nullptr;
  size_ -= 1;
  // Later shells of the same run move back into the hole when their home is
  // not between it and where they are, so that no lookup stops short of them.
  for (std::size_t next = (hole + 1) & mask; slots_[next] != nullptr; next = (next + 1) & mask) {
    const std::size_t want = home(slots_[next]);
    const bool stays = hole <= next ? (hole < want && want <= next) : (hole < want || want <= next);
    if (stays) continue;
    slots_[hole] = slots_[next];
    slots_[next] = nullptr;
    hole = next;
  }
}

void ShareRegistry::ShellIndex::clear() noexcept {
  std::fill(slots_.begin(), slots_.end(), nullptr);
  size_ = 0;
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
  push(env, Entry{ref, &shell}, /*instance=*/false);
  if (shell.registry == nullptr) static_cast<void>(napi_delete_reference(env, ref));
}

void ShareRegistry::addWrapped(napi_env env, ShareShell& shell) noexcept {
  if (shell.wrapRef != nullptr) push(env, Entry{shell.wrapRef, &shell}, /*instance=*/true);
}

void ShareRegistry::push(napi_env env, Entry entry, bool instance) noexcept {
  ShareShell& shell = *entry.shell;
  bytesSinceSweep_ += shell.bytes;
  addedSinceSweep_ += 1;
  if (sweepDue()) sweep(env);
  // An instance is registered in both or in neither: one registered is known
  // by its index alone.
  if (instance && !instances_.insert(&shell)) return;
  try {
    entries_.push_back(entry);
  } catch (...) {
    if (instance) instances_.erase(&shell);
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

void ShareRegistry::erase(napi_env env, std::size_t slot) noexcept {
  Entry& entry = entries_[slot];
  entry.shell->registry = nullptr;
  if (entry.ref != entry.shell->wrapRef) {
    static_cast<void>(napi_delete_reference(env, entry.ref));
  } else {
    instances_.erase(entry.shell);
  }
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

void ShareRegistry::close(napi_env env) noexcept {
  while (!entries_.empty()) erase(env, entries_.size() - 1);
  instances_.clear();
  registeredBytes_ = 0;
}

}  // namespace binding
