#pragma once
// MultipleGroupComparabilityTest_ModelInfo: the input of the multiple-group
// comparability test: the data of the q groups (stacked variance matrix
// included), the error-model matrices of the stacked observations, the same
// four matrices for every slot (q + 1 each: slot 0 all groups, slot r group
// r), the best-model settings with the generator to start from, and the
// level of the test.
//
// Record protocol of the model records (see core/OneDimensionArray.h).
// Ownership: owns every member. Thread safety: one thread at a time.

#include "core/KnMatrix.h"
#include "core/OneDimensionArray.h"
#include "engine/regmodel/BestKNRegModel_ModelInfo.h"
#include "records/TrendKNActionData.h"

class MultipleGroupComparabilityTest_ModelInfo {
 public:
  MultipleGroupComparabilityTest_ModelInfo();
  MultipleGroupComparabilityTest_ModelInfo(const MultipleGroupComparabilityTest_ModelInfo& other);
  ~MultipleGroupComparabilityTest_ModelInfo();
  // Deep copy of every member.
  MultipleGroupComparabilityTest_ModelInfo& operator=(const MultipleGroupComparabilityTest_ModelInfo& other);

  // dAlpha = 0.05.
  void _initToDefault();
  // Releases the data, the four matrices, the four arrays and the settings.
  void _delete_Pointer();
  void _release_AllocatedStorage();
  // As _delete_Pointer, but the settings only release their data storage.
  void release_StorageDataInfo();

  TrendKNActionData cTrendKNActionData;  // the q groups; smV of all observations stacked
  kn::Matrix mW;                         // W = V^-1 of the stacked observations
  kn::Matrix mV;                         // V
  kn::Matrix mSqrtW;                     // W^(1/2)
  kn::Matrix mSqrtV;                     // V^(1/2)
  OneDimensionArray<kn::Matrix> capmW;   // the four matrices per slot (q + 1 each)
  OneDimensionArray<kn::Matrix> capmV;
  OneDimensionArray<kn::Matrix> capmSqrtW;
  OneDimensionArray<kn::Matrix> capmSqrtV;
  BestKNRegModel_ModelInfo cBestKNRegModel_ModelInfo;  // best-model settings, permutations N_P, generator
  double dAlpha;                                       // level of the test (fraction)
};
