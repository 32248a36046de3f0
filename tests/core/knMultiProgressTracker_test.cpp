/*
 * Checks the tracker for a run of several cohorts, each with its own bar, plus one current
 * sub-progress. The tests set bar positions, cancel the run or change the number of cohorts, then
 * read the result through lookups by index and the list of running cohorts. Trackers are handed
 * out as plain pointers that the run keeps alive, so holders may go on using them after newer ones
 * take their place. The last test does this from several threads at once.
 */
#include "core/knMultiProgressTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "core/knBackgroundProgressTrackerWithBar.h"

TEST(knMultiProgressTracker, CohortsRunningAreThoseStrictlyBetweenZeroAndHundred) {
  knMultiProgressTracker run(5);
  const int32_t kBars[] = {0, 1, 50, 99, 100};
  // Cohort i gets kBars[i], so the indexes 1, 2 and 3 hold 1, 50 and 99 and count as running; 0 is
  // idle and 100 is finished.
  for (int32_t i = 0; i < 5; ++i) run.GetCohortProgress(i)->SetPosition(kBars[i]);
  EXPECT_EQ(run.GetCohortsRunning(), (std::vector<int32_t>{1, 2, 3}));

  // The fixed bounds apply whatever the bar's own range.
  knMultiProgressTracker other(2);
  other.GetCohortProgress(0)->SetPosition(150);
  other.GetCohortProgress(1)->SetPosition(-3);
  EXPECT_TRUE(other.GetCohortsRunning().empty());
}

TEST(knMultiProgressTracker, ACancelReachesEveryCohortAndSubProgress) {
  knMultiProgressTracker run(4);
  // Acquired before the cancel, to show that a tracker already handed out sees it too.
  KnProgressInterface* sub = run.AcquireSubProgressInterface();
  EXPECT_TRUE(sub->ShouldContinue());
  run.SetIsCancelled(true);
  EXPECT_TRUE(run.GetIsCancelled());
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    knBackgroundProgressTrackerWithBar* cohort = run.GetCohortProgress(i);
    EXPECT_TRUE(cohort->IsCancelRequested());
    EXPECT_TRUE(cohort->GetIsCancelled());
    EXPECT_FALSE(cohort->ShouldContinue());
  }
  EXPECT_TRUE(run.GetSubProgress()->IsCancelRequested());
  EXPECT_TRUE(sub->GetIsCancelled());
}

TEST(knMultiProgressTracker, LookupsOutsideTheCohortsGiveNullAndChangeNothing) {
  knMultiProgressTracker run(3);
  // With 3 cohorts the valid indexes are 0 to 2, so 3 is the first one past the end.
  for (int32_t i : {-1, 3, 1000}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(run.GetCohortProgress(i), nullptr);
    EXPECT_EQ(run.FindCohortProgress(i), nullptr);
  }
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_NE(run.GetCohortProgress(i), nullptr);
    EXPECT_EQ(run.FindCohortProgress(i), run.GetCohortProgress(i));
  }
}

TEST(knMultiProgressTracker, SetNumOfCohortsMakesFreshIdleBars) {
  knMultiProgressTracker run(0);
  EXPECT_EQ(run.GetCohortProgress(0), nullptr);
  run.SetProcessText("Verifying");
  run.SetRange(1, 7);
  run.SetPosition(4);
  run.SetShowSubProgress(true);
  // The values set above must not carry over: the maximum goes from 7 back to 100 and the position
  // from 4 to 1.
  run.SetNumOfCohorts(3);
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    knBackgroundProgressTrackerWithBar* cohort = run.GetCohortProgress(i);
    ASSERT_NE(cohort, nullptr);
    EXPECT_EQ(cohort->GetMinimum(), 0);
    EXPECT_EQ(cohort->GetMaximum(), 100);
    EXPECT_EQ(cohort->GetPosition(), 0);
    EXPECT_EQ(cohort->GetSuper(), &run);
  }
  EXPECT_EQ(run.GetCohortProgress(3), nullptr);
  EXPECT_TRUE(run.GetCohortsRunning().empty());
  // The overall values start again; the process text stays.
  EXPECT_EQ(run.GetMinimum(), 1);
  EXPECT_EQ(run.GetMaximum(), 100);
  EXPECT_EQ(run.GetPosition(), 1);
  EXPECT_FALSE(run.ShowSubProgress());
  EXPECT_STREQ(run.GetProcessText(), "Verifying");
  run.SetProcessText(nullptr);
  EXPECT_STREQ(run.GetProcessText(), "Verifying");
}

TEST(knMultiProgressTracker, CancelPressedBeforeSetNumOfCohortsSurvivesIt) {
  knMultiProgressTracker run(0);
  run.SetIsCancelled(true);
  run.SetExceptionThrown(true);
  // The cancel and exception flags were set while no cohort existed; the new cohorts must start
  // with the cancel already visible.
  run.SetNumOfCohorts(2);
  EXPECT_TRUE(run.GetIsCancelled());
  EXPECT_TRUE(run.GetExceptionThrown());
  EXPECT_TRUE(run.GetCohortProgress(0)->IsCancelRequested());
  EXPECT_TRUE(run.GetCohortProgress(1)->GetIsCancelled());
}

TEST(knMultiProgressTracker, TrackersHandedOutBeforeSetNumOfCohortsStayAlive) {
  knMultiProgressTracker run(2);
  knBackgroundProgressTrackerWithBar* old = run.GetCohortProgress(0);
  old->SetPosition(50);
  run.SetNumOfCohorts(4);
  // The old tracker is still alive, so the new one can't have the same address, and the comparison
  // is meaningful.
  EXPECT_NE(run.GetCohortProgress(0), old);
  EXPECT_EQ(run.GetCohortProgress(0)->GetPosition(), 0);
  // A reader holding the old tracker may still use it.
  old->StepBy(5);
  EXPECT_EQ(old->GetPosition(), 55);
  run.SetIsCancelled(true);
  // A replaced tracker still follows the run's cancel, so a worker holding it can be stopped.
  EXPECT_TRUE(old->IsCancelRequested());
}

TEST(knMultiProgressTracker, EverySubProgressRequestMakesANewCurrentOne) {
  knMultiProgressTracker run(1);
  EXPECT_EQ(run.GetSubProgress(), nullptr);
  run.SetSubrange(10, 40);
  run.SetSubPosition(20);
  // The new tracker takes the run's subrange 10 to 40 and subposition 20 as its own range and
  // position.
  KnProgressInterface* first = run.AcquireSubProgressInterface();
  KnProgressInterface* second = run.AcquireSubProgressInterface();
  EXPECT_NE(first, second);
  EXPECT_EQ(run.GetSubProgress(), second);
  knBackgroundProgressTrackerWithBar* current = run.GetSubProgress();
  EXPECT_EQ(current->GetMinimum(), 10);
  EXPECT_EQ(current->GetMaximum(), 40);
  EXPECT_EQ(current->GetPosition(), 20);
  EXPECT_EQ(current->GetSuper(), &run);
  first->SetPosition(30);  // the earlier one is still alive
  // Trackers made here are not counted in the inherited list of sub-progresses.
  EXPECT_EQ(run.GetNumSubProgressInterfaces(), 0);
}

TEST(knMultiProgressTrackerThreads, TimerReadsWhileCohortsAreReplacedAndFitted) {
  knMultiProgressTracker run(0);
  std::atomic<bool> bDone{false};
  constexpr int32_t kMaxCohorts = 16;

  // The interface timer: polls the running list and each running bar.
  std::thread timer([&] {
    while (!bDone.load()) {
      std::vector<int32_t> vRunning = run.GetCohortsRunning();
      EXPECT_TRUE(std::is_sorted(vRunning.begin(), vRunning.end()));
      for (int32_t i : vRunning) {
        EXPECT_LT(i, kMaxCohorts);
        // The list and the lookup are separate calls and the cohorts may be replaced between them,
        // so the pointer is checked before use.
        if (knBackgroundProgressTrackerWithBar* cohort = run.GetCohortProgress(i)) (void)cohort->GetPosition();
      }
      (void)run.GetProcessText();
    }
  });
  // Workers fit whatever cohort trackers they were handed.
  std::vector<std::thread> workers;
  for (int32_t n = 1; n <= kMaxCohorts; ++n) {
    run.SetNumOfCohorts(n);
    std::vector<knBackgroundProgressTrackerWithBar*> vCohorts;
    // Taken before the next SetNumOfCohorts call, so a worker holds exactly the trackers of its
    // own round.
    for (int32_t i = 0; i < n; ++i) vCohorts.push_back(run.GetCohortProgress(i));
    // The pointers are captured by copy because vCohorts ends with this loop pass. Workers of
    // earlier rounds go on writing to replaced trackers while later rounds are set up.
    workers.emplace_back([vCohorts] {
      for (knBackgroundProgressTrackerWithBar* cohort : vCohorts) {
        cohort->SetStarted(true);
        for (int32_t p = 1; p <= 100; ++p) cohort->SetPosition(p);
      }
    });
    run.SetProcessText("Fitting");
  }
  // The timer is stopped only after the workers finish, so it polls throughout their work.
  for (auto& w : workers) w.join();
  bDone = true;
  timer.join();
  // The 16 current cohorts have all reached 100, which no longer counts as running.
  EXPECT_TRUE(run.GetCohortsRunning().empty());
}
