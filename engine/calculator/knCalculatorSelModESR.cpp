// knCalculator: model selection with Hudson's method and early-stopping
// permutation tests. Every fit is a grid search on observed x values
// refined by Hudson's continuous placement; a permutation test refits both
// models to its permuted data sets in turn (blocks of them sharing a grid
// search) and stops as soon as the early-stopping table says its outcome is
// settled.

#include <cmath>
#include <memory>

#include "core/KnException.h"
#include "core/KnNullProgress.h"
#include "core/knBackgroundProgressTrackerWithBar.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knCalculatorGuard.h"
#include "engine/calculator/knCalculatorHudsonDetail.h"
#include "engine/calculator/knCalculatorJump.h"
#include "engine/calculator/knFitSettings.h"
#include "engine/calculator/knQMatrix.h"
#include "engine/calculator/knUpperTriangularMatrix.h"
#include "records/TrendKNActionData.h"
#include "results/knCalcData.h"
#include "results/knCalcDataHandler.h"
#include "results/knFTest.h"
#include "results/knTable.h"
#include "session/knSession.h"
#include "stats/EarlyStopper.h"
#include "stats/EarlyStopperSet.h"
#include "stats/MTRandomState.h"

namespace {

constexpr const char* kClass = "knCalculator";

bool CancelPending(knBackgroundProgressTrackerWithBar* p) {
  return p != nullptr && (p->IsCancelRequested() || p->GetIsCancelled());
}

}  // namespace

int32_t knCalculator::EarlyStoppingSeed(int32_t iPermSeed, int32_t iAnalysis) {
  if (iPermSeed != 0) return iPermSeed;
  return static_cast<int16_t>(7160 + iAnalysis);
}

void knCalculator::SelModESR(knCalcData* pData, knBackgroundProgressTrackerWithBar* pTracker, int32_t iAnalysis,
                             int32_t /*lCohortNumber*/, knCalcDataHandler* pHolder) {
  knCalculatorGuard("SelModESR()", "knCalculator::SelModESR()", [&] {
    BorrowedVarCovar varCovar(gpmVarCovar);
    if (pData == nullptr) KnException::Generate("No results record for the cohort.", kClass);
    if (!gpmX || !gpmY || !gpcvWgt || !gpmSE || gwNObs < 1)
      KnException::Generate("The cohort's data have not been handed to the calculator.", kClass);
    knCalcData& data = *pData;
    if (data.GetHasVarCovar()) gpmVarCovar = data.GetWeightMatrix();
    gwMBeta = 2;

    const knFitSettings f = Settings();
    const int32_t iMethod = f.iModelSelection;
    const int16_t minK = f.wMinK;
    // A short cohort fits fewer trendknots, as in the grid-search driver.
    const int16_t maxK = f.MaxKnotsFor(gwNObs);
    int32_t P = f.lNumDataSets;
    const double alpha = f.dAlpha;
    if (minK < 0 || maxK < minK)
      KnException::Generatef("The numbers of trendknots %d to %d are not a range from 0 up.", kClass,
                             static_cast<int>(minK), static_cast<int>(maxK));
    if (maxK > knhudson::kMaxK)
      KnException::Generatef("Hudson's method places at most %d trendknots; %d were asked for.", kClass,
                             static_cast<int>(knhudson::kMaxK), static_cast<int>(maxK));

    const int32_t n = gwNObs;
    kn::ColumnVector pcvKNs, pcvParam, cvNull(P), cvAlt(P);
    cvNull = kNoFitSSE;
    cvAlt = kNoFitSSE;
    kn::Matrix pmSSGrd, pmPred(maxK + 1, n), pmResid(maxK + 1, n);
    KnNullProgress noProgress;

    kn::Matrix S, T;
    WLSWgt(S, T, 0.0);
    gmSqrtW = S;
    // The observed-data fits hand T'T to the model engine as the data's
    // variance matrix; an unset (empty) matrix would fail every cohort.
    gmVarT = kn::Matrix(kn::EigenRowMatrix(T.eigen().transpose() * T.eigen()));

    kn::Matrix& X = *gpmX;
    double xmin = X(1, 2);
    for (int32_t i = 2; i <= X.Nrows(); ++i)
      if (X(i, 2) < xmin) xmin = X(i, 2);
    const int32_t lXRescale = static_cast<int32_t>(std::trunc(xmin));
    for (int32_t i = 1; i <= X.Nrows(); ++i) X(i, 2) = X(i, 2) - lXRescale;

    // Grid on the observed x values: every placement of the grid-search
    // driver without points between observations (trendknots on
    // observations are also placements of Hudson's cut rule, so its
    // minimum can only fall from there).
    const int16_t G = FindGridPoints(f.wMinObsEnd, f.lMinObsBetween, 0);
    PreCalcXWX();

    knUpperTriangularMatrix table(n, n);
    Partitions(table);
    knQMatrix Q(maxK);

    // The fitting data every table carries (the weighted BIC reads them):
    // the unshifted x, the observed response, T'T.
    TrendKNActionData fitData;
    fitData.capstrGroupID = OneDimensionArray<KnString>(1);
    fitData.capcvX = OneDimensionArray<kn::ColumnVector>(1);
    fitData.capcvY = OneDimensionArray<kn::ColumnVector>(1);
    fitData.capcvX[0].ReSize(n);
    fitData.capcvY[0].ReSize(n);
    for (int32_t i = 1; i <= n; ++i) {
      fitData.capcvX[0](i) = X(i, 2) + lXRescale;
      fitData.capcvY[0](i) = (*gpmY)(i, 1);
    }
    fitData.smV = kn::SymmetricMatrix::FromLower(gmVarT);

    // X'WX of (1, x, (x - t_1)+ .. (x - t_k)+) on the shifted x, with the
    // weights as PreCalcXWX takes them (the diagonal only for uncorrelated
    // errors).
    auto bestXWXAt = [&](const kn::ColumnVector& kns) {
      const int32_t k = kns.Nrows(), p = k + 2;
      const kn::Matrix& W = *gpmWgt;
      const bool diagonal = f.iErrorModel == 0;
      kn::Matrix D(n, p);
      for (int32_t i = 1; i <= n; ++i) {
        D(i, 1) = X(i, 1);
        D(i, 2) = X(i, 2);
        for (int32_t j = 1; j <= k; ++j) D(i, j + 2) = X(i, 2) > kns(j) ? X(i, 2) - kns(j) : 0.0;
      }
      gsmBestXWX.ReSize(p);
      for (int32_t a = 1; a <= p; ++a)
        for (int32_t b = 1; b <= a; ++b) {
          double sum = 0.0;
          for (int32_t i = 1; i <= n; ++i) {
            if (diagonal) {
              sum += D(i, a) * W(i, i) * D(i, b);
            } else {
              for (int32_t l = 1; l <= n; ++l) sum += D(i, a) * W(i, l) * D(l, b);
            }
          }
          gsmBestXWX(a, b) = sum;
        }
    };

    const SelectionMethod method = SelectionMethodOf(iMethod);
    int16_t firstExact = -1;
    for (int16_t k = minK; k <= maxK && !CancelPending(pTracker); ++k) {
      PrecomputeQ(k, table, Q);
      knCalculatorJump(*this).GridSearch_WithJumpModel(1, k, pcvKNs, pcvParam, cvAlt, G, pmSSGrd, 0, &noProgress);
      const double gridSSE = cvAlt(1);
      Hudsons(1, k, table, Q, pcvKNs, pcvParam, cvAlt);
      // Hudson's method moved the trendknots: the model's X'WX (the modified
      // BIC reads it) is that of the hinges at their new places, not of the
      // grid placement.
      if (cvAlt(1) < gridSSE) bestXWXAt(pcvKNs);
      knTable t;
      t.GetFitData() = fitData;
      Table(false, k, pcvKNs, cvAlt, pcvParam, G, pmSSGrd, t, iMethod, lXRescale);
      pmSSGrd.ReSize(G, k);
      pmSSGrd = kNoFitSSE;
      Resids(k, lXRescale, S, pcvParam, pcvKNs, pmPred, pmResid, t);
      const bool exact = cvAlt(1) == 0.0;
      if (exact && firstExact < 0) firstExact = k;
      if (method.bWeightedBIC) CalculateWeightedBICR2(iMethod, t, k, false, cvAlt(1));
      data.AddModel(t);
      if (exact) {
        P = 1;
        data.SetBestFit(k);
      }
    }

    if (firstExact >= 0) {
      data.SetBestFit(firstExact);
    } else if (method.eRule != SelectionRule::kPermutationTest) {
      // The method's own criterion (and the data-dependent rule for method
      // 4), as the grid-search driver chooses; no MADWD on this path.
      FinalSelectionInput in;
      in.iModelSelection = iMethod;
      in.wMinK = minK;
      in.wMaxK = static_cast<int16_t>(minK + data.GetNumModels() - 1);
      in.wFirstExactFit = -1;
      in.lNumDataSets = 1;
      in.dAlpha = alpha;
      kn::ColumnVector xUnshifted(n);
      for (int32_t i = 1; i <= n; ++i) xUnshifted(i) = X(i, 2) + lXRescale;
      if (data.GetNumModels() > 0) SelectFinalModel(data, in, PermutationSteps(), xUnshifted, pTracker, nullptr);
    } else {
      // Permutation tests, (minK, maxK) first; on rejection the null gains a
      // trendknot, otherwise the alternative loses one.
      gpMTState->SetSeed(static_cast<uint32_t>(EarlyStoppingSeed(f.iPermSeed, iAnalysis)));
      const int32_t pMethod = f.iPermPValueMethod;
      const bool curtailed = pMethod == 1;
      const bool earlyStopping = pMethod != 2;
      const int32_t tests = maxK - minK;
      int64_t total = static_cast<int64_t>(tests) * P;
      if (total <= 0) total = 1;
      int64_t done = 0;
      EarlyStoppingWork work;
      work.pT = &T;
      work.pPred = &pmPred;
      work.pResid = &pmResid;
      work.pTable = &table;
      work.pQ = &Q;
      work.wNGrid = G;
      work.lNumDataSets = P;
      work.pKNs = &pcvKNs;
      work.pParam = &pcvParam;
      work.pSSGrd = &pmSSGrd;
      work.pSearchProgress = &noProgress;
      work.cancelPending = [&] { return CancelPending(pTracker); };
      work.advance = [&](int32_t units) {
        done += units;
        if (pTracker == nullptr) return;
        int64_t pos = 100 * done / total;
        if (pos < 1) pos = 1;
        if (pos > 100) pos = 100;
        pTracker->SetPosition(static_cast<int32_t>(pos));
      };
      int16_t k0 = minK, k1 = maxK;
      while (k0 < k1 && P > 1 && !CancelPending(pTracker)) {
        knFTest test(k0, k1);
        cvNull = kNoFitSSE;
        cvAlt = kNoFitSSE;
        work.pStopper =
            earlyStopping ? EarlyStopperSet::Instance().GetEarlyStopper(alpha, tests, curtailed) : nullptr;
        const int32_t trials = gbBatchPermutations ? EarlyStoppingTestBlocked(work, k0, k1, cvNull, cvAlt, test)
                                                   : EarlyStoppingTestOneByOne(work, k0, k1, cvNull, cvAlt, test);
        // A test cut short by a cancel decides nothing.
        if (trials == 0) break;
        const double level = alpha / static_cast<double>(maxK - k0);
        const double p = FTest(k0, k1, level, trials, cvNull, cvAlt, test);
        data.AddFTest(test);
        if (level >= p)
          ++k0;
        else
          --k1;
      }
      data.SetBestFit(k0);
    }

    if (pHolder != nullptr) pHolder->AddCalcData(pData);
    if (pTracker != nullptr) pTracker->SetPosition(100);
  });
}
