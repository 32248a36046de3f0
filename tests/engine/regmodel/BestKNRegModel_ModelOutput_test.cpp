/*
 * Checks how the model-selection records are copied, reset and emptied. Slimming a record drops
 * bulky per-observation storage but keeps the results, assigning an integer resets the selection
 * but keeps the models, and deleting empties the arrays as well. The input record is checked in
 * the same way, along with the fitter, whose working members are not copied.
 */
#include "engine/regmodel/BestKNRegModel_ModelOutput.h"

#include <gtest/gtest.h>

#include "engine/regmodel/BestKNRegModel.h"
#include "engine/regmodel/BestKNRegModel_ModelInfo.h"

namespace {

// Model i gets i trendknots, so model 1 has one value in cvTau and model 0 has none. The data
// vector and weight matrix are filled so that slimming has something to remove.
BestKNRegModel_ModelOutput filled() {
  BestKNRegModel_ModelOutput o;
  o.capcBaseKNRegModel_ModelOutput.initialize(2, nullptr);
  for (int32_t i = 0; i < 2; ++i) {
    o.capcBaseKNRegModel_ModelOutput[i].lKNNum = i;
    o.capcBaseKNRegModel_ModelOutput[i].cvYAll.ReSize(4);
    o.capcBaseKNRegModel_ModelOutput[i].cvTau.ReSize(i);
    o.capcBaseKNRegModel_ModelOutput[i].cBaseKNRegModel_ModelInfo.mW = kn::Identity(4);
  }
  o.cvBICValues.ReSize(2);
  o.lFinalNumKN = 1;
  o.capcPermutationResults.initialize(1, nullptr);
  o.capcPermutationResults[0].lK1 = 1;
  o.lFitDone = 1;
  o.lBIC3NumKN = 0;
  o.cRandomZeroToOne.setSeed(7);
  return o;
}

// -1 means no selection, because 0 is a valid number of trendknots.
TEST(BestKNRegModel_ModelOutput, DefaultRecordHasNoSelection) {
  const BestKNRegModel_ModelOutput o;
  EXPECT_EQ(o.lFinalNumKN, -1);
  EXPECT_EQ(o.lBIC3NumKN, -1);
  EXPECT_EQ(o.lFitDone, 0);
  EXPECT_EQ(o.capcBaseKNRegModel_ModelOutput.Size.Dimension1, 0);
  EXPECT_EQ(o.capcPermutationResults.Size.Dimension1, 0);
}

TEST(BestKNRegModel_ModelOutput, CopyOfASlimmedRecordStaysSlimAndIndependent) {
  BestKNRegModel_ModelOutput a = filled();
  // Must come before the copy: the test is about copying a record whose matrices are already
  // empty.
  a.release_StorageDataInfo();
  BestKNRegModel_ModelOutput b(a);
  ASSERT_EQ(b.capcBaseKNRegModel_ModelOutput.Size.Dimension1, 2);
  EXPECT_EQ(b.capcBaseKNRegModel_ModelOutput[1].cvYAll.Nrows(), 0);
  EXPECT_EQ(b.capcBaseKNRegModel_ModelOutput[1].cBaseKNRegModel_ModelInfo.mW.Nrows(), 0);
  EXPECT_EQ(b.capcBaseKNRegModel_ModelOutput[1].cvTau.Nrows(), 1);
  EXPECT_EQ(b.capcPermutationResults[0].lK1, 1);
  // Written to the copy and read from the source, which would show 9 if the two shared their
  // models.
  b.capcBaseKNRegModel_ModelOutput[1].lKNNum = 9;
  EXPECT_EQ(a.capcBaseKNRegModel_ModelOutput[1].lKNNum, 1);
  // The generator state travels: both give the same next draws.
  EXPECT_EQ(a.cRandomZeroToOne.getRandom(), b.cRandomZeroToOne.getRandom());
}

TEST(BestKNRegModel_ModelOutput, IntegerAssignmentKeepsTheModels) {
  BestKNRegModel_ModelOutput o = filled();
  // Returns the selection fields to their defaults; the fitted models and criterion values remain
  // until _delete_Pointer.
  o = 0;
  EXPECT_EQ(o.lFinalNumKN, -1);
  EXPECT_EQ(o.lFitDone, 0);
  EXPECT_EQ(o.lBIC3NumKN, -1);
  EXPECT_EQ(o.capcBaseKNRegModel_ModelOutput.Size.Dimension1, 2);
  EXPECT_EQ(o.cvBICValues.Nrows(), 2);
  o._delete_Pointer();
  EXPECT_EQ(o.capcBaseKNRegModel_ModelOutput.Size.Dimension1, 0);
  EXPECT_EQ(o.capcPermutationResults.Size.Dimension1, 0);
}

TEST(BestKNRegModel_ModelInfo, SelfAssignmentKeepsTheMethodNameAndReleasesKeepTheScalars) {
  BestKNRegModel_ModelInfo info;
  EXPECT_EQ(info.dAlpha, 0.05);
  info.strKNBICMethod = "kDeltaStar";
  info.lMaxNumKN = 3;
  info.mW = kn::Identity(2);
  info.cBaseKNRegModel_ModelInfo.capcvY.initialize(1, nullptr);
  info.cBaseKNRegModel_ModelInfo.lKNNum = 2;
  BestKNRegModel_ModelInfo& self = info;
  // An assignment that cleared its target before reading the source would lose the name and the
  // matrix here.
  info = self;
  EXPECT_EQ(info.strKNBICMethod, "kDeltaStar");
  EXPECT_EQ(info.mW.Nrows(), 2);

  BestKNRegModel_ModelInfo copy(info);
  EXPECT_EQ(copy.strKNBICMethod, "kDeltaStar");
  EXPECT_EQ(copy.cBaseKNRegModel_ModelInfo.lKNNum, 2);

  info.release_StorageDataInfo();
  EXPECT_EQ(info.mW.Nrows(), 0);
  // The release reaches into the nested base record too, while names and scalar settings remain
  // usable.
  EXPECT_EQ(info.cBaseKNRegModel_ModelInfo.capcvY.Size.Dimension1, 0);
  EXPECT_EQ(info.strKNBICMethod, "kDeltaStar");
  EXPECT_EQ(info.lMaxNumKN, 3);
  info._delete_Pointer();
  EXPECT_EQ(info.strKNBICMethod, "");
}

// Copies do not take over the permutation work arrays, so a copied fitter begins with none of the
// first one's results.
TEST(BestKNRegModel, CopyStartsWithEmptyWorkingMembers) {
  BestKNRegModel a;
  a.mSumSqErrors = kn::Identity(2);
  a.capcvPermutedY.initialize(3, nullptr);
  const BestKNRegModel b(a);
  EXPECT_EQ(b.mSumSqErrors.Nrows(), 0);
  EXPECT_EQ(b.capcvPermutedY.Size.Dimension1, 0);
}

}  // namespace
