/*
 * Checks that a default-constructed record already holds its three fixed log names, compared as C
 * strings.
 */
#include "core/DebugLogFiles.h"

#include <gtest/gtest.h>

namespace {

TEST(DebugLogFiles, NewRecordHoldsTheThreeLogNames) {
  const DebugLogFiles names;
  EXPECT_STREQ(names.logFileName.GetCString(), "LogFile.txt");
  EXPECT_STREQ(names.secondName.GetCString(), "Observed");
  EXPECT_STREQ(names.thirdName.GetCString(), "Simulation");
}

}  // namespace
