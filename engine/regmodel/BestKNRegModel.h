#pragma once
// BestKNRegModel: the model-selection fitter. fit_BestKNRegModel fits one
// model for every number of trendknots K of a range (one full single-model
// fit each, sharing one prepared design), scores them with the criterion the
// input names, and selects one number: the smallest criterion value, or the
// end point of the sequential permutation procedure (do_HypoFromRange).
//
// Notation of the criteria: Q the weighted error sum of squares of a fitted
// model, n its observations, k its trendknots, p its regression parameters;
// ln the natural logarithm. Every criterion is -infinity for Q <= 0 (or NaN).
//
// The members hold the working data of the last permutation procedure (kept
// for diagnostics). A copy starts with empty working members (assignment
// copies nothing). Failures arrive as KnException; a matrix error carries the
// source "BestKNRegModel::<member>()".
// Thread safety: one object per fit and thread; the static members share
// nothing. The only process state read is this thread's bKeepXUnshifted.

#include <cstdint>

#include "core/KnMatrix.h"
#include "core/OneDimensionArray.h"
#include "engine/regmodel/BaseKNRegModel_FittingData.h"
#include "records/PermutationResults.h"

class BestKNRegModel_ModelInfo;
class BestKNRegModel_ModelOutput;
class knBackgroundProgressTrackerWithBar;
namespace ClassesRandomFuns {
class RandomZeroToOne;
}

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

  // ---- Information criteria ----------------------------------------------
  // ln(Q/n) + p ln(n)/n.
  static double getBIC(int32_t p, int32_t n, double Q);
  // ln(Q/n) + (p + k) ln(n)/n.
  static double getBIC3(int32_t p, int32_t k, int32_t n, double Q);
  // ln(Q/(n - m)) + 0.299 m (ln n)^2.1 / n, m = 2k + 1 (n - m <= 0 gives
  // +infinity or NaN, as the division and logarithm give them).
  static double getMIC(int32_t k, int32_t n, double Q);
  // ln(Q/n) + 2k ln(n)/n + ln|det XWX|/n - 2 lnGamma((n - k - 3)/2)/n
  //   - (k + 3) ln(Q)/n; n - k - 3 is formed in integers, then halved.
  static double getModifiedBIC(const kn::Matrix& XWX, int32_t k, int32_t n, double Q);
  // ln(Q/n) + ((2 + w) k + 2) ln(n)/n.
  static double getWBIC(int32_t k, int32_t n, double w, double Q);
  // ln(Q/n) + (2k + w + 2) ln(n)/n.
  static double getWBIC3or4(int32_t k, int32_t n, double w, double Q);

  // ---- Model selection ---------------------------------------------------
  // Fits K = in.lMinNumKN .. in.lMaxNumKN into out (slot K - lMinNumKN),
  // selects a number (the codes of KNSelectionMethod; a
  // tie keeps the smaller K, an exact fit selects the largest exact K) and
  // returns the generator state after the permutations. pProgress (may be
  // null): only its cancel request is read; a cancel ends the loop after the
  // current K and skips the permutations (out.lFinalNumKN -1 then, unless a
  // fit was exact). A code outside 0-9 raises a KnException before any fit.
  void fit_BestKNRegModel(BestKNRegModel_ModelOutput& out, const BestKNRegModel_ModelInfo& in,
                          knBackgroundProgressTrackerWithBar* pProgress);

  // The data-driven choice between the BIC model A and the BIC3 model B:
  // dA, dB = calc_DeltaBIC of each (0 without trendknots); A when
  // max(dA, dB) <= 10 or |dA - dB| > 200, else B. The thresholds 10.0 and
  // 200.0 are returned for the caller to store.
  static void find_BestKNRegModelByDeltaBIC(double& dDeltaBICAverage, int32_t& lSelectedNumKN,
                                            const OneDimensionArray<kn::ColumnVector>& capcvAllX,
                                            const kn::Matrix& mW, const kn::ColumnVector& cvBetaDelta_BIC,
                                            const kn::ColumnVector& cvBetaDelta_BIC3, const kn::ColumnVector& cvTau_BIC,
                                            const kn::ColumnVector& cvTau_BIC3, int32_t lBestKNNumBIC,
                                            int32_t lBestKNNumBIC3, double dMSE, bool& bChoseA, double& dDeltaBICA,
                                            double& dDeltaBICB, double& dThresholdLow, double& dThresholdHigh);
  // The DeltaBIC rule itself on two statistics: true chooses A.
  static bool chooseByDeltaBIC(double dA, double dB);

  // ---- Permutation tests -------------------------------------------------
  // Sequential procedure: (K0, K1) = (Kmin, Kmax); test t runs at level
  // alpha / (Kmax - K0); a rejection raises K0, an acceptance lowers K1;
  // returns K0 where they meet. The per-model arrays are indexed K - Kmin:
  // fitted values and residuals stacked over the groups, and Q. results gets
  // Kmax - Kmin elements (the tests run are the first ones).
  int32_t do_HypoFromRange(ClassesRandomFuns::RandomZeroToOne& gen, OneDimensionArray<PermutationResults>& results,
                           BaseKNRegModel_FittingData& fd, OneDimensionArray<kn::ColumnVector>& capcvX,
                           OneDimensionArray<kn::ColumnVector>& capcvPredY,
                           OneDimensionArray<kn::ColumnVector>& capcvErrors, OneDimensionArray<double>& capdQ,
                           int32_t lKmax, int32_t lKmin, double dAlpha, int32_t lNumPerm, int32_t lJumpModel,
                           double dKNSigLevel, int32_t lSearchMethod, knBackgroundProgressTrackerWithBar* pProgress);
  // One test of K0 = K(0) against K1 = K(1) on nPerm data sets (the observed
  // one and nPerm - 1 permuted under K0), all searched at once per model:
  // R_j = Q0_j / Q1_j (0 when Q1_j <= 0), p = #{R_j >= R_0} / nPerm,
  // rejected when p <= dAlpha. cvQ = (Q under K0, Q under K1) of the data.
  void do_HypoOnK0K1(ClassesRandomFuns::RandomZeroToOne& gen, PermutationResults& result,
                     OneDimensionArray<int32_t>& K, BaseKNRegModel_FittingData& fd,
                     OneDimensionArray<kn::ColumnVector>& capcvX, kn::ColumnVector& cvPredY,
                     kn::ColumnVector& cvErrors, kn::ColumnVector& cvQ, double dAlpha, int32_t lNumPerm,
                     int32_t lJumpModel, double dKNSigLevel, int32_t lSearchMethod,
                     knBackgroundProgressTrackerWithBar* pProgress);
  // e = mSqrtW errors; result is n x lNumPerm; column j = predicted + mSqrtV e
  // after e is shuffled once more in place (within each group of positions
  // when there are two or more groups, else over all of e).
  static void generate_Permuteddata(ClassesRandomFuns::RandomZeroToOne& gen, kn::Matrix& result,
                                    const kn::ColumnVector& cvPredY, const kn::ColumnVector& cvErrors,
                                    const kn::Matrix& mSqrtW, const kn::Matrix& mSqrtV, int32_t lNumPerm,
                                    const OneDimensionArray<OneDimensionArray<int32_t> >& groups);
  // Per group, the 1-based stacked positions of its observations in
  // ascending x (the heap sort of the statistical support decides ties).
  static void get_orderedIndices(OneDimensionArray<OneDimensionArray<int32_t> >& result,
                                 const OneDimensionArray<kn::ColumnVector>& capcvX);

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
