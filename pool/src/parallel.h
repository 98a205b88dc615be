#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// The loops that large inputs run on the worker pool. Each waits for all of
// its parts: the caller gets its results or nothing. Whether an input is
// large enough for the pool is the caller's to decide, by the sizes in
// thresholds.h. The pool is oneTBB, which only parallel.cpp sees.
namespace pool {

// A callable borrowed for the length of one call, as the loops take their
// bodies: nothing copied, nothing allocated.
template <class Signature>
class FunctionRef;

template <class Result, class... Args>
class FunctionRef<Result(Args...)> {
 public:
  template <class Callable,
            class = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<Callable>, FunctionRef>>>
  FunctionRef(Callable&& callable) noexcept
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
        call_([](void* object, Args... args) -> Result {
          return std::invoke(*static_cast<std::remove_reference_t<Callable>*>(object),
                             std::forward<Args>(args)...);
        }) {}

  Result operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  void* object_;
  Result (*call_)(void*, Args...);
};

// Calls body(first, last) over [0, n) in ranges of about `grain` indices.
// Like every loop here but forEachUntilFailure, it runs in a group of its
// own: a caller whose loop is stopped (the merge stops its other builds on
// the first failure) still gets every range done.
void forRanges(std::size_t n, std::size_t grain, FunctionRef<void(std::size_t, std::size_t)> body);

// Calls body(i) for every i in [0, n), each on its own when the pool has room.
void forEach(std::size_t n, FunctionRef<void(std::size_t)> body);
// As above with `onPool`, else in order on the calling thread.
void forEach(std::size_t n, bool onPool, FunctionRef<void(std::size_t)> body);

// Runs the three calls side by side and returns when all of them are done.
void invoke(FunctionRef<void()> first, FunctionRef<void()> second, FunctionRef<void()> third);

// Calls body(i) for i in [0, n) until one returns false: the calls not begun
// by then are skipped, and the result is false; true when every call
// returned true. With `onPool` the calls run on the pool, several at once
// and in any order; else in order on the calling thread.
bool forEachUntilFailure(std::size_t n, bool onPool, FunctionRef<bool(std::size_t)> body);

// A copy of `text`, made in pieces on the pool: each thread faults in the
// pages it fills.
std::string copy(std::string_view text);

// Faults in the pages of a fresh buffer on the pool (writing a zero to each),
// for a buffer that one thread is about to fill: the system's work of making
// fresh pages is then shared out instead of falling on that thread.
void touchPages(char* data, std::size_t bytes);

// Work handed to the pool while the caller goes on with its own: the calls
// given to run() start when a worker is free, in any order. wait() returns
// when every one of them is done (the caller helps with those not begun);
// so does the destructor, so that nothing outlives what the calls borrow.
class Background {
 public:
  Background();
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  void run(std::function<void()> work);
  void wait();

 private:
  struct Group;
  std::unique_ptr<Group> group_;
};

}  // namespace pool
