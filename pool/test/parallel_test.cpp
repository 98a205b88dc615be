#include "parallel.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "thresholds.h"

namespace pool {
namespace {

// How often each index was visited.
using Visits = std::vector<std::atomic<int>>;

void expectEachOnce(const Visits& visits) {
  for (std::size_t i = 0; i < visits.size(); ++i) {
    ASSERT_EQ(visits[i].load(), 1) << "index " << i << " of " << visits.size();
  }
}

TEST(Parallel, EveryIndexIsVisitedOnce) {
  struct Case {
    std::size_t n;
    std::size_t grain;
  };
  for (const Case c :
       {Case{0, 1}, Case{1, 1}, Case{7, 3}, Case{1000, 1}, Case{100'000, 4096}, Case{4097, 4096}}) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << ", grain " << c.grain);
    Visits ranges(c.n), each(c.n), eachHere(c.n), untilFailure(c.n), onThisThread(c.n);
    forRanges(c.n, c.grain, [&](std::size_t first, std::size_t last) {
      ASSERT_LE(first, last);
      for (std::size_t i = first; i < last; ++i) ++ranges[i];
    });
    forEach(c.n, [&](std::size_t i) { ++each[i]; });
    std::size_t next = 0;
    forEach(c.n, false, [&](std::size_t i) {
      EXPECT_EQ(i, next++);
      ++eachHere[i];
    });
    EXPECT_TRUE(
        forEachUntilFailure(c.n, true, [&](std::size_t i) { return ++untilFailure[i] > 0; }));
    EXPECT_TRUE(
        forEachUntilFailure(c.n, false, [&](std::size_t i) { return ++onThisThread[i] > 0; }));
    expectEachOnce(ranges);
    expectEachOnce(each);
    expectEachOnce(eachHere);
    expectEachOnce(untilFailure);
    expectEachOnce(onThisThread);
  }
}

TEST(Parallel, InvokeRunsEachCallOnce) {
  std::atomic<int> a = 0, b = 0, c = 0;
  invoke([&] { ++a; }, [&] { ++b; }, [&] { ++c; });
  EXPECT_EQ(a.load() * 100 + b.load() * 10 + c.load(), 111);
}

// Work given to the pool is all done once wait() or the destructor returns,
// also while the caller runs loops of its own, and a group waited for takes
// more work.
TEST(Background, EveryCallIsDoneWhenWaitedFor) {
  for (const bool destroyed : {false, true}) {
    SCOPED_TRACE(destroyed ? "destructor" : "wait()");
    Visits first(64), second(64);
    {
      Background background;
      for (std::size_t i = 0; i < first.size(); ++i) {
        background.run([&, i] {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          ++first[i];
        });
      }
      forEach(1000, [](std::size_t) {});
      if (!destroyed) {
        background.wait();
        expectEachOnce(first);
      }
      for (std::size_t i = 0; i < second.size(); ++i) {
        background.run([&, i] {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          ++second[i];
        });
      }
      if (!destroyed) background.wait();
    }
    expectEachOnce(first);
    expectEachOnce(second);
  }
}

TEST(ForEachUntilFailure, OnTheCallingThreadStopsAtTheFirstFailureInOrder) {
  std::vector<std::size_t> called;
  EXPECT_FALSE(forEachUntilFailure(10, false, [&](std::size_t i) {
    called.push_back(i);
    return i != 3 && i != 6;
  }));
  EXPECT_EQ(called, (std::vector<std::size_t>{0, 1, 2, 3}));
}

TEST(ForEachUntilFailure, OnThePoolReportsAFailureAndSkipsWhatItCan) {
  for (const std::size_t failing : {std::size_t{0}, std::size_t{500}, std::size_t{9999}}) {
    Visits visits(10'000);
    EXPECT_FALSE(forEachUntilFailure(visits.size(), true, [&](std::size_t i) {
      ++visits[i];
      return i != failing;
    }));
    EXPECT_EQ(visits[failing].load(), 1);
    for (const auto& v : visits) ASSERT_LE(v.load(), 1);
  }
}

// A loop run by a body of a loop that is being stopped still does all of its
// work: the merge stops its other builds on the first failure, and a build
// cut short in its decode or composition would hold a broken map.
TEST(ForEachUntilFailure, LoopsInsideABodyFinishWhenTheOuterLoopStops) {
  if (tbb::this_task_arena::max_concurrency() < 2) GTEST_SKIP() << "needs two threads";
  constexpr std::size_t kInner = 50'000;
  Visits ranges(kInner), each(kInner);
  std::atomic<bool> secondBegun = false, innerRan = false;
  const bool done = forEachUntilFailure(2, true, [&](std::size_t i) {
    if (i == 0) {
      while (!secondBegun.load()) std::this_thread::yield();
      return false;
    }
    secondBegun = true;
    // Waits for the outer loop to be stopped, then runs the loops in it.
    while (!tbb::is_current_task_group_canceling()) std::this_thread::yield();
    forRanges(kInner, 16, [&](std::size_t first, std::size_t last) {
      for (std::size_t k = first; k < last; ++k) ++ranges[k];
    });
    forEach(kInner, [&](std::size_t k) { ++each[k]; });
    innerRan = true;
    return true;
  });
  EXPECT_FALSE(done);
  ASSERT_TRUE(innerRan.load());
  expectEachOnce(ranges);
  expectEachOnce(each);
}

TEST(Parallel, CopiesTextsOfEverySizeWhole) {
  std::mt19937 random(3);
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, kCopyPieceBytes - 1, kCopyPieceBytes, kCopyPieceBytes + 1,
        3 * kCopyPieceBytes + 5, kHugePageBytes + 3}) {
    std::string text(size, '\0');
    for (char& c : text) c = static_cast<char>(random());
    EXPECT_TRUE(copy(text) == text) << "size " << size;
  }
}

}  // namespace
}  // namespace pool

// A copy holds the text and nothing after it, at every length (the room a
// string grows to can be larger than the length asked for).
TEST(Copy, HoldsExactlyTheText) {
  const std::string source(64, 'x');
  for (std::size_t length = 0; length < 48; ++length) {
    const std::string_view text(source.data(), length);
    EXPECT_EQ(pool::copy(text), text) << length;
  }
}
