/*
 * Checks the change per segment and the trendknot intervals for each method name, against
 * hand-worked numbers. segments builds the fit and resamples the refitted models; a call returns
 * one row per segment, fills tau with one row per trendknot (estimate, standard error, lower,
 * upper) and reports through valid whether the method could be used. An array of resamples that is
 * already filled is used as it is, with lNumPerm one larger than its size because the observed fit
 * counts as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "engine/regmodel/MethodSetTestInput.h"
#include "stats/RandomZeroToOne.h"

namespace {

using methodsettest::resamples;
using methodsettest::segments;
using methodsettest::vec;

// t(0.975; 20) = 2.0859634472658364 (scipy.stats.t.ppf); two-sided p of
// t = 5 with 20 df = 6.873028579542189e-05 (2 * scipy.stats.t.sf(5, 20)).
constexpr double kT20 = 2.0859634472658364;

TEST(BaseKNRegModelAPCMethodSet, UncorrelatedVarianceUsesTheFitsStandardErrorAndT) {
  BaseKNRegModel model;
  BaseKNRegModel_MethodSetInput in = segments({1.0}, {0.05}, {0.01}, {}, 1990, 2019);
  in.strAPCMethod = "UncorrelatedVariance";
  OneDimensionArray<kn::ColumnVector> tau;
  OneDimensionArray<BaseKNRegModel_ModelOutput> rs;
  KnDump dump;
  bool valid = false;
  const auto rows = model.calc_APC_MethodSet_Interface(in, tau, rs, dump, valid);
  ASSERT_TRUE(valid);
  ASSERT_EQ(rows.Size.Dimension1, 1);
  const kn::ColumnVector& v = rows[0];
  ASSERT_EQ(v.Nrows(), 10);
  EXPECT_EQ(v(1), 1990.0);
  EXPECT_EQ(v(2), 2019.0);
  EXPECT_EQ(v(3), 0.05);
  EXPECT_EQ(v(4), 0.01);
  EXPECT_NEAR(v(5), 100.0 * (std::exp(0.05) - 1.0), 1e-12);
  EXPECT_NEAR(v(5), 5.127, 5e-4);
  // The limits are formed on the log scale and then turned into percent, here about 2.96 and 7.34.
  // Zero lies outside them, so the flag in v(8) is 1.
  EXPECT_NEAR(v(6), 100.0 * (std::exp(0.05 - kT20 * 0.01) - 1.0), 1e-9);
  EXPECT_NEAR(v(7), 100.0 * (std::exp(0.05 + kT20 * 0.01) - 1.0), 1e-9);
  EXPECT_EQ(v(8), 1.0);
  EXPECT_NEAR(v(9), 5.0, 1e-12);
  EXPECT_NEAR(v(10), 6.873028579542189e-05, 1e-12);
  EXPECT_EQ(tau.Size.Dimension1, 0);  // K = 0: no trendknot rows
  EXPECT_EQ(rs.Size.Dimension1, 0);   // nothing resampled
}

TEST(BaseKNRegModelAPCMethodSet, AnUpperLogLimitAbove80IsReportedAs1e50) {
  BaseKNRegModel model;
  // The lower log limit is 80.5 - 2.086 * 0.25 = 79.98 and the upper one 81.02, so only the upper
  // limit passes 80.
  BaseKNRegModel_MethodSetInput in = segments({0.0}, {80.5}, {0.25}, {}, 0, 10);
  in.strAPCMethod = "UncorrelatedVariance";
  OneDimensionArray<kn::ColumnVector> tau;
  OneDimensionArray<BaseKNRegModel_ModelOutput> rs;
  KnDump dump;
  bool valid = false;
  // This row is not laid out like the one from the Interface call. The standard error is at 2
  // instead of 4, the limits at 5 and 6 instead of 6 and 7, the flag at 7 instead of 8 and the
  // p-value at 9 instead of 10.
  const auto rows = model.calc_APC_MethodSet(in, tau, rs, dump, valid);
  EXPECT_EQ(rows[0](6), 1e50);
  EXPECT_EQ(rows[0](7), 1.0);  // significant by the lower limit
}

TEST(BaseKNRegModelAPCMethodSet, QuantileMethodUsesAllSlopesWithoutACap) {
  // N = 5: the observed slope and four resampled ones, all positive, one
  // of them above 80 on the log scale.
  BaseKNRegModel model;
  BaseKNRegModel_MethodSetInput in = segments({0, 0}, {0.2, -0.1}, {0.01, 0.01}, {5.0}, 0, 10);
  in.strAPCMethod = "EmpCDFQuantile";
  in.lNumPerm = 5;
  in.dAPCSigLevel = 0.5;
  in.dKNSigLevel = 0.5;
  // The generator is there only to be watched: a copy taken before the call must give the same
  // next number afterwards.
  ClassesRandomFuns::RandomZeroToOne gen;
  gen.setSeed(99u);
  in.pRandom = &gen;
  OneDimensionArray<BaseKNRegModel_ModelOutput> rs =
      resamples({{0.1, -0.3}, {0.3, 0.1}, {81.0, -0.2}, {0.4, 0.2}}, {{4}, {5}, {6}, {7}}, 0, 10);
  ClassesRandomFuns::RandomZeroToOne before = gen;
  OneDimensionArray<kn::ColumnVector> tau;
  KnDump dump;
  bool valid = false;
  const auto rows = model.calc_APC_MethodSet(in, tau, rs, dump, valid);
  ASSERT_TRUE(valid);
  // Segment 1 sample {0.2, 0.1, 0.3, 81, 0.4}: sorted 0.1 0.2 0.3 0.4 81;
  // quantiles at 0.25 and 0.75 (h = 5p + 1 - p): 0.2 and 0.4.
  EXPECT_NEAR(rows[0](5), 100.0 * (std::exp(0.2) - 1.0), 1e-12);
  EXPECT_NEAR(rows[0](6), 100.0 * (std::exp(0.4) - 1.0), 1e-12);
  EXPECT_EQ(rows[0](7), 1.0);
  // The p-value is twice the count of the rarer sign over N: 2 * 0 / 5 = 0 here, and 2 * 2 / 5 =
  // 0.8 for segment 2.
  EXPECT_EQ(rows[0](9), 0.0);  // all positive
  // Segment 2 sample {-0.1, -0.3, 0.1, -0.2, 0.2}: three negative, c = 2.
  EXPECT_NEAR(rows[1](9), 0.8, 1e-15);
  // Trendknot: quantiles of {5, 4, 5, 6, 7} at 0.25 and 0.75: 5 and 6.
  ASSERT_EQ(tau.Size.Dimension1, 1);
  EXPECT_EQ(tau[0](1), 5.0);
  EXPECT_EQ(tau[0](2), 0.0);
  EXPECT_EQ(tau[0](3), 5.0);
  EXPECT_EQ(tau[0](4), 6.0);
  // A filled array is reused: the generator has not moved.
  EXPECT_EQ(gen.getRandom(), before.getRandom());
  // The 80 cap is not applied to the quantile limits.
  in.dAPCSigLevel = 0.0;
  // Level 0 asks for the quantiles at 0 and 1, the smallest and the largest slope. The upper limit
  // then comes from 81 and is about 1.5e37, far below the 1e50 that a capped limit would show.
  const auto wide = model.calc_APC_MethodSet(in, tau, rs, dump, valid);
  EXPECT_NEAR(wide[0](6), 100.0 * (std::exp(81.0) - 1.0), 1e25);
  EXPECT_LT(wide[0](6), 1e50);
}

TEST(BaseKNRegModelAPCMethodSet, HalfNegativeSlopesGiveAPValueOfOne) {
  BaseKNRegModel model;
  BaseKNRegModel_MethodSetInput in = segments({0}, {-0.1}, {0.01}, {}, 0, 10);
  in.strAPCMethod = "EmpCDFQuantile";
  in.lNumPerm = 4;
  OneDimensionArray<BaseKNRegModel_ModelOutput> rs = resamples({{0.1}, {-0.2}, {0.3}}, {{}, {}, {}}, 0, 10);
  OneDimensionArray<kn::ColumnVector> tau;
  KnDump dump;
  bool valid = false;
  // The sample is {-0.1, 0.1, -0.2, 0.3}, with two slopes of each sign: 2 * 2 / 4 = 1.
  EXPECT_EQ(model.calc_APC_MethodSet(in, tau, rs, dump, valid)[0](9), 1.0);
}

TEST(BaseKNRegModelAPCMethodSet, EmpiricalTAndZUseTheResampledSD) {
  BaseKNRegModel model;
  for (const char* m : {"EmpCDFT", "EmpCDFZ"}) {
    SCOPED_TRACE(m);
    // The fit's own standard errors of 0.5 are far from the resampled 0.01, so a method that used
    // them by mistake would fail clearly.
    BaseKNRegModel_MethodSetInput in = segments({0, 0}, {0.02, -0.01}, {0.5, 0.5}, {5.0}, 0, 10);
    in.strAPCMethod = m;
    in.lNumPerm = 4;
    OneDimensionArray<BaseKNRegModel_ModelOutput> rs =
        resamples({{0.01, 0.0}, {0.02, 0.0}, {0.03, 0.0}}, {{4}, {5}, {6}}, 0, 10);
    OneDimensionArray<kn::ColumnVector> tau;
    KnDump dump;
    bool valid = false;
    const auto rows = model.calc_APC_MethodSet(in, tau, rs, dump, valid);
    EXPECT_NEAR(rows[0](2), 0.01, 1e-15);
    const double crit = std::string(m) == "EmpCDFT" ? 2.0859634472658364 : 1.959963984540054;
    EXPECT_NEAR(rows[0](5), 100.0 * (std::exp(0.02 - crit * 0.01) - 1.0), 1e-9);
    // Trendknot: the normal interval with the SD of {4, 5, 6}.
    EXPECT_EQ(tau[0](2), 1.0);
    // The SD covers the resampled trendknots only; with the observed 5 among them it would be
    // about 0.82, not 1. The normal limit holds for EmpCDFT too, whose slopes use t.
    EXPECT_NEAR(tau[0](3), 5.0 - 1.959963984540054, 1e-9);
  }
}

TEST(BaseKNRegModelAPCMethodSet, UncorrelatedTrendknotRowsHoldTheFitsLimitsLowerFirst) {
  BaseKNRegModel model;
  BaseKNRegModel_MethodSetInput in = segments({0, 0}, {0.02, -0.01}, {0.01, 0.01}, {2005}, 1990, 2019);
  in.strAPCMethod = "UncorrelatedVariance";
  in.mLimitsCI = kn::Matrix(2, 1);
  // The fit gives the upper limit in row 1 and the lower in row 2; the trendknot row must turn
  // them round.
  in.mLimitsCI(1, 1) = 2008;
  in.mLimitsCI(2, 1) = 2002;
  OneDimensionArray<kn::ColumnVector> tau;
  OneDimensionArray<BaseKNRegModel_ModelOutput> rs;
  KnDump dump;
  bool valid = false;
  const auto rows = model.calc_APC_MethodSet_Interface(in, tau, rs, dump, valid);
  EXPECT_TRUE(tau[0] == vec({2005, 0.01, 2002, 2008}));
  // Both rows carry the range of the whole fit, not the ends of their own segment.
  for (int32_t s = 0; s < 2; ++s) {
    EXPECT_EQ(rows[s](1), 1990.0);
    EXPECT_EQ(rows[s](2), 2019.0);
  }
  // Without the fit's limits the trendknot rows are skipped, not indexed.
  in.mLimitsCI = kn::Matrix();
  model.calc_APC_MethodSet_Interface(in, tau, rs, dump, valid);
  EXPECT_TRUE(valid);
  // tau held 2002 here after the first call, so the 0 also shows that old limits do not survive a
  // reused array.
  EXPECT_EQ(tau[0](3), 0.0);
}

TEST(BaseKNRegModelAPCMethodSet, UnknownMethodsAndMissingDegreesOfFreedomAreNotValid) {
  BaseKNRegModel model;
  struct Case {
    const char* method;
    double df;
  } cases[] = {{"FirstLastT", 20}, {"uncorrelatedvariance", 20}, {"", 20}, {"EmpCDFT", 0}, {"EmpCDFQuantile", -1}};
  // FirstLastT belongs to the averages over a range and is unknown here, and a name in lower case
  // does not match. Degrees of freedom of 0 or less are refused even for the quantile method,
  // whose limits come from the sorted slopes. valid starts as true, so a call that left it alone
  // would be caught.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    BaseKNRegModel_MethodSetInput in = segments({0, 0}, {0.02, -0.01}, {0.01, 0.01}, {5.0}, 0, 10);
    in.strAPCMethod = c.method;
    in.dDegreeFreedom = c.df;
    in.lNumPerm = 11;
    OneDimensionArray<kn::ColumnVector> tau;
    OneDimensionArray<BaseKNRegModel_ModelOutput> rs;
    KnDump dump;
    bool valid = true;
    const auto rows = model.calc_APC_MethodSet_Interface(in, tau, rs, dump, valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(rows[0](3), 0.02);                // the estimate stays
    EXPECT_TRUE(std::isnan(rows[0](6)));        // no limits
    EXPECT_EQ(rows[0](8), 0.0);                 // never "significant"
    EXPECT_TRUE(std::isnan(rows[0](10)));       // no p-value
    EXPECT_EQ(rs.Size.Dimension1, 0);           // nothing resampled
  }
}

TEST(BaseKNRegModelAPCMethodSet, TwoGroupSetIgnoresTheNumberOfCurves) {
  BaseKNRegModel model;
  BaseKNRegModel_MethodSetInput in = segments({0, 0}, {0.02, -0.01}, {0.01, 0.01}, {5.0}, 0, 10);
  in.strAPCMethod = "EmpCDFQuantile";
  in.lNumPerm = 4;
  OneDimensionArray<BaseKNRegModel_ModelOutput> rs =
      resamples({{0.01, 0.0}, {0.02, 0.0}, {0.03, 0.0}}, {{4}, {5}, {6}}, 0, 10);
  OneDimensionArray<kn::ColumnVector> tau1, tau2;
  KnDump dump;
  bool valid = false;
  // Both calls read the same filled rs, so nothing is drawn in between and the number of curves is
  // the one input that differs.
  in.lNumDiffCurve = 1;
  const auto one = model.calc_APC_MethodSet_TwoGroup_Interface(in, tau1, rs, dump, valid);
  in.lNumDiffCurve = 2;
  const auto two = model.calc_APC_MethodSet_TwoGroup_Interface(in, tau2, rs, dump, valid);
  for (int32_t s = 0; s < 2; ++s) EXPECT_TRUE(one[s] == two[s]);
  EXPECT_TRUE(tau1[0] == tau2[0]);
}

}  // namespace
