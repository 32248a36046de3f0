// BaseKNRegModel: the exhaustive trendknot search of one number of
// trendknots (the placements themselves are fitted by TrendknotSearchKernel).

#include <algorithm>
#include <limits>

#include "core/KnException.h"
#include "core/knBackgroundProgressTrackerWithBar.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "engine/regmodel/EngineMemberGuard.h"
#include "engine/regmodel/TrendknotSearchKernel.h"

namespace {

constexpr const char* kClass = "BaseKNRegModel";

}  // namespace

// Hands the search to the kernel, then turns its column numbers into trendknots, coefficients,
// fitted values and limits in out. capcvY[0] is the observed response; further entries are extra
// responses whose own best placements are stored only when strSpecialCalc asks for resampling.
void BaseKNRegModel::findTheBestTau(BaseKNRegModel_ModelOutput& out,
                                    const OneDimensionArray<kn::ColumnVector>& capcvAllX,
                                    const OneDimensionArray<kn::ColumnVector>& capcvY, const kn::ColumnVector& cvGrid,
                                    const kn::ColumnVector& cvGridIndex, int32_t lKNNum, int32_t lMBETA,
                                    double dKNSigLevel, int32_t lJumpModel, const kn::Matrix& mW,
                                    const kn::Matrix& mX0WX0, const kn::Matrix& mX0, const kn::Matrix& mX0WY,
                                    const OneDimensionArray<double>& capdYWY, int32_t lSearchMethod,
                                    const KnString& strSpecialCalc, knBackgroundProgressTrackerWithBar* pProgress) {
  RunEngineMember(kClass, "findTheBestTau", [&] {
    const int32_t K = std::max<int32_t>(lKNNum, 0);
    const int32_t nGrid = cvGridIndex.Nrows();
    const int32_t G = capcvY.Size.Dimension1;
    // With fewer grid points than trendknots, or no response, out is left exactly as it came in,
    // bTauFound included.
    if (K > nGrid || G == 0) return;
    const kn::ColumnVector& y1 = capcvY[0];
    const int32_t n = y1.Nrows();
    const bool jump = lJumpModel != 0;
    // Base coefficients, K slope changes and one column for a jump: K = 2 with lMBETA = 2 and a
    // jump gives 5.
    const int32_t pcol = K + lMBETA + (jump ? 1 : 0);
    const bool resampling = strSpecialCalc == "CalcForResampling";
    const double inf = std::numeric_limits<double>::infinity();

    if (resampling) {
      out.capcvBetaDelta.initialize(G, nullptr);
      out.capcvTau.initialize(G, nullptr);
      for (int32_t g = 0; g < G; ++g) out.capcvTau[g].ReSize(K);
    }
    out.lKNNum = K;
    out.lMBETA = lMBETA;
    out.cvSumSqErrors.ReSize(G);
    out.cvSumSqErrors = inf;
    out.dSumSqErrors = inf;
    // A record used before must not lend its old coefficients to the
    // fitted values when no placement wins.
    out.cvBetaDelta.CleanUp();
    out.mXWX.ReSize(pcol, pcol);

    TrendknotSearchKernel kernel;
    // The problem stores addresses of the arguments, not copies, so these must stay alive and
    // unchanged until Run returns.
    TrendknotSearchKernel::Problem pr;
    pr.K = K;
    pr.lMBETA = lMBETA;
    pr.bJump = jump;
    // The search method reaches the kernel only through this flag, so methods 0 and 1 run the same
    // search here.
    pr.bSpline = lSearchMethod == 2;
    pr.bResampling = resampling;
    pr.cvGridIndex = &cvGridIndex;
    pr.mX0 = &mX0;
    pr.mX0WX0 = &mX0WX0;
    pr.mX0WY = &mX0WY;
    pr.mW = &mW;
    pr.cvY1 = &y1;
    pr.capdYWY = &capdYWY;
    pr.G = G;
    kernel.Run(pr);
    // Cancellation is read once, after the search has finished. It does not shorten the search; it
    // keeps the trendknot locations from being filled in below.
    const bool cancelled = pProgress != nullptr && pProgress->IsCancelRequested();

    const int32_t p = kernel.NumCoefficients();
    std::vector<int32_t> bestCols(static_cast<size_t>(p));
    // mX0 holds the columns of all candidate positions, and a placement is a selection of them.
    // bestCols lists that selection counted from 0, hence the + 1 at each matrix access.
    kernel.ColumnsOf(kernel.bestIdx.data(), bestCols.data());
    out.bTauFound = kernel.bFound;
    // bFound and bImproved are separate conditions: the profile is stored for the first, while
    // coefficients and the best sum require the second.
    if (kernel.bFound) {
      out.mProfileSumSqErrors.ReSize(nGrid, K);
      // A flat copy, so the kernel's profile must have the element order of kn::Matrix and no more
      // than nGrid * K values.
      std::copy(kernel.profile.begin(), kernel.profile.end(), out.mProfileSumSqErrors.data());
    }
    for (int32_t g = 0; g < G; ++g) out.cvSumSqErrors(g + 1) = kernel.sumSq[static_cast<size_t>(g)];
    if (kernel.bImproved) {
      out.dSumSqErrors = kernel.dBestSumSq;
      out.cvBetaDelta.ReSize(p);
      std::copy(kernel.bestBeta.begin(), kernel.bestBeta.end(), out.cvBetaDelta.data());
      out.mXWX.ReSize(p, p);
      // X'WX of the winning design is picked out of the full product instead of being multiplied
      // again. With bestCols = (0, 1, 7), element (3, 2) is mX0WX0(8, 2).
      for (int32_t i = 1; i <= p; ++i)
        for (int32_t j = 1; j <= p; ++j) out.mXWX(i, j) = mX0WX0(bestCols[i - 1] + 1, bestCols[j - 1] + 1);
      if (resampling) out.capcvBetaDelta[0] = out.cvBetaDelta;
    }
    if (resampling) {
      std::vector<double> beta(static_cast<size_t>(p));
      for (int32_t g = 1; g < G; ++g) {
        // A response without a winning placement keeps an empty coefficient vector.
        if (!kernel.improvedG[static_cast<size_t>(g)]) continue;
        // Each response has its own best placement, so its coefficients are solved separately. The
        // indices lie K to a response in one flat array: with K = 2, response 3 starts at element
        // 6.
        kernel.SolveResponse(g, kernel.bestIdxPerResponse.data() + static_cast<size_t>(g) * K, beta.data());
        out.capcvBetaDelta[g].ReSize(p);
        std::copy(beta.begin(), beta.end(), out.capcvBetaDelta[g].data());
      }
    }

    out.cvTau.ReSize(K);
    if (!cancelled) {
      for (int32_t k = 1; k <= K; ++k) out.cvTau(k) = cvGrid(kernel.bestIdx[static_cast<size_t>(k - 1)]);
      if (resampling)
        for (int32_t g = 0; g < G; ++g)
          for (int32_t k = 1; k <= K; ++k)
            out.capcvTau[g](k) = cvGrid(kernel.bestIdxPerResponse[static_cast<size_t>(g) * K + (k - 1)]);
    }

    const int32_t S = capcvAllX.Size.Dimension1;
    out.capcvPredY.initialize(S, nullptr);
    out.capcvPredYOnTaus.initialize(S, nullptr);
    out.capcvErrors.initialize(S, nullptr);
    kn::ColumnVector fitted(n);
    if (out.cvBetaDelta.Nrows() >= 1) {
      const double* b = out.cvBetaDelta.data();
      for (int32_t r = 1; r <= n; ++r) {
        double f = 0.0;
        // Multiplies each coefficient by its own design column, so the order of bestCols must be
        // that of cvBetaDelta.
        for (int32_t j = 0; j < p; ++j) f += mX0(r, bestCols[j] + 1) * b[j];
        fitted(r) = f;
      }
    } else {
      // No placement won: the zero design times two ones (a design of any
      // width but two does not conform and raises).
      kn::ColumnVector ones(2);
      ones = 1.0;
      fitted = kn::Matrix(n, pcol) * ones;
    }
    kn::ColumnVector resid(n);
    for (int32_t r = 1; r <= n; ++r) resid(r) = y1(r) - fitted(r);
    // The response is stacked group after group, and offset is where the current group starts. If
    // the first group has 10 rows, row 1 of the second reads fitted(11). The group sizes must not
    // add up to more than n.
    int32_t offset = 0;
    for (int32_t s = 0; s < S; ++s) {
      const int32_t ns = capcvAllX[s].Nrows();
      out.capcvPredY[s].ReSize(ns);
      out.capcvErrors[s].ReSize(ns);
      for (int32_t i = 1; i <= ns; ++i) {
        out.capcvPredY[s](i) = fitted(offset + i);
        out.capcvErrors[s](i) = resid(offset + i);
      }
      offset += ns;
      out.capcvPredYOnTaus[s] = calc_predictedY_XValues(out.cvTau, out.cvBetaDelta, lMBETA, s + 1, out.cvTau);
    }

    // Reads the profile and the best sum of squares from out, so it has to follow the steps that
    // store them.
    findLimitsCI(out.mTauLimits, out.mProfileSumSqErrors, n, cvGrid, out.dSumSqErrors, lMBETA, out.lKNNum,
                 dKNSigLevel);
    if (jump) {
      out.cvJumpPara.ReSize(9);
      // The jump coefficient comes after the base coefficients and the K slope changes, at
      // position 5 for lMBETA = 2 and K = 2. Only the first of the nine values is set here.
      out.cvJumpPara(1) = out.cvBetaDelta(lMBETA + K + 1);
    }
  });
}

// Unpacks prepared fitting data for the search above. That search does not write to the input
// record embedded in out, so fd may be the fitting data held there.
void BaseKNRegModel::findTheBestTau(BaseKNRegModel_ModelOutput& out,
                                    const OneDimensionArray<kn::ColumnVector>& capcvAllX,
                                    const BaseKNRegModel_FittingData& fd, int32_t lKNNum, double dKNSigLevel,
                                    int32_t lJumpModel, const kn::Matrix& mW, int32_t lSearchMethod,
                                    const KnString& strSpecialCalc, knBackgroundProgressTrackerWithBar* pProgress) {
  findTheBestTau(out, capcvAllX, fd.capcvY, fd.cvGrid, fd.cvGridIndex, lKNNum, fd.lMBETA, dKNSigLevel, lJumpModel, mW,
                 fd.mX0WX0, fd.mX0, fd.mX0WY, fd.capdYWY, lSearchMethod, strSpecialCalc, pProgress);
}
