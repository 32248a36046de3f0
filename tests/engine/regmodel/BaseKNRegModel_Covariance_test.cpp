/*
 * Checks the covariance matrices behind the standard errors of a segmented regression, and the
 * segment table built from such errors. The main path gives each segment its own intercept and
 * slope, down-weights observations close to a trendknot, and adds a jump column only if it carries
 * information; the degrees of freedom are the sum of those weights minus the rank. The other tests
 * feed small matrices to the constrained covariance and the segment transforms, where the result
 * can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/KnException.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/RegModelTestData.h"
#include "stats/DistributionWrappers.h"
#include "support/TkTestSupport.h"

using regtest::Values;
using regtest::vec;

namespace {

// Collects the output arguments of calc_CovarMatrix. When noJump is true the matrix has no jump
// row, but jumpSegment is still filled in.
struct CovResult {
  bool noJump = false;
  double df = 0.0;
  kn::Matrix cov;
  int32_t jumpSegment = 0;
};

// Runs a single group with unit weights; the identity matrix must match the number of
// observations.
CovResult covariance(const Values& x, const Values& y, const Values& tau, int32_t jump = 0, double jumpPoint = 0.0) {
  CovResult r;
  const int32_t n = static_cast<int32_t>(x.size());
  BaseKNRegModel::calc_CovarMatrix(r.noJump, r.df, r.cov, r.jumpSegment, 1, 1, regtest::arrayOf({x}),
                                   regtest::arrayOf({y}), vec(tau), static_cast<int32_t>(tau.size()), jump, jumpPoint,
                                   kn::Identity(n));
  return r;
}

// The slope is 0.3 up to x = 10 and -0.2 after it. The small sine term keeps the residuals from
// vanishing, since a perfect fit would leave a covariance of rounding noise.
Values bent(const Values& x) {
  Values y;
  for (size_t i = 0; i < x.size(); ++i)
    y.push_back(0.3 * x[i] - 0.5 * std::max(x[i] - 10.0, 0.0) + 0.05 * std::sin(3.1 * static_cast<double>(i)));
  return y;
}

TEST(BaseKNRegModelCovariance, AnObservationAtATrendknotDropsOutWhileOthersCountFully) {
  // N = 20: h is about 0.28, so only an observation exactly on the
  // trendknot is down-weighted (to 0).
  const Values x = regtest::range(1.0, 20);
  const Values y = bent(x);
  // With the trendknot at 10.5 the nearest observations are 0.5 away, beyond h, so all 20 count.
  // The rank is 4: an intercept and a slope for each of two segments.
  const CovResult away = covariance(x, y, {10.5});
  EXPECT_EQ(away.df, 20.0 - 4.0);  // N - rank
  const CovResult at = covariance(x, y, {10.0});
  EXPECT_EQ(at.df, 19.0 - 4.0);
  // The same as leaving the observation out (its neighbours keep weight 1).
  Values x19, y19;
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i] != 10.0) {
      x19.push_back(x[i]);
      y19.push_back(y[i]);
    }
  const CovResult without = covariance(x19, y19, {10.0});
  EXPECT_EQ(without.df, 15.0);
  for (int32_t i = 1; i <= 4; ++i)
    for (int32_t j = 1; j <= 4; ++j) EXPECT_REL_NEAR(at.cov(i, j), without.cov(i, j), 1e-10);
}

TEST(BaseKNRegModelCovariance, ObservationsNearATrendknotGetLinearWeights) {
  // N = 40 and knot 10.25: h = 0.5 * 0.117 * 40 (ln ln 40)^0.6 / sqrt(40);
  // x = 10 and 10.5 (grid of 0.5) are within h and get |x - tau| / h.
  const Values x = regtest::range(0.5, 40, 0.5);
  const double h = 0.5 * 0.117 * 40 * std::pow(std::log(std::log(40.0)), 0.6) / std::sqrt(40.0);
  // These bounds make sure the pair at distance 0.25 falls inside h while the next observations,
  // at distance 0.75, stay outside; otherwise the expected weight sum below would not apply.
  ASSERT_GT(h, 0.25);
  ASSERT_LT(h, 0.5);
  const CovResult r = covariance(x, bent(x), {10.25});
  // h is about 0.434, so the two nearby observations weigh about 0.576 each: 38 + 1.152 - 4 gives
  // about 35.15 degrees of freedom, which need not be a whole number.
  EXPECT_NEAR(r.df, 38.0 + 2.0 * 0.25 / h - 4.0, 1e-12);
}

TEST(BaseKNRegModelCovariance, JumpRowOnlyWhenTheJumpColumnAddsSomething) {
  const Values x = regtest::range(1.0, 20);
  const Values y = bent(x);
  struct Case {
    const char* name;
    double jumpPoint;
    bool noJump;
    int32_t segment;
  };
  // A jump at 25 gives a column of zeros. A jump at 10.5 gives a column equal to the intercept of
  // segment 2, because the observation at 10 has weight 0 and the next one is at 11. Neither adds
  // rank, so the jump row is left out.
  const Case cases[] = {
      {"inside segment 2", 15.0, false, 2},
      {"inside segment 1", 5.0, false, 1},
      {"after every observation of its segment", 25.0, true, 2},
      {"at the first observation of segment 2", 10.5, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CovResult r = covariance(x, y, {10.0}, 1, c.jumpPoint);
    EXPECT_EQ(r.noJump, c.noJump);
    EXPECT_EQ(r.jumpSegment, c.segment);
    EXPECT_EQ(r.cov.Nrows(), c.noJump ? 4 : 5);
  }
}

TEST(BaseKNRegModelCovariance, ParallelGroupsGetOffsetColumns) {
  // Two groups, P = 2: D = [offset of group 2 | m, m x per segment]; the
  // general vector has 1 + 4 positions.
  const Values x = regtest::range(1.0, 12);
  Values y1 = bent(x), y2 = bent(x);
  for (double& v : y2) v += 1.0;
  bool noJump = false;
  double df = 0.0;
  kn::Matrix cov;
  int32_t seg = 0;
  // The weight matrix covers both groups stacked, 12 + 12 observations. The trendknot at 6.5 lies
  // half a unit from its neighbours, so all 24 count in full.
  BaseKNRegModel::calc_CovarMatrix(noJump, df, cov, seg, 2, 2, regtest::arrayOf({x, x}), regtest::arrayOf({y1, y2}),
                                   vec({6.5}), 1, 0, 0.0, kn::Identity(24));
  EXPECT_EQ(cov.Nrows(), 5);
  EXPECT_EQ(df, 24.0 - 5.0);
}

TEST(BaseKNRegModelCovariance, SegmentSlopeCovarianceSumsTheSlopeChanges) {
  // P = 1, K = 2: s1 = b2, s2 = b2 + b3, s3 = b2 + b3 + b4.
  kn::Matrix C(4, 4);
  // Unequal entries make a wrong index visible. With these values S(2, 2) = 2 + 3 + 2 * 0.5 = 6
  // and S(1, 3) = 2 + 0.5 + 0.6 = 3.1.
  for (int32_t i = 1; i <= 4; ++i)
    for (int32_t j = 1; j <= 4; ++j) C(i, j) = i == j ? i : 0.1 * (i + j);
  const kn::Matrix S = BaseKNRegModel::calc_CovBeta_FromCovBetaDelta(1, 2, C);
  ASSERT_EQ(S.Nrows(), 3);
  EXPECT_NEAR(S(1, 1), C(2, 2), 1e-15);
  EXPECT_NEAR(S(2, 2), C(2, 2) + C(3, 3) + 2 * C(2, 3), 1e-15);
  EXPECT_NEAR(S(1, 3), C(2, 2) + C(2, 3) + C(2, 4), 1e-15);
}

TEST(BaseKNRegModelCovariance, ConstrainedCovarianceAndItsSegmentTransform) {
  kn::Matrix A(3, 3);
  A(1, 1) = 4;
  A(2, 2) = 2;
  A(3, 3) = 1;
  A(1, 2) = A(2, 1) = 1;
  // The result is the inverse of A times SSE / df = 3 / 2, so multiplying it by A must give 1.5 on
  // the diagonal.
  const kn::Matrix C = BaseKNRegModel::calc_ConstrainedCovMatrix(A, 3.0, 2.0);
  const kn::Matrix check = A * C;
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 3; ++j) EXPECT_NEAR(check(i, j), i == j ? 1.5 : 0.0, 1e-14);
  // P = 1, K = 1, tau = 5: rows (zero, a1, s1, a2, s2); a2 = b1 - 5 b3.
  OneDimensionArray<int32_t> rows(2), cols(2);
  rows[0] = 4;
  rows[1] = 5;
  cols[0] = 4;
  cols[1] = 5;
  const kn::Matrix V =
      BaseKNRegModel::calc_VarTheta_constrained(1, 1, A, 3.0, 2.0, vec({5.0}), 0, rows, cols);
  EXPECT_NEAR(V(1, 1), C(1, 1) - 10 * C(1, 3) + 25 * C(3, 3), 1e-13);
  EXPECT_NEAR(V(2, 2), C(2, 2) + 2 * C(2, 3) + C(3, 3), 1e-13);
}

TEST(BaseKNRegModelCovariance, APCTableUsesTLimitsAndTheTTest) {
  kn::Matrix apc;
  BaseKNRegModel::calc_mAPC(apc, 1, vec({1990, 2000, 2010}), vec({0.02, -0.01}), vec({0.005, 0.02}), 0.05, 20.0);
  ASSERT_EQ(apc.Nrows(), 2);
  ASSERT_EQ(apc.Ncols(), 10);
  // The quantile comes from the library's own wrapper, so the tight tolerances check how the
  // limits are put together and not how accurate the quantile is.
  const double t = getTQuantile(0.975, 20.0);
  EXPECT_EQ(apc(1, 1), 1990.0);
  EXPECT_EQ(apc(2, 2), 2010.0);
  EXPECT_NEAR(apc(1, 5), 100 * (std::exp(0.02) - 1), 1e-13);
  EXPECT_NEAR(apc(1, 6), 100 * (std::exp(0.02 - t * 0.005) - 1), 1e-13);
  // The first interval is 0.02 -/+ 0.0104 and leaves out zero; the second is -0.01 -/+ 0.0417 and
  // contains it, so only the first segment is flagged.
  EXPECT_EQ(apc(1, 8), 1.0);
  EXPECT_EQ(apc(2, 8), 0.0);
  EXPECT_NEAR(apc(1, 9), 4.0, 1e-14);
  EXPECT_NEAR(apc(1, 10), 2 * (1 - getTCDF(4.0, 20.0)), 1e-15);
}

}  // namespace
