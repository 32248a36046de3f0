/*
 * Checks fitted values of a segmented line, simulated responses around it, and the standard errors
 * and limits of a fitted or new value. The simulation tests run two generators from one seed: the
 * routine draws from the first, and the test rebuilds each expected error from the second.
 * Comparing the next draw of both afterwards proves that the routine consumed exactly the expected
 * number of values. Draw order is therefore part of the tested behaviour, and an extra or
 * reordered draw breaks these tests even if the distribution is unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/KnException.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/RegModelTestData.h"
#include "stats/DistributionWrappers.h"
#include "stats/RandomZeroToOne.h"

using ClassesRandomFuns::RandomZeroToOne;
using regtest::Values;
using regtest::vec;

namespace {

// Two generators made from the same seed yield the same stream, which is what lets a test replay
// the draws of the routine it calls.
RandomZeroToOne seeded(uint32_t seed) {
  RandomZeroToOne g;
  g.setSeed(seed);
  return g;
}

TEST(BaseKNRegModelPredicted, FittedValuesOfASegmentedLine) {
  const kn::ColumnVector tau = vec({5, 8});
  const kn::ColumnVector d = vec({-1, 2});
  // 1 + 0.5 x, then -1 (x - 5) after 5 and +2 (x - 8) after 8.
  EXPECT_EQ(BaseKNRegModel::calc_predictedY_singleGSingleX(tau, d, 0.5, 5.0, 1.0), 3.5);  // on a knot
  // At x = 10 the base line gives 1 + 0.5 * 10 = 6, the first knot adds -1 * (10 - 5) = -5 and the
  // second 2 * (10 - 8) = 4.
  EXPECT_EQ(BaseKNRegModel::calc_predictedY_singleGSingleX(tau, d, 0.5, 10.0, 1.0), 6.0 - 5.0 + 4.0);
  // Without knots the slope changes in d are ignored, even though d is not empty.
  EXPECT_EQ(BaseKNRegModel::calc_predictedY_singleGSingleX(kn::ColumnVector(), d, 0.5, 10.0, 1.0), 6.0);
  // p0 = 4 (three group intercepts): group 3 takes element 3.
  const kn::ColumnVector beta = vec({1, 2, 3, 0.5, -1, 99});
  // The layout is three intercepts, the slope 0.5, the slope change -1 and the jump 99. At x = 6
  // group 3 gives 3 + 0.5 * 6 - 1 * (6 - 5) = 5; a jump used by mistake would stand out.
  const kn::ColumnVector y = BaseKNRegModel::calc_predictedY_XValues(vec({5}), beta, 4, 3, vec({0, 6}));
  EXPECT_EQ(regtest::values(y), (Values{3, 3 + 3.0 - 1.0}));
  // p0 = 2: one intercept whatever the group; the jump (last) is never used.
  EXPECT_EQ(BaseKNRegModel::calc_predictedY_XValues(vec({5}), vec({1, 0.5, -1, 7}), 2, 3, vec({6}))(1), 3.0);
  // Two knots after p0 = 2 need a fourth element for the second slope change, and beta has only
  // three.
  EXPECT_THROW(BaseKNRegModel::calc_predictedY_XValues(vec({5, 6}), vec({1, 0.5, -1}), 2, 1, vec({7})), KnException);
}

TEST(BaseKNRegModelPredicted, NormalSimulationDrawsOneErrorPerXInOrder) {
  const kn::ColumnVector tau = vec({5});
  const kn::ColumnVector d = vec({-1});
  const kn::ColumnVector x = vec({1, 6, 9});
  RandomZeroToOne gen = seeded(11), copy = seeded(11);
  // The intercept 1.0 comes before the slope 0.5 here, while calc_predictedY_singleGSingleX below
  // takes the slope, then x, then the intercept. Swapping them compiles without complaint.
  const kn::ColumnVector y = BaseKNRegModel::calc_dY_singleGXValues(gen, tau, d, 1.0, 0.5, 0.2, x);
  for (int32_t i = 1; i <= 3; ++i) {
    const double yhat = BaseKNRegModel::calc_predictedY_singleGSingleX(tau, d, 0.5, x(i), 1.0);
    EXPECT_EQ(y(i), yhat + 0.2 * getNormalQuantile(copy.getRandom(), 0.0, 1.0));
  }
  // An empty list draws nothing.
  EXPECT_EQ(BaseKNRegModel::calc_dY_singleGXValues(gen, tau, d, 1.0, 0.5, 0.2, kn::ColumnVector()).Nrows(), 0);
  // Three draws were replayed on the copy, so equal next values show that the empty call advanced
  // nothing.
  EXPECT_EQ(gen.getRandom(), copy.getRandom());
  RandomZeroToOne one = seeded(3), oneCopy = seeded(3);
  EXPECT_EQ(BaseKNRegModel::calc_dY_singleGSingleX(one, tau, d, 1.0, 0.5, 0.2, 6.0),
            3.0 + 0.2 * getNormalQuantile(oneCopy.getRandom(), 0.0, 1.0));
}

// Residuals -2..2 (median 0, MAD 1): support V = {-5.189, -2, -1, 0, 1, 2, 5.189}.
TEST(BaseKNRegModelPredicted, SimulationMethodsDrawTheirErrorsAsStated) {
  // The residuals are already in ascending order, so r(k) can serve as the k-th order statistic in
  // the replay below.
  const kn::ColumnVector r = vec({-2, -1, 0, 1, 2});
  const Values V = {-5.189, -2, -1, 0, 1, 2, 5.189};
  const kn::ColumnVector x = vec({1, 2, 3, 4});
  const kn::Matrix I = kn::Identity(4);
  // This matrix multiplies the error vector before it is added, which is where the factor 2.0 in
  // the final comparison comes from.
  kn::Matrix twice = kn::Identity(4) * 2.0;
  struct Case {
    const char* method;
    int32_t ecdfMethod;
  };
  const Case cases[] = {{"Simulating", 0},
                        {"SimulatingQuantile", 0},
                        {"SimulatingEmpiricalCDF", 0},
                        {"SimulatingEmpiricalCDF", 1},
                        {"SimulatingEmpiricalCDFConnectedLines", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.ecdfMethod));
    RandomZeroToOne gen = seeded(99), copy = seeded(99);
    // No knots, intercept 0 and slope 1 make the fitted values equal to x, so whatever is left
    // over is simulated error.
    const kn::ColumnVector y = BaseKNRegModel::calc_dY_singleGXValues(gen, kn::ColumnVector(), kn::ColumnVector(), 0.0,
                                                                      1.0, 0.5, twice, x, r, 1.0, -1.0,
                                                                      c.ecdfMethod, 1, c.method);
    const std::string m = c.method;
    for (int32_t i = 1; i <= 4; ++i) {
      const double u = copy.getRandom();
      double e;
      if (m == "Simulating") {
        e = 0.5 * getNormalQuantile(u, 0.0, 1.0);
      } else if (m == "SimulatingQuantile") {
        // Definition 7 on the sorted residuals: h = 4u + 1.
        const double h = 4 * u + 1;
        // For u = 0.6, h = 3.4 and lo = 3, so the error lies 0.4 of the way from r(3) = 0 to r(4)
        // = 1. The guard on lo below keeps r(6) from being read if h reaches 5.
        const int32_t lo = static_cast<int32_t>(std::floor(h));
        e = r(lo) + (h - lo) * (lo < 5 ? r(lo + 1) - r(lo) : 0.0);
      } else {
        // The seven support points bound six equally likely pieces, and j is the 1-based piece.
        // For u = 0.25, pos is 1.5, so j = 2 and t = 0.5; the connected-lines method then gives -2
        // + 1 * 0.5 = -1.5.
        const double pos = 6 * u;
        const int32_t j = static_cast<int32_t>(std::floor(pos)) + 1;
        double t = pos - std::floor(pos);
        // For this method the position within the piece differs: variant 1 takes a second draw
        // right after u, while variant 0 uses t - 1. With u = 0.25, variant 0 therefore gives -2 -
        // 0.5 = -2.5, which lies below the piece's lower point.
        if (m == "SimulatingEmpiricalCDF") t = c.ecdfMethod == 1 ? copy.getRandom() : t - 1.0;
        e = V[static_cast<size_t>(j - 1)] + (V[static_cast<size_t>(j)] - V[static_cast<size_t>(j - 1)]) * t;
      }
      EXPECT_NEAR(y(i), x(i) + 2.0 * e, 1e-12) << i;
    }
    EXPECT_EQ(gen.getRandom(), copy.getRandom());
  }
  // Another word draws nothing and returns the fitted values.
  RandomZeroToOne gen = seeded(5), copy = seeded(5);
  const kn::ColumnVector y = BaseKNRegModel::calc_dY_singleGXValues(gen, kn::ColumnVector(), kn::ColumnVector(), 0.0,
                                                                    1.0, 0.5, I, x, r, 1.0, -1.0, 0, 1, "NO");
  EXPECT_EQ(regtest::values(y), regtest::values(x));
  EXPECT_EQ(gen.getRandom(), copy.getRandom());
}

TEST(BaseKNRegModelPredicted, TwoGroupSimulationSplitsTheSameErrorsBetweenTheGroups) {
  const kn::ColumnVector x = vec({1, 2, 3, 1, 2, 3});
  const kn::ColumnVector r = vec({-2, -1, 0, 1, 2});
  const kn::Matrix I = kn::Identity(6);
  RandomZeroToOne a = seeded(42), b = seeded(42);
  const kn::ColumnVector one =
      BaseKNRegModel::calc_dY_singleGXValues(a, kn::ColumnVector(), kn::ColumnVector(), 0.0, 1.0, 1.0, I, x, r, 1, -1,
                                             0, 1, "SimulatingEmpiricalCDFConnectedLines");
  kn::ColumnVector dy1, dy2;
  // The same seed and arguments as the single call above produce the same six errors. They are
  // added to the base values 10 and 20 instead of to x, and the return value is the fitted line
  // alone.
  const kn::ColumnVector fitted = BaseKNRegModel::calc_dY_singleGXValues_TwoGroup(
      b, kn::ColumnVector(), kn::ColumnVector(), 0.0, 1.0, 1.0, I, x, r, 1, -1, 0, 1,
      "SimulatingEmpiricalCDFConnectedLines", vec({10, 10, 10}), vec({20, 20, 20}), dy1, dy2);
  EXPECT_EQ(regtest::values(fitted), regtest::values(x));
  Values all, errs;
  for (int32_t i = 1; i <= 3; ++i) {
    all.push_back(dy1(i) - 10);
    all.push_back(dy2(i) - 20);
  }
  for (int32_t i = 1; i <= 6; ++i) errs.push_back(one(i) - x(i));
  // Sorting both lists checks that each error is used exactly once without fixing which group
  // receives it.
  std::sort(all.begin(), all.end());
  std::sort(errs.begin(), errs.end());
  for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(all[i], errs[i], 1e-12);
  // An odd number of stacked values cannot be split into two equal groups.
  kn::ColumnVector o1, o2;
  EXPECT_THROW(BaseKNRegModel::calc_dY_singleGXValues_TwoGroup(b, kn::ColumnVector(), kn::ColumnVector(), 0.0, 1.0,
                                                               1.0, kn::Identity(5), vec({1, 2, 3, 4, 5}), r, 1, -1,
                                                               0, 1, "Simulating", vec({0, 0}), vec({0, 0}), o1, o2),
               KnException);
}

TEST(BaseKNRegModelPredicted, RandomSplitIsFixedByItsOwnSeed) {
  const kn::ColumnVector v = vec({1, 2, 3, 4, 5});
  kn::ColumnVector a1, b1, a2, b2;
  // No generator is passed in, so repeated calls must give the same split. With five values the
  // first part gets 5 / 2 = 2 and the second the remaining 3.
  BaseKNRegModel::RandomlyDivideVector(5, v, a1, b1);
  BaseKNRegModel::RandomlyDivideVector(5, v, a2, b2);
  ASSERT_EQ(a1.Nrows(), 2);
  ASSERT_EQ(b1.Nrows(), 3);
  EXPECT_EQ(regtest::values(a1), regtest::values(a2));
  EXPECT_EQ(regtest::values(b1), regtest::values(b2));
  Values all = regtest::values(a1);
  for (double w : regtest::values(b1)) all.push_back(w);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (Values{1, 2, 3, 4, 5}));
  // The order follows the keys of a generator seeded 7652.
  RandomZeroToOne g = seeded(7652);
  Values keys;
  for (int i = 0; i < 5; ++i) keys.push_back(g.getRandom());
  Values order = {1, 2, 3, 4, 5};
  // The values 1 to 5 double as 1-based positions, so value p is ranked by keys[p - 1]. The two
  // with the smallest keys form the first part, in key order.
  std::sort(order.begin(), order.end(),
            [&](double p, double q) { return keys[static_cast<size_t>(p - 1)] < keys[static_cast<size_t>(q - 1)]; });
  EXPECT_EQ(regtest::values(a1), (Values{order[0], order[1]}));
}

TEST(BaseKNRegModelPredicted, AAPCRowConvertersRoundTrip) {
  const kn::ColumnVector s = vec({0.1, 0.2, 27, 4, 5, 6, 1, 8, 0.9});
  // The long row puts the range ends in front and drops the third short element, 27. That value
  // cannot be recovered from the long row, so the way back takes it as an argument.
  const kn::ColumnVector l = BaseKNRegModel::convert_AAPCResults_shorttolong(s, vec({1990, 2000}));
  EXPECT_EQ(regtest::values(l), (Values{1990, 2000, 0.1, 0.2, 4, 5, 6, 1, 8, 0.9}));
  EXPECT_EQ(regtest::values(BaseKNRegModel::convert_AAPCResults_longtoshort(l, 27)), regtest::values(s));
}

TEST(BaseKNRegModelPredicted, FittedValueAndNewObservationInformation) {
  kn::Matrix C(2, 2);
  C(1, 1) = 0.04;
  C(2, 2) = 0.01;
  C(1, 2) = C(2, 1) = 0.005;
  const kn::ColumnVector beta = vec({1.0, 0.5});
  const kn::ColumnVector at0 = BaseKNRegModel::get_predictedYInfo_SingleXValue(kn::ColumnVector(), beta, 2, 1, 0.05, C, 0.0);
  EXPECT_EQ(at0(1), 1.0);
  EXPECT_NEAR(at0(2), 0.2, 1e-16);  // contrast (1, 0)
  const kn::ColumnVector at2 = BaseKNRegModel::get_predictedYInfo_SingleXValue(kn::ColumnVector(), beta, 2, 1, 0.05, C, 2.0);
  // With contrast (1, 2) the variance is 0.04 + 2 * 2 * 0.005 + 2 * 2 * 0.01 = 0.10. Element 5 is
  // the lower limit around the fitted value 1 + 0.5 * 2 = 2.
  EXPECT_NEAR(at2(2), std::sqrt(0.04 + 4 * 0.005 + 4 * 0.01), 1e-16);
  EXPECT_NEAR(at2(5), 2.0 - 1.959963984540054 * at2(2), 1e-7);
  // With an error deviation of 0, a new observation is no more uncertain than the fitted line, so
  // the whole rows must agree.
  EXPECT_EQ(regtest::values(BaseKNRegModel::get_dYInfo_SingleXValue(kn::ColumnVector(), beta, 2, 1, 0.05, C, 0.0, 2.0)),
            regtest::values(at2));
  const kn::ColumnVector obs = BaseKNRegModel::get_dYInfo_SingleXValue(kn::ColumnVector(), beta, 2, 1, 0.05, C, 0.3, 2.0);
  // The error variance 0.3 * 0.3 = 0.09 is added to the variance of the line, giving sqrt(0.10 +
  // 0.09).
  EXPECT_NEAR(obs(2), std::sqrt(at2(2) * at2(2) + 0.09), 1e-16);
}

}  // namespace
