#pragma once
// Serialises the use of the matrix library across threads.
//
// newmat keeps process-wide state: the tracer chain that every operation
// pushes and pops (RBD_COMMON::Tracer::last) and the one message buffer that
// every exception writes (BaseException::what_error). Two threads inside
// newmat at once can leave the chain pointing into a finished stack frame,
// which the next exception then walks, and two exceptions at once overwrite
// each other's text. So every newmat call made on a worker thread runs while
// a KnNewmatGuard is alive; the hot loops (grid search, permutations,
// resampling) work on plain buffers and do not take it.
//
// The guard is recursive: a guarded function may call another one.
// Thread safety: that is its purpose; construct it on the thread that uses it.

#include <mutex>

class KnNewmatGuard {
 public:
  KnNewmatGuard();
  ~KnNewmatGuard();
  KnNewmatGuard(const KnNewmatGuard&) = delete;
  KnNewmatGuard& operator=(const KnNewmatGuard&) = delete;

  // The process-wide lock behind every guard.
  static std::recursive_mutex& Mutex();
};
