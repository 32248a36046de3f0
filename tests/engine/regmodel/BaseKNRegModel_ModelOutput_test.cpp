/*
 * Checks what copying, resetting and releasing do to the search's settings record and to the
 * result record that embeds it. Two builders fill these records with recognisable values, and the
 * tests then copy, assign or release them and look at which members survive. Element counts stand
 * for storage: a released vector or array reports size 0, while scalars keep their values.
 * Independence of copies is shown by writing to the copy and reading the source.
 */
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Gives three consecutive values starting at a, so members filled from different starts can be
// told apart.
kn::ColumnVector vec3(double a) {
  kn::ColumnVector v(3);
  v(1) = a;
  v(2) = a + 1;
  v(3) = a + 2;
  return v;
}

BaseKNRegModel_ModelInfo filledInfo() {
  BaseKNRegModel_ModelInfo info;
  info.cTrendKNActionData.capcvX.initialize(1, nullptr);
  info.cTrendKNActionData.capcvX[0].ReSize(3);
  info.cTrendKNActionData.capcvX[0](1) = 1.0;
  // Only the first of the two elements is filled; the second stays as initialize made it. Later
  // checks rely on the count of 2, not on the second element's contents.
  info.capcvY.initialize(2, nullptr);
  info.capcvY[0] = vec3(1);
  info.mW = kn::Identity(3);
  info.cBaseKNRegModel_FittingData.mX0 = kn::Identity(3);
  info.cBaseKNRegModel_FittingData.lMBETA = 2;
  info.cvTauPredefined = vec3(4);
  info.lKNNum = 2;
  info.lFittingMethods = 1;
  info.bMADWD = true;
  info.dMinPPD = 1.5;
  info.dShiftX = 1999.0;
  return info;
}

BaseKNRegModel_ModelOutput filledOutput() {
  BaseKNRegModel_ModelOutput o;
  o.cBaseKNRegModel_ModelInfo = filledInfo();
  o.lNumObs = 3;
  o.lKNNum = 1;
  o.bTauFound = true;
  o.dSumSqErrors = 2.5;
  o.lNumParameters = 4;
  o.bExactFit = true;
  o.dMSE = 1.0;
  o.cvBetaDelta = vec3(10);
  o.cvTau = vec3(20);
  o.cvDistinctX = vec3(30);
  o.cvBeta = vec3(40);
  o.cvYAll = vec3(50);
  o.cvPredYAll = vec3(60);
  o.cvErrorsAll = vec3(70);
  o.cvPredYCheck = vec3(80);
  o.cvSumSqErrors = vec3(90);
  o.mXWX = kn::Identity(2);
  o.capcvPredY.initialize(1, nullptr);
  o.capcvPredY[0] = vec3(100);
  o.capcvTau.initialize(2, nullptr);
  o.cKNMParameterResults.lKNNum = 1;
  o.cKNMParameterResults.capmGeneralPara.initialize(1, nullptr);
  o.cKNMParameterResults.capmGeneralPara[0] = kn::Identity(4);
  return o;
}

TEST(BaseKNRegModel_ModelInfo, DefaultsAndMadwdSettingsTravelWithCopies) {
  const BaseKNRegModel_ModelInfo d;
  EXPECT_EQ(d.lIndicatorModelType, 2);
  EXPECT_EQ(d.lNEnd, 2);
  EXPECT_EQ(d.lNBetwn, 2);
  EXPECT_EQ(d.dJumpPoint, -1.0);
  EXPECT_EQ(d.dAlpha, 0.05);
  EXPECT_EQ(d.lIndicatorLogModel, 0);

  const BaseKNRegModel_ModelInfo a = filledInfo();
  BaseKNRegModel_ModelInfo b(a);
  EXPECT_TRUE(b.bMADWD);
  EXPECT_EQ(b.dMinPPD, 1.5);
  EXPECT_EQ(b.lFittingMethods, 1);
  // These writes go through nested containers of the copy. They would show up in the source if an
  // array had copied only its pointer.
  b.cTrendKNActionData.capcvX[0](1) = -1.0;
  b.capcvY[0](1) = -1.0;
  b.cBaseKNRegModel_FittingData.mX0(1, 1) = -1.0;
  EXPECT_EQ(a.cTrendKNActionData.capcvX[0](1), 1.0);
  EXPECT_EQ(a.capcvY[0](1), 1.0);
  EXPECT_EQ(a.cBaseKNRegModel_FittingData.mX0(1, 1), 1.0);
}

TEST(BaseKNRegModel_ModelInfo, ReleasingDataKeepsSettingsAndPredefinedTrendknots) {
  BaseKNRegModel_ModelInfo info = filledInfo();
  // The data storage goes, but the settings and the predefined knots stay until _delete_Pointer,
  // which clears those knots too.
  info.release_StorageDataInfo();
  EXPECT_EQ(info.cTrendKNActionData.capcvX.Size.Dimension1, 0);
  EXPECT_EQ(info.capcvY.Size.Dimension1, 0);
  EXPECT_EQ(info.mW.Nrows(), 0);
  EXPECT_EQ(info.cBaseKNRegModel_FittingData.mX0.Nrows(), 0);
  EXPECT_EQ(info.cvTauPredefined.Nrows(), 3);
  EXPECT_EQ(info.lKNNum, 2);
  info._delete_Pointer();
  EXPECT_EQ(info.cvTauPredefined.Nrows(), 0);
}

TEST(BaseKNRegModel_ModelOutput, DefaultHasInfiniteErrorSumAndNoPlacement) {
  const BaseKNRegModel_ModelOutput o;
  // Positive infinity is larger than any finite sum of squares, so a first finite fit compares as
  // better without a special case.
  EXPECT_TRUE(std::isinf(o.dSumSqErrors) && o.dSumSqErrors > 0);
  EXPECT_FALSE(o.bTauFound);
  EXPECT_FALSE(o.bExactFit);
  EXPECT_EQ(o.lNumParameters, 0);
}

TEST(BaseKNRegModel_ModelOutput, CopiesAreDeepDownToTheEmbeddedData) {
  const BaseKNRegModel_ModelOutput a = filledOutput();
  BaseKNRegModel_ModelOutput b;
  // This assigns to an existing object instead of constructing one, so operator= is what gets
  // exercised.
  b = a;
  EXPECT_EQ(b.dSumSqErrors, 2.5);
  EXPECT_TRUE(b.bTauFound);
  EXPECT_TRUE(b.cBaseKNRegModel_ModelInfo.bMADWD);
  b.cvTau(1) = -1.0;
  b.capcvPredY[0](1) = -1.0;
  b.cKNMParameterResults.capmGeneralPara[0](1, 1) = -1.0;
  b.cBaseKNRegModel_ModelInfo.cTrendKNActionData.capcvX[0](1) = -1.0;
  EXPECT_EQ(a.cvTau(1), 20.0);
  EXPECT_EQ(a.capcvPredY[0](1), 100.0);
  EXPECT_EQ(a.cKNMParameterResults.capmGeneralPara[0](1, 1), 1.0);
  EXPECT_EQ(a.cBaseKNRegModel_ModelInfo.cTrendKNActionData.capcvX[0](1), 1.0);
}

TEST(BaseKNRegModel_ModelOutput, IntegerAssignmentResetsOnlyTheScalars) {
  BaseKNRegModel_ModelOutput o = filledOutput();
  // Selects the assignment from an integer. Counts, flags and dMSE go to zero, but the error sum
  // goes back to infinity, since 0 would look like a perfect fit. The vectors and arrays checked
  // below keep their sizes, so a reset output is not an empty one.
  o = 0;
  EXPECT_EQ(o.lNumObs, 0);
  EXPECT_EQ(o.lKNNum, 0);
  EXPECT_FALSE(o.bTauFound);
  EXPECT_FALSE(o.bExactFit);
  EXPECT_TRUE(std::isinf(o.dSumSqErrors));
  EXPECT_EQ(o.dMSE, 0.0);
  EXPECT_EQ(o.cvTau.Nrows(), 3);
  EXPECT_EQ(o.capcvPredY.Size.Dimension1, 1);
  EXPECT_EQ(o.cKNMParameterResults.capmGeneralPara.Size.Dimension1, 1);
  EXPECT_EQ(o.cBaseKNRegModel_ModelInfo.capcvY.Size.Dimension1, 2);

  // An owned array creates its elements in the default state.
  OneDimensionArray<BaseKNRegModel_ModelOutput> outputs(2);
  EXPECT_TRUE(std::isinf(outputs[1].dSumSqErrors));
}

TEST(BaseKNRegModel_ModelOutput, ThreeReleasesKeepWhatTheyPromise) {
  BaseKNRegModel_ModelOutput slim = filledOutput();
  // This release drops the stacked values and the embedded data, yet keeps the coefficients, the
  // predefined knots and the per-group fits in capcvPredY.
  slim.release_StorageDataInfo();
  EXPECT_EQ(slim.cvYAll.Nrows(), 0);
  EXPECT_EQ(slim.cvPredYAll.Nrows(), 0);
  EXPECT_EQ(slim.cvErrorsAll.Nrows(), 0);
  EXPECT_EQ(slim.cvPredYCheck.Nrows(), 0);
  EXPECT_EQ(slim.cBaseKNRegModel_ModelInfo.capcvY.Size.Dimension1, 0);
  EXPECT_EQ(slim.cBaseKNRegModel_ModelInfo.cvTauPredefined.Nrows(), 3);
  EXPECT_EQ(slim.cvBetaDelta.Nrows(), 3);
  EXPECT_EQ(slim.capcvPredY.Size.Dimension1, 1);

  BaseKNRegModel_ModelOutput special = filledOutput();
  // Here the final knots, distinct x values, cvBeta and the parameter results must survive, while
  // cvBetaDelta, mXWX and the capcv arrays go. The predefined knots go as well, although the
  // release tested above keeps them.
  special._release_SpecialStorage();
  EXPECT_EQ(special.cvTau.Nrows(), 3);
  EXPECT_EQ(special.cvDistinctX.Nrows(), 3);
  EXPECT_EQ(special.cvBeta.Nrows(), 3);
  EXPECT_EQ(special.cKNMParameterResults.capmGeneralPara.Size.Dimension1, 1);
  EXPECT_EQ(special.cvBetaDelta.Nrows(), 0);
  EXPECT_EQ(special.mXWX.Nrows(), 0);
  EXPECT_EQ(special.capcvPredY.Size.Dimension1, 0);
  EXPECT_EQ(special.capcvTau.Size.Dimension1, 0);
  EXPECT_EQ(special.cBaseKNRegModel_ModelInfo.cvTauPredefined.Nrows(), 0);
  EXPECT_EQ(special.dSumSqErrors, 2.5);

  BaseKNRegModel_ModelOutput all = filledOutput();
  all._delete_Pointer();
  EXPECT_EQ(all.cvTau.Nrows(), 0);
  EXPECT_EQ(all.cvBeta.Nrows(), 0);
  EXPECT_EQ(all.cKNMParameterResults.capmGeneralPara.Size.Dimension1, 0);
  // Even the full release leaves scalars alone, so the error sum can still be read afterwards.
  EXPECT_EQ(all.dSumSqErrors, 2.5);
  all._delete_Pointer();  // a second release frees nothing twice
}

}  // namespace
