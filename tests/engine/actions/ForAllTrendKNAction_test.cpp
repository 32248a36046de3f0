/*
 * Checks the numerical parts of ForAllTrendKNAction one by one, from listing trendknot placements
 * and inverting matrices to criteria, the grid search, confidence limits, parameter tests and the
 * design matrix. Expected values come from brute force, closed formulas or a reference file. For
 * the search, ActionSearch plays the caller: it builds the design and weights, then the cross
 * products, and passes them to findTheBestTau, so the products must be recomputed when the
 * responses change. Other tests fill a result record by hand and call a single function on it.
 */
#include "engine/actions/ForAllTrendKNAction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "core/KnNullProgress.h"
#include "support/ReferenceFile.h"
#include "support/SearchProblems.h"
#include "support/TkTestSupport.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();

// Shifts from the zero-based std::vector to the one-based kn::ColumnVector.
kn::ColumnVector Vec(const std::vector<double>& v) {
  kn::ColumnVector c(static_cast<int32_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) c(static_cast<int32_t>(i) + 1) = v[i];
  return c;
}

// Collects the placements in the order findFirstT and findNextT produce them. T is advanced in
// place, so its positions are copied before the next step. If findFirstT finds no admissible
// placement, the result is empty.
std::vector<std::vector<int32_t> > Enumerate(int32_t k, const kn::ColumnVector& nextIn) {
  kn::ColumnVector T(k), next = nextIn;
  std::vector<std::vector<int32_t> > all;
  bool more = ForAllTrendKNAction::findFirstT(T, next);
  while (more) {
    std::vector<int32_t> t;
    for (int32_t j = 1; j <= k; ++j) t.push_back(static_cast<int32_t>(T(j)));
    all.push_back(t);
    more = ForAllTrendKNAction::findNextT(T, next);
  }
  return all;
}

// ---- Enumeration -------------------------------------------------------------

TEST(ForAllTrendKNActionEnumeration, VisitsEveryIncreasingPlacementInLexicographicOrder) {
  kn::ColumnVector next(8);
  // next(g) is the smallest position allowed after g. With g + 1 the sole demand is that positions
  // differ, which leaves 8 * 7 * 6 / 6 = 56 triples.
  for (int32_t g = 1; g <= 8; ++g) next(g) = g + 1;
  const auto all = Enumerate(3, next);
  ASSERT_EQ(all.size(), 56u);
  // Strict order between neighbours proves both the sequence and the absence of duplicates.
  for (size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1], all[i]);
  EXPECT_EQ(all.front(), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(all.back(), (std::vector<int32_t>{6, 7, 8}));
}

// Spacing rules as the grid builds them (next non-decreasing, possibly past
// the end): the enumeration is the brute-force admissible set in order, and
// the search kernel counts the same placements.
TEST(ForAllTrendKNActionEnumeration, MatchesBruteForceUnderSpacingRules) {
  struct Rule {
    int32_t G, k, step, block;
  };
  // The last rule has no solution: with next(g) = g + 3 the tightest triple is 1, 4, 7 on a grid
  // of 6, so both methods must report an empty set.
  for (const Rule& r : {Rule{10, 2, 3, 1}, Rule{12, 3, 2, 1}, Rule{13, 3, 4, 2}, Rule{9, 4, 2, 1}, Rule{6, 3, 3, 1}}) {
    SCOPED_TRACE(r.G * 100 + r.k * 10 + r.step);
    kn::ColumnVector next(r.G);
    std::vector<double> nextv;
    for (int32_t g = 1; g <= r.G; ++g) {
      // Points of one block share their next value. With block 1 and step 3 this is g + 3; with
      // block 2 and step 4, g = 1 and 2 give 5, and g = 3 and 4 give 7. Near the end of the grid
      // the value exceeds G, which means nothing can follow.
      next(g) = ((g - 1) / r.block + 1) * r.block + r.step - (r.block - 1);
      nextv.push_back(next(g));
    }
    std::vector<std::vector<int32_t> > brute;
    std::vector<int32_t> t(r.k);
    // Lexicographic brute force over all k-subsets.
    std::vector<int32_t> idx(r.k);
    for (int32_t i = 0; i < r.k; ++i) idx[i] = i + 1;
    for (;;) {
      bool ok = true;
      for (int32_t i = 1; i < r.k; ++i)
        if (idx[i] < next(idx[i - 1])) ok = false;
      if (ok) brute.push_back(idx);
      // Steps to the next subset like an odometer: find the last position not yet at its limit,
      // raise it, and restart those after it as closely as possible. With G = 10 and k = 2, (1,
      // 10) becomes (2, 3). When even the first position is at its limit, the loop ends.
      int32_t i = r.k - 1;
      while (i >= 0 && idx[i] == r.G - r.k + i + 1) --i;
      if (i < 0) break;
      ++idx[i];
      for (int32_t j = i + 1; j < r.k; ++j) idx[j] = idx[j - 1] + 1;
    }
    EXPECT_EQ(Enumerate(r.k, next), brute);
    // The search kernel counts without listing, so this ties its count to the enumeration.
    EXPECT_EQ(BestLocationSearchKernel::CountPlacements(nextv.data(), r.G, r.k), static_cast<int64_t>(brute.size()));
  }
}

// ---- Invert --------------------------------------------------------------------

TEST(ForAllTrendKNActionInvert, AgreesWithADirectInverseOnAPositiveDefiniteMatrix) {
  const int32_t n = 5;
  kn::Matrix M(n, n);
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= n; ++j) M(i, j) = std::sin(1.0 + i * 0.7 + j * 1.3) + (i == j ? 3.0 : 0.0);
  // M.t() * M is symmetric, and positive definite as long as M is nonsingular; the 3 added to the
  // diagonal of M helps with that.
  const kn::Matrix A = M.t() * M;
  kn::SymmetricMatrix S = kn::SymmetricMatrix::FromLower(A), Ainv;
  int16_t pivots = 0;
  ASSERT_TRUE(ForAllTrendKNAction::Invert(n, S, Ainv, pivots));
  EXPECT_EQ(pivots, n);
  const kn::Matrix direct = kn::Inverse(A);
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= n; ++j) EXPECT_NEAR(Ainv(i, j), direct(i, j), 1e-12 * std::fabs(direct(i, i)));
}

TEST(ForAllTrendKNActionInvert, DropsAZeroDiagonalAndRefusesAnIndefiniteMatrix) {
  // Row and column 2 are left at zero. Invert must still succeed, count two pivots instead of
  // three and return zeros there, so a parameter without information drops out and the others are
  // still solved.
  kn::SymmetricMatrix A(3), Ainv;
  A(1, 1) = 4.0;
  A(3, 3) = 2.0;
  A(3, 1) = 1.0;
  int16_t pivots = 0;
  ASSERT_TRUE(ForAllTrendKNAction::Invert(3, A, Ainv, pivots));
  EXPECT_EQ(pivots, 2);
  for (int32_t j = 1; j <= 3; ++j) EXPECT_EQ(Ainv(2, j), 0.0);
  // The kept 2 x 2 block [[4, 1], [1, 2]] has inverse [[2, -1], [-1, 4]] / 7.
  EXPECT_NEAR(Ainv(1, 1), 2.0 / 7.0, 1e-15);
  EXPECT_NEAR(Ainv(1, 3), -1.0 / 7.0, 1e-15);
  EXPECT_NEAR(Ainv(3, 3), 4.0 / 7.0, 1e-15);

  kn::SymmetricMatrix B(2);
  B(1, 1) = 1.0;
  B(2, 2) = 1.0;
  B(2, 1) = 2.0;  // eigenvalues 3 and -1
  // Eliminating the first pivot leaves 1 - 2 * 2 = -3 on the diagonal. A negative pivot is
  // refused, whereas a zero one is dropped as above.
  EXPECT_FALSE(ForAllTrendKNAction::Invert(2, B, Ainv, pivots));
}

// ---- Criteria ---------------------------------------------------------------

BasicTrendKNResults Fit(double sse, int32_t k, int32_t P) {
  BasicTrendKNResults f;
  f.dRSS = sse;
  f.lKNNum = k;
  f.lNumParam = P;
  return f;
}

TEST(ForAllTrendKNActionCriteria, PenaltiesDifferAsTheirParameterCounts) {
  const int32_t n = 25;
  const double ln = std::log(25.0);
  for (int32_t k = 0; k <= 3; ++k) {
    const BasicTrendKNResults f = Fit(0.8, k, 2 * k + 2);
    const double bic = ForAllTrendKNAction::getBIC(f, n);
    EXPECT_NEAR(bic, std::log(0.8 / 25.0) + (2 * k + 2) * ln / 25.0, 1e-14);
    // BIC3 charges one more parameter per trendknot: for k = 2 it counts 8 instead of 6, which
    // adds 2 ln(25) / 25, about 0.258.
    EXPECT_NEAR(ForAllTrendKNAction::getBIC3(f, n) - bic, k * ln / 25.0, 1e-14);
    // The last argument moves the penalty between the two: WBIC1 at weight 0 is BIC, and WBIC2 at
    // weight 1 is BIC3.
    EXPECT_NEAR(ForAllTrendKNAction::getWBIC1(f, n, 0.0), bic, 1e-14);
    EXPECT_NEAR(ForAllTrendKNAction::getWBIC2(f, n, 1.0), ForAllTrendKNAction::getBIC3(f, n), 1e-14);
    // MIC counts one parameter fewer than BIC and also divides the SSE by n - m. For k = 3, m is 7
    // and the divisor is 18.
    const int32_t m = 2 * k + 1;
    EXPECT_NEAR(ForAllTrendKNAction::getMIC(f, n),
                std::log(0.8 / (n - m)) + 0.299 * m * std::pow(ln, 2.1) / n, 1e-14);
  }
}

TEST(ForAllTrendKNActionCriteria, ModifiedBICFollowsItsFormula) {
  BasicTrendKNResults f = Fit(0.5, 1, 4);
  // A diagonal matrix keeps the determinant easy to check: 2 * 3 * 5 = 30, the value inside the
  // third logarithm below.
  f.mXtWX.ReSize(3, 3);
  f.mXtWX(1, 1) = 2.0;
  f.mXtWX(2, 2) = 3.0;
  f.mXtWX(3, 3) = 5.0;
  const int32_t n = 20;
  // a = (20 - 1 - 3) / 2 = 8, lnGamma(8) = ln(5040).
  const double expected = std::log(0.5 / 20) + 2.0 * std::log(20.0) / 20 + std::log(30.0) / 20 -
                          2.0 * std::log(5040.0) / 20 - 4.0 * std::log(0.5) / 20;
  EXPECT_NEAR(ForAllTrendKNAction::getModifiedBIC(f, n), expected, 1e-12);
}

TEST(ForAllTrendKNActionCriteria, ExactFitGivesMinusInfinityAndNaNGivesPlusInfinity) {
  for (double sse : {0.0, -1e-12, std::nan(""), kInf}) {
    SCOPED_TRACE(sse);
    BasicTrendKNResults f = Fit(sse, 1, 4);
    f.mXtWX.ReSize(2, 2);
    f.mXtWX(1, 1) = f.mXtWX(2, 2) = 1.0;
    // An SSE slightly below zero is rounding noise and counts as an exact fit. NaN must become
    // plus infinity: compared as NaN, it would be false in each test against another value, and a
    // search for the minimum could go wrong.
    const double want = std::isnan(sse) || sse == kInf ? kInf : -kInf;
    EXPECT_EQ(ForAllTrendKNAction::getBIC(f, 20), want);
    EXPECT_EQ(ForAllTrendKNAction::getBIC3(f, 20), want);
    EXPECT_EQ(ForAllTrendKNAction::getWBIC1(f, 20, 0.5), want);
    EXPECT_EQ(ForAllTrendKNAction::getWBIC2(f, 20, 0.5), want);
    EXPECT_EQ(ForAllTrendKNAction::getMIC(f, 20), want);
    if (sse != kInf) {
      EXPECT_EQ(ForAllTrendKNAction::getModifiedBIC(f, 20), want);
    }
  }
}

// ---- Search through the action ------------------------------------------------

struct ActionSearch {
  OneDimensionArray<kn::ColumnVector> x, y, responses;
  GridPoints grid;
  TrendKNActionOptions options;
  kn::Matrix X0, G0, C, W;
  OneDimensionArray<double> q;
  kn::ColumnVector allX, allY;
  int32_t p = 2;

  // One group; W diagonal with weights w; grid = distinct x without e at
  // each end, next(i) = i + b + 1.
  ActionSearch(const std::vector<double>& xs, const std::vector<double>& ys, const std::vector<double>& w, int32_t e,
               int32_t b) {
    const int32_t n = static_cast<int32_t>(xs.size());
    x = OneDimensionArray<kn::ColumnVector>(1);
    y = OneDimensionArray<kn::ColumnVector>(1);
    x[0] = Vec(xs);
    y[0] = Vec(ys);
    options.lIndicatorModelType = 1;
    // With n = 14 and e = 2 the grid has 10 points, x(3) to x(12). With b = 2, next(g) is g + 3,
    // so two x values or more lie between neighbouring trendknots.
    const int32_t G = n - 2 * e;
    grid.cvGrid.ReSize(G);
    grid.cvGridIndex.ReSize(G);
    for (int32_t g = 1; g <= G; ++g) {
      grid.cvGrid(g) = xs[e + g - 1];
      grid.cvGridIndex(g) = g + b + 1;
    }
    // Passing the whole grid as trendknots gives X0 a hinge column for each candidate after the
    // first p columns. The call also fills allY, so it has to come before responses[0] is set.
    ForAllTrendKNAction::calculateX0AllXAllY(p, x, y, options, grid.cvGrid, X0, allX, allY);
    W.ReSize(n, n);
    for (int32_t i = 1; i <= n; ++i) W(i, i) = w[i - 1];
    responses = OneDimensionArray<kn::ColumnVector>(1);
    responses[0] = allY;
    Products();
  }
  void Products() {
    const kn::Matrix WX = W * X0;
    G0 = X0.t() * WX;
    const int32_t R = responses.Size.Dimension1;
    C.ReSize(X0.Ncols(), R);
    q = OneDimensionArray<double>(R);
    for (int32_t r = 0; r < R; ++r) {
      // WX.t() * y equals X0'Wy because W is symmetric; a W that is not would need X0.t() * W
      // here.
      const kn::Matrix c = WX.t() * responses[r];
      for (int32_t i = 1; i <= c.Nrows(); ++i) C(i, r + 1) = c(i, 1);
      q[r] = (responses[r].t() * W * responses[r])(1, 1);
    }
  }
  void Run(int32_t k, OneDimensionArray<BasicTrendKNResults>& results, KnProgressInterface* progress = nullptr) {
    // A new action for each run keeps searches from sharing state; the inputs in this struct are
    // the only link between them.
    KnNullProgress none;
    ForAllTrendKNAction action;
    action.findTheBestTau(x, responses, grid, options, k, p, G0, X0, C, q, results, W,
                          progress ? progress : &none);
  }
};

// Brute-force least squares by numpy on a table of cohorts.
TEST(ForAllTrendKNActionSearch, AgreesWithBruteForceLeastSquares) {
  std::vector<double> xs, ys, ws;
  int32_t cases = 0;
  // Lines: "x ...", "y ...", "w ...", then "k <k> sse <sse> tau <indexes>".
  for (const tktest::RefLine& line : tktest::ReadRefLines(std::string(TK_TEST_DATA_DIR) + "/search_reference.txt")) {
    const std::string& tag = line.Tag();
    // The x, y and w lines stay in force until replaced, so several k lines can share one data
    // set.
    if (tag == "x") xs = line.Numbers(1);
    if (tag == "y") ys = line.Numbers(1);
    if (tag == "w") ws = line.Numbers(1);
    if (tag != "k") continue;
    // Fields count from 0 at the tag: k is field 1, the SSE field 3 after its label, and the
    // trendknot indexes start at field 5.
    const int32_t k = line.Int(1);
    const double sse = line.Number(3);
    const std::vector<double> tau = line.Numbers(5);
    SCOPED_TRACE(line.Where());
    ASSERT_EQ(tau.size(), static_cast<size_t>(k));
    ActionSearch s(xs, ys, ws, 2, 2);
    OneDimensionArray<BasicTrendKNResults> results;
    s.Run(k, results);
    const BasicTrendKNResults& r = results[0];
    EXPECT_REL_NEAR(r.dRSS, sse, 1e-9);
    ASSERT_EQ(r.cvTau.Nrows(), k);
    // The file gives one-based grid positions, not x values, so they are looked up in the grid.
    // The comparison is exact because the search returns grid values unchanged.
    for (int32_t j = 1; j <= k; ++j) EXPECT_EQ(r.cvTau(j), s.grid.cvGrid(static_cast<int32_t>(tau[j - 1])));
    // Residuals and fitted values reproduce the response and the SSE.
    double check = 0.0;
    for (int32_t i = 1; i <= r.capcvErrors[0].Nrows(); ++i) {
      EXPECT_NEAR(r.capcvPredY[0](i) + r.capcvErrors[0](i), ys[i - 1], 1e-12);
      check += ws[i - 1] * r.capcvErrors[0](i) * r.capcvErrors[0](i);
    }
    EXPECT_REL_NEAR(check, sse, 1e-9);
    EXPECT_EQ(r.cvBetaDelta.Nrows(), 2 + k);
    EXPECT_EQ(r.mXtWX.Nrows(), 2 + k);
    // The profile has a row per grid point and a column per trendknot. In the limits, row 1 holds
    // the upper and row 2 the lower bound.
    EXPECT_EQ(r.mProfileSSE.Nrows(), s.grid.cvGrid.Nrows());
    EXPECT_EQ(r.mProfileSSE.Ncols(), k);
    EXPECT_EQ(r.mLimitsCI.Nrows(), 2);
    EXPECT_EQ(r.mLimitsCI.Ncols(), k);
    ++cases;
  }
  // Guards against a missing or shortened reference file, with which the loop would check little
  // or nothing and still pass.
  EXPECT_EQ(cases, 16);
}

TEST(ForAllTrendKNActionSearch, RecoversATrueTrendknotAndScoresFurtherResponses) {
  tktest::SearchProblem p = tktest::MakeProblem(24, 2, 2, 3, 1, false, false, 77u);
  std::vector<double> ys(p.Y.begin(), p.Y.begin() + p.n), ws;
  // Element i * n + i of the flat n by n array is the i-th diagonal entry, the weight of
  // observation i.
  for (int32_t i = 0; i < p.n; ++i) ws.push_back(p.W[static_cast<size_t>(i) * p.n + i]);
  // Little noise: the trendknot at the middle x must be found.
  const double knot = p.x[p.n / 2];
  for (int32_t i = 0; i < p.n; ++i)
    ys[i] = 0.5 + 0.02 * p.x[i] - 0.05 * (p.x[i] > knot ? p.x[i] - knot : 0.0) + 1e-4 * std::sin(3.0 * i);
  ActionSearch s(p.x, ys, ws, 2, 2);
  s.responses = OneDimensionArray<kn::ColumnVector>(3);
  // Response 0 is the constructed line with the known bend, the one whose trendknot is checked.
  // The other two are taken from p.Y, where responses lie one after another in blocks of n.
  s.responses[0] = s.allY;
  for (int32_t r = 1; r < 3; ++r) s.responses[r] = Vec(std::vector<double>(p.Y.begin() + r * p.n, p.Y.begin() + (r + 1) * p.n));
  // The constructor computed the products for a single response, so they must be rebuilt for three
  // before the search.
  s.Products();
  OneDimensionArray<BasicTrendKNResults> results;
  s.Run(1, results);
  ASSERT_EQ(results.Size.Dimension1, 3);
  EXPECT_EQ(results[0].cvTau(1), knot);
  EXPECT_EQ(results[0].lKNNum, 1);
  EXPECT_EQ(results[0].lMBETA, 2);
  // Each further response gets its own smallest SSE: a one-response search
  // of that response gives the same value.
  for (int32_t r = 1; r < 3; ++r) {
    ActionSearch one(p.x, std::vector<double>(p.Y.begin() + r * p.n, p.Y.begin() + (r + 1) * p.n), ws, 2, 2);
    OneDimensionArray<BasicTrendKNResults> single;
    one.Run(1, single);
    EXPECT_REL_NEAR(results[r].dRSS, single[0].dRSS, 1e-9);
    EXPECT_EQ(results[r].lKNNum, 1);
  }
}

TEST(ForAllTrendKNActionSearch, ProfileMarksUnexaminedGridPoints) {
  std::vector<double> xs, ys, ws;
  for (int32_t i = 1; i <= 14; ++i) {
    xs.push_back(i);
    ys.push_back(std::log(10.0 + i + (i > 7 ? 2.0 * (i - 7) : 0.0)));
    ws.push_back(1.0);
  }
  ActionSearch s(xs, ys, ws, 2, 2);
  OneDimensionArray<BasicTrendKNResults> results;
  s.Run(2, results);
  const kn::Matrix& prof = results[0].mProfileSSE;
  const int32_t G = s.grid.cvGrid.Nrows();  // 10; a second trendknot starts 3 points later
  // The value 1e50 marks a position that no admissible placement uses. The first of two trendknots
  // can stand at 1 to 7, since 7 + 3 = 10 is the last point, and the second at 4 to 10.
  for (int32_t g = G - 2; g <= G; ++g) EXPECT_EQ(prof(g, 1), 1e50);
  for (int32_t g = 1; g <= 3; ++g) EXPECT_EQ(prof(g, 2), 1e50);
  EXPECT_LT(prof(1, 1), 1e50);
  EXPECT_LT(prof(G, 2), 1e50);
}

// k > G used to leave default records (SSE 0: an exact fit that every
// criterion would select); now it is reported like any search without an
// admissible placement.
TEST(ForAllTrendKNActionSearch, MoreTrendknotsThanGridPointsIsNoAdmissiblePlacement) {
  std::vector<double> xs, ys, ws;
  for (int32_t i = 1; i <= 8; ++i) {
    xs.push_back(i);
    ys.push_back(0.1 * i);
    ws.push_back(1.0);
  }
  ActionSearch s(xs, ys, ws, 2, 2);  // 4 grid points
  OneDimensionArray<BasicTrendKNResults> results;
  EXPECT_THROW(s.Run(5, results), KnException);
  // Three trendknots would fit four points by count, but next(g) = g + 3 allows just 1 and 4.
  EXPECT_THROW(s.Run(3, results), KnException);  // spacing leaves no placement
  // The assertions above already fail if nothing is thrown; this repeat is there to read the
  // source name from the exception.
  try {
    s.Run(5, results);
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetSource(), "ForAllTrendKNAction::findTheBestTau()");
  }
  // Zero trendknots need no placement, so the same small grid works; the tables come back with no
  // columns.
  s.Run(0, results);
  EXPECT_EQ(results[0].mProfileSSE.Ncols(), 0);
  EXPECT_EQ(results[0].mLimitsCI.Nrows(), 2);
  EXPECT_EQ(results[0].mLimitsCI.Ncols(), 0);
}

// Profile 10, 4, 1, 1e50, 3, 8 with SSE 1, n = 12, p = 2, k = 1: MSE = 0.125,
// threshold 1 + 0.125 F(0.95; 1, 8) = 1.67; the region is {3}; the lower
// limit extends to the examined point 2, the upper stays at 3 because point 4
// was never examined.
TEST(ForAllTrendKNActionSearch, ConfidenceLimitsExtendByOneExaminedGridPoint) {
  BasicTrendKNResults f;
  f.lKNNum = 1;
  f.lMBETA = 2;
  // The degrees of freedom are 12 - 2 - 2 * 1 = 8, so MSE is 1 / 8. F(0.95; 1, 8) is about 5.32,
  // which puts the threshold at 1 + 0.665.
  f.dRSS = 1.0;
  f.dKNSigLevel = 0.05;
  f.mProfileSSE.ReSize(6, 1);
  const double prof[] = {10, 4, 1, 1e50, 3, 8};
  for (int32_t g = 1; g <= 6; ++g) f.mProfileSSE(g, 1) = prof[g - 1];
  const kn::ColumnVector grid = Vec({1.5, 2.5, 3.5, 4.5, 5.5, 6.5});
  ForAllTrendKNAction::findLimitsCI(f, 12, grid);
  EXPECT_EQ(f.mLimitsCI(2, 1), 2.5);  // lower: region starts at 3, point 2 examined
  EXPECT_EQ(f.mLimitsCI(1, 1), 3.5);  // upper: point 4 never examined
  // A profile within the threshold everywhere gives the first and last points.
  for (int32_t g = 1; g <= 6; ++g) f.mProfileSSE(g, 1) = 1.0;
  ForAllTrendKNAction::findLimitsCI(f, 12, grid);
  EXPECT_EQ(f.mLimitsCI(2, 1), 1.5);
  EXPECT_EQ(f.mLimitsCI(1, 1), 6.5);
}

// ---- Error model, parameter tests, MADWD, design ---------------------------------------

TEST(ForAllTrendKNActionErrorModel, AutoregressiveFactorsAreConsistent) {
  const kn::ColumnVector v = Vec({0.5, 1.0, 2.0, 0.8, 1.2});
  kn::Matrix sw, sv, W, V;
  ForAllTrendKNAction::getSqrtWSqrtVW(sw, sv, W, V, v, 0.3, 1);
  const kn::Matrix I = kn::Identity(5);
  // With autocorrelation the factors are not diagonal, so the side of the transpose matters: W is
  // sw' sw, while V is sv sv'. The second and fourth differences check that W and V, and likewise
  // their factors, are inverses of each other.
  const kn::Matrix a = sw.t() * sw - W, b = W * V - I, c = sv * sv.t() - V, d = sw * sv - I;
  for (int32_t i = 1; i <= 5; ++i)
    for (int32_t j = 1; j <= 5; ++j) {
      EXPECT_NEAR(a(i, j), 0.0, 1e-12);
      EXPECT_NEAR(b(i, j), 0.0, 1e-12);
      EXPECT_NEAR(c(i, j), 0.0, 1e-12);
      EXPECT_NEAR(d(i, j), 0.0, 1e-12);
    }
  ForAllTrendKNAction::getSqrtWSqrtVW(sw, sv, W, V, v, 0.0, 0);
  // Type 0 uses the variances alone: the third is 2, so its weight is 0.5 and the square root of
  // its variance sqrt(2).
  EXPECT_DOUBLE_EQ(W(3, 3), 0.5);
  EXPECT_DOUBLE_EQ(sv(3, 3), std::sqrt(2.0));
  // Two inputs must raise: a coefficient of 1 and a single observation with an autoregressive
  // type.
  EXPECT_THROW(ForAllTrendKNAction::getSqrtWSqrtVW(sw, sv, W, V, v, 1.0, 2), KnException);
  EXPECT_THROW(ForAllTrendKNAction::getSqrtWSqrtVW(sw, sv, W, V, Vec({1.0}), 0.2, 1), KnException);
  ForAllTrendKNAction::getSqrtWSqrtVW(sw, sv, W, V, Vec({1.0, 2.0}), 0.2, 7);  // other types: unchanged
  // W keeps the 5 rows of the type 0 call although the last vector has 2 entries, which shows that
  // an unknown type returns without resizing the outputs.
  EXPECT_EQ(W.Nrows(), 5);
}

// Fills the action's data with one group (x, y) and variances var.
template <class Data>
void SetData(Data& d, const std::vector<double>& xs, const std::vector<double>& ys, const std::vector<double>& var) {
  const int32_t n = static_cast<int32_t>(xs.size());
  d.capcvX = decltype(d.capcvX)(1);
  d.capcvY = decltype(d.capcvY)(1);
  d.capcvX[0].ReSize(n);
  d.capcvY[0].ReSize(n);
  d.smV.ReSize(n);
  // Clears the off-diagonal elements, so the observations are uncorrelated once the variances are
  // set.
  d.smV = 0.0;
  for (int32_t i = 1; i <= n; ++i) {
    d.capcvX[0](i) = xs[i - 1];
    d.capcvY[0](i) = ys[i - 1];
    d.smV(i, i) = var[i - 1];
  }
}

TEST(ForAllTrendKNActionParameters, StraightLineSlopeHasTheWeightedLeastSquaresStandardError) {
  const std::vector<double> xs = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<double> ys = {1.0, 1.3, 1.9, 2.2, 2.4, 3.1, 3.2, 3.9};
  const std::vector<double> var = {1.0, 0.5, 2.0, 1.0, 0.25, 1.0, 0.5, 1.0};
  // Sums for the normal equations of a weighted straight line. They give slope and intercept in
  // closed form, and the variance of the slope as MSE * sw / det, where MSE is the weighted RSS
  // over 8 - 2 = 6.
  double sw = 0, swx = 0, swy = 0, swxx = 0, swxy = 0;
  for (size_t i = 0; i < xs.size(); ++i) {
    const double w = 1.0 / var[i];
    sw += w;
    swx += w * xs[i];
    swy += w * ys[i];
    swxx += w * xs[i] * xs[i];
    swxy += w * xs[i] * ys[i];
  }
  const double det = sw * swxx - swx * swx;
  const double b = (sw * swxy - swx * swy) / det, a = (swy - b * swx) / sw;
  double rss = 0;
  for (size_t i = 0; i < xs.size(); ++i) rss += (ys[i] - a - b * xs[i]) * (ys[i] - a - b * xs[i]) / var[i];
  const double seSlope = std::sqrt(rss / 6.0 * sw / det);

  ForAllTrendKNAction action;
  SetData(action.actionData, xs, ys, var);
  BasicTrendKNResults fit;
  fit.lKNNum = 0;
  fit.lMBETA = 2;
  // The coefficients are handed over as already fitted and no RSS is set, so the function has to
  // work out the residual variance from the action's data.
  fit.cvBetaDelta = Vec({a, b});
  action.calculateVarTStatPValueParam(fit);
  const KNMParameterResults& pr = action.paramResults;
  EXPECT_DOUBLE_EQ(pr.dDegreeFreedom, 6.0);
  ASSERT_EQ(pr.capmGeneralPara.Size.Dimension1, 1);
  const kn::Matrix& g = pr.capmGeneralPara[0];
  ASSERT_EQ(g.Nrows(), 2);
  // Row 2 is the slope; its columns are estimate, standard error, t statistic and p-value.
  EXPECT_NEAR(g(2, 1), b, 1e-14);
  EXPECT_REL_NEAR(g(2, 2), seSlope, 1e-10);
  EXPECT_REL_NEAR(g(2, 3), b / seSlope, 1e-10);
  EXPECT_GT(g(2, 4), 0.0);
  EXPECT_LT(g(2, 4), 1e-3);
  EXPECT_EQ(pr.capmStandardPara[0].Nrows(), 2);
}

// Tests that cannot be made are not reported as significant: no degrees of
// freedom left, or a parameter whose variance is 0.
TEST(ForAllTrendKNActionParameters, NoDegreesOfFreedomOrZeroVarianceGiveNoTest) {
  ForAllTrendKNAction action;
  SetData(action.actionData, {1, 2}, {1.0, 2.5}, {1.0, 1.0});  // two points, two parameters
  BasicTrendKNResults fit;
  fit.lKNNum = 0;
  fit.lMBETA = 2;
  fit.cvBetaDelta = Vec({-0.5, 1.5});
  action.calculateVarTStatPValueParam(fit);
  const kn::Matrix& g = action.paramResults.capmGeneralPara[0];
  EXPECT_LE(action.paramResults.dDegreeFreedom, 0.0);
  for (int32_t r = 1; r <= 2; ++r) {
    // The line passes exactly through both points and 2 - 2 = 0 degrees of freedom remain. The
    // value -1e30 stands for "no test", so code that reads a p-value must check for it first, or
    // it looks smaller than any level.
    EXPECT_EQ(g(r, 3), -1e30);
    EXPECT_EQ(g(r, 4), -1e30);
  }

  // A trendknot with no observation after it: the last segment's slope has
  // no information (variance 0), so it and its slope change are not tested.
  ForAllTrendKNAction a2;
  SetData(a2.actionData, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8.5}, std::vector<double>(8, 1.0));
  BasicTrendKNResults f2;
  f2.lKNNum = 1;
  f2.lMBETA = 2;
  // The trendknot equals the last x, so max(x - 8, 0) is 0 for all eight observations and the
  // hinge column carries no information.
  f2.cvTau = Vec({8.0});
  f2.cvBetaDelta = Vec({0.0, 1.0, 0.0});
  a2.calculateVarTStatPValueParam(f2);
  const kn::Matrix& s2 = a2.paramResults.capmStandardPara[0];
  EXPECT_EQ(s2(3, 2), 0.0);
  EXPECT_EQ(s2(3, 3), -1e30);
  EXPECT_EQ(s2(3, 4), -1e30);
}

TEST(ForAllTrendKNActionMADWD, AdjoiningAPCsMustDifferByTheThreshold) {
  // APCs 3.0 % and 1.5 % on the log scale.
  kn::Matrix B(3, 1);
  // B holds intercept, first slope and change of slope. The second slope is the sum ln(1.03) +
  // ln(1.015) - ln(1.03) = ln(1.015), and an APC is 100 (exp(slope) - 1), so the two differ by 1.5
  // points: enough for 1.4, too little for 1.6.
  B(1, 1) = 0.2;
  B(2, 1) = std::log(1.03);
  B(3, 1) = std::log(1.015) - std::log(1.03);
  kn::ColumnVector pass(1);
  ForAllTrendKNAction::MADWDList list;
  EXPECT_TRUE(ForAllTrendKNAction::ComputeMADWDValues(B, pass, 1.4, &list));
  EXPECT_EQ(pass(1), 1.0);
  EXPECT_FALSE(ForAllTrendKNAction::ComputeMADWDValues(B, pass, 1.6, &list));
  EXPECT_EQ(pass(1), 0.0);
  // Each call appends its row to the list and does not clear it first, so a caller who reuses a
  // list sees earlier results too. The last entry of a row is 1 for a pass and 0 for a failure.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1][0], 1.0);
  EXPECT_EQ(list[1][1], 2.0);
  EXPECT_EQ(list[1][2], 1.0);
  EXPECT_NEAR(list[1][3], 1.5, 1e-12);
  EXPECT_EQ(list[1][4], 0.0);
  EXPECT_EQ(list[0][4], 1.0);
  // No trendknots: passes, pass untouched.
  kn::Matrix B0(2, 1);
  pass(1) = 7.0;
  // Without a neighbouring pair there is nothing to compare, so even a threshold of 100 passes,
  // and no list is needed.
  EXPECT_TRUE(ForAllTrendKNAction::ComputeMADWDValues(B0, pass, 100.0, nullptr));
  EXPECT_EQ(pass(1), 7.0);
}

TEST(ForAllTrendKNActionDesign, StacksGroupsWithInterceptsHingesAndJump) {
  OneDimensionArray<kn::ColumnVector> x(2), y(2);
  x[0] = Vec({1, 2, 3});
  y[0] = Vec({10, 20, 30});
  x[1] = Vec({2, 4});
  y[1] = Vec({40, 50});
  TrendKNActionOptions options;
  options.lIndicatorModelType = 2;
  options.lJumpModel = 1;
  options.dJumpPoint = 2.0;
  options.dShiftX = 100.0;
  kn::Matrix X0;
  kn::ColumnVector allX, allY;
  ForAllTrendKNAction::calculateX0AllXAllY(3, x, y, options, Vec({2.0, 3.0}), X0, allX, allY);
  ASSERT_EQ(X0.Nrows(), 5);
  ASSERT_EQ(X0.Ncols(), 6);
  // Columns: two group intercepts, x, hinges at 2 and 3, jump. Row 5 has group 2 and x = 4, giving
  // hinges 4 - 2 = 2 and 4 - 3 = 1. The jump column is already 1 at x = 2, so the jump point
  // itself counts as after the jump.
  const double want[5][6] = {{1, 0, 1, 0, 0, 0}, {1, 0, 2, 0, 0, 1}, {1, 0, 3, 1, 0, 1},
                             {0, 1, 2, 0, 0, 1}, {0, 1, 4, 2, 1, 1}};
  for (int32_t r = 1; r <= 5; ++r)
    for (int32_t c = 1; c <= 6; ++c) EXPECT_EQ(X0(r, c), want[r - 1][c - 1]) << r << "," << c;
  EXPECT_EQ(allY(4), 40.0);
  // The call also writes a second design into the options, with dShiftX added to x: 4 + 100 = 104.
  // The hinge stays 2, so the shift does not move the trendknots.
  EXPECT_EQ(options.mSpare2(5, 3), 104.0);
  EXPECT_EQ(options.mSpare2(5, 4), 2.0);
  // The identical model has ones in every intercept column; a parallel model
  // needs one intercept per group.
  options.lIndicatorModelType = 1;
  ForAllTrendKNAction::calculateX0AllXAllY(3, x, y, options, Vec({2.0}), X0, allX, allY);
  EXPECT_EQ(X0(4, 1), 1.0);
  EXPECT_EQ(X0(4, 2), 1.0);
  options.lIndicatorModelType = 2;
  // With p = 2 one column is left for intercepts beside the slope, too few for two groups.
  EXPECT_THROW(ForAllTrendKNAction::calculateX0AllXAllY(2, x, y, options, Vec({2.0}), X0, allX, allY), KnException);
}

TEST(ForAllTrendKNActionRecord, CopiesAreDeepAndReleaseKeepsTheSelection) {
  ForAllTrendKNAction a;
  a.lSelectedKN = 2;
  a.capResults = OneDimensionArray<BasicTrendKNResults>(2);
  a.capResults[1].dRSS = 3.5;
  a.capcapcvMultipleY = OneDimensionArray<OneDimensionArray<kn::ColumnVector> >(1);
  a.capcapcvMultipleY[0] = OneDimensionArray<kn::ColumnVector>(1);
  a.capcapcvMultipleY[0][0] = Vec({1, 2});
  ForAllTrendKNAction b(a);
  // The original is changed after the copy, in a flat array and in a nested one; shared storage at
  // either level would show up in b.
  a.capResults[1].dRSS = 9.0;
  a.capcapcvMultipleY[0][0](1) = 5.0;
  EXPECT_EQ(b.capResults[1].dRSS, 3.5);
  EXPECT_EQ(b.capcapcvMultipleY[0][0](1), 1.0);
  EXPECT_EQ(b.lSelectedKN, 2);
  // The release empties the arrays but leaves plain values alone, so the selected number can still
  // be read afterwards.
  b._delete_Pointer();
  EXPECT_EQ(b.capResults.Size.Dimension1, 0);
  EXPECT_EQ(b.capcapcvMultipleY.Size.Dimension1, 0);
  EXPECT_EQ(b.lSelectedKN, 2);
}

}  // namespace
