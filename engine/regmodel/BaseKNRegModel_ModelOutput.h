#pragma once
// BaseKNRegModel_ModelOutput: everything one single-model fit produces: the
// trendknot search's placement, coefficients and error sums of squares, the
// parameter tables, fitted values and residuals, the R-squared sums and the
// APC/AAPC tables, with a copy of the fit's input.
//
// Record protocol of the model records (see core/OneDimensionArray.h), with
// one difference: assigning an integer resets only the scalars
// (_initToDefault); vectors, matrices and arrays keep their contents.
// Ownership: owns every member. Thread safety: one thread at a time;
// concurrent const use is safe.

#include <cstdint>

#include "core/KnMatrix.h"
#include "core/OneDimensionArray.h"
#include "engine/regmodel/BaseKNRegModel_ModelInfo.h"
#include "engine/regmodel/KNMParameterResults.h"

class BaseKNRegModel_ModelOutput {
 public:
  BaseKNRegModel_ModelOutput();
  BaseKNRegModel_ModelOutput(const BaseKNRegModel_ModelOutput& other);
  ~BaseKNRegModel_ModelOutput();
  // Deep copy of every member; r = r keeps r.
  BaseKNRegModel_ModelOutput& operator=(const BaseKNRegModel_ModelOutput& other);
  // Ignores its argument; the scalars take their defaults, the rest stays.
  BaseKNRegModel_ModelOutput& operator=(int);

  // Every scalar to its default (dSumSqErrors +infinity).
  void _initToDefault();
  // Releases the embedded input and empties every vector, matrix, array and
  // the parameter record.
  void _delete_Pointer();
  void _release_AllocatedStorage();
  // As _delete_Pointer, but cKNMParameterResults, cvTau, cvDistinctX,
  // cvBeta and the compact resample matrices stay.
  void _release_SpecialStorage();
  // Releases the embedded input's data-sized members and the four stacked
  // vectors cvYAll, cvPredYAll, cvErrorsAll, cvPredYCheck; the rest stays.
  void release_StorageDataInfo();

  int32_t lNumObs;                                       // n
  BaseKNRegModel_ModelInfo cBaseKNRegModel_ModelInfo;    // copy of the fit's input
  int32_t lKNNum;                                        // K
  int32_t lMBETA;                                        // p0
  bool bTauFound;                  // the search had at least one admissible placement
  double dDegreeFreedom;           // n - lNumParameters
  double dSumSqErrors;             // weighted SSE of the best placement, observed response
  kn::ColumnVector cvSumSqErrors;  // per response vector the smallest weighted SSE
  int32_t lNumParameters;          // p0 + 2K, +1 with a jump
  kn::ColumnVector cvBetaDelta;    // base coefficients, slope changes, jump
  KNMParameterResults cKNMParameterResults;  // parameter estimates and tests
  kn::Matrix mXWX;                 // X'WX of the best placement's design
  kn::ColumnVector cvTau;          // the K trendknot locations (x scale)
  kn::Matrix mProfileSumSqErrors;  // nGrid x K profile of SSEs
  kn::Matrix mTauLimits;           // 2 x K trendknot limits
  OneDimensionArray<kn::ColumnVector> capcvPredY;        // fitted values per group
  OneDimensionArray<kn::ColumnVector> capcvPredYOnTaus;  // fitted values at the trendknots per group
  OneDimensionArray<kn::ColumnVector> capcvErrors;       // residuals per group
  bool bExactFit;                  // dSumSqErrors is exactly 0
  kn::ColumnVector cvJumpPara;     // nine values of the jump coefficient
  kn::ColumnVector cvJumpIntercept;  // nine values of the jump segment's intercept
  kn::ColumnVector cvCompRatio;      // nine values of the comparability ratio
  double dMSE;                     // dSumSqErrors / dDegreeFreedom when the df are positive
  double dRSquare;                 // model sum / (model sum + residual sum)
  double dAdjRSquare;              // dRSquare - (p - 1)(1 - dRSquare) / (n - p)
  double dSumSqTotal;              // weighted SS of the observed response about its mean
  double dSumSqModel;              // the same of the fitted values
  double dSumSqResid;              // the same of the residuals (the R-squared residual sum)
  double dSumSqModelCheck;         // the same of response minus residuals
  kn::ColumnVector cvYAll;         // observed response stacked
  kn::ColumnVector cvPredYAll;     // fitted values stacked
  kn::ColumnVector cvErrorsAll;    // residuals stacked
  kn::ColumnVector cvPredYCheck;   // response minus residuals
  int32_t lNumRowsAll;             // rows of cvErrorsAll
  kn::Matrix mAAPCIntervals;       // one row: first x, largest x
  kn::Matrix mAPC;                 // APC table, one row per segment
  kn::Matrix mAAPC;                // AAPC table of the full range
  kn::ColumnVector cvDistinctX;    // copy of the fitting data's distinct x
  kn::ColumnVector cvGrid;         // copy of the fitting data's grid
  OneDimensionArray<kn::ColumnVector> capcvBetaDelta;  // per response vector coefficients
  OneDimensionArray<kn::ColumnVector> capcvBeta;       // per response vector K + 1 segment slopes
  OneDimensionArray<kn::ColumnVector> capcvTau;        // per response vector trendknots
  kn::ColumnVector cvBeta;         // K + 1 segment slopes
  // Compact resample store (element 0 of a one-element resample array, see
  // BaseKNRegModel::resample_new_compact): row i - 1 holds data set i's
  // K + 1 segment slopes and K trendknots (row 0, the observed data, stays
  // 0); cvDistinctX is common to all. Empty in every other record.
  kn::Matrix mResampleSlopes;      // N x (K + 1)
  kn::Matrix mResampleTau;         // N x K
};
