/*
 * Checks how the calculator draws random indices, shuffles and permutes residuals, and turns sums
 * of squares into F statistics and p-values. The draws come from one generator, gpMTState, so
 * every draw moves the stream on, and the tests reseed it to replay the same values by hand. The F
 * tests pass one pair of sums of squares per data set, the observed one first, and read the
 * outcome from a knFTest record. The kn vectors and matrices count from 1, std::vector from 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CalculatorFixture.h"
#include "results/knFTest.h"
#include "stats/MTRandomState.h"

namespace {

using calctest::CalculatorTest;
using calctest::Range;

kn::ColumnVector Vec(std::initializer_list<double> v) { return kn::ColumnVector::FromList(v); }

TEST_F(CalculatorTest, RandomIndexOfAnUnseededCalculatorEqualsSeed4357) {
  std::vector<int> first;
  for (int i = 0; i < 3; ++i) first.push_back(calc_->GetRandomIndex(1, 100));
  EXPECT_EQ(first, (std::vector<int>{67, 37, 73}));
  calc_->gpMTState->SetSeed(4357);
  std::vector<int> again;
  for (int i = 0; i < 3; ++i) again.push_back(calc_->GetRandomIndex(1, 100));
  EXPECT_EQ(again, first);
  for (int i = 0; i < 200; ++i) {
    // Both bounds are inclusive, so the range 5 to 5 can only give 5.
    EXPECT_EQ(calc_->GetRandomIndex(5, 5), 5);
    const int v = calc_->GetRandomIndex(1, 7);
    EXPECT_GE(v, 1);
    EXPECT_LE(v, 7);
  }
}

TEST_F(CalculatorTest, ShuffleIsAPermutationAndMakesNMinusOneDraws) {
  SetCohort(Range(10), {std::vector<double>(10, 0.0)});
  kn::ColumnVector e(10);
  for (int i = 1; i <= 10; ++i) e(i) = i;
  calc_->gpMTState->SetSeed(11);
  calc_->Shuffle(e);
  std::vector<double> sorted(e.data(), e.data() + 10);
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 10; ++i) EXPECT_EQ(sorted[i], i + 1);
  // The next draw after one shuffle is the 10th of the stream.
  MTRandomState ref;
  ref.SetSeed(11);
  for (int i = 0; i < 9; ++i) ref.GetRandom();
  // A draw of 0.425 gives 1 + trunc(42.5) = 43. One draw more or fewer inside Shuffle would set
  // different positions of the stream against each other here.
  const int expected = 1 + static_cast<int>(std::trunc(ref.GetRandom() * 100.0));
  EXPECT_EQ(calc_->GetRandomIndex(1, 100), expected);
}

TEST_F(CalculatorTest, PermuteAddsTheShuffledResidualsCarriedBackByT) {
  const int n = 6;
  SetCohort(Range(n), {{1, 2, 3, 4, 5, 6}});
  // Row k + 1 belongs to the fit with k trendknots, so the 1 passed to Permute selects row 2.
  kn::Matrix pred(2, n), resid(2, n), T(n, n);
  for (int i = 1; i <= n; ++i) {
    pred(2, i) = 10.0 * i;   // the fit with 1 trendknot
    resid(2, i) = i;         // weighted residuals
    T(i, i) = 2.0;
  }
  calc_->gpMTState->SetSeed(3);
  calc_->Permute(1, T, pred, resid, 4);
  const kn::Matrix& Y = *calc_->gpmY;
  ASSERT_EQ(Y.Ncols(), 4);
  for (int i = 1; i <= n; ++i) EXPECT_EQ(Y(i, 1), i);  // observed column kept
  // The same shuffles by hand, each from the previous order.
  calc_->gpMTState->SetSeed(3);
  kn::ColumnVector e(n);
  for (int i = 1; i <= n; ++i) e(i) = i;
  for (int j = 2; j <= 4; ++j) {
    calc_->Shuffle(e);
    // T doubles each residual: where e(1) is 4 after a shuffle, Y(1, j) is 10 + 2 * 4 = 18.
    for (int i = 1; i <= n; ++i) EXPECT_EQ(Y(i, j), 10.0 * i + 2.0 * e(i));
  }
}

TEST_F(CalculatorTest, FTestFillsTheRecordWithBothParametricForms) {
  SetCohort(Range(20), {std::vector<double>(20, 0.0)});
  knFTest t(0, 1);
  // F = ((10 - 8) / 8) * 16 / 2 = 2; the other data sets: F 4, 2 + 1e-17, 1.
  const kn::ColumnVector null = Vec({10, 12, 10, 9}), alt = Vec({8, 6, 8 - 8e-17, 8});
  const double p = calc_->FTest(0, 1, 0.025, 4, null, alt, t);
  // One added trendknot counts 2 in the numerator, and 20 - 2 * 2 = 16 degrees of freedom remain.
  // The second form counts 3 instead, hence (2 / 8) * 16 / 3 = 4/3.
  EXPECT_EQ(t.GetStandardDegFdmNum(0), 2);
  EXPECT_EQ(t.GetDegFdmDenom(), 16);
  EXPECT_DOUBLE_EQ(t.GetFStat(), 2.0);
  // scipy.stats.f.sf(2, 2, 16) = 1.25^-8; f.sf(4/3, 3, 16).
  EXPECT_NEAR(t.GetFPVal(), 0.16777216, 1e-12);
  EXPECT_TRUE(t.GetHasAltDegFdm());
  EXPECT_EQ(t.GetStandardDegFdmNum(1), 3);
  EXPECT_DOUBLE_EQ(t.GetAltFStat(), 4.0 / 3.0);
  EXPECT_NEAR(t.GetAltFPVal(), 0.29852293589310286, 1e-10);
  EXPECT_EQ(t.GetNumPerm(), 4);
  // The observed data set counts itself; only the last one, with F = (1 / 8) * 8 = 1, stays below
  // 2, so p = 3 / 4.
  EXPECT_EQ(p, 0.75);  // observed, F = 4 and the F within 2.2e-16
  EXPECT_EQ(t.GetPermPVal(), 0.75);
  EXPECT_EQ(t.GetAlpha(), 0.025);
}

TEST_F(CalculatorTest, FTestOfTwoAddedTrendknotsHasNoSecondStatistic) {
  SetCohort(Range(20), {std::vector<double>(20, 0.0)});
  knFTest t(1, 3);
  calc_->FTest(1, 3, 0.05, 2, Vec({12, 12}), Vec({8, 8}), t);
  // The numerator has 2 * (3 - 1) = 4 degrees of freedom and the denominator 20 - 2 * 4 = 12, so F
  // = (4 / 8) * 12 / 4 = 1.5.
  EXPECT_EQ(t.GetStandardDegFdmNum(0), 4);
  EXPECT_EQ(t.GetDegFdmDenom(), 12);
  EXPECT_NEAR(t.GetFStat(), 1.5, 1e-15);
  EXPECT_FALSE(t.GetHasAltDegFdm());
  EXPECT_EQ(t.GetAltFStat(), 0.0);
  EXPECT_EQ(t.GetAltFPVal(), 1.0);
  EXPECT_EQ(t.GetStandardDegFdmNum(1), 0);
}

TEST_F(CalculatorTest, FTestWithOneDataSetReturnsZeroAndLeavesThePermutationPValue) {
  SetCohort(Range(20), {std::vector<double>(20, 0.0)});
  knFTest t(0, 1);
  EXPECT_EQ(calc_->FTest(0, 1, 0.05, 1, Vec({10}), Vec({8}), t), 0.0);
  EXPECT_EQ(t.GetPermPVal(), 0.0);
  EXPECT_EQ(t.GetAlpha(), 0.0);
  EXPECT_EQ(t.GetNumPerm(), 1);
  // Equal sums of squares: F 0, p 1.
  knFTest u(0, 1);
  calc_->FTest(0, 1, 0.05, 1, Vec({8}), Vec({8}), u);
  EXPECT_EQ(u.GetFStat(), 0.0);
  EXPECT_EQ(u.GetFPVal(), 1.0);
}

TEST_F(CalculatorTest, FTestPermComparesExactlyWhileFTestAllowsTheTolerance) {
  // n = 5, k 0 against 1: F = ((SSE0 - SSE1) / SSE1) * 1 / 2.
  SetCohort(Range(5), {std::vector<double>(5, 0.0)});
  kn::ColumnVector null = Vec({10, 10}), alt = Vec({8, 8});
  null(2) = std::nextafter(10.0, 0.0);  // F of data set 2 a hair below F_1
  knFTest t(0, 1);
  // FTestObs comes first because it puts the observed F into t, the record FTestPerm is then
  // given.
  calc_->FTestObs(t, 0, 1, null, alt);
  EXPECT_DOUBLE_EQ(t.GetFStat(), 0.125);
  const double f2 = ((null(2) - alt(2)) / alt(2)) * 0.5;
  ASSERT_LT(f2, 0.125);
  ASSERT_LT(0.125 - f2, 2.220446049250313e-16);
  EXPECT_EQ(calc_->FTestPerm(t, 2, null, alt), 0);
  // Data set 1 measured against itself is an exact tie, and a tie counts.
  EXPECT_EQ(calc_->FTestPerm(t, 1, null, alt), 1);
  knFTest u(0, 1);
  // The gap of about 1.1e-16 is inside the tolerance, so both data sets count and p = 2 / 2.
  EXPECT_EQ(calc_->FTest(0, 1, 0.05, 2, null, alt, u), 1.0);
}

TEST(knCalculatorFUpperTail, EdgesAndAScipyValue) {
  // FUpperTail works without the two constructor arguments, so null is enough here.
  knCalculator c(nullptr, nullptr);
  EXPECT_EQ(c.FUpperTail(0, 10, 2.0), 0.0);
  EXPECT_EQ(c.FUpperTail(2, 0, 2.0), 0.0);
  EXPECT_EQ(c.FUpperTail(2, 10, 0.0), 1.0);
  // scipy.stats.f.sf(3.5, 4, 14)
  EXPECT_NEAR(c.FUpperTail(4, 14, 3.5), 0.03515625, 1e-10);
}

}  // namespace
