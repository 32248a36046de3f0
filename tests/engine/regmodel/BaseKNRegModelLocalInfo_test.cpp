#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/RegModelTestData.h"

namespace {

using regtest::Values;
using regtest::vec;
using regtest::arrayOf;

// Squared partial correlation of y and z = (x - tau)+ given (1, x), by the
// residuals of two ordinary regressions on (1, x): an independent route.
double partialR2(const Values& x, const Values& y, double tau) {
  const size_t n = x.size();
  double sx = 0, sxx = 0;
  for (double v : x) {
    sx += v;
    sxx += v * v;
  }
  auto residuals = [&](const Values& t) {
    double st = 0, sxt = 0;
    for (size_t i = 0; i < n; ++i) {
      st += t[i];
      sxt += x[i] * t[i];
    }
    const double det = n * sxx - sx * sx;
    const double a = (sxx * st - sx * sxt) / det, b = (n * sxt - sx * st) / det;
    Values r(n);
    for (size_t i = 0; i < n; ++i) r[i] = t[i] - a - b * x[i];
    return r;
  };
  Values z(n);
  for (size_t i = 0; i < n; ++i) z[i] = x[i] > tau ? x[i] - tau : 0.0;
  const Values ry = residuals(y), rz = residuals(z);
  double yz = 0, yy = 0, zz = 0;
  for (size_t i = 0; i < n; ++i) {
    yz += ry[i] * rz[i];
    yy += ry[i] * ry[i];
    zz += rz[i] * rz[i];
  }
  return yz * yz / (yy * zz);
}

TEST(BaseKNRegModelLocalInfo, PartialR2WithIdentityEqualsTheSquaredPartialCorrelation) {
  // K = 1: every observation is selected (L is one below the smallest x).
  const Values x = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const Values y = {1.0, 2.1, 2.9, 4.2, 5.0, 5.4, 5.5, 6.1, 6.0, 6.6};
  kn::ColumnVector r(1);
  BaseKNRegModel::calc_partialR2(r, arrayOf({x}), arrayOf({y}), kn::Identity(10), vec({5.0}));
  EXPECT_NEAR(r(1), partialR2(x, y, 5.0), 1e-12);
  EXPECT_GT(r(1), 0.5);
}

TEST(BaseKNRegModelLocalInfo, EachTrendknotUsesTheObservationsBetweenItsNeighbours) {
  // Trendknots 4 and 8: knot 1 uses x <= 8, knot 2 uses 4 < x <= 12 (an
  // observation exactly at the upper bound belongs, one at the lower does
  // not). Two groups are numbered across in order.
  const Values x1 = {1, 2, 3, 4, 5, 6}, x2 = {7, 8, 9, 10, 11, 12};
  const Values y1 = {0.3, 0.9, 1.1, 2.2, 2.0, 2.6}, y2 = {2.4, 3.1, 2.0, 1.2, 0.9, 0.1};
  kn::ColumnVector r(2);
  BaseKNRegModel::calc_partialR2(r, arrayOf({x1, x2}), arrayOf({y1, y2}), kn::Identity(12), vec({4.0, 8.0}));
  const Values all_x = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const Values all_y = {0.3, 0.9, 1.1, 2.2, 2.0, 2.6, 2.4, 3.1, 2.0, 1.2, 0.9, 0.1};
  EXPECT_NEAR(r(1), partialR2(Values(all_x.begin(), all_x.begin() + 8), Values(all_y.begin(), all_y.begin() + 8), 4.0),
              1e-12);
  EXPECT_NEAR(r(2), partialR2(Values(all_x.begin() + 4, all_x.end()), Values(all_y.begin() + 4, all_y.end()), 8.0),
              1e-12);

  kn::Matrix X;
  kn::ColumnVector Y, Z;
  BaseKNRegModel::define_BarXiYiZi(X, Y, Z, arrayOf({x1, x2}), arrayOf({y1, y2}), kn::Identity(12), 8.0, 4.0, 12.0);
  ASSERT_EQ(X.Nrows(), 8);
  EXPECT_EQ(X(1, 2), 5.0);   // x = 4 (the lower bound) is left out
  EXPECT_EQ(X(8, 2), 12.0);  // x = 12 (the upper bound) is in
  EXPECT_EQ(Z(4), 0.0);      // x = 8: the hinge is 0 at the trendknot
  EXPECT_EQ(Z(5), 1.0);
}

TEST(BaseKNRegModelLocalInfo, TheMultiplierPremultipliesTheLocalDesign) {
  const Values x = {1, 2, 3, 4};
  kn::Matrix W = kn::Identity(4);
  W(2, 2) = 2.0;
  W(3, 2) = 0.5;
  kn::Matrix X;
  kn::ColumnVector Z;
  BaseKNRegModel::define_BarXi(X, Z, arrayOf({x}), W, 2.0, 1.0, 4.0);  // selects x = 2, 3, 4
  ASSERT_EQ(X.Nrows(), 3);
  EXPECT_EQ(X(1, 1), 2.0);  // row of x = 2 doubled
  EXPECT_EQ(X(2, 1), 1.5);  // 0.5 (1, 2) + (1, 3)
  EXPECT_EQ(X(2, 2), 4.0);
  EXPECT_EQ(Z(2), 1.0);     // 0.5 * 0 + 1
}

TEST(BaseKNRegModelLocalInfo, HingeZeroOnEverySelectedPointGivesZero) {
  // Trendknot at the largest x: every selected x is at or below it.
  const Values x = {1, 2, 3, 4, 5};
  kn::ColumnVector r(1);
  BaseKNRegModel::calc_partialR2(r, arrayOf({x}), arrayOf({{1, 3, 2, 5, 4}}), kn::Identity(5), vec({5.0}));
  EXPECT_EQ(r(1), 0.0);
}

TEST(BaseKNRegModelLocalInfo, DeltaBICIsTheSmallestScaledHingeInformation) {
  const Values x = {1, 2, 3, 4, 5, 6, 7, 8};
  const kn::ColumnVector beta = vec({0.5, 1.0, -2.0});  // one trendknot, slope change -2
  // K = 1: all points, z = (x - 4)+ = 0,0,0,0,1,2,3,4; z'Rz from the
  // regression of z on (1, x) by hand.
  const Values z = {0, 0, 0, 0, 1, 2, 3, 4};
  double sx = 0, sxx = 0, sz = 0, sxz = 0, szz = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sx += x[i];
    sxx += x[i] * x[i];
    sz += z[i];
    sxz += x[i] * z[i];
    szz += z[i] * z[i];
  }
  const double n = 8, det = n * sxx - sx * sx;
  const double a = (sxx * sz - sx * sxz) / det, b = (n * sxz - sx * sz) / det;
  const double zRz = szz - a * sz - b * sxz;
  EXPECT_NEAR(BaseKNRegModel::calc_DeltaBIC(arrayOf({x}), kn::Identity(8), beta, vec({4.0}), 0.25),
              4.0 * zRz / 0.25, 1e-10);
  EXPECT_EQ(BaseKNRegModel::calc_DeltaBIC(arrayOf({x}), kn::Identity(8), beta, kn::ColumnVector(), 0.25), 0.0);
}

TEST(BaseKNRegModelLocalInfo, AnEmptySegmentBetweenNeighboursGivesZero) {
  // Trendknots 2, 2.2, 2.4: the middle one selects 2 < x <= 2.4, no data,
  // and gives 0 (its neighbours' hinges are constant or linear on their
  // points, so they give 0 up to rounding).
  const Values x = {1, 2, 3, 4, 5, 6};
  const kn::ColumnVector beta = vec({0, 1, 1, 1, 1});
  EXPECT_NEAR(BaseKNRegModel::calc_DeltaBIC(arrayOf({x}), kn::Identity(6), beta, vec({2.0, 2.2, 2.4}), 1.0), 0.0,
              1e-12);
  kn::Matrix X;
  kn::ColumnVector Z;
  BaseKNRegModel::define_BarXi(X, Z, arrayOf({x}), kn::Identity(6), 2.2, 2.0, 2.4);
  EXPECT_EQ(X.Nrows(), 0);
  EXPECT_EQ(X.Ncols(), 2);
}

}  // namespace
