// The grid search and the fitting procedure for several response sets that
// share the design, the weights and the grid.

#include <cmath>
#include <limits>
#include <vector>

#include "core/KnException.h"
#include "engine/actions/ForAllTrendKNAction.h"
#include "engine/actions/ForAllTrendKNActionDetail.h"
#include "engine/actions/BestLocationSearchKernel.h"
#include "stats/DistributionWrappers.h"
#include "stats/RandomZeroToOne.h"

using tk_action_detail::FinishProcedureFit;
using tk_action_detail::MakePermutedSets;
using tk_action_detail::QuadraticForm;
using tk_action_detail::ScorePermutationTest;
using tk_action_detail::RunAction;
using tk_action_detail::Stack;
using tk_action_detail::StartPermutationTest;
using tk_action_detail::ToKnArray;

namespace {
// Fits joinpoint-style hinge models to several response sets by least squares on a grid, then
// picks how many trendknots each set needs. The procedure shifts x, builds the design and
// cross-products once, and passes them to findTheBestTau for each candidate number of trendknots.
// That search works from cross-products alone and returns to the rows only for the final fitted
// values. Selection uses a criterion, or permutation tests that first refit shuffled data for
// every null model and then read the stored SSEs. The observed fits must come first, because their
// fitted values and residuals are the source of the shuffled data.
const double kInf = std::numeric_limits<double>::infinity();
// Finite start value for profile cells. A cell still holding it belongs to a grid point that no
// placement used for that trendknot, or whose SSE was never below it.
constexpr double kNotExamined = 1e50;
}  // namespace

// Tries every admissible placement of k trendknots and keeps the smallest SSE of each response
// vector. G0 holds X'WX, C[m] holds X'Wy and q[m] holds y'Wy for set m. Vector 0 of a set gets the
// complete fit with locations, coefficients, profile and residuals; the other vectors get just
// their smallest SSE, which is all the permutation tests read.
void ForAllTrendKNAction::findTheBestTau(OneDimensionArray<kn::ColumnVector>& x,
                                         OneDimensionArray<OneDimensionArray<kn::ColumnVector> >& responses,
                                         GridPoints& grid, TrendKNActionOptions options, int32_t k, int32_t p,
                                         kn::Matrix& G0, kn::Matrix& X, OneDimensionArray<kn::Matrix>& C,
                                         OneDimensionArray<OneDimensionArray<double> >& q,
                                         OneDimensionArray<OneDimensionArray<BasicTrendKNResults> >& results) {
  RunAction("findTheBestTau", [&] {
    const char* source = "ForAllTrendKNAction::findTheBestTau()";
    const int32_t M = responses.Size.Dimension1;
    // The early returns leave results as the caller passed it, so a caller must not index it after
    // asking for no sets, no vectors or more trendknots than grid points.
    if (M == 0) return;
    const int32_t J = responses[0].Size.Dimension1;
    if (J == 0) return;
    kn::ColumnVector& next = grid.cvGridIndex;
    const int32_t G = next.Nrows();
    if (k < 0) k = 0;
    if (k > G) return;
    const int32_t n = responses[0][0].Nrows();
    // Columns used by one fit: p base columns plus one hinge column for each trendknot.
    const int32_t qd = p + k;
    const int32_t ncol = p + G;
    // Every set holds J vectors with J columns of cross-products and J sums
    // of squares; the full design has at least p + G columns (a jump column
    // after them is not used).
    if (X.Nrows() != n || X.Ncols() < ncol || G0.Nrows() < ncol || G0.Ncols() < ncol || C.Size.Dimension1 < M ||
        q.Size.Dimension1 < M || grid.cvGrid.Nrows() < G || p < 1)
      KnException::Generatef("The search data do not conform: n = %d, p = %d, G = %d, X %d x %d, X'WX %d x %d.",
                             source, static_cast<int>(n), static_cast<int>(p), static_cast<int>(G),
                             static_cast<int>(X.Nrows()), static_cast<int>(X.Ncols()),
                             static_cast<int>(G0.Nrows()), static_cast<int>(G0.Ncols()));
    // C[m] must have exactly J columns, while its rows may exceed ncol, because column i + 1 is
    // paired with response vector i.
    for (int32_t m = 0; m < M; ++m)
      if (responses[m].Size.Dimension1 != J || C[m].Nrows() < ncol || C[m].Ncols() != J ||
          q[m].Size.Dimension1 != J || responses[m][0].Nrows() != n)
        KnException::Generatef("Response set %d does not hold %d vectors of %d observations with their "
                               "cross-products.",
                               source, static_cast<int>(m), static_cast<int>(J), static_cast<int>(n));

    results._allocate_Storage_To_Pointer(OneDimensionSize(M));
    std::vector<std::vector<int32_t> > bestT(static_cast<size_t>(M), std::vector<int32_t>(k));
    std::vector<std::vector<double> > bestBeta(static_cast<size_t>(M), std::vector<double>(qd, 0.0));
    for (int32_t m = 0; m < M; ++m) {
      results[m]._allocate_Storage_To_Pointer(OneDimensionSize(J));
      for (int32_t i = 0; i < J; ++i) {
        // Infinity lets the first finite SSE win. A NaN SSE never replaces it, because the
        // comparison is false.
        results[m][i].dRSS = kInf;
        results[m][i].lMBETA = p;
        results[m][i].lKNNum = k;
      }
      BasicTrendKNResults& r0 = results[m][0];
      r0.mProfileSSE.ReSize(G, k);
      for (int32_t g = 1; g <= G; ++g)
        for (int32_t j = 1; j <= k; ++j) r0.mProfileSSE(g, j) = kNotExamined;
      // Placement 1..k is a fallback. If no SSE beats infinity, the later lookups in cvGrid and
      // the design still use valid indices, with all coefficients zero.
      for (int32_t j = 0; j < k; ++j) bestT[m][j] = j + 1;
      r0.mXtWX.ReSize(qd, qd);
    }

    // T holds 1-based grid indices and is stepped in place by findNextT. The first placement must
    // exist, since the do loop fits before it tests for another.
    kn::ColumnVector T(k);
    if (!findFirstT(T, next))
      KnException::Generatef("No admissible placement of %d trendknots on a grid of %d points.", source,
                             static_cast<int>(k), static_cast<int>(G));

    // Work buffers, sized once: selected columns, Bt, its inverse, Ct, beta.
    std::vector<int32_t> cols(static_cast<size_t>(qd));
    // The base columns stay in every fit, so these entries are set once and only the last k change
    // between placements.
    for (int32_t c = 0; c < p; ++c) cols[c] = c + 1;
    kn::SymmetricMatrix Bt(qd), Ainv(qd);
    std::vector<double> Ct(static_cast<size_t>(qd) * J), beta(static_cast<size_t>(qd) * J);
    do {
      // Grid point t has its hinge in column p + t. With p = 2 and T = (3, 7) the selected columns
      // are 1, 2, 5 and 9.
      for (int32_t j = 1; j <= k; ++j) cols[p + j - 1] = p + static_cast<int32_t>(T(j));
      // Picks the rows and columns of this placement out of the full X'WX, so no product over the
      // observations is needed. Filling the lower triangle is enough for a symmetric matrix.
      for (int32_t a = 0; a < qd; ++a)
        for (int32_t b = 0; b <= a; ++b) Bt(a + 1, b + 1) = G0(cols[a], cols[b]);
      int16_t pivots = 0;
      // One inversion serves all sets and all vectors, because the matrix depends on the placement
      // and weights but not on the responses. This is why the loop over sets sits inside the
      // placement loop.
      Invert(static_cast<int16_t>(qd), Bt, Ainv, pivots);
      for (int32_t m = 0; m < M; ++m) {
        const kn::Matrix& Cm = C[m];
        for (int32_t a = 0; a < qd; ++a)
          for (int32_t i = 0; i < J; ++i) Ct[static_cast<size_t>(a) * J + i] = Cm(cols[a], i + 1);
        // beta = Ainv Ct; SSE(i) = q(m, i) - sum_r Ct(r, i) beta(r, i).
        for (int32_t a = 0; a < qd; ++a)
          for (int32_t i = 0; i < J; ++i) {
            double v = 0.0;
            for (int32_t b = 0; b < qd; ++b) v += Ainv(a + 1, b + 1) * Ct[static_cast<size_t>(b) * J + i];
            beta[static_cast<size_t>(a) * J + i] = v;
          }
        for (int32_t i = 0; i < J; ++i) {
          // The shortcut y'Wy - b'X'Wy holds because beta solves the normal equations of this
          // placement. With q = 10, Ct = (4, 2) and beta = (1, 2) the SSE is 10 - 4 - 4 = 2.
          double sse = q[m][i];
          for (int32_t r = 0; r < qd; ++r) sse -= Ct[static_cast<size_t>(r) * J + i] * beta[static_cast<size_t>(r) * J + i];
          BasicTrendKNResults& rec = results[m][i];
          if (i == 0) {
            // The strict comparison keeps the earliest placement on a tie. Locations, coefficients
            // and matrix are replaced together so that they always describe the same placement.
            if (rec.dRSS > sse) {
              rec.dRSS = sse;
              for (int32_t j = 0; j < k; ++j) bestT[m][j] = static_cast<int32_t>(T(j + 1));
              for (int32_t a = 0; a < qd; ++a) bestBeta[m][a] = beta[static_cast<size_t>(a) * J];
              for (int32_t a = 0; a < qd; ++a)
                for (int32_t b = 0; b < qd; ++b) rec.mXtWX(a + 1, b + 1) = Bt(a + 1, b + 1);
            }
            // Cell (g, j) keeps the smallest SSE over the placements whose trendknot j lies at
            // grid point g. It is updated for every placement, not just for improvements.
            for (int32_t j = 1; j <= k; ++j) {
              double& cell = rec.mProfileSSE(static_cast<int32_t>(T(j)), j);
              if (sse < cell) cell = sse;
            }
          } else if (rec.dRSS > sse) {
            rec.dRSS = sse;
          }
        }
      }
    } while (findNextT(T, next));

    // The full fit of every set's first vector at its best placement.
    const int32_t groups = x.Size.Dimension1;
    for (int32_t m = 0; m < M; ++m) {
      BasicTrendKNResults& r0 = results[m][0];
      // After the search cols still describes the last placement tried, so it is rebuilt from the
      // best one before the design rows are read.
      for (int32_t j = 1; j <= k; ++j) cols[p + j - 1] = p + bestT[m][j - 1];
      r0.cvBetaDelta.ReSize(qd);
      for (int32_t a = 0; a < qd; ++a) r0.cvBetaDelta(a + 1) = bestBeta[m][a];
      r0.cvTau.ReSize(k);
      for (int32_t j = 1; j <= k; ++j) r0.cvTau(j) = grid.cvGrid(bestT[m][j - 1]);
      const kn::ColumnVector& y = responses[m][0];
      r0.capcvPredY._allocate_Storage_To_Pointer(OneDimensionSize(groups));
      r0.capcvErrors._allocate_Storage_To_Pointer(OneDimensionSize(groups));
      // Runs on across the groups without a reset, since the design and the stacked responses hold
      // the groups one after another.
      int32_t row = 1;
      for (int32_t g = 0; g < groups; ++g) {
        const int32_t ng = x[g].Nrows();
        // row - 1 observations are already used, so this stops before the loop below would read
        // past the design.
        if (row - 1 + ng > n)
          KnException::Generatef("The x values of the groups hold more than the %d observations of the responses.",
                                 source, static_cast<int>(n));
        r0.capcvPredY[g].ReSize(ng);
        r0.capcvErrors[g].ReSize(ng);
        for (int32_t i = 1; i <= ng; ++i, ++row) {
          double f = 0.0;
          for (int32_t a = 0; a < qd; ++a) f += X(row, cols[a]) * bestBeta[m][a];
          r0.capcvPredY[g](i) = f;
          r0.capcvErrors[g](i) = y(row) - f;
        }
      }
      r0.dKNSigLevel = options.dKNSigLevel;
      // Called last, when the profile, the locations and the significance level are already in the
      // record.
      findLimitsCI(r0, n, grid.cvGrid);
    }
  });
}

// Fits each set with kmin to kmax trendknots, selects a number for each and puts the results back
// on the original x scale. All sets are searched in the same call, so the matrix inversions are
// shared between them.
void ForAllTrendKNAction::findBestFitTrendknotsMultipleY(ClassesRandomFuns::RandomZeroToOne* pRandom) {
  RunAction("findBestFitTrendknotsMultipleY", [&] {
    const char* source = "ForAllTrendKNAction::findBestFitTrendknotsMultipleY()";
    const TrendKNActionOptions& opt = actionOptions;
    const int32_t kmin = opt.lMinNumKN, kmax = opt.lMaxNumKN;
    const int32_t K = kmax - kmin + 1;
    const int32_t P = opt.lNumPerm;
    const int32_t ac = opt.lIndicatorAutoCorr;
    const bool bic = opt.bBICOption;
    const int32_t nY = capcapcvMultipleY.Size.Dimension1;

    // 1. Outputs emptied and sized.
    capcapResultsMultipleY._release_AllocatedStorage();
    // The old outputs are dropped before the options are checked, so options that fail the check
    // do not leave an earlier fit behind.
    caplSelectedKNMultipleY._release_AllocatedStorage();
    capcapPermResultsMultipleY._release_AllocatedStorage();
    tk_action_detail::CheckProcedureOptions(opt, source);
    capcapResultsMultipleY._allocate_Storage_To_Pointer(OneDimensionSize(nY));
    caplSelectedKNMultipleY._allocate_Storage_To_Pointer(OneDimensionSize(nY));
    capcapPermResultsMultipleY._allocate_Storage_To_Pointer(OneDimensionSize(nY));
    for (int32_t y = 0; y < nY; ++y) capcapResultsMultipleY[y]._allocate_Storage_To_Pointer(OneDimensionSize(K));
    if (nY == 0) return;

    // 2. Shifted copy of the data.
    TrendKNActionData work = actionData;
    OneDimensionArray<kn::ColumnVector> xs = ToKnArray(work.capcvX);
    const int32_t groups = xs.Size.Dimension1;
    // Taken before any value moves. With x running from 1990 to 2010 the shift is 1990 and the
    // fits run on 0 to 20, which keeps the cross-products smaller.
    const double shift = findMin(xs);
    for (int32_t g = 0; g < groups; ++g)
      for (int32_t i = 1; i <= xs[g].Nrows(); ++i) {
        xs[g](i) -= shift;
        work.capcvX[g](i) -= shift;
      }

    // 3. Grid. 4. Error model (no autocorrelation coefficient: 0).
    GridPoints grid;
    // The grid is built from the shifted x, so the locations found by the search are on the
    // shifted scale until FinishProcedureFit receives the shift.
    grid.capcvX = xs;
    grid.cTrendKNActionOptions = opt;
    grid.prepare_GridPoints();
    const int32_t nGrid = grid.cvGrid.Nrows();
    const int32_t nObs = work.smV.Nrows();
    kn::ColumnVector d(nObs);
    for (int32_t i = 1; i <= nObs; ++i) d(i) = work.smV(i, i);
    kn::Matrix sqrtW, sqrtV, W, V;
    getSqrtWSqrtVW(sqrtW, sqrtV, W, V, d, 0.0, ac);

    // 5, 6. Shared design and cross-products; per set its stacked responses,
    // y'Wy and A y.
    const int32_t p = opt.lIndicatorModelType == 1 ? 2 : groups + 1;
    kn::Matrix X0, A, H;
    std::vector<kn::ColumnVector> yy(static_cast<size_t>(nY));
    for (int32_t y = 0; y < nY; ++y) {
      kn::ColumnVector allX;
      calculateX0AllXAllY(p, xs, capcapcvMultipleY[y], actionOptions, grid.cvGrid, X0, allX, yy[y]);
      // The design depends on x and the grid but not on the responses, so A = X0'W and H = X0'W X0
      // from the first set serve them all.
      if (y == 0) {
        A = SpecialMatrixMultiplication(X0.t(), W, ac);
        H = A * X0;
      }
    }
    const int32_t N = X0.Nrows();
    OneDimensionArray<OneDimensionArray<kn::ColumnVector> > obsY(nY);
    OneDimensionArray<kn::Matrix> By(nY);
    OneDimensionArray<OneDimensionArray<double> > q0(nY);
    for (int32_t y = 0; y < nY; ++y) {
      // Each set is wrapped as a list of one vector, the shape findTheBestTau takes, so its fit
      // comes back as out[y][0].
      obsY[y] = OneDimensionArray<kn::ColumnVector>(1);
      obsY[y][0] = yy[y];
      q0[y] = OneDimensionArray<double>(1);
      q0[y][0] = QuadraticForm(yy[y], W, ac == 0);
      By[y] = A * yy[y];
    }

    // 7. Observed fits. A number of trendknots with no admissible placement
    // is never fitted nor selected (SSE +inf); kTop is the largest with one.
    int32_t kTop = kmin - 1;
    // With kmin = 0, kmax = 5 and placements only up to 3 trendknots, kTop ends at 3, and the
    // records for 4 and 5 are marked instead of searched.
    for (int32_t k = kmin; k <= kmax; ++k)
      if (k <= nGrid && BestLocationSearchKernel::CountPlacements(grid.cvGridIndex.data(), nGrid, k) > 0) kTop = k;
    if (kTop < kmin)
      KnException::Generatef("No admissible placement of %d trendknots on a grid of %d points.", source,
                             static_cast<int>(kmin), static_cast<int>(nGrid));
    std::vector<std::vector<kn::ColumnVector> > F(static_cast<size_t>(nY), std::vector<kn::ColumnVector>(K)),
        E(static_cast<size_t>(nY), std::vector<kn::ColumnVector>(K));
    std::vector<char> exact(static_cast<size_t>(nY), 0);
    std::vector<int32_t> selected(static_cast<size_t>(nY), -1);
    std::vector<double> best(static_cast<size_t>(nY), kInf);
    for (int32_t k = kmin; k <= kmax; ++k) {
      if (k > kTop) {
        for (int32_t y = 0; y < nY; ++y) {
          BasicTrendKNResults& f = capcapResultsMultipleY[y][k - kmin];
          f.lKNNum = k;
          f.lMBETA = p;
          f.dRSS = kInf;
        }
        continue;
      }
      OneDimensionArray<OneDimensionArray<BasicTrendKNResults> > out;
      findTheBestTau(xs, obsY, grid, opt, k, p, H, X0, By, q0, out);
      for (int32_t y = 0; y < nY; ++y) {
        BasicTrendKNResults& f = capcapResultsMultipleY[y][k - kmin];
        f = out[y][0];
        F[y][k - kmin] = Stack(f.capcvPredY);
        E[y][k - kmin] = Stack(f.capcvErrors);
        // Each trendknot costs two parameters, its location and its slope change. With p = 2, k =
        // 3 and N = 30 that gives 8 parameters and 22 degrees of freedom.
        f.lNumParam = p + 2 * k;
        f.dDegreeFreedom = static_cast<double>(N - (p + 2 * k));
        if (f.dDegreeFreedom > 0.0) f.dMSE = f.dRSS / f.dDegreeFreedom;
        // Only an SSE of exactly zero counts; a rounding residue is treated as an ordinary fit.
        // Without a criterion the flag also keeps the set out of the permutation tests, so this
        // selection stands.
        if (f.dRSS == 0.0) {
          exact[y] = 1;
          selected[y] = k;
          f.bPerfectFit = true;
        }
        if (bic) {
          const double v = getCriterionByMethod(opt.lKNBICMethod, f, N);
          f.dBIC = v;
          // The smallest k is taken whatever its value, to seed the comparison. After that a tie
          // keeps the smaller number of trendknots.
          if (k == kmin || v < best[y]) {
            best[y] = v;
            selected[y] = k;
          }
        }
      }
    }

    // 8. Tests for the sets without an exact fit, when no criterion is used.
    std::vector<int32_t> tested;
    if (!bic)
      for (int32_t y = 0; y < nY; ++y)
        if (!exact[y]) tested.push_back(y);
    const int32_t nT = static_cast<int32_t>(tested.size());
    if (nT > 0) {
      // P counts the observed data as data set 0, so P - 1 shuffled sets are made.
      const int32_t m = P - 1;
      const int32_t nK0 = kTop - kmin;
      for (int32_t y : tested)
        capcapPermResultsMultipleY[y]._allocate_Storage_To_Pointer(OneDimensionSize(kTop - kmin));
      // sse[((k0 * nT + t) * P + i) * K + k1]: SSE of data set i of null
      // model k0 (index from kmin) of tested set t, fitted with k1.
      std::vector<double> sse(static_cast<size_t>(nK0 > 0 ? nK0 : 0) * nT * P * K, kInf);
      // Indexes the flat array for both writing and reading. With kmin = 0, nT = 2, P = 1000 and K
      // = 4, at(1, 0, 5, 2) is element ((1 * 2 + 0) * 1000 + 5) * 4 + 2 = 8022.
      auto at = [&](int32_t k0, int32_t t, int32_t i, int32_t k1) -> double& {
        return sse[((static_cast<size_t>(k0 - kmin) * nT + t) * P + i) * K + (k1 - kmin)];
      };
      const kn::Matrix sqrtWt = sqrtW.t(), sqrtVt = sqrtV.t();
      OneDimensionArray<OneDimensionArray<kn::ColumnVector> > perm(nT);
      OneDimensionArray<kn::Matrix> Bp(nT);
      OneDimensionArray<OneDimensionArray<double> > qp(nT);
      for (int32_t t = 0; t < nT; ++t) {
        perm[t] = OneDimensionArray<kn::ColumnVector>(m);
        qp[t] = OneDimensionArray<double>(m);
      }
      kn::Matrix My(N, m);
      auto mult = [&](const kn::Matrix& a, const kn::Matrix& b) -> const kn::Matrix& {
        return SpecialMatrixMultiplication(a, b, ac);
      };
      auto shuffle = [&](kn::ColumnVector& v) { Shuffle(v, pRandom); };
      // 9. Phase 1: permuted data of every null model, fitted with every
      // alternative from k0 up.
      for (int32_t k0 = kmin; k0 < kTop; ++k0) {
        // Shuffles are drawn by null model and then by set, so changing the loop order or the list
        // of tested sets changes the permuted data that a given random sequence produces.
        for (int32_t t = 0; t < nT; ++t) {
          const int32_t y = tested[t];
          MakePermutedSets(F[y][k0 - kmin], E[y][k0 - kmin], sqrtWt, sqrtVt, W, ac == 0, m, mult, shuffle, perm[t],
                           qp[t], My);
          // My is reused for the next set, so its cross-products must be taken before the next
          // pass overwrites it.
          Bp[t] = A * My;
          for (int32_t k = kmin; k <= kmax; ++k) at(k0, t, 0, k) = capcapResultsMultipleY[y][k - kmin].dRSS;
        }
        // Starts at k0 itself because the ratio needs the null model's own SSE on the same
        // shuffled data. All alternatives are fitted now, since the pairs a set will need are
        // known only once its tests run.
        for (int32_t k1 = k0; k1 <= kTop; ++k1) {
          OneDimensionArray<OneDimensionArray<BasicTrendKNResults> > out;
          findTheBestTau(xs, perm, grid, opt, k1, p, H, X0, Bp, qp, out);
          // Without shuffled sets the search returns early and leaves out unallocated.
          if (m == 0) continue;
          for (int32_t t = 0; t < nT; ++t)
            for (int32_t i = 1; i <= m; ++i) at(k0, t, i, k1) = out[t][i - 1].dRSS;
        }
      }
      // 10. Phase 2: the sequential tests read the stored fits.
      for (int32_t t = 0; t < nT; ++t) {
        const int32_t y = tested[t];
        int32_t k0 = kmin, k1 = kTop, idx = 0;
        // Each round moves one end by one, so there are exactly kTop - kmin tests, matching the
        // allocated results. For 0 against 3, a rejection gives 1 against 3, then two acceptances
        // end at 1.
        while (k0 < k1) {
          // The level is split by the distance from the null to kTop, not to the current k1. With
          // dAlpha = 0.05 and kTop = 4 it is 0.0125 at k0 = 0 and 0.025 at k0 = 2.
          const double alpha = opt.dAlpha / (kTop - k0);
          PermutationResults& test = capcapPermResultsMultipleY[y][idx++];
          StartPermutationTest(test, k0, k1, N, opt.lIndicatorModelType, groups, 0, P, alpha);
          std::vector<double> ratio(static_cast<size_t>(P));
          for (int32_t i = 0; i < P; ++i) {
            const double den = at(k0, t, i, k1);
            // A larger ratio favours the alternative: SSEs of 12 and 8 give 1.5. A denominator
            // that is zero, negative or NaN gives 0 instead of a division.
            ratio[i] = den > 0.0 ? at(k0, t, i, k0) / den : 0.0;
          }
          ScorePermutationTest(test, ratio, P);
          // Written as p > alpha: a NaN alpha rejects here.
          if (test.dPValue > alpha) {
            // Accepting drops the larger model and rejecting drops the smaller one. The model
            // noted in the last test is therefore the one finally selected.
            --k1;
            test.lFinalSelectedModel = k0;
            test.bAcceptH0 = true;
          } else {
            ++k0;
            test.lFinalSelectedModel = k1;
            test.bAcceptH0 = false;
          }
        }
        // Both ends have met here. When kTop equals kmin no test runs and kmin is selected.
        selected[y] = k0;
      }
    }

    // 11, 12. Selections; fits back on the data's x scale with parameters,
    // APCs and AAPCs.
    const OneDimensionArray<kn::ColumnVector> dataX = ToKnArray(actionData.capcvX);
    for (int32_t y = 0; y < nY; ++y) {
      caplSelectedKNMultipleY[y] = selected[y];
      // The parameter results refit the set's own responses (the action's
      // data with the set's y in place of its own).
      TrendKNActionData setData = actionData;
      // Storage is replaced only when the number of groups differs; the vectors are resized and
      // overwritten below in either case.
      if (setData.capcvY.Size.Dimension1 != groups)
        setData.capcvY._allocate_Storage_To_Pointer(OneDimensionSize(groups));
      for (int32_t g = 0; g < groups; ++g) {
        const kn::ColumnVector& yg = capcapcvMultipleY[y][g];
        setData.capcvY[g].ReSize(yg.Nrows());
        for (int32_t i = 1; i <= yg.Nrows(); ++i) setData.capcvY[g](i) = yg(i);
      }
      // The flag tells FinishProcedureFit whether this number of trendknots had a placement.
      // Unshifted data and the shift go in together, because the stored locations are still
      // relative to the smallest x.
      for (int32_t i = 0; i < K; ++i)
        FinishProcedureFit(capcapResultsMultipleY[y][i], kmin + i <= kTop, xs, shift, setData, actionOptions,
                           dataX[0]);
    }
  });
}
