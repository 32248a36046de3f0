/*
 * Checks how a progress tracker keeps its range, position, subrange, text and cancel state, and
 * how it owns the sub-progress trackers it hands out. State flows downwards: a cancel set on the
 * tracker is seen by the current sub-progress and by one already replaced, and a newly generated
 * one takes its range and position from the tracker's subrange. The last test steps one tracker
 * from eight threads, so stepping must be atomic as a whole.
 */
#include "core/knProgressTracker.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/KnException.h"
#include "core/knBackgroundProgressTrackerWithBar.h"

TEST(knProgressTracker, StartsAtOneOfOneToHundredWithAZeroToHundredSubProgress) {
  knProgressTracker t;
  EXPECT_EQ(t.GetMinimum(), 1);
  EXPECT_EQ(t.GetMaximum(), 100);
  EXPECT_EQ(t.GetPosition(), 1);
  EXPECT_EQ(t.GetStep(), 1);
  EXPECT_EQ(t.GetSubrangeMinimum(), 0);
  EXPECT_EQ(t.GetSubrangeMaximum(), 100);
  EXPECT_FALSE(t.GetIsCancelled());
  EXPECT_FALSE(t.GetExceptionThrown());
  EXPECT_STREQ(t.GetProcessText(), "");

  knBackgroundProgressTrackerWithBar* sub = t.GetSubProgress();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->GetMinimum(), 0);
  EXPECT_EQ(sub->GetMaximum(), 100);
  EXPECT_EQ(sub->GetPosition(), 0);
  EXPECT_EQ(sub->GetSuper(), &t);
  EXPECT_EQ(t.AcquireSubProgressInterface(), sub);
  EXPECT_EQ(t.AcquireSubProgressInterface(), sub);
  EXPECT_EQ(t.GetNumSubProgressInterfaces(), 0);  // handed out, not listed
}

// From 1, StepBy(99) lands exactly on 100 and a further StepBy(1) is held there. StepIt has no
// such limit and goes on to 101, so a caller using it can end up above the maximum.
TEST(knProgressTracker, StepByStopsAtTheMaximumWhileStepItDoesNot) {
  knProgressTracker t;
  t.StepBy(99);
  EXPECT_EQ(t.GetPosition(), 100);
  t.StepBy(1);
  EXPECT_EQ(t.GetPosition(), 100);
  t.StepIt();
  EXPECT_EQ(t.GetPosition(), 101);
  t.ResetPosition();
  EXPECT_EQ(t.GetPosition(), 1);
}

TEST(knProgressTracker, SettersStoreWhatTheyAreGiven) {
  knProgressTracker t;
  // A minimum above the maximum is neither swapped nor refused, and the position 500 outside both
  // is kept too. Callers have to pass sensible values themselves.
  t.SetRange(50, 10);
  t.SetPosition(500);
  t.SetSubrange(90, 20);
  EXPECT_EQ(t.GetMinimum(), 50);
  EXPECT_EQ(t.GetMaximum(), 10);
  EXPECT_EQ(t.GetPosition(), 500);
  EXPECT_EQ(t.GetSubrangeMinimum(), 90);
  EXPECT_EQ(t.GetSubrangeMaximum(), 20);
}

TEST(knProgressTracker, CancelAndTextReachTheWindowAndTheSubProgress) {
  knProgressTracker t;
  t.SetProcessText("Reading data");
  // A null text is ignored, so the earlier text stays.
  t.SetProcessText(nullptr);
  EXPECT_STREQ(t.GetProcessText(), "Reading data");

  KnProgressInterface* sub = t.AcquireSubProgressInterface();
  EXPECT_TRUE(sub->ShouldContinue());
  // The sub-progress was acquired before this call, so it must learn of the cancel afterwards
  // instead of copying the state when handed out.
  t.SetIsCancelled(true);
  EXPECT_TRUE(t.GetIsCancelled());
  EXPECT_FALSE(t.ShouldContinue());
  EXPECT_TRUE(sub->GetIsCancelled());
  EXPECT_TRUE(t.GetSubProgress()->IsCancelRequested());
  t.SetExceptionThrown(true);
  EXPECT_TRUE(t.GetExceptionThrown());
}

TEST(knProgressTracker, GeneratedSubProgressBecomesCurrentFromTheSubrange) {
  knProgressTracker t;
  t.SetSubrange(20, 70);
  t.SetSubPosition(25);
  auto* fresh = dynamic_cast<knBackgroundProgressTrackerWithBar*>(t.GenerateNewSubProgressInterface());
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(t.GetSubProgress(), fresh);
  EXPECT_EQ(fresh->GetMinimum(), 20);
  EXPECT_EQ(fresh->GetMaximum(), 70);
  EXPECT_EQ(fresh->GetPosition(), 25);
}

TEST(knProgressTracker, ReplacedSubProgressStaysAliveUntilTheTrackerIsDestroyed) {
  knProgressTracker t;
  // Taken before the replacement, because GetSubProgress returns the new one from then on.
  knBackgroundProgressTrackerWithBar* old = t.GetSubProgress();
  t.GenerateNewSubProgressInterface();
  ASSERT_NE(t.GetSubProgress(), old);
  // A worker may still report to the one it was given.
  old->SetPosition(42);
  old->SetProcessText("still here");
  EXPECT_EQ(old->GetPosition(), 42);
  t.SetIsCancelled(true);
  EXPECT_TRUE(old->IsCancelRequested());
}

TEST(knProgressTracker, DisposeFailuresNameTheOldInterface) {
  knProgressTracker t;
  // A valid interface that t did not create, which separates the ownership check from the null
  // check.
  knProgressTracker stranger;
  struct Case {
    KnProgressInterface* p;
    const char* message;
  };
  const Case kCases[] = {{nullptr, "null pointer: pOldInterface"},
                         {&stranger, "pOldInterface not owned; can't dispose of it"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    try {
      t.DisposeOfOldSubProgressInterface(c.p);
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_STREQ(e.GetErrorMessage(), c.message);
      EXPECT_STREQ(e.GetSource(), "DisposeOfOldSubProgressInterface");
      EXPECT_STREQ(e.GetCallpath(), "DisposeOfOldSubProgressInterface() of knProgressTracker");
    }
  }
}

TEST(knProgressTrackerThreads, EightThreadsLoseNoStepsAndNeverPassTheMaximum) {
  constexpr int kThreads = 8;
  constexpr int kSteps = 5000;
  struct Case {
    int32_t iMaximum, iExpected;
  };
  // Positions start at 1, so 8 * 5000 single steps end at 40001 when none is lost. With a maximum
  // of 1000 most steps arrive at the limit; if the check and the increment were separate, two
  // threads at 999 could both pass the check and leave 1001.
  const Case kCases[] = {{1 + kThreads * kSteps, 1 + kThreads * kSteps}, {1000, 1000}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.iMaximum);
    knProgressTracker t;
    t.SetMaximum(c.iMaximum);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&] {
        for (int s = 0; s < kSteps; ++s) t.StepBy(1);
      });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(t.GetPosition(), c.iExpected);
  }
}
