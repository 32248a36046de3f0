#pragma once
// BaseKNRegModel: the fitter of one model with a given number of trendknots.
// This part holds the object's own members and the preparation of the
// fitting data: the candidate grid, the full design X0 with every candidate
// column and its weighted cross-products, computed once per data set so
// that the trendknot search only selects rows and columns of them.
//
// The preparation routines use no member data (static). Failures arrive as
// KnException; a matrix error carries the source "BaseKNRegModel::<routine>()".
// Thread safety: the routines touch only their arguments; distinct objects
// may be used on distinct threads.

#include <cstdint>

#include "core/KnMatrix.h"
#include "core/KnString.h"
#include "core/OneDimensionArray.h"
#include "engine/regmodel/BaseKNRegModel_FittingData.h"
#include "records/TrendKNActionData.h"

// While set, the best-model fit and the single-model fit leave x unshifted.
// The multiple-group same-model test sets it for the duration of its fits
// and restores it afterwards; one value per thread, so a cohort fitted on one
// worker never sees another worker's setting. False at start. constinit:
// no dynamic initialisation, so other files read it without a TLS wrapper.
extern constinit thread_local bool bKeepXUnshifted;

class BaseKNRegModel {
 public:
  BaseKNRegModel();
  // Copies nothing: a copy starts with the defaults.
  BaseKNRegModel(const BaseKNRegModel& other);
  ~BaseKNRegModel();
  // Copies nothing and returns the object.
  BaseKNRegModel& operator=(const BaseKNRegModel& other);

  // bUnitTestOutput false, the four work longs 0.
  void _initToDefault();
  void _delete_Pointer();
  void _release_AllocatedStorage();

  // Fills fd from the data (x and y per group), the extra response vectors
  // (may be empty), the grid settings and the model settings. The caller
  // fills fd.mW, fd.mV, fd.mSqrtW and fd.mSqrtV (n x n) before the call.
  // Response vectors: with no extra vectors, only the observed y; with e >= 1
  // there are e, element 0 being the observed y in place of the first extra.
  static void prepare_BaseKNRegModel_FittingData(BaseKNRegModel_FittingData& fd, const TrendKNActionData& data,
                                                 const OneDimensionArray<kn::ColumnVector>& extraY,
                                                 const kn::ColumnVector& cvTauPredefined, bool bUseTauPredefined,
                                                 int32_t lIndicatorModelType, int32_t lJumpModel, double dJumpPoint,
                                                 int32_t lNEnd, int32_t lNBetwn, int32_t lNMidpt,
                                                 int32_t lSearchMethod);
  // The full design (layout in BaseKNRegModel_FittingData.h) and the stacked
  // x and y of the groups, in group order.
  static void calculateX0AllXAllY(kn::Matrix& mX0, kn::ColumnVector& cvAllX, kn::ColumnVector& cvAllY,
                                  const OneDimensionArray<kn::ColumnVector>& x,
                                  const OneDimensionArray<kn::ColumnVector>& y, int32_t lMBETA,
                                  const kn::ColumnVector& cvGrid, int32_t lIndicatorModelType, int32_t lJumpModel,
                                  double dJumpPoint, int32_t lSearchMethod);
  // The vectors of the array stacked in order (empty for an empty array).
  static void cat_columnvectors(kn::ColumnVector& result, const OneDimensionArray<kn::ColumnVector>& a);
  // a - b over the rows of a; a shorter b raises the index error.
  static kn::ColumnVector substractCV(const kn::ColumnVector& a, const kn::ColumnVector& b);
  // The p x p identity with -shift (get_mShfit) or +shift (get_mShfitInv) in
  // column c of every row above row c: with c the x column of the base
  // block they map base coefficients between the scales x - shift and x (an
  // intercept changes by shift times the slope).
  static kn::Matrix get_mShfit(int32_t c, int32_t p, double shift);
  static kn::Matrix get_mShfitInv(int32_t c, int32_t p, double shift);

  bool bUnitTestOutput = false;  // write diagnostic dump files
  KnString strUnitTestName;      // label of the dump files
  KnString strUnitTestDir;       // folder of the dump files
  int32_t lWork1 = 0;            // work values of the fitting routines
  int32_t lWork2 = 0;
  int32_t lWork3 = 0;
  int32_t lWork4 = 0;
  kn::Matrix mWork;              // work matrix of the fitting routines
};
