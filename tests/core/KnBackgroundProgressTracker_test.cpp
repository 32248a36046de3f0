/*
 * Pins down how a progress tracker keeps its range, subrange and position consistent when its
 * setters receive awkward values. Setters that would empty or overstep a range are ignored, while
 * moving an outer bound drags the subrange along. The position is clamped only when it is set
 * itself, so it may lie outside the range after a bound moves. Each table row runs on a fresh
 * tracker and ends in one comparison of all five values.
 */
#include "core/KnBackgroundProgressTracker.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Expected values in the order minimum, maximum, subrange minimum, subrange maximum, position; the
// table rows rely on this order.
struct State {
  int32_t iMinimum, iMaximum, iSubrangeMinimum, iSubrangeMaximum, iPosition;
};

void ExpectState(KnBackgroundProgressTracker& t, const State& s) {
  EXPECT_EQ(t.GetMinimum(), s.iMinimum);
  EXPECT_EQ(t.GetMaximum(), s.iMaximum);
  EXPECT_EQ(t.GetSubrangeMinimum(), s.iSubrangeMinimum);
  EXPECT_EQ(t.GetSubrangeMaximum(), s.iSubrangeMaximum);
  EXPECT_EQ(t.GetPosition(), s.iPosition);
}

}  // namespace

TEST(KnBackgroundProgressTracker, StartsAtZeroOfZeroToHundredWithStepOne) {
  KnBackgroundProgressTracker t;
  ExpectState(t, {0, 100, 0, 100, 0});
  EXPECT_EQ(t.GetStep(), 1);
  EXPECT_FALSE(t.GetIgnoreSubProgress());
  EXPECT_FALSE(t.HasSuper());
  EXPECT_EQ(t.GetNumSubProgressInterfaces(), 0);
}

TEST(KnBackgroundProgressTracker, SettersKeepTheRangeAndSubrangeValid) {
  struct Case {
    const char* name;
    std::function<void(KnBackgroundProgressTracker&)> apply;
    State expected;
  };
  // A subrange left wholly outside the new range shrinks to width one at the nearer end.
  // SetRange(200, 300) therefore turns the old subrange 0..100 into 200..201.
  const Case kCases[] = {
      {"position above the maximum is clamped", [](auto& t) { t.SetPosition(150); }, {0, 100, 0, 100, 100}},
      {"position below the minimum is clamped", [](auto& t) { t.SetPosition(-5); }, {0, 100, 0, 100, 0}},
      {"maximum at the minimum is ignored", [](auto& t) { t.SetMaximum(0); }, {0, 100, 0, 100, 0}},
      {"minimum at the maximum is ignored", [](auto& t) { t.SetMinimum(100); }, {0, 100, 0, 100, 0}},
      {"raised minimum pulls the subrange and leaves the position",
       [](auto& t) { t.SetMinimum(50); },
       {50, 100, 50, 100, 0}},
      {"lowered maximum pulls the subrange and leaves the position",
       [](auto& t) {
         t.SetPosition(60);
         // The position stays at 60 although the maximum is now 40, because range setters do not
         // touch it.
         t.SetMaximum(40);
       },
       {0, 40, 0, 40, 60}},
      {"the next position after a lowered maximum is clamped",
       [](auto& t) {
         t.SetPosition(60);
         t.SetMaximum(40);
         // Setting a position applies the current maximum, so 70 becomes 40.
         t.SetPosition(70);
       },
       {0, 40, 0, 40, 40}},
      {"maximum below the subrange moves both subrange ends",
       [](auto& t) {
         t.SetSubrange(20, 50);
         // The subrange 20..50 lies above 10, so its maximum becomes 10 and its minimum 9, which
         // keeps it from being empty.
         t.SetMaximum(10);
       },
       {0, 10, 9, 10, 0}},
      {"minimum above the subrange moves both subrange ends",
       [](auto& t) {
         t.SetSubrange(20, 50);
         // The mirror case: the subrange minimum becomes 60 and its maximum 61.
         t.SetMinimum(60);
       },
       {60, 100, 60, 61, 0}},
      {"subrange maximum above the maximum is ignored", [](auto& t) { t.SetSubrangeMaximum(101); }, {0, 100, 0, 100, 0}},
      {"subrange minimum at the subrange maximum is ignored",
       [](auto& t) {
         t.SetSubrangeMaximum(30);
         // Equal ends would leave an empty subrange, so the call changes nothing.
         t.SetSubrangeMinimum(30);
       },
       {0, 100, 0, 30, 0}},
      {"subrange minimum below the minimum is ignored",
       [](auto& t) {
         t.SetMinimum(10);
         t.SetSubrangeMinimum(5);
       },
       {10, 100, 10, 100, 0}},
      {"a range wholly above the old one is set in full",
       [](auto& t) { t.SetRange(200, 300); },
       {200, 300, 200, 201, 0}},
      {"a subrange inside the range is set in full", [](auto& t) { t.SetSubrange(30, 60); }, {0, 100, 30, 60, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    KnBackgroundProgressTracker t;
    c.apply(t);
    ExpectState(t, c.expected);
  }
}

TEST(KnBackgroundProgressTracker, StepsMoveThroughTheClampedSetter) {
  KnBackgroundProgressTracker t;
  t.SetStep(30);
  t.StepIt();
  t.StepBy(5);
  EXPECT_EQ(t.GetPosition(), 35);
  // From 35, three steps of 30 give 65, 95 and then 125, which is clamped to 100.
  t.StepIt();
  t.StepIt();
  t.StepIt();
  EXPECT_EQ(t.GetPosition(), 100);
  // A minimum other than 0 shows that the reset goes to the minimum and not to zero.
  t.SetMinimum(10);
  t.ResetPosition();
  EXPECT_EQ(t.GetPosition(), 10);
}

TEST(KnBackgroundProgressTracker, SubProgressInterfacesAreFreshTrackersOfItsOwnType) {
  KnBackgroundProgressTracker parent;
  // The parent leaves the default range so that a child copying it would be noticed.
  parent.SetRange(10, 20);
  KnProgressInterface* sub = parent.AcquireSubProgressInterface();
  auto* tracker = dynamic_cast<KnBackgroundProgressTracker*>(sub);
  ASSERT_NE(tracker, nullptr);
  ExpectState(*tracker, {0, 100, 0, 100, 0});
  EXPECT_EQ(tracker->GetSuper(), &parent);
}
