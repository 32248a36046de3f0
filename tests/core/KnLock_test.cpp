/*
 * Checks that a scoped lock can be taken again by its own thread, lets go at the end of its scope
 * and keeps other threads out. The static assertions turn a copyable lock or mutex into a compile
 * error.
 */
#include "core/KnLock.h"

#include <gtest/gtest.h>

#include <thread>
#include <type_traits>
#include <vector>

#include "core/KnMutex.h"

// A copied lock would unlock its mutex twice.
static_assert(!std::is_copy_constructible_v<KnLock>);
static_assert(!std::is_copy_assignable_v<KnLock>);
static_assert(!std::is_copy_constructible_v<KnMutex>);

TEST(KnLock, TheSameThreadMayLockAgain) {
  KnMutex mutex;
  int depth = 0;
  {
    KnLock outer(mutex);
    // Taken by pointer this time; a mutex that is not recursive would hang here.
    KnLock inner(&mutex);
    depth = 2;
  }
  // Free again: another thread can take it.
  std::thread other([&] {
    KnLock lock(mutex);
    ++depth;
  });
  other.join();
  EXPECT_EQ(depth, 3);
}

TEST(KnLockThreads, EightThreadsLoseNoIncrements) {
  KnMutex mutex;
  long counter = 0;
  constexpr int kThreads = 8;
  constexpr int kIncrements = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kIncrements; ++i) {
        KnLock outer(mutex);
        KnLock inner(mutex);
        // Only the lock guards this plain long; without exclusion the sum could fall short of 8 *
        // 20000 = 160000.
        ++counter;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(counter, static_cast<long>(kThreads) * kIncrements);
}
