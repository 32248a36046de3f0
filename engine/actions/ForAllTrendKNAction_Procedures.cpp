// The fitting action's own grid-search fitting procedure: every number of
// trendknots from the options' minimum to their maximum, selection by an
// information criterion or by sequential permutation tests.

#include <cmath>
#include <limits>
#include <vector>

#include "core/KnException.h"
#include "core/KnNullProgress.h"
#include "engine/actions/ForAllTrendKNAction.h"
#include "engine/actions/ForAllTrendKNActionDetail.h"
#include "engine/actions/BestLocationSearchKernel.h"
#include "stats/DistributionWrappers.h"
#include "stats/RandomZeroToOne.h"

using tk_action_detail::FinishPermutationTest;
using tk_action_detail::FinishProcedureFit;
using tk_action_detail::MakePermutedSets;
using tk_action_detail::MarkUnplaced;
using tk_action_detail::QuadraticForm;
using tk_action_detail::RunAction;
using tk_action_detail::Stack;
using tk_action_detail::StartPermutationTest;
using tk_action_detail::TakeFit;
using tk_action_detail::ToKnArray;

namespace {
const double kInf = std::numeric_limits<double>::infinity();
}

void ForAllTrendKNAction::findBestFitTrendknotsBasicProcedure(ClassesRandomFuns::RandomZeroToOne* random,
                                                              double phi) {
  RunAction("findBestFitTrendknotsBasicProcedure", [&] {
    // Reset the results of an earlier fit.
    capResults._release_AllocatedStorage();
    capPermResults._release_AllocatedStorage();
    lSelectedKN = -1;
    const TrendKNActionOptions& opt = actionOptions;
    const int32_t kmin = opt.lMinNumKN, kmax = opt.lMaxNumKN;
    const int32_t K = kmax - kmin + 1;
    const int32_t P = opt.lNumPerm;
    const int32_t ac = opt.lIndicatorAutoCorr;
    const bool bic = opt.bBICOption;
    const char* source = "ForAllTrendKNAction::findBestFitTrendknotsBasicProcedure()";
    tk_action_detail::CheckProcedureOptions(opt, source);

    // Centring: every x moves by -s, s the smallest x of all groups.
    TrendKNActionData work = actionData;
    OneDimensionArray<kn::ColumnVector> xs = ToKnArray(work.capcvX);
    OneDimensionArray<kn::ColumnVector> ys = ToKnArray(work.capcvY);
    const int32_t groups = xs.Size.Dimension1;
    const double s = findMin(xs);
    for (int32_t g = 0; g < groups; ++g)
      for (int32_t i = 1; i <= xs[g].Nrows(); ++i) {
        xs[g](i) -= s;
        work.capcvX[g](i) -= s;
      }
    OneDimensionArray<BasicTrendKNResults> R0(K);

    // The grid of candidate trendknot locations.
    GridPoints grid;
    grid.capcvX = xs;
    grid.cTrendKNActionOptions = opt;
    grid.prepare_GridPoints();
    const int32_t nGrid = grid.cvGrid.Nrows();

    // The error model: the diagonal of the variance matrix.
    const int32_t nObs = work.smV.Nrows();
    kn::ColumnVector d(nObs);
    for (int32_t i = 1; i <= nObs; ++i) d(i) = work.smV(i, i);
    kn::Matrix sqrtW, sqrtV, W, V;
    getSqrtWSqrtVW(sqrtW, sqrtV, W, V, d, phi, ac);

    // The design: base columns and one hinge column per grid point.
    const int32_t p = opt.lIndicatorModelType == 1 ? 2 : groups + 1;
    kn::Matrix X0;
    kn::ColumnVector allX, allY;
    calculateX0AllXAllY(p, xs, ys, actionOptions, grid.cvGrid, X0, allX, allY);
    const int32_t n = allX.Nrows();

    // Cross-products, formed once: A = X0'W, B = A X0, q(0), C = A y.
    const kn::Matrix A = SpecialMatrixMultiplication(X0.t(), W, ac);
    kn::Matrix B = A * X0;
    OneDimensionArray<kn::ColumnVector> Y0(1);
    Y0[0] = allY;
    OneDimensionArray<double> q0(1);
    q0[0] = QuadraticForm(allY, W, ac == 0);
    kn::Matrix C = A * allY;
    KnNullProgress noProgress;

    // The fits of every number of trendknots. A number of trendknots with no admissible placement is never
    // fitted (nor selected): its record keeps SSE +inf. The placements of
    // k + 1 trendknots contain those of k, so these numbers are the top of
    // the range; kTop is the largest that has a placement.
    int32_t kTop = kmin - 1;
    for (int32_t k = kmin; k <= kmax; ++k)
      if (k <= nGrid && BestLocationSearchKernel::CountPlacements(grid.cvGridIndex.data(), nGrid, k) > 0) kTop = k;
    if (kTop < kmin)
      KnException::Generatef("No admissible placement of %d trendknots on a grid of %d points.", source,
                             static_cast<int>(kmin), static_cast<int>(nGrid));
    std::vector<kn::ColumnVector> F(K), E(K);
    bool exact = false, first = true;
    int32_t selected = -1;
    double best = kInf;
    auto criterion = [&](const BasicTrendKNResults& f) { return getCriterionByMethod(opt.lKNBICMethod, f, n); };
    for (int32_t k = kmin; k <= kmax; ++k) {
      BasicTrendKNResults& r = R0[k - kmin];
      if (k > kTop) {
        MarkUnplaced(r, k, p, phi);
        continue;
      }
      OneDimensionArray<BasicTrendKNResults> out;
      findTheBestTau(xs, Y0, grid, opt, k, p, B, X0, C, q0, out, W, &noProgress);
      r = out[0];
      r.dPhi = phi;
      F[k - kmin] = Stack(r.capcvPredY);
      E[k - kmin] = Stack(r.capcvErrors);
      TakeFit(r, k, p + 2 * k, n, bic, criterion, exact, first, best, selected);
    }

    // Selection: without an exact fit or a criterion: sequential permutation tests.
    if (!exact && !bic) {
      capPermResults._allocate_Storage_To_Pointer(OneDimensionSize(kTop - kmin));
      int32_t k0 = kmin, k1 = kTop, t = 0;
      const int32_t m = P - 1;
      OneDimensionArray<kn::ColumnVector> Yp(m);
      OneDimensionArray<double> qp(m);
      kn::Matrix M(n, m);
      const kn::Matrix sqrtWt = sqrtW.t(), sqrtVt = sqrtV.t();
      std::vector<double> sse0(static_cast<size_t>(P)), sse1(static_cast<size_t>(P));
      auto mult = [&](const kn::Matrix& a, const kn::Matrix& b) -> const kn::Matrix& {
        return SpecialMatrixMultiplication(a, b, ac);
      };
      auto shuffle = [&](kn::ColumnVector& v) { Shuffle(v, random); };
      while (k0 < k1) {
        const double alpha = opt.dAlpha / (kTop - k0);
        PermutationResults& test = capPermResults[t];
        StartPermutationTest(test, k0, k1, n, opt.lIndicatorModelType, groups, 0, P, alpha);

        // Permuted sets: F(k0) + V^(1/2) shuffle(W^(1/2) E(k0)), shuffles compounding.
        MakePermutedSets(F[k0 - kmin], E[k0 - kmin], sqrtWt, sqrtVt, W, ac == 0, m, mult, shuffle, Yp, qp, M);
        sse0[0] = R0[k0 - kmin].dRSS;
        sse1[0] = R0[k1 - kmin].dRSS;
        if (m > 0) {
          kn::Matrix Cp = A * M;
          OneDimensionArray<BasicTrendKNResults> out0, out1;
          findTheBestTau(xs, Yp, grid, opt, k0, p, B, X0, Cp, qp, out0, W, &noProgress);
          findTheBestTau(xs, Yp, grid, opt, k1, p, B, X0, Cp, qp, out1, W, &noProgress);
          for (int32_t i = 0; i < m; ++i) {
            sse0[i + 1] = out0[i].dRSS;
            sse1[i + 1] = out1[i].dRSS;
          }
        }

        // r(i) = SSE(k0) / SSE(k1), 0 when SSE(k1) is not positive.
        std::vector<double> ratio(static_cast<size_t>(P));
        for (int32_t i = 0; i < P; ++i) ratio[i] = sse1[i] > 0.0 ? sse0[i] / sse1[i] : 0.0;
        FinishPermutationTest(test, ratio, P, alpha, k0, k1);
        ++t;
      }
      selected = k0;
    }

    // Results on the data's x scale with parameters, APCs and AAPCs.
    const OneDimensionArray<kn::ColumnVector> dataX = ToKnArray(actionData.capcvX);
    for (int32_t i = 0; i < K; ++i) {
      BasicTrendKNResults& r = R0[i];
      FinishProcedureFit(r, kmin + i <= kTop, xs, s, actionData, actionOptions, dataX[0]);
      r.actionData = actionData;
    }
    capResults = R0;
    lSelectedKN = selected;
  });
}
