/*
 * Checks the small static helpers behind the intervals: an empirical p-value, a normal interval
 * for a trendknot, the translation between configuration words and numbers, and a residual sum of
 * squares. The expected values can be worked out by hand, and the calls share no state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/regmodel/BaseKNRegModel.h"

namespace {

// Copies a zero-based list into a column vector, whose indices start at 1.
kn::ColumnVector vec(const std::vector<double>& v) {
  kn::ColumnVector c(static_cast<int32_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) c(static_cast<int32_t>(i) + 1) = v[i];
  return c;
}

TEST(BaseKNRegModelIntervalTools, EmpCDFPValueCountsTheSmallerSign) {
  // The p-value is 2c / n, where c counts the negative values, or n minus that count when more
  // than half are negative. One of five gives 2 / 5 = 0.4, and three of five give 2 * 2 / 5 = 0.8.
  struct Case {
    std::vector<double> sample;
    double p;
  } cases[] = {
      {{0.1, 0.2, 0.3, 0.4}, 0.0},     // all positive
      {{-0.1, -0.2, -0.3}, 0.0},       // all negative: c = n - n
      {{-1, -2, 1, 2}, 1.0},           // exactly half negative
      {{-1, 1, 2, 3, 4}, 0.4},         // one of five negative
      {{0.0, 0.0, -1.0, 2.0}, 0.5},    // zeros count as not negative
      {{-1, -2, -3, 4, 5}, 0.8},       // three of five negative: c = 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample.size());
    EXPECT_DOUBLE_EQ(BaseKNRegModel::calc_EmpCDFPValue(vec(c.sample)), c.p);
  }
}

TEST(BaseKNRegModelIntervalTools, TauCIIsTheNormalInterval) {
  // The result holds the estimate, its standard error, and the lower and upper limits.
  const kn::ColumnVector v = BaseKNRegModel::calc_TauCI(2000.0, 1.5, 0.05);
  ASSERT_EQ(v.Nrows(), 4);
  EXPECT_EQ(v(1), 2000.0);
  EXPECT_EQ(v(2), 1.5);
  // z(0.975) = 1.959963984540054 (scipy.stats.norm.ppf)
  EXPECT_NEAR(v(3), 2000.0 - 1.959963984540054 * 1.5, 1e-9);
  EXPECT_NEAR(v(4), 2000.0 + 1.959963984540054 * 1.5, 1e-9);
}

TEST(BaseKNRegModelIntervalTools, ConfigurationWordsAreExactAndCaseSensitive) {
  int32_t m = 0, l = 0, s = 0;
  BaseKNRegModel::transform_configs_stringtonumber(m, l, s, "Parallel", "Log", "CubicSpline");
  EXPECT_EQ(m, 2);
  EXPECT_EQ(l, 1);
  EXPECT_EQ(s, 2);
  // The numbers still hold 2, 1 and 2 from the call above, so this also shows that an unmatched
  // word writes the default. The trailing space alone is enough to miss "Log".
  BaseKNRegModel::transform_configs_stringtonumber(m, l, s, "parallel", "Log ", "Hudson");
  EXPECT_EQ(m, 1);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(s, 1);
  std::string a, b, c;
  BaseKNRegModel::transform_configs_numbertostring(a, b, c, 2, 1, 2);
  EXPECT_EQ(a, "Parallel");
  EXPECT_EQ(b, "Log");
  EXPECT_EQ(c, "CubicSpline");
  // Numbers without a word of their own, such as 5, also fall back to the default word.
  BaseKNRegModel::transform_configs_numbertostring(a, b, c, 0, 0, 5);
  EXPECT_EQ(a, "Identical");
  EXPECT_EQ(b, "NonLog");
  EXPECT_EQ(c, "GridSearch");
}

TEST(BaseKNRegModelIntervalTools, SumSqErrorsIsTheResidualOfARegressionThroughTheOrigin) {
  EXPECT_EQ(BaseKNRegModel::calculateSumSqErrors(kn::ColumnVector(), kn::ColumnVector()), 0.0);
  // The slope is 28 / 14 = 2, which reproduces the first argument exactly.
  EXPECT_EQ(BaseKNRegModel::calculateSumSqErrors(vec({2, 4, 6}), vec({1, 2, 3})), 0.0);
  // With x = 1: the sum of squares about the mean (mean 2: 1 + 0 + 1).
  EXPECT_DOUBLE_EQ(BaseKNRegModel::calculateSumSqErrors(vec({1, 2, 3}), vec({1, 1, 1})), 2.0);
}

}  // namespace
