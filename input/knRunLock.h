#pragma once
// knRunLock: the process-wide run lock, held for the life of the object (an
// RAII guard). It guards the run counter and every read of a cohort from a
// run's shared input, so that only one task at a time reads and prepares
// its cohort; the fits themselves run without it.
//
// The run counter gives every run of the process its own id (the first part
// of its result-registry keys): TakeRunId adds 1 and returns the new value;
// when that value is above 4,000,000,000 the counter goes back to 1, so the
// run after the one that took 4,000,000,001 takes 2.
//
// Thread safety: any thread. The lock is a plain mutex: a thread holding a
// knRunLock must not make another one, nor call TakeRunId (which takes the
// lock itself).

#include <cstdint>
#include <mutex>

class knRunLock {
 public:
  knRunLock();
  ~knRunLock();
  knRunLock(const knRunLock&) = delete;
  knRunLock& operator=(const knRunLock&) = delete;

  static uint32_t TakeRunId();
  // Sets the counter, under the lock (tests and program start).
  static void SetRunCounter(uint32_t value);

 private:
  std::lock_guard<std::mutex> lock_;
};
