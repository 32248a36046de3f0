#pragma once
// BestKNRegModel: the model-selection fitter. Its members hold the working
// data of the last permutation procedure (kept for diagnostics); the fitting
// operations live with the selection code.
//
// A copy starts with empty working members (assignment copies nothing).
// Thread safety: one object per fit and thread.

#include "core/KnMatrix.h"
#include "core/OneDimensionArray.h"

class BestKNRegModel {
 public:
  BestKNRegModel();
  BestKNRegModel(const BestKNRegModel& other);
  ~BestKNRegModel();
  // Copies nothing and returns the object.
  BestKNRegModel& operator=(const BestKNRegModel& other);

  void _initToDefault();
  void _delete_Pointer();
  void _release_AllocatedStorage();

  // 2 x nPerm SSEs of the last test: row 1 under K0, row 2 under K1; column
  // 1 the observed data, column j + 1 permuted vector j.
  kn::Matrix mSumSqErrors;
  OneDimensionArray<kn::Matrix> capmSumSqErrors;  // mSumSqErrors of every test
  // nPerm responses of the last test: [0] observed, [j] permuted vector j.
  OneDimensionArray<kn::ColumnVector> capcvPermutedY;
  OneDimensionArray<OneDimensionArray<kn::ColumnVector>> capcapcvPermutedY;  // of every test
  OneDimensionArray<kn::ColumnVector> capcvSqrtWPredY;  // mSqrtW times the null fitted values, per test
  OneDimensionArray<kn::ColumnVector> capcvErrorsH0;    // null-model residuals, per test
};
