/*
 * Checks a progress tracker that carries two sets of numbers: the bar's own range and position,
 * and those of the tracker it inherits from. BarOf reads the first set and InheritedOf the second
 * from the same object, so the tests can show which one an operation writes. Other tests cover
 * what a new bar copies from its parent, how sub-progress reports are scaled, the shared cancel
 * flag and stepping from several threads.
 */
#include "core/knBackgroundProgressTrackerWithBar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/knMultiProgressTracker.h"
#include "core/knProgressTracker.h"

namespace {

using Bar = knBackgroundProgressTrackerWithBar;

struct Numbers {
  int32_t iMinimum, iMaximum, iPosition;
};

Numbers BarOf(const Bar& b) { return {b.GetMinimum(), b.GetMaximum(), b.GetPosition()}; }

// Taking the interface type is what selects the inherited numbers. Called on the bar type, the
// same getter names return the bar's numbers.
Numbers InheritedOf(KnProgressInterface& p) { return {p.GetMinimum(), p.GetMaximum(), p.GetPosition()}; }

void ExpectNumbers(const Numbers& got, const Numbers& expected) {
  EXPECT_EQ(got.iMinimum, expected.iMinimum);
  EXPECT_EQ(got.iMaximum, expected.iMaximum);
  EXPECT_EQ(got.iPosition, expected.iPosition);
}

}  // namespace

TEST(knBackgroundProgressTrackerWithBar, TheBarIsApartFromTheInheritedTracker) {
  Bar bar(nullptr, 0, 100, 0, nullptr);
  KnProgressInterface& asInterface = bar;
  EXPECT_EQ(asInterface.GetStep(), 5);
  bar.SetPosition(150);  // no clamping
  ExpectNumbers(BarOf(bar), {0, 100, 150});
  // The position of 150 went to the bar alone, so the inherited one is still 0.
  ExpectNumbers(InheritedOf(asInterface), {0, 100, 0});
  asInterface.SetPosition(37);  // the same override through the interface
  EXPECT_EQ(bar.GetPosition(), 37);
  bar.StepBy(10);
  EXPECT_EQ(bar.GetPosition(), 47);
  EXPECT_EQ(asInterface.GetPosition(), 0);
}

TEST(knBackgroundProgressTrackerWithBar, InheritedStepsAndResetWriteTheBar) {
  Bar bar(nullptr, 0, 100, 30, nullptr);
  // The bar's own 30 plays no part in the result, which is 5 and not 35.
  bar.StepIt();  // inherited position 0 + step 5
  EXPECT_EQ(bar.GetPosition(), 5);
  bar.SetPosition(80);
  bar.ResetPosition();  // inherited minimum
  EXPECT_EQ(bar.GetPosition(), 0);
}

TEST(knBackgroundProgressTrackerWithBar, SetSuperCopiesWhatTheParentKindOffers) {
  knProgressTracker job;
  job.SetRange(5, 50);
  job.SetPosition(7);
  job.SetSubrange(10, 40);
  job.SetSubPosition(15);
  // The parent's range 5 to 50 and position 7 go to the inherited numbers, its subrange 10 to 40
  // and subposition 15 to the bar. The zeros passed here are replaced.
  Bar fromJob(&job, 0, 0, 0, nullptr);
  ExpectNumbers(InheritedOf(fromJob), {5, 50, 7});
  ExpectNumbers(BarOf(fromJob), {10, 40, 15});

  // From another bar only the bar numbers are taken; the inherited ones stay at 0, 100, 0.
  Bar fromBar(&fromJob, 0, 0, 0, nullptr);
  ExpectNumbers(BarOf(fromBar), {10, 40, 15});
  ExpectNumbers(InheritedOf(fromBar), {0, 100, 0});

  knMultiProgressTracker run(0);
  // This kind of parent supplies no numbers, so the constructor arguments 3, 9, 4 stand.
  Bar fromRun(&run, 3, 9, 4, nullptr);
  ExpectNumbers(BarOf(fromRun), {3, 9, 4});
  EXPECT_EQ(fromRun.GetSuper(), &run);
}

TEST(knBackgroundProgressTrackerWithBar, ReportsOfASubProgressAreMappedOntoTheBar) {
  struct Case {
    int32_t iNewPosition, iExpectedBar;
  };
  // bar = 20 + 40 * pos / 100, truncated; the ends map exactly.
  const Case kCases[] = {{0, 20}, {37, 34}, {99, 59}, {100, 60}};
  // Position 37 gives 20 + 1480 / 100 = 34.8, stored as 34, and 99 gives 59.6, stored as 59. A new
  // bar per case keeps one result from hiding the next.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.iNewPosition);
    Bar bar(nullptr, 0, 100, 0, nullptr);
    bar.SetSubrange(20, 60);
    KnBackgroundProgressTracker source;  // need not be a listed sub-progress
    bar.RespondToSubProgressPositionChange(&source, 0, c.iNewPosition, true);
    EXPECT_EQ(bar.GetPosition(), c.iExpectedBar);
    EXPECT_EQ(static_cast<KnProgressInterface&>(bar).GetPosition(), 0);
  }
}

TEST(knBackgroundProgressTrackerWithBar, SubProgressCopiesTheBarAndTheCancelFlag) {
  // The trackers refer to this flag and do not copy its value, as the later change shows, so it is
  // declared before them and outlives them.
  std::atomic<bool> bCancel{false};
  Bar bar(nullptr, 10, 90, 50, &bCancel);
  // The call returns the general interface; the cast reaches the bar's own getters.
  auto* sub = dynamic_cast<Bar*>(bar.AcquireSubProgressInterface());
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->GetSuper(), &bar);
  EXPECT_EQ(bar.GetNumSubProgressInterfaces(), 1);
  // Acquiring sets the new tracker to its inherited minimum, which is the bar.
  ExpectNumbers(BarOf(*sub), {10, 90, 0});
  EXPECT_FALSE(sub->IsCancelRequested());
  bCancel = true;
  EXPECT_TRUE(sub->IsCancelRequested());
  EXPECT_TRUE(bar.IsCancelRequested());
}

TEST(knBackgroundProgressTrackerWithBar, TextStartedFlagAndReset) {
  std::atomic<bool> bCancel{true};
  Bar bar(nullptr, 0, 100, 40, &bCancel);
  EXPECT_STREQ(bar.GetProcessText(), "");
  bar.SetProcessText("Fitting");
  // A null text is ignored and leaves the earlier one in place.
  bar.SetProcessText(nullptr);
  EXPECT_STREQ(bar.GetProcessText(), "Fitting");
  EXPECT_FALSE(bar.GetStarted());
  bar.SetStarted(true);
  EXPECT_TRUE(bar.GetStarted());

  bar.Reset();
  ExpectNumbers(BarOf(bar), {0, 0, 0});
  ExpectNumbers(InheritedOf(bar), {0, 100, 0});
  EXPECT_FALSE(bar.GetStarted());
  // The flag itself is still true, so Reset must have cut the bar's link to it.
  EXPECT_FALSE(bar.IsCancelRequested());
}

TEST(knBackgroundProgressTrackerWithBar, ThreeArgumentFormSetsTheParentSubrangeFromItsPosition) {
  KnBackgroundProgressTracker parent;
  // The parent's position becomes the lower end of its subrange, and the new bar's maximum of 80
  // becomes the upper end.
  parent.SetPosition(30);
  Bar bar(&parent, 0, 80);
  EXPECT_EQ(parent.GetSubrangeMinimum(), 30);
  EXPECT_EQ(parent.GetSubrangeMaximum(), 80);
  ExpectNumbers(BarOf(bar), {0, 80, 0});
  ExpectNumbers(InheritedOf(bar), {0, 80, 0});
  EXPECT_FALSE(bar.IsCancelRequested());
}

TEST(knBackgroundProgressTrackerWithBarThreads, EightThreadsLoseNoSteps) {
  Bar bar(nullptr, 0, 100, 37, nullptr);
  constexpr int kThreads = 8;
  constexpr int kSteps = 20000;
  std::vector<std::thread> threads;
  std::atomic<bool> bDone{false};
  // The interface timer reads the bar without a lock meanwhile.
  std::thread reader([&] {
    int32_t iLast = 0;
    while (!bDone.load()) {
      const int32_t iNow = bar.GetPosition();
      // The steps are all positive, so a value lower than the last one would mean a lost or
      // overwritten step.
      EXPECT_GE(iNow, iLast);
      iLast = iNow;
    }
  });
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kSteps; ++i) bar.StepBy(10);
    });
  }
  for (auto& th : threads) th.join();
  // Set only after the workers are joined, so the reader polls during the whole run and then ends.
  bDone = true;
  reader.join();
  // 8 threads with 20000 steps of 10 add 1600000 to the start value 37. A plain read followed by a
  // separate write would lose some of them.
  EXPECT_EQ(bar.GetPosition(), 37 + 10 * kThreads * kSteps);
}
