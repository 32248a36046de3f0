/*
 * Checks the grid search that tries knot placements, keeps the one with the smallest sum of
 * squared errors and then fills in coefficients, fitted values and profiles. Most tests set the
 * weights, prepare the fitting data and run the search through one wrapper; the tie test builds
 * the matrices by hand. Noise-free data make the right knot and slopes known in advance. The
 * remaining tests cover ties, several responses at once, NaN data, no knots, too many knots, no
 * admissible placement, groups with a jump, and cancellation.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>

#include "core/KnException.h"
#include "core/knBackgroundProgressTrackerWithBar.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "engine/regmodel/RegModelTestData.h"
#include "support/TkTestSupport.h"

using regtest::Values;
using regtest::vec;

namespace {

// Wraps the overload that takes prepared data, for a single group of x values. The weights come
// from fd itself, so fd must already hold them when the search starts.
void search(BaseKNRegModel_ModelOutput& out, const Values& x, const BaseKNRegModel_FittingData& fd, int32_t K,
            int32_t jump = 0, const char* mode = "NO", knBackgroundProgressTrackerWithBar* progress = nullptr) {
  BaseKNRegModel::findTheBestTau(out, regtest::arrayOf({x}), fd, K, 0.05, jump, fd.mW, 0, mode, progress);
}

// y = 1 + 0.5 x + 1.5 (x - 10)+ on x = 1..20, W = I.
void twoSegments(BaseKNRegModel_FittingData& fd, Values& x) {
  // At x = 10 the line reaches 6 and its slope goes from 0.5 to 2.0, so y ends at 1 + 10 + 15 = 26
  // for x = 20. The knot falls on an observed x, so the grid can hit it exactly.
  x = regtest::range(1.0, 20);
  Values y;
  for (double v : x) y.push_back(1.0 + 0.5 * v + 1.5 * std::max(v - 10.0, 0.0));
  regtest::setDiagonalWeights(fd, Values(20, 1.0));
  regtest::prepare(fd, x, y, {});
}

TEST(BaseKNRegModelSearch, NoiseFreeTwoSegmentDataGiveTheKnotAndExactSlopes) {
  BaseKNRegModel_FittingData fd;
  Values x;
  twoSegments(fd, x);
  BaseKNRegModel_ModelOutput out;
  search(out, x, fd, 1);
  EXPECT_TRUE(out.bTauFound);
  ASSERT_EQ(out.cvTau.Nrows(), 1);
  EXPECT_EQ(out.cvTau(1), 10.0);
  // The data fit exactly, but rounding in the sums leaves a tiny remainder, so the test sets a
  // bound instead of asking for zero.
  EXPECT_LT(out.dSumSqErrors, 1e-20);
  EXPECT_EQ(out.cvSumSqErrors(1), out.dSumSqErrors);
  // The order is intercept, slope of the first segment, then the change of slope at the knot. The
  // third value is thus 1.5, not the second segment's slope of 2.0.
  ASSERT_EQ(out.cvBetaDelta.Nrows(), 3);
  EXPECT_NEAR(out.cvBetaDelta(1), 1.0, 1e-11);
  EXPECT_NEAR(out.cvBetaDelta(2), 0.5, 1e-12);
  EXPECT_NEAR(out.cvBetaDelta(3), 1.5, 1e-12);
  ASSERT_EQ(out.capcvPredY.Size.Dimension1, 1);
  for (int32_t i = 1; i <= 20; ++i) EXPECT_NEAR(out.capcvErrors[0](i), 0.0, 1e-11);
  // The fitted line at the knot: 1 + 0.5 * 10.
  EXPECT_NEAR(out.capcvPredYOnTaus[0](1), 6.0, 1e-11);
  // mXWX of the winning design [1, x, (x - 10)+] with W = I.
  double sxx = 0.0;
  for (double v : x) sxx += v * v;
  EXPECT_NEAR(out.mXWX(2, 2), sxx, 1e-9);
  EXPECT_NEAR(out.mXWX(1, 3), 55.0, 1e-12);  // sum of (x - 10)+ = 1 + ... + 10
  // The profile has the best SSE at the knot's grid point (grid 3..18).
  EXPECT_EQ(out.mProfileSumSqErrors.Nrows(), 16);
  // The grid starts at x = 3, so x = 10 is row 10 - 3 + 1 = 8.
  EXPECT_EQ(out.mProfileSumSqErrors(8, 1), out.dSumSqErrors);
}

TEST(BaseKNRegModelSearch, EqualSumsOfSquaresKeepTheLexicographicallyFirstPlacement) {
  // Hand-made design: hinge columns 1 and 3 are identical, so placements
  // (1) and (3) fit bit for bit alike; placement (2) is worse. The grid x
  // values tell the placements apart.
  const Values x = regtest::range(1.0, 8);
  // These are the hinge positions used in the design, while gridX holds the x reported for each
  // placement. Placement 3 bends at 3.0 but is reported as 6.0, so the winner can be identified.
  const Values g = {3.0, 5.0, 3.0};
  const Values gridX = {3.0, 5.0, 6.0};
  kn::Matrix X0(8, 5);
  Values y;
  for (int32_t r = 1; r <= 8; ++r) {
    const double v = x[static_cast<size_t>(r - 1)];
    X0(r, 1) = 1.0;
    X0(r, 2) = v;
    for (int32_t i = 1; i <= 3; ++i) X0(r, 2 + i) = std::max(v - g[static_cast<size_t>(i - 1)], 0.0);
    // The alternating 0.01 keeps the fit from being exact, so the tied placements share a sum of
    // squares well above rounding noise.
    y.push_back(2.0 - v + 0.7 * X0(r, 3) + (r % 2 == 0 ? 0.01 : -0.01));
  }
  kn::Matrix A(5, 5), XY(5, 1);
  for (int32_t i = 1; i <= 5; ++i) {
    for (int32_t j = 1; j <= 5; ++j)
      for (int32_t r = 1; r <= 8; ++r) A(i, j) += X0(r, i) * X0(r, j);
    for (int32_t r = 1; r <= 8; ++r) XY(i, 1) += X0(r, i) * y[static_cast<size_t>(r - 1)];
  }
  OneDimensionArray<double> yWy(1);
  for (double v : y) yWy[0] += v * v;
  const OneDimensionArray<kn::ColumnVector> Y = regtest::arrayOf({y});
  const kn::Matrix W = kn::Identity(8);
  const kn::ColumnVector next = vec({2, 3, 4});
  for (const char* mode : {"NO", "CalcForResampling"}) {
    SCOPED_TRACE(mode);
    BaseKNRegModel_ModelOutput out;
    BaseKNRegModel::findTheBestTau(out, regtest::arrayOf({x}), Y, vec(gridX), next, 1, 2, 0.05, 0, W, A, X0, XY, yWy, 0,
                                   mode, nullptr);
    // The tie has to be exact to the last bit, or the knot check below would prove nothing about
    // tie handling.
    ASSERT_EQ(out.mProfileSumSqErrors(1, 1), out.mProfileSumSqErrors(3, 1));
    EXPECT_LT(out.mProfileSumSqErrors(1, 1), out.mProfileSumSqErrors(2, 1));
    // A search that also replaced its best placement on equality would end at 6.0.
    EXPECT_EQ(out.cvTau(1), 3.0);
    EXPECT_EQ(out.dSumSqErrors, out.mProfileSumSqErrors(1, 1));
  }
}

TEST(BaseKNRegModelSearch, EveryResponseGetsItsOwnMinimumAndInResamplingModeItsOwnFit) {
  ClassesRandomFuns::RandomZeroToOne gen;
  gen.setSeed(7);
  const Values x = regtest::range(0.0, 16);
  std::vector<Values> ys;
  for (int32_t g = 0; g < 4; ++g) {
    // The knots are 4, 7, 10 and 13, so a placement mixed up between responses shows at once.
    const double knot = 4.0 + 3.0 * g;  // each response bends at its own x
    const Values e = regtest::normals(gen, 16, 0.01);
    Values y;
    for (size_t i = 0; i < x.size(); ++i) y.push_back(0.2 * x[i] - 0.4 * std::max(x[i] - knot, 0.0) + e[i]);
    ys.push_back(y);
  }
  BaseKNRegModel_FittingData fd;
  regtest::setDiagonalWeights(fd, Values(16, 1.0));
  regtest::prepare(fd, x, ys[0], ys);

  BaseKNRegModel_ModelOutput plain;
  search(plain, x, fd, 1);
  // In the plain mode each response still gets its minimum in cvSumSqErrors, but no knots or
  // coefficients of its own are stored.
  EXPECT_EQ(plain.capcvTau.Size.Dimension1, 0);
  EXPECT_EQ(plain.capcvBetaDelta.Size.Dimension1, 0);

  BaseKNRegModel_ModelOutput res;
  search(res, x, fd, 1, 0, "CalcForResampling");
  ASSERT_EQ(res.capcvTau.Size.Dimension1, 4);
  for (int32_t g = 0; g < 4; ++g) {
    SCOPED_TRACE(g);
    EXPECT_EQ(res.capcvTau[g](1), 4.0 + 3.0 * g);
    // Both modes must agree exactly here, while the separate fit below is compared with a
    // tolerance.
    EXPECT_EQ(res.cvSumSqErrors(g + 1), plain.cvSumSqErrors(g + 1));
    // Fitting response g alone gives the same minimum and coefficients.
    BaseKNRegModel_FittingData one;
    regtest::setDiagonalWeights(one, Values(16, 1.0));
    regtest::prepare(one, x, ys[static_cast<size_t>(g)], {});
    BaseKNRegModel_ModelOutput alone;
    search(alone, x, one, 1);
    EXPECT_REL_NEAR(res.cvSumSqErrors(g + 1), alone.dSumSqErrors, 1e-9);
    for (int32_t j = 1; j <= 3; ++j) EXPECT_NEAR(res.capcvBetaDelta[g](j), alone.cvBetaDelta(j), 1e-10);
  }
  // dSumSqErrors and the fitted values belong to the first response only.
  EXPECT_EQ(res.dSumSqErrors, res.cvSumSqErrors(1));
  EXPECT_EQ(res.cvTau(1), 4.0);
}

TEST(BaseKNRegModelSearch, AResponseWithANaNNeverWins) {
  const Values x = regtest::range(1.0, 12);
  Values y, bad;
  for (double v : x) y.push_back(0.1 * v);
  bad = y;
  // One NaN makes each sum of squares of this response NaN, and a comparison with NaN is false.
  // Its minimum therefore stays infinite and no coefficients are stored, while the first response
  // is fitted as usual.
  bad[5] = std::numeric_limits<double>::quiet_NaN();
  BaseKNRegModel_FittingData fd;
  regtest::setDiagonalWeights(fd, Values(12, 1.0));
  regtest::prepare(fd, x, y, {y, bad});
  BaseKNRegModel_ModelOutput out;
  search(out, x, fd, 1, 0, "CalcForResampling");
  EXPECT_TRUE(std::isinf(out.cvSumSqErrors(2)));
  EXPECT_EQ(out.capcvBetaDelta[1].Nrows(), 0);
  EXPECT_LT(out.dSumSqErrors, 1e-20);
}

TEST(BaseKNRegModelSearch, NoTrendknotsGiveOneCandidateAndEmptyTrendknotTables) {
  BaseKNRegModel_FittingData fd;
  Values x;
  twoSegments(fd, x);
  BaseKNRegModel_ModelOutput out;
  search(out, x, fd, 0);
  EXPECT_TRUE(out.bTauFound);
  EXPECT_EQ(out.cvTau.Nrows(), 0);
  EXPECT_EQ(out.mProfileSumSqErrors.Ncols(), 0);
  EXPECT_EQ(out.mTauLimits.Ncols(), 0);
  // Only the intercept and the slope remain when there are no hinges.
  EXPECT_EQ(out.cvBetaDelta.Nrows(), 2);
  EXPECT_EQ(out.capcvPredYOnTaus[0].Nrows(), 0);
}

TEST(BaseKNRegModelSearch, MoreTrendknotsThanGridPointsLeaveTheOutputUntouched) {
  BaseKNRegModel_FittingData fd;
  Values x;
  twoSegments(fd, x);
  BaseKNRegModel_ModelOutput out;
  // A marker value shows that the search returns before writing anything. The grid runs from 3 to
  // 18 and has 16 points, so 17 knots cannot be placed.
  out.lKNNum = 77;
  search(out, x, fd, 17);
  EXPECT_EQ(out.lKNNum, 77);
  EXPECT_FALSE(out.bTauFound);
  EXPECT_EQ(out.cvSumSqErrors.Nrows(), 0);
}

TEST(BaseKNRegModelSearch, NoAdmissiblePlacementRaisesTheDimensionErrorOfTheFittedValues) {
  // 8 points, 2 from each end and 2 between: two trendknots do not fit.
  const Values x = regtest::range(1.0, 8);
  BaseKNRegModel_FittingData fd;
  regtest::setDiagonalWeights(fd, Values(8, 1.0));
  regtest::prepare(fd, x, x, {}, 2, 4, 0);
  BaseKNRegModel_ModelOutput out;
  try {
    search(out, x, fd, 2);
    FAIL() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetSource(), "BaseKNRegModel::findTheBestTau()");
  }
  // The exception leaves the flag and the error sum at their defaults, so the output does not pass
  // for a finished fit.
  EXPECT_FALSE(out.bTauFound);
  EXPECT_TRUE(std::isinf(out.dSumSqErrors));
}

TEST(BaseKNRegModelSearch, GroupsAreSplitInOrderAndTheJumpCoefficientFollowsTheHinges) {
  // Two groups with their own intercepts (p0 = 3) and a jump at x = 6.
  const Values x1 = regtest::range(1.0, 10), x2 = regtest::range(1.0, 10);
  Values y1, y2;
  // The jump counts from x = 6 itself. At that point y is 1 + 1.8 - 1.0 + 0.8 = 2.6.
  for (double v : x1) y1.push_back(1.0 + 0.3 * v - 0.5 * std::max(v - 4.0, 0.0) + (v >= 6.0 ? 0.8 : 0.0));
  for (double v : x2) y2.push_back(2.0 + 0.3 * v - 0.5 * std::max(v - 4.0, 0.0) + (v >= 6.0 ? 0.8 : 0.0));
  BaseKNRegModel_FittingData fd;
  regtest::setDiagonalWeights(fd, Values(20, 1.0));
  BaseKNRegModel::prepare_BaseKNRegModel_FittingData(fd, regtest::dataOf({x1, x2}, {y1, y2}), {}, kn::ColumnVector(),
                                                     false, 2, 1, 6.0, 2, 2, 0, 0);
  BaseKNRegModel_ModelOutput out;
  BaseKNRegModel::findTheBestTau(out, regtest::arrayOf({x1, x2}), fd, 1, 0.05, 1, fd.mW, 0, "NO", nullptr);
  EXPECT_EQ(out.cvTau(1), 4.0);
  // The five coefficients are the two group intercepts, the common slope, the slope change at the
  // knot and the jump, in that order.
  ASSERT_EQ(out.cvBetaDelta.Nrows(), 5);
  EXPECT_NEAR(out.cvBetaDelta(1), 1.0, 1e-10);
  EXPECT_NEAR(out.cvBetaDelta(2), 2.0, 1e-10);
  EXPECT_NEAR(out.cvBetaDelta(4), -0.5, 1e-10);
  ASSERT_EQ(out.cvJumpPara.Nrows(), 9);
  EXPECT_EQ(out.cvJumpPara(1), out.cvBetaDelta(5));
  EXPECT_NEAR(out.cvJumpPara(1), 0.8, 1e-10);
  ASSERT_EQ(out.capcvPredY.Size.Dimension1, 2);
  for (int32_t i = 1; i <= 10; ++i) {
    EXPECT_NEAR(out.capcvPredY[0](i), y1[static_cast<size_t>(i - 1)], 1e-10);
    EXPECT_NEAR(out.capcvPredY[1](i), y2[static_cast<size_t>(i - 1)], 1e-10);
  }
  // The fitted line at the knot, per group: intercept of the group + 0.3 * 4.
  EXPECT_NEAR(out.capcvPredYOnTaus[0](1), 2.2, 1e-10);
  EXPECT_NEAR(out.capcvPredYOnTaus[1](1), 3.2, 1e-10);
}

TEST(BaseKNRegModelSearch, ACancelledSearchSizesButDoesNotFillTheTrendknots) {
  BaseKNRegModel_FittingData fd;
  Values x;
  twoSegments(fd, x);
  // The flag is already set before the search starts, so the outcome does not depend on timing.
  std::atomic<bool> cancel{true};
  knBackgroundProgressTrackerWithBar progress(nullptr, 0, 100, 0, &cancel);
  BaseKNRegModel_ModelOutput out;
  search(out, x, fd, 1, 0, "NO", &progress);
  ASSERT_EQ(out.cvTau.Nrows(), 1);
  EXPECT_EQ(out.cvTau(1), 0.0);
  // The minimum is recorded even though the knot was left at 0. A small error sum alone therefore
  // does not tell a caller that cvTau holds a usable placement.
  EXPECT_LT(out.dSumSqErrors, 1e-20);
}

}  // namespace
