/*
 * Checks how slopes and standard errors on the log scale become percent-change summaries with
 * limits, a significance flag, a test statistic and a p-value. The generic functions return nine
 * values for one estimate; the table and single-interval functions put the two range ends in front
 * and carry no degrees of freedom, so their limits sit at positions 6 and 7 instead of 5 and 6.
 * Most expectations rest on the quantile and tail constants below, combined with the same percent
 * transform the engine applies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/RegModelTestData.h"
#include "support/TkTestSupport.h"

using regtest::Values;
using regtest::vec;

namespace {

// Computed once with scipy 1.10 (/usr/bin/python3): t.ppf(0.975, 20),
// 2 t.sf(5, 20), 2 norm.sf(5), norm.ppf(0.975).
constexpr double kT20 = 2.0859634472658364;
constexpr double kPT20 = 6.873028579542189e-05;
constexpr double kPZ = 5.733031437583866e-07;
constexpr double kZ = 1.959963984540054;

double pct(double v) { return 100.0 * (std::exp(v) - 1.0); }

// The critical value and the p-value are separate fields because an option can take the limits
// from one distribution and the p-value from the other: "UseZForPValue" keeps the t limits but
// uses the normal tail, while "UseZForCI" yields normal values for both.
struct SummaryCase {
  const char* type;
  const char* option;
  double crit, p;
};

TEST(BaseKNRegModelAPCSummaries, SummaryOfALogScaleSlope) {
  const SummaryCase cases[] = {
      {"TValue", "", kT20, kPT20},
      {"TValue", "UseZForPValue", kT20, kPZ},
      {"TValue", "UseZForCI", kZ, kPZ},
      {"ZValue", "", kZ, kPZ},
  };
  for (const SummaryCase& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " / " + c.option);
    // Both generic functions must give the same nine values for the same input, so one set of
    // expectations serves the two.
    for (int which = 0; which < 2; ++which) {
      const kn::ColumnVector v = which == 0 ? BaseKNRegModel::calc_APCInfo_generic(0.05, 0.01, 20, 0.05, c.type, c.option)
                                            : BaseKNRegModel::calc_AAPCInfo_generic(0.05, 0.01, 20, 0.05, c.type, c.option);
      ASSERT_EQ(v.Nrows(), 9);
      EXPECT_EQ(v(1), 0.05);
      EXPECT_EQ(v(2), 0.01);
      EXPECT_EQ(v(3), 20.0);
      EXPECT_NEAR(v(4), 5.127109637602403, 1e-12);  // 100 (e^0.05 - 1)
      // Quantiles carry about eight digits.
      EXPECT_NEAR(v(5), pct(0.05 - c.crit * 0.01), 1e-7);
      EXPECT_NEAR(v(6), pct(0.05 + c.crit * 0.01), 1e-7);
      // The flag is set because the interval leaves out zero: even with the wider t quantile the
      // lower log-scale limit is 0.05 - 2.086 * 0.01, about 0.029.
      EXPECT_EQ(v(7), 1.0);
      EXPECT_NEAR(v(8), 5.0, 1e-14);
      EXPECT_REL_NEAR(v(9), c.p, 1e-7);
    }
  }
}

TEST(BaseKNRegModelAPCSummaries, AnUpperLimitBeyondEightyIsUnboundedAndTheFlagFollowsTheLowerLimit) {
  // log-scale limits 40 -/+ 1.96 * 21: about -1.16 and 81.16.
  const kn::ColumnVector v = BaseKNRegModel::calc_APCInfo_generic(40.0, 21.0, 20, 0.05, "ZValue", "");
  // The cap is decided on the log scale, where 81.16 exceeds 80, and 1e50 stands for "unbounded".
  // The flag below is 0 because the lower limit of -1.16 leaves zero inside the interval.
  EXPECT_EQ(v(6), 1e50);
  EXPECT_LT(v(5), 0.0);
  EXPECT_EQ(v(7), 0.0);
  // Here the log-scale limits are about 77.04 and 80.96, so the upper one is again unbounded, yet
  // the flag is 1 because the lower one is above zero.
  const kn::ColumnVector w = BaseKNRegModel::calc_AAPCInfo_generic(79.0, 1.0, 20, 0.05, "ZValue", "");
  EXPECT_EQ(w(6), 1e50);
  EXPECT_EQ(w(7), 1.0);
}

TEST(BaseKNRegModelAPCSummaries, UncorrelatedAAPCWeightsTheSlopesByTheirShareOfTheRange) {
  double aapc = 1.0, var = 1.0;
  // A total range of 0 would mean dividing by zero; the function returns zeros instead. Both
  // outputs start at 1.0 so that leaving them untouched would fail.
  BaseKNRegModel::calc_AAPCWithUncorrVar(aapc, var, vec({0.02, -0.04}), vec({0.01, 0.02}), vec({5, 5}), 0.0, 2);
  EXPECT_EQ(aapc, 0.0);
  EXPECT_EQ(var, 0.0);
  // Weights 6/10 and 4/10 give 0.012 - 0.016 = -0.004. The variance adds the squared weighted
  // errors without a covariance term: 0.000036 + 0.000064 = 0.0001.
  BaseKNRegModel::calc_AAPCWithUncorrVar(aapc, var, vec({0.02, -0.04}), vec({0.01, 0.02}), vec({6, 4}), 10.0, 2);
  EXPECT_NEAR(aapc, 0.6 * 0.02 - 0.4 * 0.04, 1e-17);
  EXPECT_NEAR(var, 0.006 * 0.006 + 0.008 * 0.008, 1e-18);
}

TEST(BaseKNRegModelAPCSummaries, AAPCTableUsesTInsideOneSegmentAndTheNormalAcross) {
  // T holds the start of the data, the trendknot and the end, so two segments need three entries
  // but only one slope and one standard error each.
  const kn::ColumnVector T = vec({1990, 2000, 2010});
  const kn::ColumnVector b = vec({0.03, -0.01});
  const kn::ColumnVector se = vec({0.004, 0.006});
  kn::Matrix ranges(2, 2);
  ranges(1, 1) = 2001;  // inside segment 2
  ranges(1, 2) = 2008;
  ranges(2, 1) = 1995;  // across the trendknot
  ranges(2, 2) = 2010;
  kn::Matrix m;
  BaseKNRegModel::calc_mAAPC_uncorrelated(m, ranges, 1, 20.0, T, b, se, 0.05);
  ASSERT_EQ(m.Nrows(), 2);
  // Inside one segment: the mean slope is the segment's, t limits, normal p.
  EXPECT_EQ(m(1, 3), -0.01);
  EXPECT_EQ(m(1, 4), 0.006);
  EXPECT_NEAR(m(1, 6), pct(-0.01 - kT20 * 0.006), 1e-7);
  EXPECT_NEAR(m(1, 7), pct(-0.01 + kT20 * 0.006), 1e-7);
  EXPECT_NEAR(m(1, 9), -0.01 / 0.006, 1e-14);
  // The p-value uses the normal tail even though the limits beside it use t: |z| is about 1.667,
  // so p is about 0.096.
  EXPECT_NEAR(m(1, 10), 2 * 0.5 * std::erfc(0.01 / 0.006 / std::sqrt(2.0)), 1e-12);
  // Across: weights 1/3, 2/3; normal limits.
  const double est = 0.03 / 3 - 0.01 * 2 / 3;
  // The range 1995 to 2010 has 5 years before the trendknot and 10 after it. The estimate is 0.01
  // - 0.00667 = 0.00333 and its standard error about 0.0042.
  const double s = std::sqrt(std::pow(0.004 / 3, 2) + std::pow(0.006 * 2 / 3, 2));
  EXPECT_NEAR(m(2, 3), est, 1e-17);
  EXPECT_NEAR(m(2, 4), s, 1e-17);
  EXPECT_NEAR(m(2, 6), pct(est - kZ * s), 1e-7);
  EXPECT_EQ(m(2, 1), 1995.0);
  EXPECT_EQ(m(2, 2), 2010.0);
}

TEST(BaseKNRegModelAPCSummaries, AAPCTableLimitsAreNotCapped) {
  kn::Matrix ranges(1, 2);
  ranges(1, 1) = 0;
  ranges(1, 2) = 1;
  kn::Matrix m;
  BaseKNRegModel::calc_mAAPC_uncorrelated(m, ranges, 0, 20.0, vec({0, 1}), vec({81.0}), vec({0.5}), 0.05);
  // log-scale upper limit 82.04: no 1e50 here.
  EXPECT_NEAR(m(1, 7) / pct(81.0 + kT20 * 0.5), 1.0, 1e-6);
}

TEST(BaseKNRegModelAPCSummaries, SingleIntervalRows) {
  const kn::ColumnVector apc = BaseKNRegModel::calc_APC_singleInterval(0.02, 0.005, 20.0, vec({1990, 2000}), 0.05);
  ASSERT_EQ(apc.Nrows(), 10);
  EXPECT_EQ(apc(1), 1990.0);
  EXPECT_EQ(apc(2), 2000.0);
  EXPECT_NEAR(apc(6), pct(0.02 - kT20 * 0.005), 1e-7);
  EXPECT_NEAR(apc(9), 4.0, 1e-14);
  EXPECT_REL_NEAR(apc(10), 0.0007035232931283182, 1e-7);  // 2 t.sf(4, 20)
  // Slopes at the even positions of the parameter vector, SEs in the slope
  // rows of the first coefficient matrix.
  OneDimensionArray<kn::Matrix> coef(1);
  coef[0].ReSize(4, 2);
  coef[0](2, 2) = 0.004;
  coef[0](4, 2) = 0.006;
  // The range 2001 to 2008 lies in segment 2, so the slope at position 4 and the error in row 4
  // must come back unchanged. The 9s fill the intercept positions and would show up if a wrong
  // position were read.
  const kn::ColumnVector aapc = BaseKNRegModel::calc_AAPC_singleInterval(
      vec({2001, 2008}), coef, vec({9, 0.03, 9, -0.01}), 1, 1, 20.0, vec({1990, 2010}), vec({2000}), 0.05);
  EXPECT_EQ(aapc(3), -0.01);
  EXPECT_EQ(aapc(4), 0.006);
  EXPECT_NEAR(aapc(6), pct(-0.01 - kT20 * 0.006), 1e-7);
}


// Without residual degrees of freedom the t quantile cannot be evaluated:
// a t interval is "not computed" (-1e30) and nothing is flagged significant,
// where the limits used to come out as (-100, -100) or (+inf, -100) with the
// flag set. Normal limits still stand.
TEST(BaseKNRegModelAPCSummaries, NoDegreesOfFreedomGiveNoTLimitsAndNoFlag) {
  for (double df : {0.0, -2.0}) {
    SCOPED_TRACE(df);
    const kn::ColumnVector v = BaseKNRegModel::calc_APCInfo_generic(0.05, 0.01, df, 0.05, "TValue", "");
    // The percent estimate needs no quantile, so it is still reported when the limits are not.
    EXPECT_NEAR(v(4), pct(0.05), 1e-13);
    EXPECT_EQ(v(5), -1e30);
    EXPECT_EQ(v(6), -1e30);
    EXPECT_EQ(v(7), 0.0);
    const kn::ColumnVector z = BaseKNRegModel::calc_APCInfo_generic(0.05, 0.01, df, 0.05, "ZValue", "");
    EXPECT_NEAR(z(5), pct(0.05 - kZ * 0.01), 1e-7);
    EXPECT_EQ(z(7), 1.0);

    kn::Matrix ranges(2, 2);
    ranges(1, 1) = 2001;  // inside segment 2: t
    ranges(1, 2) = 2008;
    ranges(2, 1) = 1995;  // across the trendknot: normal
    ranges(2, 2) = 2010;
    kn::Matrix m;
    // With slopes 0.03 and 0.05 the range across the trendknot averages about 0.0433 with an error
    // of about 0.0042, so its normal interval stays above zero and the flag is set whatever the
    // degrees of freedom.
    BaseKNRegModel::calc_mAAPC_uncorrelated(m, ranges, 1, df, vec({1990, 2000, 2010}), vec({0.03, 0.05}),
                                            vec({0.004, 0.006}), 0.05);
    EXPECT_EQ(m(1, 6), -1e30);
    EXPECT_EQ(m(1, 7), -1e30);
    EXPECT_EQ(m(1, 8), 0.0);
    EXPECT_GT(m(2, 6), 0.0);
    EXPECT_EQ(m(2, 8), 1.0);

    kn::Matrix apc;
    // The first slope is four standard errors from zero and would be flagged with 20 degrees of
    // freedom, so its zero flag comes from df alone. In this table the p-value is a t probability
    // too, hence -1e30 in column 10.
    BaseKNRegModel::calc_mAPC(apc, 1, vec({1990, 2000, 2010}), vec({0.02, -0.01}), vec({0.005, 0.02}), 0.05, df);
    for (int32_t r = 1; r <= 2; ++r) {
      EXPECT_EQ(apc(r, 6), -1e30);
      EXPECT_EQ(apc(r, 7), -1e30);
      EXPECT_EQ(apc(r, 8), 0.0);
      EXPECT_EQ(apc(r, 10), -1e30);
    }
    const kn::ColumnVector one = BaseKNRegModel::calc_APC_singleInterval(0.02, 0.005, df, vec({1990, 2000}), 0.05);
    EXPECT_EQ(one(8), 0.0);
  }
}

}  // namespace
