#pragma once

#include <charconv>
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

// Reads the decimal number at [first, last) as std::from_chars does for a
// double: the same value, end and result_out_of_range (value left alone)
// where it rounds to zero or past the largest double. Through strtod_l in
// the "C" locale where the C++ library has no from_chars for double (libc++
// before 20, Xcode's); std::from_chars elsewhere. Meant for the numbers a
// JSON reader has already checked: strtod would also take a '+', spaces or hex.
std::from_chars_result fromChars(const char* first, const char* last, double& value) noexcept;

#if !defined(_WIN32)
// The strtod_l form, on every POSIX system, so that it can be held against
// std::from_chars where both exist.
std::from_chars_result fromCharsByStrtod(const char* first, const char* last,
                                         double& value) noexcept;
#endif

}  // namespace platform
