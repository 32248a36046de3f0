/*
 * Checks the output record's starting values, assignment and storage release, and that copies of
 * the input record own their arrays. Release empties vectors and matrices but leaves scalars
 * readable.
 */
#include "engine/regmodel/BaseRegModel_ModelOutput.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/regmodel/BaseRegModel.h"
#include "engine/regmodel/BaseRegModel_ModelInfo.h"

namespace {

TEST(BaseRegModel_ModelOutput, DefaultsHoldInfinityAndMinusOneAndAssignmentCopiesThem) {
  BaseRegModel_ModelOutput a;
  EXPECT_EQ(a.lFirst, 0);
  EXPECT_EQ(a.dFirst, 0.0);
  EXPECT_EQ(a.dSecond, std::numeric_limits<double>::infinity());
  EXPECT_EQ(a.dThird, -1.0);
  a.cvFirst.ReSize(3);
  a.mSecond.ReSize(2, 2);
  BaseRegModel_ModelOutput b;
  // A value other than the default shows that assignment overwrites the target's scalars too.
  b.lSecond = 7;
  b = a;
  EXPECT_EQ(b.lSecond, 0);
  EXPECT_EQ(b.dSecond, std::numeric_limits<double>::infinity());
  EXPECT_EQ(b.dThird, -1.0);
  EXPECT_EQ(b.cvFirst.Nrows(), 3);
  EXPECT_EQ(b.mSecond.Nrows(), 2);
}

TEST(BaseRegModel_ModelOutput, DeletePointerEmptiesTheStorageAndKeepsTheScalars) {
  BaseRegModel_ModelOutput a;
  a.lThird = 4;
  a.dThird = 2.5;
  a.cvFirst.ReSize(3);
  a.cvSecond.ReSize(2);
  a.cvThird.ReSize(1);
  a.mFirst.ReSize(2, 3);
  a.mSecond.ReSize(1, 1);
  a._delete_Pointer();
  EXPECT_EQ(a.cvFirst.Nrows(), 0);
  EXPECT_EQ(a.cvSecond.Nrows(), 0);
  EXPECT_EQ(a.cvThird.Nrows(), 0);
  // Matrices are checked by element count, which is zero once the storage is gone.
  EXPECT_EQ(a.mFirst.Storage(), 0);
  EXPECT_EQ(a.mSecond.Storage(), 0);
  EXPECT_EQ(a.lThird, 4);
  EXPECT_EQ(a.dThird, 2.5);
}

TEST(BaseRegModel_ModelOutput, InputRecordCopiesAreDeep) {
  BaseRegModel_ModelInfo a;
  a.capcvValues.initialize(2, nullptr);
  a.capcvValues[1].ReSize(2);
  a.capcvValues[1](2) = 5.0;
  a.lValue = 3;
  BaseRegModel_ModelInfo b(a);
  // Changing the source after the copy would show through as 6 if both records shared one buffer.
  a.capcvValues[1](2) = 6.0;
  EXPECT_EQ(b.capcvValues[1](2), 5.0);
  EXPECT_EQ(b.lValue, 3);
  BaseRegModel m;
  BaseRegModel n(m);
  (void)n;
}

}  // namespace
