/*
 * Copies, resets and releases the result record of one fit, including the input record embedded in
 * it. Release comes in three depths: release_StorageDataInfo drops the embedded data and the
 * stacked vectors, _release_SpecialStorage goes on to the tables and per-group arrays, and
 * _delete_Pointer calls the latter and then empties what it had spared. The releases leave this
 * record's own scalars alone; these change through _initToDefault or an assignment.
 */
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"

#include <limits>

#include "engine/regmodel/EngineMemberGuard.h"

BaseKNRegModel_ModelOutput::BaseKNRegModel_ModelOutput() { _initToDefault(); }

BaseKNRegModel_ModelOutput::BaseKNRegModel_ModelOutput(const BaseKNRegModel_ModelOutput& other) { *this = other; }

BaseKNRegModel_ModelOutput::~BaseKNRegModel_ModelOutput() { _release_AllocatedStorage(); }

BaseKNRegModel_ModelOutput& BaseKNRegModel_ModelOutput::operator=(const BaseKNRegModel_ModelOutput& other) {
  return RunEngineMember("BaseKNRegModel_ModelOutput", "operator=", [&]() -> BaseKNRegModel_ModelOutput& {
    if (this == &other) return *this;
    lNumObs = other.lNumObs;
    // The embedded input is copied in full, its n x n matrices included, so copying a record that
    // still holds its data costs memory of order n squared. Calling release_StorageDataInfo on the
    // source beforehand makes the copy much smaller.
    cBaseKNRegModel_ModelInfo = other.cBaseKNRegModel_ModelInfo;
    lKNNum = other.lKNNum;
    lMBETA = other.lMBETA;
    bTauFound = other.bTauFound;
    dDegreeFreedom = other.dDegreeFreedom;
    dSumSqErrors = other.dSumSqErrors;
    cvSumSqErrors = other.cvSumSqErrors;
    lNumParameters = other.lNumParameters;
    cvBetaDelta = other.cvBetaDelta;
    cKNMParameterResults = other.cKNMParameterResults;
    mXWX = other.mXWX;
    cvTau = other.cvTau;
    mProfileSumSqErrors = other.mProfileSumSqErrors;
    mTauLimits = other.mTauLimits;
    capcvPredY = other.capcvPredY;
    capcvPredYOnTaus = other.capcvPredYOnTaus;
    capcvErrors = other.capcvErrors;
    bExactFit = other.bExactFit;
    cvJumpPara = other.cvJumpPara;
    cvJumpIntercept = other.cvJumpIntercept;
    cvCompRatio = other.cvCompRatio;
    dMSE = other.dMSE;
    dRSquare = other.dRSquare;
    dAdjRSquare = other.dAdjRSquare;
    dSumSqTotal = other.dSumSqTotal;
    dSumSqModel = other.dSumSqModel;
    dSumSqResid = other.dSumSqResid;
    dSumSqModelCheck = other.dSumSqModelCheck;
    cvYAll = other.cvYAll;
    cvPredYAll = other.cvPredYAll;
    cvErrorsAll = other.cvErrorsAll;
    cvPredYCheck = other.cvPredYCheck;
    lNumRowsAll = other.lNumRowsAll;
    mAAPCIntervals = other.mAAPCIntervals;
    mAPC = other.mAPC;
    mAAPC = other.mAAPC;
    cvDistinctX = other.cvDistinctX;
    cvGrid = other.cvGrid;
    capcvBetaDelta = other.capcvBetaDelta;
    capcvBeta = other.capcvBeta;
    capcvTau = other.capcvTau;
    cvBeta = other.cvBeta;
    mResampleSlopes = other.mResampleSlopes;
    mResampleTau = other.mResampleTau;
    return *this;
  });
}

// Lets a caller write "out = 0" to reset the scalars. The number plays no part: "out = 7" does the
// same.
BaseKNRegModel_ModelOutput& BaseKNRegModel_ModelOutput::operator=(int) {
  _initToDefault();
  return *this;
}

// The scalars of the embedded input are not touched here; that record's own constructor gives them
// their defaults.
void BaseKNRegModel_ModelOutput::_initToDefault() {
  lNumObs = 0;
  lKNNum = 0;
  lMBETA = 0;
  bTauFound = false;
  dDegreeFreedom = 0.0;
  // Infinity marks "no fit yet": a finite sum compares smaller, whereas a default of 0 would look
  // like a perfect fit.
  dSumSqErrors = std::numeric_limits<double>::infinity();
  lNumParameters = 0;
  bExactFit = false;
  dMSE = 0.0;
  dRSquare = 0.0;
  dAdjRSquare = 0.0;
  dSumSqTotal = 0.0;
  dSumSqModel = 0.0;
  dSumSqResid = 0.0;
  dSumSqModelCheck = 0.0;
  lNumRowsAll = 0;
}

void BaseKNRegModel_ModelOutput::_release_SpecialStorage() {
  RunEngineMember("BaseKNRegModel_ModelOutput", "_release_SpecialStorage", [&] {
    // This is the deeper release of the input, which also empties its predefined trendknot
    // locations; release_StorageDataInfo below uses the lighter one and keeps them.
    cBaseKNRegModel_ModelInfo._delete_Pointer();
    cvSumSqErrors.CleanUp();
    cvBetaDelta.CleanUp();
    mXWX.CleanUp();
    mProfileSumSqErrors.CleanUp();
    mTauLimits.CleanUp();
    capcvPredY._release_AllocatedStorage();
    capcvPredYOnTaus._release_AllocatedStorage();
    capcvErrors._release_AllocatedStorage();
    cvJumpPara.CleanUp();
    cvJumpIntercept.CleanUp();
    cvCompRatio.CleanUp();
    cvYAll.CleanUp();
    cvPredYAll.CleanUp();
    cvErrorsAll.CleanUp();
    cvPredYCheck.CleanUp();
    mAAPCIntervals.CleanUp();
    mAPC.CleanUp();
    mAAPC.CleanUp();
    cvGrid.CleanUp();
    capcvBetaDelta._release_AllocatedStorage();
    capcvBeta._release_AllocatedStorage();
    capcvTau._release_AllocatedStorage();
  });
}

void BaseKNRegModel_ModelOutput::_delete_Pointer() {
  RunEngineMember("BaseKNRegModel_ModelOutput", "_delete_Pointer", [&] {
    _release_SpecialStorage();
    cKNMParameterResults._delete_Pointer();
    cvTau.CleanUp();
    cvDistinctX.CleanUp();
    cvBeta.CleanUp();
    mResampleSlopes.CleanUp();
    mResampleTau.CleanUp();
  });
}

void BaseKNRegModel_ModelOutput::_release_AllocatedStorage() { _delete_Pointer(); }

// Fitted values and residuals stay available per group in capcvPredY and capcvErrors. lNumRowsAll
// keeps its value too, so afterwards it no longer tells the length of the emptied cvErrorsAll.
void BaseKNRegModel_ModelOutput::release_StorageDataInfo() {
  RunEngineMember("BaseKNRegModel_ModelOutput", "release_StorageDataInfo", [&] {
    cBaseKNRegModel_ModelInfo.release_StorageDataInfo();
    cvYAll.CleanUp();
    cvPredYAll.CleanUp();
    cvErrorsAll.CleanUp();
    cvPredYCheck.CleanUp();
  });
}
