/*
 * Tests the results record's own behaviour: its defaults and copying, the shift back to the
 * original x scale, and the AAPC of a chosen range. The range tests use a hand-filled two-segment
 * model, so the expected slope, error, limits and p-value follow from a few numbers. A range
 * within one segment takes the t quantile and a range across the trendknot the normal one, which
 * is why the segment check is tested separately. The last test compares the record's parameter
 * results with those of an action run directly on the same data.
 */
#include "engine/actions/BasicTrendKNResults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/actions/ForAllTrendKNAction.h"
#include "stats/DistributionWrappers.h"
#include "support/TkTestSupport.h"

namespace {

kn::ColumnVector Vec(std::initializer_list<double> v) {
  // Braces would be risky for such a one-number constructor elsewhere, but here the parentheses
  // give the length and the loop fills from index 1.
  kn::ColumnVector c(static_cast<int32_t>(v.size()));
  int32_t i = 1;
  for (double d : v) c(i++) = d;
  return c;
}

TEST(BasicTrendKNResults, DefaultsAndDeepCopy) {
  BasicTrendKNResults r;
  EXPECT_EQ(r.dBIC, std::numeric_limits<double>::infinity());
  EXPECT_EQ(r.dKNSigLevel, 0.05);
  EXPECT_EQ(r.dAPCSigLevel, 0.05);
  EXPECT_EQ(r.dAAPCSigLevel, 0.05);
  EXPECT_EQ(r.dSpecialSigLevel, 0.05);
  EXPECT_EQ(r.dAlpha, 0.0);
  EXPECT_EQ(r.lNumSpecialAAPCMethods, 10);
  EXPECT_EQ(r.lNumSpecialAPCMethods, 10);

  r.cvTau = Vec({3.0});
  r.capcvPredY = OneDimensionArray<kn::ColumnVector>(1);
  r.capcvPredY[0] = Vec({1, 2});
  r.castrIntervalLabels = OneDimensionArray<KnString>(1);
  r.castrIntervalLabels[0] = "[1,         n]";
  r.cvSpecialAAPCPermDelta = Vec({1, 2, 3});
  BasicTrendKNResults t;
  // The target holds one value and the source three, so the length after the assignment tells
  // whose vector survived.
  t.cvSpecialAAPCPermDelta = Vec({9});
  t = r;
  // Writing to the source after the assignment shows that the target has its own storage,
  // including the vectors nested inside the array.
  r.cvTau(1) = 5.0;
  r.capcvPredY[0](1) = 7.0;
  EXPECT_EQ(t.cvTau(1), 3.0);
  EXPECT_EQ(t.capcvPredY[0](1), 1.0);
  EXPECT_EQ(t.castrIntervalLabels[0], KnString("[1,         n]"));
  ASSERT_EQ(t.cvSpecialAAPCPermDelta.Nrows(), 1);  // variant results keep the target's
  // Assigning 0 empties the record: vectors and arrays drop to length 0.
  t = 0;
  EXPECT_EQ(t.cvTau.Nrows(), 0);
  EXPECT_EQ(t.capcvPredY.Size.Dimension1, 0);
}

TEST(BasicTrendKNResults, ScaleBackMovesXValuesInterceptsAndTheJumpPoint) {
  BasicTrendKNResults r;
  r.lMBETA = 3;  // two intercepts, one slope
  r.cvBetaDelta = Vec({1.0, 2.0, 0.5, 0.1});
  r.cvTau = Vec({4.0});
  r.mLimitsCI.ReSize(2, 1);
  r.mLimitsCI(1, 1) = 5.0;
  r.mLimitsCI(2, 1) = 3.0;
  r.actionOptions.dJumpPoint = 6.0;
  OneDimensionArray<kn::ColumnVector> x(1);
  x[0] = Vec({-1.0, 0.0, 1.0});
  BasicTrendKNResults tool;
  // A shift of zero leaves the coefficients as they are. The calls below change r and x in place,
  // so each one starts from the values the previous one left.
  tool.scaleBackXValues(x, r, 0.0);
  EXPECT_EQ(r.cvBetaDelta(1), 1.0);
  tool.scaleBackXValues(x, r, 10.0);
  EXPECT_EQ(x[0](1), 9.0);
  EXPECT_EQ(r.cvTau(1), 14.0);
  EXPECT_EQ(r.mLimitsCI(1, 1), 15.0);
  // Moving x by 10 keeps the fitted line only if each intercept drops by 10 times the slope: 1 - 5
  // = -4 and 2 - 5 = -3. The slope sits at index lMBETA = 3, behind the two intercepts.
  EXPECT_EQ(r.cvBetaDelta(1), 1.0 - 10.0 * 0.5);
  EXPECT_EQ(r.cvBetaDelta(2), 2.0 - 10.0 * 0.5);
  EXPECT_EQ(r.cvBetaDelta(3), 0.5);
  EXPECT_EQ(r.actionOptions.dJumpPoint, 6.0);  // no jump model
  r.actionOptions.lJumpModel = 1;
  // The jump point moves only once the model has a jump, so it goes from 6 to 7 and does not catch
  // up on the earlier shift of 10.
  tool.scaleBackXValues(x, r, 1.0);
  EXPECT_EQ(r.actionOptions.dJumpPoint, 7.0);
}

TEST(BasicTrendKNResults, RangeInsideOneSegment) {
  const kn::ColumnVector b = Vec({1.0, 5.0, 10.0});
  // Both ends count as inside, so a range may coincide with a whole segment.
  EXPECT_TRUE(BasicTrendKNResults::CheckIncludedInSegment(1.0, 5.0, b));
  EXPECT_TRUE(BasicTrendKNResults::CheckIncludedInSegment(6.0, 10.0, b));
  EXPECT_FALSE(BasicTrendKNResults::CheckIncludedInSegment(4.9, 5.1, b));
  // A single boundary encloses no segment, so no range can lie in one.
  EXPECT_FALSE(BasicTrendKNResults::CheckIncludedInSegment(2.0, 3.0, Vec({1.0})));
}

// Two segments, slopes 0.02 and -0.01 with SEs 0.004 and 0.006 (the general
// parameter vector holds the slope of segment s at 2s when p = 2).
BasicTrendKNResults TwoSegmentModel() {
  BasicTrendKNResults r;
  r.lKNNum = 1;
  r.lMBETA = 2;
  r.cvTau = Vec({2005.0});
  // The first and last x close the outer segments, giving 2000..2005 and 2005..2010 with the
  // trendknot between them.
  r.cvObsX = Vec({2000.0, 2001.0, 2010.0});
  r.paramResults.lMBETA = 2;
  r.paramResults.dDegreeFreedom = 7.0;
  r.paramResults.cvGeneralPara = Vec({1.0, 0.02, 1.2, -0.01});
  r.paramResults.capmGeneralPara = OneDimensionArray<kn::Matrix>(1);
  r.paramResults.capmGeneralPara[0].ReSize(4, 4);
  r.paramResults.capmGeneralPara[0](2, 2) = 0.004;
  r.paramResults.capmGeneralPara[0](4, 2) = 0.006;
  return r;
}

TEST(BasicTrendKNResults, AAPCOfARangeUsesTInsideOneSegmentAndNormalAcross) {
  BasicTrendKNResults r = TwoSegmentModel();
  kn::ColumnVector out;
  // The range stays within 2000..2005, so slope and error are segment 1's own and the statistic is
  // 0.02 / 0.004 = 5. Entry 7 is 1 when the t quantile was used.
  r.calculateSpecialAAPC(Vec({2001.0, 2004.0}), out);
  const double tq = getTQuantile(0.975, 7.0);
  EXPECT_NEAR(out(1), 0.02, 1e-15);
  EXPECT_NEAR(out(2), 0.004, 1e-15);
  EXPECT_EQ(out(3), 7.0);
  EXPECT_NEAR(out(4), 100.0 * (std::exp(0.02) - 1.0), 1e-12);
  EXPECT_NEAR(out(5), 100.0 * (std::exp(0.02 - tq * 0.004) - 1.0), 1e-12);
  EXPECT_NEAR(out(6), 100.0 * (std::exp(0.02 + tq * 0.004) - 1.0), 1e-12);
  EXPECT_EQ(out(7), 1.0);
  EXPECT_NEAR(out(8), 5.0, 1e-12);

  // 2000..2010: weights 0.5 and 0.5 across the trendknot: normal quantile.
  r.calculateSpecialAAPC(Vec({2000.0, 2010.0}), out);
  const double b = 0.5 * 0.02 + 0.5 * -0.01;
  // Here b is 0.005 and se about 0.0036, a statistic near 1.39 and a two-sided p-value near 0.17.
  const double se = std::sqrt(0.25 * 0.004 * 0.004 + 0.25 * 0.006 * 0.006);
  const double zq = getNormalQuantile(0.975, 0.0, 1.0);
  EXPECT_NEAR(out(1), b, 1e-15);
  EXPECT_NEAR(out(2), se, 1e-15);
  EXPECT_NEAR(out(5), 100.0 * (std::exp(b - zq * se) - 1.0), 1e-12);
  EXPECT_NEAR(out(9), 2.0 * (1.0 - getNormalCDF(std::fabs(b / se), 0.0, 1.0)), 1e-12);

  // A range outside every segment: zeros, statistic 0, p = 1.
  r.calculateSpecialAAPC(Vec({1990.0, 1995.0}), out);
  // With an error of 0 the ratio b / se would be undefined, so the statistic is set to 0 and the
  // p-value to 1.
  EXPECT_EQ(out(1), 0.0);
  EXPECT_EQ(out(2), 0.0);
  EXPECT_EQ(out(5), 0.0);
  EXPECT_EQ(out(7), 0.0);
  EXPECT_EQ(out(8), 0.0);
  EXPECT_EQ(out(9), 1.0);

  // No parameter results: the vector keeps its contents.
  r.paramResults.lMBETA = 0;
  // Known values go in first; otherwise entry 9 would still be 1 from the call before.
  out = Vec({1, 2, 3, 4, 5, 6, 7, 8, 9});
  r.calculateSpecialAAPCOldMethod(Vec({2000.0, 2010.0}), out);
  EXPECT_EQ(out(9), 9.0);
}

TEST(BasicTrendKNResults, ParameterResultsComeFromATemporaryAction) {
  BasicTrendKNResults r;
  r.lKNNum = 0;
  r.lMBETA = 2;
  r.cvBetaDelta = Vec({0.5, 0.1});
  TrendKNActionData data;
  data.capcvX = decltype(data.capcvX)(1);
  data.capcvY = decltype(data.capcvY)(1);
  data.capcvX[0].ReSize(5);
  data.capcvY[0].ReSize(5);
  data.smV.ReSize(5);
  data.smV = 0.0;
  for (int32_t i = 1; i <= 5; ++i) {
    data.capcvX[0](i) = i;
    // The alternating 0.01 keeps the residuals, and with them the standard errors, away from zero.
    data.capcvY[0](i) = 0.5 + 0.1 * i + (i % 2 ? 0.01 : -0.01);
    data.smV(i, i) = 1.0;
  }
  ForAllTrendKNAction action;
  action.actionData = data;
  action.calculateVarTStatPValueParam(r);
  r.calculateKNMParaResults(data, r.actionOptions, r);
  // Five observations less two coefficients leave 3 degrees of freedom.
  EXPECT_EQ(r.paramResults.dDegreeFreedom, 3.0);
  EXPECT_EQ(r.paramResults.capmGeneralPara[0](2, 2), action.paramResults.capmGeneralPara[0](2, 2));
}

}  // namespace
