/*
 * Decodes flat cohort indexes under different jump/comparability-ratio and delay settings and
 * compares the type flags, the delay flag and the by-group with a table. Each case gets its own
 * session.
 */
#include "input/knCohortIndex.h"

#include <gtest/gtest.h>

#include "session/knSession.h"

namespace {

// index = (by-group x kinds + kind) x types + type
TEST(knCohortIndex, TypeKindAndByGroupFollowTheIndexLayout) {
  struct Case {
    int t, d, index;
    bool jump, cr, delay;
    int byGroup;
  };
  const Case cases[] = {
      {0, 0, 5, false, false, false, 5}, {1, 0, 2, true, false, false, 2},  {2, 1, 3, false, true, true, 3},
      {3, 0, 4, true, false, false, 2},  {3, 0, 5, false, true, false, 2},  {4, 0, 3, false, false, false, 1},
      {5, 0, 2, false, true, false, 1},  {6, 0, 7, false, true, false, 2},  {6, 0, 8, false, false, false, 2},
      {0, 2, 0, false, false, true, 0},  {0, 2, 3, false, false, false, 1}, {3, 2, 5, false, true, true, 1},
      {6, 2, 10, false, true, false, 1},
  };
  // For t 6, d 2 there are three types and two kinds: index 10 = 3 x 3 + 1 gives type 1, the
  // comparability ratio, and 3 = 1 x 2 + 1 gives by-group 1 and kind 1, which is not the delay
  // kind.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "t " << c.t << " d " << c.d << " index " << c.index);
    knSession s;
    s.SetInt(knSession::NV_JUMP_CR_MODEL, c.t);
    s.SetInt(knSession::NV_DELAY_MODE, c.d);
    const knCohortIndex kind(s, c.index);
    EXPECT_EQ(kind.IsJump(), c.jump);
    EXPECT_EQ(kind.IsComparabilityRatio(), c.cr);
    EXPECT_EQ(kind.IsDelayKind(), c.delay);
    EXPECT_EQ(kind.GetByGroup(), c.byGroup);
  }
}

}  // namespace
