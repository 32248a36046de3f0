/*
 * Adapts interval requests to the model engine. Each calculation builds a new fitter, copies the
 * request into a method-set input and calls the matching interface of the fitter; the resamples,
 * the dump and the validity flag go straight through as references. The adapter keeps no data of
 * its own between calls. Registration hands out the address of one file-level object, through
 * which the calls then arrive.
 */
#include "engine/regmodel/TableIntervalEngine.h"

#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BaseKNRegModel_MethodSetInput.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "results/knTableIntervalEngine.h"

namespace {

// Copies field by field, so a new request field reaches the engine only once it has a line here.
// Input fields not named keep what the default constructor gives them. Two names change on the
// way: dRSS becomes dSumSqErrors, and strMethod supplies the method text.
BaseKNRegModel_MethodSetInput ToMethodSetInput(const knTableIntervalRequest& r) {
  BaseKNRegModel_MethodSetInput in;
  in.pRandom = r.pRandom;
  in.cvAPCInterval = r.cvAPCInterval;
  in.cvAAPCInterval = r.cvAAPCInterval;
  in.lNumDiffCurve = r.lNumDiffCurve;
  in.lKNNum = r.lKNNum;
  in.dDF = r.dDF;
  in.capmBetaChPTParam = r.capmBetaChPTParam;
  in.cvBetaChPTParam = r.cvBetaChPTParam;
  in.cvMaxMinX = r.cvMaxMinX;
  in.cvTau = r.cvTau;
  in.mLimitsCI = r.mLimitsCI;
  in.mHatSigma = r.mHatSigma;
  in.dAAPCSigLevel = r.dAAPCSigLevel;
  in.dAlpha = r.dAlpha;
  in.dKNSigLevel = r.dKNSigLevel;
  in.dAPCSigLevel = r.dAPCSigLevel;
  in.dClstSigLevel = r.dClstSigLevel;
  // A request carries one method text, and both the APC and the AAPC method are set from it; which
  // one counts depends on the interface called afterwards.
  in.strAPCMethod = r.strMethod;
  in.strAAPCMethod = r.strMethod;
  in.cData = r.cData;
  in.mW = r.mW;
  in.mV = r.mV;
  in.mSqrtW = r.mSqrtW;
  in.mSqrtV = r.mSqrtV;
  in.strModelType = r.strModelType;
  in.strLogModel = r.strLogModel;
  in.strSearchMethod = r.strSearchMethod;
  in.lJumpModel = r.lJumpModel;
  in.dJumpPoint = r.dJumpPoint;
  in.lNEnd = r.lNEnd;
  in.lNBetwn = r.lNBetwn;
  in.lNMidpt = r.lNMidpt;
  in.capcvPredY = r.capcvPredY;
  in.capcvErrors = r.capcvErrors;
  in.dSeed = r.dSeed;
  in.lNumPerm = r.lNumPerm;
  in.cvBetaDelta = r.cvBetaDelta;
  in.dSumSqErrors = r.dRSS;
  in.dDegreeFreedom = r.dDegreeFreedom;
  in.lEmpiricalQuantileMethod = r.lEmpiricalQuantileMethod;
  in.lCohortNumber = r.lCohortNumber;
  in.iModel = r.iModel;
  in.iAAPCIndex = r.iAAPCIndex;
  in.bNewModel = r.bNewModel;
  in.strSpecialTest = r.strSpecialTest;
  in.strSkipRandomSeed = r.strSkipRandomSeed;
  in.cvGroup1 = r.cvGroup1;
  in.cvGroup2 = r.cvGroup2;
  return in;
}

// A fitter object carrying the model's dump flag and texts.
BaseKNRegModel Fitter(const knTableIntervalRequest& r) {
  BaseKNRegModel m;
  m.bUnitTestOutput = r.bDumpFlag;
  m.strUnitTestName = r.strDumpText1.c_str();
  m.strUnitTestDir = r.strDumpText2.c_str();
  return m;
}

class EngineIntervals final : public knTableIntervalEngine {
 public:
  OneDimensionArray<kn::ColumnVector> CalculateAPC(const knTableIntervalRequest& r,
                                                   OneDimensionArray<kn::ColumnVector>& tauRows,
                                                   OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples,
                                                   KnDump& dump, bool& bValid) override {
    BaseKNRegModel m = Fitter(r);
    const BaseKNRegModel_MethodSetInput in = ToMethodSetInput(r);
    // Both branches take the same arguments, so the flag changes only the method set that runs.
    // The AAPC path below has no such choice.
    return r.bTwoGroup ? m.calc_APC_MethodSet_TwoGroup_Interface(in, tauRows, resamples, dump, bValid)
                       : m.calc_APC_MethodSet_Interface(in, tauRows, resamples, dump, bValid);
  }
  kn::ColumnVector CalculateAAPC(const knTableIntervalRequest& r,
                                 OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples, KnDump& dump,
                                 bool& bValid) override {
    BaseKNRegModel m = Fitter(r);
    // The temporary input lives until the call returns, so the fitter can read it throughout, but
    // nothing may refer to it afterwards.
    return m.calc_AAPC_MethodSet_Interface(ToMethodSetInput(r), resamples, dump, bValid);
  }
  OneDimensionArray<BaseKNRegModel_ModelOutput>* NewResamples() override {
    // The caller owns the array and gives it back through DeleteResamples, which pairs this new
    // with its delete.
    return new OneDimensionArray<BaseKNRegModel_ModelOutput>();
  }
  // A null pointer is accepted, since delete does nothing with it.
  void DeleteResamples(OneDimensionArray<BaseKNRegModel_ModelOutput>* p) override { delete p; }
  bool HasResamples(const OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples) override {
    return resamples.Size.Dimension1 > 0;
  }
};

// Static storage keeps the registered pointer valid after registerTableIntervalEngine returns; a
// local object would leave it dangling.
EngineIntervals gEngine;

}  // namespace

void registerTableIntervalEngine() { knSetTableIntervalEngine(&gEngine); }
