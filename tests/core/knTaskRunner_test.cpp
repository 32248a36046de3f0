#include "core/knTaskRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/KnException.h"

namespace {

using namespace std::chrono_literals;

// A delivery into a queue that the test thread empties, as the interface
// thread's event queue would.
class Queue {
 public:
  knTaskRunner::Delivery Delivery() {
    return [this](std::function<void()> call) {
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back(std::move(call));
    };
  }
  // Waits for one call and runs it on this thread.
  bool RunOne() {
    for (int i = 0; i < 20000; ++i) {
      std::function<void()> call;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!calls_.empty()) {
          call = std::move(calls_.front());
          calls_.pop_front();
        }
      }
      if (call) {
        call();
        return true;
      }
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> calls_;
};

TEST(knTaskRunnerThreads, TheEndIsDeliveredOnTheOwnersThreadAfterTheWork) {
  Queue queue;
  knTaskRunner runner;
  runner.SetDelivery(queue.Delivery());
  const std::thread::id owner = std::this_thread::get_id();
  std::atomic<bool> workOnWorker{false};
  std::thread::id endedOn;
  int ended = 0;
  EXPECT_TRUE(runner.Start([&] { workOnWorker = std::this_thread::get_id() != owner; },
                           [&] {
                             endedOn = std::this_thread::get_id();
                             EXPECT_TRUE(runner.IsDone());
                             ++ended;
                           }));
  EXPECT_TRUE(runner.IsRunning());
  ASSERT_TRUE(queue.RunOne());
  EXPECT_TRUE(workOnWorker);
  EXPECT_EQ(endedOn, owner);
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(runner.IsRunning());
  EXPECT_FALSE(runner.Failed());
  EXPECT_EQ(runner.ErrorText(), "");
  // Handing over again, or starting again, does nothing.
  EXPECT_FALSE(runner.DeliverIfDone());
  EXPECT_FALSE(runner.Start([] {}, [&] { ++ended; }));
  EXPECT_EQ(ended, 1);
}

TEST(knTaskRunnerThreads, WithoutADeliveryTheEndRunsOnTheWorkerLast) {
  std::atomic<bool> worked{false};
  std::atomic<bool> endedAfterWork{false};
  std::atomic<bool> endedOnWorker{false};
  const std::thread::id owner = std::this_thread::get_id();
  knTaskRunner runner;
  runner.Start([&] { worked = true; },
               [&] {
                 endedAfterWork = worked.load();
                 endedOnWorker = std::this_thread::get_id() != owner;
               });
  runner.Join();
  EXPECT_TRUE(runner.IsDone());
  EXPECT_TRUE(endedAfterWork);
  EXPECT_TRUE(endedOnWorker);
  EXPECT_FALSE(runner.DeliverIfDone());
}

// An owner that polls: the end comes from DeliverIfDone once the work ended,
// and the queued hand-over that follows does nothing more.
TEST(knTaskRunnerThreads, DeliverIfDoneHandsTheEndOverOnce) {
  Queue queue;
  knTaskRunner runner;
  runner.SetDelivery(queue.Delivery());
  std::atomic<bool> release{false};
  int ended = 0;
  runner.Start([&] {
    while (!release) std::this_thread::sleep_for(1ms);
  },
               [&] { ++ended; });
  EXPECT_FALSE(runner.DeliverIfDone());
  release = true;
  while (!runner.IsDone()) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(runner.DeliverIfDone());
  EXPECT_EQ(ended, 1);
  ASSERT_TRUE(queue.RunOne());
  EXPECT_EQ(ended, 1);
}

TEST(knTaskRunnerThreads, CancelStopsTheWorkAndCallsTheCancelHook) {
  Queue queue;
  knTaskRunner runner;
  runner.SetDelivery(queue.Delivery());
  std::atomic<int> hooks{0};
  runner.SetOnCancel([&] { ++hooks; });
  std::atomic<bool> running{false};
  bool ended = false;
  runner.Start([&] {
    running = true;
    while (!runner.CancelFlag().load()) std::this_thread::sleep_for(1ms);
  },
               [&] { ended = true; });
  while (!running) std::this_thread::sleep_for(1ms);
  runner.Cancel();
  ASSERT_TRUE(queue.RunOne());
  EXPECT_TRUE(ended);
  EXPECT_TRUE(runner.IsCancelled());
  EXPECT_EQ(hooks.load(), 1);
  EXPECT_FALSE(runner.Failed());
}

// A cancel before the start is seen by the work (a window closed before its
// job began).
TEST(knTaskRunnerThreads, ACancelBeforeTheStartReachesTheWork) {
  knTaskRunner runner;
  runner.Cancel();
  std::atomic<bool> sawCancel{false};
  runner.Start([&] { sawCancel = runner.IsCancelled(); });
  runner.Join();
  EXPECT_TRUE(sawCancel);
}

// Whatever the work throws is kept as the task's error and cancels it;
// nothing ends the process.
TEST(knTaskRunnerThreads, AnExceptionOfTheWorkIsKeptAsItsError) {
  struct Case {
    std::function<void()> work;
    std::string text;
  };
  const std::vector<Case> cases = {
      {[] { KnException::Generate("The disk is full.", "knTaskRunnerThreads"); }, "The disk is full."},
      {[] { throw std::runtime_error("no memory"); }, "no memory"},
      {[] { throw 42; }, "Unknown error."},
  };
  for (const Case& c : cases) {
    Queue queue;
    knTaskRunner runner;
    runner.SetDelivery(queue.Delivery());
    std::atomic<int> hooks{0};
    runner.SetOnCancel([&] { ++hooks; });
    std::string seen;
    runner.Start(c.work, [&] { seen = runner.ErrorText(); });
    ASSERT_TRUE(queue.RunOne());
    EXPECT_TRUE(runner.Failed()) << c.text;
    EXPECT_EQ(seen, c.text);
    EXPECT_TRUE(runner.IsCancelled()) << c.text;
    EXPECT_EQ(hooks.load(), 1) << c.text;
    EXPECT_EQ(knTaskRunner::Describe(runner.GetError()), c.text);
  }
  EXPECT_EQ(knTaskRunner::Describe(nullptr), "");
}

// The runner's end cancels and joins a work still running; what the work
// uses is still there while it stops.
TEST(knTaskRunnerThreads, DestroyingTheRunnerCancelsAndJoinsTheWork) {
  std::atomic<bool> running{false};
  std::atomic<bool> stopped{false};
  {
    knTaskRunner runner;
    runner.Start([&] {
      running = true;
      while (!runner.CancelFlag().load()) std::this_thread::sleep_for(1ms);
      std::this_thread::sleep_for(20ms);
      stopped = true;
    });
    while (!running) std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(stopped);
}

// Every part runs, part 0 on the calling thread; the first error in part
// order comes after all parts have ended.
TEST(knTaskRunnerThreads, RunPartsRunsEveryPartAndPassesOnTheFirstError) {
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<int> ran(5, 0);
  std::thread::id part0;
  knRunParts(5, [&](int p) {
    ran[static_cast<size_t>(p)] = 1;
    if (p == 0) part0 = std::this_thread::get_id();
  });
  EXPECT_EQ(ran, std::vector<int>(5, 1));
  EXPECT_EQ(part0, caller);

  std::atomic<int> finished{0};
  try {
    knRunParts(4, [&](int p) {
      if (p == 3) throw std::runtime_error("part 3");
      if (p == 1) {
        std::this_thread::sleep_for(20ms);
        ++finished;
        throw std::runtime_error("part 1");
      }
      ++finished;
    });
    ADD_FAILURE() << "no error passed on";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "part 1");
  }
  EXPECT_EQ(finished.load(), 3);
  int calls = 0;
  knRunParts(0, [&](int) { ++calls; });
  EXPECT_EQ(calls, 0);
}

}  // namespace
