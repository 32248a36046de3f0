#pragma once
// BestKNRegModel_ModelInfo: everything the model-selection fit is given: the
// data, the error-model matrices, the range of trendknot numbers, the
// selection method, the permutation count, the template input of every
// single-model fit, the permutation generator and the overall level. Read,
// never changed, by the fit.
//
// Record protocol of the model records (see core/OneDimensionArray.h).
// Ownership: owns every member. Thread safety: one thread at a time;
// concurrent const use is safe.

#include <cstdint>
#include <string>

#include "core/KnMatrix.h"
#include "engine/regmodel/BaseKNRegModel_ModelInfo.h"
#include "engine/regmodel/KNSelectionMethod.h"
#include "records/TrendKNActionData.h"
#include "stats/RandomZeroToOne.h"

class BestKNRegModel_ModelInfo {
 public:
  BestKNRegModel_ModelInfo();
  BestKNRegModel_ModelInfo(const BestKNRegModel_ModelInfo& other);
  ~BestKNRegModel_ModelInfo();
  // Deep copy of every member; r = r keeps r (its method name included).
  BestKNRegModel_ModelInfo& operator=(const BestKNRegModel_ModelInfo& other);

  // The counts and the method code 0, no method name, dAlpha 0.05; the data,
  // matrices, embedded input and generator are left as they are.
  void _initToDefault();
  // Releases the data, the four matrices, the method name, the embedded
  // input and the generator's state.
  void _delete_Pointer();
  void _release_AllocatedStorage();
  // Releases the data, the four matrices and the embedded input's data; the
  // scalars, the method name and the generator stay.
  void release_StorageDataInfo();

  TrendKNActionData cTrendKNActionData;  // x and y per group, group labels
  kn::Matrix mW;                         // n x n weights W (inverse of V)
  kn::Matrix mV;                         // n x n error covariance V
  kn::Matrix mSqrtW;                     // square root of W (whitening)
  kn::Matrix mSqrtV;                     // square root of V
  int32_t lMaxNumKN;                     // largest number of trendknots fitted
  int32_t lMinNumKN;                     // smallest number of trendknots fitted
  KNSelectionMethod lKNBICMethod;        // selection method (codes 0-9)
  std::string strKNBICMethod;            // selection method name; "kDeltaStar" forces code 5
  int32_t lNumPerm;                      // permutations of each test, the observed data included
  BaseKNRegModel_ModelInfo cBaseKNRegModel_ModelInfo;  // template input of every single-model fit
  ClassesRandomFuns::RandomZeroToOne cRandomZeroToOne;  // generator of the permutations
  double dAlpha;                         // overall level of the sequential procedure
};
