/*
 * Checks the average change over a year range for each method name, against values worked out by
 * hand. twoSegments supplies a fit with one trendknot, and run passes it on and returns one row:
 * start, end, estimate, standard error, percent change, lower and upper limit, significance flag,
 * test statistic and p-value. The resampling methods draw on an array of refitted models, which
 * the tests fill beforehand so that the results are exact.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "engine/regmodel/MethodSetTestInput.h"

namespace {

using methodsettest::resamples;
using methodsettest::segments;
using methodsettest::vec;

constexpr double kT20 = 2.0859634472658364;   // t(0.975; 20)
constexpr double kZ = 1.959963984540054;      // z(0.975)

// Two segments on [1990, 2019] joined at 2005: slopes 0.03 and -0.01.
BaseKNRegModel_MethodSetInput twoSegments(const char* method, double start, double end) {
  // Continuous line: a2 = a1 + (s1 - s2) * 2005.
  BaseKNRegModel_MethodSetInput in =
      segments({-50.0, -50.0 + 0.04 * 2005}, {0.03, -0.01}, {0.004, 0.003}, {2005}, 1990, 2019);
  // Both lines give 10.15 at 2005: -50 + 60.15 and 30.2 - 20.05.
  in.strAAPCMethod = method;
  in.cvAAPCInterval = vec({start, end});
  return in;
}

// Without pRs the call gets an empty array. A test that passes resamples also sets lNumPerm to
// their number plus one, since the observed fit counts too.
kn::ColumnVector run(BaseKNRegModel_MethodSetInput in, bool* pValid = nullptr,
                     OneDimensionArray<BaseKNRegModel_ModelOutput>* pRs = nullptr) {
  BaseKNRegModel model;
  OneDimensionArray<BaseKNRegModel_ModelOutput> rs;
  KnDump dump;
  bool valid = false;
  const kn::ColumnVector v = model.calc_AAPC_MethodSet_Interface(in, pRs != nullptr ? *pRs : rs, dump, valid);
  if (pValid != nullptr) *pValid = valid;
  return v;
}

TEST(BaseKNRegModelAAPCMethodSet, RangeInsideOneSegmentGivesItsSlopeWithT) {
  for (const char* m : {"UncorrelatedVariance", "FirstLastT"}) {
    SCOPED_TRACE(m);
    bool valid = false;
    const kn::ColumnVector v = run(twoSegments(m, 1992, 2004), &valid);
    ASSERT_TRUE(valid);
    EXPECT_EQ(v(1), 1992.0);
    EXPECT_EQ(v(2), 2004.0);
    EXPECT_NEAR(v(3), 0.03, 1e-12);
    EXPECT_NEAR(v(5), 100.0 * (std::exp(0.03) - 1.0), 1e-9);
  }
  // Uncorrelated: SE of the segment slope, t limits.
  const kn::ColumnVector u = run(twoSegments("UncorrelatedVariance", 1992, 2004));
  EXPECT_NEAR(u(4), 0.004, 1e-15);
  EXPECT_NEAR(u(6), 100.0 * (std::exp(0.03 - kT20 * 0.004) - 1.0), 1e-9);
  // First-last: both ends on segment 1, so L = (-1, -1992, 1, 2004) acts on
  // one intercept and one slope of covariance 1e-4 I: L'VL = (-1 + 1)^2 1e-4
  // + (2004 - 1992)^2 1e-4, se = sqrt(144e-4) / 12.
  const kn::ColumnVector f = run(twoSegments("FirstLastT", 1992, 2004));
  EXPECT_NEAR(f(4), std::sqrt(144e-4) / 12.0, 1e-12);
}

TEST(BaseKNRegModelAAPCMethodSet, RangeAcrossATrendknotIsWeightedAndUsesTheNormal) {
  // Each segment covers 5 of the 10 years, so both weights are 0.5: 0.015 - 0.005 = 0.01. The
  // standard error is 0.5 * sqrt(0.004^2 + 0.003^2) = 0.0025.
  const kn::ColumnVector v = run(twoSegments("UncorrelatedVariance", 2000, 2010));
  EXPECT_NEAR(v(3), 0.5 * 0.03 + 0.5 * -0.01, 1e-15);
  const double se = std::sqrt(0.25 * 0.004 * 0.004 + 0.25 * 0.003 * 0.003);
  EXPECT_NEAR(v(4), se, 1e-15);
  EXPECT_NEAR(v(6), 100.0 * (std::exp(0.01 - kZ * se) - 1.0), 1e-9);
  // First-last across the trendknot: the line between the fitted values
  // at 2000 (segment 1) and 2010 (segment 2).
  const kn::ColumnVector f = run(twoSegments("FirstLastT", 2000, 2010));
  // The fitted values are 10 and 10.1, so the slope is 0.1 / 10 = 0.01, the same as the weighted
  // mean because the segments meet at 2005.
  const double y0 = -50.0 + 0.03 * 2000, y1 = -50.0 + 0.04 * 2005 - 0.01 * 2010;
  EXPECT_NEAR(f(3), (y1 - y0) / 10.0, 1e-12);
}

TEST(BaseKNRegModelAAPCMethodSet, QuantileMethodWithOneSignGivesPValueZero) {
  BaseKNRegModel_MethodSetInput in = twoSegments("EmpCDFQuantile", 1990, 2019);
  in.lNumPerm = 4;
  OneDimensionArray<BaseKNRegModel_ModelOutput> rs =
      resamples({{0.02, 0.01}, {0.03, 0.0}, {0.04, 0.01}}, {{2005}, {2005}, {2005}}, 1990, 2019);
  bool valid = false;
  const kn::ColumnVector v = run(in, &valid, &rs);
  ASSERT_TRUE(valid);
  EXPECT_EQ(v(10), 0.0);
  EXPECT_EQ(v(8), 1.0);
}

TEST(BaseKNRegModelAAPCMethodSet, EmpiricalTAndZUseTheSDOfTheResampledAAPCs) {
  // Both segments of a resample have the same slope, so its average is that slope whatever the
  // weights. The range crosses the trendknot, yet EmpCDFT keeps the t limits.
  OneDimensionArray<BaseKNRegModel_ModelOutput> rs =
      resamples({{0.01, 0.01}, {0.02, 0.02}, {0.03, 0.03}}, {{2005}, {2005}, {2005}}, 1990, 2019);
  for (const char* m : {"EmpCDFT", "EmpCDFZ"}) {
    SCOPED_TRACE(m);
    BaseKNRegModel_MethodSetInput in = twoSegments(m, 1990, 2019);
    in.lNumPerm = 4;
    const kn::ColumnVector v = run(in, nullptr, &rs);
    EXPECT_NEAR(v(4), 0.01, 1e-15);  // SD of 0.01, 0.02, 0.03
    const double crit = std::string(m) == "EmpCDFT" ? kT20 : kZ;
    EXPECT_NEAR(v(6), 100.0 * (std::exp(v(3) - crit * 0.01) - 1.0), 1e-9);
  }
}

TEST(BaseKNRegModelAAPCMethodSet, UnknownMethodsAndMissingDegreesOfFreedomAreNotValid) {
  // Names must match exactly, including case. EmpCDFZ is refused without degrees of freedom even
  // though its limits are normal ones. lNumPerm is 11 so that an array still empty afterwards
  // shows that the check comes before the resampling.
  for (const char* m : {"Uncorrelated", "firstlastt", "EmpCDFZ"}) {
    SCOPED_TRACE(m);
    BaseKNRegModel_MethodSetInput in = twoSegments(m, 2000, 2010);
    in.lNumPerm = 11;
    if (std::string(m) == "EmpCDFZ") in.dDegreeFreedom = 0.0;
    bool valid = true;
    OneDimensionArray<BaseKNRegModel_ModelOutput> rs;
    const kn::ColumnVector v = run(in, &valid, &rs);
    EXPECT_FALSE(valid);
    EXPECT_NEAR(v(3), 0.01, 1e-15);
    EXPECT_TRUE(std::isnan(v(6)));
    EXPECT_EQ(v(8), 0.0);
    EXPECT_EQ(rs.Size.Dimension1, 0);
  }
}

}  // namespace
