#pragma once

#include <cstddef>

#include "platform.h"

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
  if (bytes < kHugePageBytes) return;
  platform::adviseHugePages(data, bytes);
}

}  // namespace sourcemap::memory
