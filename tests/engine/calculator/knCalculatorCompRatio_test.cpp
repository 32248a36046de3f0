#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CalculatorFixture.h"
#include "engine/calculator/knCalculatorCompRatio.h"
#include "results/knTable.h"

namespace {

using calctest::CalculatorTest;

TEST_F(CalculatorTest, RatioIntervalOfARatioOfOne) {
  kn::ColumnVector r;
  knCalculatorCompRatio(*calc_).Calculate_Comparability_Ratio_CI(r, 1.0, 0.01, 0.05);
  ASSERT_EQ(r.Nrows(), 7);
  EXPECT_EQ(r(1), 1.0);
  EXPECT_DOUBLE_EQ(r(2), 0.1);
  EXPECT_EQ(r(3), 0.0);
  EXPECT_DOUBLE_EQ(r(4), 1.0);
  EXPECT_EQ(r(7), 0.0);
  // Variance not set: no SE, no test, no interval.
  knCalculatorCompRatio(*calc_).Calculate_Comparability_Ratio_CI(r, 1.2, -1.0, 0.05);
  EXPECT_EQ(r(2), 0.0);
  EXPECT_EQ(r(3), -1e30);
  EXPECT_EQ(r(5), -1e30);
  EXPECT_EQ(r(7), 0.0);
}

class CompRatioGraphTest : public CalculatorTest {
 protected:
  // Linear model, one segment y = 1 + 0.5 x on the shifted scale (shift
  // 2000), observations 2000..2007; the adjustment of the run driver applied
  // to x <= t0: y CR, se^2 = s^2 (CR^2 + V) + y^2 V.
  knTable Run(double t0, double cr, double v) {
    const int n = 8;
    std::vector<double> x(n), y(n), se(n);
    for (int i = 0; i < n; ++i) {
      x[i] = i;
      const double raw = 1.0 + 0.5 * i;
      y[i] = 2000 + i <= t0 ? raw * cr : raw;
      se[i] = 2000 + i <= t0 ? std::sqrt(0.04 * (cr * cr + v) + raw * raw * v) : 0.2;
    }
    SetCohort(x, {y}, {}, se);
    Session().SetDouble(knSession::NV_JUMP_LOCATION, t0);
    Session().SetDouble(knSession::NV_COMPARABILITY_RATIO, cr);
    Session().SetDouble(knSession::NV_CR_VARIANCE, v);
    knTable t;
    knLineSegment seg;
    seg.SetIntercept(1.0 - 2000 * 0.5, 0, 0, 0, true);  // data scale
    seg.SetSlope(0.5, 0, 0, 0, true);
    t.AddLineSegment(seg);
    kn::Matrix pred(1, n);
    for (int i = 1; i <= n; ++i) pred(1, i) = y[i - 1];
    knCalculatorCompRatio(*calc_).Calculate_Comp_Ratio(0, 2000, pred, t, t0 - 2000);
    return t;
  }
};

TEST_F(CompRatioGraphTest, JumpLocationBetweenObservationsGivesTwoRowsAtIt) {
  const knTable t = Run(2003.5, 1.25, 0.01);
  const kn::Matrix& g = t.GetGraphMatrix();
  ASSERT_EQ(g.Nrows(), 10);
  // Before t0 the adjustment is taken off: the raw values and SE 0.2.
  EXPECT_DOUBLE_EQ(g(2, 2), 1.5);
  EXPECT_DOUBLE_EQ(g(2, 3), 1.5);
  EXPECT_NEAR(g(2, 4), 0.2, 1e-12);
  // Two rows at t0: the pre-jump line's value at t0 divided by CR, then itself.
  EXPECT_EQ(g(5, 1), 2003.5);
  EXPECT_DOUBLE_EQ(g(5, 3), 2.75 / 1.25);
  EXPECT_EQ(g(5, 2), -9999.0);
  EXPECT_EQ(g(6, 1), 2003.5);
  EXPECT_DOUBLE_EQ(g(6, 3), 2.75);
  EXPECT_EQ(g(7, 1), 2004.0);
  EXPECT_DOUBLE_EQ(g(7, 2), 3.0);  // after t0: as stored
}

TEST_F(CompRatioGraphTest, JumpAtAnObservationGivesItsRowAndACompanion) {
  const knTable t = Run(2003.0, 1.25, 0.01);
  const kn::Matrix& g = t.GetGraphMatrix();
  ASSERT_EQ(g.Nrows(), 9);
  EXPECT_EQ(g(4, 1), 2003.0);
  EXPECT_DOUBLE_EQ(g(4, 2), 2.5);
  EXPECT_EQ(g(5, 1), 2003.0);
  EXPECT_EQ(g(5, 2), -9999.0);
}

// A zero ratio, or a variance that makes se'^2 negative, shows "no value"
// instead of inf or NaN (issue 17).
TEST_F(CompRatioGraphTest, Issue17ZeroRatioAndNegativeVarianceGiveNoValue) {
  const knTable t = Run(2003.5, 0.0, 0.01);
  const kn::Matrix& g = t.GetGraphMatrix();
  for (int r = 1; r <= g.Nrows(); ++r)
    for (int c = 1; c <= 4; ++c) EXPECT_TRUE(std::isfinite(g(r, c))) << r << "," << c;
  EXPECT_EQ(g(1, 2), -9999.0);
  EXPECT_EQ(g(1, 4), -9999.0);
  EXPECT_EQ(g(5, 3), -9999.0);
  // CR^2 + V = 0.
  const knTable u = Run(2003.5, 0.5, -0.25);
  const kn::Matrix& h = u.GetGraphMatrix();
  EXPECT_EQ(h(1, 4), -9999.0);
  EXPECT_DOUBLE_EQ(h(1, 2), 1.0);
}

TEST_F(CalculatorTest, ResidualsOfARatioRunStayOnTheShiftedAdjustedScale) {
  SetCohort({0, 1, 2, 3}, {{1, 2, 2, 4}}, {1, 4, 1, 1});
  Prepare();
  const kn::ColumnVector param = kn::ColumnVector::FromList({1.0, 1.0});
  kn::Matrix pred(1, 4), resid(1, 4), S(4, 4);
  for (int i = 1; i <= 4; ++i) S(i, i) = i == 2 ? 2.0 : 1.0;
  knTable t;
  knCalculatorCompRatio(*calc_).Calculate_Resids_Comp_Ratio(0, S, param, kn::ColumnVector(), pred, resid, t);
  EXPECT_EQ(pred(1, 3), 3.0);
  EXPECT_EQ(resid(1, 2), 0.0);
  EXPECT_EQ(resid(1, 3), -1.0);
  EXPECT_EQ(t.GetGraphMatrix()(3, 1), 2.0);
  EXPECT_EQ(t.GetGraphMatrix().Nrows(), 4);
}

}  // namespace
