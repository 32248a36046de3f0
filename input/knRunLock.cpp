/*
 * Hands each guard object the same mutex and changes the run counter only while holding it.
 */
#include "input/knRunLock.h"

namespace {

constexpr uint32_t kLastRunIdBeforeWrap = 4000000000u;

std::mutex& RunMutex() {
  // Built on first use, so a lock taken during static initialisation finds it ready.
  static std::mutex mutex;
  return mutex;
}

// Guarded by RunMutex(); 0 at program start.
uint32_t gRunCounter = 0;

}  // namespace

knRunLock::knRunLock() : lock_(RunMutex()) {}

knRunLock::~knRunLock() = default;

uint32_t knRunLock::TakeRunId() {
  knRunLock lock;
  const uint32_t id = ++gRunCounter;
  if (id > kLastRunIdBeforeWrap) gRunCounter = 1;
  return id;
}

void knRunLock::SetRunCounter(uint32_t value) {
  knRunLock lock;
  gRunCounter = value;
}
