#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CalculatorFixture.h"
#include "results/knTable.h"

namespace {

using calctest::CalculatorTest;

OneDimensionArray<kn::ColumnVector> One(const std::vector<double>& v) {
  OneDimensionArray<kn::ColumnVector> a(1);
  a[0].ReSize(static_cast<int32_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) a[0](static_cast<int32_t>(i) + 1) = v[i];
  return a;
}

TEST_F(CalculatorTest, WeightedBICOfAModelWithoutTrendknots) {
  SetCohort(calctest::Range(10), {std::vector<double>(10, 1.0)});
  calc_->gmSqrtW = kn::Identity(10);
  knTable t;
  t.SetBICValue(4, -1.0);
  calc_->CalculateWeightedBICR2(knSession::SEL_WBIC, t, 0, false, 2.5);
  EXPECT_EQ(t.GetBICValue(4), 0.0);
  EXPECT_DOUBLE_EQ(t.GetBICValue(2), std::log(2.5 / 10) + 2 * std::log(10.0) / 10);
  // WBIC-Alt stores nothing; an exact fit gives minus infinity.
  knTable u;
  u.SetBICValue(4, -1.0);
  calc_->CalculateWeightedBICR2(knSession::SEL_WBIC_ALT, u, 0, false, 2.5);
  EXPECT_EQ(u.GetBICValue(4), -1.0);
  calc_->CalculateWeightedBICR2(knSession::SEL_WBIC, u, 0, false, 0.0);
  EXPECT_EQ(u.GetBICValue(2), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(u.GetBICValue(4), 0.0);
}

TEST_F(CalculatorTest, WindowExcludesItsLowerEndAndIncludesItsUpperEnd) {
  kn::Matrix M;
  kn::ColumnVector Y, Z;
  const kn::Matrix S = kn::Identity(5);
  calc_->define_BarXiYiZi(M, Y, Z, One({1, 2, 3, 4, 5}), One({10, 20, 30, 40, 50}), S, 3.0, 2.0, 4.0);
  ASSERT_EQ(M.Nrows(), 2);  // x = 3 and 4
  EXPECT_EQ(M(1, 2), 3.0);
  EXPECT_EQ(Z(1), 0.0);  // at the trendknot: hinge 0
  EXPECT_EQ(Z(2), 1.0);
  EXPECT_EQ(Y(2), 40.0);
  // Weighted by the rows and columns of S of the selected observations.
  kn::Matrix W = kn::Identity(5);
  W(4, 4) = 3.0;
  calc_->define_BarXiYiZi(M, Y, Z, One({1, 2, 3, 4, 5}), One({10, 20, 30, 40, 50}), W, 3.0, 2.0, 4.0);
  EXPECT_EQ(Y(2), 120.0);
  calc_->define_BarXiYiZi(M, Y, Z, One({1, 2}), One({1, 2}), S, 3.0, 5.0, 6.0);
  EXPECT_EQ(M.Nrows(), 0);
}

// A window whose hinge or responses lie on a line: the partial correlation
// is 0/0; the trendknot gets weight 0 instead of a NaN (issue 17).
TEST_F(CalculatorTest, Issue17UndefinedPartialCorrelationIsZeroNotNaN) {
  kn::ColumnVector R(1);
  calc_->calc_partialR2(R, One({1, 2, 3, 4, 5, 6}), One({2, 4, 6, 8, 10, 12}), kn::Identity(6),
                        kn::ColumnVector::FromList({3.0}));
  EXPECT_NEAR(R(1), 0.0, 1e-12);
  // No observation beyond the trendknot: Z'QZ = Y'QZ = 0 exactly.
  calc_->calc_partialR2(R, One({1, 2, 3, 4, 5, 6}), One({1, 3, 2, 5, 4, 6}), kn::Identity(6),
                        kn::ColumnVector::FromList({6.0}));
  EXPECT_EQ(R(1), 0.0);
  // A clear kink at 3 on the window: R near 1; against a closed form:
  // the residual of z on (1, x) and y = z exactly, so R = 1.
  calc_->calc_partialR2(R, One({1, 2, 3, 4, 5, 6}), One({0, 0, 0, 1, 2, 3}), kn::Identity(6),
                        kn::ColumnVector::FromList({3.0}));
  EXPECT_NEAR(R(1), 1.0, 1e-12);
}

}  // namespace
