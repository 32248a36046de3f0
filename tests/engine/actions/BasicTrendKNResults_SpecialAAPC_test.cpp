/*
 * Recomputes slope estimates, standard errors and confidence limits from a model's coefficients
 * and covariance, and compares them with what the AAPC and APC methods return. FittedModel runs
 * the real fit, while OneSegment fills in the fields by hand so that limits follow from chosen
 * numbers. Single methods are tested first, then the calls that run many methods and collect them
 * in one table. A result vector has nine entries; the checks use 1 for the estimate, 2 for its
 * standard error, 5 and 6 for the limits and 9 for the p value. Methods also leave variants in
 * members of the result object, so a test reads those before a later call replaces them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/actions/BasicTrendKNResults.h"
#include "engine/actions/ForAllTrendKNAction.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "ProcedureProblems.h"
#include "stats/DistributionWrappers.h"
#include "stats/RandomZeroToOne.h"

namespace {

using tkproc::Vec;

// A fitted model of x = 1990 .. 2019 (log scale, one group) with k
// trendknots, its grid of candidates set to the observed x.
BasicTrendKNResults FittedModel(int32_t k, const std::string& resampling = "NoSim", int32_t perms = 1) {
  ForAllTrendKNAction a;
  tkproc::SetOneGroup(a.actionData, 1989.0, tkproc::BrokenLine(30, 15.0, -0.08, 0.05, 7u), 0.0025);
  // k is both the lower and the upper bound, so the search has one model to fit and capResults[0]
  // is the one with k trendknots.
  tkproc::SetOptions(a.actionOptions, k, k, 1);
  ClassesRandomFuns::RandomZeroToOne rng;
  a.findBestFitTrendknotsBasicProcedure(&rng, 0.0);
  // Taken as a copy, because the action is local and the settings below are changed for the
  // caller's test alone.
  BasicTrendKNResults r = a.capResults[0];
  r.cvGridX = r.cvObsX;
  r.actionOptions.strQuantileType = "ZValue";
  r.actionOptions.strResamplingMethod = resampling;
  r.actionOptions.lNumPerm = perms;
  r.actionOptions.dRandomSeed = 4357.0;
  // Several tests call a single method directly, and those methods write to slots such as 11, 19
  // or 22, so the 28 slots have to exist beforehand.
  r.capcvSpecialAAPCVariants.initialize(28, nullptr);
  return r;
}

// A hand-made model of one segment: slope b with standard error se, x = 0 .. 10.
BasicTrendKNResults OneSegment(double b, double se) {
  // Parameters are ordered intercept, slope. The covariance is given values on its diagonal alone,
  // so the variance of the slope is exactly se * se and the expected limits need no fit.
  BasicTrendKNResults r;
  r.lKNNum = 0;
  r.lMBETA = 2;
  r.cvObsX = Vec({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  r.cvTau = kn::ColumnVector();
  r.paramResults.lMBETA = 2;
  r.paramResults.dDegreeFreedom = 10.0;
  r.paramResults.cvGeneralPara = Vec({1.0, b});
  r.paramResults.mCovariance = kn::Matrix(2, 2);
  r.paramResults.mCovariance(1, 1) = 0.01;
  r.paramResults.mCovariance(2, 2) = se * se;
  r.paramResults.capmGeneralPara.initialize(1, nullptr);
  r.paramResults.capmGeneralPara[0] = kn::Matrix(2, 4);
  // Row 2 is the slope. Its estimate and standard error are repeated here and have to agree with
  // the parameter vector and the covariance above.
  r.paramResults.capmGeneralPara[0](2, 1) = b;
  r.paramResults.capmGeneralPara[0](2, 2) = se;
  r.dAAPCSigLevel = 0.05;
  r.capcvSpecialAAPCVariants.initialize(28, nullptr);
  return r;
}

// Supplies the nine-entry vector that the method fills. The model is passed by reference because
// the call also changes members that the tests read afterwards.
kn::ColumnVector Muggeo(BasicTrendKNResults& r, const kn::ColumnVector& range, int32_t method) {
  kn::ColumnVector out(9);
  r.calculateSpecialAAPCMuggeoMethod(range, out, method);
  return out;
}

// Quantile for two-sided 95 % limits, about 1.96, which matches the significance level of 0.05 set
// in OneSegment.
const double kZ = getNormalQuantile(0.975, 0.0, 1.0);

TEST(BasicTrendKNResultsSpecialAAPC, MuggeoVariantsAgreeForARangeInsideOneSegment) {
  BasicTrendKNResults r = FittedModel(1);
  const double tau = r.cvTau(1);
  // The range ends one unit before the trendknot, so it lies in the first segment. That segment
  // then has the full weight, and the result has to be its slope and the slope's own standard
  // error.
  const kn::ColumnVector range = Vec({1991.0, tau - 1.0});
  const kn::ColumnVector m2 = Muggeo(r, range, 2);
  const kn::Matrix& V = r.paramResults.mCovariance;
  EXPECT_NEAR(m2(1), r.paramResults.cvGeneralPara(2), 1e-12);
  EXPECT_NEAR(m2(2), std::sqrt(V(2, 2)), 1e-12);
  for (int32_t method : {3, 4}) {
    SCOPED_TRACE(method);
    const kn::ColumnVector m = Muggeo(r, range, method);
    for (int32_t i = 1; i <= 9; ++i) EXPECT_NEAR(m(i), m2(i), 1e-12);
  }
  // No trendknot in the range: the parameter-only result is the same.
  for (int32_t i = 1; i <= 9; ++i) EXPECT_NEAR(r.cvSpecialAAPCNoTauVar(i), m2(i), 1e-12);
}

// b = ((tau - S) s1 + (E - tau) s2) / (E - S) with tau = (a1 - a2) / (s2 -
// s1): its gradient by (a1, s1, a2, s2), var = g'Vg.
TEST(BasicTrendKNResultsSpecialAAPC, MuggeoAcrossATrendknotIsTheDeltaMethodOfTheWeightedSlope) {
  BasicTrendKNResults r = FittedModel(1);
  const double S = 1995.0, E = 2015.0, L = E - S;
  const double tau = r.cvTau(1);
  const kn::ColumnVector& p = r.paramResults.cvGeneralPara;
  const double s1 = p(2), s2 = p(4), dl = s2 - s1;
  // Each slope is weighted by the part of the range it covers, which assumes that the trendknot
  // lies between S and E.
  const double bHat = ((tau - S) * s1 + (E - tau) * s2) / L;
  const double dbdtau = (s1 - s2) / L;
  // By the chain rule tau moves by 1 / dl per unit of a1 and by tau / dl per unit of s1, with
  // opposite signs for a2 and s2. The slopes also act directly through their weights, which adds
  // the second terms.
  const double g[4] = {dbdtau / dl, dbdtau * tau / dl + (tau - S) / L, -dbdtau / dl,
                       -dbdtau * tau / dl + (E - tau) / L};
  const kn::Matrix& V = r.paramResults.mCovariance;
  double var = 0.0, varNoTau = 0.0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) var += g[i] * V(i + 1, j + 1) * g[j];
  // With the trendknot taken as fixed, the weights are the whole gradient. The index 2 * i + 2
  // picks parameters 2 and 4, the two slopes, and leaves the intercepts out.
  const double w[2] = {(tau - S) / L, (E - tau) / L};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) varNoTau += w[i] * V(2 * i + 2, 2 * j + 2) * w[j];
  const kn::ColumnVector range = Vec({S, E});
  for (int32_t method : {2, 4}) {
    SCOPED_TRACE(method);
    const kn::ColumnVector m = Muggeo(r, range, method);
    EXPECT_NEAR(m(1), bHat, 1e-12);
    EXPECT_NEAR(m(2), std::sqrt(var), 1e-10);
    // The limits are formed on the log scale first and then turned into percent change by 100 *
    // (exp(b) - 1).
    EXPECT_NEAR(m(5), 100.0 * (std::exp(bHat - kZ * std::sqrt(var)) - 1.0), 1e-8);
    EXPECT_NEAR(m(9), 2.0 * (1.0 - getNormalCDF(std::fabs(bHat / m(2)), 0.0, 1.0)), 1e-12);
  }
  // The loop ended with method 4, so method 2 runs again to make the member checked next its own
  // result.
  Muggeo(r, range, 2);
  EXPECT_NEAR(r.cvSpecialAAPCNoTauVar(2), std::sqrt(varNoTau), 1e-10);
  // The bias terms change the trendknot gradient only.
  const kn::ColumnVector m3 = Muggeo(r, range, 3);
  EXPECT_NEAR(m3(1), bHat, 1e-12);
  EXPECT_NE(m3(2), std::sqrt(var));
}

TEST(BasicTrendKNResultsSpecialAAPC, AlternativeMethodUsesTheFittedLinesAtTheRangeEnds) {
  BasicTrendKNResults r = FittedModel(1);
  const double S = 1995.0, E = 2015.0;
  const kn::ColumnVector& p = r.paramResults.cvGeneralPara;
  const kn::Matrix& V = r.paramResults.mCovariance;
  const double b = ((p(3) + p(4) * E) - (p(1) + p(2) * S)) / (E - S);
  // Gradient of the rise between the range ends by (a1, s1, a2, s2); the division by E - S comes
  // after the root. Since the lines meet at the trendknot, the weighted slope of the preceding
  // test has this same gradient once its terms are combined.
  const double g[4] = {-1.0, -S, 1.0, E};
  double q = 0.0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) q += g[i] * V(i + 1, j + 1) * g[j];
  const double se = std::sqrt(q) / (E - S);
  const kn::ColumnVector m = Muggeo(r, Vec({S, E}), 7);
  EXPECT_NEAR(m(1), b, 1e-12);
  EXPECT_NEAR(m(2), se, 1e-12);
  // h is the second-order term of the series for exp(kZ * se). The first-order limits use 1 - kZ *
  // se and 1 + kZ * se, and slot 11 holds the same limits with h added.
  const double eb = std::exp(b), h = 0.5 * (kZ * se) * (kZ * se);
  EXPECT_NEAR(r.cvSpecialAAPCAltDelta(5), 100.0 * (eb * (1.0 - kZ * se) - 1.0), 1e-9);
  EXPECT_NEAR(r.cvSpecialAAPCAltDelta(6), 100.0 * (eb * (1.0 + kZ * se) - 1.0), 1e-9);
  EXPECT_NEAR(r.capcvSpecialAAPCVariants[11](5), 100.0 * (eb * (1.0 - kZ * se + h) - 1.0), 1e-9);
  EXPECT_NEAR(r.capcvSpecialAAPCVariants[11](6), 100.0 * (eb * (1.0 + kZ * se + h) - 1.0), 1e-9);
  EXPECT_DOUBLE_EQ(r.cvSpecialAAPCAltDelta(1), m(1));
  // "TValue" switches this method (only) to the t quantile with the df.
  r.actionOptions.strQuantileType = "TValue";
  const kn::ColumnVector t = Muggeo(r, Vec({S, E}), 7);
  const double tq = getTQuantile(0.975, r.paramResults.dDegreeFreedom);
  EXPECT_NEAR(t(6), 100.0 * (std::exp(b + tq * se) - 1.0), 1e-9);
  // The delta methods keep z.
  const kn::ColumnVector m2 = Muggeo(r, Vec({S, E}), 2);
  EXPECT_NEAR(m2(6), 100.0 * (std::exp(m2(1) + kZ * m2(2)) - 1.0), 1e-9);
}

TEST(BasicTrendKNResultsSpecialAAPC, SkippedMethodsAndMissingParametersWriteNothing) {
  BasicTrendKNResults r = FittedModel(1);
  for (int32_t method : {6, 8, 9}) {
    kn::ColumnVector out(9);
    // A filler no method would produce by chance: it tells an untouched vector from one that was
    // overwritten with zeros.
    out = 7.0;
    r.calculateSpecialAAPCMuggeoMethod(Vec({1995.0, 2015.0}), out, method);
    for (int32_t i = 1; i <= 9; ++i) EXPECT_EQ(out(i), 7.0) << method;
  }
  // A parameter count of zero stands for a model without estimates, and the four routines below
  // have to return before they use any.
  r.paramResults.lMBETA = 0;
  kn::ColumnVector out(9);
  out = 7.0;
  r.calculateSpecialAAPCMuggeoMethod(Vec({1995.0, 2015.0}), out, 2);
  r.calculateSpecialAAPCAlternativeMethod(Vec({1995.0, 2015.0}), out);
  OneDimensionArray<BaseKNRegModel_ModelOutput> fits(3);
  r.calculateSpecialAAPCPermMethod(fits, Vec({1995.0, 2015.0}), out);
  r.calculateSpecialAAPC_FullVar(Vec({1995.0, 2015.0}), "NoSim");
  for (int32_t i = 1; i <= 9; ++i) EXPECT_EQ(out(i), 7.0);
  // The full-variance call has no output argument, so its slot is checked instead: it still has no
  // rows.
  EXPECT_EQ(r.capcvSpecialAAPCVariants[22].Nrows(), 0);
}

TEST(BasicTrendKNResultsSpecialAAPC, IntervalBlockCapsTheUpperLimitAndTheLowestLower) {
  struct Case {
    double b, se, lower, upper;
  };
  // In the first case 79 + 1.96 is above 80 and the upper limit becomes 1e50, while 79 - 1.96 is
  // still computed normally. In the second, exp(-1960) is zero in double precision, and the
  // expected lower limit is 100 * (1e-6 - 1) = -99.9999. The third stays clear of both bounds and
  // shows the plain formula.
  const Case cases[] = {
      {79.0, 1.0, 100.0 * (std::exp(79.0 - kZ) - 1.0), 1e50},  // b + z se above 80
      {0.0, 1000.0, 100.0 * (1e-6 - 1.0), 1e50},                // exp underflows: -100 exactly
      {0.01, 0.002, 100.0 * (std::exp(0.01 - kZ * 0.002) - 1.0), 100.0 * (std::exp(0.01 + kZ * 0.002) - 1.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.b);
    BasicTrendKNResults r = OneSegment(c.b, c.se);
    const kn::ColumnVector m = Muggeo(r, Vec({1.0, 9.0}), 4);
    EXPECT_DOUBLE_EQ(m(1), c.b);
    EXPECT_DOUBLE_EQ(m(2), c.se);
    // The tolerance is relative because the lower limits range from below one in size to about
    // exp(77) times 100.
    EXPECT_NEAR(m(5), c.lower, 1e-9 * std::fabs(c.lower));
    EXPECT_DOUBLE_EQ(m(6), c.upper);
  }
}

// Resampled slopes 0.01 .. 0.04 around an observed 0.025 (one segment).
TEST(BasicTrendKNResultsSpecialAAPC, PermMethodIntervalsFromTheResampledSlopes) {
  BasicTrendKNResults r = OneSegment(0.025, 0.004);
  // The count includes the observed fit: five values are the observed slope and the four resampled
  // ones. The loop below therefore fills entries 1 to 4 and leaves entry 0 empty.
  r.actionOptions.lNumPerm = 5;
  const std::vector<double> slopes = {0.01, 0.04, 0.02, 0.03};
  OneDimensionArray<BaseKNRegModel_ModelOutput> fits(5);
  for (int32_t i = 1; i <= 4; ++i) {
    fits[i].cvBeta = Vec({slopes[i - 1]});
    fits[i].cvTau = kn::ColumnVector();
    fits[i].cvDistinctX = r.cvObsX;
  }
  // Deviations of the four resampled slopes from 0.025, divided by 4 - 1. The sum of squares is
  // 0.0005, which gives about 0.0129; the model's own standard error of 0.004 plays no part.
  const double sd = std::sqrt((0.015 * 0.015 + 0.015 * 0.015 + 0.005 * 0.005 + 0.005 * 0.005) / 3.0);
  for (const char* type : {"ZValue", "TValue"}) {
    SCOPED_TRACE(type);
    r.actionOptions.strQuantileType = type;
    kn::ColumnVector out(9);
    r.calculateSpecialAAPCPermMethod(fits, Vec({2.0, 8.0}), out);
    const bool t = std::string(type) == "TValue";
    // The t quantile here uses the 10 degrees of freedom of the model, unlike the interval around
    // the mean further down, which uses the sample size less one.
    const double c = t ? getTQuantile(0.975, 10.0) : kZ;
    EXPECT_DOUBLE_EQ(out(1), 0.025);
    EXPECT_NEAR(out(2), sd, 1e-15);
    EXPECT_NEAR(out(5), 100.0 * (std::exp(0.025 - c * sd) - 1.0), 1e-10);
    // First order always with z; one-sided intervals end at the sample's
    // minimum and maximum (the observed slope among the values).
    EXPECT_NEAR(r.cvSpecialAAPCPermDelta(5), 100.0 * (std::exp(0.025) * (1.0 - kZ * sd) - 1.0), 1e-10);
    EXPECT_NEAR(r.capcvSpecialAAPCVariants[20](5), 100.0 * (std::exp(0.01) - 1.0), 1e-12);
    EXPECT_NEAR(r.capcvSpecialAAPCVariants[21](6), 100.0 * (std::exp(0.04) - 1.0), 1e-12);
    // Around the mean 0.025 with t(N - 1) or z over sqrt(N).
    const double c2 = t ? getTQuantile(0.975, 4.0) : kZ;
    EXPECT_NEAR(r.capcvSpecialAAPCVariants[19](6), 100.0 * (std::exp(0.025 + sd * c2 / std::sqrt(5.0)) - 1.0), 1e-10);
    // Quantiles of {0.01, 0.02, 0.025, 0.03, 0.04} at 0.025 and 0.975 (h = n p
    // + 1 - p): 0.011 and 0.039; the basic interval mirrors them about b.
    EXPECT_NEAR(r.cvSpecialAAPCPercentile(5), 100.0 * (std::exp(0.011) - 1.0), 1e-10);
    EXPECT_NEAR(r.cvSpecialAAPCPercentile(6), 100.0 * (std::exp(0.039) - 1.0), 1e-10);
    // Mirroring about 0.025 gives 2 * 0.025 - 0.039 = 0.011. The sample is symmetric, so these
    // limits equal the percentile limits.
    EXPECT_NEAR(r.capcvSpecialAAPCVariants[15](5), 100.0 * (std::exp(0.05 - 0.039) - 1.0), 1e-10);
    EXPECT_NEAR(r.capcvSpecialAAPCVariants[15](6), 100.0 * (std::exp(0.05 - 0.011) - 1.0), 1e-10);
  }
}

TEST(BasicTrendKNResultsSpecialAAPC, FullVarErrorsAgreeForALineAndWithoutRefits) {
  // A line: every route gives the slope variance (RSS / df) / Sxx_w.
  BasicTrendKNResults line = FittedModel(0);
  double sxx = 0.0;
  // The years are replaced by 1 to 30 with mean 15.5, since a shift leaves the deviations
  // unchanged. Dividing by 0.0025 weights the observations by the inverse of their variance.
  for (int32_t i = 1; i <= 30; ++i) sxx += (i - 15.5) * (i - 15.5) / 0.0025;
  const double se = std::sqrt(line.dRSS / line.dDegreeFreedom / sxx);
  line.calculateSpecialAAPC_FullVar(Vec({1993.0, 2012.0}), "NoSim");
  for (int32_t e = 22; e <= 27; ++e) {
    SCOPED_TRACE(e);
    EXPECT_NEAR(line.capcvSpecialAAPCVariants[e](1), line.paramResults.cvGeneralPara(2), 1e-12);
    EXPECT_NEAR(line.capcvSpecialAAPCVariants[e](2), se, 1e-9 * se);
  }
  // Any other method word, "nosim" included, repeats the constrained error.
  BasicTrendKNResults r = FittedModel(1);
  for (const char* word : {"Simulating", "nosim"}) {
    r.calculateSpecialAAPC_FullVar(Vec({1995.0, 2015.0}), word);
    // Slot 23 is the reference and is not compared with itself. The spelling of the word is
    // matched exactly, so "nosim" does not count as "NoSim".
    for (int32_t e = 24; e <= 27; ++e)
      for (int32_t i = 1; i <= 9; ++i)
        EXPECT_DOUBLE_EQ(r.capcvSpecialAAPCVariants[e](i), r.capcvSpecialAAPCVariants[23](i)) << word << e;
  }
}

TEST(BasicTrendKNResultsSpecialAAPC, DispatchOverTheTwelveFixedRanges) {
  BasicTrendKNResults r = FittedModel(1);
  ClassesRandomFuns::RandomZeroToOne rng;
  r.calculateSpecialAAPC(&rng, r.actionData, false, KnString(""), 1, 0, true);
  // 28 methods times 12 ranges give 336 rows. The 11 columns are the two range ends followed by
  // the nine result entries, so entry i is in column i + 2.
  ASSERT_EQ(r.mSpecialAAPC.Nrows(), 336);
  ASSERT_EQ(r.mSpecialAAPC.Ncols(), 11);
  EXPECT_EQ(r.lNumSpecialAAPCMethods, 28);
  EXPECT_STREQ(r.castrIntervalLabels[3].GetCString(), "[1,     n*5/8]");
  EXPECT_STREQ(r.castrIntervalLabels[10].GetCString(), "[n*9/10,    n]");
  // Rows are counted from 1 and grouped by method: method 3 with range 2 is row 2 * 12 + 2 = 26.
  auto row = [](int32_t m, int32_t j) { return (m - 1) * 12 + j; };
  const kn::Matrix& T = r.mSpecialAAPC;
  // Ranges in x units: 1 is 1990 .. 2019, 2 is 2015 .. 2019, 4 is 1990 .. 2007.75.
  EXPECT_DOUBLE_EQ(T(row(1, 1), 1), 1990.0);
  EXPECT_DOUBLE_EQ(T(row(1, 1), 2), 2019.0);
  EXPECT_DOUBLE_EQ(T(row(3, 2), 1), 2015.0);
  EXPECT_DOUBLE_EQ(T(row(1, 4), 1), 1990.0);
  // Position 30 * 5 / 8 = 18.75 is not rounded to an observation. Counted from 1 at 1990 it lies
  // at 1990 + 17.75.
  EXPECT_DOUBLE_EQ(T(row(1, 4), 2), 2007.75);
  // Range 12 = (2020, 2019) is skipped by every method.
  for (int32_t m = 1; m <= 28; ++m) {
    // The range starts after it ends, so there is nothing to estimate. The ends are still recorded
    // and the nine result columns stay zero.
    EXPECT_DOUBLE_EQ(T(row(m, 12), 1), 2020.0);
    EXPECT_DOUBLE_EQ(T(row(m, 12), 2), 2019.0);
    for (int32_t c = 3; c <= 11; ++c) EXPECT_EQ(T(row(m, 12), c), 0.0);
  }
  // Stops at 11, because range 12 has no results to compare.
  for (int32_t j = 1; j <= 11; ++j) {
    SCOPED_TRACE(j);
    // Method 14: half of method 1 and half of method 7.
    EXPECT_NEAR(T(row(14, j), 3), 0.5 * (T(row(1, j), 3) + T(row(7, j), 3)), 1e-14);
    EXPECT_NEAR(T(row(14, j), 4), 0.5 * (T(row(1, j), 4) + T(row(7, j), 4)), 1e-14);
    // Method 15 mixes the same two methods as 14, but with weights of one third and two thirds.
    EXPECT_NEAR(T(row(15, j), 4), T(row(1, j), 4) / 3.0 + 2.0 * T(row(7, j), 4) / 3.0, 1e-14);
    // Without resampling the resampling slots hold zeros.
    for (int32_t m : {5, 6, 10, 11, 16, 22})
      for (int32_t c = 3; c <= 11; ++c) EXPECT_EQ(T(row(m, j), c), 0.0) << m;
    // Every delta-method and full-variance slot estimates the same AAPC.
    for (int32_t m : {2, 3, 4, 9, 13, 23, 24, 28}) EXPECT_NEAR(T(row(m, j), 3), T(row(1, j), 3), 1e-10) << m;
    EXPECT_GT(T(row(23, j), 4), 0.0);
  }
}

TEST(BasicTrendKNResultsSpecialAAPC, DispatchWithResamplingFillsTheResamplingSlots) {
  BasicTrendKNResults r = FittedModel(1, "Simulating", 6);
  ClassesRandomFuns::RandomZeroToOne rng;
  r.calculateSpecialAAPC(&rng, r.actionData, false, KnString(""), 1, 0, true);
  auto row = [](int32_t m, int32_t j) { return (m - 1) * 12 + j; };
  const kn::Matrix& T = r.mSpecialAAPC;
  for (int32_t j = 1; j <= 11; ++j) {
    SCOPED_TRACE(j);
    // Resampling affects the errors and limits, while the estimate remains that of the observed
    // fit and so agrees with method 1.
    for (int32_t m : {5, 6, 10, 11, 16, 17, 21, 22}) EXPECT_NEAR(T(row(m, j), 3), T(row(1, j), 3), 1e-10) << m;
    EXPECT_GT(T(row(5, j), 4), 0.0);
  }
  // The variant rows of the last range computed (11) are the members left.
  for (int32_t i = 1; i <= 9; ++i) {
    EXPECT_EQ(T(row(6, 11), i + 2), r.cvSpecialAAPCPermDelta(i));
    EXPECT_EQ(T(row(10, 11), i + 2), r.cvSpecialAAPCPercentile(i));
    // Table methods count from 1 and variant slots from 0, so method 22 is found in slot 21.
    EXPECT_EQ(T(row(22, 11), i + 2), r.capcvSpecialAAPCVariants[21](i));
  }
  EXPECT_EQ(r.capcvSpecialAAPCVariants.Size.Dimension1, 28);
}

TEST(BasicTrendKNResultsSpecialAPC, FourMethodSlotsOfSegmentAndTrendknotRows) {
  BasicTrendKNResults r = FittedModel(1, "Simulating", 6);
  ClassesRandomFuns::RandomZeroToOne rng;
  r.calculateSpecialAPC(&rng, r.actionData, false, KnString(""), 1, 0, true);
  // 28 method slots times two segments give 56 rows, and one trendknot per slot gives 28 rows in
  // the second table. Slots of methods that do not apply here are kept, so the row numbers do not
  // depend on which methods ran.
  ASSERT_EQ(r.mSpecialAPC.Nrows(), 56);
  ASSERT_EQ(r.mSpecialTauCI.Nrows(), 28);
  EXPECT_EQ(r.castrIntervalLabels.Size.Dimension1, 1);
  EXPECT_EQ(r.lNumSpecialAPCMethods, 28);
  EXPECT_EQ(r.capcvAPCMethodSetResults.Size.Dimension1, 2);
  for (int32_t m = 1; m <= 28; ++m) {
    const bool filled = m == 1 || m == 5 || m == 6 || m == 10;
    for (int32_t s = 1; s <= 2; ++s) {
      const int32_t row = (m - 1) * 2 + s;
      if (filled) {
        // Both segments carry the ends of the whole data range in columns 1 and 2, not the ends of
        // the segment itself.
        EXPECT_DOUBLE_EQ(r.mSpecialAPC(row, 1), 1990.0) << m;
        EXPECT_DOUBLE_EQ(r.mSpecialAPC(row, 2), 2019.0) << m;
        // Parameters come in pairs of intercept and slope, so the slope of segment s is number 2 *
        // s.
        EXPECT_NEAR(r.mSpecialAPC(row, 3), r.paramResults.cvGeneralPara(2 * s), 1e-12) << m;
      } else {
        for (int32_t c = 1; c <= 11; ++c) EXPECT_EQ(r.mSpecialAPC(row, c), 0.0) << m;
      }
    }
    if (filled) EXPECT_NEAR(r.mSpecialTauCI(m, 3), r.cvTau(1), 1e-12) << m;
    else EXPECT_EQ(r.mSpecialTauCI(m, 3), 0.0) << m;
  }
  // K = 0: one segment row per slot and no trendknot rows.
  BasicTrendKNResults line = FittedModel(0, "Simulating", 6);
  // Without a trendknot the second table has 28 * 0 rows, so reading it needs a check for
  // emptiness first.
  line.calculateSpecialAPC(&rng, line.actionData, false, KnString(""), 1, 0, true);
  EXPECT_EQ(line.mSpecialAPC.Nrows(), 28);
  EXPECT_EQ(line.mSpecialTauCI.Nrows(), 0);
}

}  // namespace
