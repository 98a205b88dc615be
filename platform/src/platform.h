#pragma once

#include <cstddef>

// The calls that differ between operating systems, each with what stands in
// for it where the call does not exist. Nothing else in the module includes a
// system header of its own; everything above this unit stays portable C++.
namespace platform {

// Fills `bytes` bytes at `out` from the system's random source: getrandom on
// Linux, arc4random_buf on macOS and the BSDs, BCryptGenRandom on Windows.
// False when the source fails or there is none, and `out` may then be partly
// filled: the caller decides what to do without.
bool fillRandom(void* out, std::size_t bytes) noexcept;

// Asks the kernel for huge pages behind the whole pages of a buffer about to be
// written for the first time (madvise MADV_HUGEPAGE on Linux). Only a hint:
// elsewhere, or where the kernel does not allow it, nothing changes.
void adviseHugePages(void* data, std::size_t bytes) noexcept;

// The address of a function exported by the process that loaded the module
// (the Node.js host), or null when it has none of that name: dlsym with
// RTLD_DEFAULT on POSIX, GetProcAddress on the host executable on Windows.
// Lets the module use newer host functions where they exist and still load
// where they do not.
void* findHostFunction(const char* name) noexcept;

// Keeps the shared library that holds this code loaded until the process
// ends, whoever unloads it: the handle is made undeletable (dlopen with
// RTLD_NODELETE on POSIX, GetModuleHandleEx with the pin flag on Windows).
// On Linux the module is also linked with -z nodelete. False when the
// library could not be found or pinned.
bool keepLoaded() noexcept;

}  // namespace platform
