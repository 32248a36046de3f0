/*
 * Checks the progress object that ignores range, position and text and answers with constants, so
 * code can report progress without testing for a listener. It also hands out itself where a
 * sub-progress is asked for, as the shared gKnNullProgress does.
 */
#include "core/KnNullProgress.h"

#include <gtest/gtest.h>

#include <memory>

TEST(KnNullProgress, ReadsAsAnEmptyUnitRangeThatNeverStops) {
  KnNullProgress null;
  KnProgressInterface& p = null;
  p.SetRange(10, 20);
  p.SetPosition(15);
  p.StepBy(3);
  p.SetProcessText("ignored");
  EXPECT_EQ(p.GetMinimum(), 0);
  EXPECT_EQ(p.GetMaximum(), 1);
  EXPECT_EQ(p.GetPosition(), 0);
  EXPECT_EQ(p.GetSubrangeMinimum(), 0);
  EXPECT_EQ(p.GetSubrangeMaximum(), 1);
  EXPECT_EQ(p.GetStep(), 1);
  EXPECT_EQ(p.GetPercentComplete(), 0);
  EXPECT_FALSE(p.GetIsCancelled());
  EXPECT_FALSE(p.GetIsAborted());
  EXPECT_FALSE(p.GetIsPaused());
  EXPECT_TRUE(p.ShouldContinue());
  // The result is true, so a caller that stops on false carries on.
  EXPECT_TRUE(p.SetPercentComplete(50));
}

TEST(KnNullProgress, IsItsOwnInterfaceAndSubProgress) {
  KnNullProgress null;
  const KnNullProgress& constNull = null;
  EXPECT_EQ(null.GetInterface(), &null);
  EXPECT_EQ(constNull.GetInterface(), &null);
  EXPECT_EQ(null.AcquireSubProgressInterface(), &null);
  EXPECT_EQ(gKnNullProgress.AcquireSubProgressInterface(), &gKnNullProgress);
}

TEST(KnNullProgress, CanBeDeletedThroughTheInterface) {
  // Deleting through the base pointer relies on a virtual destructor in the interface.
  std::unique_ptr<KnProgressInterface> p(new KnNullProgress());
  EXPECT_TRUE(p->ShouldContinue());
}
