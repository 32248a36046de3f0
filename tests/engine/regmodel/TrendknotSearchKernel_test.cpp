/*
 * Compares the trendknot search with a brute-force enumeration, a plain fit of each placement, a
 * reference kernel and, for the pruned search, its own exhaustive sweep. A cohort builder fills
 * the fitting data, problemOf points a Problem at it, Run fills the kernel's public result fields
 * and resultsOf copies them for comparison. The fitting data must outlive the run, and tests that
 * alter X'WX or X'WY do so between preparing the cohort and running. Thread tests wait for idle
 * helpers, run inside a board's Scope, then close the board before joining.
 */
#include "engine/regmodel/TrendknotSearchKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "core/KnAssistBoard.h"
#include "core/KnException.h"
#include "engine/regmodel/RegModelTestData.h"
#include "engine/regmodel/TrendknotSearchReference.h"
#include "stats/MatrixHelpers.h"
#include "support/TkTestSupport.h"

using regtest::Values;

namespace {

// Admissible placements by brute force over all increasing index lists:
// t_(k+1) >= t_k + 1, t_(k+1) >= next(t_k), t_K <= nGrid.
std::vector<std::vector<int32_t>> admissiblePlacements(const kn::ColumnVector& next, int32_t K) {
  const int32_t m = next.Nrows();
  std::vector<std::vector<int32_t>> out;
  std::vector<int32_t> t(static_cast<size_t>(K));
  // Extends the list from position pos. Passing v + 1 down keeps the indices increasing, and the
  // skip on next keeps the spacing: if next(1) is 4, a first trendknot at 1 makes the second level
  // pass over 2 and 3 and go on from 4.
  std::function<void(int32_t, int32_t)> rec = [&](int32_t pos, int32_t from) {
    // With K = 0 this holds at once and records one empty placement, so a search without
    // trendknots counts one candidate, not none.
    if (pos == K) {
      out.push_back(t);
      return;
    }
    for (int32_t v = from; v <= m; ++v) {
      if (pos > 0 && v < next(t[static_cast<size_t>(pos - 1)])) continue;
      t[static_cast<size_t>(pos)] = v;
      rec(pos + 1, v + 1);
    }
  };
  rec(0, 1);
  return out;
}

// Plain fit of every placement: A = selected X0'WX0 (lower triangle),
// G = invertSymmetricMatrix(A), B = G X'WY; SSEs both by explicit residuals
// and by the cross-product form.
struct Oracle {
  int64_t count = 0;
  double best = std::numeric_limits<double>::infinity();
  std::vector<int32_t> bestIdx;
  Values beta;
  Values sumSqCross, sumSqExplicit;
  std::vector<std::vector<int32_t>> bestIdxG;
  // One row per grid point and one column per position: cell (v - 1) * K + k is the least SSE of
  // response 0 among the placements whose trendknot k (from 0) is grid point v. With K = 2, grid
  // point 3 as second trendknot is cell 5. Cells that no placement reaches keep 1e50.
  Values profile;
};

Oracle runOracle(const BaseKNRegModel_FittingData& fd, int32_t K, bool jump, bool spline) {
  const int32_t p0 = fd.lMBETA;
  const int32_t nGrid = fd.cvGridIndex.Nrows();
  const int32_t G = fd.capcvY.Size.Dimension1;
  const double inf = std::numeric_limits<double>::infinity();
  Oracle o;
  o.sumSqCross.assign(static_cast<size_t>(G), inf);
  o.sumSqExplicit.assign(static_cast<size_t>(G), inf);
  o.bestIdxG.assign(static_cast<size_t>(G), std::vector<int32_t>());
  o.profile.assign(static_cast<size_t>(nGrid) * K, 1e50);
  for (const auto& t : admissiblePlacements(fd.cvGridIndex, K)) {
    ++o.count;
    std::vector<int32_t> cols;  // 1-based columns of X0
    for (int32_t c = 1; c <= p0; ++c) cols.push_back(c);
    for (int32_t v : t) cols.push_back(p0 + v);
    if (jump) cols.push_back(p0 + nGrid + 1);
    if (spline) {
      // The spline's columns follow the hinges and the jump column: two blocks of nGrid + 1
      // columns, each led by one that is in the model whatever the placement. With p0 = 2, nGrid =
      // 10, no jump and one trendknot at 3, the columns are 1, 2, 5, 13, 16, 24 and 27.
      const int32_t sq = p0 + nGrid + (jump ? 1 : 0) + 1;
      for (int32_t k = 0; k <= K; ++k) cols.push_back(sq + (k == 0 ? 0 : t[static_cast<size_t>(k - 1)]));
      for (int32_t k = 0; k <= K; ++k)
        cols.push_back(sq + nGrid + 1 + (k == 0 ? 0 : t[static_cast<size_t>(k - 1)]));
    }
    const int32_t p = static_cast<int32_t>(cols.size());
    const int32_t n = fd.mX0.Nrows();
    kn::Matrix X(n, p), R(p, G), A(p, p);
    for (int32_t j = 1; j <= p; ++j) {
      for (int32_t r = 1; r <= n; ++r) X(r, j) = fd.mX0(r, cols[j - 1]);
      for (int32_t g = 1; g <= G; ++g) R(j, g) = fd.mX0WY(cols[j - 1], g);
      for (int32_t i = 1; i <= p; ++i) A(i, j) = fd.mX0WX0(cols[i - 1], cols[j - 1]);
    }
    kn::SymmetricMatrix Ginv;
    int16_t rank = 0;
    invertSymmetricMatrix(kn::SymmetricMatrix::FromLower(A), Ginv, &rank);
    const kn::Matrix B = Ginv.ToMatrix() * R;
    for (int32_t g = 1; g <= G; ++g) {
      const kn::ColumnVector b = B.Column(g);
      const kn::ColumnVector e = fd.capcvY[g - 1] - X * b;
      // The residuals are weighted with the whole matrix W, so this form also holds for the AR(1)
      // weights, where the entries off the diagonal count.
      const double qe = (e.t() * fd.mW * e)(1, 1);
      double cross = 0.0;
      for (int32_t j = 1; j <= p; ++j) cross += B(j, g) * R(j, g);
      // Equals the residual form as long as B solves the normal equations of this design. It
      // subtracts two numbers that can be nearly equal, so it loses digits when y'Wy is large
      // beside the SSE; the callers' tolerances allow for that.
      const double qc = fd.capdYWY[g - 1] - cross;
      if (g == 1) {
        // The strict comparison keeps the first of equal placements in enumeration order and lets
        // no NaN replace a number. For response 0 the explicit residuals fill both tables, so its
        // entry in sumSqCross is not a cross-product value.
        if (o.best > qe) {
          o.best = qe;
          o.bestIdx = t;
          o.beta = regtest::values(b);
          o.sumSqCross[0] = qe;
          o.sumSqExplicit[0] = qe;
          o.bestIdxG[0] = t;
        }
        // A placement competes in K cells, one for each of its trendknots: (2, 5) updates row 2 in
        // the first column and row 5 in the second.
        for (int32_t k = 0; k < K; ++k) {
          double& cell = o.profile[static_cast<size_t>(t[static_cast<size_t>(k)] - 1) * K + k];
          if (cell > qe) cell = qe;
        }
      } else {
        if (o.sumSqCross[static_cast<size_t>(g - 1)] > qc) {
          o.sumSqCross[static_cast<size_t>(g - 1)] = qc;
          o.bestIdxG[static_cast<size_t>(g - 1)] = t;
        }
        if (o.sumSqExplicit[static_cast<size_t>(g - 1)] > qe) o.sumSqExplicit[static_cast<size_t>(g - 1)] = qe;
      }
    }
  }
  return o;
}

TrendknotSearchKernel::Problem problemOf(const BaseKNRegModel_FittingData& fd, int32_t K, bool jump, bool spline,
                                         bool resampling) {
  // Points the Problem at fd's matrices without copying them, so fd has to outlive the run and a
  // change made to fd before the run takes effect. G counts response 0 as well. The jump and
  // spline flags must be those the cohort was prepared with, as they decide which columns of X0
  // exist. Vector path, block sizes and pruning fields keep their defaults until a test sets them.
  TrendknotSearchKernel::Problem p;
  p.K = K;
  p.lMBETA = fd.lMBETA;
  p.bJump = jump;
  p.bSpline = spline;
  p.bResampling = resampling;
  p.cvGridIndex = &fd.cvGridIndex;
  p.mX0 = &fd.mX0;
  p.mX0WX0 = &fd.mX0WX0;
  p.mX0WY = &fd.mX0WY;
  p.mW = &fd.mW;
  p.cvY1 = &fd.capcvY[0];
  p.capdYWY = &fd.capdYWY;
  p.G = fd.capcvY.Size.Dimension1;
  return p;
}

// Makes column col of X'WX and of X'WY (G responses) equal to the one
// before it.
void repeatColumnBefore(BaseKNRegModel_FittingData& fd, int32_t col, int32_t G) {
  for (int32_t i = 1; i <= fd.mX0WX0.Nrows(); ++i) {
    fd.mX0WX0(col, i) = fd.mX0WX0(col - 1, i);
    fd.mX0WX0(i, col) = fd.mX0WX0(i, col - 1);
  }
  // The entry where the new row and column cross takes the copied column's diagonal, so that col -
  // 1 and col agree in each of their cross products. Only the cross products change; mX0 and the
  // observations stay as prepared.
  fd.mX0WX0(col, col) = fd.mX0WX0(col - 1, col - 1);
  for (int32_t g = 1; g <= G; ++g) fd.mX0WY(col, g) = fd.mX0WY(col - 1, g);
}

// A two-segment cohort with noise, plus further responses (fresh noise).
void cohort(BaseKNRegModel_FittingData& fd, int32_t n, int32_t G, bool ar1, int32_t lNEnd, int32_t lNBetwn,
            int32_t lNMidpt, bool jump, bool spline) {
  ClassesRandomFuns::RandomZeroToOne gen;
  // A fixed seed gives the same cohort on each call. The responses are drawn one after another
  // from this single generator, so a further response never repeats the noise of an earlier one by
  // reseeding, and the order of the draws is part of the data.
  gen.setSeed(20240611);
  const Values x = regtest::range(1.0, n);
  auto response = [&]() {
    const Values e = regtest::normals(gen, static_cast<size_t>(n), 0.05);
    Values y;
    for (int32_t i = 0; i < n; ++i) {
      const double xi = x[static_cast<size_t>(i)];
      // The slope goes from 0.03 to -0.02 at 0.6 n, which for n = 18 is 10.8 and thus between two
      // years. The optional step of 0.2 starts at x = 8, the jump point handed to prepare below.
      y.push_back(-5.0 + 0.03 * xi - 0.05 * std::max(xi - 0.6 * n, 0.0) + (jump && xi >= 8.0 ? 0.2 : 0.0) +
                  e[static_cast<size_t>(i)]);
    }
    return y;
  };
  const Values y = response();
  std::vector<Values> extra;
  if (G > 1) {
    // The list of responses starts with response 0 itself, so index g means the same response in
    // the list and in the results. For G = 1 the list stays empty.
    extra.push_back(y);
    for (int32_t g = 1; g < G; ++g) extra.push_back(response());
  }
  if (ar1) {
    regtest::setAR1Weights(fd, n, 0.4);
  } else {
    Values w;
    // The weights fall along the series, as if the standard errors grew: 2500 for the first
    // observation and 400 for the sixteenth, where 0.02 + 0.002 * 15 = 0.05.
    for (int32_t i = 0; i < n; ++i) w.push_back(1.0 / std::pow(0.02 + 0.002 * i, 2));
    regtest::setDiagonalWeights(fd, w);
  }
  regtest::prepare(fd, x, y, extra, lNEnd, lNBetwn, lNMidpt, jump ? 1 : 0, 8.0, spline ? 2 : 0);
}

struct CountCase {
  int32_t n, lNEnd, lNBetwn, lNMidpt;
};

TEST(TrendknotSearchKernel, VisitsEveryAdmissiblePlacementExactlyOnce) {
  // The cases vary the ends, the spacing and the midpoints. By the grid rule of MakeGrid the last
  // one has five grid points, with each trendknot at least three on from the one before, so three
  // trendknots do not fit and the search has to report none found.
  const CountCase cases[] = {{12, 2, 2, 0}, {15, 1, 1, 0}, {15, 2, 3, 1}, {14, 3, 2, 2}, {9, 2, 2, 0}};
  for (const CountCase& c : cases) {
    BaseKNRegModel_FittingData fd;
    cohort(fd, c.n, 1, false, c.lNEnd, c.lNBetwn, c.lNMidpt, false, false);
    for (int32_t K = 0; K <= 3; ++K) {
      SCOPED_TRACE("n " + std::to_string(c.n) + " end " + std::to_string(c.lNEnd) + " between " +
                   std::to_string(c.lNBetwn) + " midpoints " + std::to_string(c.lNMidpt) + " K " + std::to_string(K));
      // More trendknots than grid points are not tried. A K that is small enough but leaves no
      // admissible placement is still run, which is how the check on bFound sees its false side.
      if (K > fd.cvGridIndex.Nrows()) continue;
      TrendknotSearchKernel kernel;
      kernel.Run(problemOf(fd, K, false, false, false));
      const size_t expected = admissiblePlacements(fd.cvGridIndex, K).size();
      EXPECT_EQ(kernel.lCandidates, static_cast<int64_t>(expected));
      EXPECT_EQ(kernel.bFound, expected > 0);
    }
  }
}

struct FitCase {
  const char* name;
  bool ar1, jump, spline;
};

TEST(TrendknotSearchKernel, AgreesWithPlainFitOfEveryPlacement) {
  const FitCase cases[] = {{"diagonal W", false, false, false},
                           {"AR(1) W", true, false, false},
                           {"jump", false, true, false},
                           {"cubic spline", false, false, true},
                           {"AR(1) W, jump", true, true, false}};
  for (const FitCase& c : cases) {
    BaseKNRegModel_FittingData fd;
    cohort(fd, 18, 7, c.ar1, 2, 2, 0, c.jump, c.spline);
    for (int32_t K = 0; K <= 3; ++K) {
      SCOPED_TRACE(std::string(c.name) + ", K " + std::to_string(K));
      TrendknotSearchKernel kernel;
      kernel.Run(problemOf(fd, K, c.jump, c.spline, true));
      const Oracle o = runOracle(fd, K, c.jump, c.spline);
      ASSERT_EQ(kernel.lCandidates, o.count);
      EXPECT_REL_NEAR(kernel.dBestSumSq, o.best, 1e-9);
      EXPECT_EQ(kernel.bestIdx, o.bestIdx);
      ASSERT_EQ(kernel.bestBeta.size(), o.beta.size());
      for (size_t j = 0; j < o.beta.size(); ++j) EXPECT_NEAR(kernel.bestBeta[j], o.beta[j], 1e-7) << "beta " << j;
      for (size_t g = 0; g < o.sumSqCross.size(); ++g) {
        // Cross-product minima against separate explicit-residual searches
        // and against the plain cross-product form. With the ill-conditioned
        // cubic columns both plain forms (explicit inverse) lose accuracy in
        // proportion to y'Wy, so they are compared there at that scale.
        const double yWy = fd.capdYWY[static_cast<int32_t>(g)];
        const double explicitTol = c.spline ? 1e-12 * yWy : 1e-9 * std::fabs(o.sumSqExplicit[g]);
        EXPECT_NEAR(kernel.sumSq[g], o.sumSqExplicit[g], explicitTol) << "response " << g;
        const double crossTol = c.spline ? 1e-9 * yWy
                                         : 1e-9 * std::fabs(o.sumSqCross[g]);
        EXPECT_NEAR(kernel.sumSq[g], o.sumSqCross[g], crossTol) << "response " << g;
        // The winners lie response after response, K indices each: with K = 2, response 3 owns
        // entries 6 and 7. With K = 0 the range is empty and matches the oracle's empty list.
        const std::vector<int32_t> idx(kernel.bestIdxPerResponse.begin() + static_cast<int64_t>(g) * K,
                                       kernel.bestIdxPerResponse.begin() + static_cast<int64_t>(g + 1) * K);
        EXPECT_EQ(idx, o.bestIdxG[g]) << "response " << g;
      }
      ASSERT_EQ(kernel.profile.size(), o.profile.size());
      for (size_t i = 0; i < o.profile.size(); ++i) {
        // A cell without a placement has to hold the starting value itself, so it is compared
        // exactly; a reached cell carries a computed SSE and gets a relative tolerance.
        if (o.profile[i] == 1e50)
          EXPECT_EQ(kernel.profile[i], 1e50) << "profile " << i;
        else
          EXPECT_REL_NEAR(kernel.profile[i], o.profile[i], 1e-9) << "profile " << i;
      }
    }
  }
}

TEST(TrendknotSearchKernel, CoefficientsOfEveryResponseMatchItsOwnBestPlacement) {
  BaseKNRegModel_FittingData fd;
  cohort(fd, 16, 5, true, 2, 2, 0, false, false);
  const int32_t K = 2;
  TrendknotSearchKernel kernel;
  kernel.Run(problemOf(fd, K, false, false, true));
  // Starts at 1 because response 0 already has its coefficients in bestBeta. SolveResponse is
  // asked here for the other responses, each at its own winning placement, and works on the kernel
  // as Run left it.
  for (int32_t g = 1; g < 5; ++g) {
    SCOPED_TRACE(g);
    const int32_t* idx = kernel.bestIdxPerResponse.data() + g * K;
    std::vector<double> beta(static_cast<size_t>(kernel.NumCoefficients()));
    kernel.SolveResponse(g, idx, beta.data());
    // Independent weighted least squares at that placement.
    const int32_t p = kernel.NumCoefficients();
    std::vector<int32_t> cols(static_cast<size_t>(p));
    // ColumnsOf writes 0-based column numbers, while kn::Matrix counts from 1; hence the + 1 where
    // X is filled.
    kernel.ColumnsOf(idx, cols.data());
    kn::Matrix X(fd.mX0.Nrows(), p);
    for (int32_t j = 1; j <= p; ++j)
      for (int32_t r = 1; r <= X.Nrows(); ++r) X(r, j) = fd.mX0(r, cols[static_cast<size_t>(j - 1)] + 1);
    // The AR(1) weight matrix is not diagonal, so the normal equations are built with the full
    // product X'W; scaling each row by a weight of its own would solve a different problem.
    const kn::Matrix XtW = X.t() * fd.mW;
    const kn::ColumnVector b = kn::Inverse(XtW * X) * (XtW * fd.capcvY[g]);
    for (int32_t j = 1; j <= p; ++j) EXPECT_NEAR(beta[static_cast<size_t>(j - 1)], b(j), 1e-8);
  }
}

TEST(TrendknotSearchKernel, IndefiniteCrossProductsAreTakenAsTheGeneralisedInverseLeavesThem) {
  // A negative diagonal entry of X0'WX0 gives the placements that use that
  // column a negative reduced pivot; they are scored with the partial
  // factors that invertSymmetricMatrix returns, as the plain fit does.
  BaseKNRegModel_FittingData fd;
  cohort(fd, 14, 4, false, 2, 2, 0, false, false);
  // The hinge column of grid point 3. Placements without that point keep their ordinary fit, so
  // one search meets both kinds.
  const int32_t c = fd.lMBETA + 3;
  fd.mX0WX0(c, c) = -fd.mX0WX0(c, c);
  for (int32_t K = 1; K <= 2; ++K) {
    SCOPED_TRACE(K);
    TrendknotSearchKernel kernel;
    kernel.Run(problemOf(fd, K, false, false, true));
    const Oracle o = runOracle(fd, K, false, false);
    EXPECT_REL_NEAR(kernel.dBestSumSq, o.best, 1e-9);
    EXPECT_EQ(kernel.bestIdx, o.bestIdx);
    // After the sign change the cross products no longer belong to mX0, so residuals and
    // cross-product form give different sums. The further responses are therefore held to the
    // cross-product form alone, while response 0 is held to the explicit residuals through
    // dBestSumSq and the profile.
    for (size_t g = 1; g < o.sumSqCross.size(); ++g) EXPECT_REL_NEAR(kernel.sumSq[g], o.sumSqCross[g], 1e-9);
    for (size_t i = 0; i < o.profile.size(); ++i) EXPECT_REL_NEAR(kernel.profile[i], o.profile[i], 1e-9);
  }
}

TEST(TrendknotSearchKernel, InconsistentSizesRaiseTheMatrixSizeError) {
  BaseKNRegModel_FittingData fd;
  cohort(fd, 12, 1, false, 2, 2, 0, false, false);
  // One row and column short of the 12 observations. The mismatch has to come out as an exception
  // rather than as reads past the end of W. The matrix is declared before the Problem that points
  // to it and lives until the run is over.
  kn::Matrix shortW(11, 11);
  TrendknotSearchKernel::Problem p = problemOf(fd, 1, false, false, false);
  p.mW = &shortW;
  TrendknotSearchKernel kernel;
  EXPECT_THROW(kernel.Run(p), KnException);
}


// Adversarial cohorts against the plain fit of every placement: weights
// twelve orders of magnitude apart, strongly autocorrelated weights, as many
// trendknots as grid points, and grid points between the first two and the
// last two observations, whose placements span the same columns and tie up
// to rounding (there only the minima and the profile are compared).
TEST(TrendknotSearchKernel, AdversarialCohortsAgreeWithThePlainFit) {
  struct Case {
    const char* name;
    int32_t n, K, lNEnd, lNBetwn, lNMidpt;
    int mode;  // 0 unequal diagonal weights, 1 AR(1) 0.95, 2 unit weights
    bool tied;
  };
  const Case cases[] = {{"unequal weights", 16, 2, 2, 1, 0, 0, false},
                        {"AR(1) 0.95", 18, 3, 2, 1, 0, 1, false},
                        {"K = nGrid", 10, 6, 2, 0, 0, 0, false},
                        {"K = nGrid, AR(1)", 10, 6, 2, 0, 0, 1, false},
                        {"tied spans near the ends", 12, 2, 1, 1, 2, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClassesRandomFuns::RandomZeroToOne gen;
    gen.setSeed(424242);
    const Values x = regtest::range(1.0, c.n);
    std::vector<Values> ys;
    for (int32_t g = 0; g < 5; ++g) {
      const Values e = regtest::normals(gen, static_cast<size_t>(c.n), 0.1);
      Values y;
      for (int32_t i = 0; i < c.n; ++i)
        y.push_back(1.0 + 0.04 * x[static_cast<size_t>(i)] - 0.1 * std::max(x[static_cast<size_t>(i)] - 6.0, 0.0) +
                    e[static_cast<size_t>(i)]);
      ys.push_back(y);
    }
    BaseKNRegModel_FittingData fd;
    if (c.mode == 1) {
      regtest::setAR1Weights(fd, c.n, 0.95);
    } else {
      Values w;
      // In mode 0 the observations 0, 3, 6 and so on weigh 1e6 and the others a few millionths,
      // 2e-6 for i = 1, so the fit hangs on a third of the data and the pivots differ widely in
      // size.
      for (int32_t i = 0; i < c.n; ++i) w.push_back(c.mode == 0 ? (i % 3 == 0 ? 1e6 : 1e-6 * (1 + i)) : 1.0);
      regtest::setDiagonalWeights(fd, w);
    }
    regtest::prepare(fd, x, ys[0], ys, c.lNEnd, c.lNBetwn, c.lNMidpt);
    // Confirms that the grid really has as many points as trendknots. The only increasing list is
    // then 1 to 6, so the search has a single placement that uses every hinge column at once.
    if (c.K == 6) {
      ASSERT_EQ(fd.cvGridIndex.Nrows(), 6);
    }
    TrendknotSearchKernel kernel;
    kernel.Run(problemOf(fd, c.K, false, false, true));
    const Oracle o = runOracle(fd, c.K, false, false);
    ASSERT_EQ(kernel.lCandidates, o.count);
    EXPECT_REL_NEAR(kernel.dBestSumSq, o.best, 1e-9);
    // The further responses' cross-product form y'Wy - b'X'Wy cancels: its
    // error scales with y'Wy, not with the SSE.
    for (size_t g = 0; g < o.sumSqExplicit.size(); ++g) {
      // The tolerance is relative to the SSE until that becomes small beside y'Wy; then the second
      // term takes over. With y'Wy = 1e6 and an SSE of 1, the terms are 1e-8 and 1e-7, and the
      // larger one applies.
      const double tol = std::max(1e-8 * std::fabs(o.sumSqExplicit[g]), 1e-13 * fd.capdYWY[static_cast<int32_t>(g)]);
      EXPECT_NEAR(kernel.sumSq[g], o.sumSqExplicit[g], tol) << "response " << g;
    }
    for (size_t i = 0; i < o.profile.size(); ++i) {
      if (o.profile[i] == 1e50) {
        EXPECT_EQ(kernel.profile[i], 1e50) << "profile " << i;
      } else {
        EXPECT_REL_NEAR(kernel.profile[i], o.profile[i], 1e-9) << "profile " << i;
      }
    }
    // Where placements tie up to rounding, the winner and its coefficients depend on the last
    // bits, so they are checked for the other cases alone.
    if (c.tied) continue;
    EXPECT_EQ(kernel.bestIdx, o.bestIdx);
    for (size_t j = 0; j < o.beta.size(); ++j)
      EXPECT_NEAR(kernel.bestBeta[j], o.beta[j], 1e-7 * (1.0 + std::fabs(o.beta[j]))) << "beta " << j;
    for (size_t g = 1; g < o.sumSqCross.size(); ++g) {
      const std::vector<int32_t> idx(kernel.bestIdxPerResponse.begin() + static_cast<int64_t>(g) * c.K,
                                     kernel.bestIdxPerResponse.begin() + static_cast<int64_t>(g + 1) * c.K);
      EXPECT_EQ(idx, o.bestIdxG[g]) << "response " << g;
    }
  }
}


// The per-response results of a run, compared bit for bit.
struct SweepResults {
  std::vector<double> sumSq;
  std::vector<uint8_t> improved;
  std::vector<int32_t> bestIdxPerResponse;
  std::vector<double> profile, bestBeta;
  std::vector<int32_t> bestIdx;
  int64_t candidates = 0;
  double best = 0.0;
  // Compares values, not bits: a record that holds a NaN is unequal to itself, and 0.0 equals
  // -0.0. Tests whose data may give NaN use expectSameResults instead.
  bool operator==(const SweepResults&) const = default;
};

template <class Kernel>
SweepResults resultsOf(const Kernel& k) {
  // Filled by position, so the order here has to follow the members of SweepResults; profile and
  // bestBeta have the same type, and swapping them would still compile. The template serves the
  // kernel and the reference, which share these field names. The pair count and the pruning flag
  // are left out, as they may differ between searches with equal results.
  return {k.sumSq, k.improvedG, k.bestIdxPerResponse, k.profile, k.bestBeta, k.bestIdx, k.lCandidates, k.dBestSumSq};
}

// Bitwise equality, NaNs included (== would fail on them).
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  // The sizes are compared first, so memcmp never reads past the shorter vector, and empty vectors
  // return early because their data pointers may be null.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

void expectSameResults(const SweepResults& got, const SweepResults& want) {
  EXPECT_TRUE(sameBits(got.sumSq, want.sumSq));
  EXPECT_EQ(got.improved, want.improved);
  EXPECT_EQ(got.bestIdxPerResponse, want.bestIdxPerResponse);
  EXPECT_TRUE(sameBits(got.profile, want.profile));
  EXPECT_TRUE(sameBits(got.bestBeta, want.bestBeta));
  EXPECT_EQ(got.bestIdx, want.bestIdx);
  EXPECT_EQ(got.candidates, want.candidates);
  // The single value is wrapped in vectors of one element so that it too is compared by its bits,
  // NaN included.
  EXPECT_TRUE(sameBits({got.best}, {want.best}));
}

std::vector<TrendknotSearchKernel::VectorPath> availablePaths() {
  using P = TrendknotSearchKernel::VectorPath;
  std::vector<P> out;
  // Paths this machine cannot execute are dropped here, so a test loops over what can run and
  // passes on a machine with fewer vector instructions.
  for (P p : {P::Sse2, P::Avx2, P::Avx512})
    if (TrendknotSearchKernel::Available(p)) out.push_back(p);
  return out;
}

// The same search restricted to response 0 and the responses `keep` (their
// X'WY columns and y'Wy values copied out).
SweepResults subsetRun(const BaseKNRegModel_FittingData& fd, int32_t K, const std::vector<int32_t>& keep) {
  const int32_t C = fd.mX0WY.Nrows();
  kn::Matrix XY(C, static_cast<int32_t>(keep.size()) + 1);
  OneDimensionArray<double> yWy(static_cast<int32_t>(keep.size()) + 1);
  for (int32_t j = 0; j <= static_cast<int32_t>(keep.size()); ++j) {
    // Slot 0 is response 0 and slot j is keep[j - 1]. Matrix columns count from 1, so for keep =
    // {1, chunk - 1} the second kept response moves from column chunk to column 3. The observed
    // vector needs no change, since response 0 stays the same.
    const int32_t g = j == 0 ? 0 : keep[static_cast<size_t>(j - 1)];
    for (int32_t r = 1; r <= C; ++r) XY(r, j + 1) = fd.mX0WY(r, g + 1);
    yWy[j] = fd.capdYWY[g];
  }
  TrendknotSearchKernel::Problem p = problemOf(fd, K, false, false, true);
  // The Problem now points at the local matrix and array, so the search has to finish before this
  // function returns; the caller receives a copy of the results.
  p.mX0WY = &XY;
  p.capdYWY = &yWy;
  p.G = static_cast<int32_t>(keep.size()) + 1;
  TrendknotSearchKernel kernel;
  kernel.Run(p);
  return resultsOf(kernel);
}

TEST(TrendknotSearchKernel, ChunksGiveEachResponseTheResultOfItsOwnSearch) {
  // Responses on both sides of every chunk boundary, searched alone with
  // response 0, get bit for bit what the chunked run of all of them gives.
  const int32_t chunk = TrendknotSearchKernel::kChunkResponses;
  // Goes past two full chunks, so the responses in keep fall at the start, on both sides of a
  // boundary and in the last, partly filled chunk.
  const int32_t G = 2 * chunk + 3;
  BaseKNRegModel_FittingData fd;
  cohort(fd, 16, G, true, 2, 2, 0, false, false);
  const std::vector<int32_t> keep = {1, chunk - 1, chunk, chunk + 1, 2 * chunk, G - 1};
  for (int32_t K = 0; K <= 2; ++K) {
    SCOPED_TRACE(K);
    TrendknotSearchKernel kernel;
    kernel.Run(problemOf(fd, K, false, false, true));
    const SweepResults all = resultsOf(kernel);
    const SweepResults some = subsetRun(fd, K, keep);
    EXPECT_EQ(all.candidates, some.candidates);
    // The overall best, its placement and coefficients and the profile belong to response 0, so
    // leaving out other responses must not change a bit of them.
    EXPECT_EQ(all.best, some.best);
    EXPECT_EQ(all.bestIdx, some.bestIdx);
    EXPECT_EQ(all.bestBeta, some.bestBeta);
    EXPECT_EQ(all.profile, some.profile);
    for (size_t j = 0; j <= keep.size(); ++j) {
      const size_t g = j == 0 ? 0 : static_cast<size_t>(keep[j - 1]);
      SCOPED_TRACE(g);
      EXPECT_EQ(all.sumSq[g], some.sumSq[j]);
      EXPECT_EQ(all.improved[g], some.improved[j]);
      for (int32_t k = 0; k < K; ++k)
        EXPECT_EQ(all.bestIdxPerResponse[g * K + k], some.bestIdxPerResponse[j * K + k]);
    }
  }
}

// Every vector path of this machine, and plans cut into small blocks, give
// bit for bit what the kept reference kernel gives: responses around the
// chunk boundaries and the vector tails, NaN and infinite responses,
// dropped and indefinite columns, zero multipliers beside infinite z rows,
// jump and spline designs, k = 0..5.
TEST(TrendknotSearchKernel, EveryVectorPathGivesTheReferenceResultsBitForBit) {
  struct Case {
    const char* name;
    int32_t n, G;
    bool ar1, jump, spline;
    // 0 plain, 1 NaN / infinite responses, 2 a NaN in response 0, 3 indefinite, 4 dropped column,
    // 5 a column orthogonal to the others (zero multipliers) with infinite responses
    int mode;
    int32_t maxK;
  };
  const int32_t chunk = TrendknotSearchKernel::kChunkResponses;
  const Case cases[] = {{"diagonal W", 20, 2 * chunk + 3, false, false, false, 0, 5},
                        {"AR(1) W", 18, chunk + 1, true, false, false, 0, 4},
                        {"one response", 16, 1, false, false, false, 0, 3},
                        {"two responses", 16, 2, true, false, false, 0, 3},
                        {"jump", 18, 45, false, true, false, 0, 3},
                        {"cubic spline", 18, 37, false, false, true, 0, 3},
                        {"NaN and infinite responses", 18, chunk + 40, false, false, false, 1, 3},
                        {"NaN in response 0", 16, 20, false, false, false, 2, 2},
                        {"indefinite X'WX", 16, 30, false, false, false, 3, 2},
                        {"dropped column", 16, 30, true, false, false, 4, 3},
                        {"zero multipliers, infinite responses", 16, 30, false, false, false, 5, 4}};
  for (const Case& c : cases) {
    BaseKNRegModel_FittingData fd;
    cohort(fd, c.n, c.G, c.ar1, 2, 1, 0, c.jump, c.spline);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    if (c.mode == 1) {
      // Matrix columns count from 1 and capdYWY from 0: column 6 is response 5, but entry 12 is
      // response 12. The NaNs reach the first row, which is in each placement. The -inf set below
      // in the last row belongs to the last grid point, so that response has both finite and
      // infinite sums.
      for (int32_t r = 1; r <= fd.mX0WY.Nrows(); r += 3) fd.mX0WY(r, 6) = nan;
      fd.mX0WY(2, 9) = inf;
      fd.capdYWY[12] = nan;
      fd.capdYWY[c.G - 1] = inf;
      fd.mX0WY(fd.mX0WY.Nrows(), c.G - 2) = -inf;
    } else if (c.mode == 2) {
      // Response 0 is hit twice: in its cross products and in its fourth observation, so a
      // residual sum over the observations is NaN at whatever placement is tried.
      fd.mX0WY(3, 1) = nan;
      fd.capcvY[0](4) = nan;
    } else if (c.mode == 3) {
      const int32_t col = fd.lMBETA + 3;
      fd.mX0WX0(col, col) = -fd.mX0WX0(col, col);
    } else if (c.mode == 4) {
      // A hinge column equal to the one before: its pivot is dropped.
      repeatColumnBefore(fd, fd.lMBETA + 4, c.G);
    } else if (c.mode == 5) {
      // Every multiplier to and from this column is 0 (skipped, so an
      // infinite z of another row does not reach it as 0 * inf).
      for (int32_t col : {fd.lMBETA + 2, fd.lMBETA + 5}) {
        for (int32_t i = 1; i <= fd.mX0WX0.Nrows(); ++i) {
          // The diagonal stays, so the column keeps its own pivot and takes part in the fit; it is
          // merely unconnected to the other columns.
          if (i == col) continue;
          fd.mX0WX0(col, i) = 0.0;
          fd.mX0WX0(i, col) = 0.0;
        }
      }
      // The infinite and NaN entries lie in rows other than the two orthogonal columns, where a
      // product with a zero multiplier would turn an infinity into a NaN.
      fd.mX0WY(1, 5) = inf;
      fd.mX0WY(2, 7) = -inf;
      fd.mX0WY(fd.lMBETA + 1, 9) = inf;
      fd.mX0WY(fd.lMBETA + 3, 11) = nan;
    }
    for (int32_t K = 0; K <= c.maxK && K <= fd.cvGridIndex.Nrows(); ++K) {
      TrendknotSearchReference reference;
      // The reference runs once for each K. Every combination of vector path and block size below
      // is held to that one result, so the combinations also agree with each other.
      reference.Run(problemOf(fd, K, c.jump, c.spline, true));
      const SweepResults want = resultsOf(reference);
      for (TrendknotSearchKernel::VectorPath path : availablePaths()) {
        for (int32_t planSteps : {TrendknotSearchKernel::kPlanSteps, 7}) {
          SCOPED_TRACE(std::string(c.name) + ", K " + std::to_string(K) + ", path " +
                       std::to_string(static_cast<int>(path)) + ", plan blocks of " + std::to_string(planSteps));
          TrendknotSearchKernel::Problem p = problemOf(fd, K, c.jump, c.spline, true);
          p.path = path;
          p.planSteps = planSteps;
          TrendknotSearchKernel kernel;
          kernel.Run(p);
          expectSameResults(resultsOf(kernel), want);
        }
      }
    }
  }
}

TEST(TrendknotSearchKernel, TheDispatchPicksAPathOfThisMachine) {
  // (The object code's lack of fused multiply-adds is checked by
  // tests/code_layout/no_fused_multiply_add.sh.)
  EXPECT_TRUE(TrendknotSearchKernel::Available(TrendknotSearchKernel::BestAvailable()));
  // SSE2 belongs to the x86-64 baseline, so this path is expected on each such machine and gives
  // the dispatch something to fall back on.
  EXPECT_TRUE(TrendknotSearchKernel::Available(TrendknotSearchKernel::VectorPath::Sse2));
}

TEST(TrendknotSearchKernelThreads, ChunksSharedWithIdleHelpersGiveTheOneThreadResults) {
  // Shared chunks of responses, and the plan's factors and response 0's
  // sweep split into pieces (tiny pieces here, so that their joins fall
  // inside runs, blocks and indefinite or dropped placements).
  struct Case {
    const char* name;
    int32_t G;
    int32_t planSteps, pieceSteps;
    int mode;  // 0 plain, 3 indefinite, 4 dropped column (as in the test of the paths)
  };
  const int32_t chunk = TrendknotSearchKernel::kChunkResponses;
  const Case cases[] = {{"chunks", 3 * chunk + 17, TrendknotSearchKernel::kPlanSteps, TrendknotSearchKernel::kPieceSteps, 0},
                        {"chunks and pieces", 3 * chunk + 17, TrendknotSearchKernel::kPlanSteps, 3, 0},
                        {"pieces across blocks", 2 * chunk, 11, 2, 0},
                        {"response 0 alone in pieces", 1, TrendknotSearchKernel::kPlanSteps, 3, 0},
                        {"response 0 alone, blocks", 1, 13, 2, 0},
                        {"indefinite X'WX in pieces", 1, 9, 2, 3},
                        {"indefinite X'WX with chunks", chunk + 5, 9, 2, 3},
                        {"dropped column in pieces", 40, 9, 2, 4}};
  for (const Case& c : cases) {
    BaseKNRegModel_FittingData fd;
    cohort(fd, 18, c.G, c.mode == 4, 2, 2, 0, false, false);
    if (c.mode == 3) {
      const int32_t col = fd.lMBETA + 3;
      fd.mX0WX0(col, col) = -fd.mX0WX0(col, col);
    } else if (c.mode == 4) {
      repeatColumnBefore(fd, fd.lMBETA + 4, c.G);
    }
    for (int32_t K = 1; K <= 3; ++K) {
      SCOPED_TRACE(std::string(c.name) + ", K " + std::to_string(K));
      TrendknotSearchKernel alone;
      alone.Run(problemOf(fd, K, false, false, true));

      KnAssistBoard board;
      std::vector<std::thread> helpers;
      // Each helper enters Help and waits there for work. The loop that follows lets the run begin
      // only after all seven are idle; otherwise the search could finish alone and the test would
      // compare one thread with itself.
      for (int i = 0; i < 7; ++i) helpers.emplace_back([&board] { board.Help(); });
      while (board.IdleHelpers() < 7) std::this_thread::yield();
      SweepResults shared;
      {
        // The Problem carries no board, so the Scope around the run is where board and search
        // meet. It ends with this block, before the board is closed.
        KnAssistBoard::Scope scope(&board);
        TrendknotSearchKernel kernel;
        TrendknotSearchKernel::Problem p = problemOf(fd, K, false, false, true);
        p.shareCells = 0.0;  // shared however small
        p.planSteps = c.planSteps;
        p.pieceSteps = c.pieceSteps;
        kernel.Run(p);
        shared = resultsOf(kernel);
        // The coefficients of a response solved after the shared run.
        std::vector<double> a(static_cast<size_t>(kernel.NumCoefficients())), b(a.size());
        // Solves the last response on both kernels. After a shared run the factors may have been
        // written by several threads, and the coefficients still have to match to the bit. With G
        // = 1 the last response is response 0.
        kernel.SolveResponse(c.G - 1, kernel.bestIdxPerResponse.data() + static_cast<size_t>(c.G - 1) * K, a.data());
        alone.SolveResponse(c.G - 1, alone.bestIdxPerResponse.data() + static_cast<size_t>(c.G - 1) * K, b.data());
        EXPECT_EQ(a, b);
      }
      // Closing comes before joining: the threads do nothing but Help, and a join on an open board
      // would wait for helpers that are still waiting for work.
      board.Close();
      for (std::thread& t : helpers) t.join();
      EXPECT_TRUE(shared == resultsOf(alone));
      TrendknotSearchReference reference;
      reference.Run(problemOf(fd, K, false, false, true));
      // The one-thread run goes through the same kernel, so a mistake common to both would pass
      // the check above; the reference kernel is a second, separate yardstick.
      expectSameResults(shared, resultsOf(reference));
    }
  }
}

// The pruned search against the exhaustive one (a lower bound computed
// here by brute force: line fits of every run of observations and the best
// split of every suffix; and the search's own line bound).

using Kernel = TrendknotSearchKernel;

// Weighted SSE of one straight line through the observations [b, e).
double lineSumSq(const Values& x, const Values& y, const Values& w, int32_t b, int32_t e) {
  // Sums in long double, because the result is a small difference of larger sums and serves as a
  // bound. For x = 1, 2, 3 and y = 1, 2, 4 with unit weights, sxx = 2, sxy = 3 and syy = 14/3,
  // which gives 14/3 - 9/2 = 1/6.
  long double sw = 0, sx = 0, sy = 0;
  for (int32_t r = b; r < e; ++r) {
    sw += w[r];
    sx += w[r] * x[r];
    sy += w[r] * y[r];
  }
  // An empty run and a run whose weights are all zero cost nothing; leaving here also avoids
  // dividing by a zero weight sum.
  if (!(sw > 0)) return 0.0;
  const long double mx = sx / sw, my = sy / sw;
  long double sxx = 0, sxy = 0, syy = 0;
  for (int32_t r = b; r < e; ++r) {
    const long double dx = x[r] - mx, dy = y[r] - my;
    sxx += w[r] * dx * dx;
    sxy += w[r] * dx * dy;
    syy += w[r] * dy * dy;
  }
  // Without spread in x, as for a single observation, the slope is undetermined and the best line
  // is the mean. Below, rounding just under zero is raised to zero, while a NaN fails the
  // comparison and is passed on, so a NaN response gets a NaN bound.
  const long double q = sxx > 0 ? syy - sxy * sxy / sxx : syy;
  return static_cast<double>(q < 0 ? 0 : q);
}

// The bound's tables of one response: seg(a, b) the line through the
// observations right of grid point a (all for a = 0) and not right of b;
// tail(t, m) the best split of the observations right of t into m pieces.
struct BruteBound {
  const BaseKNRegModel_FittingData* fd = nullptr;
  int32_t K = 0;
  std::vector<Values> ys;  // per response

  double operator()(int32_t g, double* seg, double* tail, int32_t* start, double*) const {
    // Grid indices count from 1, so 0 names no placement: these tables propose no start of their
    // own. The unnamed last argument is not filled, and the exhaustive-results test keeps
    // boundMoments off whenever it uses these tables.
    start[0] = 0;
    const kn::Matrix& X0 = fd->mX0;
    const int32_t n = X0.Nrows();
    const int32_t p0 = fd->lMBETA;
    const int32_t nGrid = fd->cvGridIndex.Nrows();
    Values x(static_cast<size_t>(n)), w(static_cast<size_t>(n));
    for (int32_t r = 0; r < n; ++r) {
      // Column 2 of X0 holds x itself. Of W only the diagonal is read, so these tables are meant
      // for diagonal weights, which makeCohort sets.
      x[r] = X0(r + 1, 2);
      w[r] = fd->mW(r + 1, r + 1);
    }
    const Values& y = ys[static_cast<size_t>(g)];
    // first[t]: the first observation right of grid point t (first[0] = 0).
    std::vector<int32_t> first(static_cast<size_t>(nGrid) + 1, 0);
    for (int32_t t = 1; t <= nGrid; ++t) {
      // A hinge column is zero up to and including its grid point, so its first positive row is
      // the first observation to the right. For a grid point on the third observation that row is
      // 3, counted from 0.
      int32_t r = 0;
      while (r < n && !(X0(r + 1, p0 + t) > 0.0)) ++r;
      first[t] = r;
    }
    // Two grid points with no observation between them, as midpoints can give, have equal first
    // entries; their segment is empty and costs 0.
    for (int32_t b = 1; b <= nGrid; ++b)
      for (int32_t a = 0; a < b; ++a) seg[Kernel::SegIndex(a, b)] = lineSumSq(x, y, w, first[a], first[b]);
    // h[m][i]: observations i..n-1 in at most m pieces.
    std::vector<Values> h(static_cast<size_t>(K) + 1, Values(static_cast<size_t>(n) + 1, 0.0));
    for (int32_t i = 0; i < n; ++i) h[1][i] = lineSumSq(x, y, w, i, n);
    for (int32_t m = 2; m <= K; ++m)
      for (int32_t i = 0; i < n; ++i) {
        // Fewer pieces are allowed, so the search for m pieces starts from the value for m - 1 and
        // then tries each end e of the first line. The lines need not meet and the spacing rule is
        // ignored; both freedoms can only lower the sum, which makes it a lower bound for the
        // continuous fit. If a NaN lies right of i, every split contains it and fmin finds no
        // number to prefer.
        double v = h[m - 1][i];
        for (int32_t e = i + 1; e < n; ++e) v = std::fmin(v, lineSumSq(x, y, w, i, e) + h[m - 1][e]);
        h[m][i] = v;
      }
    // After a trendknot with m - 1 more to come, the rest of the data falls into m pieces. At most
    // K - 1 can follow the first one, so K pieces are enough; m = 1 is the single line after the
    // last trendknot.
    for (int32_t t = 1; t <= nGrid; ++t)
      for (int32_t m = 1; m <= K; ++m) tail[Kernel::TailIndex(t, m, K)] = h[m][first[t]];
    return 0.0;
  }
};

enum class Data { Noisy, Flat, Steep, NaNs, Loud };

// A cohort of n years with response 0 and G - 1 further responses around
// the same trend (fresh noise), diagonal weights.
void makeCohort(BaseKNRegModel_FittingData& fd, std::vector<Values>& ys, int32_t n, int32_t G, Data data,
                bool weighted, int32_t lNEnd, int32_t lNBetwn, int32_t lNMidpt = 0) {
  ClassesRandomFuns::RandomZeroToOne gen;
  // The seed moves with n, so cohorts of different length get different noise, while two calls
  // with the same arguments give the same data.
  gen.setSeed(20261228 + n);
  const Values x = regtest::range(1.0, n);
  // Flat has no noise and no trend: each response is the constant 3, which any placement fits, so
  // the placements tie up to rounding. Loud has ten times the noise of the remaining kinds.
  const double sd = data == Data::Loud ? 0.3 : data == Data::Flat ? 0.0 : 0.03;
  auto response = [&]() {
    const Values e = regtest::normals(gen, static_cast<size_t>(n), sd);
    Values y;
    for (int32_t i = 0; i < n; ++i) {
      const double xi = x[static_cast<size_t>(i)];
      double m = 3.0;
      if (data != Data::Flat) {
        // The slope is 0.02, then -0.03, then 0.03; with n = 20 it changes at x = 8 and x = 14.
        // Steep adds 2 to each slope, which makes y'Wy large beside the residuals.
        m += 0.02 * xi - 0.05 * std::max(xi - 0.4 * n, 0.0) + 0.06 * std::max(xi - 0.7 * n, 0.0);
        if (data == Data::Steep) m += 2.0 * xi;
      }
      y.push_back(m + e[static_cast<size_t>(i)]);
    }
    return y;
  };
  ys.clear();
  for (int32_t g = 0; g < G; ++g) ys.push_back(response());
  // Needs at least four responses, as it writes to response 3; the last one gets its NaN in the
  // first observation. Both are set before prepare, so the cross products of these responses are
  // built from the NaNs. Response 0 stays finite.
  if (data == Data::NaNs) {
    ys[3][5] = std::numeric_limits<double>::quiet_NaN();
    ys[static_cast<size_t>(G) - 1][0] = std::numeric_limits<double>::quiet_NaN();
  }
  Values w;
  for (int32_t i = 0; i < n; ++i) w.push_back(weighted ? 1.0 / std::pow(0.02 + 0.002 * i, 2) : 1.0);
  regtest::setDiagonalWeights(fd, w);
  regtest::prepare(fd, x, ys[0], G > 1 ? ys : std::vector<Values>{}, lNEnd, lNBetwn, lNMidpt);
}

struct PruneCase {
  const char* name;
  int32_t n, G, K;
  Data data;
  bool weighted;
  int32_t lNEnd, lNBetwn;
  int32_t lNMidpt = 0;
};

const PruneCase kPruneCases[] = {{"k 2, 20 years", 20, 300, 2, Data::Noisy, true, 2, 2},
                       {"k 3, 30 years, unit weights", 30, 300, 3, Data::Noisy, false, 2, 2},
                       {"k 4, 30 years", 30, 261, 4, Data::Noisy, true, 2, 2},
                       {"k 5, 30 years, loud", 30, 150, 5, Data::Loud, true, 2, 2},
                       {"k 6, 24 years", 24, 70, 6, Data::Noisy, true, 1, 1},
                       {"k 7, 22 years", 22, 40, 7, Data::Noisy, false, 1, 1},
                       {"k 3, 60 years", 60, 120, 3, Data::Noisy, true, 2, 2},
                       {"k 4, 40 years, steep", 40, 90, 4, Data::Steep, true, 2, 2},
                       {"k 3, flat (every placement ties)", 24, 100, 3, Data::Flat, true, 2, 2},
                       {"k 3, NaN responses", 26, 100, 3, Data::NaNs, true, 2, 2},
                       {"k 3, grid points between observations", 24, 90, 3, Data::Noisy, true, 2, 1, 1}};

TEST(TrendknotSearchPruning, EveryResponseGetsTheExhaustiveResultsBitForBit) {
  for (const PruneCase& c : kPruneCases) {
    BaseKNRegModel_FittingData fd;
    BruteBound bound;
    makeCohort(fd, bound.ys, c.n, c.G, c.data, c.weighted, c.lNEnd, c.lNBetwn, c.lNMidpt);
    bound.fd = &fd;
    bound.K = c.K;
    const Kernel::BoundTables brute = bound;
    // The responses side by side for the search's own bound.
    std::vector<double> y;
    // Response g starts at g * n in the joined vector, and c.n is handed over as that step. The
    // vector is passed as a bare pointer, so it stays in place and unchanged while line is in use.
    for (const Values& v : bound.ys) y.insert(y.end(), v.begin(), v.end());
    const Kernel::LineBound line(fd.mX0, fd.lMBETA, fd.mW, fd.cvGrid, fd.cvGridIndex, c.K, false, false, y.data(),
                                 c.n, 1);
    ASSERT_NE(line.Tables(), nullptr);
    ASSERT_NE(line.Exact(), nullptr);
    EXPECT_TRUE(line.Moments());
    for (bool resampling : {true, false}) {
      Kernel exhaustive;
      Kernel::Problem p = problemOf(fd, c.K, false, false, resampling);
      exhaustive.Run(p);
      const std::vector<int32_t> observed = exhaustive.bestIdx;
      // Each index is one past the last grid point, so it can be no placement of this grid.
      const std::vector<int32_t> late(observed.size(), static_cast<int32_t>(fd.cvGridIndex.Nrows()) + 1);
      for (Kernel::VectorPath path : availablePaths()) {
        for (int32_t planSteps : {Kernel::kPlanSteps, 7}) {
          // The seven variants: 0 to 2 use the brute-force tables with the observed winner, no
          // start and the start off the grid; 3 and 4 use the search's line bound with and without
          // moments; 5 and 6 use the exact bound with the observed winner and with no start.
          for (int start = 0; start < 7; ++start) {
            SCOPED_TRACE(std::string(c.name) + (resampling ? ", resampling" : "") + ", path " +
                         std::to_string(static_cast<int>(path)) + ", blocks of " + std::to_string(planSteps) +
                         ", start " + std::to_string(start));
            Kernel::Problem q = p;
            q.path = path;
            q.planSteps = planSteps;
            // Brute force, then the search's bound (with each response's
            // own start placement), with and without the continuous
            // prefixes, then the exact bound (however small the search).
            q.bound = start < 3 ? &brute : start < 5 ? line.Tables() : nullptr;
            q.boundMoments = start == 3 && line.Moments();
            q.exact = start >= 5 ? &line : nullptr;
            q.prunePlacementsPerCell = 0.0;
            // The observed winner, none, and a placement off the grid
            // (ignored).
            q.startIdx = start == 0 || start == 5 ? observed.data() : start == 2 ? late.data() : nullptr;
            Kernel pruned;
            pruned.Run(q);
            EXPECT_TRUE(pruned.bPruned);
            // The candidate count is part of this comparison, so a pruned search still reports the
            // number of all placements. What it saved shows in lPairs, the placements swept
            // against further responses.
            expectSameResults(resultsOf(pruned), resultsOf(exhaustive));
            EXPECT_LE(pruned.lPairs, exhaustive.lPairs);
            // A real saving is demanded only where it can be expected. With flat data the
            // placements tie, and a tie is not grounds for skipping; variants 1 and 2 have no
            // usable start, so early placements meet no good value to be measured against.
            if (c.data != Data::Flat && start != 1 && start != 2) {
              EXPECT_LT(pruned.lPairs, exhaustive.lPairs);
            }
          }
        }
      }
    }
  }
}

TEST(TrendknotSearchPruning, TheExhaustiveFlagAndOneTrendknotSweepEverything) {
  BaseKNRegModel_FittingData fd;
  BruteBound bound;
  makeCohort(fd, bound.ys, 20, 40, Data::Noisy, true, 2, 2);
  bound.fd = &fd;
  for (int32_t K : {1, 3}) {
    bound.K = K;
    // Made anew for each K, after bound.K is set, because the layout of the tail table depends on
    // K through TailIndex.
    const Kernel::BoundTables tables = bound;
    Kernel::Problem p = problemOf(fd, K, false, false, true);
    p.bound = &tables;
    // For K = 3 pruning is switched off by the flag. For K = 1 the flag stays on and a bound is
    // supplied, and the search still has to sweep everything.
    p.bPrune = K == 3 ? false : true;
    Kernel k;
    k.Run(p);
    EXPECT_FALSE(k.bPruned);
    // The 39 are the 40 responses less response 0. By MakeGrid's rule 20 years give 16 grid
    // points, so one trendknot has 16 placements and 624 pairs, and three trendknots have 220
    // placements and 8580 pairs.
    EXPECT_EQ(k.lPairs, k.lCandidates * 39);
  }
}

TEST(TrendknotSearchPruning, TheExactBoundSweepsASmallSearchWhole) {
  // 20 years, 3 trendknots: fewer placements than the programmes' steps
  // pay for. Whole by default, pruned when asked however small.
  BaseKNRegModel_FittingData fd;
  std::vector<Values> ys;
  makeCohort(fd, ys, 20, 40, Data::Noisy, true, 2, 2);
  std::vector<double> y;
  for (const Values& v : ys) y.insert(y.end(), v.begin(), v.end());
  const Kernel::LineBound line(fd.mX0, fd.lMBETA, fd.mW, fd.cvGrid, fd.cvGridIndex, 3, false, false, y.data(), 20, 1);
  for (double perCell : {Kernel::kPrunePlacementsPerCell, 0.0}) {
    Kernel::Problem p = problemOf(fd, 3, false, false, true);
    p.exact = &line;
    p.prunePlacementsPerCell = perCell;
    Kernel k;
    k.Run(p);
    EXPECT_EQ(k.bPruned, perCell == 0.0);
    // A full count of pairs can be stated beforehand only for the whole sweep; how many a pruned
    // search leaves depends on the data.
    if (perCell != 0.0) {
      EXPECT_EQ(k.lPairs, k.lCandidates * 39);
    }
  }
}

TEST(TrendknotSearchPruning, DesignsWithoutTheLineBoundKeepTheExhaustiveSweep) {
  // A jump, the cubic spline and a non-diagonal W have no bound of line
  // fits: the search gets none and sweeps every placement.
  struct DesignCase {
    const char* name;
    bool ar1, jump, spline;
  };
  for (const DesignCase& c : {DesignCase{"jump", false, true, false}, DesignCase{"cubic spline", false, false, true},
                              DesignCase{"AR(1) W", true, false, false}}) {
    SCOPED_TRACE(c.name);
    BaseKNRegModel_FittingData fd;
    cohort(fd, 18, 30, c.ar1, 2, 1, 0, c.jump, c.spline);
    std::vector<double> y;
    // The 18 observations of each response are joined end to end, the layout that the step of 18
    // below describes.
    for (int32_t g = 0; g < 30; ++g) y.insert(y.end(), fd.capcvY[g].data(), fd.capcvY[g].data() + 18);
    // The jump and the spline are announced through the two flags, whereas the AR(1) case passes
    // both as false and can be recognised only from the entries of W itself.
    const Kernel::LineBound line(fd.mX0, fd.lMBETA, fd.mW, fd.cvGrid, fd.cvGridIndex, 3, c.jump, c.spline, y.data(),
                                 18, 1);
    EXPECT_EQ(line.Tables(), nullptr);
  }
  // The same cohort without them has one.
  BaseKNRegModel_FittingData fd;
  cohort(fd, 18, 30, false, 2, 1, 0, false, false);
  std::vector<double> y;
  for (int32_t g = 0; g < 30; ++g) y.insert(y.end(), fd.capcvY[g].data(), fd.capcvY[g].data() + 18);
  const Kernel::LineBound line(fd.mX0, fd.lMBETA, fd.mW, fd.cvGrid, fd.cvGridIndex, 3, false, false, y.data(), 18, 1);
  EXPECT_NE(line.Tables(), nullptr);
}

TEST(TrendknotSearchPruningThreads, SharedChunksGiveTheOneThreadResults) {
  struct ThreadCase {
    int32_t n, G, K, planSteps;
  };
  for (const ThreadCase& c : {ThreadCase{30, 3 * Kernel::kChunkResponses + 17, 4, Kernel::kPlanSteps},
                              ThreadCase{24, 2 * Kernel::kChunkResponses, 3, 11}}) {
    SCOPED_TRACE(c.K);
    BaseKNRegModel_FittingData fd;
    BruteBound bound;
    makeCohort(fd, bound.ys, c.n, c.G, Data::Noisy, true, 2, 2);
    bound.fd = &fd;
    bound.K = c.K;
    std::vector<double> y;
    for (const Values& v : bound.ys) y.insert(y.end(), v.begin(), v.end());
    const Kernel::LineBound line(fd.mX0, fd.lMBETA, fd.mW, fd.cvGrid, fd.cvGridIndex, c.K, false, false, y.data(),
                                 c.n, 1);
    Kernel alone;
    // This Problem gets no bound, so the one-thread run sweeps every placement. It is the standard
    // for both passes below and also supplies their start placement.
    alone.Run(problemOf(fd, c.K, false, false, true));

    KnAssistBoard board;
    std::vector<std::thread> helpers;
    for (int i = 0; i < 7; ++i) helpers.emplace_back([&board] { board.Help(); });
    while (board.IdleHelpers() < 7) std::this_thread::yield();
    // The relaxed bound, then the exact one.
    for (bool exact : {false, true}) {
      // Each pass has a Scope of its own on the same board. The helpers are awaited once, before
      // the first pass; the second one starts however many are back by then, and its results must
      // not depend on that.
      KnAssistBoard::Scope scope(&board);
      Kernel::Problem p = problemOf(fd, c.K, false, false, true);
      p.shareCells = 0.0;
      p.planSteps = c.planSteps;
      p.bound = exact ? nullptr : line.Tables();
      // The moments go with the relaxed tables and are off in the exact pass, so each pass uses
      // one kind of bound.
      p.boundMoments = !exact;
      p.exact = exact ? &line : nullptr;
      p.prunePlacementsPerCell = 0.0;
      p.startIdx = alone.bestIdx.data();
      Kernel shared;
      shared.Run(p);
      EXPECT_TRUE(shared.bPruned);
      expectSameResults(resultsOf(shared), resultsOf(alone));
    }
    board.Close();
    for (std::thread& t : helpers) t.join();
  }
}

}  // namespace
