#pragma once
// knCalculatorIntervals: the APC and AAPC confidence intervals of a
// calculator's models by empirical quantiles of resampled data, model by
// model, for the ranges the session asks for. Each model's intervals go
// through the calculator's dispatch hook (GetIntervalDispatch; null: the
// results model's own interval operations).
//
// Ownership: borrows the calculator, which must outlive it, and only reads
// it (its cohort's x values, x shift, session and results-dump settings).
// Errors: as the calculator's operations (knCalculatorGuard). Thread safety:
// as the calculator, one per task.

#include <cstdint>
#include <vector>

class KnProgressInterface;
class knBackgroundProgressTrackerWithBar;
class knCalcData;
class knCalculator;

class knCalculatorIntervals {
 public:
  explicit knCalculatorIntervals(const knCalculator& calculator) : c_(calculator) {}

  // The intervals of every model of the record (only the best fit's with
  // bFinalModelOnly); the tracker (may be null) advances towards
  // dProgressTotal units.
  void Compute_APC_AAPC_CIs(knCalcData& data, knBackgroundProgressTrackerWithBar* pTracker, int32_t lCohortNumber,
                            bool bFinalModelOnly, double dProgressTotal) const;
  // The same for the comparison models of a pair, with each group's fitted
  // values from its record.
  void Compute_APC_AAPC_CIs_TwoGroup(knCalcData& data, KnProgressInterface* pProgress, int32_t iUnused,
                                     bool bFinalModelOnly, knCalcData& group1, knCalcData& group2,
                                     double dProgressTotal) const;
  // The AAPC x list: the observation x values (unshifted) merged with the
  // excluded x values that lie strictly between two of them, ascending.
  std::vector<double> AAPCXList(int32_t lXRescale) const;

 private:
  const knCalculator& c_;
};
