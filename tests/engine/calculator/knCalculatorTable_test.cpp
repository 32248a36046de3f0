/*
 * Checks the step that turns a finished grid search into a knTable: criteria, trendknot intervals,
 * segment estimates, covariance and degrees of freedom. The tests load a small cohort, prepare
 * weights and grid, search for the trendknots and hand the result to Table, or call the
 * standard-error step directly with trendknots of their own. Fits run on shifted x values, and
 * Table gets the shift as its last argument to report on the original scale. Closed formulas, a
 * reference file and special values for unavailable results serve as expectations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "engine/calculator/CalculatorFixture.h"
#include "engine/calculator/knCalculator.h"
#include "results/knTable.h"
#include "support/ReferenceFile.h"

namespace {

using calctest::CalculatorTest;
using calctest::Range;

// The reference cohort and its expected values (make_table_reference.py).
struct Reference {
  std::vector<double> year, rate, se;
  std::map<std::string, double> value;
  // Uses at(), so a misspelled or absent key throws and fails the test rather than supplying a 0
  // to compare with.
  double operator[](const std::string& key) const { return value.at(key); }
};

Reference LoadReference() {
  Reference r;
  // "data <year> <rate> <se>" rows, then "<key> <value>" lines.
  for (const tktest::RefLine& line : tktest::ReadRefLines(std::string(TK_TEST_DATA_DIR) + "/table_reference.txt")) {
    if (line.Tag() == "data") {
      r.year.push_back(line.Number(1));
      r.rate.push_back(line.Number(2));
      r.se.push_back(line.Number(3));
    } else {
      r.value[line.Tag()] = line.Number(1);
    }
  }
  return r;
}

// Carries what the search hands on to Table. ssMin starts with one element, since only one data
// set is searched here.
struct Fit {
  kn::ColumnVector knots, param, ssMin{1};
  kn::Matrix ssGrd;
  int16_t G = 0;
};

class TableTest : public CalculatorTest {
 protected:
  // Shifts x, builds weights and grid and places k trendknots.
  Fit Search(int16_t k) {
    // The shift has to come first, so that Prepare builds the grid from the shifted x and the
    // trendknots found lie on that scale.
    calc_->RescaleX();
    Fit f;
    f.G = Prepare();
    calc_->GridSearch(1, k, f.knots, f.param, f.ssMin, f.G, f.ssGrd, nullptr);
    return f;
  }
};

TEST_F(TableTest, LogScaleCohortMatchesAnIndependentWeightedFit) {
  const Reference ref = LoadReference();
  const int n = static_cast<int>(ref.year.size());
  std::vector<double> y(n), w(n);
  for (int i = 0; i < n; ++i) {
    y[i] = std::log(ref.rate[i]);
    // With the standard error given for the rate, that of log(rate) is about se / rate, and the
    // weight is its inverse square. A rate of 50 with se 2 gives 2500 / 4 = 625.
    w[i] = ref.rate[i] * ref.rate[i] / (ref.se[i] * ref.se[i]);
  }
  Session().SetBool(knSession::NV_LOG_MODEL, true);
  SetCohort(ref.year, {y}, w, ref.se);
  Fit f = Search(1);
  knTable t;
  // The grid search ran on shifted years, so 2000 is passed to move trendknots, ranges and
  // intercepts back.
  calc_->Table(false, 1, f.knots, f.ssMin, f.param, f.G, f.ssGrd, t, 0, 2000.0);

  const double tol = 1e-8;
  EXPECT_EQ(t.GetNObs(), 20);
  // Four parameters: intercept, slope, slope change and the trendknot itself, leaving 20 - 4 = 16
  // degrees of freedom.
  EXPECT_EQ(t.GetNParm(), 4);
  EXPECT_EQ(t.GetDF(), 16);
  EXPECT_EQ(t.GetGInv(), 0);
  EXPECT_REL_NEAR(t.GetSSE(), ref["sse"], tol);
  EXPECT_REL_NEAR(t.GetCMSE(), ref["cmse"], tol);
  EXPECT_REL_NEAR(t.GetBIC(), ref["bic"], tol);
  EXPECT_REL_NEAR(t.GetBIC3(), ref["bic3"], tol);
  // Slots 3 and 4 are not computed for selection code 0 and keep the marker -1.
  EXPECT_EQ(t.GetBICValue(3), -1.0);
  EXPECT_EQ(t.GetBICValue(4), -1.0);
  // The observation on the trendknot has weight 0: UDF = 20 - 1 - 4.
  EXPECT_EQ(t.GetUDF(), ref["udf"]);

  ASSERT_EQ(t.GetNumTrendknots(), 1u);
  EXPECT_DOUBLE_EQ(t.GetTrendknot(0).GetValue(), ref["knot"]);
  EXPECT_DOUBLE_EQ(t.GetTrendknot(0).GetLower(), ref["knot_lower"]);
  EXPECT_DOUBLE_EQ(t.GetTrendknot(0).GetUpper(), ref["knot_upper"]);
  EXPECT_TRUE(t.GetTrendknot(0).HasValidCI());
  EXPECT_EQ(t.GetTrendknot(0).GetPValue(), 9999.0);

  ASSERT_EQ(t.GetNumLineSegments(), 2u);
  EXPECT_EQ(t.GetNumParallelLineSegments(), 2u);
  for (int s = 1; s <= 2; ++s) {
    SCOPED_TRACE(s);
    const std::string k = std::to_string(s);
    const knLineSegment& seg = t.GetLineSegment(s - 1);
    EXPECT_REL_NEAR(seg.GetSlope().GetBHat(), ref["slope" + k], tol);
    EXPECT_REL_NEAR(seg.GetSlope().GetSE(), ref["slope" + k + "_se"], tol);
    EXPECT_REL_NEAR(seg.GetSlope().GetZ(), ref["slope" + k + "_t"], tol);
    // p-values can be extremely small, so they are compared with an absolute tolerance rather than
    // a relative one.
    EXPECT_NEAR(seg.GetSlope().GetPZ(), ref["slope" + k + "_p"], 1e-10);
    EXPECT_TRUE(seg.GetSlope().HasValidSE());
    EXPECT_REL_NEAR(seg.GetIntercept().GetBHat(), ref["intercept" + k], tol);
    EXPECT_REL_NEAR(seg.GetIntercept().GetSE(), ref["intercept" + k + "_se"], tol);
    EXPECT_REL_NEAR(seg.GetAPC().GetValue(), ref["apc" + k], tol);
    EXPECT_REL_NEAR(seg.GetAPC().GetLower(), ref["apc" + k + "_lower"], tol);
    EXPECT_REL_NEAR(seg.GetAPC().GetUpper(), ref["apc" + k + "_upper"], tol);
    EXPECT_TRUE(seg.GetAPC().HasValidCI());
    // The APC is tested through its log-scale slope: t = b / se on UDF.
    EXPECT_REL_NEAR(seg.GetAPC().GetTestStat(), ref["slope" + k + "_t"], tol);
    EXPECT_NEAR(seg.GetAPC().GetPValue(), ref["slope" + k + "_p"], 1e-10);
  }
  EXPECT_DOUBLE_EQ(t.GetLineSegment(0).GetRange().GetStart(), 2000.0);
  EXPECT_DOUBLE_EQ(t.GetLineSegment(0).GetRange().GetEnd(), 2010.0);
  EXPECT_DOUBLE_EQ(t.GetLineSegment(1).GetRange().GetEnd(), 2019.0);
  ASSERT_EQ(t.GetNumSlopeDiffs(), 1u);
  EXPECT_REL_NEAR(t.GetSlopeDiff(0).GetBHat(), ref["slopediff"], tol);
  EXPECT_REL_NEAR(t.GetSlopeDiff(0).GetSE(), ref["slopediff_se"], tol);

  // Covariance segment by segment (intercept, slope), unshifted scale.
  const kn::Matrix cov = t.GetCovarMatrix();
  ASSERT_EQ(cov.Nrows(), 4);
  // The diagonal alternates intercept and slope, segment by segment, and its roots must equal the
  // standard errors reported for the segments above.
  EXPECT_REL_NEAR(std::sqrt(cov(1, 1)), ref["intercept1_se"], tol);
  EXPECT_REL_NEAR(std::sqrt(cov(2, 2)), ref["slope1_se"], tol);
  EXPECT_REL_NEAR(std::sqrt(cov(3, 3)), ref["intercept2_se"], tol);
  EXPECT_REL_NEAR(std::sqrt(cov(4, 4)), ref["slope2_se"], tol);
}

TEST(knCalculatorTable, DownWeightBandwidth) {
  EXPECT_NEAR(knCalculator::SEBandwidth(10), 0.165907, 5e-7);
  EXPECT_NEAR(knCalculator::SEBandwidth(20), 0.276592, 5e-7);
  EXPECT_NEAR(knCalculator::SEBandwidth(40), 0.434127, 5e-7);
}

TEST_F(TableTest, ObservationOnATrendknotLowersTheDegreesOfFreedom) {
  std::vector<double> y(12);
  // The modulo term adds a fixed irregular pattern, so the line does not fit exactly and the error
  // variance stays above 0.
  for (int i = 0; i < 12; ++i) y[i] = 1.0 + 0.1 * i + 0.01 * ((i * 5) % 7);
  SetCohort(Range(12), {y});
  Prepare();
  struct Case {
    double tau, udf;
  } cases[] = {{5.5, 8.0}, {5.0, 7.0}, {5.1, 7.0 + 0.1 / knCalculator::SEBandwidth(12)}};
  // Twelve observations and four parameters leave 8. A trendknot at 5 takes the full weight of the
  // observation there, leaving 7. At 5.1 that observation is 0.1 away, less than the bandwidth,
  // and counts with the fraction 0.1 / bandwidth.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tau);
    kn::ColumnVector tau(1);
    tau(1) = c.tau;
    kn::Matrix V;
    knTable t;
    EXPECT_NEAR(calc_->TrendKnSEs(1, tau, V, t), c.udf, 1e-12);
    // Two intercepts, two slopes and one slope change make five rows.
    EXPECT_EQ(V.Nrows(), 5);
    EXPECT_EQ(t.GetGInv(), 0);
  }
}

TEST_F(TableTest, SingleObservationSegmentIsAliased) {
  std::vector<double> y(12);
  for (int i = 0; i < 12; ++i) y[i] = 1.0 + 0.1 * i + 0.01 * ((i * 5) % 7);
  SetCohort(Range(12), {y});
  Prepare();
  kn::ColumnVector tau(2);
  tau(1) = 4.5;
  tau(2) = 5.5;  // segment 2 holds only x = 5
  kn::Matrix V;
  knTable t;
  calc_->TrendKnSEs(2, tau, V, t);
  // One observation cannot determine both an intercept and a slope, so one parameter is dropped
  // and the count is 1.
  EXPECT_EQ(t.GetGInv(), 1);
  // Segment 2's slope (index 5) is dropped: its row, column and those of
  // both slope changes are 0.
  for (int j = 1; j <= 8; ++j) {
    EXPECT_EQ(V(5, j), 0.0);
    EXPECT_EQ(V(7, j), 0.0);
    EXPECT_EQ(V(8, j), 0.0);
  }
  // With two trendknots the order is intercepts 1 to 3, slopes 4 to 6 and slope changes 7 and 8.
  // The slope of segment 1, which has enough observations, must keep a positive variance.
  EXPECT_GT(V(4, 4), 0.0);
}

TEST_F(TableTest, ExactFitCriteria) {
  // The slope changes from 0.3 to 1.1 exactly at an observation, so a search over the grid can
  // reach a sum of squares of practically 0.
  std::vector<double> y(14);
  for (int i = 0; i < 14; ++i) y[i] = 1.0 + 0.3 * i + 0.8 * std::max(0.0, i - 6.0);
  SetCohort(Range(14), {y});
  Fit f = Search(1);
  ASSERT_LT(std::fabs(f.ssMin(1)), 1e-12);
  f.ssMin(1) = 0.0;  // the exact fit, without the sign of its rounding
  for (int code : {0, 2, 3}) {
    SCOPED_TRACE(code);
    knTable t;
    calc_->Table(false, 1, f.knots, f.ssMin, f.param, f.G, f.ssGrd, t, code, 0.0);
    // The logarithm of a zero sum has no finite value, so BIC takes the marker -999. This holds
    // for codes 2 and 3 too, where an ordinary fit would leave BIC at -1.
    EXPECT_EQ(t.GetBIC(), -999.0);
    EXPECT_EQ(t.GetBIC3(), 0.0);
    EXPECT_EQ(t.GetBICValue(3), -1.0);
  }
}

TEST_F(TableTest, CriteriaByModelSelection) {
  std::vector<double> y(14);
  // The sine term keeps the sum of squares above 0, so the criteria take their ordinary path.
  for (int i = 0; i < 14; ++i) y[i] = 1.0 + 0.3 * i + 0.8 * std::max(0.0, i - 6.0) + 0.05 * std::sin(2.0 * i);
  SetCohort(Range(14), {y});
  Fit f = Search(1);
  const double sse = f.ssMin(1);
  // BIC charges 4 parameters and BIC3 charges 5. With 14 observations each one costs log(14) / 14,
  // about 0.1885, so the two criteria differ by that amount.
  const double bic = std::log(sse / 14) + std::log(14.0) * 4 / 14;
  const double bic3 = std::log(sse / 14) + std::log(14.0) * 5 / 14;
  knTable t2, t3, t1;
  // Code 2 computes only the modified criterion in slot 3, code 3 only BIC3, and code 1 both BIC
  // and BIC3. What is skipped shows -1 for BIC and 0 for BIC3.
  calc_->Table(false, 1, f.knots, f.ssMin, f.param, f.G, f.ssGrd, t2, 2, 0.0);
  EXPECT_EQ(t2.GetBIC(), -1.0);
  EXPECT_EQ(t2.GetBIC3(), 0.0);
  EXPECT_NE(t2.GetBICValue(3), -1.0);
  calc_->Table(false, 1, f.knots, f.ssMin, f.param, f.G, f.ssGrd, t3, 3, 0.0);
  EXPECT_EQ(t3.GetBIC(), -1.0);
  EXPECT_DOUBLE_EQ(t3.GetBIC3(), bic3);
  calc_->Table(false, 1, f.knots, f.ssMin, f.param, f.G, f.ssGrd, t1, 1, 0.0);
  EXPECT_DOUBLE_EQ(t1.GetBIC(), bic);
  EXPECT_DOUBLE_EQ(t1.GetBIC3(), bic3);
  EXPECT_DOUBLE_EQ(t1.GetBICValue(0), bic);
}

TEST_F(TableTest, TrendknotIntervalStopsAtUnexaminedGridPoints) {
  std::vector<double> y(14);
  for (int i = 0; i < 14; ++i) y[i] = 1.0 + 0.3 * i + 0.8 * std::max(0.0, i - 6.0) + 0.05 * std::sin(2.0 * i);
  SetCohort(Range(14), {y});
  Fit f = Search(1);
  const double sse = f.ssMin(1);
  // The trendknot is placed on grid point 5 by hand, so the expected limits can be named as grid
  // points whatever the search found.
  const kn::ColumnVector& grid = *calc_->gpcvGrid;
  struct Case {
    double below, above;  // profile of grid points 4 and 6 (the best one is 5)
    double lower, upper;
    bool valid;
  } cases[] = {
      {1e10, 1e10, grid(4), grid(6), true},
      {1e50, 1e10, grid(5), grid(6), true},
      {1e50, 1e50, grid(5), grid(5), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.below << " " << c.above);
    // Sums of 1e10 are far too large to belong to the interval, while 1e50 marks a point that was
    // not examined. The limit may move onto the first kind but not the second; if neither side can
    // move, both limits equal the trendknot and the interval is invalid.
    kn::Matrix prof(f.G, 1);
    prof = 1e10;
    prof(5, 1) = sse;
    prof(4, 1) = c.below;
    prof(6, 1) = c.above;
    kn::ColumnVector knots(1);
    knots(1) = grid(5);
    knTable t;
    calc_->Table(false, 1, knots, f.ssMin, f.param, f.G, prof, t, 0, 0.0);
    EXPECT_EQ(t.GetTrendknot(0).GetLower(), c.lower);
    EXPECT_EQ(t.GetTrendknot(0).GetUpper(), c.upper);
    EXPECT_EQ(t.GetTrendknot(0).HasValidCI(), c.valid);
  }
}

TEST_F(TableTest, StraightLineModel) {
  std::vector<double> y(10);
  for (int i = 0; i < 10; ++i) y[i] = 2.0 - 0.2 * i + 0.03 * ((i * 3) % 4);
  SetCohort(Range(10, 1990.0), {y});
  Fit f = Search(0);
  knTable t;
  calc_->Table(false, 0, f.knots, f.ssMin, f.param, f.G, f.ssGrd, t, 0, 1990.0);
  EXPECT_EQ(t.GetNumTrendknots(), 0u);
  EXPECT_EQ(t.GetNumSlopeDiffs(), 0u);
  ASSERT_EQ(t.GetNumLineSegments(), 1u);
  EXPECT_EQ(t.GetLineSegment(0).GetRange().GetStart(), 1990.0);
  EXPECT_EQ(t.GetLineSegment(0).GetRange().GetEnd(), 1999.0);
  // Ten observations less intercept and slope. Without a trendknot no observation is
  // down-weighted, so the number is whole.
  EXPECT_EQ(t.GetUDF(), 8.0);
  const kn::Matrix cov = t.GetCovarMatrix();
  EXPECT_EQ(cov.Nrows(), 2);
  EXPECT_EQ(cov.Ncols(), 2);
  // Linear model: the APC keeps its default.
  EXPECT_EQ(t.GetLineSegment(0).GetAPC().GetValue(), 0.0);
  EXPECT_FALSE(t.GetLineSegment(0).GetAPC().HasValidCI());
  EXPECT_EQ(t.GetLineSegment(0).GetAPC().GetPValue(), -1e30);
  // Intercept on the unshifted scale: a - b * 1990.
  EXPECT_NEAR(t.GetLineSegment(0).GetIntercept().GetBHat(), f.param(1) - f.param(2) * 1990.0, 1e-9);
}

TEST(knCalculatorCoefTTest, Cases) {
  knCalculator c(nullptr, nullptr);
  struct Case {
    double est, var, df;
    bool ok;
    double se, t, p;
  } cases[] = {
      {1.0, -4.0, 10, false, -2.0, 0.0, 1.0},  // negative variance
      {0.0, 4.0, 10, true, 2.0, 0.0, 1.0},     // zero estimate
      {3.0, 0.0, 10, false, 0.0, 7.0, 7.0},    // zero variance: t and p untouched
      // Issue 16: without degrees of freedom the p-value used to be
      // 2(1 + 1e30) with the flag set; now it is not available.
      {1.0, 1.0, 0.0, false, 1.0, 1.0, -1e30},
      {1.0, 1.0, -3.0, false, 1.0, 1.0, -1e30},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.est << " " << k.var << " " << k.df);
    // t and p start at 7 so that a value left untouched can be told from one that was set. With
    // zero variance both stay at 7, since the estimate cannot be divided by a standard error of 0.
    double se = 0.0, t = 7.0, p = 7.0;
    EXPECT_EQ(c.CoefTTest(k.est, k.var, k.df, se, t, p), k.ok);
    EXPECT_EQ(se, k.se);
    EXPECT_EQ(t, k.t);
    EXPECT_EQ(p, k.p);
  }
  double se, t, p;
  ASSERT_TRUE(c.CoefTTest(2.0, 1.0, 5.0, se, t, p));
  EXPECT_NEAR(p, 0.10194, 1e-5);  // two-sided t(5) at 2
}

TEST(knCalculatorTable, DistributionWrappersRefuseArgumentsOutOfRange) {
  knCalculator c(nullptr, nullptr);
  // Zero degrees of freedom, a probability of 1, whose quantile is infinite, and a negative t
  // value are all answered with -1e30, the same marker CoefTTest uses for an unavailable p-value.
  EXPECT_EQ(c.FQuantile(1, 0, 0.95), -1e30);
  EXPECT_EQ(c.FQuantile(1, 10, 1.0), -1e30);
  EXPECT_NEAR(c.FQuantile(1, 16, 0.95), 4.493998, 1e-5);
  EXPECT_EQ(c.TQuantile(0.975, 0.0), -1e30);
  EXPECT_NEAR(c.TQuantile(0.975, 15.0), 2.131450, 1e-5);
  EXPECT_EQ(c.TCumulative(-1.0, 5.0), -1e30);
  EXPECT_NEAR(c.TCumulative(0.0, 5.0), 0.5, 1e-12);
}

}  // namespace
