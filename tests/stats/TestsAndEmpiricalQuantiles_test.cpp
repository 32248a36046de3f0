/*
 * Checks test statistics, p-values, confidence limits, empirical quantiles and empirical p-values
 * against reference numbers, and one implementation against another. Most tests walk a table of
 * named cases and pass each result to expectValue, which treats NaN, infinity and the failure
 * value kFail apart from ordinary numbers. The limits returned by one call also serve as null
 * values of the next, and the sorting quantiles serve as reference for the selection form. One
 * test repeats the calls on eight threads and expects the single-thread results bit for bit.
 */
#include "stats/TestsAndEmpiricalQuantiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "core/KnMatrix.h"
#include "stats/DistributionWrappers.h"
#include "stats/RandomZeroToOne.h"
#include "support/TkTestSupport.h"
#include "tests/stats/StatsTestVectors.h"

using kn::ColumnVector;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Stands in the results for a p-value or limit that could not be computed, so it is compared
// exactly and never within a tolerance.
const double kFail = -1e30;

using statstest::cv;
using statstest::values;

OneDimensionArray<double> stats(const std::vector<double>& v) {
  return OneDimensionArray<double>(static_cast<int32_t>(v.size()), v.data());
}

// Exact for infinities and for the failure value, NaN matches NaN, otherwise
// relative to tol.
void expectValue(double actual, double expected, double tol) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << actual;
  } else if (std::isinf(expected) || expected == kFail || tol == 0) {
    EXPECT_EQ(actual, expected);
  } else {
    EXPECT_REL_NEAR(actual, expected, tol);
  }
}

// Reference p-values: scipy 1.10, 2 * norm.sf(|t|) and 2 * t.sf(|t|, df).
// The distribution functions carry about eight significant digits.
constexpr double kPTol = 1e-7;

}  // namespace

TEST(TestsAndEmpiricalQuantiles, StatisticAndTwoSidedPValue) {
  struct Case {
    const char* name;
    double est, se, df, null;
    int normal;
    double stat, p;
  };
  // The statistic is (est - null) / se, so againstNonzeroNull gives (4 - 5.5) / 0.5 = -3. With se
  // = 0 it becomes an infinity with the sign of est - null, and the p-value is 0. The normal flag
  // selects the normal distribution over Student's t.
  const Case cases[] = {
      {"normal", 2.0, 1.0, 10, 0.0, 1, 2.0, 0.04550026389635839},
      {"student", 2.0, 1.0, 10, 0.0, 0, 2.0, 0.07338803477074039},
      {"negativeFractionalDf", -1.5, 0.5, 7.5, 0.0, 0, -3.0, 0.018390938608204493},
      {"againstNonzeroNull", 4.0, 0.5, 10, 5.5, 1, -3.0, 0.0026997960632601866},
      {"onNullNormal", 1.0, 1.0, 10, 1.0, 1, 0.0, 1.0},
      {"onNullStudent", 1.0, 1.0, 10, 1.0, 0, 0.0, 1.0},
      {"zeroSeAbove", 3.0, 0.0, 10, 1.0, 0, kInf, 0.0},
      {"zeroSeBelow", -3.0, 0.0, 10, 1.0, 1, -kInf, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ColumnVector r = getTestStatPValue(c.est, c.se, c.df, c.null, c.normal);
    ASSERT_EQ(r.Nrows(), 2);
    expectValue(r(1), c.stat, 1e-15);
    expectValue(r(2), c.p, kPTol);
  }
}

TEST(TestsAndEmpiricalQuantiles, ZeroStandardErrorOnTheNullValueGivesPValueOne) {
  // 0/0: the statistic is NaN, but nothing speaks against the null value.
  const ColumnVector r = getTestStatPValue(1.0, 0.0, 10, 1.0, 0);
  EXPECT_TRUE(std::isnan(r(1)));
  EXPECT_EQ(r(2), 1.0);

  // The nine results are, in order: estimate, standard error, statistic, p-value, lower limit,
  // upper limit, decision (1 for rejected), degrees of freedom and alpha. With se = 0 both limits
  // fall on the estimate, here also the null value, and a null value on a limit is not rejected.
  const ColumnVector ci = getTestStatPValueCI(1.0, 0.0, 10, 0.05, 1.0, 1);
  EXPECT_TRUE(std::isnan(ci(3)));
  EXPECT_EQ(ci(4), 1.0);
  EXPECT_EQ(ci(5), 1.0);
  EXPECT_EQ(ci(6), 1.0);
  EXPECT_EQ(ci(7), 0.0);  // not significant
}

TEST(TestsAndEmpiricalQuantiles, FailedDistributionFunctionGivesNotComputedAndNotSignificant) {
  struct Case {
    const char* name;
    double est, se, df, alpha, null;
    int normal;
    double stat, p, lower, upper;
  };
  // alpha = 0 asks for the quantile at 1 and alpha = 2 for the one at 0, neither of which is
  // finite, so only the limits fail. A NaN estimate does have a critical value, and its limits are
  // therefore NaN by arithmetic and not kFail.
  const Case cases[] = {
      // No t distribution with 0 degrees of freedom: neither p nor limits.
      {"zeroDf", 2.0, 1.0, 0.0, 0.05, 0.0, 0, 2.0, kFail, kFail, kFail},
      {"negativeDf", 5.0, 1.0, -3.0, 0.05, 0.0, 0, 5.0, kFail, kFail, kFail},
      // alpha 0 has no critical value; the p-value is still computed.
      {"alphaZero", 5.0, 1.0, 10, 0.0, 0.0, 1, 5.0, 5.733031437583866e-07, kFail, kFail},
      {"alphaTwoStudent", 5.0, 1.0, 10, 2.0, 0.0, 0, 5.0, 0.0005373336027564525, kFail, kFail},
      // A NaN estimate has no p-value.
      {"nanEstimate", kNaN, 1.0, 10, 0.05, 0.0, 1, kNaN, kFail, kNaN, kNaN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ColumnVector p = getTestStatPValue(c.est, c.se, c.df, c.null, c.normal);
    expectValue(p(1), c.stat, 1e-15);
    expectValue(p(2), c.p, kPTol);

    const ColumnVector r = getTestStatPValueCI(c.est, c.se, c.df, c.alpha, c.null, c.normal);
    ASSERT_EQ(r.Nrows(), 9);
    expectValue(r(3), c.stat, 1e-15);
    expectValue(r(4), c.p, kPTol);
    expectValue(r(5), c.lower, 0);
    expectValue(r(6), c.upper, 0);
    // The decision does not follow from p < alpha: alphaTwoStudent has p near 0.0005 and alpha 2,
    // yet without limits nothing is rejected.
    EXPECT_EQ(r(7), 0.0);
    expectValue(r(8), c.df, 0);
    EXPECT_EQ(r(9), c.alpha);
  }
}

TEST(TestsAndEmpiricalQuantiles, ConfidenceIntervalAndDecision) {
  struct Case {
    const char* name;
    double est, se, df, alpha, null;
    int normal;
    double stat, p, lower, upper, rejected;
  };
  // Limits: est -/+ c se, c = scipy norm.ppf(1 - alpha/2) or t.ppf(1 - alpha/2, df).
  const Case cases[] = {
      {"normal", 1.0, 0.5, 10, 0.05, 0.0, 1, 2.0, 0.04550026389635839, 0.020018007729972975,
       1.979981992270027, 1.0},
      {"student", 1.0, 0.5, 10, 0.05, 0.0, 0, 2.0, 0.07338803477074039, -0.11406942598246927,
       2.1140694259824695, 0.0},
      {"studentNinety", -1.5, 0.5, 7.5, 0.10, 0.0, 0, -3.0, 0.018390938608204493, -2.4378737395981904,
       -0.5621262604018098, 1.0},
      {"nullAboveUpper", 1.0, 0.5, 10, 0.05, 2.5, 1, -3.0, 0.0026997960632601866, 0.020018007729972975,
       1.979981992270027, 1.0},
      {"zeroSe", 3.0, 0.0, 10, 0.05, 1.0, 0, kInf, 0.0, 3.0, 3.0, 1.0},
  };
  // The decision is 1 when the null value lies outside the limits. For "normal" they are 1 -/+
  // 1.96 * 0.5, about 0.02 and 1.98, which exclude 0; for "student" the critical value is about
  // 2.228, and the limits -0.114 and 2.114 include it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ColumnVector r = getTestStatPValueCI(c.est, c.se, c.df, c.alpha, c.null, c.normal);
    ASSERT_EQ(r.Nrows(), 9);
    EXPECT_EQ(r(1), c.est);
    EXPECT_EQ(r(2), c.se);
    expectValue(r(3), c.stat, 1e-15);
    expectValue(r(4), c.p, kPTol);
    expectValue(r(5), c.lower, 1e-7);
    expectValue(r(6), c.upper, 1e-7);
    EXPECT_EQ(r(7), c.rejected);
    EXPECT_EQ(r(8), c.df);
    EXPECT_EQ(r(9), c.alpha);
  }
}

TEST(TestsAndEmpiricalQuantiles, NullValueOnALimitIsNotRejected) {
  for (int normal : {1, 0}) {
    SCOPED_TRACE(normal);
    const ColumnVector first = getTestStatPValueCI(1.0, 0.5, 10, 0.05, 0.0, normal);
    const double lower = first(5);
    const double upper = first(6);
    EXPECT_EQ(getTestStatPValueCI(1.0, 0.5, 10, 0.05, lower, normal)(7), 0.0);
    EXPECT_EQ(getTestStatPValueCI(1.0, 0.5, 10, 0.05, upper, normal)(7), 0.0);
    // The limits do not depend on the null value, so those of the first call can be passed back in
    // as null values. One representable step past the upper limit must already reject; a p-value
    // with about eight significant digits could not separate the two points.
    EXPECT_EQ(getTestStatPValueCI(1.0, 0.5, 10, 0.05, std::nextafter(upper, kInf), normal)(7), 1.0);
  }
}

TEST(TestsAndEmpiricalQuantiles, EmpiricalQuantilesInterpolateOrderStatistics) {
  struct Case {
    const char* name;
    std::vector<double> x, p, q;
    bool sorted;
    double tol;
  };
  // Sorted, the third and fourth values are 0.33 and 0.346. For p = 0.33 the position is 8 * 0.33
  // = 2.64, which gives 0.33 + 0.64 * 0.016 = 0.34024.
  const std::vector<double> nine = {0.346, 0.822, 0.33, -1.303, 0.905, 0.446, -0.537, 0.581, 0.365};
  // A quantile sits at position (n - 1) p of the sorted sample, counted from 0: for four values
  // and p = 0.25 this is 0.75, so 1 + 0.75 * (2 - 1) = 1.75. Probabilities outside [0, 1] give the
  // smallest or largest value. With 1e308 the product 3 * 1e308 overflows to infinity, and the
  // result must still be the largest value.
  const Case cases[] = {
      {"fourValues", {3, 1, 4, 2}, {0, 0.25, 0.5, 1}, {1, 1.75, 2.5, 4}, false, 1e-15},
      {"oneValue", {7.5}, {0, 0.3, 1, -2, 5}, {7.5, 7.5, 7.5, 7.5, 7.5}, false, 0},
      {"outsideZeroOne", {3, 1, 4, 2}, {-0.5, 1.5, 1e300, -1e300, 1e308}, {1, 4, 4, 1, 4}, false, 0},
      // sorted == true: used in the order given, even when not sorted.
      {"sortedFlagTrusted", {3, 1, 4, 2}, {0, 1, 0.5}, {3, 2, 2.5}, true, 1e-15},
      {"noProbabilities", {3, 1, 4, 2}, {}, {}, false, 0},
      {"nanProbability", {3, 1, 4, 2}, {kNaN, 0.5}, {kNaN, 2.5}, false, 1e-15},
      // numpy.quantile(x, p) (default method 'linear' = definition 7)
      {"numpy", nine, {0.05, 0.1, 0.33, 0.5, 0.9, 0.975},
       {-0.9965999999999999, -0.6901999999999999, 0.34024, 0.365, 0.8386, 0.8884}, false, 1e-13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ColumnVector x = cv(c.x);
    const ColumnVector q = getEmpiricalQuantiles(x, cv(c.p), c.sorted);
    ASSERT_EQ(q.Nrows(), static_cast<int>(c.q.size()));
    for (size_t i = 0; i < c.q.size(); ++i) {
      SCOPED_TRACE(i);
      expectValue(q(static_cast<int>(i) + 1), c.q[i], c.tol);
    }
    EXPECT_EQ(values(x), c.x);  // the sample is not changed
  }
}

TEST(TestsAndEmpiricalQuantiles, EmpiricalQuantilesOfAnEmptySampleThrowTheArrayIndexText) {
  // The exception is a plain C string and not a KnException, so it is caught by that type and its
  // text compared.
  try {
    getEmpiricalQuantiles(ColumnVector(), cv({0.5}), false);
    FAIL() << "no exception";
  } catch (const char* text) {
    EXPECT_STREQ(text, "Index Limit Exceeded! inside MyOwnArray:: operator[]() of OneDimensionArray");
  }
  // With no probabilities the empty sample is never indexed, so the result is empty and nothing is
  // thrown.
  EXPECT_EQ(getEmpiricalQuantiles(ColumnVector(), ColumnVector(), false).Nrows(), 0);
}

TEST(TestsAndEmpiricalQuantiles, EmpiricalPValueCountsStatisticsAtLeastTheObserved) {
  struct Case {
    const char* name;
    std::vector<double> s;
    double alpha, p;
    bool notSignificant;
  };
  // The first entry is the observed statistic and counts itself, so p is at least 1/n. {5, 7, 5,
  // 2} has three values of 5 or more, giving 3/4. A NaN copy is not counted but stays in the
  // divisor: {5, NaN, 6, 1} gives 2/4.
  const Case cases[] = {
      {"tiesCount", {5, 7, 5, 2}, 0.05, 0.75, true},
      {"onlyItself", {9, 1, 2, 3}, 0.3, 0.25, false},
      {"equalToAlphaIsSignificant", {9, 1, 2, 3}, 0.25, 0.25, false},
      {"nanCopiesNotCounted", {5, kNaN, 6, 1}, 0.4, 0.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double p = -1;
    // Both outputs start at values the case does not expect, so a call that leaves one unwritten
    // fails.
    bool ns = !c.notSignificant;
    getEmpiricalPValue(p, ns, stats(c.s), c.alpha);
    EXPECT_EQ(p, c.p);
    EXPECT_EQ(ns, c.notSignificant);
  }
}

TEST(TestsAndEmpiricalQuantiles, EmpiricalPValueWithoutObservedStatisticIsNotSignificant) {
  // Before the mend: a NaN observed statistic counted nothing (p = 0,
  // "significant") and an empty array gave NaN with the flag false.
  for (const std::vector<double>& s : {std::vector<double>{kNaN, 1, 2}, std::vector<double>{}}) {
    SCOPED_TRACE(s.size());
    double p = 0;
    bool ns = false;
    getEmpiricalPValue(p, ns, stats(s), 0.05);
    EXPECT_TRUE(std::isnan(p));
    EXPECT_TRUE(ns);
  }
}

TEST(TestsAndEmpiricalQuantilesThreads, ConcurrentCallsGiveTheSingleThreadResults) {
  const ColumnVector sample = cv({0.346, 0.822, 0.33, -1.303, 0.905, 0.446, -0.537, 0.581, 0.365});
  const ColumnVector probs = cv({0.025, 0.5, 0.975});
  const std::vector<double> refCI = values(getTestStatPValueCI(1.0, 0.5, 7.5, 0.05, 0.0, 0));
  const std::vector<double> refQ = values(getEmpiricalQuantiles(sample, probs, false));

  // Each thread increments only its own slot, so no lock is needed, and the slots are read after
  // every thread has been joined.
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        if (values(getTestStatPValueCI(1.0, 0.5, 7.5, 0.05, 0.0, 0)) != refCI) ++mismatches[t];
        if (values(getEmpiricalQuantiles(sample, probs, false)) != refQ) ++mismatches[t];
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

namespace {

// Selection against the sorting form (the oracle) on seeded samples with and
// without ties, every size from 1 to 40 and a few large ones, probabilities
// inside, on and outside [0, 1]; a NaN value or probability and an empty
// sample take the sorting form's path.
TEST(TestsAndEmpiricalQuantiles, SelectionGivesTheSortingFormsQuantiles) {
  ClassesRandomFuns::RandomZeroToOne gen;
  gen.setSeed(2718);
  const std::vector<double> probs = {0.025, 0.975, 0.5, 0.0, 1.0, -0.5, 1.5, 0.25, 0.75, 0.5};
  ColumnVector p(static_cast<int32_t>(probs.size()));
  for (size_t i = 0; i < probs.size(); ++i) p(static_cast<int32_t>(i) + 1) = probs[i];
  std::vector<int32_t> sizes;
  for (int32_t n = 1; n <= 40; ++n) sizes.push_back(n);
  // The two large sizes differ in kind: for p = 0.025 the position is 5000 * 0.025 = 125, on an
  // order statistic, but 999 * 0.025 = 24.975, between two.
  sizes.push_back(5001);
  sizes.push_back(1000);
  for (int32_t n : sizes) {
    for (bool ties : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (ties ? " ties" : ""));
      ColumnVector x(n);
      std::vector<double> v(static_cast<size_t>(n));
      for (int32_t i = 1; i <= n; ++i) {
        const double u = gen.getRandom() - 0.5;
        // Rounding down leaves only the eight values -4 to 3, so every tied sample of more than
        // eight values has repeats.
        x(i) = ties ? std::floor(u * 8.0) : u;
        v[static_cast<size_t>(i - 1)] = x(i);
      }
      const ColumnVector want = getEmpiricalQuantiles(x, p, false);
      std::vector<double> got(probs.size());
      getEmpiricalQuantilesBySelection(v.data(), n, probs.data(), static_cast<int32_t>(probs.size()), got.data());
      for (size_t i = 0; i < probs.size(); ++i) EXPECT_EQ(got[i], want(static_cast<int32_t>(i) + 1)) << probs[i];
    }
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> withNaN = {0.3, nan, -0.2, 0.9, 0.1};
  ColumnVector x(5);
  for (int32_t i = 1; i <= 5; ++i) x(i) = withNaN[static_cast<size_t>(i - 1)];
  const double q[2] = {0.1, 0.9};
  double got[2];
  getEmpiricalQuantilesBySelection(withNaN.data(), 5, q, 2, got);
  const ColumnVector want = getEmpiricalQuantiles(x, cv({0.1, 0.9}), false);
  for (int i = 0; i < 2; ++i) {
    // Whether a NaN in the sample reaches a given quantile is left to the sorting form; the
    // selection form only has to agree with it.
    if (std::isnan(want(i + 1)))
      EXPECT_TRUE(std::isnan(got[i]));
    else
      EXPECT_EQ(got[i], want(i + 1));
  }
  std::vector<double> plain = {1.0, 2.0, 3.0};
  const double pn[2] = {nan, 0.5};
  getEmpiricalQuantilesBySelection(plain.data(), 3, pn, 2, got);
  EXPECT_TRUE(std::isnan(got[0]));
  EXPECT_EQ(got[1], 2.0);
  // An empty sample raises as the sorting form does.
  EXPECT_ANY_THROW(getEmpiricalQuantiles(ColumnVector(0), cv({0.1, 0.9}), false));
  // The pointer still leads to three values, so the size of 0 alone must cause the exception.
  EXPECT_ANY_THROW(getEmpiricalQuantilesBySelection(plain.data(), 0, q, 2, got));
}

}  // namespace
