#pragma once

// Storage that each thread keeps from call to call, for the temporaries of
// small calls: a merge of two small maps would otherwise spend much of its
// time in the allocator, making and freeing the same few lists each time.

namespace pool {

// Lends the thread's kept value of type T (one per Tag) to one holder at a
// time, or, when it is lent already (a thread of the pool may run a call
// within another one's step) or not wanted, a value of the holder's own. The
// holder finds the value as the last one left it: it empties what it reuses,
// and lets go of storage too large to keep before the lease ends.
template <class T, class Tag>
class ThreadScratch {
 public:
  explicit ThreadScratch(bool wanted = true) {
    Kept& kept = threadKept();
    if (wanted && !kept.lent) {
      kept.lent = true;
      value_ = &kept.value;
    }
  }
  ThreadScratch(const ThreadScratch&) = delete;
  ThreadScratch& operator=(const ThreadScratch&) = delete;
  ~ThreadScratch() {
    if (isKept()) threadKept().lent = false;
  }

  T& operator*() { return *value_; }
  T* operator->() { return value_; }
  // Whether the value is the thread's (and so outlives the lease).
  bool isKept() const { return value_ != &own_; }

 private:
  struct Kept {
    T value{};
    bool lent = false;
  };
  static Kept& threadKept() {
    thread_local Kept kept;
    return kept;
  }

  T own_{};
  T* value_ = &own_;
};

}  // namespace pool
