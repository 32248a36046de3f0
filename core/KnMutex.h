#pragma once
// KnMutex: a recursive mutual-exclusion lock. A thread that holds it may lock
// it again; it is free when every lock has been undone. Hold it through a
// KnLock so that a raised exception also unlocks it.
// Not copyable. Any thread may lock it.

#include <mutex>

class KnMutex {
 public:
  KnMutex() = default;
  ~KnMutex() = default;
  KnMutex(const KnMutex&) = delete;
  KnMutex& operator=(const KnMutex&) = delete;

  // Blocks until the lock is free or already held by this thread.
  void Lock() { mutex_.lock(); }
  // Undoes one Lock of this thread.
  void Unlock() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};
