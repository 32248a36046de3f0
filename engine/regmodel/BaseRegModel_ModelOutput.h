#pragma once
// BaseRegModel_ModelOutput: the output record of the generic regression-model
// skeleton, laid out like the trendknot model's output but filled by no fit.
//
// Record protocol of the model records (see core/OneDimensionArray.h), with
// two differences: _initToDefault sets only the scalars (vectors and
// matrices stay as they are) and _delete_Pointer empties the vectors and
// matrices but leaves the scalars.
// Ownership: owns every member. Thread safety: one thread at a time.

#include <cstdint>

#include "core/KnMatrix.h"

class BaseRegModel_ModelOutput {
 public:
  BaseRegModel_ModelOutput();
  BaseRegModel_ModelOutput(const BaseRegModel_ModelOutput& other);
  ~BaseRegModel_ModelOutput();
  // Copies the scalars and assigns every vector and matrix; r = r keeps r.
  BaseRegModel_ModelOutput& operator=(const BaseRegModel_ModelOutput& other);
  BaseRegModel_ModelOutput& operator=(int);

  // The three longs 0, dFirst 0.0, dSecond +infinity, dThird -1.0.
  void _initToDefault();
  // The three vectors become empty and both matrices 0 x 0.
  void _delete_Pointer();
  void _release_AllocatedStorage();

  int32_t lFirst, lSecond, lThird;
  double dFirst;
  kn::ColumnVector cvFirst;
  kn::Matrix mFirst;
  kn::ColumnVector cvSecond, cvThird;
  double dSecond, dThird;
  kn::Matrix mSecond;
};
