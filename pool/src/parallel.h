#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "huge_pages.h"

// The few loops of the library that large maps run on the worker pool. Each
// waits for all of its parts: the caller gets its results or nothing.
namespace sourcemap::parallel {

// Sizes from which a map is handled in parts on the pool; below them it stays
// on the calling thread, where handing it over would cost more than the work.
inline constexpr std::size_t kDecodeBytes = std::size_t{1} << 19;       // of a mappings text
inline constexpr std::size_t kDecodePieceBytes = std::size_t{1} << 16;  // a piece of one
inline constexpr std::size_t kComposeMappings = std::size_t{1} << 15;   // of the receiver
inline constexpr std::size_t kComposeGrain = std::size_t{1} << 12;
inline constexpr std::size_t kEncodeMappings = std::size_t{1} << 16;
inline constexpr std::size_t kEncodeGrain = std::size_t{1} << 15;
inline constexpr std::size_t kSortMappings = std::size_t{1} << 16;  // of a map with unsorted lines
inline constexpr std::size_t kCopyBytes = std::size_t{1} << 20;     // of a text
inline constexpr std::size_t kCopyPieceBytes = std::size_t{1} << 18;

// Calls body(begin, end) over [0, n) in pieces of about `grain` indices. The
// context is isolated, so a caller whose own group is cancelled (the merge
// stops its other builds on the first failure) still gets every piece done.
template <class Body>
void forRanges(std::size_t n, std::size_t grain, Body&& body) {
  tbb::task_group_context context(tbb::task_group_context::isolated);
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, n, grain),
      [&](const tbb::blocked_range<std::size_t>& range) { body(range.begin(), range.end()); },
      tbb::auto_partitioner(), context);
}

// Calls body(i) for every i in [0, n), each on its own when the pool has room.
template <class Body>
void forEach(std::size_t n, Body&& body) {
  tbb::task_group_context context(tbb::task_group_context::isolated);
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, n, 1),
      [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i < range.end(); ++i) body(i);
      },
      tbb::simple_partitioner(), context);
}

// A copy of `text`, made in pieces when it is large.
inline std::string copy(std::string_view text) {
  std::string out;
  out.resize_and_overwrite(text.size(), [&](char* buffer, std::size_t size) {
    memory::adviseHugePages(buffer, size);
    forRanges(size, kCopyPieceBytes, [&](std::size_t first, std::size_t last) {
      std::memcpy(buffer + first, text.data() + first, last - first);
    });
    return size;
  });
  return out;
}

// Runs the calls side by side and returns when all of them are done.
template <class... Calls>
void invoke(Calls&&... calls) {
  tbb::task_group_context context(tbb::task_group_context::isolated);
  tbb::parallel_invoke(std::forward<Calls>(calls)..., context);
}

}  // namespace sourcemap::parallel
