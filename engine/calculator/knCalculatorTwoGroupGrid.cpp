// knCalculator: grid and grid search of the two-cohort comparison, for the
// stacked data of a pair (two or three base columns) and for one cohort.

#include <cstdint>

#include "core/KnException.h"
#include "core/KnNullProgress.h"
#include "core/KnProgressInterface.h"
#include "core/OneDimensionArray.h"
#include "engine/actions/BasicTrendKNResults.h"
#include "engine/actions/ForAllTrendKNAction.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knCalculatorGuard.h"
#include "engine/calculator/knCalculatorTwoGroup.h"
#include "engine/regmodel/GridPoints.h"
#include "engine/regmodel/TrendKNActionOptions.h"
#include "session/knSession.h"

namespace {

// Builds the candidate trendknot positions of the two-cohort design, searches them for the best
// fit and turns that fit into segment parameters. FindGridPointsComp leaves the grid, the
// next-index table and the full hinge design in members of c_, and GridSearchComp reads them back,
// so the two must run in that order with the same grid count. The cross products in gpsmXWX0 must
// also exist before the search, which only reads them. Several data sets can be searched at once,
// but only a single one yields trendknots and parameters.
constexpr const char* kClass = "knCalculator";

bool Cancelled(KnProgressInterface* p) { return p != nullptr && p->GetIsCancelled(); }

}  // namespace

int16_t knCalculatorTwoGroup::FindGridPointsComp(int16_t nEnd, int32_t nBetween, int16_t nMid) {
  return knCalculatorGuard("FindGridPointsComp()", "knCalculator::FindGridPointsComp()", [&]() -> int16_t {
    const int32_t mb = c_.gwMBeta;
    const int32_t m = c_.gwGroupNObs;
    const int32_t rows = c_.gwNObs;
    const kn::Matrix& X = *c_.gpmX;
    if (mb < 1 || X.Ncols() < mb || X.Nrows() < rows || m > rows)
      KnException::Generatef("The comparison design holds %d x %d values; %d rows, %d per cohort and %d base columns "
                             "are needed.",
                             kClass, static_cast<int>(X.Nrows()), static_cast<int>(X.Ncols()), static_cast<int>(rows),
                             static_cast<int>(m), mb);
    const int32_t q = nMid + 1;
    // An nEnd below 1 gives an empty grid. From 1 upwards, the loop's read of x_(i+1) stays within
    // the first m rows.
    const int64_t g64 = nEnd >= 1 ? GridPointCount(m, nEnd, nMid) : 0;
    // Counted in 64 bits and checked before the cast, because the count is returned as int16_t.
    if (g64 > 32767)
      KnException::Generatef("The grid of %d observations would hold %lld points, more than the 32767 of the grid search.",
                             kClass, static_cast<int>(m), static_cast<long long>(g64));
    const int16_t G = static_cast<int16_t>(g64);
    // The vectors only grow, so they may be longer than G; entries past G are stale and the
    // returned count sets the valid length.
    if (!c_.gpcvGrid || c_.gpcvGrid->Nrows() < G) c_.gpcvGrid = std::make_unique<kn::ColumnVector>(G);
    if (!c_.gpcvNextGrid || c_.gpcvNextGrid->Nrows() < G) c_.gpcvNextGrid = std::make_unique<kn::ColumnVector>(G);
    kn::ColumnVector& grid = *c_.gpcvGrid;
    kn::ColumnVector& next = *c_.gpcvNextGrid;
    int32_t count = 0;
    if (G > 0) {
      for (int32_t i = nEnd; i <= m - nEnd; ++i) {
        const double xi = X(i, mb);
        const double step = (X(i + 1, mb) - xi) / q;
        // A trendknot in [x_i, x_i+1) keeps the next one beyond x_(i+nBetween).
        const double nextIndex = static_cast<double>(i - nEnd + nBetween) * q + 1;
        // The first interval skips j = 0, so x_nEnd itself is no candidate. Every later
        // observation x_i therefore has grid index (i - nEnd) q.
        for (int32_t j = i == nEnd ? 1 : 0; j <= nMid; ++j) {
          ++count;
          grid(count) = xi + j * step;
          // With nEnd = 3, nMid = 1 and nBetween = 4, q is 2 and the point at i = 3 gets (0 + 4) *
          // 2 + 1 = 9, one past x_7 at index 8. Near the end the index can exceed G.
          next(count) = nextIndex;
        }
      }
    }
    // Full design: the base columns, then max(x_r - grid_g, 0) for all rows.
    auto X0 = std::make_unique<kn::Matrix>(rows, mb + G);
    for (int32_t r = 1; r <= rows; ++r) {
      for (int32_t c = 1; c <= mb; ++c) (*X0)(r, c) = X(r, c);
      const double x = X(r, mb);
      for (int32_t g = 1; g <= G; ++g) {
        const double d = x - grid(g);
        (*X0)(r, mb + g) = d > 0.0 ? d : 0.0;
      }
    }
    c_.gpmX0 = std::move(X0);
    return G;
  });
}

void knCalculatorTwoGroup::GridSearchComp(int32_t lNY, int16_t wNKN, kn::ColumnVector& pcvKNs,
                                          kn::ColumnVector& pcvParam, kn::ColumnVector& pcvSSMin, int16_t wNGrid,
                                          kn::Matrix& pmSSGrd, KnProgressInterface* pProgress) {
  knCalculatorGuard("GridSearchComp()", "knCalculator::GridSearchComp()", [&] {
    const int32_t N = lNY;
    const int32_t k = wNKN;
    const int32_t mb = c_.gwMBeta;
    if (k < 0 || k > knCalculator::kMaxGridSearchTrendknots)
      KnException::Generatef("The grid search places 0 to %d trendknots; %d were asked for.", kClass,
                             static_cast<int>(knCalculator::kMaxGridSearchTrendknots), k);
    if (N < 1 || N > pcvSSMin.Nrows() || N > c_.gpmY->Ncols())
      KnException::Generatef("%d data sets asked for with room for %d sums of squares and %d response columns.", kClass,
                             N, static_cast<int>(pcvSSMin.Nrows()), static_cast<int>(c_.gpmY->Ncols()));
    // The column count must match exactly, which catches a grid count that does not belong to the
    // current gpmX0. The grid vectors need only be long enough.
    if (c_.gpcvGrid->Nrows() < wNGrid || c_.gpcvNextGrid->Nrows() < wNGrid || c_.gpmX0->Ncols() != mb + wNGrid)
      KnException::Generatef("The comparison design holds %d columns; %d base columns and %d grid points need %d.",
                             kClass, static_cast<int>(c_.gpmX0->Ncols()), mb, static_cast<int>(wNGrid),
                             mb + static_cast<int>(wNGrid));
    // With several data sets, pcvKNs and pmSSGrd keep whatever the caller had in them.
    if (N == 1) {
      pcvKNs.ReSize(k);
      pmSSGrd.ReSize(wNGrid, k);
      pmSSGrd = knCalculator::kNoFitSSE;
    }
    pcvParam.ReSize(mb + 3 * k);
    pcvSSMin = knCalculator::kNoFitSSE;

    kn::Matrix XWY;
    kn::ColumnVector YWY;
    kn::ColumnVector ones(c_.gwNObs);
    ones = 1.0;
    c_.PreCalcXWY(N, ones, XWY, YWY);
    if (pProgress != nullptr) {
      // The search below runs on a quiet progress object, so the caller's one gets only its range
      // and start position, and its cancel flag is read after the search returns.
      pProgress->SetRange(k != 0 ? 1 : wNGrid, wNGrid);
      pProgress->SetPosition(pProgress->GetMinimum());
    }

    GridPoints grid;
    grid.cvGrid.ReSize(wNGrid);
    grid.cvGridIndex.ReSize(wNGrid);
    for (int32_t g = 1; g <= wNGrid; ++g) {
      grid.cvGrid(g) = (*c_.gpcvGrid)(g);
      grid.cvGridIndex(g) = (*c_.gpcvNextGrid)(g);
    }
    const kn::Matrix& X = *c_.gpmX;
    const int32_t r = X.Nrows();
    const int32_t half = r / 2;
    // xs is indexed by cohort, the upper and lower half of the stacked rows, while ys is indexed
    // by data set and holds each response column unsplit.
    OneDimensionArray<kn::ColumnVector> xs(2), ys(N);
    xs[0].ReSize(half);
    xs[1].ReSize(r - half);
    for (int32_t i = 1; i <= r; ++i) {
      if (i <= half)
        xs[0](i) = X(i, mb);
      else
        xs[1](i - half) = X(i, mb);
    }
    const kn::Matrix& Y = *c_.gpmY;
    const int32_t n = c_.gwNObs;
    for (int32_t j = 0; j < N; ++j) {
      ys[j].ReSize(n);
      for (int32_t i = 0; i < n; ++i) ys[j].element(i) = Y.element(i, j);
    }
    TrendKNActionOptions options;
    options.dKNSigLevel = c_.Session().GetDouble(knSession::NV_KNOT_SIG_LEVEL);
    options.lJumpModel = 0;
    options.dJumpPoint = c_.gdJumpPoint;
    // The search takes the full weight matrix W = S'S, rebuilt here from its root S.
    kn::Matrix W(kn::EigenRowMatrix(c_.gmSqrtW.eigen().transpose() * c_.gmSqrtW.eigen()));
    OneDimensionArray<double> q(N);
    for (int32_t j = 0; j < N; ++j) q[j] = YWY.element(j);
    kn::Matrix G0 = c_.gpsmXWX0->ToMatrix();
    OneDimensionArray<BasicTrendKNResults> results;
    KnNullProgress quiet;
    ForAllTrendKNAction action;
    action.findTheBestTau(xs, ys, grid, options, k, mb, G0, *c_.gpmX0, XWY, q, results, W, quiet.GetInterface());

    for (int32_t j = 1; j <= N; ++j) pcvSSMin(j) = results[j - 1].dRSS;
    if (N != 1) return;

    const BasicTrendKNResults& best = results[0];
    pmSSGrd = best.mProfileSSE;
    const kn::ColumnVector& b = best.cvBetaDelta;  // mb base coefficients, then k hinge coefficients
    c_.gsmBestXWX = kn::SymmetricMatrix::FromLower(best.mXtWX);
    // A cancel here leaves pcvParam sized but not filled, although the sum of squares and the
    // profile are already stored.
    if (Cancelled(pProgress)) return;
    pcvKNs = best.cvTau;
    // Layout of pcvParam: mb - 1 base coefficients, k intercepts of the later segments, k + 1
    // slopes, k slope changes.
    for (int32_t j = 1; j <= mb - 1; ++j) pcvParam(j) = b(j);
    pcvParam(mb + k) = b(mb);
    // Segment i + 1 continues segment i at tau_i: its intercept (at x = 0)
    // loses tau_i beta_i, its slope gains beta_i.
    for (int32_t i = 1; i <= k && !Cancelled(pProgress); ++i) {
      // The first step starts from entry 1 by name, since mb + i - 2 would be entry 2 with three
      // base columns. For mb = 2, b = (10, 2, -3) and tau = 4, the new intercept is 10 + 12 = 22
      // and the slope 2 - 3 = -1; both lines give 18 at x = 4.
      if (i == 1)
        pcvParam(mb) = pcvParam(1) - b(mb + 1) * pcvKNs(1);
      else
        pcvParam(mb + i - 1) = pcvParam(mb + i - 2) - b(mb + i) * pcvKNs(i);
      pcvParam(mb + k + i) = pcvParam(mb + k + i - 1) + b(mb + i);
    }
    for (int32_t j = mb + 1; j <= mb + k; ++j) pcvParam(2 * k + j) = b(j);
  });
}
