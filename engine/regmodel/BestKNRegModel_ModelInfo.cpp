/*
 * Handles the life of the input record of the model-selection fit: defaults, deep copy and two
 * grades of release. The constructors prepare the generator first, then either set the scalars or
 * assign from the other record. A full release empties every owning member, while the lighter one
 * drops the bulky data and keeps the settings and the generator.
 */
#include "engine/regmodel/BestKNRegModel_ModelInfo.h"

#include "engine/regmodel/EngineMemberGuard.h"

BestKNRegModel_ModelInfo::BestKNRegModel_ModelInfo() {
  cRandomZeroToOne._initToDefault();
  _initToDefault();
}

BestKNRegModel_ModelInfo::BestKNRegModel_ModelInfo(const BestKNRegModel_ModelInfo& other) {
  // The generator is put in a defined state before the assignment writes into it; the scalars need
  // no defaults, as the assignment sets them all.
  cRandomZeroToOne._initToDefault();
  *this = other;
}

BestKNRegModel_ModelInfo::~BestKNRegModel_ModelInfo() { _release_AllocatedStorage(); }

BestKNRegModel_ModelInfo& BestKNRegModel_ModelInfo::operator=(const BestKNRegModel_ModelInfo& other) {
  // The explicit return type makes the lambda return a reference; a deduced one would be a copy of
  // the record. Members are listed by hand, so a new member must be added here or copies lose it.
  return RunEngineMember("BestKNRegModel_ModelInfo", "operator=", [&]() -> BestKNRegModel_ModelInfo& {
    if (this == &other) return *this;
    cTrendKNActionData = other.cTrendKNActionData;
    mW = other.mW;
    mV = other.mV;
    mSqrtW = other.mSqrtW;
    mSqrtV = other.mSqrtV;
    lMaxNumKN = other.lMaxNumKN;
    lMinNumKN = other.lMinNumKN;
    lKNBICMethod = other.lKNBICMethod;
    strKNBICMethod = other.strKNBICMethod;
    lNumPerm = other.lNumPerm;
    cBaseKNRegModel_ModelInfo = other.cBaseKNRegModel_ModelInfo;
    cRandomZeroToOne = other.cRandomZeroToOne;
    dAlpha = other.dAlpha;
    return *this;
  });
}

void BestKNRegModel_ModelInfo::_initToDefault() {
  lMaxNumKN = 0;
  lMinNumKN = 0;
  lKNBICMethod = KNSelectionMethod::Permutation;
  // Cleared together with the code, since a leftover "kDeltaStar" would override the default
  // method in the fit.
  strKNBICMethod.clear();
  lNumPerm = 0;
  dAlpha = 0.05;
}

void BestKNRegModel_ModelInfo::_delete_Pointer() {
  RunEngineMember("BestKNRegModel_ModelInfo", "_delete_Pointer", [&] {
    cTrendKNActionData._delete_Pointer();
    mW.CleanUp();
    mV.CleanUp();
    mSqrtW.CleanUp();
    mSqrtV.CleanUp();
    // The method name goes but the numeric code stays, so a later fit would select by lKNBICMethod
    // alone.
    strKNBICMethod.clear();
    cBaseKNRegModel_ModelInfo._delete_Pointer();
    cRandomZeroToOne._delete_Pointer();
  });
}

void BestKNRegModel_ModelInfo::_release_AllocatedStorage() { _delete_Pointer(); }

void BestKNRegModel_ModelInfo::release_StorageDataInfo() {
  RunEngineMember("BestKNRegModel_ModelInfo", "release_StorageDataInfo", [&] {
    cTrendKNActionData._delete_Pointer();
    mW.CleanUp();
    mV.CleanUp();
    mSqrtW.CleanUp();
    mSqrtV.CleanUp();
    cBaseKNRegModel_ModelInfo.release_StorageDataInfo();
  });
}
