/*
 * Checks the APC and AAPC tables of a results record against values worked out by hand from two
 * slopes and their standard errors. OneKnot fills a record directly instead of fitting data, and
 * calculateAPCAAPC derives the segment table, the default ranges and their averages from it. That
 * call has to come before the tables are read, looked up by x or compared by distance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/KnException.h"
#include "engine/actions/BasicTrendKNResults.h"

namespace {

// t(0.975; 16) and z(0.975), from scipy.stats.t.ppf and norm.ppf.
constexpr double kT16 = 2.1199052992210112;
constexpr double kZ = 1.959963984540054;

// One trendknot at 10.5, x = 1..n, slopes b1, b2 with standard errors.
BasicTrendKNResults OneKnot(int32_t n, double b1, double se1, double b2, double se2) {
  BasicTrendKNResults r;
  r.lKNNum = 1;
  r.lMBETA = 2;
  r.cvTau.ReSize(1);
  r.cvTau(1) = 10.5;
  r.cvObsX.ReSize(n);
  for (int32_t i = 1; i <= n; ++i) r.cvObsX(i) = i;
  r.paramResults.lMBETA = 2;
  // kT16 belongs to these 16 degrees of freedom, so a change here needs a new quantile constant as
  // well.
  r.paramResults.dDegreeFreedom = 16;
  r.paramResults.cvGeneralPara.ReSize(4);
  r.paramResults.cvGeneralPara(1) = 1.0;
  r.paramResults.cvGeneralPara(2) = b1;
  r.paramResults.cvGeneralPara(3) = 1.5;
  r.paramResults.cvGeneralPara(4) = b2;
  r.paramResults.capmGeneralPara = OneDimensionArray<kn::Matrix>(1);
  r.paramResults.capmGeneralPara[0].ReSize(4, 4);
  // Column 2 holds standard errors, and the row is the slope's own index in cvGeneralPara: 2 for
  // the first segment, 4 for the second.
  r.paramResults.capmGeneralPara[0](2, 2) = se1;
  r.paramResults.capmGeneralPara[0](4, 2) = se2;
  return r;
}

double Pct(double b) { return 100.0 * (std::exp(b) - 1.0); }

TEST(BasicTrendKNResultsTables, DefaultRangesStartWhereTheirCountsSay) {
  struct Case {
    int32_t n;
    std::vector<double> starts;
  };
  // Row 1 covers the last five x values, 16..20 for n = 20 and 4..8 for n = 8. The other ranges
  // shorten with n, so row 2 can start after row 1, as 7 does after 4.
  const Case cases[] = {{20, {16, 11, 11, 8, 5, 1}}, {8, {4, 7, 5, 4, 3, 1}}, {6, {2, 5, 4, 3, 2, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    BasicTrendKNResults r = OneKnot(c.n, 0.01, 0.002, -0.02, 0.003);
    // The helper's trendknot at 10.5 would lie beyond the data for n = 8 and n = 6; half of n
    // keeps it inside.
    r.cvTau(1) = c.n / 2.0;
    r.calculateAPCAAPC();
    ASSERT_EQ(r.mAAPCIntervals.Nrows(), 6);
    for (int32_t i = 1; i <= 6; ++i) {
      EXPECT_EQ(r.mAAPCIntervals(i, 1), c.starts[i - 1]);
      EXPECT_EQ(r.mAAPCIntervals(i, 2), c.n);
    }
  }
  // Five x values are refused, while the six in the last case above still pass.
  BasicTrendKNResults tooFew = OneKnot(5, 0.01, 0.002, -0.02, 0.003);
  tooFew.cvTau(1) = 2.5;
  EXPECT_THROW(tooFew.calculateAPCAAPC(), KnException);
  BasicTrendKNResults none;  // no parameter results: nothing happens
  none.calculateAPCAAPC();
  EXPECT_EQ(none.mAPC.Nrows(), 0);
}

TEST(BasicTrendKNResultsTables, APCAndAAPCRowsFollowTheirFormulas) {
  const double b1 = 0.03, se1 = 0.004, b2 = -0.02, se2 = 0.006;
  BasicTrendKNResults r = OneKnot(20, b1, se1, b2, se2);
  r.calculateAPCAAPC();
  ASSERT_EQ(r.mAPC.Nrows(), 2);
  const double row1[8] = {1, 10.5, b1, se1, Pct(b1), Pct(b1 - kT16 * se1), Pct(b1 + kT16 * se1), 1.0};
  const double row2[8] = {10.5, 20, b2, se2, Pct(b2), Pct(b2 - kT16 * se2), Pct(b2 + kT16 * se2), 1.0};
  for (int32_t c = 1; c <= 8; ++c) {
    EXPECT_NEAR(r.mAPC(1, c), row1[c - 1], 1e-9);
    EXPECT_NEAR(r.mAPC(2, c), row2[c - 1], 1e-9);
  }
  // Range 1 (16..20) lies in segment 2: the t quantile.
  EXPECT_NEAR(r.mAAPC(1, 3), b2, 1e-15);
  EXPECT_NEAR(r.mAAPC(1, 6), Pct(b2 - kT16 * se2), 1e-9);
  // Range 6 (1..20) spans both: weights 9.5/19 each, the normal quantile.
  const double w = 9.5 / 19.0;
  // In numbers, b = 0.5 * 0.03 - 0.5 * 0.02 = 0.005 and se = sqrt(0.000013), about 0.0036. The
  // standard errors combine as independent ones, without a covariance term.
  const double b = w * b1 + w * b2, se = std::sqrt(w * se1 * w * se1 + w * se2 * w * se2);
  const double row6[8] = {1, 20, b, se, Pct(b), Pct(b - kZ * se), Pct(b + kZ * se), 0.0};
  for (int32_t c = 1; c <= 8; ++c) EXPECT_NEAR(r.mAAPC(6, c), row6[c - 1], 1e-9);
}

TEST(BasicTrendKNResultsTables, APCAtAValueAndDistance) {
  BasicTrendKNResults r = OneKnot(20, 0.03, 0.004, -0.02, 0.006);
  r.calculateAPCAAPC();
  EXPECT_DOUBLE_EQ(BasicTrendKNResults::findAPCGivenXValue(r.mAPC, 10.5), Pct(-0.02));  // segment starting there
  EXPECT_DOUBLE_EQ(BasicTrendKNResults::findAPCGivenXValue(r.mAPC, 1.0), Pct(0.03));
  EXPECT_DOUBLE_EQ(BasicTrendKNResults::findAPCGivenXValue(r.mAPC, 20.0), 0.0);  // last end matches no row
  EXPECT_DOUBLE_EQ(r.findDist(r), 0.0);
  // Zero slopes give an APC of 0 in both segments, so the distance reduces to the mean absolute
  // APC of r, about 2.54.
  BasicTrendKNResults flat = OneKnot(20, 0.0, 0.004, 0.0, 0.006);
  flat.calculateAPCAAPC();
  // x = 1..10 in segment 1, 11..19 in segment 2: (10 |APC1| + 9 |APC2|) / 19.
  EXPECT_NEAR(r.findDist(flat), (10 * Pct(0.03) + 9 * std::fabs(Pct(-0.02))) / 19.0, 1e-12);
}

}  // namespace
