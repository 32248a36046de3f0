// The jump-model procedure of the fitting action through the model-selection
// fitter, the first-order autocorrelation estimate built on it and the
// stand-alone driver that uses both.

#include <cstdint>

#include "core/KnException.h"
#include "engine/actions/ForAllTrendKNAction.h"
#include "engine/actions/ForAllTrendKNActionDetail.h"
#include "engine/regmodel/BestKNRegModel.h"
#include "engine/regmodel/BestKNRegModel_ModelInfo.h"
#include "engine/regmodel/BestKNRegModel_ModelOutput.h"
#include "stats/KNRegModelPreparation.h"
#include "stats/RandomZeroToOne.h"

using tk_action_detail::RunAction;

namespace {

// The action's criterion codes 1-4 name the same criteria as the selection
// fitter's; with the BIC switch off the fitter runs permutation tests.
KNSelectionMethod selectionMethod(const TrendKNActionOptions& o) {
  // The criterion code is not read on this path, so a code outside 1-4 raises an error only while
  // the BIC switch is on.
  if (!o.bBICOption) return KNSelectionMethod::Permutation;
  switch (o.lKNBICMethod) {
    case ForAllTrendKNAction::KN_BIC_MODIFIED:
      return KNSelectionMethod::ModifiedBIC;
    case ForAllTrendKNAction::KN_BIC_PLAIN:
      return KNSelectionMethod::BIC;
    case ForAllTrendKNAction::KN_BIC_MIC:
      return KNSelectionMethod::MIC;
    case ForAllTrendKNAction::KN_BIC_BIC3:
      return KNSelectionMethod::BIC3;
    default:
      KnException::Generatef(
          "The criterion code lKNBICMethod = %d is not one of 1 (modified BIC), 2 (BIC), 3 (MIC), 4 (BIC3).",
          "ForAllTrendKNAction::findBestFitTrendknotsBasicProcedure_jumpmodel()", static_cast<int>(o.lKNBICMethod));
  }
}

}  // namespace

// Fits every number of trendknots from lMinNumKN to lMaxNumKN in one call of the selection fitter
// and spreads its output over capResults, capPermResults and lSelectedKN. phi enters through the
// error model built here and is also stored with each result. random must not be null: its state
// is copied in before the fit and written back after it.
void ForAllTrendKNAction::findBestFitTrendknotsBasicProcedure_jumpmodel(ClassesRandomFuns::RandomZeroToOne* random,
                                                                       double phi) {
  RunAction("findBestFitTrendknotsBasicProcedure_jumpmodel", [&] {
    // Reset the results of an earlier fit.
    capResults._release_AllocatedStorage();
    capPermResults._release_AllocatedStorage();
    // -1 marks "nothing selected" and stays if an exception ends the procedure before the fitter's
    // choice is stored.
    lSelectedKN = -1;
    const int32_t kmin = actionOptions.lMinNumKN, kmax = actionOptions.lMaxNumKN;
    // Both ends count: 0 to 3 gives K = 4 results, and equal bounds give K = 1, which
    // calculateAutoParamPhi relies on. A range such as 3 to 2 gives K = 0 and is refused below.
    const int32_t K = kmax - kmin + 1;
    if (kmin < 0 || K < 1)
      KnException::Generatef("The numbers of trendknots %d to %d are not a range from 0 up.",
                             "ForAllTrendKNAction::findBestFitTrendknotsBasicProcedure_jumpmodel()",
                             static_cast<int>(kmin), static_cast<int>(kmax));
    // Working copies; no criterion without the BIC switch.
    TrendKNActionData work = actionData;
    TrendKNActionOptions L = actionOptions;
    const KNSelectionMethod method = selectionMethod(L);
    // The zero reaches the results through their copy of L; the member actionOptions keeps the
    // caller's code.
    if (!L.bBICOption) L.lKNBICMethod = 0;
    // Error model from the variances.
    const int32_t n = work.smV.Nrows();
    kn::ColumnVector d(n);
    // Only the diagonal of smV enters the weights. Correlation between observations comes from phi
    // and lIndicatorAutoCorr instead.
    for (int32_t i = 1; i <= n; ++i) d(i) = work.smV(i, i);
    kn::Matrix W, V, sqrtW, sqrtV;
    // The outputs come in the order sqrtW, sqrtV, W, V, unlike the declaration above. All four
    // have the same type, so the compiler would not notice a swap.
    KNRegModelPreparation::getSqrtWSqrtVW(sqrtW, sqrtV, W, V, d, phi, L.lIndicatorAutoCorr);
    // The selection fit's input, with a copy of the caller's generator.
    BestKNRegModel_ModelInfo in;
    in.cTrendKNActionData = work;
    in.mW = W;
    in.mV = V;
    in.mSqrtW = sqrtW;
    in.mSqrtV = sqrtV;
    in.lMaxNumKN = kmax;
    in.lMinNumKN = kmin;
    in.lKNBICMethod = method;
    in.lNumPerm = L.lNumPerm;
    in.dAlpha = L.dAlpha;
    BaseKNRegModel_ModelInfo& b = in.cBaseKNRegModel_ModelInfo;
    b.cvTauPredefined = L.cvTauPredefined;
    b.bUseTauPredefined = L.bUseTauPredefined;
    b.dJumpPoint = L.dJumpPoint;
    b.lIndicatorModelType = L.lIndicatorModelType;
    b.lFittingMethods = 0;
    b.lSearchMethod = L.lSearchMethod;
    b.lJumpModel = L.lJumpModel;
    b.lNEnd = L.lNEnd;
    b.lNBetwn = L.lNBetwn;
    b.lNMidpt = L.lNMidpt;
    b.lIndicatorLogModel = L.lIndicatorLogModel;
    b.dAlpha = L.dAlpha;
    b.dKNSigLevel = L.dKNSigLevel;
    b.dAPCSigLevel = L.dAPCSigLevel;
    b.dAAPCSigLevel = L.dAAPCSigLevel;
    b.dClstSigLevel = L.dClstSigLevel;
    in.cRandomZeroToOne = *random;
    // Fit and selection; the stream goes on in the caller's generator.
    BestKNRegModel fitter;
    BestKNRegModel_ModelOutput out;
    fitter.fit_BestKNRegModel(out, in, nullptr);
    *random = out.cRandomZeroToOne;
    output_intermediateRes(L.strLogFilePath);
    // The tests and the selected model.
    capPermResults = out.capcPermutationResults;
    lSelectedKN = out.lFinalNumKN;
    // One result per number of trendknots, without data.
    const OneDimensionArray<BaseKNRegModel_ModelOutput>& fits = out.capcBaseKNRegModel_ModelOutput;
    OneDimensionArray<BasicTrendKNResults> R(K);
    // Arrays count from 0 and vectors from 1: with kmin = 1, the fit for k = 3 is fits[2] and its
    // criterion value is cvBICValues(3).
    for (int32_t k = kmin; k <= kmax; ++k) {
      const BaseKNRegModel_ModelOutput& f = fits[k - kmin];
      BasicTrendKNResults& r = R[k - kmin];
      r.lKNNum = f.lKNNum;
      r.lMBETA = f.lMBETA;
      r.cvBetaDelta = f.cvBetaDelta;
      r.cvTau = f.cvTau;
      r.capcvPredY = f.capcvPredY;
      r.capcvErrors = f.capcvErrors;
      r.dRSS = f.dSumSqErrors;
      r.bPerfectFit = f.bExactFit;
      r.mXtWX = f.mXWX;
      r.cvJumpGammaInfo = f.cvJumpPara;
      r.cvJumpInterceptInfo = f.cvJumpIntercept;
      r.cvJumpCompRatio = f.cvCompRatio;
      r.mProfileSSE = f.mProfileSumSqErrors;
      r.mLimitsCI = f.mTauLimits;
      r.dDegreeFreedom = f.dDegreeFreedom;
      r.lNumParam = f.lNumParameters;
      r.dMSE = f.dMSE;
      r.paramResults = f.cKNMParameterResults;
      r.mAAPCIntervals = f.mAAPCIntervals;
      r.mAPC = f.mAPC;
      r.mAAPC = f.mAAPC;
      // If the fitter returned fewer criterion values than this position, dBIC keeps its default
      // instead of being read past the end.
      if (out.cvBICValues.Nrows() >= k - kmin + 1) r.dBIC = out.cvBICValues(k - kmin + 1);
      r.dPhi = phi;
      r.dAlpha = L.dAlpha;
      r.dKNSigLevel = L.dKNSigLevel;
      r.dAPCSigLevel = L.dAPCSigLevel;
      r.dAAPCSigLevel = L.dAAPCSigLevel;
      // The distinct x values and the grid are taken from the first fit for every result, so all
      // results carry the same ones.
      r.cvObsX = fits[0].cvDistinctX;
      r.cvGridX = fits[0].cvGrid;
      r.actionData = work;
      r.actionOptions = L;
      // This has to follow the copy of L: it replaces the requested jump setting with the one
      // recorded in the first fit's model information.
      r.actionOptions.lJumpModel = fits[0].cBaseKNRegModel_ModelInfo.lJumpModel;
      // The release comes last because the assignment of actionData above would otherwise put the
      // data back into the record.
      r.release_StorageDataInfo();
    }
    capResults = R;
  });
}

// Gives the phi for the error model: estimated in mode 1, the option dPhi in mode 2, and 0 in any
// other mode. The estimate runs on a separate action object, so this object's results are not
// disturbed.
double ForAllTrendKNAction::calculateAutoParamPhi() {
  return RunAction("calculateAutoParamPhi", [&] {
    switch (actionOptions.lIndicatorAutoCorr) {
      case 1: {
        // An unweighted fit with the largest number of trendknots; phi from
        // its residuals e(1) .. e(n), all groups in order:
        //   phi = sum_{i<n} e(i) e(i+1) / sum_{i<n} e(i)^2.
        ForAllTrendKNAction pre;
        pre.actionData = actionData;
        pre.actionOptions = actionOptions;
        // Equal bounds leave a single fit, which is why its residuals are found at capResults[0]
        // below.
        pre.actionOptions.lMinNumKN = actionOptions.lMaxNumKN;
        // Without autocorrelation and with phi = 0 the preliminary fit does not depend on the
        // value being estimated.
        pre.actionOptions.lIndicatorAutoCorr = 0;
        const int32_t n = pre.actionData.smV.Nrows();
        // An identity matrix gives each observation variance 1, which makes the fit unweighted;
        // the size still has to match the data's n.
        pre.actionData.smV = kn::SymmetricMatrix::FromLower(kn::Identity(n));
        // A local generator keeps the caller's random stream from moving on because of the
        // estimate.
        ClassesRandomFuns::RandomZeroToOne rng;
        pre.findBestFitTrendknotsBasicProcedure_jumpmodel(&rng, 0.0);
        const kn::ColumnVector e = tk_action_detail::Stack(pre.capResults[0].capcvErrors);
        double num = 0.0, den = 0.0;
        // Stopping at n - 1 keeps e(i + 1) in range and leaves the last square out of den. For e =
        // (2, 1, 1), num = 2 + 1 = 3 and den = 4 + 1 = 5, so phi = 0.6.
        for (int32_t i = 1; i <= e.Nrows() - 1; ++i) {
          num += e(i) * e(i + 1);
          den += e(i) * e(i);
        }
        // den is 0 when there are fewer than two residuals or all but the last are zero; phi is
        // then 0 instead of 0/0.
        return den > 0.0 ? num / den : 0.0;
      }
      case 2:
        return actionOptions.dPhi;
      default:
        return 0.0;
    }
  });
}

void ForAllTrendKNAction::findBestFitTrendknots(ClassesRandomFuns::RandomZeroToOne* random) {
  RunAction("findBestFitTrendknots", [&] {
    // phi has to be known first, because the procedure builds its weights from it before any fit.
    const double phi = calculateAutoParamPhi();
    findBestFitTrendknotsBasicProcedure_jumpmodel(random, phi);
  });
}
