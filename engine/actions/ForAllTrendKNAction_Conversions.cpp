// Conversions between the fit records of the fitting action
// (BasicTrendKNResults) and of the base regression model
// (BaseKNRegModel_ModelOutput, BestKNRegModel_ModelOutput), and the model
// information of one base-model fit built from the action's options.

#include "engine/actions/ForAllTrendKNAction.h"
#include "engine/actions/ForAllTrendKNActionDetail.h"
#include "engine/regmodel/BaseKNRegModel_ModelInfo.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "engine/regmodel/BestKNRegModel_ModelOutput.h"
#include "engine/regmodel/EngineMemberGuard.h"

namespace {
constexpr const char* kClass = "ForAllTrendKNAction";
}

// Copies one base-model fit into the action's record. The criterion value and phi are not read
// from the base record, so the caller supplies them. The inputs are only read, although they are
// passed as non-const references.
void ForAllTrendKNAction::from_BaseKNResult_to_BasicKNResults(BasicTrendKNResults& out,
                                                              BaseKNRegModel_ModelOutput& in,
                                                              TrendKNActionData& data,
                                                              TrendKNActionOptions& options, double bic,
                                                              double phi) {
  RunEngineMember(kClass, "from_BaseKNResult_to_BasicKNResults", [&] {
    const BaseKNRegModel_ModelInfo& info = in.cBaseKNRegModel_ModelInfo;
    out.lKNNum = in.lKNNum;
    out.lMBETA = in.lMBETA;
    out.cvBetaDelta = in.cvBetaDelta;
    out.cvTau = in.cvTau;
    out.capcvPredY = in.capcvPredY;
    out.capcvErrors = in.capcvErrors;
    out.dRSS = in.dSumSqErrors;
    out.bPerfectFit = in.bExactFit;
    out.mXtWX = in.mXWX;
    out.cvJumpGammaInfo = in.cvJumpPara;
    out.cvJumpCompRatio = in.cvCompRatio;
    out.cvJumpInterceptInfo = in.cvJumpIntercept;
    out.mProfileSSE = in.mProfileSumSqErrors;
    out.mLimitsCI = in.mTauLimits;
    out.dBIC = bic;
    out.dDegreeFreedom = in.dDegreeFreedom;
    out.lNumParam = in.lNumParameters;
    out.dMSE = in.dMSE;
    out.dPhi = phi;
    out.paramResults = in.cKNMParameterResults;
    // dAlpha comes from the options, while the three significance levels after it come from the
    // fit's own model information.
    out.dAlpha = options.dAlpha;
    out.dKNSigLevel = info.dKNSigLevel;
    out.dAPCSigLevel = info.dAPCSigLevel;
    out.dAAPCSigLevel = info.dAAPCSigLevel;
    out.cvObsX = in.cvDistinctX;
    out.cvGridX = in.cvGrid;
    out.mAAPCIntervals = in.mAAPCIntervals;
    out.mAPC = in.mAPC;
    out.mAAPC = in.mAAPC;
    out.actionData = data;
    out.actionOptions = options;
    // The options are copied whole first; these three fields are then replaced by the values the
    // fit was run with. In the other order the copy would wipe them out again.
    out.actionOptions.lJumpModel = info.lJumpModel;
    out.actionOptions.bMADWD = info.bMADWD;
    out.actionOptions.dMinPPD = info.dMinPPD;
  });
}

// Goes the opposite way but is not a full inverse: phi, the data and the options are not carried
// over, and the criterion value leaves through bic. A caller who needs phi afterwards must keep it
// separately.
void ForAllTrendKNAction::from_BasicKNResults_to_BaseKNResult(BaseKNRegModel_ModelOutput& out, double& bic,
                                                              BasicTrendKNResults& in) {
  RunEngineMember(kClass, "from_BasicKNResults_to_BaseKNResult", [&] {
    BaseKNRegModel_ModelInfo& info = out.cBaseKNRegModel_ModelInfo;
    out.lKNNum = in.lKNNum;
    out.lMBETA = in.lMBETA;
    out.cvBetaDelta = in.cvBetaDelta;
    out.cvTau = in.cvTau;
    out.capcvPredY = in.capcvPredY;
    out.capcvErrors = in.capcvErrors;
    out.dSumSqErrors = in.dRSS;
    out.bExactFit = in.bPerfectFit;
    out.mXWX = in.mXtWX;
    out.cvJumpPara = in.cvJumpGammaInfo;
    out.cvCompRatio = in.cvJumpCompRatio;
    out.cvJumpIntercept = in.cvJumpInterceptInfo;
    out.mProfileSumSqErrors = in.mProfileSSE;
    out.mTauLimits = in.mLimitsCI;
    bic = in.dBIC;
    out.dDegreeFreedom = in.dDegreeFreedom;
    out.lNumParameters = in.lNumParam;
    out.dMSE = in.dMSE;
    out.cKNMParameterResults = in.paramResults;
    // Only these four levels are written to the model information; its other fields keep what out
    // held before the call.
    info.dAlpha = in.dAlpha;
    info.dKNSigLevel = in.dKNSigLevel;
    info.dAPCSigLevel = in.dAPCSigLevel;
    info.dAAPCSigLevel = in.dAAPCSigLevel;
    out.cvDistinctX = in.cvObsX;
    out.cvGrid = in.cvGridX;
    out.mAAPCIntervals = in.mAAPCIntervals;
    out.mAPC = in.mAPC;
    out.mAAPC = in.mAAPC;
  });
}

// Converts a whole array, pairing in[i] with bic(i + 1) and phi(i + 1). Both vectors therefore
// need at least as many values as in has records; their lengths are not checked here.
void ForAllTrendKNAction::from_BaseKNResult_to_BasicKNResults_cap(OneDimensionArray<BasicTrendKNResults>& out,
                                                                  OneDimensionArray<BaseKNRegModel_ModelOutput>& in,
                                                                  TrendKNActionData& data,
                                                                  TrendKNActionOptions& options,
                                                                  kn::ColumnVector& bic, kn::ColumnVector& phi) {
  RunEngineMember(kClass, "from_BaseKNResult_to_BasicKNResults_cap", [&] {
    const int32_t m = in.Size.Dimension1;
    out._allocate_Storage_To_Pointer(OneDimensionSize(m));
    for (int32_t i = 0; i < m; ++i) {
      from_BaseKNResult_to_BasicKNResults(out[i], in[i], data, options, bic(i + 1), phi(i + 1));
      // The conversion has just copied the full data into this record, so the release must come
      // after it to keep the array from holding one copy per fit.
      out[i].release_StorageDataInfo();
    }
  });
}

// Array form of the reverse conversion. It sizes both out and bic itself, so whatever they held is
// replaced; for an empty input the loop does not run.
void ForAllTrendKNAction::from_BasicKNResults_to_BaseKNResult_cap(OneDimensionArray<BaseKNRegModel_ModelOutput>& out,
                                                                  kn::ColumnVector& bic,
                                                                  OneDimensionArray<BasicTrendKNResults>& in) {
  RunEngineMember(kClass, "from_BasicKNResults_to_BaseKNResult_cap", [&] {
    const int32_t m = in.Size.Dimension1;
    out._allocate_Storage_To_Pointer(OneDimensionSize(m));
    bic.ReSize(m);
    for (int32_t i = 0; i < m; ++i) {
      double b = 0.0;
      from_BasicKNResults_to_BaseKNResult(out[i], b, in[i]);
      // The value from in[i] goes to position i + 1, the same pairing that the forward array
      // conversion expects.
      bic(i + 1) = b;
      out[i].release_StorageDataInfo();
    }
  });
}

// Rebuilds a selection output from the action's records. Only the fits, the criterion values, the
// selected number and the done flag are set; permutation results and generator state in out stay
// as they were.
void ForAllTrendKNAction::from_capBasicTrendKNResults_to_BestKNRegModel_ModelOutput(
    BestKNRegModel_ModelOutput& out, OneDimensionArray<BasicTrendKNResults>& in, int32_t selected) {
  RunEngineMember(kClass, "from_capBasicTrendKNResults_to_BestKNRegModel_ModelOutput", [&] {
    from_BasicKNResults_to_BaseKNResult_cap(out.capcBaseKNRegModel_ModelOutput, out.cvBICValues, in);
    // selected is a number of trendknots, not an index into the array, and is stored unchecked:
    // with records for 1 to 3 trendknots, selecting 2 means the record at index 1.
    out.lFinalNumKN = selected;
    out.lFitDone = in.Size.Dimension1 >= 1 ? 1 : 0;
  });
}

// Collects the input of one base-model fit with k trendknots. The matrices must be passed as W, V,
// sqrtW, sqrtV, which is not the order in which getSqrtWSqrtVW returns them.
void ForAllTrendKNAction::from_KNOptions_to_BaseKNRegModel_ModelInfo(BaseKNRegModel_ModelInfo& out,
                                                                     TrendKNActionData& data,
                                                                     TrendKNActionOptions& options, int32_t k,
                                                                     kn::Matrix& m1, kn::Matrix& m2, kn::Matrix& m3,
                                                                     kn::Matrix& m4) {
  RunEngineMember(kClass, "from_KNOptions_to_BaseKNRegModel_ModelInfo", [&] {
    out.cvTauPredefined = options.cvTauPredefined;
    out.bUseTauPredefined = options.bUseTauPredefined;
    out.cTrendKNActionData = data;
    out.mW = m1;
    out.mV = m2;
    out.mSqrtW = m3;
    out.mSqrtV = m4;
    // No shift is recorded, so data goes in on its own x scale. fit_byBaseKNRegModel differs: its
    // caller passes centred data together with the amount subtracted.
    out.dShiftX = 0.0;
    out.lIndicatorModelType = options.lIndicatorModelType;
    out.lKNNum = k;
    out.lFittingMethods = 0;
    out.lSearchMethod = options.lSearchMethod;
    out.lJumpModel = options.lJumpModel;
    out.dJumpPoint = options.dJumpPoint;
    out.lNEnd = options.lNEnd;
    out.lNBetwn = options.lNBetwn;
    out.lNMidpt = options.lNMidpt;
    out.lIndicatorLogModel = options.lIndicatorLogModel;
    out.dAlpha = options.dAlpha;
    out.dKNSigLevel = options.dKNSigLevel;
    out.dAPCSigLevel = options.dAPCSigLevel;
    out.dAAPCSigLevel = options.dAAPCSigLevel;
    out.dClstSigLevel = options.dClstSigLevel;
    // These two settings come back to the action's options through
    // from_BaseKNResult_to_BasicKNResults.
    out.bMADWD = options.bMADWD;
    out.dMinPPD = options.dMinPPD;
  });
}
