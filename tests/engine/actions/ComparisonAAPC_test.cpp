/*
 * Checks the comparison of two fitted trend models over given ranges against values worked out in
 * closed form from a slope and its standard error. Line builds a fit by hand, Comparison supplies
 * alpha and the range ends, and compareAAPC then fills mResults, whose row 4 holds the difference
 * and its test. IsAAPCSignificant needs that outcome, so compareAAPC has to run first.
 */
#include "engine/actions/ComparisonAAPC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/actions/BasicTrendKNResults.h"
#include "stats/DistributionWrappers.h"

namespace {

// One segment over 2000..2010 with slope b and SE se (df 8).
BasicTrendKNResults Line(double b, double se) {
  BasicTrendKNResults r;
  r.lKNNum = 0;
  r.lMBETA = 2;
  r.cvObsX.ReSize(2);
  r.cvObsX(1) = 2000.0;
  r.cvObsX(2) = 2010.0;
  r.paramResults.lMBETA = 2;
  r.paramResults.dDegreeFreedom = 8.0;
  r.paramResults.cvGeneralPara.ReSize(2);
  r.paramResults.cvGeneralPara(2) = b;
  r.paramResults.capmGeneralPara = OneDimensionArray<kn::Matrix>(1);
  r.paramResults.capmGeneralPara[0].ReSize(2, 4);
  r.paramResults.capmGeneralPara[0](2, 2) = se;
  return r;
}

ComparisonAAPC Comparison() {
  ComparisonAAPC c;
  c.dAlpha = 0.05;
  c.cvRanges.ReSize(4);
  c.cvRanges(1) = c.cvRanges(3) = 2000.0;
  c.cvRanges(2) = c.cvRanges(4) = 2010.0;
  return c;
}

TEST(ComparisonAAPC, IdenticalModelsDoNotDiffer) {
  BasicTrendKNResults a = Line(0.03, 0.01), b = Line(0.03, 0.01);
  ComparisonAAPC c = Comparison();
  c.compareAAPC(a, b);
  ASSERT_EQ(c.mResults.Nrows(), 4);
  ASSERT_EQ(c.mResults.Ncols(), 9);
  EXPECT_EQ(c.mResults(4, 1), 0.0);
  EXPECT_EQ(c.mResults(4, 8), 0.0);
  EXPECT_EQ(c.mResults(4, 9), 1.0);
  EXPECT_EQ(c.mResults(4, 4), std::numeric_limits<double>::infinity());
  EXPECT_EQ(c.mResults(1, 2), 2010.0);
  EXPECT_FALSE(c.IsAAPCSignificant());
}

TEST(ComparisonAAPC, DifferenceUsesTheDeltaMethodAndTheNormalQuantile) {
  BasicTrendKNResults a = Line(0.05, 0.005), b = Line(-0.02, 0.004);
  ComparisonAAPC c = Comparison();
  c.compareAAPC(a, b);
  // Delta method: 100(e^b - 1) has derivative 100e^b, so each variance term is e^(2b) se^2, giving
  // exp(0.1) for b = 0.05 and exp(-0.04) for b = -0.02. Here d is about 7.11 and se about 0.656,
  // so the 95% interval runs from about 5.82 to 8.39; it excludes 0, hence the 1 in column 7.
  const double d = 100.0 * (std::exp(0.05) - 1.0) - 100.0 * (std::exp(-0.02) - 1.0);
  const double se = 100.0 * std::sqrt(std::exp(0.1) * 0.005 * 0.005 + std::exp(-0.04) * 0.004 * 0.004);
  const double z = getNormalQuantile(0.975, 0.0, 1.0);
  EXPECT_NEAR(c.mResults(4, 1), d, 1e-12);
  EXPECT_NEAR(c.mResults(4, 2), 0.07, 1e-15);
  EXPECT_NEAR(c.mResults(4, 3), se, 1e-12);
  EXPECT_NEAR(c.mResults(4, 5), d - z * se, 1e-12);
  EXPECT_NEAR(c.mResults(4, 6), d + z * se, 1e-12);
  EXPECT_EQ(c.mResults(4, 7), 1.0);
  EXPECT_TRUE(c.IsAAPCSignificant());
  // Changing the original after the copy shows that the copy has its own matrix.
  ComparisonAAPC copy(c);
  c.mResults(4, 1) = 0.0;
  EXPECT_NEAR(copy.mResults(4, 1), d, 1e-12);
}

TEST(ComparisonAAPC, NeedsFourRangeEndsAndAComparisonFirst) {
  BasicTrendKNResults a = Line(0.05, 0.005);
  ComparisonAAPC c;
  EXPECT_ANY_THROW(c.IsAAPCSignificant());
  c.cvRanges.ReSize(2);
  EXPECT_ANY_THROW(c.compareAAPC(a, a));
}

}  // namespace
