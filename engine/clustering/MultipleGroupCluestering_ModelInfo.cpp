/*
 * Handles the lifetime of the clustering inputs: defaults, deep copy, reset and two degrees of
 * release. Construction and reset both go through _initToDefault, which sets only scalars, texts
 * and eta, so a used record must pass through _delete_Pointer first to lose its data. A full
 * release also empties eta, while release_StorageDataInfo keeps it together with the scalar
 * settings.
 */
#include "engine/clustering/MultipleGroupCluestering_ModelInfo.h"

#include "core/KnCallpath.h"

namespace {
constexpr const char* kClass = "MultipleGroupCluestering_ModelInfo";
}  // namespace

MultipleGroupCluestering_ModelInfo::MultipleGroupCluestering_ModelInfo() { _initToDefault(); }

MultipleGroupCluestering_ModelInfo::MultipleGroupCluestering_ModelInfo(
    const MultipleGroupCluestering_ModelInfo& other) {
  _initToDefault();
  *this = other;
}

MultipleGroupCluestering_ModelInfo::~MultipleGroupCluestering_ModelInfo() { _delete_Pointer(); }

MultipleGroupCluestering_ModelInfo& MultipleGroupCluestering_ModelInfo::operator=(
    const MultipleGroupCluestering_ModelInfo& other) {
  // The explicit return type matters: without it the lambda would return a copy of the whole
  // record instead of a reference to this one.
  return KnWithCallpath("MultipleGroupCluestering_ModelInfo::operator=()", kClass,
                        [&]() -> MultipleGroupCluestering_ModelInfo& {
                          if (this == &other) return *this;
                          // Members are listed by hand, so a new member must be added here too, or
                          // copies, including those from the copy constructor, would silently lack
                          // it.
                          cTrendKNActionData = other.cTrendKNActionData;
                          mW = other.mW;
                          mV = other.mV;
                          mSqrtW = other.mSqrtW;
                          mSqrtV = other.mSqrtV;
                          capmW = other.capmW;
                          capmV = other.capmV;
                          capmSqrtW = other.capmSqrtW;
                          capmSqrtV = other.capmSqrtV;
                          lIndicatorAutoCorr = other.lIndicatorAutoCorr;
                          dPhi = other.dPhi;
                          cBestKNRegModel_ModelInfo = other.cBestKNRegModel_ModelInfo;
                          strMethod = other.strMethod;
                          strPartitionType = other.strPartitionType;
                          lNumClusters = other.lNumClusters;
                          cvEta = other.cvEta;
                          dAlpha = other.dAlpha;
                          dAlpha2 = other.dAlpha2;
                          return *this;
                        });
}

MultipleGroupCluestering_ModelInfo& MultipleGroupCluestering_ModelInfo::operator=(int /*value*/) {
  // Release comes first because it also empties cvEta; in the reverse order the default eta just
  // set would be lost.
  _delete_Pointer();
  _initToDefault();
  return *this;
}

void MultipleGroupCluestering_ModelInfo::_initToDefault() {
  KnWithCallpath("MultipleGroupCluestering_ModelInfo::_initToDefault()", kClass, [&] {
    lIndicatorAutoCorr = 0;
    dPhi = 0.0;
    strMethod = "KPerm-CBIC";
    strPartitionType = "ordered";
    lNumClusters = 1;
    // Eta gets one element so that element 1 can be read straight after construction or reset.
    cvEta.ReSize(1);
    cvEta(1) = 0.0;
    dAlpha = 0.05;
    dAlpha2 = 0.05;
  });
}

// Leaves the scalars and texts at their last values. Since cvEta is emptied as well,
// _initToDefault must run before eta is read again.
void MultipleGroupCluestering_ModelInfo::_delete_Pointer() {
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
  cvEta.CleanUp();
}

void MultipleGroupCluestering_ModelInfo::_release_AllocatedStorage() { _delete_Pointer(); }

void MultipleGroupCluestering_ModelInfo::release_StorageDataInfo() {
  KnWithCallpath("MultipleGroupCluestering_ModelInfo::release_StorageDataInfo()", kClass, [&] {
    cTrendKNActionData._delete_Pointer();
    mW.CleanUp();
    mV.CleanUp();
    mSqrtW.CleanUp();
    mSqrtV.CleanUp();
    capmW._release_AllocatedStorage();
    capmV._release_AllocatedStorage();
    capmSqrtW._release_AllocatedStorage();
    capmSqrtV._release_AllocatedStorage();
    // Uses the narrower release, unlike _delete_Pointer, so that the model-selection settings
    // outlive their data.
    cBestKNRegModel_ModelInfo.release_StorageDataInfo();
  });
}
