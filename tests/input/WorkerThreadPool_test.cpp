#include "input/WorkerThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <thread>
#include <vector>

#include "core/KnException.h"
#include "input/ResultRegistry.h"
#include "results/knCalcData.h"
#include "results/knCalcDataHandler.h"

namespace {

TEST(WorkerThreadPool, ThreadCountFollowsRequestAndHardware) {
  struct Case {
    int16_t requested;
    unsigned int hardware;
    int16_t expected;
  } cases[] = {
      {2, 8, 2}, {0, 8, 8}, {-3, 8, 8}, {12, 8, 8}, {8, 8, 8},
      // The hardware may report 0 threads: one worker still runs.
      {0, 0, 1}, {4, 0, 1},
      // More hardware threads than a 16-bit count holds.
      {0, 70000, 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.requested << " on " << c.hardware);
    EXPECT_EQ(WorkerThreadPool::ThreadCount(c.requested, c.hardware), c.expected);
  }
}

TEST(WorkerThreadPool, ThreeTasksOnEightWorkersRunExactlyOnceEach) {
  std::atomic<int> runs[3] = {0, 0, 0};
  WorkerThreadPool pool;
  for (int i = 0; i < 3; ++i) pool.AddTask([&runs, i] { runs[i].fetch_add(1); });
  pool.Start(8);
  EXPECT_EQ(pool.GetNumStartedThreads(), WorkerThreadPool::ThreadCount(8, std::thread::hardware_concurrency()));
  for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
  EXPECT_TRUE(pool.Poll());
  pool.Shutdown();
  EXPECT_FALSE(pool.HasTaskError());
}

TEST(WorkerThreadPool, EmptyQueueEndsEveryWorkerAtOnce) {
  WorkerThreadPool pool;
  pool.Start(4);  // returns only when every worker has ended
  EXPECT_TRUE(pool.Poll());
  pool.Shutdown();
  pool.Shutdown();  // a second shutdown, and the destructor's, are harmless
}

TEST(WorkerThreadPool, AnEscapedExceptionOfAnyTypeIsStoredAndStopsThePool) {
  struct Case {
    const char* name;
    TaskQueue::Task failing;
    const char* message;
  } cases[] = {
      {"KnException", [] { KnException::Generate("fit of cohort 1 failed", "knCalculator"); },
       "fit of cohort 1 failed"},
      {"bad_alloc", [] { throw std::bad_alloc(); }, "Out of memory."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerThreadPool pool;
    std::atomic<int> ran{0};
    pool.AddTask([&ran] { ran.fetch_add(1); });
    pool.AddTask(c.failing);
    // One worker: the tasks after the failing one are not started.
    for (int i = 0; i < 5; ++i) pool.AddTask([&ran] { ran.fetch_add(1); });
    pool.Start(1);
    EXPECT_EQ(ran.load(), 1);
    ASSERT_TRUE(pool.HasTaskError());
    EXPECT_STREQ(pool.GetTaskError().GetErrorMessage(), c.message);
  }
}

// The run's hand-over: tasks on 8 workers file their cohort's holder in the
// registry in any order; a writer thread takes them out strictly in cohort
// order. Run under ThreadSanitizer by the CI.
TEST(WorkerThreadPoolThreads, TasksFileResultsThatTheWriterTakesInCohortOrder) {
  constexpr int kCohorts = 32;
  constexpr uint32_t kRun = 77;
  ResultRegistry registry;
  std::atomic<bool> cancelled{false};
  std::vector<int32_t> written;
  std::thread writer([&] {
    for (int i = 0; i < kCohorts; ++i) {
      const KnString key = ResultRegistry::MakeKey(kRun, i);
      knCalcDataHandler* holder = registry.WaitFor(key, [&] { return cancelled.load(); });
      if (holder == nullptr) return;
      written.push_back(holder->GetCalcData(0)->GetCohortNumber());
      registry.Erase(key);
      delete holder;
    }
  });
  WorkerThreadPool pool;
  std::atomic<int> next{0};
  for (int t = 0; t < kCohorts; ++t) {
    pool.AddTask([&] {
      // The cohort is the next one of the shared input, as a run reads it.
      const int cohort = next.fetch_add(1);
      auto* holder = new knCalcDataHandler(cohort);
      auto* record = new knCalcData();
      record->SetCohortNumber(cohort);
      holder->AddCalcData(record);
      // Later cohorts finish first now and then.
      if (cohort % 3 == 0) std::this_thread::yield();
      if (!registry.Insert(ResultRegistry::MakeKey(kRun, cohort), holder)) delete holder;
    });
  }
  pool.Start(8);
  while (!pool.Poll()) {
  }
  pool.Shutdown();
  writer.join();
  ASSERT_EQ(written.size(), static_cast<size_t>(kCohorts));
  for (int i = 0; i < kCohorts; ++i) EXPECT_EQ(written[static_cast<size_t>(i)], i);
  EXPECT_EQ(registry.DeleteRun(kRun), 0);
}

// A cancelled run: the writer stops waiting, and the holders it never took
// are deleted with the run's keys.
TEST(WorkerThreadPoolThreads, CancelledRunLeavesNoHolderBehind) {
  constexpr uint32_t kRun = 78;
  ResultRegistry registry;
  std::atomic<bool> cancelled{false};
  std::thread writer([&] {
    // Cohort 0 never arrives: only the cancel ends this wait.
    registry.WaitFor(ResultRegistry::MakeKey(kRun, 0), [&] { return cancelled.load(); },
                     std::chrono::milliseconds(10));
  });
  WorkerThreadPool pool;
  for (int cohort = 1; cohort <= 6; ++cohort) {
    pool.AddTask([&registry, cohort] {
      auto* holder = new knCalcDataHandler(cohort);
      if (!registry.Insert(ResultRegistry::MakeKey(kRun, cohort), holder)) delete holder;
    });
  }
  pool.Start(8);
  cancelled.store(true);
  writer.join();
  EXPECT_EQ(registry.DeleteRun(kRun), 6);
  EXPECT_EQ(registry.GetNumEntries(), 0);
}

}  // namespace
