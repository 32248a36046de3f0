#pragma once
// KNMParameterResults: the parameter estimates of one fitted model with
// their standard errors, t statistics and p-values, per intercept group, in
// the general change-point form (an intercept and a slope per segment) and in
// the standard form (first intercept, first slope, slope changes at the
// trendknots). The estimate routines fill it; the base model's output record
// and the fit results embed it.
//
// Record protocol of the model records (see core/OneDimensionArray.h).
// Ownership: owns every member. Thread safety: one thread at a time;
// concurrent const use is safe.

#include <cstdint>

#include "core/KnMatrix.h"
#include "core/KnString.h"
#include "core/OneDimensionArray.h"

class KNMParameterResults {
 public:
  KNMParameterResults();
  KNMParameterResults(const KNMParameterResults& other);
  ~KNMParameterResults();
  // Deep copy; r = r keeps r.
  KNMParameterResults& operator=(const KNMParameterResults& other);
  // The reset of the element protocol (the value is ignored): _delete_Pointer,
  // then _initToDefault; lets the owned arrays and tables hold the record.
  KNMParameterResults& operator=(int);

  // The four scalars to 0, mCovariance 0 x 0, both vectors emptied; the two
  // matrix arrays are left as they are.
  void _initToDefault();
  // Frees both matrix arrays, mCovariance and both vectors; the scalars stay.
  void _delete_Pointer();
  void _release_AllocatedStorage();

  // Diagnostic text of the tables into out (its old content is replaced).
  // A table with fewer rows than K needs raises the matrix index error; the
  // text written so far stays in out.
  void formOutPutString(KnString& out) const;

  int32_t lKNNum;         // number of trendknots K
  int32_t lNumGroups;     // number of data groups of the fit
  int32_t lMBETA;         // base coefficients (intercepts and the first slope)
  double dDegreeFreedom;  // df of the t tests of the tables
  // Per intercept group, 2(K+1) x 4: rows 2j-1 / 2j intercept / slope of
  // segment j; columns estimate, SE, t, p-value.
  OneDimensionArray<kn::Matrix> capmGeneralPara;
  kn::Matrix mCovariance;  // covariance of cvGeneralPara
  // Per intercept group, (K+2) x 4: row 1 first intercept, row 2 first slope,
  // row 2+k slope change at trendknot k; same columns.
  OneDimensionArray<kn::Matrix> capmStandardPara;
  kn::ColumnVector cvGeneralPara;   // general change-point parameters (lMBETA + 2K)
  kn::ColumnVector cvStandardPara;  // fitted coefficients (lMBETA + K, then jump and spline ones)
};
