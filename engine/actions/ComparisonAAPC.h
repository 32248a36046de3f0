#pragma once
// ComparisonAAPC: compares the AAPCs of two fitted models over given ranges
// (the two cohorts of a pairwise comparison). compareAAPC fills the 4 x 9
// table mResults:
//   row 1: the four range ends (columns 1-4), zeros;
//   rows 2, 3: the AAPC vectors of the two models (b, SE, df, AAPC %,
//              lower %, upper %, flag, b / SE, p-value);
//   row 4: d = AAPC1 - AAPC2 (percentage points), b1 - b2, SE of d (delta
//          method, independent fits), +inf (normal test), lower and upper
//          limits d -/+ z SE, flag, d / SE, two-sided normal p-value.
//
// Record protocol of the model records (see core/OneDimensionArray.h).
// Ownership: owns its members. Thread safety: one thread at a time.

#include "core/KnMatrix.h"

class BasicTrendKNResults;

class ComparisonAAPC {
 public:
  ComparisonAAPC();
  ComparisonAAPC(const ComparisonAAPC& other);
  ~ComparisonAAPC();
  ComparisonAAPC& operator=(const ComparisonAAPC& other);

  void _initToDefault();
  // Frees cvRanges and mResults; dAlpha keeps its value.
  void _delete_Pointer();
  void _release_AllocatedStorage();

  // Fills mResults from dAlpha, cvRanges (at least four entries) and the two
  // models.
  void compareAAPC(BasicTrendKNResults& first, BasicTrendKNResults& second);
  // Whether the interval of the difference (row 4, columns 5 and 6) lies
  // wholly above or wholly below zero; needs compareAAPC first.
  bool IsAAPCSignificant();

  double dAlpha;              // level of the interval of the difference (fraction)
  kn::ColumnVector cvRanges;  // start, end of the first range; start, end of the second (x units)
  kn::Matrix mResults;        // 4 x 9 table after compareAAPC
};
