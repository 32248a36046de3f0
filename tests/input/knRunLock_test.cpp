/*
 * Checks the ids TakeRunId draws from a counter that outlasts each test, so both tests set it
 * first.
 */
#include "input/knRunLock.h"

#include <gtest/gtest.h>

namespace {

TEST(knRunLock, RunCounterWrapsAfterFourBillionRuns) {
  knRunLock::SetRunCounter(4000000000u);
  EXPECT_EQ(knRunLock::TakeRunId(), 4000000001u);
  // The counter now exceeds 4000000000, so it starts over and yields 2, not 1.
  EXPECT_EQ(knRunLock::TakeRunId(), 2u);
  EXPECT_EQ(knRunLock::TakeRunId(), 3u);
}

TEST(knRunLock, RunIdsCountUpFromTheCounter) {
  knRunLock::SetRunCounter(0);
  EXPECT_EQ(knRunLock::TakeRunId(), 1u);
  EXPECT_EQ(knRunLock::TakeRunId(), 2u);
  knRunLock::SetRunCounter(3999999999u);
  EXPECT_EQ(knRunLock::TakeRunId(), 4000000000u);  // not above the limit yet
  EXPECT_EQ(knRunLock::TakeRunId(), 4000000001u);
}

}  // namespace
