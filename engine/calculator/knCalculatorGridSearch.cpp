// knCalculator: grid of candidate trendknots, cross products, grid search
// and the weighted least-squares solve with its generalised inverse.

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/KnException.h"
#include "core/KnProgressInterface.h"
#include "core/knResultsDump.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knCalculatorGuard.h"
#include "engine/regmodel/GridPoints.h"
#include "session/knSession.h"

namespace {

constexpr const char* kClass = "knCalculator";

// A null progress object means that the search cannot be cancelled.
bool Cancelled(KnProgressInterface* p) { return p != nullptr && p->GetIsCancelled(); }

void DumpGridSearchParameters(const knCalculator& c, KnDump& dump, int32_t lNY, int16_t wNKN, int16_t wNGrid,
                              const kn::ColumnVector& pcvKNs, const kn::ColumnVector& pcvParam,
                              const kn::ColumnVector& pcvSSMin, const kn::Matrix& pmSSGrd) {
  UnitTest_AddLine_FileType(dump, "GridSearch");
  UnitTest_AddLine_SectionType(dump, "Parameters");
  UnitTest_AddLine_LongVariable(dump, "lNY", lNY);
  UnitTest_AddLine_LongVariable(dump, "wNKN", wNKN);
  UnitTest_AddLine_LongVariable(dump, "wNGrid", wNGrid);
  UnitTest_AddLine_LongVariable(dump, "gwNObs", c.gwNObs);
  UnitTest_AddLine_ColumnVector(dump, "pcvKNs", pcvKNs);
  UnitTest_AddLine_ColumnVector(dump, "pcvParam", pcvParam);
  UnitTest_AddLine_ColumnVector(dump, "pcvSSMin", pcvSSMin);
  UnitTest_AddLine_Matrix(dump, "pmSSGrd", pmSSGrd);
  UnitTest_AddLine_Matrix(dump, "gpmWgt", *c.gpmWgt);
  UnitTest_AddLine_Matrix(dump, "gpmY", *c.gpmY);
  UnitTest_AddLine_Matrix(dump, "gpmX", *c.gpmX);
  UnitTest_AddLine_Matrix(dump, "gpmX0", *c.gpmX0);
  UnitTest_AddLine_ColumnVector(dump, "gpcvGrid", *c.gpcvGrid);
}

// Appends the results to the dump begun by DumpGridSearchParameters and writes both sections as
// one file.
void DumpGridSearchFinal(const knCalculator& c, KnDump& dump, const kn::RowVector& bestCols,
                         const kn::ColumnVector& beta, const kn::ColumnVector& pcvKNs, const kn::ColumnVector& pcvParam,
                         const kn::ColumnVector& pcvSSMin, const kn::Matrix& pmSSGrd) {
  UnitTest_AddLine_SectionType(dump, "Final Values");
  UnitTest_AddLine_RowVector(dump, "pwINBeta", bestCols);
  UnitTest_AddLine_ColumnVector(dump, "pcvCBeta", beta);
  UnitTest_AddLine_ColumnVector(dump, "pcvKNs", pcvKNs);
  UnitTest_AddLine_ColumnVector(dump, "pcvParam", pcvParam);
  UnitTest_AddLine_ColumnVector(dump, "pcvSSMin", pcvSSMin);
  UnitTest_AddLine_Matrix(dump, "pmSSGrd", pmSSGrd);
  KnString name("UnitTest_GridSearch");
  name << c.gsUnitTestSuffix.GetCString();
  UnitTest_WriteResultsFile(c.gsUnitTestDir, name, dump);
}

// The restricted cross products of the placement with the given 1-based
// columns of the full design.
void FillRestricted(const kn::SymmetricMatrix& full, const kn::Matrix& fullXWY, const std::vector<int32_t>& cols,
                    kn::SymmetricMatrix& A, kn::Matrix& XWY) {
  const int32_t p = static_cast<int32_t>(cols.size());
  const int32_t m = fullXWY.Ncols();
  A.ReSize(p);
  XWY.ReSize(p, m);
  for (int32_t c = 1; c <= p; ++c) {
    // The matrix is symmetric, so one triangle is enough. With cols = {1, 2, 7}, A(3, 1) is
    // full(7, 1): nothing is summed over the observations again.
    for (int32_t r = 1; r <= c; ++r) A(c, r) = full(cols[c - 1], cols[r - 1]);
    for (int32_t j = 1; j <= m; ++j) XWY(c, j) = fullXWY(cols[c - 1], j);
  }
}

}  // namespace

// State of the plain enumeration (Search).
struct knCalculator::SearchState {
  // p is k + 2: the two base columns plus one hinge column per trendknot.
  int16_t p = 0, G = 0, k = 0;
  int32_t m = 0;
  std::vector<int32_t> cols;      // 1-based columns of gpmX0 of the current placement
  std::vector<int32_t> bestCols;  // of the best placement; 0 until one wins
  // Borrowed from the caller of the search, which must keep the targets alive while Search updates
  // them in place.
  kn::ColumnVector* ssMin = nullptr;
  kn::Matrix* ssGrd = nullptr;
  kn::Matrix rXWY;  // p x m
  const kn::Matrix* fullXWY = nullptr;
  kn::SymmetricMatrix rXWX, rInv;
  kn::ColumnVector bestBeta;
  const kn::ColumnVector* YWY = nullptr;
  kn::ColumnVector beta, sse;
  int16_t rank = 0;
  KnProgressInterface* progress = nullptr;
};

// Builds the candidate trendknots, the successor table and the hinge design gpmX0. It must run
// before the PreCalc methods, which read gpmX0, and a new grid makes earlier cross products stale.
// nEnd must be at least 1, since the last interval reads x_(i+1) at i = n - nEnd.
int16_t knCalculator::FindGridPoints(int16_t nEnd, int32_t nBetween, int16_t nMid) {
  return knCalculatorGuard("FindGridPoints()", "knCalculator::FindGridPoints()", [&]() -> int16_t {
    const int32_t n = gwNObs;
    const int32_t q = nMid + 1;
    const int64_t g64 = GridPointCount(n, nEnd, nMid);
    if (g64 > 32767)
      KnException::Generatef("The grid of %d observations would hold %lld points, more than the 32767 of the grid search.",
                             kClass, static_cast<int>(n), static_cast<long long>(g64));
    const int16_t G = static_cast<int16_t>(g64);
    // The buffers grow but do not shrink, so after a smaller grid their row count can exceed G.
    // Only the first G entries are valid, which is why the searches take the number of grid points
    // as an argument.
    if (!gpcvGrid || gpcvGrid->Nrows() < G) gpcvGrid = std::make_unique<kn::ColumnVector>(G);
    if (!gpcvNextGrid || gpcvNextGrid->Nrows() < G) gpcvNextGrid = std::make_unique<kn::ColumnVector>(G);
    const kn::Matrix& X = *gpmX;
    kn::ColumnVector& grid = *gpcvGrid;
    kn::ColumnVector& next = *gpcvNextGrid;
    int32_t idx = 0;
    if (G > 0) {
      for (int32_t i = nEnd; i <= n - nEnd; ++i) {
        const double xi = X(i, 2);
        // Each interval is cut into q equal steps. With n = 10, nEnd = 2 and nMid = 1, i runs from
        // 2 to 8 and yields 7 * 2 - 1 = 13 points. G must match this count, or the writes below
        // would leave the buffers. Tied x values give a zero step and so repeated grid points.
        const double step = (X(i + 1, 2) - xi) / q;
        // A trendknot in [x_i, x_i+1) forces the next one beyond x_(i+nBetween).
        const double nextIndex = static_cast<double>(q) * (i - nEnd + nBetween) + 1;
        // The point at x_i + j * step has index q * (i - nEnd) + j, so nextIndex is the first
        // point beyond x_(i+nBetween). With nEnd = 2, q = 2, nBetween = 2 and i = 3 it is 7,
        // halfway between x_5 and x_6. Near the right end it can exceed G, which leaves no room
        // for another trendknot.
        for (int32_t j = 0; j <= nMid; ++j) {
          if (i == nEnd && j == 0) continue;  // x_nEnd itself is no grid point
          ++idx;
          grid(idx) = xi + j * step;
          next(idx) = nextIndex;
        }
      }
    }
    // Hinge design: columns 1-2 of gpmX, then max(x_i - tau_g, 0).
    gpmX0 = std::make_unique<kn::Matrix>(n, 2 + G);
    // Grid point g owns column g + 2. The searches and GridSearchResults convert between the two
    // by adding or subtracting 2, so the two base columns must stay in front.
    kn::Matrix& X0 = *gpmX0;
    for (int32_t i = 1; i <= n; ++i) {
      X0(i, 1) = X(i, 1);
      X0(i, 2) = X(i, 2);
      for (int32_t g = 1; g <= G; ++g) {
        const double d = X(i, 2) - grid(g);
        X0(i, g + 2) = d > 0.0 ? d : 0.0;
      }
    }
    return G;
  });
}

// Forms X'WX once for all base and hinge columns. The matrix of a placement is then just a
// selection of its rows and columns. It must be recomputed whenever gpmWgt or gpmX0 changes.
void knCalculator::PreCalcXWX() {
  knCalculatorGuard("PreCalcXWX()", "knCalculator::PreCalcXWX()", [&] {
    const kn::EigenRowMatrix& X0 = gpmX0->eigen();
    const kn::EigenRowMatrix& W = gpmWgt->eigen();
    kn::EigenRowMatrix A;
    if (ErrorModel() == 0) {
      // Uncorrelated errors: only the diagonal of W enters.
      A = X0.transpose() * (W.diagonal().asDiagonal() * X0);
    } else {
      A = X0.transpose() * (W * X0);
    }
    const int32_t nc = static_cast<int32_t>(A.rows());
    gpsmXWX0 = std::make_unique<kn::SymmetricMatrix>(nc);
    for (int32_t r = 0; r < nc; ++r)
      for (int32_t c = 0; c <= r; ++c) gpsmXWX0->element(r, c) = A(r, c);
  });
}

// Cross products of the hinge design with the first m response columns, where multiplier c_i
// enters squared on the diagonal of W. The result has one row per design column, so a placement
// picks its rows just as it does in X'WX.
void knCalculator::PreCalcXWY(int32_t m, const kn::ColumnVector& c, kn::Matrix& XWY, kn::ColumnVector& YWY) {
  knCalculatorGuard("PreCalcXWY()", "knCalculator::PreCalcXWY()", [&] {
    const int32_t n = gpmX0->Nrows();
    if (m < 1 || m > gpmY->Ncols())
      KnException::Generatef("%d response columns asked for; the cohort holds %d.", kClass, static_cast<int>(m),
                             static_cast<int>(gpmY->Ncols()));
    const auto Y = gpmY->eigen().leftCols(m);
    const kn::EigenRowMatrix& W = gpmWgt->eigen();
    const int32_t model = ErrorModel();
    kn::EigenRowMatrix MY;
    if (model == 3) {
      MY = W * Y;  // the supplied weight matrix, multipliers ignored
    } else if (model == 0) {
      Eigen::VectorXd d(n);
      for (int32_t i = 0; i < n; ++i) d(i) = c.element(i) * c.element(i) * W(i, i);
      MY = d.asDiagonal() * Y;
    } else {
      // Works on a copy, because the multipliers change the diagonal and gpmWgt must keep its
      // values for other calls.
      kn::EigenRowMatrix M = W;
      for (int32_t i = 0; i < n; ++i) M(i, i) = c.element(i) * c.element(i) * W(i, i);
      MY = M * Y;
    }
    XWY = kn::Matrix(kn::EigenRowMatrix(gpmX0->eigen().transpose() * MY));
    // YWY(j) = sum_i y_ij (MY)_ij, i ascending; rows are contiguous.
    YWY.ReSize(m);
    double* ywy = YWY.data();
    for (int32_t i = 0; i < n; ++i) {
      // The two row strides differ: gpmY may hold more columns than the m asked for, while MY has
      // exactly m.
      const double* yr = gpmY->data() + static_cast<int64_t>(i) * gpmY->Ncols();
      const double* myr = MY.data() + static_cast<int64_t>(i) * m;
      for (int32_t j = 0; j < m; ++j) ywy[j] += yr[j] * myr[j];
    }
  });
}

// Subtracts the weighted mean of each response before forming the cross products. This leaves the
// SSE unchanged when the design has a constant column, but avoids losing digits in y'Wy minus the
// fit. For y = 1000, 1001, 1002 with unit weights, y'Wy drops from 3006005 to 2. The caller needs
// yMean to restore the intercept.
void knCalculator::PreCalcXWYCentred(int32_t m, kn::Matrix& XWY, kn::ColumnVector& YWY, kn::ColumnVector& yMean) {
  knCalculatorGuard("PreCalcXWYCentred()", "knCalculator::PreCalcXWYCentred()", [&] {
    const int32_t n = gpmX0->Nrows();
    if (m < 1 || m > gpmY->Ncols())
      KnException::Generatef("%d response columns asked for; the cohort holds %d.", kClass, static_cast<int>(m),
                             static_cast<int>(gpmY->Ncols()));
    const kn::EigenRowMatrix& W = gpmWgt->eigen();
    // M is diag(W) for uncorrelated errors, else W (PreCalcXWY with c = 1).
    const bool diagonal = ErrorModel() == 0;
    // u = M 1, the weight of each observation in the means: ybar_j = u'y_j / u'1.
    Eigen::VectorXd u(n);
    for (int32_t i = 0; i < n; ++i) {
      if (diagonal) {
        u(i) = W(i, i);
        continue;
      }
      double r = 0.0;
      for (int32_t j = 0; j < n; ++j) r += W(i, j);
      u(i) = r;
    }
    double total = 0.0;
    for (int32_t i = 0; i < n; ++i) total += u(i);
    const int32_t ld = gpmY->Ncols();
    const double* y = gpmY->data();
    yMean.ReSize(m);
    yMean = 0.0;
    // The shift is absorbed only by a constant first column; without one,
    // or without positive total weight, the raw data.
    bool constant = true;
    // The comparison is exact because the mean is later added to the first coefficient as it
    // stands, which is right only for a column of ones. If the test fails, yMean stays 0 and both
    // the centring and the later correction do nothing.
    for (int32_t i = 0; i < n && constant; ++i) constant = gpmX0->element(i, 0) == 1.0;
    if (constant && total > 0.0) {
      for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < m; ++j) yMean.element(j) += u(i) * y[static_cast<int64_t>(i) * ld + j];
      for (int32_t j = 0; j < m; ++j) yMean.element(j) /= total;
    }
    kn::EigenRowMatrix Yc(n, m);
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j < m; ++j) Yc(i, j) = y[static_cast<int64_t>(i) * ld + j] - yMean.element(j);
    const kn::EigenRowMatrix MY = diagonal ? kn::EigenRowMatrix(W.diagonal().asDiagonal() * Yc) : kn::EigenRowMatrix(W * Yc);
    XWY = kn::Matrix(kn::EigenRowMatrix(gpmX0->eigen().transpose() * MY));
    // YWY(j) = sum_i yc_ij (M yc)_ij, i ascending.
    YWY.ReSize(m);
    YWY = 0.0;
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j < m; ++j) YWY.element(j) += Yc(i, j) * MY(i, j);
  });
}

// Recomputes the winner's SSE from its residuals, since the cross-product form subtracts two
// nearly equal numbers when the fit is good. beta must come in as fitted to the centred response
// and leaves with the intercept of the raw data. Only the first response column is used.
double knCalculator::GridSearchWinner(const std::vector<int32_t>& cols, double yMean, double crossSSE,
                                      kn::ColumnVector& beta) const {
  // The exact fit of the cross products stays one (no permutation test
  // follows it): its residuals are rounding.
  double sse = 0.0;
  if (crossSSE != 0.0) {
    const kn::Matrix& X0 = *gpmX0;
    const kn::Matrix& Y = *gpmY;
    const kn::Matrix& W = *gpmWgt;
    const int32_t n = X0.Nrows();
    const int32_t p = static_cast<int32_t>(cols.size());
    // e = yc - X beta, with yc as PreCalcXWYCentred forms it.
    std::vector<double> e(n);
    for (int32_t i = 0; i < n; ++i) {
      double f = 0.0;
      for (int32_t c = 0; c < p; ++c) f += X0.element(i, cols[c] - 1) * beta.element(c);
      e[i] = (Y.element(i, 0) - yMean) - f;
    }
    // SSE = e'Me, M = diag(W) for uncorrelated errors, else W.
    if (ErrorModel() == 0) {
      for (int32_t i = 0; i < n; ++i) sse += W.element(i, i) * e[i] * e[i];
    } else {
      for (int32_t i = 0; i < n; ++i) {
        double r = 0.0;
        for (int32_t j = 0; j < n; ++j) r += W.element(i, j) * e[j];
        sse += e[i] * r;
      }
    }
    // A rounding-level negative SSE of the observed data is an exact fit.
    if (sse < 0.0 && std::fabs(sse) < 1e-6) sse = 0.0;
  }
  // This has to follow the residuals, which pair the centred response with the centred intercept.
  // For y = 1000, 1001, 1002 at x = 0, 1, 2 the centred intercept is -1 and the mean 1001, which
  // gives 1000.
  beta.element(0) += yMean;
  return sse;
}

// Checks the request, sizes the outputs and forms the centred cross products; both searches start
// here. gpmX0 and gpsmXWX0 must already exist.
void knCalculator::GridSearchSetUp(int32_t lNY, int16_t wNKN, kn::ColumnVector& pcvKNs, kn::ColumnVector& pcvParam,
                                   kn::ColumnVector& pcvSSMin, int16_t wNGrid, kn::Matrix& pmSSGrd, kn::Matrix& XWY,
                                   kn::ColumnVector& YWY, kn::ColumnVector& yMean) {
  if (wNKN < 0 || wNKN > kMaxGridSearchTrendknots)
    KnException::Generatef("The grid search places 0 to %d trendknots; %d were asked for.", kClass,
                           static_cast<int>(kMaxGridSearchTrendknots), static_cast<int>(wNKN));
  if (lNY < 1 || lNY > pcvSSMin.Nrows())
    KnException::Generatef("%d response columns asked for with room for %d minimum sums of squares.", kClass,
                           static_cast<int>(lNY), static_cast<int>(pcvSSMin.Nrows()));
  // Trendknots and the SSE profile are tracked for a single response only. With several responses
  // pcvKNs and pmSSGrd keep what they held.
  if (lNY == 1) {
    pcvKNs.ReSize(wNKN);
    pmSSGrd.ReSize(wNGrid, wNKN);
    pmSSGrd = kNoFitSSE;
  }
  // Layout: k + 1 intercepts, k + 1 slopes, then k slope changes, so k = 2 needs 8 places.
  pcvParam.ReSize(3 * wNKN + 2);
  // A placement has to fall below kNoFitSSE to count, so an entry that still holds it marks a case
  // without a usable fit.
  pcvSSMin = kNoFitSSE;
  PreCalcXWYCentred(lNY, XWY, YWY, yMean);
  // The base columns never change: their block of X'WX is the start of every
  // restricted matrix.
  const int32_t p = wNKN + 2;
  gsmBestXWX.ReSize(p);
  for (int32_t c = 1; c <= 2; ++c)
    for (int32_t r = 1; r <= c; ++r) gsmBestXWX(c, r) = (*gpsmXWX0)(c, r);
}

// Turns the winning columns and hinge coefficients into trendknots and segment parameters. Both
// must belong to the same placement, and the intercept must already have its mean restored.
void knCalculator::GridSearchResults(int16_t wNKN, const std::vector<int32_t>& viBestCols,
                                     const kn::ColumnVector& cvBeta, kn::ColumnVector& pcvKNs,
                                     kn::ColumnVector& pcvParam) {
  const int32_t k = wNKN;
  for (int32_t j = 1; j <= k; ++j) {
    const int32_t g = viBestCols[j + 1] - 2;
    // Columns stay 0 when no placement won, which makes g = -2. The check also stops a base column
    // from being read as a grid point.
    if (g <= 0) {
      KnString msg("Cannot place trendknot ");
      msg << static_cast<int16_t>(k) << " in GridSearch.";
      KnException::GenerateNotification(msg.GetCString(), kClass);
    }
    pcvKNs(j) = (*gpcvGrid)(g);
  }
  // Segment j + 1 continues segment j at tau_j: its slope gains beta_(j+2)
  // and its intercept (at x = 0) loses tau_j * beta_(j+2).
  pcvParam(1) = cvBeta(1);
  pcvParam(k + 2) = cvBeta(2);
  // Example with k = 1: coefficients 10, 2, -3 and a trendknot at 4 give intercepts 10 and 22,
  // slopes 2 and -1, and slope change -3. Both lines reach 18 at x = 4. The order of the loop
  // matters, since each segment builds on the one before it.
  for (int32_t j = 1; j <= k; ++j) {
    pcvParam(j + 1) = pcvParam(j) - pcvKNs(j) * cvBeta(j + 2);
    pcvParam(k + 2 + j) = pcvParam(k + 1 + j) + cvBeta(j + 2);
    pcvParam(2 * k + 2 + j) = cvBeta(j + 2);
  }
}

// Prepares the inputs, lets searchKernel_ try the placements and, for a single response, solves
// the winning placement again for its coefficients. With several responses just the minimum SSE of
// each is returned.
void knCalculator::GridSearch(int32_t lNY, int16_t wNKN, kn::ColumnVector& pcvKNs, kn::ColumnVector& pcvParam,
                              kn::ColumnVector& pcvSSMin, int16_t wNGrid, kn::Matrix& pmSSGrd,
                              KnProgressInterface* pProgress) {
  knCalculatorGuard("GridSearch()", "knCalculator::GridSearch()", [&] {
    KnDump dump;
    // Taken before the set-up, which resizes or overwrites several of these arguments.
    if (gbUnitTest) DumpGridSearchParameters(*this, dump, lNY, wNKN, wNGrid, pcvKNs, pcvParam, pcvSSMin, pmSSGrd);
    kn::Matrix XWY;
    kn::ColumnVector YWY, yMean;
    GridSearchSetUp(lNY, wNKN, pcvKNs, pcvParam, pcvSSMin, wNGrid, pmSSGrd, XWY, YWY, yMean);
    const int32_t nc = 2 + wNGrid;
    // Larger is accepted here because the grid buffers may be longer than the grid; only the
    // leading part is copied below.
    if (gpsmXWX0->Nrows() < nc || gpcvNextGrid->Nrows() < wNGrid)
      KnException::Generatef("The cross products hold %d columns; the grid of %d points needs %d.", kClass,
                             static_cast<int>(gpsmXWX0->Nrows()), static_cast<int>(wNGrid), static_cast<int>(nc));
    // Dense copies of the inputs of the placement loop (once per search).
    std::vector<double> A(static_cast<size_t>(nc) * nc);
    for (int32_t r = 0; r < nc; ++r)
      for (int32_t c = 0; c < nc; ++c) A[static_cast<size_t>(r) * nc + c] = gpsmXWX0->element(r, c);
    std::vector<int32_t> next(wNGrid);
    for (int32_t g = 0; g < wNGrid; ++g) next[g] = static_cast<int32_t>(gpcvNextGrid->element(g));
    // XWY goes to the kernel as a bare pointer without its row count, so its size has to be
    // settled here.
    if (XWY.Nrows() != nc)
      KnException::Generatef("The hinge design holds %d columns; the grid of %d points needs %d.", kClass,
                             static_cast<int>(XWY.Nrows()), static_cast<int>(wNGrid), static_cast<int>(nc));

    // The input holds pointers into local buffers and the output points into the caller's arrays.
    // None of them may be resized before Run returns.
    knGridSearchInput in;
    in.lNumGrid = wNGrid;
    in.lNumKN = wNKN;
    in.lNumY = lNY;
    in.pXWX = A.data();
    in.pXWY = XWY.data();
    in.pYWY = YWY.data();
    in.pNext = next.data();
    in.bTrackBest = lNY == 1;
    in.pProgress = pProgress;
    knGridSearchOutput out;
    out.pSSMin = pcvSSMin.data();
    out.pProfile = lNY == 1 ? pmSSGrd.data() : nullptr;
    searchKernel_.Run(in, out);

    kn::RowVector bestCols(wNKN + 2);
    // Cancellation is tested twice: the kernel reports its own stop, and the second test catches a
    // request that came in after the kernel had finished.
    kn::ColumnVector beta(wNKN + 2);
    // A cancelled search's placement is not the search's winner.
    if (lNY == 1 && !out.bCancelled && !Cancelled(pProgress)) {
      std::vector<int32_t> cols(wNKN + 2, 0);
      if (out.bFound) {
        cols[0] = 1;
        cols[1] = 2;
        // viBest holds 1-based grid indices, so adding 2 gives the 1-based design column. Without
        // a find the zeros remain and GridSearchResults reports the failure when trendknots were
        // asked for.
        for (int32_t j = 0; j < wNKN; ++j) cols[j + 2] = out.viBest[j] + 2;
        // The winner's coefficients and X'WX by the one-placement solve.
        kn::SymmetricMatrix rA, rInv;
        kn::Matrix rXWY;
        FillRestricted(*gpsmXWX0, XWY, cols, rA, rXWY);
        kn::ColumnVector sse(1);
        int16_t rank = 0;
        // Needed for the coefficients. The SSE it returns is not used, because GridSearchWinner
        // derives a more accurate one.
        WLS(1, rXWY, rA, rInv, YWY, beta, sse, &rank);
        gsmBestXWX = rA;
        const double best = GridSearchWinner(cols, yMean(1), pcvSSMin(1), beta);
        // The refined SSE goes into both the minimum and the winner's profile entries. Otherwise
        // the two could differ by rounding, and the lowest profile value would no longer equal the
        // minimum.
        pcvSSMin(1) = best;
        for (int32_t j = 0; j < wNKN; ++j) pmSSGrd(out.viBest[j], j + 1) = best;
      }
      for (int32_t j = 0; j < wNKN + 2; ++j) bestCols.element(0, j) = cols[j];
      GridSearchResults(wNKN, cols, beta, pcvKNs, pcvParam);
    }
    if (gbUnitTest) DumpGridSearchFinal(*this, dump, bestCols, beta, pcvKNs, pcvParam, pcvSSMin, pmSSGrd);
  });
}

// Does the same search by plain recursion and one full solve per placement, with the same set-up
// and final steps as GridSearch. Its errors carry the GridSearch label too.
void knCalculator::GridSearchReference(int32_t lNY, int16_t wNKN, kn::ColumnVector& pcvKNs,
                                       kn::ColumnVector& pcvParam, kn::ColumnVector& pcvSSMin, int16_t wNGrid,
                                       kn::Matrix& pmSSGrd, KnProgressInterface* pProgress) {
  knCalculatorGuard("GridSearch()", "knCalculator::GridSearch()", [&] {
    SearchState st;
    kn::Matrix XWY;
    kn::ColumnVector YWY, yMean;
    GridSearchSetUp(lNY, wNKN, pcvKNs, pcvParam, pcvSSMin, wNGrid, pmSSGrd, XWY, YWY, yMean);
    st.p = static_cast<int16_t>(wNKN + 2);
    st.G = wNGrid;
    st.k = wNKN;
    st.m = lNY;
    st.cols.assign(st.p, 0);
    st.cols[0] = 1;
    st.cols[1] = 2;
    st.bestCols.assign(st.p, 0);
    st.ssMin = &pcvSSMin;
    st.ssGrd = &pmSSGrd;
    st.fullXWY = &XWY;
    st.YWY = &YWY;
    // Search refills only columns 3 to p, so the base block of the matrix and the base rows of the
    // right-hand side must be in place beforehand.
    st.rXWX = gsmBestXWX;
    st.rXWY.ReSize(st.p, lNY);
    for (int32_t r = 1; r <= 2; ++r)
      for (int32_t j = 1; j <= lNY; ++j) st.rXWY(r, j) = XWY(r, j);
    st.bestBeta.ReSize(st.p);
    st.progress = pProgress;
    // Without trendknots the start at wNGrid makes the loop run exactly once, even on an empty
    // grid, so the straight line is still evaluated.
    Search(st, 0, wNKN > 0 ? 1 : wNGrid);
    if (lNY == 1 && !Cancelled(pProgress)) {
      if (st.bestCols[0] != 0) {
        const double best = GridSearchWinner(st.bestCols, yMean(1), pcvSSMin(1), st.bestBeta);
        pcvSSMin(1) = best;
        for (int32_t j = 1; j <= wNKN; ++j) pmSSGrd(st.bestCols[j + 1] - 2, j) = best;
      }
      GridSearchResults(wNKN, st.bestCols, st.bestBeta, pcvKNs, pcvParam);
    }
  });
}

// Recurses through nine levels, 0 to 8. Level L moves trendknot L + 1 while there is one left to
// place; the remaining levels make a single pass down to level 8, which evaluates. This depth
// allows at most nine trendknots.
void knCalculator::Search(SearchState& st, int16_t wLevel, int16_t wFirst) {
  const int32_t L = wLevel;
  for (int32_t g = wFirst; g <= st.G; ++g) {
    if (Cancelled(st.progress)) return;
    if (st.k > L) st.cols[L + 2] = g + 2;
    if (L <= 7) {
      // The next trendknot starts at the successor of g, which keeps the required observations
      // between the two. If the successor lies beyond G, the deeper loop does not run and the
      // placement is dropped.
      const int32_t first = st.k > L + 1 ? static_cast<int32_t>((*gpcvNextGrid)(g)) : st.G;
      Search(st, static_cast<int16_t>(L + 1), static_cast<int16_t>(first));
      continue;
    }
    // Level 8: evaluate the placement.
    for (int32_t c = 3; c <= st.p; ++c) {
      for (int32_t r = 1; r <= c; ++r) st.rXWX(c, r) = (*gpsmXWX0)(st.cols[c - 1], st.cols[r - 1]);
      for (int32_t j = 1; j <= st.m; ++j) st.rXWY(c, j) = (*st.fullXWY)(st.cols[c - 1], j);
    }
    int16_t rank = 0;
    kn::ColumnVector sse(st.m);
    // WLS reports a failed inversion only as rank 0 and still fills the SSE, so Invert is called
    // once more below for its yes or no answer.
    WLS(st.m, st.rXWY, st.rXWX, st.rInv, *st.YWY, st.beta, sse, &rank);
    // A matrix that is not positive semi-definite leaves no usable SSE: the
    // placement does not compete.
    if (!Invert(st.p, st.rXWX, st.rInv, &rank)) continue;
    if (st.m == 1) {
      // Entry (g, j) of the profile keeps the lowest SSE among placements whose trendknot j sits
      // at grid point g, whether or not the placement wins overall.
      for (int32_t j = 1; j <= st.k; ++j) {
        const int32_t gj = st.cols[j + 1] - 2;
        if (sse(1) < (*st.ssGrd)(gj, j)) (*st.ssGrd)(gj, j) = sse(1);
      }
      // Has to come before the minimum is lowered below, or the comparison could no longer
      // succeed. The strict test keeps the first placement found among equals.
      if (sse(1) < (*st.ssMin)(1)) {
        st.bestCols = st.cols;
        st.bestBeta = st.beta;
        gsmBestXWX = st.rXWX;
      }
    }
    for (int32_t j = 1; j <= st.m; ++j)
      if (sse(j) < (*st.ssMin)(j)) (*st.ssMin)(j) = sse(j);
  }
}

// Solves for all m responses with one inverse, but returns coefficients for the first alone. A
// column that Invert finds collinear gets coefficient 0. If the inversion fails, the rank is 0 and
// the other results are not usable.
void knCalculator::WLS(int32_t m, const kn::Matrix& XWY, const kn::SymmetricMatrix& A, kn::SymmetricMatrix& Ainv,
                       const kn::ColumnVector& YWY, kn::ColumnVector& beta, kn::ColumnVector& SSE, int16_t* pRank) {
  knCalculatorGuard("WLS()", "knCalculator::WLS()", [&] {
    const int32_t p = A.Nrows();
    int16_t rank = 0;
    if (!Invert(static_cast<int16_t>(p), A, Ainv, &rank)) rank = 0;
    if (pRank != nullptr) *pRank = rank;
    // B = Ainv * XWY
    kn::Matrix B(p, m);
    for (int32_t i = 1; i <= p; ++i)
      for (int32_t j = 1; j <= m; ++j) {
        double s = 0.0;
        for (int32_t l = 1; l <= p; ++l) s += Ainv(i, l) * XWY(l, j);
        B(i, j) = s;
      }
    beta.ReSize(p);
    for (int32_t i = 1; i <= p; ++i) beta(i) = B(i, 1);
    // Grows when too short but does not shrink, so entries past m keep their old values.
    if (SSE.Nrows() < m) SSE.ReSize(m);
    // SSE_j = y_j'Wy_j - XWY_j' B_j
    for (int32_t j = 1; j <= m; ++j) {
      double fit = 0.0;
      for (int32_t i = 1; i <= p; ++i) fit += XWY(i, j) * B(i, j);
      SSE(j) = YWY(j) - fit;
    }
    // A rounding-level negative SSE of the observed data is an exact fit.
    if (SSE(1) < 0.0 && std::fabs(SSE(1)) < 1e-6) SSE(1) = 0.0;
  });
}

// Factors A into multipliers and pivots, then builds the inverse in the same square array. Returns
// false when a pivot is clearly negative; Ainv then holds partial factors and must not be used as
// an inverse. pRank may be null.
bool knCalculator::Invert(int16_t p, const kn::SymmetricMatrix& A, kn::SymmetricMatrix& Ainv, int16_t* pRank) {
  return knCalculatorGuard("Invert()", "knCalculator::Invert()", [&]() -> bool {
    const int32_t n = p;
    // L(i, j), 0-based: below the diagonal the multipliers, on it 1/d, above
    // it the unscaled entries (later the inverse).
    std::vector<double> L(static_cast<size_t>(n) * n, 0.0);
    auto at = [&](int32_t i, int32_t j) -> double& { return L[static_cast<size_t>(i) * n + j]; };
    int16_t rank = 0;
    Ainv.ReSize(n);
    auto storeLower = [&] {
      for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j <= i; ++j) Ainv.element(i, j) = at(i, j);
    };
    for (int32_t i = 0; i < n; ++i) {
      const double aii = A.element(i, i);
      double s = aii;
      for (int32_t k = 0; k < i; ++k) s -= at(i, k) * at(k, i);
      // Tested before the sign, so a pivot that rounding pushed just below zero counts as
      // collinear and not as a failure. For rows (1, 2) and (2, 4) the second pivot is 4 - 2 * 2 =
      // 0, which gives the inverse (1, 0), (0, 0) and rank 1.
      if (aii * 1e-8 > std::fabs(s) || aii == 0.0) {
        // Collinear with the earlier columns: zero row and column.
        for (int32_t j = 0; j < n; ++j) {
          at(i, j) = 0.0;
          at(j, i) = 0.0;
        }
        continue;
      }
      if (s < 0.0) {
        // Not positive semi-definite: the unfinished factors, no inverse.
        storeLower();
        if (pRank != nullptr) *pRank = rank;
        return false;
      }
      at(i, i) = 1.0 / s;
      ++rank;
      // Row i keeps the unscaled value and column i the value divided by the pivot. Later pivots
      // need their product, which saves a separate array of pivots.
      for (int32_t j = i + 1; j < n; ++j) {
        double v = A.element(i, j);
        for (int32_t k = 0; k < i; ++k) v -= at(j, k) * at(k, i);
        at(i, j) = v;
        at(j, i) = v / s;
      }
    }
    // The upper triangle must be cleared because the inverse is accumulated there, while the
    // multipliers below the diagonal are still read. For rows (4, 2) and (2, 3) the pivots are 4
    // and 2 and the multiplier 0.5; the steps below give 0.5, then -0.25, then 0.375.
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = i + 1; j < n; ++j) at(i, j) = 0.0;
    // X(r, i) = [r == i] / d_r - sum_{k > r} l(k, r) X(k, i), upper triangle.
    for (int32_t i = n - 1; i >= 0; --i)
      for (int32_t r = i; r >= 0; --r) {
        // Columns run from last to first and rows upwards, so the inverse entries used here are
        // ready. Those with k > i are read as at(i, k), their mirror image in the upper triangle.
        double v = at(r, i);
        for (int32_t k = r + 1; k <= i; ++k) v -= at(k, i) * at(k, r);
        for (int32_t k = i + 1; k < n; ++k) v -= at(i, k) * at(k, r);
        at(r, i) = v;
      }
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j <= i; ++j) Ainv.element(i, j) = at(j, i);
    if (pRank != nullptr) *pRank = rank;
    return true;
  });
}

// Uses closed forms up to order 2 and the general inverse beyond; an empty A leaves Ainv
// untouched. The closed forms divide by the determinant without a rank test, so A must be
// nonsingular. Ainv must be a different object from A, since it is resized and written while A is
// still being read.
void knCalculator::Invert2by2(const kn::Matrix& A, kn::Matrix& Ainv) {
  knCalculatorGuard("Invert2by2()", "knCalculator::Invert2by2()", [&] {
    const int32_t n = A.Nrows();
    if (n <= 0) return;
    if (n == 1) {
      Ainv.ReSize(1, 1);
      Ainv(1, 1) = 1.0 / A(1, 1);
    } else if (n == 2) {
      const double det = A(1, 1) * A(2, 2) - A(1, 2) * A(2, 1);
      Ainv.ReSize(2, 2);
      Ainv(1, 1) = A(2, 2) / det;
      Ainv(1, 2) = -A(1, 2) / det;
      Ainv(2, 1) = -A(2, 1) / det;
      Ainv(2, 2) = A(1, 1) / det;
    } else {
      Ainv = kn::Inverse(A);
    }
  });
}
