/*
 * Checks the arithmetic that maps a cohort and a slot to a record number and back, for each tested
 * kind of run. Delay data doubles the sub-models of a cohort, with the delay block in front. The
 * layout can be built from plain values or from a session, and both ways must agree on the record
 * count.
 */
#include "display/knCohortRecordLayout.h"

#include <gtest/gtest.h>

#include "session/knSession.h"

namespace {

// Records per cohort and the record of every slot for each kind of run.
TEST(knCohortRecordLayout, LaysOutTheSubModelsOfEveryKindOfRun) {
  struct Case {
    int jumpCR;
    bool delay;
    int subModels, records;
  } cases[] = {
      {0, false, 1, 1}, {0, true, 1, 2}, {1, false, 1, 1}, {2, false, 1, 1}, {3, false, 2, 2},
      {4, false, 2, 2}, {5, false, 2, 2}, {6, false, 3, 3}, {6, true, 3, 6}, {4, true, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.jumpCR) + (c.delay ? " delay" : ""));
    const knCohortRecordLayout layout(c.jumpCR, c.delay);
    EXPECT_EQ(layout.GetSubModelsPerCohort(), c.subModels);
    EXPECT_EQ(layout.GetRecordsPerCohort(), c.records);
    EXPECT_EQ(knCohortRecordLayout::GetCohortOffsetForJCR(c.jumpCR), c.subModels);
    for (int s = 0; s < c.records; ++s) {
      // Records of a cohort are contiguous. For kind 6 with delay, cohort 5 and slot 4 give 5 * 6
      // + 4 = 34; back again, 34 / 6 = 5 and 34 % 6 = 4. Slot 4 is sub-model 4 % 3 = 1 of the
      // non-delay block.
      const int record = layout.GetRecordIndex(5, s);
      EXPECT_EQ(record, 5 * c.records + s);
      EXPECT_EQ(layout.GetCohortOfRecord(record), 5);
      EXPECT_EQ(layout.GetSlotOfRecord(record), s);
      // Delay data: the k delay sub-models first, then the k non-delay ones.
      EXPECT_EQ(layout.IsDelaySlot(s), c.delay && s < c.subModels);
      EXPECT_EQ(layout.GetSubModelOfSlot(s), s % c.subModels);
    }
  }
}

TEST(knCohortRecordLayout, ReadsTheRunKindFromTheSession) {
  knSession session;
  session.SetInt(knSession::NV_JUMP_CR_MODEL, knSession::JC_JUMP_CR_STANDARD);
  session.SetInt(knSession::NV_DELAY_DATA, 1);
  session.SetInt(knSession::NV_DELAY_MODE, knSession::DELAY_AND_NON_DELAY);
  const knCohortRecordLayout both(session);
  EXPECT_TRUE(both.IsJCR());
  EXPECT_TRUE(both.IsDelay());
  EXPECT_EQ(both.GetRecordsPerCohort(), 6);
  session.SetInt(knSession::NV_DELAY_MODE, knSession::DELAY_ADJUSTED);  // delay-adjusted data: one kind
  EXPECT_EQ(knCohortRecordLayout(session).GetRecordsPerCohort(), 3);
}

}  // namespace
