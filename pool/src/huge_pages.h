#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace sourcemap::memory {

// Buffers of this size or more are worth huge pages.
inline constexpr std::size_t kHugePageBytes = std::size_t{4} << 20;

// Asks for huge pages behind a large buffer that is about to be written for
// the first time: the kernel then faults it in a 2 MiB page at a time instead
// of 4 KiB, which for the texts and arrays of a large merge is most of the
// cost of touching fresh memory. Only a hint: where the system does not allow
// it, nothing changes. The buffer's memory still goes back to the system when
// it is freed.
inline void adviseHugePages(void* data, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
  if (bytes < kHugePageBytes) return;
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (at + page - 1) / page * page;
  const std::uintptr_t end = (at + bytes) / page * page;
  if (end > begin) {
    static_cast<void>(madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE));
  }
#endif
}

}  // namespace sourcemap::memory
