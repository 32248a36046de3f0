#pragma once
// BaseRegModel_ModelInfo: the input record of the generic regression-model
// skeleton, laid out like the trendknot model's input but used by no fit.
//
// Record protocol of the model records (see core/OneDimensionArray.h).
// Ownership: owns every member. Thread safety: one thread at a time.

#include <cstdint>

#include "core/KnMatrix.h"
#include "core/OneDimensionArray.h"

class BaseRegModel_ModelInfo {
 public:
  BaseRegModel_ModelInfo();
  BaseRegModel_ModelInfo(const BaseRegModel_ModelInfo& other);
  ~BaseRegModel_ModelInfo();
  // Deep copy of every member; r = r keeps r.
  BaseRegModel_ModelInfo& operator=(const BaseRegModel_ModelInfo& other);
  BaseRegModel_ModelInfo& operator=(int);

  // lValue 0.
  void _initToDefault();
  // Empties every vector, matrix and the array.
  void _delete_Pointer();
  void _release_AllocatedStorage();

  kn::ColumnVector cvValues;
  kn::Matrix mFirst, mSecond, mThird;
  OneDimensionArray<kn::ColumnVector> capcvValues;
  kn::Matrix mFourth, mFifth;
  int32_t lValue;
};
