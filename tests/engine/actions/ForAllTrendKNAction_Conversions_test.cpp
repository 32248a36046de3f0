/*
 * Sends fit results from the action's record to the regression model's records and back, and
 * checks that the values survive. Filled() supplies one populated record: the first test takes it
 * through both single-record conversions, the second takes two copies through the array forms, and
 * the third builds a model description straight from data and options. Most expectations are
 * literals repeated from Filled() or from the test's own setup, so a value changed there has to be
 * changed in the checks too.
 */
#include <gtest/gtest.h>

#include "engine/actions/ForAllTrendKNAction.h"
#include "engine/regmodel/BaseKNRegModel_ModelInfo.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "engine/regmodel/BestKNRegModel_ModelOutput.h"
#include "ProcedureProblems.h"

namespace {

using tkproc::Vec;

// The values only have to be recognisable, not form a real fit: dMSE is 0.01, while dRSS /
// dDegreeFreedom would be 0.02 / 6. The four levels differ (0.05, 0.1, 0.2, 0.3), so a conversion
// that swaps two of them fails.
BasicTrendKNResults Filled() {
  BasicTrendKNResults r;
  r.lKNNum = 1;
  r.lMBETA = 2;
  r.cvBetaDelta = Vec({1, 2, 3});
  r.cvTau = Vec({4.5});
  // The arrays count from 0, whereas the vectors and matrices count from 1.
  r.capcvPredY = OneDimensionArray<kn::ColumnVector>(1);
  r.capcvPredY[0] = Vec({1, 2});
  r.capcvErrors = OneDimensionArray<kn::ColumnVector>(1);
  r.capcvErrors[0] = Vec({0.1, -0.1});
  r.dRSS = 0.02;
  r.bPerfectFit = true;
  r.mXtWX = kn::Matrix(3, 3);
  // One off-diagonal cell is set and its mirror (3, 2) is not, so a transposed copy would not
  // compare equal.
  r.mXtWX(2, 3) = 7;
  r.cvJumpGammaInfo = Vec({1, 2, 3, 4, 5, 6, 7, 8, 9});
  r.cvJumpCompRatio = Vec({9, 8, 7, 6, 5, 4, 3, 2, 1});
  r.cvJumpInterceptInfo = Vec({2, 2, 2, 2, 2, 2, 2, 2, 2});
  r.mProfileSSE = kn::Matrix(4, 1);
  r.mProfileSSE(3, 1) = 0.5;
  r.mLimitsCI = kn::Matrix(2, 1);
  r.mLimitsCI(1, 1) = 5;
  r.dBIC = -3.25;
  r.dDegreeFreedom = 6;
  r.lNumParam = 4;
  r.dMSE = 0.01;
  r.dPhi = 0.3;
  r.paramResults.lMBETA = 2;
  r.paramResults.cvGeneralPara = Vec({1, 2, 3, 4});
  r.dAlpha = 0.05;
  r.dKNSigLevel = 0.1;
  r.dAPCSigLevel = 0.2;
  r.dAAPCSigLevel = 0.3;
  r.cvObsX = Vec({1, 2, 3});
  r.cvGridX = Vec({2});
  r.mAAPCIntervals = kn::Matrix(1, 2);
  r.mAPC = kn::Matrix(2, 8);
  r.mAPC(2, 5) = 1.5;
  r.mAAPC = kn::Matrix(1, 8);
  return r;
}

TEST(ForAllTrendKNActionConversions, RoundTripKeepsEveryCorrespondingField) {
  BasicTrendKNResults in = Filled();
  BaseKNRegModel_ModelOutput mid;
  // The criterion value travels beside mid: the first conversion writes it here and the second
  // takes it as an argument.
  double bic = 0.0;
  ForAllTrendKNAction::from_BasicKNResults_to_BaseKNResult(mid, bic, in);
  EXPECT_EQ(bic, -3.25);
  EXPECT_EQ(mid.dSumSqErrors, 0.02);
  EXPECT_TRUE(mid.bExactFit);
  EXPECT_EQ(mid.lNumParameters, 4);
  EXPECT_EQ(mid.cBaseKNRegModel_ModelInfo.dAAPCSigLevel, 0.3);
  // These switches are set on the model output and not on the options below, so the checks on
  // out.actionOptions at the end show that the model output supplies them.
  mid.cBaseKNRegModel_ModelInfo.lJumpModel = 1;
  mid.cBaseKNRegModel_ModelInfo.bMADWD = true;
  mid.cBaseKNRegModel_ModelInfo.dMinPPD = 0.5;

  TrendKNActionData data;
  tkproc::SetOneGroup(data, 0.0, {1.0, 2.0}, 1.0);
  TrendKNActionOptions options;
  options.dAlpha = 0.05;
  BasicTrendKNResults out;
  // The last argument, 0.7, differs from the 0.3 stored by Filled(), which lets the dPhi check
  // tell the argument from a carried-over value.
  ForAllTrendKNAction::from_BaseKNResult_to_BasicKNResults(out, mid, data, options, bic, 0.7);
  EXPECT_EQ(out.lKNNum, in.lKNNum);
  EXPECT_EQ(out.lMBETA, in.lMBETA);
  EXPECT_EQ(out.cvBetaDelta, in.cvBetaDelta);
  EXPECT_EQ(out.cvTau, in.cvTau);
  EXPECT_EQ(out.capcvPredY[0], in.capcvPredY[0]);
  EXPECT_EQ(out.capcvErrors[0], in.capcvErrors[0]);
  EXPECT_EQ(out.dRSS, in.dRSS);
  EXPECT_EQ(out.bPerfectFit, in.bPerfectFit);
  EXPECT_EQ(out.mXtWX, in.mXtWX);
  EXPECT_EQ(out.cvJumpGammaInfo, in.cvJumpGammaInfo);
  EXPECT_EQ(out.cvJumpCompRatio, in.cvJumpCompRatio);
  EXPECT_EQ(out.cvJumpInterceptInfo, in.cvJumpInterceptInfo);
  EXPECT_EQ(out.mProfileSSE, in.mProfileSSE);
  EXPECT_EQ(out.mLimitsCI, in.mLimitsCI);
  EXPECT_EQ(out.dBIC, in.dBIC);
  EXPECT_EQ(out.dDegreeFreedom, in.dDegreeFreedom);
  EXPECT_EQ(out.lNumParam, in.lNumParam);
  EXPECT_EQ(out.dMSE, in.dMSE);
  EXPECT_EQ(out.paramResults.cvGeneralPara, in.paramResults.cvGeneralPara);
  EXPECT_EQ(out.dAlpha, in.dAlpha);
  EXPECT_EQ(out.dKNSigLevel, in.dKNSigLevel);
  EXPECT_EQ(out.dAPCSigLevel, in.dAPCSigLevel);
  EXPECT_EQ(out.dAAPCSigLevel, in.dAAPCSigLevel);
  EXPECT_EQ(out.cvObsX, in.cvObsX);
  EXPECT_EQ(out.cvGridX, in.cvGridX);
  EXPECT_EQ(out.mAAPCIntervals, in.mAAPCIntervals);
  EXPECT_EQ(out.mAPC, in.mAPC);
  EXPECT_EQ(out.mAAPC, in.mAAPC);
  // From the arguments and the model output's switches.
  EXPECT_EQ(out.dPhi, 0.7);
  EXPECT_EQ(out.actionData.capcvY[0].Nrows(), 2);
  EXPECT_EQ(out.actionOptions.lJumpModel, 1);
  EXPECT_TRUE(out.actionOptions.bMADWD);
  EXPECT_EQ(out.actionOptions.dMinPPD, 0.5);
}

TEST(ForAllTrendKNActionConversions, ArrayFormsAndTheBestModelRecord) {
  OneDimensionArray<BasicTrendKNResults> fits(2);
  fits[0] = Filled();
  fits[1] = Filled();
  // Different criterion values make the order visible: fits[0] goes to entry 1 of cvBICValues and
  // fits[1] to entry 2.
  fits[1].dBIC = 9.0;
  BestKNRegModel_ModelOutput best;
  ForAllTrendKNAction::from_capBasicTrendKNResults_to_BestKNRegModel_ModelOutput(best, fits, 1);
  ASSERT_EQ(best.capcBaseKNRegModel_ModelOutput.Size.Dimension1, 2);
  EXPECT_EQ(best.cvBICValues, Vec({-3.25, 9.0}));
  EXPECT_EQ(best.lFinalNumKN, 1);
  EXPECT_EQ(best.lFitDone, 1);

  TrendKNActionData data;
  tkproc::SetOneGroup(data, 0.0, {1.0, 2.0}, 1.0);
  TrendKNActionOptions options;
  OneDimensionArray<BasicTrendKNResults> back;
  kn::ColumnVector phi = Vec({0.1, 0.2});
  // The same shift of index applies on the way back, so back[1] takes phi(2) = 0.2.
  ForAllTrendKNAction::from_BaseKNResult_to_BasicKNResults_cap(back, best.capcBaseKNRegModel_ModelOutput, data,
                                                                options, best.cvBICValues, phi);
  ASSERT_EQ(back.Size.Dimension1, 2);
  EXPECT_EQ(back[1].dBIC, 9.0);
  EXPECT_EQ(back[1].dPhi, 0.2);
  // The single-record form keeps the data, as the first test checks, but the array form leaves the
  // record's x array empty.
  EXPECT_EQ(back[1].actionData.capcvX.Size.Dimension1, 0);  // data released

  // An array without fits, with -1 as the selection, must give an empty record that is not marked
  // as done.
  OneDimensionArray<BasicTrendKNResults> none;
  BestKNRegModel_ModelOutput empty;
  ForAllTrendKNAction::from_capBasicTrendKNResults_to_BestKNRegModel_ModelOutput(empty, none, -1);
  EXPECT_EQ(empty.capcBaseKNRegModel_ModelOutput.Size.Dimension1, 0);
  EXPECT_EQ(empty.lFitDone, 0);
}

TEST(ForAllTrendKNActionConversions, ModelInformationFromTheOptions) {
  TrendKNActionData data;
  tkproc::SetOneGroup(data, 0.0, {1.0, 2.0, 3.0}, 1.0);
  TrendKNActionOptions o;
  o.lIndicatorModelType = 1;
  o.lJumpModel = 1;
  o.dJumpPoint = 2.5;
  o.lNEnd = 3;
  o.dClstSigLevel = 0.01;
  o.bMADWD = true;
  o.dMinPPD = 0.4;
  o.bUseTauPredefined = true;
  o.cvTauPredefined = Vec({2.0});
  kn::Matrix m1(3, 3), m2(3, 3), m3(3, 3), m4(3, 3);
  // Each matrix carries its own number in cell (1, 1), so the checks can tell which argument
  // landed in which field: m1 in mW, m4 in mSqrtV.
  m1(1, 1) = 1, m2(1, 1) = 2, m3(1, 1) = 3, m4(1, 1) = 4;
  BaseKNRegModel_ModelInfo info;
  // A stale value is planted to show that the conversion resets the shift to 0 and does not leave
  // it as found.
  info.dShiftX = 9.0;
  ForAllTrendKNAction::from_KNOptions_to_BaseKNRegModel_ModelInfo(info, data, o, 2, m1, m2, m3, m4);
  EXPECT_EQ(info.lKNNum, 2);
  EXPECT_EQ(info.lFittingMethods, 0);
  EXPECT_EQ(info.dShiftX, 0.0);
  EXPECT_EQ(info.mW(1, 1), 1.0);
  EXPECT_EQ(info.mSqrtV(1, 1), 4.0);
  EXPECT_EQ(info.lIndicatorModelType, 1);
  EXPECT_EQ(info.dJumpPoint, 2.5);
  EXPECT_EQ(info.lNEnd, 3);
  EXPECT_EQ(info.dClstSigLevel, 0.01);
  EXPECT_TRUE(info.bMADWD);
  EXPECT_EQ(info.dMinPPD, 0.4);
  EXPECT_TRUE(info.bUseTauPredefined);
  EXPECT_EQ(info.cvTauPredefined, Vec({2.0}));
  EXPECT_EQ(info.cTrendKNActionData.capcvY[0].Nrows(), 3);
}

}  // namespace
