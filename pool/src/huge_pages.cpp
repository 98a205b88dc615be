/*
 * Filters by size alone: 4 MiB is passed on, one byte less is not.
 */
#include "huge_pages.h"

#include "platform.h"
#include "thresholds.h"

namespace pool {

void adviseHugePages(void* data, std::size_t bytes) noexcept {
  if (bytes < kHugePageBytes) return;
  platform::adviseHugePages(data, bytes);
}

}  // namespace pool
