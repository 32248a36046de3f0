/*
 * Checks what follows a trendknot search: moving a fit on shifted x back to the raw scale, limits
 * for the trendknots, and the parameter tables with their errors and p-values. A cohort fit goes
 * through the whole chain, from weights and search through scaleBack to
 * calculateVarTStatPValueParam, and is compared with reference numbers read from a data file. The
 * remaining tests call single steps with small hand-made inputs. Two parameter forms recur: the
 * standard one with slope changes, and the general one with an intercept and slope per segment.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/KnException.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "engine/regmodel/RegModelTestData.h"
#include "stats/DistributionWrappers.h"
#include "support/ReferenceFile.h"
#include "support/TkTestSupport.h"

using regtest::Values;
using regtest::vec;

namespace {

Values shifted(const Values& x, double s) {
  Values v;
  for (double a : x) v.push_back(a - s);
  return v;
}

// The search of one group with weights 1 / se^2 on x - shift, K trendknots;
// the output's input record carries the data on the raw x scale.
BaseKNRegModel_ModelOutput fitCohort(const Values& x, const Values& y, const Values& se, double shift, int32_t K) {
  // Inverse-variance weights: a standard error of 0.5 gives weight 4. A zero standard error would
  // give an infinite weight, so the input must be positive.
  Values w;
  for (double s : se) w.push_back(1.0 / (s * s));
  BaseKNRegModel_FittingData fd;
  regtest::setDiagonalWeights(fd, w);
  const Values xs = shifted(x, shift);
  regtest::prepare(fd, xs, y, {});
  BaseKNRegModel_ModelOutput out;
  BaseKNRegModel::findTheBestTau(out, regtest::arrayOf({xs}), fd, K, 0.05, 0, fd.mW, 0, "NO", nullptr);
  // The grid is copied while still in shifted units, before scaleBack, which moves it along with
  // the fit. Copying it afterwards would leave it on the shifted scale.
  out.cvGrid = fd.cvGrid;
  out.cvDistinctX = fd.cvDistinctX;
  out.lNumObs = static_cast<int32_t>(x.size());
  // An intercept and a slope, plus a location and a slope change for each trendknot: 4 parameters
  // for K = 1. The degrees of freedom below depend on this count.
  out.lNumParameters = 2 + 2 * K;
  out.dDegreeFreedom = out.lNumObs - out.lNumParameters;
  BaseKNRegModel_ModelInfo& info = out.cBaseKNRegModel_ModelInfo;
  // These data are already on the raw x scale, so results computed from them fit the output only
  // after the shift has been undone.
  info.cTrendKNActionData = regtest::dataOf({x}, {y});
  info.mSqrtW = fd.mSqrtW;
  info.dAlpha = 0.05;
  // This comes last because it rewrites the coefficients, trendknots, limits and X'WX set above.
  // From here on the output is on the caller's x.
  if (shift != 0.0) BaseKNRegModel::scaleBack(out, shift);
  return out;
}

TEST(BaseKNRegModelEstimates, CohortFitMatchesAnIndependentWeightedLeastSquaresFit) {
  const auto ref = tktest::ReadKeyedNumbers(std::string(TK_TEST_DATA_DIR) + "/cohort_fit.txt");
  BaseKNRegModel_ModelOutput out = fitCohort(ref.at("x"), ref.at("y"), ref.at("se"), 1990.0, 1);
  EXPECT_EQ(out.cvTau(1), ref.at("tau")[0]);
  EXPECT_REL_NEAR(out.dSumSqErrors, ref.at("sse")[0], 1e-10);
  // The three coefficients are the intercept at x = 0, the first slope and the change of slope at
  // the trendknot.
  for (int32_t j = 1; j <= 3; ++j) EXPECT_REL_NEAR(out.cvBetaDelta(j), ref.at("beta")[j - 1], 1e-8) << j;
  // Plain least-squares standard errors from X'WX on the caller's x.
  const kn::Matrix V = BaseKNRegModel::calc_ConstrainedCovMatrix(out.mXWX, out.dSumSqErrors, out.dDegreeFreedom);
  for (int32_t j = 1; j <= 3; ++j) EXPECT_REL_NEAR(std::sqrt(V(j, j)), ref.at("beta_se")[j - 1], 1e-8) << j;

  // Fills cKNMParameterResults from the fit and the input record, so both must be complete and on
  // the same x scale by now.
  BaseKNRegModel::calculateVarTStatPValueParam(out);
  const KNMParameterResults& r = out.cKNMParameterResults;
  EXPECT_EQ(r.dDegreeFreedom, ref.at("df")[0]);
  EXPECT_EQ(r.lKNNum, 1);
  EXPECT_EQ(r.lNumGroups, 1);
  ASSERT_EQ(r.capmGeneralPara.Size.Dimension1, 1);
  const kn::Matrix& gen = r.capmGeneralPara[0];
  ASSERT_EQ(gen.Nrows(), 4);
  for (int32_t row = 1; row <= 4; ++row) {
    const Values& e = ref.at("general" + std::to_string(row));
    SCOPED_TRACE(row);
    for (int32_t c = 1; c <= 3; ++c) EXPECT_REL_NEAR(gen(row, c), e[static_cast<size_t>(c - 1)], 1e-8);
    // The p-value is formed as 2 (1 - CDF), which loses relative digits when it is small, so it
    // gets an absolute tolerance while the estimate, error and t value are compared relatively.
    EXPECT_NEAR(gen(row, 4), e[3], 1e-12);
  }
  const kn::Matrix& st = r.capmStandardPara[0];
  ASSERT_EQ(st.Nrows(), 3);
  // Both forms begin with the intercept of the first segment, so the first rows must agree
  // exactly; they part at row 3, where the standard form holds the slope change.
  for (int32_t c = 1; c <= 4; ++c) EXPECT_EQ(st(1, c), gen(1, c));
  for (int32_t c = 1; c <= 3; ++c) EXPECT_REL_NEAR(st(3, c), ref.at("delta")[static_cast<size_t>(c - 1)], 1e-8);
  EXPECT_NEAR(st(3, 4), ref.at("delta")[3], 1e-12);
}

TEST(BaseKNRegModelEstimates, ScaleBackAfterAShiftedFitReproducesTheFitOnRawX) {
  const auto ref = tktest::ReadKeyedNumbers(std::string(TK_TEST_DATA_DIR) + "/cohort_fit.txt");
  // K <= 1: with more trendknots the raw-x fit itself (x near 2000) no
  // longer holds 1e-8.
  for (int32_t K = 0; K <= 1; ++K) {
    SCOPED_TRACE(K);
    const BaseKNRegModel_ModelOutput raw = fitCohort(ref.at("x"), ref.at("y"), ref.at("se"), 0.0, K);
    const BaseKNRegModel_ModelOutput back = fitCohort(ref.at("x"), ref.at("y"), ref.at("se"), 1990.0, K);
    ASSERT_EQ(back.cvTau.Nrows(), K);
    for (int32_t k = 1; k <= K; ++k) {
      // The trendknots and their limits must match exactly, since both searches should settle on
      // the same grid points. The sums and coefficients below pick up rounding from the shift and
      // get a relative tolerance.
      EXPECT_EQ(back.cvTau(k), raw.cvTau(k));
      EXPECT_EQ(back.mTauLimits(1, k), raw.mTauLimits(1, k));
      EXPECT_EQ(back.mTauLimits(2, k), raw.mTauLimits(2, k));
    }
    EXPECT_REL_NEAR(back.dSumSqErrors, raw.dSumSqErrors, 1e-8);
    for (int32_t j = 1; j <= back.cvBetaDelta.Nrows(); ++j)
      EXPECT_REL_NEAR(back.cvBetaDelta(j), raw.cvBetaDelta(j), 1e-8) << j;
    for (int32_t i = 1; i <= raw.mXWX.Nrows(); ++i)
      for (int32_t j = 1; j <= raw.mXWX.Ncols(); ++j) EXPECT_REL_NEAR(back.mXWX(i, j), raw.mXWX(i, j), 1e-8);
    // The first grid point is back on the raw scale, which shows that the stored grid was shifted
    // as well.
    EXPECT_EQ(back.cvGrid(1), 1992.0);
  }
}

TEST(BaseKNRegModelEstimates, ScaleBackMovesTheStoredJumpPointPredefinedKnotsAndEveryResponse) {
  BaseKNRegModel_ModelOutput out;
  out.lMBETA = 2;
  out.cvBetaDelta = vec({1.0, 0.5, 0.25});
  out.mXWX = kn::Identity(3);
  out.cvTau = vec({4.0});
  out.mTauLimits.ReSize(2, 1);
  out.cBaseKNRegModel_ModelInfo.lJumpModel = 1;
  out.cBaseKNRegModel_ModelInfo.dJumpPoint = 6.0;
  out.cBaseKNRegModel_ModelInfo.cvTauPredefined = vec({3.0});
  out.capcvBetaDelta = regtest::arrayOf({{2.0, 1.0, 0.0}});
  out.capcvTau = regtest::arrayOf({{5.0}});
  BaseKNRegModel::scaleBack(out, 10.0);
  // The intercept becomes 1 - 10 * 0.5 = -4, as the line now starts 10 units further left. The
  // slope stays, and slope changes do not move because x and the trendknot shift together.
  EXPECT_EQ(out.cvBetaDelta(1), -4.0);
  EXPECT_EQ(out.cvBetaDelta(2), 0.5);
  EXPECT_EQ(out.cvTau(1), 14.0);
  // The limit was 0 after ReSize, so the shift alone gives 10.
  EXPECT_EQ(out.mTauLimits(2, 1), 10.0);
  EXPECT_EQ(out.cBaseKNRegModel_ModelInfo.dJumpPoint, 16.0);
  EXPECT_EQ(out.cBaseKNRegModel_ModelInfo.cvTauPredefined(1), 13.0);
  // The stored coefficients of each response follow the same rule: 2 - 10 * 1 = -8.
  EXPECT_EQ(out.capcvBetaDelta[0](1), -8.0);
  EXPECT_EQ(out.capcvTau[0](1), 15.0);
  // T'IT with T = I + 10 e1 e2'.
  EXPECT_EQ(regtest::values(out.mXWX), (Values{1, 10, 0, 10, 101, 0, 0, 0, 1}));
  // Shift 0 changes nothing.
  const BaseKNRegModel_ModelOutput before = out;
  BaseKNRegModel::scaleBack(out, 0.0);
  EXPECT_EQ(regtest::values(out.cvBetaDelta), regtest::values(before.cvBetaDelta));
  EXPECT_EQ(regtest::values(out.mXWX), regtest::values(before.mXWX));
}

TEST(BaseKNRegModelEstimates, TrendknotLimitsWidenByOneEvaluatedNeighbour) {
  // n = 20, p0 = 2, K = 1: threshold T = SSE + s2 F(0.95; 1, 16).
  const double sse = 1.6;
  // The residual degrees of freedom are 20 - 2 - 2 * 1 = 16, so s2 = 0.1 and T is about 2.05. A
  // grid point belongs to the region when its SSE is at most T.
  const double T = sse + (sse / 16.0) * getFQuantile(0.95, 1, 16);
  const kn::ColumnVector grid = vec({10, 11, 12, 13, 14, 15, 16});
  struct Case {
    const char* name;
    // One SSE for each grid point; 1e50 marks a point the search did not evaluate. The limits step
    // outward only onto an evaluated neighbour, and a region at the edge of the grid stops there.
    Values profile;
    double lower, upper;
  };
  const Case cases[] = {
      // Region {13, 14}; both neighbours were evaluated.
      {"inner region", {1e50, 9, T + 1, sse, T, T + 2, 9}, 12, 15},
      // Region {11}; 10 was never evaluated, 12 was.
      {"unevaluated neighbour", {1e50, sse, T + 0.5, 1e50, 1e50, 1e50, 1e50}, 11, 12},
      // Region touching the last grid point.
      {"region at the end", {9, 9, 9, 9, 9, T, sse}, 14, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kn::Matrix profile(7, 1);
    for (int32_t i = 1; i <= 7; ++i) profile(i, 1) = c.profile[static_cast<size_t>(i - 1)];
    kn::Matrix limits;
    BaseKNRegModel::findLimitsCI(limits, profile, 20, grid, sse, 2, 1, 0.05);
    ASSERT_EQ(limits.Nrows(), 2);
    // Row 1 holds the upper limit and row 2 the lower one, the reverse of what one might expect.
    EXPECT_EQ(limits(1, 1), c.upper);
    EXPECT_EQ(limits(2, 1), c.lower);
  }
}

TEST(BaseKNRegModelEstimates, ParameterVectorsOfTwoGroupsAndAJump) {
  // P = 2 intercepts, K = 2, jump gamma = 0.5 at 7 (at or before tau_2 = 8).
  kn::ColumnVector general, standard;
  const kn::ColumnVector beta = vec({1.0, 3.0, 0.2, 0.1, -0.4, 0.5});
  // The coefficients are two intercepts, the slope, two slope changes and the jump. The jump at 7
  // falls within segment 2 (5 to 8), so a2 = 1 - 0.5 = 0.5 does not contain it, while a3 = 0.5 +
  // 3.2 + 0.5 = 4.2 does.
  BaseKNRegModel::calc_parameterestimates(general, standard, 2, 2, 1, 7.0, beta, vec({5.0, 8.0}), vec({0.5}));
  // offset, a1, s1, a2, s2, a3, s3
  const Values expected = {2.0, 1.0, 0.2, 1.0 - 5.0 * 0.1, 0.3, 0.5 - 8.0 * (-0.4) + 0.5, 0.3 - 0.4};
  ASSERT_EQ(general.Nrows(), 7);
  for (int32_t i = 1; i <= 7; ++i) EXPECT_NEAR(general(i), expected[static_cast<size_t>(i - 1)], 1e-15) << i;
  EXPECT_EQ(regtest::values(standard), regtest::values(beta));

  // Tables of the second group add the offset and its covariance.
  kn::Matrix C = kn::Identity(7) * 0.04;
  C(1, 2) = C(2, 1) = 0.01;
  OneDimensionArray<kn::Matrix> gtab, stab;
  BaseKNRegModel::calc_SETPValueOfParaWithoutJumpPara(gtab, stab, 2, 2, 10.0, general, standard, C);
  ASSERT_EQ(gtab.Size.Dimension1, 2);
  EXPECT_EQ(gtab[0](1, 1), 1.0);
  EXPECT_NEAR(gtab[0](1, 2), 0.2, 1e-15);
  EXPECT_NEAR(gtab[1](1, 1), 3.0, 1e-15);
  // The intercept of group 2 is a1 plus the offset, 1 + 2 = 3, with variance 0.04 + 0.04 + 2 *
  // 0.01 = 0.1.
  EXPECT_NEAR(gtab[1](1, 2), std::sqrt(0.04 + 0.04 + 0.02), 1e-15);
  EXPECT_NEAR(gtab[1](2, 2), 0.2, 1e-15);  // slopes are common
  EXPECT_NEAR(stab[1](3, 1), 0.1, 1e-15);  // delta_1 from the coefficients
  // The error of a slope change comes from the difference of neighbouring segment slopes: with no
  // covariance between s1 and s2, the variances add to 0.08.
  EXPECT_NEAR(stab[1](3, 2), std::sqrt(0.08), 1e-15);
  EXPECT_NEAR(gtab[0](2, 3), 1.0, 1e-15);  // t = 0.2 / 0.2
  EXPECT_NEAR(gtab[0](2, 4), 2.0 * (1.0 - getTCDF(1.0, 10.0)), 1e-15);
}

TEST(BaseKNRegModelEstimates, NoDegreesOfFreedomLeaveThePValuesNotComputed) {
  // df <= 0 (as many parameters as weighted observations): the t
  // distribution cannot be evaluated; p is the "not computed" -1e30, not
  // 2 (1 - (-1e30)).
  OneDimensionArray<kn::Matrix> gtab, stab;
  BaseKNRegModel::calc_SETPValueOfParaWithoutJumpPara(gtab, stab, 1, 0, 0.0, vec({1.0, 0.5}), vec({1.0, 0.5}),
                                                      kn::Identity(2));
  // The t value needs no distribution and is still given; only the p-value is lost.
  EXPECT_EQ(gtab[0](1, 3), 1.0);
  EXPECT_EQ(gtab[0](1, 4), kDistributionFailure);
  EXPECT_EQ(gtab[0](2, 4), kDistributionFailure);
  // A zero SE: t = estimate * inf, p = 0.
  BaseKNRegModel::calc_SETPValueOfParaWithoutJumpPara(gtab, stab, 1, 0, 10.0, vec({1.0, 0.5}), vec({1.0, 0.5}),
                                                      kn::Matrix(2, 2));
  // The zero covariance matrix makes the error 0, so the division gives infinity; with valid
  // degrees of freedom the tail beyond it is 0.
  EXPECT_TRUE(std::isinf(gtab[0](1, 3)));
  EXPECT_EQ(gtab[0](1, 4), 0.0);
}

TEST(BaseKNRegModelEstimates, JumpValuesAndTheComparabilityRatio) {
  // P = 1, K = 1, gamma = 0.2, C with a jump row (position 5).
  kn::Matrix C = kn::Identity(5) * 0.01;
  C(5, 5) = 0.0025;
  const kn::ColumnVector general = vec({1.0, 0.1, 0.5, -0.1});
  kn::ColumnVector jump(9), intercept, ratio;
  // The vector is both input and output: the caller sets the jump in position 1 and the routine
  // fills in the rest, so this must come before the call.
  jump(1) = 0.2;
  BaseKNRegModel::calc_JumpPara(jump, intercept, ratio, 1, 1, 20.0, false, 2, general, C, kn::Identity(4), 1.0, 10.0,
                                0.05, 0);
  EXPECT_NEAR(jump(2), 0.05, 1e-15);
  EXPECT_NEAR(jump(3), 4.0, 1e-12);
  EXPECT_EQ(jump(8), 20.0);
  // The intercept after the jump is the one of segment 2 plus the jump, 0.5 + 0.2. Its variance
  // adds 0.01 and 0.0025, as C has no covariance between them.
  EXPECT_NEAR(intercept(1), 0.7, 1e-15);
  EXPECT_NEAR(intercept(2), std::sqrt(0.0125), 1e-15);
  EXPECT_EQ(regtest::values(ratio), regtest::values(jump));  // not a log model

  // No jump row: the SE comes from (X'WX)^-1 SSE / df at gamma's position 4.
  kn::Matrix XWX = kn::Identity(4) * 4.0;
  // Position 1 still holds 0.2 from before. The variance of the jump is now 1/4 * 2 / 10 = 0.05,
  // from X'WX, SSE and the degrees of freedom, and C serves only for the intercept.
  BaseKNRegModel::calc_JumpPara(jump, intercept, ratio, 1, 1, 20.0, true, 2, general, C, XWX, 2.0, 10.0, 0.05, 1);
  EXPECT_NEAR(jump(2), std::sqrt(0.05), 1e-15);
  EXPECT_NEAR(intercept(2), std::sqrt(0.01 + 0.05), 1e-15);
  // Log model: exp(gamma) tested against 1.
  EXPECT_NEAR(ratio(1), std::exp(0.2), 1e-15);
  EXPECT_NEAR(ratio(2), std::exp(0.2) * std::sqrt(0.05), 1e-15);
  // The error of the ratio is exp(gamma) times the error of gamma, about 0.273, so the statistic
  // is 0.2214 / 0.273, about 0.81. Dividing the ratio itself would test against 0 instead of 1.
  EXPECT_NEAR(ratio(3), (std::exp(0.2) - 1.0) / ratio(2), 1e-12);
  EXPECT_EQ(ratio(8), 20.0);
}

TEST(BaseKNRegModelEstimates, SegmentSlopesOfEveryResponse) {
  OneDimensionArray<kn::ColumnVector> slopes;
  BaseKNRegModel::calc_capcvBeta(slopes, 1, 2, regtest::arrayOf({{5, 0.5, 0.25, -1}, {0, 1, 0, 0}}));
  ASSERT_EQ(slopes.Size.Dimension1, 2);
  // Slopes are running sums of the coefficients after the intercept: 0.5, 0.5 + 0.25, then 0.75 -
  // 1. The leading 5 must not enter.
  EXPECT_EQ(regtest::values(slopes[0]), (Values{0.5, 0.75, -0.25}));
  EXPECT_EQ(regtest::values(slopes[1]), (Values{1, 1, 1}));
}

TEST(BaseKNRegModelEstimates, MatrixErrorsNameTheRoutine) {
  kn::ColumnVector general, standard;
  try {
    // The coefficient vector has two entries where one intercept, one slope and two slope changes
    // need four, so the matrix code raises an error. The exception must carry the name of the
    // public routine as its source.
    BaseKNRegModel::calc_parameterestimates(general, standard, 1, 2, 0, 0.0, vec({1, 2}), vec({3, 4}), {});
    FAIL() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetSource(), "BaseKNRegModel::calc_parameterestimates()");
  }
}

}  // namespace
