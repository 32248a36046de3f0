#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/KnException.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BaseKNRegModel_ModelInfo.h"
#include "stats/DistributionWrappers.h"

namespace {

kn::ColumnVector vec(const std::vector<double>& v) {
  kn::ColumnVector c(static_cast<int32_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) c(static_cast<int32_t>(i) + 1) = v[i];
  return c;
}

TEST(BaseKNRegModelSpecialAAPC, FindTauPlusMinusGivesTheNeighboursAndOneAtTheEnds) {
  struct Case {
    double tau;
    std::vector<double> expected;  // tau+, d+, tau-, d-
  };
  const Case cases[] = {
      {2000.0, {2005.0, 5.0, 1995.0, 5.0}},
      {1990.0, {1995.0, 5.0, 1990.0, 1.0}},
      {2005.0, {2005.0, 1.0, 2000.0, 5.0}},
      {1997.0, {2000.0, 3.0, 1995.0, 2.0}},  // not a candidate itself
  };
  const kn::ColumnVector c = vec({2005.0, 1990.0, 2000.0, 1995.0});  // unsorted on purpose
  for (const Case& k : cases) {
    SCOPED_TRACE(k.tau);
    const kn::ColumnVector r = BaseKNRegModel::find_TauPlusMinus(c, k.tau);
    for (int32_t i = 1; i <= 4; ++i) EXPECT_DOUBLE_EQ(r(i), k.expected[i - 1]);
  }
}

TEST(BaseKNRegModelSpecialAAPC, ShrinkageBlendsEstimatesAndStandardErrorsLinearly) {
  // Rows (start, end, slope, SE, df, AAPC, ...).
  const kn::ColumnVector A = vec({1990, 2019, 0.02, 0.004, 25, 0, 0, 0, 0, 0, 0});
  const kn::ColumnVector B = vec({1990, 2019, 0.04, 0.010, 25, 0, 0, 0, 0, 0, 0});
  const double z = getNormalQuantile(0.975, 0.0, 1.0);
  struct Case {
    double w1, w2, mu, se;
  };
  const Case cases[] = {{1.0, 0.0, 0.02, 0.004}, {0.5, 0.5, 0.03, 0.007}, {1.0 / 3.0, 2.0 / 3.0, 0.1 / 3.0, 0.008}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.w1);
    const kn::ColumnVector r = BaseKNRegModel::calc_shrinkage(A, B, vec({k.w1, k.w2}), 0.05);
    EXPECT_NEAR(r(1), k.mu, 1e-15);
    EXPECT_NEAR(r(2), k.se, 1e-15);
    EXPECT_DOUBLE_EQ(r(3), 25.0);  // A(5) in the df place
    EXPECT_NEAR(r(4), 100.0 * (std::exp(k.mu) - 1.0), 1e-12);
    EXPECT_NEAR(r(5), 100.0 * (std::exp(k.mu - z * k.se) - 1.0), 1e-12);
    EXPECT_NEAR(r(6), 100.0 * (std::exp(k.mu + z * k.se) - 1.0), 1e-12);
    EXPECT_DOUBLE_EQ(r(7), 1.0);
    EXPECT_NEAR(r(8), k.mu / k.se, 1e-12);
    EXPECT_NEAR(r(9), 2.0 * (1.0 - getNormalCDF(k.mu / k.se, 0.0, 1.0)), 1e-12);
  }
  // A log-scale upper limit above 80 is reported as 1e50.
  const kn::ColumnVector big = vec({0, 1, 79.0, 1.0, 5, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(BaseKNRegModel::calc_shrinkage(big, big, vec({0.5, 0.5}), 0.05)(6), 1e50);
}

// One segment, x = 1 .. 10, X'WX of (1, x): the constrained slope variance
// is SSE / df / Sxx (closed form), Sxx = sum (x - 5.5)^2 = 82.5.
TEST(BaseKNRegModelSpecialAAPC, ConstrainedCovarianceAAPCOfOneSegmentIsTheSlopeVariance) {
  kn::Matrix XWX(2, 2);
  double sx = 0.0, sxx = 0.0;
  for (int i = 1; i <= 10; ++i) sx += i, sxx += i * i;
  XWX(1, 1) = 10.0;
  XWX(1, 2) = XWX(2, 1) = sx;
  XWX(2, 2) = sxx;
  OneDimensionArray<kn::Matrix> coef(1);
  coef[0] = kn::Matrix(2, 4);
  coef[0](2, 2) = 0.123;  // the uncorrelated SE is not used
  const kn::ColumnVector par = vec({1.0, 0.05});
  const kn::ColumnVector x = vec({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  const double se = std::sqrt(2.0 / 8.0 / 82.5);
  struct Case {
    const char* type;
    double crit;
  };
  const Case cases[] = {{"TValue", getTQuantile(0.95, 8.0)}, {"ZValue", getNormalQuantile(0.95, 0.0, 1.0)}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    const kn::ColumnVector r = BaseKNRegModel::calc_SpecialAAPC_ConstrainedCovMatrix(
        vec({3.0, 7.0}), 1, 0, coef, par, x, kn::ColumnVector(), XWX, 2.0, 8.0, k.type, 0.10);
    EXPECT_NEAR(r(1), 0.05, 1e-15);
    EXPECT_NEAR(r(2), se, 1e-12);
    EXPECT_DOUBLE_EQ(r(3), 8.0);
    EXPECT_NEAR(r(5), 100.0 * (std::exp(0.05 - k.crit * se) - 1.0), 1e-9);
    EXPECT_NEAR(r(6), 100.0 * (std::exp(0.05 + k.crit * se) - 1.0), 1e-9);
    EXPECT_NEAR(r(8), 0.05 / se, 1e-9);  // normal test whatever the type
  }
  // A range with no length leaves no weights: the product raises.
  EXPECT_THROW(BaseKNRegModel::calc_SpecialAAPC_ConstrainedCovMatrix(vec({4.0, 4.0}), 1, 0, coef, par, x,
                                                                     kn::ColumnVector(), XWX, 2.0, 8.0, "ZValue", 0.1),
               KnException);
}

// AAPC of [1990, 2010] with slopes s1, s2 and a trendknot tau:
// ((tau - 1990) s1 + (2010 - tau) s2) / 20, linear in tau, so the central
// quotient is exactly (s1 - s2) / 20; at the last candidate only the left
// quotient counts, halved.
TEST(BaseKNRegModelSpecialAAPC, DerivativeByTheTrendknotIsTheCentralQuotient) {
  const kn::ColumnVector range = vec({1990.0, 2010.0});
  const kn::ColumnVector slopes = vec({0.01, 0.05});
  const kn::ColumnVector src = vec({1990.0, 2010.0});
  kn::ColumnVector d;
  BaseKNRegModel::calc_DMuDTau(d, range, vec({2000.0}), vec({1995.0, 2000.0, 2005.0}), slopes, src);
  ASSERT_EQ(d.Nrows(), 1);
  EXPECT_NEAR(d(1), -0.002, 1e-15);
  BaseKNRegModel::calc_DMuDTau(d, range, vec({2005.0}), vec({1995.0, 2000.0, 2005.0}), slopes, src);
  EXPECT_NEAR(d(1), -0.001, 1e-15);
}

// K = 0 weighted line: the slope moves with observation r by w_r (x_r -
// xbar_w) / Sxx_w, w = 1 / variance; the refits are linear in y, so every
// central difference is exact. Both passes (fitted values, observed y) agree.
TEST(BaseKNRegModelSpecialAAPC, ObservationDerivativesOfALineAreItsLeverages) {
  const int32_t n = 8;
  const std::vector<double> var = {1.0, 2.0, 0.5, 1.0, 4.0, 1.0, 2.0, 1.0};
  BaseKNRegModel_ModelInfo info;
  TrendKNActionData& d = info.cTrendKNActionData;
  d.capstrGroupID = OneDimensionArray<KnString>(1);
  d.capcvX = OneDimensionArray<kn::ColumnVector>(1);
  d.capcvY = OneDimensionArray<kn::ColumnVector>(1);
  d.capcvX[0].ReSize(n);
  d.capcvY[0].ReSize(n);
  d.smV.ReSize(n);
  info.mW = kn::Matrix(n, n);
  info.mV = kn::Matrix(n, n);
  info.mSqrtW = kn::Matrix(n, n);
  info.mSqrtV = kn::Matrix(n, n);
  OneDimensionArray<kn::ColumnVector> pred(1);
  pred[0].ReSize(n);
  double sw = 0.0, swx = 0.0;
  for (int32_t i = 1; i <= n; ++i) {
    const double x = 2000.0 + i;
    d.capcvX[0](i) = x;
    d.capcvY[0](i) = 1.0 + 0.02 * i + (i % 3 == 0 ? 0.05 : -0.02);
    pred[0](i) = 1.0 + 0.02 * i;
    d.smV(i, i) = var[i - 1];
    info.mW(i, i) = 1.0 / var[i - 1];
    info.mV(i, i) = var[i - 1];
    info.mSqrtW(i, i) = 1.0 / std::sqrt(var[i - 1]);
    info.mSqrtV(i, i) = std::sqrt(var[i - 1]);
    sw += 1.0 / var[i - 1];
    swx += x / var[i - 1];
  }
  const double xbar = swx / sw;
  double sxx = 0.0;
  for (int32_t i = 1; i <= n; ++i) sxx += (d.capcvX[0](i) - xbar) * (d.capcvX[0](i) - xbar) / var[i - 1];
  info.lIndicatorModelType = 1;
  info.lKNNum = 0;
  info.lNEnd = 2;
  info.lNBetwn = 2;
  info.lNMidpt = 0;
  info.dAlpha = info.dKNSigLevel = info.dAPCSigLevel = info.dAAPCSigLevel = info.dClstSigLevel = 0.05;
  kn::Matrix D1, D2;
  kn::ColumnVector E1, E2;
  BaseKNRegModel model;
  model.calc_DInfo(D1, D2, E1, E2, vec({2002.0, 2006.0}), info, pred, kn::ColumnVector(), vec({0.02}),
                   d.capcvX[0], 0.3);
  ASSERT_EQ(D1.Nrows(), n);
  ASSERT_EQ(D1.Ncols(), 1);
  for (int32_t r = 1; r <= n; ++r) {
    SCOPED_TRACE(r);
    const double lev = (d.capcvX[0](r) - xbar) / var[r - 1] / sxx;
    EXPECT_NEAR(D1(r, 1), lev, 1e-9);
    EXPECT_NEAR(D2(r, 1), lev, 1e-9);
    EXPECT_NEAR(E1(r), lev, 1e-9);
    EXPECT_NEAR(E2(r), lev, 1e-9);
  }
}

}  // namespace
