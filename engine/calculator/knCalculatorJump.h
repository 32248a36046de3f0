#pragma once
// knCalculatorJump: the grid search of a calculator's cohort through the
// model engine (ForAllTrendKNAction, with a jump term at the session's jump
// location when asked; also the permutation fits of the grid-search
// selection) and the residuals and graph of a jump model.
//
// Ownership: borrows the calculator, which must outlive it: the search reads
// its design, grid and weights and leaves the best model's X'WX
// (gsmBestXWX) and the jump and comparability-ratio results
// (SetJumpResults) there. Errors: as the calculator's operations
// (knCalculatorGuard). Thread safety: as the calculator, one per task.

#include <cstdint>

#include "core/KnMatrix.h"

class KnProgressInterface;
class knCalculator;
class knTable;

class knCalculatorJump {
 public:
  explicit knCalculatorJump(knCalculator& calculator) : c_(calculator) {}

  // Best placement of wNKN trendknots for the first lNY response columns
  // (pcvSSMin(j) the smallest SSE of column j), with the jump term when
  // iJump != 0; with lNY = 1 also pcvKNs, pcvParam (the jump coefficient
  // last) and the profile pmSSGrd.
  void GridSearch_WithJumpModel(int32_t lNY, int16_t wNKN, kn::ColumnVector& pcvKNs, kn::ColumnVector& pcvParam,
                                kn::ColumnVector& pcvSSMin, int16_t wNGrid, kn::Matrix& pmSSGrd, int32_t iJump,
                                KnProgressInterface* pProgress);
  // The residuals of a jump run (fitted values include the jump for x >= J).
  void Resids_JumpModel_Final(int16_t wNKN, int32_t lXRescale, const kn::Matrix& pmSqrtW,
                              const kn::ColumnVector& pcvParam, const kn::ColumnVector& pcvKNs, kn::Matrix& pmPred,
                              kn::Matrix& pmResid, knTable& table, double dJumpPoint, double dJumpValue);

 private:
  knCalculator& c_;
};
