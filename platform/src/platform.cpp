#include "platform.h"

#include <cstdint>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs for its types.
#include <bcrypt.h>
#else
#include <dlfcn.h>
#include <locale.h>
#include <sys/mman.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/random.h>
#else
#include <stdlib.h>
#endif
#if defined(__APPLE__)
#include <xlocale.h>
#endif
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace platform {

bool fillRandom(void* out, std::size_t bytes) noexcept {
  auto* at = static_cast<unsigned char*>(out);
#if defined(_WIN32)
  while (bytes > 0) {
    const auto part = static_cast<ULONG>(std::min<std::size_t>(bytes, ULONG_MAX));
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, at, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      return false;
    }
    at += part;
    bytes -= part;
  }
  return true;
#elif defined(__linux__)
  // getrandom returns at most 32 MiB at a time, and less when interrupted.
  while (bytes > 0) {
    const ssize_t got = getrandom(at, bytes, 0);
    if (got <= 0) return false;
    at += got;
    bytes -= static_cast<std::size_t>(got);
  }
  return true;
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
  // Never fails.
  arc4random_buf(at, bytes);
  return true;
#else
  static_cast<void>(at);
  return bytes == 0;
#endif
}

void adviseHugePages(void* data, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (at + page - 1) / page * page;
  const std::uintptr_t end = (at + bytes) / page * page;
  if (end > begin) {
    static_cast<void>(madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE));
  }
#else
  // macOS and Windows give large allocations large pages by themselves or not at all.
  static_cast<void>(data);
  static_cast<void>(bytes);
#endif
}

void* findHostFunction(const char* name) noexcept {
#if defined(_WIN32)
  // The host's exports are those of its executable (node.exe, or whatever
  // embeds Node.js), which GetModuleHandle(nullptr) names.
  return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(nullptr), name));
#else
  return dlsym(RTLD_DEFAULT, name);
#endif
}

bool keepLoaded() noexcept {
  // This function's own address names the library it is in.
#if defined(_WIN32)
  HMODULE module = nullptr;
  return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            reinterpret_cast<LPCWSTR>(reinterpret_cast<const void*>(&keepLoaded)),
                            &module) != 0;
#else
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&keepLoaded), &info) == 0 || info.dli_fname == nullptr) {
    return false;
  }
  // RTLD_NOLOAD finds the copy already loaded rather than loading another;
  // the handle it returns is never closed, and RTLD_NODELETE keeps the
  // library even past every other dlclose.
  return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
#endif
}

#if !defined(_WIN32)
std::from_chars_result fromCharsByStrtod(const char* first, const char* last,
                                         double& value) noexcept {
  // The "C" locale: a decimal point is '.' whatever the process's locale says.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const std::string text(first, last);
  char* end = nullptr;
  errno = 0;
  const double parsed = strtod_l(text.c_str(), &end, c);
  const char* stop = first + (end - text.c_str());
  if (stop == first) return {first, std::errc::invalid_argument};
  // strtod also reports ERANGE for a subnormal result, which from_chars keeps.
  if (errno == ERANGE && (parsed == 0.0 || std::isinf(parsed))) {
    return {stop, std::errc::result_out_of_range};
  }
  value = parsed;
  return {stop, std::errc{}};
}
#endif

std::from_chars_result fromChars(const char* first, const char* last, double& value) noexcept {
#if defined(_LIBCPP_VERSION) && !defined(__cpp_lib_to_chars)
  return fromCharsByStrtod(first, last, value);
#else
  return std::from_chars(first, last, value);
#endif
}

}  // namespace platform

#if defined(__linux__) && defined(__GLIBC__)
// The C++ runtime linked into a prebuilt module refers to arc4random (glibc
// 2.36 and later) for std::random_device, which nothing here uses. Its link
// points that reference here instead (node/CMakeLists.txt), so that the
// module still loads on the glibc releases before.
extern "C" std::uint32_t morlin_arc4random() noexcept {
  std::uint32_t value = 0;
  static_cast<void>(platform::fillRandom(&value, sizeof value));
  return value;
}
#endif
