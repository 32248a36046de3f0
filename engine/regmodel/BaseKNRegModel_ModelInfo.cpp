/*
 * Constructs, copies, resets and releases the input record of one fit. Resetting and releasing are
 * separate: _initToDefault rewrites the scalars and empties the predefined locations, while
 * release_StorageDataInfo drops the data-sized members and leaves the settings alone. Destruction
 * passes through _release_AllocatedStorage to _delete_Pointer, which releases the predefined
 * locations as well.
 */
#include "engine/regmodel/BaseKNRegModel_ModelInfo.h"

#include "engine/regmodel/EngineMemberGuard.h"

BaseKNRegModel_ModelInfo::BaseKNRegModel_ModelInfo() { _initToDefault(); }

// The scalars are still unset when the assignment starts, so operator= has to copy each of them; a
// member added to the class must be added there too.
BaseKNRegModel_ModelInfo::BaseKNRegModel_ModelInfo(const BaseKNRegModel_ModelInfo& other) { *this = other; }

BaseKNRegModel_ModelInfo::~BaseKNRegModel_ModelInfo() { _release_AllocatedStorage(); }

BaseKNRegModel_ModelInfo& BaseKNRegModel_ModelInfo::operator=(const BaseKNRegModel_ModelInfo& other) {
  return RunEngineMember("BaseKNRegModel_ModelInfo", "operator=", [&]() -> BaseKNRegModel_ModelInfo& {
    if (this == &other) return *this;
    cTrendKNActionData = other.cTrendKNActionData;
    capcvY = other.capcvY;
    mW = other.mW;
    mV = other.mV;
    mSqrtW = other.mSqrtW;
    mSqrtV = other.mSqrtV;
    cBaseKNRegModel_FittingData = other.cBaseKNRegModel_FittingData;
    dShiftX = other.dShiftX;
    lIndicatorModelType = other.lIndicatorModelType;
    lKNNum = other.lKNNum;
    lFittingMethods = other.lFittingMethods;
    lSearchMethod = other.lSearchMethod;
    lJumpModel = other.lJumpModel;
    dJumpPoint = other.dJumpPoint;
    lNEnd = other.lNEnd;
    lNBetwn = other.lNBetwn;
    lNMidpt = other.lNMidpt;
    lIndicatorLogModel = other.lIndicatorLogModel;
    cvTauPredefined = other.cvTauPredefined;
    bUseTauPredefined = other.bUseTauPredefined;
    dAlpha = other.dAlpha;
    dKNSigLevel = other.dKNSigLevel;
    dAPCSigLevel = other.dAPCSigLevel;
    dAAPCSigLevel = other.dAAPCSigLevel;
    dClstSigLevel = other.dClstSigLevel;
    bMADWD = other.bMADWD;
    dMinPPD = other.dMinPPD;
    return *this;
  });
}

// Leaves the data, capcvY, the four matrices and the fitting data as they are, so a used record
// needs a release as well before it is blank.
void BaseKNRegModel_ModelInfo::_initToDefault() {
  dShiftX = 0.0;
  lIndicatorModelType = 2;
  lKNNum = 0;
  lFittingMethods = 0;
  lSearchMethod = 0;
  lJumpModel = 0;
  dJumpPoint = -1.0;
  lNEnd = 2;
  lNBetwn = 2;
  lNMidpt = 0;
  lIndicatorLogModel = 0;
  cvTauPredefined.CleanUp();
  bUseTauPredefined = false;
  dAlpha = 0.05;
  dKNSigLevel = 0.05;
  dAPCSigLevel = 0.05;
  dAAPCSigLevel = 0.05;
  dClstSigLevel = 0.05;
  bMADWD = false;
  dMinPPD = 0.0;
}

// The scalars survive, so a record that is released and reused carries its old settings until
// _initToDefault or an assignment replaces them.
void BaseKNRegModel_ModelInfo::_delete_Pointer() {
  release_StorageDataInfo();
  cvTauPredefined.CleanUp();
}

void BaseKNRegModel_ModelInfo::_release_AllocatedStorage() { _delete_Pointer(); }

void BaseKNRegModel_ModelInfo::release_StorageDataInfo() {
  RunEngineMember("BaseKNRegModel_ModelInfo", "release_StorageDataInfo", [&] {
    cTrendKNActionData._delete_Pointer();
    capcvY._release_AllocatedStorage();
    mW.CleanUp();
    mV.CleanUp();
    mSqrtW.CleanUp();
    mSqrtV.CleanUp();
    cBaseKNRegModel_FittingData._delete_Pointer();
  });
}
