#pragma once
// knCalculatorCompRatio: the residuals, ratio interval and graph of a
// comparability-ratio run on a calculator's cohort (observations at or
// before the jump location t0 were put onto the new coding's scale by the
// run driver: y * CR, se^2 (CR^2 + V) + y^2 V).
//
// Ownership: borrows the calculator, which must outlive it, and only reads
// it (its cohort data gpmX, gpmY, gpmSE, gwNObs and its session). Errors: as
// the calculator's operations (knCalculatorGuard). Thread safety: as the
// calculator, one per task.

#include <cstdint>

#include "core/KnMatrix.h"

class knCalculator;
class knTable;

class knCalculatorCompRatio {
 public:
  explicit knCalculatorCompRatio(const knCalculator& calculator) : c_(calculator) {}

  // Fitted values and residuals (row k+1 of pmPred and pmResid) of a model
  // with wNKN trendknots, the table's fitted arrays and its graph matrix,
  // with the observations at or before t0 taken back to the old coding.
  void Calculate_Resids_Comp_Ratio(int16_t wNKN, const kn::Matrix& pmSqrtW, const kn::ColumnVector& pcvParam,
                                   const kn::ColumnVector& pcvKNs, kn::Matrix& pmPred, kn::Matrix& pmResid,
                                   knTable& table) const;
  // The ratio's interval and test (7 values) for ratio dCR with variance dV.
  void Calculate_Comparability_Ratio_CI(kn::ColumnVector& result, double dCR, double dV, double dAlpha) const;
  // The table's comparability-ratio results of the model with k trendknots,
  // t0 = dT0s on the shifted x scale.
  void Calculate_Comp_Ratio(int16_t k, int32_t lXRescale, const kn::Matrix& pmPred, knTable& table,
                            double dT0s) const;

 private:
  const knCalculator& c_;
};
