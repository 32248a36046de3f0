#pragma once
// A task run on a worker pool whose other workers wait to help it.

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "core/KnAssistBoard.h"
#include "input/WorkerThreadPool.h"

namespace tktest {

// Runs task as the one task of a pool of 8 workers once another worker waits
// on the pool's assist board (so the task's searches are split).
inline void RunInPool(const std::function<void()>& task) {
  WorkerThreadPool pool;
  pool.AddTask([&task] {
    KnAssistBoard* board = KnAssistBoard::Current();
    while (board->IdleHelpers() == 0) std::this_thread::yield();
    task();
  });
  pool.Start(8);
  ASSERT_FALSE(pool.HasTaskError()) << pool.GetTaskError().GetErrorMessage();
}

}  // namespace tktest
