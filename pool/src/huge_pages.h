#pragma once

#include <cstddef>

namespace pool {

// Asks for huge pages behind a large buffer that is about to be written for
// the first time: the kernel then faults it in a 2 MiB page at a time instead
// of 4 KiB, which for the texts and arrays of a large merge is most of the
// cost of touching fresh memory. Only a hint, for buffers of kHugePageBytes
// (thresholds.h) or more, passed on to the system (platform.h): where it does
// not allow it, nothing changes. The buffer's memory still goes back to the
// system when it is freed.
void adviseHugePages(void* data, std::size_t bytes) noexcept;

}  // namespace pool
