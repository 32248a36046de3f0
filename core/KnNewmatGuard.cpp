#include "core/KnNewmatGuard.h"

#include "core/KnNewmat.h"

namespace {
// Guards held by this thread; the chain is reset only by the outermost one.
thread_local int tlsDepth = 0;
}  // namespace

std::recursive_mutex& KnNewmatGuard::Mutex() {
  static std::recursive_mutex m;
  return m;
}

KnNewmatGuard::KnNewmatGuard() {
  Mutex().lock();
  if (tlsDepth++ == 0) {
    // No newmat function is on this thread's stack here (newmat never calls
    // back into our code), and no other thread is inside newmat while we hold
    // the lock, so the tracer chain must be empty. Clearing it drops whatever
    // unguarded use left behind, which an exception would otherwise walk into
    // a finished stack frame.
    RBD_COMMON::Tracer::last = nullptr;
  }
}

KnNewmatGuard::~KnNewmatGuard() {
  --tlsDepth;
  Mutex().unlock();
}
