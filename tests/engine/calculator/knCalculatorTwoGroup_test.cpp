// Pairwise comparison of two cohorts: grid, joint grid search, residuals,
// the comparison F tests, the shuffle, the test itself and its driver.

#include "engine/calculator/knCalculatorTwoGroup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CalculatorFixture.h"
#include "core/KnDebugSink.h"
#include "core/KnException.h"
#include "core/KnNullProgress.h"
#include "core/KnVector.h"
#include "core/knMultiProgressTracker.h"
#include "results/knCalcData.h"
#include "results/knCalcDataHandler.h"
#include "results/knFTest.h"
#include "results/knTable.h"
#include "session/knCombos.h"
#include "stats/MTRandomState.h"
#include "support/ReferenceFile.h"

namespace {

using calctest::CalculatorTest;

// The deterministic pair of make_twogroup_reference.py: m = 12 at x = 0..11.
struct Pair {
  // Both cohorts share one x vector, so every helper that takes a Pair assumes equal length for
  // the five vectors and the same x in row i of either cohort. The cohorts differ only in
  // responses y1, y2 and weights w1, w2.
  std::vector<double> x, y1, y2, w1, w2;
};

// x0 moves only the stored x values; responses and weights are computed from the unshifted index.
// Pairs built with 0, 1990 or 2000 therefore describe the same fit, which lets the tests compare
// shifted runs with reference numbers made at x = 0..11.
Pair ReferencePair(double x0 = 0.0) {
  Pair p;
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 12; ++i) {
      const double xi = i;
      // The slope is 0.30 up to 6.5 and 0.30 - 0.55 = -0.25 beyond it. At xi = 8 the base is 2 +
      // 2.4 - 0.55 * 1.5 = 3.575, and the second cohort sits 0.4 higher. The break at 6.5 falls
      // between two observations.
      const double base = 2.0 + 0.30 * xi - 0.55 * std::max(xi - 6.5, 0.0);
      // Sines stand in for random noise, so the data are the same on each run and can be rebuilt
      // outside the test. The noise stays within 0.08 in size, small against the slope change.
      const double noise = 0.05 * std::sin(1.7 * (i + 1) + 0.9 * c) + 0.03 * std::cos(0.6 * (i + 1) * (c + 1));
      (c == 0 ? p.y1 : p.y2).push_back(base + 0.4 * c + noise);
      (c == 0 ? p.w1 : p.w2).push_back(1.0 / (0.5 + 0.1 * (i + 1) + 0.05 * c));
      // The x values are stored in the first pass only, since a second push would double the
      // length of the vector both cohorts share.
      if (c == 0) p.x.push_back(x0 + xi);
    }
  return p;
}

// Expected outcome of one joint fit. The param vector has the layout GridSearchComp returns, so
// its length depends on the model type as well as on k: 3 + 3k entries for "parallel" and 2 + 3k
// otherwise.
struct ReferenceCase {
  std::string type;
  int k = 0;
  double sse = 0.0;
  std::vector<double> knots, param;
};

// Three lines a case: "<type> <k> <sse>", the trendknots, the coefficients.
std::vector<ReferenceCase> LoadReference() {
  const std::vector<tktest::RefLine> lines =
      tktest::ReadRefLines(std::string(TK_TEST_DATA_DIR) + "/twogroup_reference.txt");
  // A count that is not a multiple of three is reported without ending the load, and the loop
  // bound below then drops the incomplete last group instead of reading past the end. A case with
  // k = 0 still needs its own trendknot line.
  EXPECT_EQ(lines.size() % 3, 0u);
  std::vector<ReferenceCase> cases;
  for (size_t i = 0; i + 2 < lines.size(); i += 3) {
    ReferenceCase c;
    c.type = lines[i].Tag();
    c.k = lines[i].Int(1);
    c.sse = lines[i].Number(2);
    c.knots = lines[i + 1].Numbers();
    c.param = lines[i + 2].Numbers();
    cases.push_back(c);
  }
  return cases;
}

// kn::Matrix counts rows and columns from 1 while std::vector counts from 0, hence the + 1 on the
// left. Vec does the same for column vectors.
kn::Matrix Col(const std::vector<double>& v) {
  kn::Matrix m(static_cast<int32_t>(v.size()), 1);
  for (size_t i = 0; i < v.size(); ++i) m(static_cast<int32_t>(i) + 1, 1) = v[i];
  return m;
}

kn::ColumnVector Vec(const std::vector<double>& v) {
  kn::ColumnVector c(static_cast<int32_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) c(static_cast<int32_t>(i) + 1) = v[i];
  return c;
}

class TwoGroupTest : public CalculatorTest {
 protected:
  // Gives each test the same small problem: 0 to 2 trendknots, BIC selection and a fixed seed. The
  // permutation settings count only the shuffled data sets; the observed one comes on top, so 19
  // and 99 show up as 20 and 100 in the F test records. Tests override single values after this
  // has run.
  void SetUp() override {
    CalculatorTest::SetUp();
    knSession& s = Session();
    s.SetInt(knSession::NV_MIN_KNOTS, 0);
    s.SetInt(knSession::NV_MAX_KNOTS, 2);
    s.SetInt(knSession::NV_GRID_POINTS_BETWEEN, 1);
    s.SetInt(knSession::NV_NUM_PERMUTATIONS, 19);
    s.SetInt(knSession::NV_PAIRWISE_PERMUTATIONS, 99);
    s.SetDouble(knSession::NV_PAIRWISE_ALPHA, 0.05);
    s.SetDouble(knSession::NV_PERM_OVERALL_ALPHA, 0.05);
    s.SetInt(knSession::NV_PERM_SEED, 7);
    s.SetInt(knSession::NV_MODEL_SELECTION, knSession::SEL_BIC);
    // In the session, 0 asks for the parallel model and 1 for the coincident one. CompFTest takes
    // a different coding for its type argument, 1 for coincident and 2 for parallel, so the two
    // must not be interchanged.
    s.SetInt(knSession::NV_COMPARISON_TYPE, 0);
    s.SetInt(knSession::NV_CI_METHOD, 0);
  }

  // Loads a pair the way the driver does (x unshifted, n per cohort).
  void LoadPair(const Pair& p, std::vector<double> se1 = {}, std::vector<double> se2 = {}) {
    // The pair goes into separate slots rather than stacked: responses in gpmComp1 and gpmComp2,
    // standard errors in gpmComp3 and gpmComp4, weights in the two vectors. A comparison leaves
    // the calculator holding the second cohort alone, so tests that call CompMod again load the
    // pair again first.
    const int32_t n = static_cast<int32_t>(p.x.size());
    if (se1.empty()) se1.assign(n, 0.1);
    if (se2.empty()) se2.assign(n, 0.2);
    kn::Matrix X(n, 2);
    for (int32_t i = 1; i <= n; ++i) {
      X(i, 1) = 1.0;
      X(i, 2) = p.x[i - 1];
    }
    calc_->gpmX = std::make_unique<kn::Matrix>(X);
    calc_->Pair().gpmComp1 = std::make_unique<kn::Matrix>(Col(p.y1));
    calc_->Pair().gpmComp2 = std::make_unique<kn::Matrix>(Col(p.y2));
    calc_->Pair().gpmComp3 = std::make_unique<kn::Matrix>(Col(se1));
    calc_->Pair().gpmComp4 = std::make_unique<kn::Matrix>(Col(se2));
    calc_->Pair().gpcvComp1 = std::make_unique<kn::ColumnVector>(Vec(p.w1));
    calc_->Pair().gpcvComp2 = std::make_unique<kn::ColumnVector>(Vec(p.w2));
    calc_->gwNObs = static_cast<int16_t>(n);
    calc_->Pair().gwGroupNObs = static_cast<int16_t>(n);
  }

  // The stacked data of a pair in the calculator, as the comparison test
  // switches to them, with weights and cross products; returns G.
  int16_t StackPair(const Pair& p, int16_t mb) {
    // Rows 1..n hold the first cohort and n+1..2n the second, with equal x in rows i and n + i.
    // The residual, shuffle and graph checks all depend on this block order.
    const int32_t n = static_cast<int32_t>(p.x.size());
    kn::Matrix X(2 * n, mb), Y(2 * n, 1), SE(2 * n, 1);
    kn::ColumnVector w(2 * n);
    for (int32_t i = 1; i <= n; ++i) {
      // Two base columns mean one intercept shared by both cohorts, the coincident model. Three
      // mean an indicator column per cohort and a common slope, the parallel model. Only the ones
      // are written in the indicator columns, so the matrix has to start out as zeros.
      if (mb == 2) {
        X(i, 1) = X(n + i, 1) = 1.0;
      } else {
        X(i, 1) = 1.0;
        X(n + i, 2) = 1.0;
      }
      // x goes into the last base column, which is column 2 or 3 depending on mb.
      X(i, mb) = X(n + i, mb) = p.x[i - 1];
      Y(i, 1) = p.y1[i - 1];
      Y(n + i, 1) = p.y2[i - 1];
      w(i) = p.w1[i - 1];
      w(n + i) = p.w2[i - 1];
    }
    calc_->gpmX = std::make_unique<kn::Matrix>(X);
    calc_->gpmY = std::make_unique<kn::Matrix>(Y);
    calc_->gpcvWgt = std::make_unique<kn::ColumnVector>(w);
    calc_->gpmSE = std::make_unique<kn::Matrix>(SE);
    calc_->gwMBeta = mb;
    calc_->gwNObs = static_cast<int16_t>(2 * n);
    calc_->Pair().gwGroupNObs = static_cast<int16_t>(n);
    kn::Matrix S, T;
    // The sizes and stacked matrices have to be in place before this point, because the weight,
    // grid and cross product steps work on the calculator's state and not on arguments. The first
    // output is kept as gmSqrtW, the weighting matrix the trace test later hands to ResidsComp.
    calc_->WLSWgt(S, T, 0.0);
    calc_->gmSqrtW = S;
    // Two observations at each end and one midpoint per interval. For n = 12 the grid runs between
    // the 2nd and 11th x value, nine intervals with two steps each, less the closing end point: 9
    // * 2 - 1 = 17 points.
    const int16_t G = knCalculatorTwoGroup(*calc_).FindGridPointsComp(2, 2, 1);
    calc_->PreCalcXWX();
    return G;
  }

  // CompMod appends its comparison test after any tests the selection wrote, so it is the last
  // entry whatever the selection method. The record must hold at least one test, otherwise the
  // index would be -1.
  const knFTest& ComparisonTest(const knCalcData& d) { return d.GetFTest(d.GetNumFTests() - 1); }
};

// ---- grid ---------------------------------------------------------------------

TEST_F(TwoGroupTest, GridCountsFirstPointAndNextIndexFollowTheCohortRows) {
  struct Case {
    int16_t m, nEnd, nMid;
    int32_t nBetween;
    int16_t count;
  };
  // The counts follow (m + 1 - 2 nEnd)(nMid + 1) - 1. For m = 10, nEnd = 2, nMid = 1 that is 7 * 2
  // - 1 = 13, and without midpoints 7 - 1 = 6. For m = 3, nEnd = 2 the formula turns negative and
  // the expected count is 0.
  const Case cases[] = {{10, 2, 1, 2, 13}, {10, 2, 0, 2, 6}, {10, 3, 2, 1, 14}, {3, 2, 1, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "m " << c.m << " nEnd " << c.nEnd << " nMid " << c.nMid);
    Pair p;
    for (int i = 0; i < c.m; ++i) {
      // x runs 1, 3, 5, ... so that a step in x differs from a step in index. A grid computed from
      // row numbers instead of x values would fail the position checks.
      p.x.push_back(2.0 * i + 1.0);
      p.y1.push_back(i);
      p.y2.push_back(i);
      p.w1.push_back(1.0);
      p.w2.push_back(1.0);
    }
    calc_->gpmX = std::make_unique<kn::Matrix>(2 * c.m, 3);
    for (int i = 1; i <= c.m; ++i) {
      (*calc_->gpmX)(i, 1) = 1.0;
      (*calc_->gpmX)(c.m + i, 2) = 1.0;
      (*calc_->gpmX)(i, 3) = (*calc_->gpmX)(c.m + i, 3) = p.x[i - 1];
    }
    calc_->gwMBeta = 3;
    calc_->gwNObs = static_cast<int16_t>(2 * c.m);
    calc_->Pair().gwGroupNObs = c.m;
    const int16_t G = knCalculatorTwoGroup(*calc_).FindGridPointsComp(c.nEnd, c.nBetween, c.nMid);
    EXPECT_EQ(G, c.count);
    const kn::Matrix& X0 = *calc_->gpmX0;
    // The matrix carries the three base columns first and then one hinge column per grid point, so
    // grid point g is found in column 3 + g.
    ASSERT_EQ(X0.Ncols(), 3 + G);
    ASSERT_EQ(X0.Nrows(), 2 * c.m);
    // With no grid points only the base columns exist, and the checks on the first and last grid
    // point would have nothing to read.
    if (G == 0) continue;
    // For nEnd = 2 these are the 2nd and 3rd observations, 3 and 5. One midpoint puts the first
    // grid point at 4; with nMid = 0 the division is by 1 and the point is the 3rd observation
    // itself.
    const double x2 = p.x[c.nEnd - 1], x3 = p.x[c.nEnd];
    // The next index is the first grid point that leaves nBetween observations strictly in
    // between. With nBetween = 2 and nMid = 1, point 1 lies between observations 2 and 3, and
    // point 5 between 4 and 5, so observations 3 and 4 separate them: 2 * 2 + 1 = 5. Without
    // midpoints both points are observations, giving 2 + 2 = 4.
    EXPECT_DOUBLE_EQ((*calc_->gpcvGrid)(1), x2 + (x3 - x2) / (c.nMid + 1));
    // The first point lies in [x_nEnd, x_nEnd+1) unless there are no midpoints.
    EXPECT_EQ((*calc_->gpcvNextGrid)(1), c.nMid > 0 ? c.nBetween * (c.nMid + 1) + 1 : c.nBetween + 2);
    if (c.nMid == 0) {
      EXPECT_DOUBLE_EQ((*calc_->gpcvGrid)(G), p.x[c.m - c.nEnd - 1]);
    }
    // Hinges over both cohorts' rows: 0 at or left of the grid point.
    for (int32_t r = 1; r <= 2 * c.m; ++r)
      for (int32_t g = 1; g <= G; ++g) {
        const double d = (*calc_->gpmX)(r, 3) - (*calc_->gpcvGrid)(g);
        EXPECT_EQ(X0(r, 3 + g), d > 0.0 ? d : 0.0);
      }
  }
}

// ---- joint grid search ------------------------------------------------------------

TEST_F(TwoGroupTest, JointFitsAgreeWithAnIndependentStackedLeastSquaresFit) {
  const std::vector<ReferenceCase> ref = LoadReference();
  ASSERT_EQ(ref.size(), 4u);
  const Pair p = ReferencePair();
  for (const ReferenceCase& rc : ref) {
    SCOPED_TRACE(rc.type + " k " + std::to_string(rc.k));
    // The number of base columns selects the joint model for StackPair, and it also enters the
    // expected coefficient count below.
    const int16_t mb = rc.type == "parallel" ? 3 : 2;
    const int16_t G = StackPair(p, mb);
    kn::ColumnVector knots, param, sse(1);
    kn::Matrix grd;
    KnNullProgress quiet;
    knCalculatorTwoGroup(*calc_).GridSearchComp(1, static_cast<int16_t>(rc.k), knots, param, sse, G, grd,
                                                quiet.GetInterface());
    EXPECT_NEAR(sse(1), rc.sse, 1e-9 * rc.sse);
    ASSERT_EQ(knots.Nrows(), rc.k);
    for (int j = 1; j <= rc.k; ++j) EXPECT_NEAR(knots(j), rc.knots[j - 1], 1e-12);
    // The vector holds the intercepts of the k + 1 segments, one extra intercept for the second
    // cohort in the parallel model, k + 1 slopes and k slope changes. That sums to mb + 3k: a
    // parallel model with one trendknot has 6 entries, a coincident one 5.
    ASSERT_EQ(param.Nrows(), mb + 3 * rc.k);
    ASSERT_EQ(rc.param.size(), static_cast<size_t>(mb + 3 * rc.k));
    for (int j = 1; j <= param.Nrows(); ++j)
      EXPECT_NEAR(param(j), rc.param[j - 1], 1e-9 * std::max(1.0, std::fabs(rc.param[j - 1]))) << "entry " << j;
    EXPECT_EQ(grd.Nrows(), G);
    EXPECT_EQ(grd.Ncols(), rc.k);
  }
}

TEST_F(TwoGroupTest, OneCohortSearchMatchesTheSingleCohortGridSearch) {
  // With two base columns and one cohort the comparison search and the
  // cohort search are the same fit, for the observed and permuted columns.
  const Pair p = ReferencePair();
  // Three response columns: two different observed series and the first one reversed, which plays
  // the part of a permuted data set. Columns 2 and 3 are compared only in the three-column calls,
  // through their sums of squares.
  std::vector<std::vector<double>> ys = {p.y1, p.y2, p.y1};
  for (int i = 0; i < 12; ++i) ys[2][i] = p.y1[11 - i];
  SetCohort(p.x, ys, p.w1);
  Session().SetInt(knSession::NV_MIN_OBS_END, 2);
  const int16_t G = Prepare();
  // Setting the group size to all 12 rows makes the comparison code see a single block, and two
  // base columns give it the ordinary intercept and slope. Only under these two settings can its
  // result equal that of GridSearch.
  calc_->Pair().gwGroupNObs = 12;
  calc_->gwMBeta = 2;
  for (int16_t k = 0; k <= 2; ++k) {
    SCOPED_TRACE(k);
    KnNullProgress quiet;
    kn::ColumnVector k1, p1, s1(3), k2, p2, s2(3);
    kn::Matrix g1, g2;
    calc_->GridSearch(1, k, k1, p1, s1, G, g1, quiet.GetInterface());
    // The grid is rebuilt by the comparison's own routine before its search. The end distance 2
    // and the single midpoint repeat the session settings, so both grids must have the same number
    // of points.
    const int16_t Gc = knCalculatorTwoGroup(*calc_).FindGridPointsComp(2, 2, 1);
    ASSERT_EQ(Gc, G);
    knCalculatorTwoGroup(*calc_).GridSearchComp(1, k, k2, p2, s2, G, g2, quiet.GetInterface());
    EXPECT_NEAR(s2(1), s1(1), 1e-10);
    ASSERT_EQ(p2.Nrows(), p1.Nrows());
    for (int j = 1; j <= p1.Nrows(); ++j) EXPECT_NEAR(p2(j), p1(j), 1e-9);
    // Exact equality is fair for the trendknots because both searches pick them from grid points,
    // while sums of squares and coefficients come from different arithmetic and get a tolerance.
    for (int j = 1; j <= k; ++j) EXPECT_EQ(k2(j), k1(j));
    calc_->GridSearch(3, k, k1, p1, s1, G, g1, quiet.GetInterface());
    const kn::ColumnVector keepKnots = k2;
    knCalculatorTwoGroup(*calc_).GridSearchComp(3, k, k2, p2, s2, G, g2, quiet.GetInterface());
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(s2(j), s1(j), 1e-9);
    // Many data sets: only the sums of squares; the coefficients are zeroed.
    for (int j = 1; j <= p2.Nrows(); ++j) EXPECT_EQ(p2(j), 0.0);
    EXPECT_EQ(k2.Nrows(), keepKnots.Nrows());
  }
}

TEST_F(TwoGroupTest, ParallelModelWithoutTrendknotsGivesTheBaseCoefficients) {
  const Pair p = ReferencePair();
  const int16_t G = StackPair(p, 3);
  kn::ColumnVector knots, param, sse(1);
  kn::Matrix grd;
  KnNullProgress quiet;
  knCalculatorTwoGroup(*calc_).GridSearchComp(1, 0, knots, param, sse, G, grd, quiet.GetInterface());
  ASSERT_EQ(param.Nrows(), 3);
  // Closed form: common slope b = Sxy / Sxx over both cohorts' weighted
  // deviations from their own weighted means.
  double sw1 = 0, sx1 = 0, sy1 = 0, sw2 = 0, sx2 = 0, sy2 = 0;
  for (int i = 0; i < 12; ++i) {
    sw1 += p.w1[i];
    sx1 += p.w1[i] * p.x[i];
    sy1 += p.w1[i] * p.y1[i];
    sw2 += p.w2[i];
    sx2 += p.w2[i] * p.x[i];
    sy2 += p.w2[i] * p.y2[i];
  }
  const double mx1 = sx1 / sw1, my1 = sy1 / sw1, mx2 = sx2 / sw2, my2 = sy2 / sw2;
  double sxy = 0, sxx = 0;
  for (int i = 0; i < 12; ++i) {
    sxy += p.w1[i] * (p.x[i] - mx1) * (p.y1[i] - my1) + p.w2[i] * (p.x[i] - mx2) * (p.y2[i] - my2);
    sxx += p.w1[i] * (p.x[i] - mx1) * (p.x[i] - mx1) + p.w2[i] * (p.x[i] - mx2) * (p.x[i] - mx2);
  }
  // The parallel model has a separate intercept for each cohort, so centring each cohort on its
  // own weighted mean removes them and leaves a one-parameter problem for the slope. Each
  // intercept then follows from its cohort's means.
  const double b = sxy / sxx;
  EXPECT_NEAR(param(3), b, 1e-10);
  EXPECT_NEAR(param(1), my1 - b * mx1, 1e-10);
  // The second coefficient is the second cohort's own intercept, not its offset from the first.
  // ResidsComp is tested with the same meaning.
  EXPECT_NEAR(param(2), my2 - b * mx2, 1e-10);
}

// ---- residuals and graph ----------------------------------------------------------

TEST_F(TwoGroupTest, JointResidualsAndGraphRowsFollowTheSharedSegments) {
  // x = 10..15 per cohort (shift 10 added back), one trendknot.
  struct Case {
    const char* name;
    int16_t mb;
    bool log;
    double knot;  // shifted scale; 2.5 lies between observations
    int32_t rows;
  };
  // Twelve observation rows plus one trendknot row per cohort make 14. A trendknot at 3.0
  // coincides with an observation, gets no row of its own and leaves 12.
  const Case cases[] = {{"parallel, knot between", 3, false, 2.5, 14},
                        {"coincident, knot on an observation", 2, false, 3.0, 12},
                        {"parallel log", 3, true, 2.5, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session().SetBool(knSession::NV_LOG_MODEL, c.log);
    Session().SetInt(knSession::NV_COMPARISON_TYPE, c.mb == 3 ? 0 : 1);
    Pair p;
    for (int i = 0; i < 6; ++i) {
      p.x.push_back(i);
      p.y1.push_back(0.1 * i);
      p.y2.push_back(0.2 * i);
      p.w1.push_back(1.0 + i);
      p.w2.push_back(2.0 + i);
    }
    StackPair(p, c.mb);
    for (int i = 1; i <= 12; ++i) (*calc_->gpmSE)(i, 1) = 0.01 * i;
    // Segment 0: a = 1 (first cohort), 1.5 (second, parallel), b = 0.2;
    // segment 1 continues at the knot with slope -0.1.
    const double a0 = 1.0, b0 = 0.2, b1 = -0.1;
    // Both segments must agree at the trendknot. For 2.5 the second intercept is 1 + 0.3 * 2.5 =
    // 1.75, and both lines give 1.5 there: 1 + 0.2 * 2.5 and 1.75 - 0.1 * 2.5.
    const double a1 = a0 + (b0 - b1) * c.knot;
    kn::ColumnVector param(c.mb + 3);
    // The parallel layout inserts the second cohort's intercept right after the first segment's,
    // pushing later entries back by one. Only the first segment's value is given for that cohort;
    // its later segments are expected to keep the same offset of 1.5 - 1.0 = 0.5.
    if (c.mb == 3) {
      param(1) = a0;
      param(2) = 1.5;
      param(3) = a1;
      param(4) = b0;
      param(5) = b1;
      param(6) = b1 - b0;
    } else {
      param(1) = a0;
      param(2) = a1;
      param(3) = b0;
      param(4) = b1;
      param(5) = b1 - b0;
    }
    kn::ColumnVector knots(1);
    knots(1) = c.knot;
    // Predictions and residuals are stored with one row per number of trendknots, so a model with
    // k trendknots uses row k + 1. Here k = 1 fills row 2.
    kn::Matrix pred(2, 12), resid(2, 12);
    kn::Matrix S(12, 12);
    // Each row gets a different weight, so a residual scaled by the wrong row's weight would show
    // up. The scaled residual goes to the resid matrix, while the table's context array receives
    // the plain difference.
    for (int i = 1; i <= 12; ++i) S(i, i) = std::sqrt(i);
    knTable t;
    knCalculatorTwoGroup(*calc_).ResidsComp(1, 10, S, param, knots, pred, resid, t);
    const double shift = c.mb == 3 ? 0.5 : 0.0;
    for (int i = 1; i <= 12; ++i) {
      const double x = (i - 1) % 6;
      const bool second = i > 6;
      // At an observation that equals the trendknot either branch may be used, since the two
      // segments meet there.
      const double f = (x < c.knot ? a0 + b0 * x : a1 + b1 * x) + (second ? shift : 0.0);
      EXPECT_NEAR(pred(2, i), f, 1e-12) << i;
      EXPECT_NEAR(t.GetContextArray(0)[0](i), f, 1e-12);
      const double r = (*calc_->gpmY)(i, 1) - f;
      EXPECT_NEAR(t.GetContextArray(1)[0](i), r, 1e-12);
      EXPECT_NEAR(resid(2, i), std::sqrt(i) * r, 1e-12);
    }
    const kn::Matrix& g = t.GetGraphMatrix();
    ASSERT_EQ(g.Nrows(), c.rows);
    // In the log model the graph carries y and fitted values back on the original scale through
    // exp. The context arrays stay on the log scale, which is why the loop above compares them
    // with f directly.
    auto sc = [&](double v) { return c.log ? std::exp(v) : v; };
    if (c.rows == 14) {
      // Trendknot rows: before the first observation beyond the knot of each
      // block, with the fitted value of the segment that starts there.
      for (int block = 0; block < 2; ++block) {
        // Each block has seven rows. Observations x = 0, 1, 2 come first, so the trendknot 2.5
        // takes the fourth place: rows 4 and 11. Its x is shown as 2.5 + 10 = 12.5.
        const int r = block * 7 + 4;
        EXPECT_DOUBLE_EQ(g(r, 1), 12.5);
        EXPECT_EQ(g(r, 2), -9999.0);
        EXPECT_NEAR(g(r, 3), sc(a1 + b1 * 2.5 + (block == 1 ? shift : 0.0)), 1e-12);
        // A trendknot row has no observation, so its y column holds -9999, but it borrows the
        // standard error of the observation that follows it: number 4 in the first block and
        // number 10 in the second, or 0.04 and 0.10.
        EXPECT_DOUBLE_EQ(g(r, 4), 0.01 * (block * 6 + 4));
      }
    }
    // Observation rows carry x + shift, y and the fitted value.
    EXPECT_DOUBLE_EQ(g(1, 1), 10.0);
    EXPECT_NEAR(g(1, 3), sc(a0), 1e-12);
    // The last row is the second cohort at x = 5, where y is 0.2 * 5 = 1.0 before any exp.
    EXPECT_NEAR(g(c.rows, 2), sc(1.0), 1e-12);
    EXPECT_DOUBLE_EQ(g(c.rows, 1), 15.0);
  }
}

TEST_F(TwoGroupTest, ResidsCompTracesOnlyWithTheDebugSinkOn) {
  Pair p = ReferencePair();
  StackPair(p, 3);
  kn::ColumnVector param(3), knots(0);
  param(1) = 1.0;
  param(2) = 2.0;
  param(3) = 0.1;
  kn::Matrix pred(1, 24), resid(1, 24), S = calc_->gmSqrtW;
  knTable t;
  std::vector<std::string> lines;
  KnDebugSinkSetCapture([&](const std::string& s) { lines.push_back(s); });
  knCalculatorTwoGroup(*calc_).ResidsComp(0, 0, S, param, knots, pred, resid, t);
  // The capture function refers to the local vector of lines, so it is removed as soon as the call
  // has returned and before anything else can write to the sink.
  KnDebugSinkSetCapture(nullptr);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "ResidsComp --------------------------------------------\n");
  EXPECT_EQ(t.GetGraphMatrix().Nrows(), 24);  // k = 0: no trendknot rows
}

// ---- comparison F tests --------------------------------------------------------------

TEST_F(TwoGroupTest, ComparisonFTestDegreesOfFreedomAndDegenerateCases) {
  // The separate fits use 2(2 + 2k) coefficients, so dfd = nTotal - 4 - 4k with nTotal counting
  // both cohorts. The coincident model uses half of them, giving dfn = 2 + 2k; the parallel model
  // has one intercept more and dfn = 1 + 2k. For k = 1 and 20 observations this gives 4 or 3 over
  // 12.
  struct Case {
    const char* name;
    int16_t type, k, nTotal;
    int32_t perms;
    double sse0, sse1, sse2;
    int32_t dfn, dfd;
    double F, perm;
  };
  // F = ((SSE0 - S) / S) dfd / dfn with S = SSE1 + SSE2.
  const Case cases[] = {
      {"coincident k 1", 1, 1, 20, 0, 3.0, 1.0, 1.0, 4, 12, 0.5 * 3.0, 0.0},
      {"parallel k 1", 2, 1, 20, 0, 3.0, 1.0, 1.0, 3, 12, 0.5 * 4.0, 0.0},
      {"n 4, k 1: no denominator df", 1, 1, 8, 9, 3.0, 1.0, 1.0, 4, 0, 0.0, 1.0},
      {"F below the floor counts every data set", 2, 0, 20, 9, 2.0, 1.0, 1.0, 1, 16, 0.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The vectors have one entry more than the number of permutations because entry 1 belongs to
    // the observed data set. With no permutations at all the permutation p-value is reported as 0,
    // not 1.
    Session().SetInt(knSession::NV_PAIRWISE_PERMUTATIONS, c.perms);
    kn::ColumnVector v0(c.perms + 1), v1(c.perms + 1), v2(c.perms + 1);
    // Assigning a scalar fills the whole vector, so observed and permuted data sets share one F
    // value. In the degenerate cases F is 0, and all ten data sets then count as at least as
    // extreme, which gives a p-value of 1.
    v0 = c.sse0;
    v1 = c.sse1;
    v2 = c.sse2;
    knFTest t(0, 0);
    knCalculatorTwoGroup(*calc_).CompFTest(c.type, c.k, c.nTotal, v0, v1, v2, t);
    EXPECT_EQ(t.GetStandardDegFdmNum(0), c.dfn);
    EXPECT_EQ(t.GetDegFdmDenom(), c.dfd);
    EXPECT_NEAR(t.GetFStat(), c.F, 1e-12);
    EXPECT_EQ(t.GetNumPerm(), c.perms + 1);
    EXPECT_DOUBLE_EQ(t.GetPermPVal(), c.perm);
    if (c.F == 0.0) {
      EXPECT_EQ(t.GetFPVal(), 1.0);
    }
  }
}

TEST_F(TwoGroupTest, ComparisonPermutationPValueCountsTheObservedDataSet) {
  Session().SetInt(knSession::NV_PAIRWISE_PERMUTATIONS, 4499);
  kn::ColumnVector v0(4500), v1(4500), v2(4500);
  v0 = 1.0;
  v1 = 0.5;
  v2 = 0.5;
  // All other entries have SSE0 = 0.5 + 0.5, hence F = 0. Only the observed data set reaches its
  // own F, and since it counts itself the p-value is 1/4500 and can never be 0 here.
  v0(1) = 3.0;  // the observed F is the largest
  knFTest t(0, 0);
  knCalculatorTwoGroup(*calc_).CompFTest(2, 1, 30, v0, v1, v2, t);
  EXPECT_DOUBLE_EQ(t.GetPermPVal(), 1.0 / 4500.0);
  // F(3, 22) = ((3 - 1) / 1) 22 / 3; upper tail from scipy.stats.f.sf.
  EXPECT_NEAR(t.GetFStat(), 2.0 * 22.0 / 3.0, 1e-12);
  EXPECT_NEAR(t.GetFPVal(), 1.8194346748158336e-05, 1e-12);
}

TEST_F(TwoGroupTest, SelectionFTestUsesTheBaseColumnsAndTheThreeDfForm) {
  // With three base columns and one trendknot the alternative model has 3 + 2 = 5 coefficients, so
  // dfd is 24 - 5 = 19. Each trendknot adds two degrees of freedom in the standard form and three
  // in the alternative form.
  calc_->gwMBeta = 3;
  calc_->gwNObs = 24;
  kn::ColumnVector v0(5), v1(5);
  v0 = 2.0;
  v1 = 1.0;
  v0(1) = 4.0;
  // The observed F is (4 - 2) / 2 * 19 / 2 = 9.5, and the permuted sets are built to reach the
  // same 9.5 from different sums of squares. This pins down that ties count as at least as
  // extreme.
  v1(1) = 2.0;  // F = 1 * dfd / dfn
  knFTest t(0, 1);
  const double p = knCalculatorTwoGroup(*calc_).FTestComp(0, 1, 0.025, 5, v0, v1, t);
  EXPECT_EQ(t.GetStandardDegFdmNum(0), 2);
  EXPECT_EQ(t.GetDegFdmDenom(), 24 - 5);
  EXPECT_NEAR(t.GetFStat(), 19.0 / 2.0, 1e-12);
  EXPECT_TRUE(t.GetHasAltDegFdm());
  EXPECT_EQ(t.GetStandardDegFdmNum(1), 3);
  EXPECT_NEAR(t.GetAltFStat(), 19.0 / 3.0, 1e-12);
  // scipy.stats.f.sf(9.5, 2, 19) and f.sf(19/3, 3, 19).
  EXPECT_NEAR(t.GetFPVal(), 0.0013810679320049757, 1e-12);
  EXPECT_NEAR(t.GetAltFPVal(), 0.003689890311953249, 1e-12);
  // Permuted F = ((2 - 1) / 1) 19 / 2 ties the observed one: all count.
  EXPECT_DOUBLE_EQ(p, 1.0);
  EXPECT_DOUBLE_EQ(t.GetAlpha(), 0.025);
  knFTest one(0, 1);
  // With only the observed data set there is nothing to compare against, so the returned p-value
  // and the stored level are both 0.
  EXPECT_EQ(knCalculatorTwoGroup(*calc_).FTestComp(0, 1, 0.025, 1, v0, v1, one), 0.0);
  EXPECT_EQ(one.GetAlpha(), 0.0);
  EXPECT_EQ(one.GetNumPerm(), 1);
}

// ---- permutations -----------------------------------------------------------------------

TEST_F(TwoGroupTest, CohortExchangeShuffleKeepsEveryPositionPair) {
  calc_->gwNObs = 20;
  calc_->gpMTState->SetSeed(11);
  kn::ColumnVector e(20);
  // Values equal to their positions make it possible to see where each one came from. The shuffle
  // may swap entry i with entry i + 10 and nothing else, so each residual stays at its own x.
  for (int i = 1; i <= 20; ++i) e(i) = i;
  int exchanged = 0;
  // The shuffles act on the same vector without a reset. There are 50 * 10 = 500 position checks
  // and a fair swap should find about 250 exchanged; the bounds 150 and 350 are wide enough not to
  // depend on the seed.
  for (int rep = 0; rep < 50; ++rep) {
    knCalculatorTwoGroup(*calc_).Shuffle2(e);
    for (int i = 1; i <= 10; ++i) {
      const std::set<double> pair = {e(i), e(i + 10)};
      EXPECT_EQ(pair, (std::set<double>{static_cast<double>(i), static_cast<double>(i + 10)}));
      if (e(i) != i) ++exchanged;
    }
  }
  // About half the positions hold the other cohort's value at any time.
  EXPECT_GT(exchanged, 150);
  EXPECT_LT(exchanged, 350);
}

TEST_F(TwoGroupTest, PermutedDataSetsAreFittedPlusScaledShuffledResiduals) {
  calc_->gwNObs = 6;
  calc_->gpMTState->SetSeed(3);
  calc_->gpmY = std::make_unique<kn::Matrix>(6, 1);
  // The observed column gets values far from any fitted one, so the final check can tell that it
  // survived when the matrix was widened from one column to four.
  for (int i = 1; i <= 6; ++i) (*calc_->gpmY)(i, 1) = 100.0 + i;
  kn::Matrix pred(2, 6), resid(2, 6), T(6, 6);
  for (int i = 1; i <= 6; ++i) {
    pred(2, i) = 10.0 * i;
    resid(2, i) = 0.1 * i;
    T(i, i) = 2.0;
  }
  // This state makes PermuteComp use the exchange between cohorts, which the hand computation
  // below repeats. The scaling matrix T has 2 on its diagonal, so each new response is the fitted
  // value plus twice the shuffled residual.
  calc_->Pair().glCompPermState = 2;
  knCalculatorTwoGroup(*calc_).PermuteComp(1, T, pred, resid, 4);
  const kn::Matrix& Y = *calc_->gpmY;
  ASSERT_EQ(Y.Ncols(), 4);
  // The same draws by hand: the shuffles accumulate.
  MTRandomState rs;
  rs.SetSeed(3);
  std::vector<double> e = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
  // One draw is taken per position pair, three per column, in the same order as in the calculator;
  // an extra or missing draw would shift all later columns. A draw of 0.7 gives 1 + trunc(1.4) = 2
  // and swaps, 0.3 gives 1 and does not. The vector e is not restored between columns.
  for (int j = 2; j <= 4; ++j) {
    for (int i = 0; i < 3; ++i)
      if (static_cast<int>(1.0 + std::trunc(rs.GetRandom() * 2.0)) == 2) std::swap(e[i], e[i + 3]);
    for (int i = 1; i <= 6; ++i) EXPECT_NEAR(Y(i, j), 10.0 * i + 2.0 * e[i - 1], 1e-12) << j;
  }
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(Y(i, 1), 100.0 + i);
}

// ---- the comparison test ---------------------------------------------------------------

TEST_F(TwoGroupTest, IdenticalCohortsGiveNoEvidenceAgainstEitherModel) {
  Pair p = ReferencePair(2000.0);
  // Equal responses and weights make the joint fit as good as two separate ones, so SSE0 - SSE1 -
  // SSE2 is zero apart from rounding. The test expects F to be exactly 0, which relies on the
  // floor applied in CompFTest.
  p.y2 = p.y1;
  p.w2 = p.w1;
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    Session().SetInt(knSession::NV_COMPARISON_TYPE, type);
    LoadPair(p);
    knCalcData d;
    KnNullProgress quiet;
    knCalculatorTwoGroup(*calc_).CompMod(&d, quiet.GetInterface(), 0, 0, nullptr, nullptr, 0, 1);
    ASSERT_EQ(d.GetNumModels(), 3);
    const knFTest& t = ComparisonTest(d);
    EXPECT_EQ(t.GetFStat(), 0.0);
    EXPECT_DOUBLE_EQ(t.GetPermPVal(), 1.0);
    EXPECT_EQ(t.GetAltNumKN(), 1);
    EXPECT_EQ(t.GetNumPerm(), 100);
    // State left for the driver: the second cohort alone.
    EXPECT_EQ(calc_->gwNObs, 12);
    EXPECT_EQ(calc_->gwMBeta, 2);
    EXPECT_EQ(calc_->Pair().glCompPermState, 1);
  }
}

TEST_F(TwoGroupTest, CohortsOffsetByAConstantAreParallelButNotCoincident) {
  Pair p = ReferencePair(2000.0);
  // A pure offset with equal weights would make the parallel model fit exactly as well as separate
  // fits. The small sine term gives the parallel test a real difference to judge, yet one far
  // smaller than the offset of 1.0.
  for (int i = 0; i < 12; ++i) p.y2[i] = p.y1[i] + 1.0 + 0.02 * std::sin(3.1 * i);
  p.w2 = p.w1;
  std::map<int, double> perm;
  for (int type : {0, 1}) {
    Session().SetInt(knSession::NV_COMPARISON_TYPE, type);
    LoadPair(p);
    knCalcData d;
    KnNullProgress quiet;
    knCalculatorTwoGroup(*calc_).CompMod(&d, quiet.GetInterface(), 1, 0, nullptr, nullptr, 0, 1);
    const knFTest& t = ComparisonTest(d);
    // The third argument of CompMod, here 1, is a lower limit for the number of trendknots in the
    // comparison: the larger of it and the selected number is used.
    EXPECT_EQ(t.GetNullNumKN(), std::max<int>(1, d.GetBestFit()));
    EXPECT_DOUBLE_EQ(t.GetAlpha(), 0.05);
    perm[type] = t.GetPermPVal();
    // The record's models: the parallel form names them so.
    EXPECT_EQ(std::string(d.GetModel(0).GetModelWord(0).GetCString()), type == 1 ? "Identical" : "Parallel");
  }
  EXPECT_LT(perm[1], 0.05);  // coincidence rejected
  EXPECT_GT(perm[0], 0.05);  // parallelism kept
}

TEST_F(TwoGroupTest, JointModelSSEOfTheComparisonMatchesTheReference) {
  // The same pair at x = 1990.. : the fit runs on x shifted by 1990.
  const std::vector<ReferenceCase> ref = LoadReference();
  // Without permutations the comparison test still counts the observed data set, hence one data
  // set and a p-value of 0 in the checks below.
  Session().SetInt(knSession::NV_PAIRWISE_PERMUTATIONS, 0);
  for (const ReferenceCase& rc : ref) {
    SCOPED_TRACE(rc.type + " k " + std::to_string(rc.k));
    Session().SetInt(knSession::NV_COMPARISON_TYPE, rc.type == "parallel" ? 0 : 1);
    LoadPair(ReferencePair(1990.0));
    knCalcData d;
    KnNullProgress quiet;
    knCalculatorTwoGroup(*calc_).CompMod(&d, quiet.GetInterface(), 0, 0, nullptr, nullptr, 0, 1);
    const knTable& t = d.GetModel(rc.k);
    EXPECT_NEAR(t.GetSSE(), rc.sse, 1e-9 * rc.sse);
    // The reference trendknots are on the shifted scale, so 1990 is added back. The sum of squares
    // needs no such change because shifting x does not alter the fit.
    for (int j = 0; j < rc.k; ++j) EXPECT_NEAR(t.GetTrendknot(j).GetValue(), 1990.0 + rc.knots[j], 1e-9);
    EXPECT_EQ(t.GetGraphMatrix().Nrows(), 24 + 2 * rc.k);  // half-year knots lie between years
    EXPECT_EQ(ComparisonTest(d).GetNumPerm(), 1);
    EXPECT_EQ(ComparisonTest(d).GetPermPVal(), 0.0);
  }
}

TEST_F(TwoGroupTest, Issue20SelectionUsesEachMethodsOwnCriterionAndNeverLeavesMinusOne) {
  // A clear trendknot: every criterion prefers one trendknot to none.
  const Pair p = ReferencePair(2000.0);
  struct Case {
    int32_t method;
    int32_t criterion;  // BIC type read from the tables
  };
  const Case cases[] = {{knSession::SEL_BIC, 0},
                        {knSession::SEL_MBIC, 3},
                        {knSession::SEL_BIC3, 1},
                        {knSession::SEL_DATA_DEPENDENT, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    // The comparison type stays parallel, so the cases differ only in the selection method.
    // Selecting by a criterion involves no permutation tests, which leaves the comparison as the
    // single F test in the record.
    Session().SetInt(knSession::NV_MODEL_SELECTION, c.method);
    Session().SetInt(knSession::NV_COMPARISON_TYPE, 0);
    LoadPair(p);
    knCalcData d;
    KnNullProgress quiet;
    knCalculatorTwoGroup(*calc_).CompMod(&d, quiet.GetInterface(), 0, 0, nullptr, nullptr, 0, 1);
    // The test repeats the selection from the stored values. The strict comparison keeps the
    // smaller model on a tie.
    int best = 0;
    for (int i = 1; i < d.GetNumModels(); ++i)
      if (d.GetModel(i).GetBICValue(c.criterion) < d.GetModel(best).GetBICValue(c.criterion)) best = i;
    EXPECT_EQ(d.GetBestFit(), best);
    EXPECT_GE(d.GetBestFit(), 1);
    EXPECT_EQ(d.GetNumFTests(), 1);  // the comparison test only
  }
}

TEST_F(TwoGroupTest, PermutationSelectionWritesOneTestPerStepWithSplitLevels) {
  Session().SetInt(knSession::NV_MODEL_SELECTION, knSession::SEL_PERMUTATION);
  Session().SetInt(knSession::NV_MAX_KNOTS, 2);
  LoadPair(ReferencePair(2000.0));
  knCalcData d;
  KnNullProgress quiet;
  knCalculatorTwoGroup(*calc_).CompMod(&d, quiet.GetInterface(), 0, 0, nullptr, nullptr, 0, 1);
  // Selection starts by testing 0 against 2 trendknots and goes on from the outcome, so the record
  // holds one or two selection tests plus the comparison. The overall level 0.05 is split, which
  // gives 0.025 for the first step.
  ASSERT_GE(d.GetNumFTests(), 2);
  ASSERT_LE(d.GetNumFTests(), 3);
  const knFTest& first = d.GetFTest(0);
  EXPECT_EQ(first.GetNullNumKN(), 0);
  EXPECT_EQ(first.GetAltNumKN(), 2);
  EXPECT_DOUBLE_EQ(first.GetAlpha(), 0.05 / 2.0);
  EXPECT_EQ(first.GetNumPerm(), 20);
  EXPECT_GE(d.GetBestFit(), 0);
  EXPECT_LE(d.GetBestFit(), 2);
  // Same seed, same data: the same selection and comparison.
  knCalcData again;
  // The pair is loaded again because the first run changed the calculator's data. The generator is
  // not reset here, so equal p-values mean that CompMod does not simply continue the random stream
  // of the previous run.
  LoadPair(ReferencePair(2000.0));
  knCalculatorTwoGroup(*calc_).CompMod(&again, quiet.GetInterface(), 0, 0, nullptr, nullptr, 0, 1);
  EXPECT_EQ(again.GetBestFit(), d.GetBestFit());
  EXPECT_EQ(again.GetFTest(0).GetPermPVal(), first.GetPermPVal());
}

TEST_F(TwoGroupTest, SelectionAndComparisonTestAgreeWithAnIndependentComputation) {
  // numpy/scipy outside the project: the selection's permutation tests from
  // seed 7, then the exchange permutations of the comparison on the same
  // stream, every data set fitted jointly and per cohort by brute force.
  struct Block {
    std::vector<std::vector<double>> seltests;  // k0 k1 F p
    int best = -1;
    std::vector<double> comparison;  // dfn dfd F pF PermPVal
  };
  std::map<std::string, Block> ref;
  {
    // "type <name>", then its "seltest", "best" and "comparison" lines.
    std::string type;
    for (const tktest::RefLine& line :
         tktest::ReadRefLines(std::string(TK_TEST_DATA_DIR) + "/comparison_reference.txt")) {
      const std::string& key = line.Tag();
      if (key == "type") {
        // The lines that follow belong to this name until the next "type" line, so the order of
        // lines in the file matters. Numbers(1) and Int(1) skip the leading keyword.
        type = line.Text(1);
      } else if (key == "seltest") {
        ref[type].seltests.push_back(line.Numbers(1));
      } else if (key == "best") {
        ref[type].best = line.Int(1);
      } else if (key == "comparison") {
        ref[type].comparison = line.Numbers(1);
      }
    }
  }
  ASSERT_EQ(ref.size(), 2u);
  Session().SetInt(knSession::NV_MODEL_SELECTION, knSession::SEL_PERMUTATION);
  Session().SetInt(knSession::NV_NUM_PERMUTATIONS, 99);
  for (const auto& [type, r] : ref) {
    SCOPED_TRACE(type);
    Session().SetInt(knSession::NV_COMPARISON_TYPE, type == "parallel" ? 0 : 1);
    LoadPair(ReferencePair(2000.0));
    knCalcData d;
    KnNullProgress quiet;
    knCalculatorTwoGroup(*calc_).CompMod(&d, quiet.GetInterface(), 0, 0, nullptr, nullptr, 0, 1);
    // The number of selection steps is part of the reference: one test too many or too few would
    // also shift the random stream for the comparison permutations.
    ASSERT_EQ(d.GetNumFTests(), static_cast<int>(r.seltests.size()) + 1);
    for (size_t t = 0; t < r.seltests.size(); ++t) {
      SCOPED_TRACE(t);
      const knFTest& f = d.GetFTest(static_cast<int>(t));
      EXPECT_EQ(f.GetNullNumKN(), static_cast<int>(r.seltests[t][0]));
      EXPECT_EQ(f.GetAltNumKN(), static_cast<int>(r.seltests[t][1]));
      EXPECT_NEAR(f.GetFStat(), r.seltests[t][2], 1e-9 * r.seltests[t][2]);
      // The p-value is a count out of 100 data sets, so it is compared exactly. F and its tail
      // probability come from different numerical routines and get a tolerance.
      EXPECT_EQ(f.GetPermPVal(), r.seltests[t][3]);
      EXPECT_EQ(f.GetNumPerm(), 100);
    }
    EXPECT_EQ(d.GetBestFit(), r.best);
    const knFTest& c = ComparisonTest(d);
    EXPECT_EQ(c.GetNullNumKN(), r.best);
    EXPECT_EQ(c.GetStandardDegFdmNum(0), static_cast<int32_t>(r.comparison[0]));
    EXPECT_EQ(c.GetDegFdmDenom(), static_cast<int32_t>(r.comparison[1]));
    EXPECT_NEAR(c.GetFStat(), r.comparison[2], 1e-9 * r.comparison[2]);
    EXPECT_NEAR(c.GetFPVal(), r.comparison[3], 1e-9);
    EXPECT_EQ(c.GetPermPVal(), r.comparison[4]);
    EXPECT_EQ(c.GetNumPerm(), 100);
  }
}

TEST_F(TwoGroupTest, Issue20VarianceCovarianceInputIsRefusedClearly) {
  // This setting asks for variance-covariance input. The refusal has to come before any model is
  // stored, so the record must still be empty after the exception.
  Session().SetInt(knSession::NV_AUTOCORRELATION, 3);
  LoadPair(ReferencePair());
  knCalcData d;
  KnNullProgress quiet;
  try {
    knCalculatorTwoGroup(*calc_).CompMod(&d, quiet.GetInterface(), 0, 0, nullptr, nullptr, 0, 1);
    FAIL() << "no exception";
  } catch (const KnException& e) {
    EXPECT_NE(std::string(e.GetErrorMessage()).find("variance-covariance"), std::string::npos);
  }
  EXPECT_EQ(d.GetNumModels(), 0);
}

TEST_F(TwoGroupTest, Issue20ExcludedPointsLandInTheirOwnCohortsBlock) {
  knSession& s = Session();
  s.SetBool(knSession::NV_HAS_EXCLUDED_POINTS, true);
  s.SetInt(knSession::NV_PAIRWISE_PERMUTATIONS, 0);
  auto point = [](const char* x, const char* y) {
    ExcludedDataPointValue v;
    v.xValue = x;
    v.yValue = y;
    v.thirdValue = "0.5";
    return v;
  };
  KnVector<ExcludedDataPointValue> g0, g1;
  // An entry whose x is not a number must be left out. The first cohort therefore gets two extra
  // rows from three entries, and the total grows by three, not four.
  g0.AddElement(point("invalid", "0"));
  // Quarter-year positions can coincide neither with the yearly observations nor with the
  // half-year trendknots, so each excluded point needs a row of its own.
  g0.AddElement(point("2003.25", "7"));
  g0.AddElement(point("2005.25", "8"));
  g1.AddElement(point("2001.75", "9"));
  s.AddExcludedDataPointValueVector(g0);
  s.AddExcludedDataPointValueVector(g1);
  LoadPair(ReferencePair(2000.0));
  knCalcData d;
  KnNullProgress quiet;
  knCalculatorTwoGroup(*calc_).CompMod(&d, quiet.GetInterface(), 0, 0, nullptr, nullptr, 0, 1);
  for (int m = 0; m < d.GetNumModels(); ++m) {
    SCOPED_TRACE(m);
    const kn::Matrix& g = d.GetModel(m).GetGraphMatrix();
    const int base = 24 + 2 * m;  // this model's rows before the insertions
    ASSERT_EQ(g.Nrows(), base + 3);
    // With one trendknot the graph has 26 rows before insertion. The first block then takes 13 + 2
    // = 15 and the second 13 + 1 = 14 of the 29 rows. Each block must be sorted by x for itself,
    // as x starts again at the second cohort.
    const int h = base / 2 + 2;   // the first block with its two points
    std::vector<double> first, second;
    for (int r = 1; r <= h; ++r) first.push_back(g(r, 1));
    for (int r = h + 1; r <= g.Nrows(); ++r) second.push_back(g(r, 1));
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end()));
    EXPECT_TRUE(std::is_sorted(second.begin(), second.end()));
    EXPECT_NE(std::find(first.begin(), first.end(), 2003.25), first.end());
    EXPECT_NE(std::find(first.begin(), first.end(), 2005.25), first.end());
    EXPECT_NE(std::find(second.begin(), second.end(), 2001.75), second.end());
  }
}

TEST_F(TwoGroupTest, HudsonsEarlyStoppingComparisonRefuses) {
  knCalcData d;
  KnNullProgress quiet;
  try {
    knCalculatorTwoGroup(*calc_).CompModESR(&d, quiet.GetInterface(), 0, 0);
    FAIL() << "no exception";
  } catch (const KnException& e) {
    EXPECT_NE(std::string(e.GetErrorMessage()).find("not supported"), std::string::npos);
  }
}

TEST_F(TwoGroupTest, EmpiricalQuantileVariantSelectsAndTestsAsTheFullComparison) {
  LoadPair(ReferencePair(2000.0));
  Session().SetInt(knSession::NV_MODEL_SELECTION, knSession::SEL_PERMUTATION);
  KnNullProgress quiet;
  knCalcData full, variant;
  calc_->gpMTState->SetSeed(5);
  knCalculatorTwoGroup(*calc_).CompMod(&full, quiet.GetInterface(), 0, 0, nullptr, nullptr, 0, 1);
  // Both the pair and the generator are put back to the same starting point, as the first run
  // changes both. Only then can the two variants be expected to write equal F tests.
  LoadPair(ReferencePair(2000.0));
  calc_->gpMTState->SetSeed(5);
  knCalculatorTwoGroup(*calc_).CompModForEmpQ(&variant, quiet.GetInterface(), 0, 0, nullptr, nullptr);
  EXPECT_EQ(variant.GetBestFit(), full.GetBestFit());
  ASSERT_EQ(variant.GetNumFTests(), full.GetNumFTests());
  for (int i = 0; i < full.GetNumFTests(); ++i) EXPECT_TRUE(variant.GetFTest(i) == full.GetFTest(i)) << i;
}

// ---- per-group fits ------------------------------------------------------------------

TEST_F(TwoGroupTest, GroupFitsGiveOneModelPerComparisonModelAndNoSelection) {
  for (int32_t method : {knSession::SEL_BIC, knSession::SEL_WBIC}) {
    SCOPED_TRACE(method);
    Session().SetInt(knSession::NV_MODEL_SELECTION, method);
    // The cohort is set up inside the loop because the call leaves the x column shifted to start
    // at 0, and the second method would otherwise start from shifted data.
    const Pair p = ReferencePair(1990.0);
    SetCohort(p.x, {p.y1}, p.w1);
    auto record = std::make_unique<knCalcData>();
    // The raw pointer is taken before release() empties the unique_ptr. The record then passes to
    // the holder, and the test reads it through this pointer while the holder is alive.
    knCalcData* g = record.get();
    knCalcDataHandler holder(0);
    knCalculatorTwoGroup(*calc_).SelModTwoGroup(record.release(), 0, 0, &holder);
    ASSERT_EQ(holder.GetCalcData(0), g);
    ASSERT_EQ(g->GetNumModels(), 3);
    // The group fits only supply one model per number of trendknots to the comparison; no model is
    // chosen among them, so the best fit keeps the value -1.
    EXPECT_EQ(g->GetBestFit(), -1);
    for (int m = 0; m < 3; ++m) {
      const knTable& t = g->GetModel(m);
      EXPECT_EQ(std::string(t.GetAAPCMethodName().GetCString()), "EmpCDFQuantile");
      EXPECT_EQ(t.GetNumTrendknots(), static_cast<uint32_t>(m));
      EXPECT_EQ(t.GetContextArray(0)[0].Nrows(), 12);
      if (method == knSession::SEL_WBIC)
        EXPECT_NE(t.GetBICValue(2), 0.0);
      else
        EXPECT_EQ(t.GetBICValue(2), 0.0);
    }
    // The x column stays shifted for the pair's second cohort.
    EXPECT_EQ((*calc_->gpmX)(1, 2), 0.0);
  }
}

// ---- the driver ----------------------------------------------------------------------

class TwoGroupDriverTest : public TwoGroupTest {
 protected:
  // Six cohorts in two blocks of three; cohort c offset by 0.3 c.
  void SetUpRun(int32_t cohorts, int32_t block) {
    knSession& s = Session();
    s.SetInt(knSession::NV_ADVANCED_ANALYSIS, 1);
    s.SetInt(knSession::NV_PAIRWISE_PERMUTATIONS, 19);
    knCombos& combos = handler_->GetCombosToUpdate();
    combos.Reset(0);
    for (int32_t c = 0; c < cohorts; ++c) combos.AddCombination(KnVector<int32_t>());
    // Pairs are formed within each block only, in ascending order. Six cohorts in blocks of three
    // give 2 * 3 = 6 pairs. The cohort count must be a multiple of the block size, or the last
    // block would name cohorts that do not exist.
    for (int32_t start = 0; start < cohorts; start += block)
      for (int32_t a = start; a < start + block; ++a)
        for (int32_t b = a + 1; b < start + block; ++b) {
          KnVector<int32_t> pr;
          pr.AddElement(a);
          pr.AddElement(b);
          combos.AddComparison(pr);
        }
    const Pair p = ReferencePair(1995.0);
    std::vector<kn::Matrix> X, Y, SE;
    std::vector<kn::ColumnVector> W;
    for (int32_t c = 0; c < cohorts; ++c) {
      kn::Matrix x(12, 2), y(12, 1), se(12, 1);
      for (int i = 1; i <= 12; ++i) {
        x(i, 1) = 1.0;
        x(i, 2) = p.x[i - 1];
        // Besides the offset each cohort gets its own small disturbance, so the pairs are not
        // exact shifts of one another.
        y(i, 1) = p.y1[i - 1] + 0.3 * c + 0.01 * std::sin(c + i);
        se(i, 1) = 0.1;
      }
      X.push_back(x);
      Y.push_back(y);
      SE.push_back(se);
      W.push_back(Vec(p.w1));
    }
    knCalculatorTwoGroup(*calc_).SetTwoGroupMatrices(cohorts, 12, X, Y, W, SE);
    selectedK_ = kn::ColumnVector(cohorts);
    for (int32_t c = 1; c <= cohorts; ++c) selectedK_(c) = c % 2;
    for (int32_t c = 0; c < cohorts; ++c) valid_.AddElement(true);
    // Stores a copy of each finished comparison, so the tests can inspect the records after the
    // run. The callback appends, and a test that runs the driver twice has to clear the list in
    // between.
    calc_->Pair().gfnWriteComparison = [this](const knCalcData& d) { written_.push_back(d); };
  }

  kn::ColumnVector selectedK_;
  KnVector<bool> valid_;
  std::vector<knCalcData> written_;
};

TEST_F(TwoGroupDriverTest, ComparesEveryListedPairInOrderAndEndsTheProgress) {
  SetUpRun(6, 3);
  // Marking cohort 4 as invalid must affect just the pairs that contain it, {3, 4} and {4, 5}.
  // They still produce a record, so the output keeps one entry per listed pair in the listed
  // order.
  valid_.GetElement(4) = false;
  knMultiProgressTracker tracker(6);
  knCalculatorTwoGroup(*calc_).TwoGroupComp(KnString(), &tracker, selectedK_, valid_);
  const int32_t expected[][2] = {{0, 1}, {0, 2}, {1, 2}, {3, 4}, {3, 5}, {4, 5}};
  ASSERT_EQ(written_.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const knCalcData& d = written_[i];
    EXPECT_TRUE(d.IsCohortComparison());
    const bool bad = expected[i][0] == 4 || expected[i][1] == 4;
    EXPECT_EQ(d.GetIsThisAGoodCohort(), !bad);
    if (bad) {
      // A pair that cannot be compared gets a single placeholder model with a row for each
      // observation of both cohorts, 2 * 12 = 24. Row 13 starts the second cohort at the unshifted
      // x 1995, and the fitted column holds -1e30 in place of a value.
      ASSERT_EQ(d.GetNumModels(), 1);
      const kn::Matrix& g = d.GetModel(0).GetGraphMatrix();
      EXPECT_EQ(g.Nrows(), 24);
      EXPECT_EQ(g(1, 3), -1e30);
      EXPECT_EQ(g(13, 1), 1995.0);
      EXPECT_EQ(std::string(d.GetCohortBadDescriptionRaw().GetCString()),
                "One or more of the comparison cohorts is invalid.");
      EXPECT_EQ(d.GetNumFTests(), 0);
    } else {
      EXPECT_EQ(d.GetNumModels(), 3);
      // K = the larger of the two cohorts' selected numbers (c % 2).
      const int K = std::max(expected[i][0] % 2, expected[i][1] % 2);
      EXPECT_EQ(d.GetFTest(d.GetNumFTests() - 1).GetNullNumKN(), std::max<int>(K, d.GetBestFit()));
    }
  }
  EXPECT_EQ(tracker.GetPosition(), (6 + 6) * 1000);
  EXPECT_TRUE(tracker.ShowSubProgress());
}

TEST_F(TwoGroupDriverTest, Issue20PairsAfterACancelGetTheirOwnPlaceholders) {
  SetUpRun(3, 3);
  knMultiProgressTracker tracker(3);
  int calls = 0;
  // This replaces the callback installed by SetUpRun, so it has to store the records itself.
  // Cancelling from inside the first write makes the first pair complete and leaves the other two
  // to be handled after the cancel.
  calc_->Pair().gfnWriteComparison = [&](const knCalcData& d) {
    written_.push_back(d);
    if (++calls == 1) tracker.SetIsCancelled(true);
  };
  knCalculatorTwoGroup(*calc_).TwoGroupComp(KnString(), &tracker, selectedK_, valid_);
  ASSERT_EQ(written_.size(), 3u);
  EXPECT_TRUE(written_[0].GetIsThisAGoodCohort());
  // The remaining pairs are still written, flagged as bad and without F tests. Each must have a
  // placeholder of its own and not carry over results from the pair finished before.
  for (int i = 1; i < 3; ++i) {
    EXPECT_FALSE(written_[i].GetIsThisAGoodCohort());
    EXPECT_EQ(written_[i].GetNumFTests(), 0);
    EXPECT_EQ(written_[i].GetModel(0).GetGraphMatrix().Nrows(), 24);
  }
}

TEST_F(TwoGroupDriverTest, TooFewCohortsRaise) {
  std::vector<kn::Matrix> X(1, kn::Matrix(12, 2)), Y(1, kn::Matrix(12, 1)), SE(1, kn::Matrix(12, 1));
  std::vector<kn::ColumnVector> W(1, kn::ColumnVector(12));
  // One cohort leaves no pair to form. The driver is expected to raise before it needs a progress
  // tracker, for which a null pointer is passed.
  knCalculatorTwoGroup(*calc_).SetTwoGroupMatrices(1, 12, X, Y, W, SE);
  KnVector<bool> valid;
  valid.AddElement(true);
  try {
    knCalculatorTwoGroup(*calc_).TwoGroupComp(KnString(), nullptr, kn::ColumnVector(1), valid);
    FAIL() << "no exception";
  } catch (const KnException& e) {
    EXPECT_EQ(std::string(e.GetErrorMessage()), "Not enough byGroups to compare.");
  }
}

TEST_F(TwoGroupDriverTest, Issue20GroupFitsCoverTheComparisonsRangeAndReuseEqualsRefitting) {
  knSession& s = Session();
  s.SetInt(knSession::NV_CI_METHOD, knSession::CI_EMPIRICAL_QUANTILE);
  // Varying counts would lower maxK for 12 observations with these gaps.
  s.SetBool(knSession::NV_VARYING_OBS, true);
  s.SetInt(knSession::NV_UNEVEN_OBS_ACTION, 1);
  s.SetInt(knSession::NV_MIN_OBS_BETWEEN, 7);
  s.SetInt(knSession::NV_MIN_OBS_END, 2);
  SetUpRun(3, 3);
  std::vector<std::vector<kn::Matrix>> runs(2);
  for (int run = 0; run < 2; ++run) {
    // The first run may reuse a cohort's group fit in later pairs and the second fits it anew each
    // time. Cohort data are loaded only once, so the second run also shows that the first left
    // them intact.
    calc_->Pair().gbCacheGroupFits = run == 0;
    // An empty interval step keeps the comparison of the two runs to the fits themselves.
    calc_->SetIntervalDispatch([](knTable&, const knCalculator::IntervalRequest&) {});
    calc_->Pair().gfnGroupFits = [&](int32_t, int32_t, const knCalcData& g1, const knCalcData& g2) {
      // A failed ASSERT returns only from this callback, not from the test, so the driver carries
      // on with the next pair. The size check after both runs catches matrices that were not
      // collected.
      ASSERT_EQ(g1.GetNumModels(), 3);
      ASSERT_EQ(g2.GetNumModels(), 3);
      for (const knCalcData* g : {&g1, &g2})
        for (int m = 0; m < 3; ++m) {
          // Keeps the graph and the fitted values of each model: 3 pairs, 2 cohorts, 3 models and
          // 2 matrices make 36 entries per run, collected in the same order so that they can be
          // compared by index.
          runs[run].push_back(g->GetModel(m).GetGraphMatrix());
          runs[run].push_back(kn::Matrix(g->GetModel(m).GetContextArray(0)[0]));
        }
    };
    written_.clear();
    knCalculatorTwoGroup(*calc_).TwoGroupComp(KnString(), nullptr, selectedK_, valid_);
    ASSERT_EQ(written_.size(), 3u);
  }
  // Equal lengths are required before indexing both lists. The entries are compared exactly,
  // because a reused fit must be identical to a fresh one and not just close to it.
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (size_t i = 0; i < runs[0].size(); ++i) EXPECT_TRUE(runs[0][i] == runs[1][i]) << i;
}

}  // namespace
