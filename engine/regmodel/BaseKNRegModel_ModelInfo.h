#pragma once
// BaseKNRegModel_ModelInfo: the input of one single-model fit (one number of
// trendknots): the data, the response vectors, the error-model matrices, the
// prepared design and the fit's settings. The fit copies it into its output
// record, where the fit results read it back (the MADWD settings included).
//
// Record protocol of the model records (see core/OneDimensionArray.h).
// Ownership: owns every member. Thread safety: one thread at a time;
// concurrent const use is safe.

#include <cstdint>

#include "core/KnMatrix.h"
#include "core/OneDimensionArray.h"
#include "engine/regmodel/BaseKNRegModel_FittingData.h"
#include "records/TrendKNActionData.h"

class BaseKNRegModel_ModelInfo {
 public:
  BaseKNRegModel_ModelInfo();
  BaseKNRegModel_ModelInfo(const BaseKNRegModel_ModelInfo& other);
  ~BaseKNRegModel_ModelInfo();
  // Deep copy of every member; r = r keeps r.
  BaseKNRegModel_ModelInfo& operator=(const BaseKNRegModel_ModelInfo& other);

  // Every scalar to its default; cvTauPredefined emptied.
  void _initToDefault();
  // Releases the data, capcvY, the four matrices, the fitting data and
  // cvTauPredefined.
  void _delete_Pointer();
  void _release_AllocatedStorage();
  // Releases the data-sized members (data, capcvY, the four matrices, the
  // fitting data); the scalars and cvTauPredefined stay.
  void release_StorageDataInfo();

  TrendKNActionData cTrendKNActionData;          // the data of the fit
  OneDimensionArray<kn::ColumnVector> capcvY;    // response vectors (a copy of the fitting data's)
  kn::Matrix mW;                                 // n x n weights W
  kn::Matrix mV;                                 // n x n error covariance V
  kn::Matrix mSqrtW;                             // square root of W
  kn::Matrix mSqrtV;                             // square root of V
  BaseKNRegModel_FittingData cBaseKNRegModel_FittingData;  // the prepared design
  double dShiftX;               // subtracted from every x before the fit; results move back by it
  int32_t lIndicatorModelType;  // 1 identical (one intercept), 2 parallel (one per group)
  int32_t lKNNum;               // K, trendknots of this fit
  int32_t lFittingMethods;      // carried for the caller
  int32_t lSearchMethod;        // 0 grid search, 1 Hudson's method, 2 cubic spline
  int32_t lJumpModel;           // nonzero: level shift at dJumpPoint
  double dJumpPoint;            // x of the jump
  int32_t lNEnd;                // min distinct x before the first / after the last trendknot
  int32_t lNBetwn;              // min distinct x between trendknots
  int32_t lNMidpt;              // grid points between adjacent distinct x
  int32_t lIndicatorLogModel;   // log-linear model flag, carried for the caller
  kn::ColumnVector cvTauPredefined;  // predefined trendknot locations
  bool bUseTauPredefined;            // true: the grid is the predefined locations
  double dAlpha;                     // overall level (fraction)
  double dKNSigLevel;                // level of the trendknot limits
  double dAPCSigLevel;               // level of the APC intervals
  double dAAPCSigLevel;              // level of the AAPC intervals
  double dClstSigLevel;              // fifth level (clustering)
  bool bMADWD;                       // the MADWD test is in use
  double dMinPPD;                    // MADWD minimum difference (percentage points)
};
