/*
 * Checks the quantile and tail functions of the F, t and normal distributions against reference
 * values, argument limits, limiting statistics and round trips from quantile to tail. Bad
 * arguments and numerical failures come back as kDistributionFailure, while an exception of
 * another kind, such as out of memory, passes to the caller. The F and t quantiles also accept a
 * StatClass from the caller, whose virtual E0000 takes part in the search. The tests use this to
 * force failures and to compare the wrappers' results with those of a fresh object.
 */
#include "stats/DistributionWrappers.h"

#include "stats/StatClass.h"

#include "support/TkTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Reference values: scipy.stats (f, t, norm), pasted to 10 digits or more.
struct ValueCase {
  const char* name;
  double got;
  double expected;
  // Quantiles are held to 1e-6 and tails to 1e-12, except the normal tail at 0, which must be
  // exactly 0.5.
  double tol;
};

TEST(DistributionWrappers, GiveTheReferenceQuantilesAndTails) {
  // Some rows can be checked by hand. With 2 numerator degrees of freedom the F upper tail is (1 +
  // 2f/df2)^(-df2/2), so f = 4 and df2 = 20 give 1.4^-10. The normal tail at 1 with mean 3 and
  // deviation 2 is the standard tail at -1, about 0.1587.
  const ValueCase cases[] = {
      {"F quantile 0.95 (1, 10)", getFQuantile(0.95, 1, 10), 4.9646027437307145, 1e-6},
      {"F quantile 0.95 (2, 20)", getFQuantile(0.95, 2, 20), 3.492828476735632, 1e-6},
      {"F upper tail 4 (2, 20) = 1.4^-10", getFUpperTailProb(4.0, 2, 20), std::pow(1.4, -10.0), 1e-12},
      {"t quantile 0.975 (10)", getTQuantile(0.975, 10.0), 2.2281388519649385, 1e-6},
      {"t quantile 0.975 (2.5)", getTQuantile(0.975, 2.5), 3.5746548420118773, 1e-6},
      {"t quantile 0.025 (10) is negative", getTQuantile(0.025, 10.0), -2.2281388519649385, 1e-6},
      {"t lower tail 2 (10)", getTCDF(2.0, 10.0), 0.9633059826146297, 1e-12},
      {"t lower tail 2 (1e6)", getTCDF(2.0, 1e6), 0.9772497330743404, 1e-12},
      {"normal quantile 0.975 (0, 1)", getNormalQuantile(0.975, 0.0, 1.0), 1.959963984540054, 1e-6},
      {"normal quantile 0.1 (5, 2)", getNormalQuantile(0.1, 5.0, 2.0), 2.4368968689107993, 1e-6},
      {"normal lower tail 1.96 (0, 1)", getNormalCDF(1.96, 0.0, 1.0), 0.9750021048517795, 1e-12},
      {"normal lower tail at 0", getNormalCDF(0.0, 0.0, 1.0), 0.5, 0.0},
      {"normal lower tail 1 (3, 2), below the mean", getNormalCDF(1.0, 3.0, 2.0), 0.15865525393145707, 1e-12},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_REL_NEAR(c.got, c.expected, c.tol);
  }
}

// NaN compares false with every bound, so each kind of argument needs a test that catches it. The
// tails also refuse a negative statistic, judged on the raw value: x = -0.1 fails even with mean
// -5, where it lies above the mean. A negative t quantile therefore cannot be passed back to
// getTCDF.
TEST(DistributionWrappers, ReturnTheFailureValueForArgumentsOutOfRange) {
  const struct {
    const char* name;
    double got;
  } cases[] = {
      {"F quantile p = 0", getFQuantile(0.0, 2, 5)},
      {"F quantile p = 1", getFQuantile(1.0, 2, 5)},
      {"F quantile df1 = 0", getFQuantile(0.5, 0, 5)},
      {"F quantile df2 < 0", getFQuantile(0.5, 2, -1)},
      {"F quantile p NaN", getFQuantile(kNaN, 2, 5)},
      {"F tail f < 0", getFUpperTailProb(-0.1, 2, 5)},
      {"F tail df1 = 0", getFUpperTailProb(1.0, 0, 5)},
      {"F tail df2 = 0", getFUpperTailProb(1.0, 2, 0)},
      {"F tail f NaN", getFUpperTailProb(kNaN, 2, 5)},
      {"normal quantile p = 0", getNormalQuantile(0.0, 0.0, 1.0)},
      {"normal quantile p = 1", getNormalQuantile(1.0, 0.0, 1.0)},
      {"normal quantile sd = 0", getNormalQuantile(0.5, 0.0, 0.0)},
      {"normal quantile sd NaN", getNormalQuantile(0.5, 0.0, kNaN)},
      {"normal quantile p NaN", getNormalQuantile(kNaN, 0.0, 1.0)},
      {"normal tail x = -0.1", getNormalCDF(-0.1, 0.0, 1.0)},
      {"normal tail x = -0.1 above the mean", getNormalCDF(-0.1, -5.0, 1.0)},
      {"normal tail sd = 0", getNormalCDF(1.0, 0.0, 0.0)},
      {"normal tail x NaN", getNormalCDF(kNaN, 0.0, 1.0)},
      {"t quantile p = 0", getTQuantile(0.0, 5.0)},
      {"t quantile p = 1", getTQuantile(1.0, 5.0)},
      {"t quantile df = 0", getTQuantile(0.5, 0.0)},
      {"t quantile df NaN", getTQuantile(0.5, kNaN)},
      {"t tail t < 0", getTCDF(-1.0, 5.0)},
      {"t tail df = 0", getTCDF(1.0, 0.0)},
      {"t tail df < 0", getTCDF(1.0, -3.0)},
      {"t tail t NaN", getTCDF(kNaN, 5.0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The failure value is compared exactly, with no tolerance.
    EXPECT_EQ(c.got, -1e30);
  }
  // The loop compares with the literal, so this ties the named constant to the same number.
  EXPECT_EQ(kDistributionFailure, -1e30);
}

TEST(DistributionWrappers, NormalFunctionsNeverCheckTheMean) {
  // A NaN mean flows into the result as NaN, whereas a NaN deviation gives the failure value.
  EXPECT_TRUE(std::isnan(getNormalQuantile(0.5, kNaN, 1.0)));
  EXPECT_REL_NEAR(getNormalQuantile(0.975, 1e6, 1.0), 1e6 + 1.959963984540054, 1e-12);
}

// A zero test statistic is an ordinary outcome (an estimate of exactly 0):
// its two-sided p-value must be 1, not a failure value doubled into 2e30.
TEST(DistributionWrappers, ZeroTStatisticGivesLowerTailOneHalf) {
  // Zero is the smallest statistic accepted, right next to the refused negative ones. The t
  // distribution is symmetric, so the tail is one half for whole and fractional degrees of freedom
  // alike.
  EXPECT_EQ(getTCDF(0.0, 5.0), 0.5);
  EXPECT_EQ(getTCDF(0.0, 2.5), 0.5);
  EXPECT_EQ(2.0 * (1.0 - getTCDF(0.0, 5.0)), 1.0);
}

TEST(DistributionWrappers, ZeroFStatisticGivesUpperTailOne) {
  // An F variable is never negative, so all its probability lies above 0.
  EXPECT_EQ(getFUpperTailProb(0.0, 2, 20), 1.0);
  EXPECT_EQ(getFUpperTailProb(0.0, 1, 1), 1.0);
}

// An infinite statistic (a zero standard error) gives the limit, not NaN.
TEST(DistributionWrappers, InfiniteStatisticGivesTheLimitingTail) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(getNormalCDF(inf, 0.0, 1.0), 1.0);
  EXPECT_EQ(getTCDF(inf, 7.0), 1.0);
  EXPECT_EQ(getFUpperTailProb(inf, 2, 9), 0.0);
}

// Equality is exact here: state left behind by one call must not change even the last digit of the
// next.
TEST(DistributionWrappers, RepeatedCallsGiveTheSameValue) {
  const double first = getFUpperTailProb(4.0, 2, 20);
  const double firstQ = getFQuantile(0.95, 3, 17);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(getFUpperTailProb(4.0, 2, 20), first);
    EXPECT_EQ(getFQuantile(0.95, 3, 17), firstQ);
  }
}

// The t quantiles kept from earlier searches are the values of a fresh
// search, whatever came between: more pairs than are kept, in and out of
// turn, a failure among them.
TEST(DistributionWrappers, KeptTQuantilesAreThoseOfAFreshSearch) {
  // Three degrees of freedom times four probabilities, plus the failing pair with p = 1, make 13
  // pairs.
  std::vector<std::pair<double, double>> pairs;
  for (double df : {3.0, 7.5, 28.0})
    for (double p : {0.975, 0.95, 0.5, 0.995}) pairs.emplace_back(p, df);
  pairs.emplace_back(1.0, 5.0);
  for (int pass = 0; pass < 3; ++pass) {
    for (size_t k = 0; k < pairs.size(); ++k) {
      // The middle pass runs backwards; the others step by 5 around the list, visiting 0, 5, 10,
      // 2, 7 and so on. As 5 and 13 share no factor, each pair comes up once per pass; a list
      // length divisible by 5 would skip pairs.
      const auto& [p, df] = pairs[pass == 1 ? pairs.size() - 1 - k : (k * 5) % pairs.size()];
      // A new object for each pair, so that no earlier search can influence the value compared
      // with.
      StatClass stat;
      SCOPED_TRACE(std::to_string(p) + " " + std::to_string(df));
      EXPECT_EQ(getTQuantile(p, df), getTQuantile(stat, p, df));
      // Asked again at once, when the pair is the most recent one.
      EXPECT_EQ(getTQuantile(p, df), getTQuantile(stat, p, df));
    }
  }
}

TEST(DistributionWrappers, QuantilesInvertTheirTails) {
  const struct { int df1, df2; double p; } fCases[] = {
      {1, 1, 0.5}, {3, 7, 0.9}, {10, 10000, 0.99}, {10000, 10, 0.999999}, {2, 3, 1e-6}};
  for (const auto& c : fCases) {
    SCOPED_TRACE(std::to_string(c.df1) + "," + std::to_string(c.df2) + " " + std::to_string(c.p));
    const double f = getFQuantile(c.p, c.df1, c.df2);
    // For p = 1e-6 the subtraction from 1 cancels about six digits, which still leaves enough for
    // the tolerance of 1e-7.
    EXPECT_REL_NEAR(1.0 - getFUpperTailProb(f, c.df1, c.df2), c.p, 1e-7);
  }
  for (double df : {0.7, 1.0, 4.0, 33.3, 1e4}) {
    SCOPED_TRACE(df);
    // With p above one half t is positive, as getTCDF requires.
    const double t = getTQuantile(0.999, df);
    EXPECT_REL_NEAR(getTCDF(t, df), 0.999, 1e-9);
  }
}

// Solvers whose search step fails: one raises out of memory, one ends the
// search with the answer below its range (a numerical failure).
class ThrowingSolver : public StatClass {
 public:
  void E0000(int IENTRY, int* status, double* x, double* fx, uint32_t* qleft, uint32_t* qhi, double* zabsst,
             double* zabsto, double* zbig, double* zrelst, double* zrelto, double* zsmall, double* zstpmu) override {
    // Only entry 0 throws; the other entries reach the base class unchanged.
    if (IENTRY == 0) throw std::bad_alloc();
    StatClass::E0000(IENTRY, status, x, fx, qleft, qhi, zabsst, zabsto, zbig, zrelst, zrelto, zsmall, zstpmu);
  }
};

class BelowRangeSolver : public StatClass {
 public:
  void E0000(int IENTRY, int* status, double* x, double* fx, uint32_t* qleft, uint32_t* qhi, double* zabsst,
             double* zabsto, double* zbig, double* zrelst, double* zrelto, double* zsmall, double* zstpmu) override {
    // Entry 0 does no search: it reports status -1 with qleft set and qhi cleared, and leaves x
    // and fx untouched.
    if (IENTRY != 0) {
      StatClass::E0000(IENTRY, status, x, fx, qleft, qhi, zabsst, zabsto, zbig, zrelst, zrelto, zsmall, zstpmu);
      return;
    }
    *status = -1;
    *qleft = 1;
    *qhi = 0;
  }
};

TEST(DistributionWrappers, AForeignExceptionPassesAndANumericalFailureGivesTheFailureValue) {
  ThrowingSolver throwing;
  // If this were turned into the failure value, the caller would take a lack of memory for a
  // numerical result.
  EXPECT_THROW(getFQuantile(throwing, 0.95, 2, 20), std::bad_alloc);
  EXPECT_THROW(getTQuantile(throwing, 0.975, 10.0), std::bad_alloc);
  BelowRangeSolver below;
  EXPECT_EQ(getFQuantile(below, 0.95, 2, 20), kDistributionFailure);
  EXPECT_EQ(getTQuantile(below, 0.975, 10.0), kDistributionFailure);
  // The caller's object gives the same answer as the wrappers' own.
  StatClass plain;
  // One object serves an F search and then a t search, so the first must leave nothing behind that
  // alters the second.
  EXPECT_EQ(getFQuantile(plain, 0.95, 2, 20), getFQuantile(0.95, 2, 20));
  EXPECT_EQ(getTQuantile(plain, 0.975, 10.0), getTQuantile(0.975, 10.0));
}

}  // namespace
