#include "parallel.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include <atomic>
#include <cstring>

#include "huge_pages.h"
#include "thresholds.h"

namespace pool {

void forRanges(std::size_t n, std::size_t grain, FunctionRef<void(std::size_t, std::size_t)> body) {
  tbb::task_group_context context(tbb::task_group_context::isolated);
  // The auto partitioner takes grain as the size at or below which a range is not split further,
  // so a body may be handed far more than grain indices at once.
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, n, grain),
      [&](const tbb::blocked_range<std::size_t>& range) { body(range.begin(), range.end()); },
      tbb::auto_partitioner(), context);
}

void forEach(std::size_t n, FunctionRef<void(std::size_t)> body) {
  tbb::task_group_context context(tbb::task_group_context::isolated);
  // Grain 1 with the simple partitioner splits down to single indices, so a slow index does not
  // hold up others in its range.
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, n, 1),
      [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i < range.end(); ++i) body(i);
      },
      tbb::simple_partitioner(), context);
}

void forEach(std::size_t n, bool onPool, FunctionRef<void(std::size_t)> body) {
  if (onPool) {
    forEach(n, body);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) body(i);
}

void invoke(FunctionRef<void()> first, FunctionRef<void()> second, FunctionRef<void()> third) {
  tbb::task_group_context context(tbb::task_group_context::isolated);
  tbb::parallel_invoke(first, second, third, context);
}

bool forEachUntilFailure(std::size_t n, bool onPool, FunctionRef<bool(std::size_t)> body) {
  if (!onPool) {
    for (std::size_t i = 0; i < n; ++i) {
      if (!body(i)) return false;
    }
    return true;
  }
  // The flag stops the ranges already begun; cancelling the group keeps the
  // pool from starting the others.
  std::atomic<bool> stop{false};
  tbb::task_group_context context;
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, n, 1),
      [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin();
             i < range.end() && !stop.load(std::memory_order_relaxed); ++i) {
          if (!body(i)) {
            stop.store(true, std::memory_order_relaxed);
            context.cancel_group_execution();
          }
        }
      },
      tbb::simple_partitioner(), context);
  // Relaxed order is enough: parallel_for has waited for its parts, which makes their stores
  // visible here.
  return !stop.load(std::memory_order_relaxed);
}

std::string copy(std::string_view text) {
  std::string out;
  // The callback's count may exceed the one asked for (libstdc++ 12 passes
  // the grown capacity): only the text's own size is copied.
  out.resize_and_overwrite(text.size(), [&](char* buffer, std::size_t) {
    // The advice has to come before the first write, which is what faults the pages in. An empty
    // text gives an empty range, so the copying body never runs.
    adviseHugePages(buffer, text.size());
    forRanges(text.size(), kCopyPieceBytes, [&](std::size_t first, std::size_t last) {
      std::memcpy(buffer + first, text.data() + first, last - first);
    });
    return text.size();
  });
  return out;
}

void touchPages(char* data, std::size_t bytes) {
  constexpr std::size_t kPage = 4096;
  forRanges(bytes, kCopyPieceBytes, [&](std::size_t first, std::size_t last) {
    for (std::size_t at = first; at < last; at += kPage) data[at] = 0;
  });
}

// An isolated group: a loop that the caller runs meanwhile, and is stopped,
// does not stop the work given here.
struct Background::Group {
  tbb::task_group_context context{tbb::task_group_context::isolated};
  tbb::task_group tasks{context};
  bool running = false;
};

// The group is made for the first work given: most callers that could hand
// work over end up with none.
Background::Background() = default;

Background::~Background() {
  wait();
}

void Background::run(std::function<void()> work) {
  if (!group_) group_ = std::make_unique<Group>();
  group_->running = true;
  group_->tasks.run(std::move(work));
}

void Background::wait() {
  if (!group_ || !group_->running) return;
  group_->tasks.wait();
  group_->running = false;
}

}  // namespace pool
