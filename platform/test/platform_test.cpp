/*
 * Checks the POSIX calls against the running system and the standard library. Random bytes are
 * drawn twice and compared, and the strtod_l reader is held bit for bit to std::from_chars. The
 * huge page test reads the kernel's own record of a mapping before and after the advice. The last
 * test loads a small probe library without the pin and then with it, in that order because a pin
 * lasts until the process ends.
 */
#include "platform.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace platform {
namespace {

bool allZero(const std::vector<unsigned char>& bytes, std::size_t from, std::size_t count) {
  return std::all_of(bytes.begin() + from, bytes.begin() + from + count,
                     [](unsigned char b) { return b == 0; });
}

TEST(FillRandom, FillsEveryByteAndDiffersBetweenDraws) {
  std::vector<unsigned char> first(64), second(64);
  ASSERT_TRUE(fillRandom(first.data(), first.size()));
  ASSERT_TRUE(fillRandom(second.data(), second.size()));
  EXPECT_NE(first, second);
  // Each 16-byte part was written: 128 zero bits by chance do not happen.
  for (std::size_t at = 0; at < 64; at += 16) {
    EXPECT_FALSE(allZero(first, at, 16)) << at;
    EXPECT_FALSE(allZero(second, at, 16)) << at;
  }
  EXPECT_TRUE(fillRandom(nullptr, 0));
}

// What a JSON reader hands over: every sort of number, and those past the
// range of a double both ways.
TEST(FromChars, TheStrtodFormAgreesWithTheStandardOne) {
  // Several entries sit on rounding edges. 9007199254740993 is 2^53 + 1, halfway between two
  // doubles, and goes to the even 9007199254740992. 4.9e-324 stays as the smallest subnormal,
  // while 2e-324 is under half of it, rounds to zero and is out of range. 0e-500 is a true zero,
  // so no range error.
  const char* const numbers[] = {"0",
                                 "-0",
                                 "1",
                                 "-1",
                                 "1.5",
                                 "0.1",
                                 "-12.5e-3",
                                 "1E+2",
                                 "1e2",
                                 "2e-1",
                                 "9007199254740993",
                                 "123456789012345678901234567890",
                                 "0.1000000000000000055511151231257827021181583404541015625",
                                 "1.7976931348623157e308",
                                 "1.7976931348623159e308",
                                 "1e309",
                                 "-1e309",
                                 "1e400",
                                 "2.2250738585072014e-308",
                                 "4.9e-324",
                                 "2e-324",
                                 "1e-400",
                                 "-1e-400",
                                 "0e-500",
                                 "0.000",
                                 "1.00000000000000011102230246251565404236316680908203125",
                                 "7.2057594037927933e16"};
  for (const std::string text : numbers) {
    // A character past the number, as in a JSON text, that neither may read.
    const std::string input = text + ",";
    // Neither reader writes its value on a range error, so for 1e309 both must still hold the -7.0
    // they started with.
    double expected = -7.0, got = -7.0;
    const auto standard = std::from_chars(input.data(), input.data() + text.size(), expected);
    const auto fallback = fromCharsByStrtod(input.data(), input.data() + text.size(), got);
    EXPECT_EQ(fallback.ec, standard.ec) << text;
    EXPECT_EQ(fallback.ptr, standard.ptr) << text;
    // Compared as bits, because 0.0 == -0.0 would let a lost sign pass.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected)) << text;
    double chosen = -7.0;
    const auto used = fromChars(input.data(), input.data() + text.size(), chosen);
    EXPECT_EQ(used.ec, standard.ec) << text;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(chosen), std::bit_cast<std::uint64_t>(expected)) << text;
  }
}

// The flags of the mapping that holds `address`, from /proc/self/smaps.
std::string mappingFlags(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t begin = 0, end = 0;
    // Only a mapping's header line parses as two hex numbers around a dash; a field such as
    // AnonHugePages yields one at most, from its A. The range is half-open: the end address is
    // already outside the mapping.
    if (std::sscanf(line.c_str(), "%lx-%lx ", &begin, &end) == 2) {
      inside = begin <= at && at < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return {};
}

TEST(AdviseHugePages, MarksTheWholePagesOfTheBufferOnly) {
  if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage")) {
    GTEST_SKIP() << "this kernel has no transparent huge pages";
  }
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t size = std::size_t{8} << 20;
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* base = static_cast<unsigned char*>(mapped);
  // The flag must be absent beforehand, or finding it later would prove nothing about the advice.
  EXPECT_EQ(mappingFlags(base + page).find(" hg"), std::string::npos);

  // A buffer that starts one byte into the first page and ends one byte into
  // the last: the pages it only partly covers are not its own to advise.
  adviseHugePages(base + 1, size - page);
  // With 4 KiB pages the buffer spans offsets 1 to 8384513 of 8388608. The start rounds up to 4096
  // and the end down to 8384512, which leaves out the first and last page. The kernel splits the
  // mapping at those offsets, so each part shows its own flags.
  EXPECT_EQ(mappingFlags(base).find(" hg"), std::string::npos) << mappingFlags(base);
  EXPECT_NE(mappingFlags(base + page).find(" hg"), std::string::npos) << mappingFlags(base + page);
  EXPECT_NE(mappingFlags(base + size - 2 * page).find(" hg"), std::string::npos);
  EXPECT_EQ(mappingFlags(base + size - page).find(" hg"), std::string::npos);
  munmap(mapped, size);
}

TEST(FindHostFunction, FindsWhatTheProcessExportsAndNothingElse) {
  EXPECT_EQ(findHostFunction("getpid"), dlsym(RTLD_DEFAULT, "getpid"));
  EXPECT_NE(findHostFunction("getpid"), nullptr);
  EXPECT_EQ(findHostFunction("node_api_no_such_function"), nullptr);
}

TEST(KeepLoaded, KeepsTheLibraryLoadedPastItsLastClose) {
  // Without the pin, the last dlclose unloads the library.
  void* handle = dlopen(PIN_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  ASSERT_EQ(dlclose(handle), 0);
  // RTLD_NOLOAD only looks for a loaded copy, so null proves the library is gone; if it stayed by
  // itself, the check after the pin would show nothing.
  ASSERT_EQ(dlopen(PIN_PROBE_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);

  handle = dlopen(PIN_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  // RTLD_LOCAL keeps the symbol out of the global scope, so it is looked up through the handle.
  // keepLoaded pins the library its own code is in, hence the call from inside the probe.
  auto* probe = reinterpret_cast<int (*)()>(dlsym(handle, "morlinPinProbe"));
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe(), 1);
  ASSERT_EQ(dlclose(handle), 0);
  void* again = dlopen(PIN_PROBE_PATH, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(again, nullptr);
  if (again != nullptr) dlclose(again);
}

}  // namespace
}  // namespace platform
