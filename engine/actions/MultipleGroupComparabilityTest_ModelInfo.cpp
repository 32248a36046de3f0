/*
 * Handles defaults, copying and release for the input record of the comparability test.
 * Construction sets the default level, and the copy constructor then goes through the assignment,
 * which copies member by member. Two release paths exist, differing just in how far they empty the
 * nested best-model settings. A new member has to be entered by hand in the assignment and, if it
 * owns storage, in both release methods.
 */
#include "engine/actions/MultipleGroupComparabilityTest_ModelInfo.h"

#include "engine/regmodel/EngineMemberGuard.h"

namespace {
constexpr const char* kClass = "MultipleGroupComparabilityTest_ModelInfo";
}

MultipleGroupComparabilityTest_ModelInfo::MultipleGroupComparabilityTest_ModelInfo() { _initToDefault(); }

MultipleGroupComparabilityTest_ModelInfo::MultipleGroupComparabilityTest_ModelInfo(
    const MultipleGroupComparabilityTest_ModelInfo& other) {
  _initToDefault();
  *this = other;
}

MultipleGroupComparabilityTest_ModelInfo::~MultipleGroupComparabilityTest_ModelInfo() { _release_AllocatedStorage(); }

MultipleGroupComparabilityTest_ModelInfo& MultipleGroupComparabilityTest_ModelInfo::operator=(
    const MultipleGroupComparabilityTest_ModelInfo& other) {
  return RunEngineMember(kClass, "operator=", [&]() -> MultipleGroupComparabilityTest_ModelInfo& {
    // Self-assignment returns early, so no member is ever assigned from itself.
    if (this == &other) return *this;
    cTrendKNActionData = other.cTrendKNActionData;
    mW = other.mW;
    mV = other.mV;
    mSqrtW = other.mSqrtW;
    mSqrtV = other.mSqrtV;
    capmW = other.capmW;
    capmV = other.capmV;
    capmSqrtW = other.capmSqrtW;
    capmSqrtV = other.capmSqrtV;
    cBestKNRegModel_ModelInfo = other.cBestKNRegModel_ModelInfo;
    dAlpha = other.dAlpha;
    return *this;
  });
}

void MultipleGroupComparabilityTest_ModelInfo::_initToDefault() { dAlpha = 0.05; }

void MultipleGroupComparabilityTest_ModelInfo::_delete_Pointer() {
  RunEngineMember(kClass, "_delete_Pointer", [&] {
    // dAlpha is left as it is: releasing storage does not bring back the default level, which
    // takes a call of _initToDefault.
    cTrendKNActionData._delete_Pointer();
    mW.CleanUp();
    mV.CleanUp();
    mSqrtW.CleanUp();
    mSqrtV.CleanUp();
    capmW._release_AllocatedStorage();
    capmV._release_AllocatedStorage();
    capmSqrtW._release_AllocatedStorage();
    capmSqrtV._release_AllocatedStorage();
    cBestKNRegModel_ModelInfo._delete_Pointer();
  });
}

void MultipleGroupComparabilityTest_ModelInfo::_release_AllocatedStorage() { _delete_Pointer(); }

void MultipleGroupComparabilityTest_ModelInfo::release_StorageDataInfo() {
  RunEngineMember(kClass, "release_StorageDataInfo", [&] {
    cTrendKNActionData._delete_Pointer();
    mW.CleanUp();
    mV.CleanUp();
    mSqrtW.CleanUp();
    mSqrtV.CleanUp();
    capmW._release_AllocatedStorage();
    capmV._release_AllocatedStorage();
    capmSqrtW._release_AllocatedStorage();
    capmSqrtV._release_AllocatedStorage();
    // The settings get their own release_StorageDataInfo here instead of _delete_Pointer, which is
    // the one difference from the full release.
    cBestKNRegModel_ModelInfo.release_StorageDataInfo();
  });
}
