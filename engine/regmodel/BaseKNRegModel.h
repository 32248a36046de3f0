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
#include <string>
#include <vector>

#include "core/KnMatrix.h"
#include "core/KnString.h"
#include "core/OneDimensionArray.h"
#include "core/knResultsDump.h"
#include "engine/regmodel/BaseKNRegModel_FittingData.h"
#include "engine/regmodel/BaseKNRegModel_MethodSetInput.h"
#include "records/TrendKNActionData.h"

class BaseKNRegModel_ModelInfo;
class BaseKNRegModel_ModelOutput;
class knBackgroundProgressTrackerWithBar;
namespace ClassesRandomFuns {
class RandomZeroToOne;
}

// While set, the best-model fit and the single-model fit leave x unshifted.
// The multiple-group same-model test sets it for the duration of its fits
// and restores it afterwards; one value per thread, so a cohort fitted on one
// worker never sees another worker's setting. False at start. constinit:
// no dynamic initialisation, so other files read it without a TLS wrapper.
extern constinit thread_local bool bKeepXUnshifted;

// The search of the empirical-quantile resamples may skip the placements
// that cannot beat a response's minimum (the same results bit for bit):
// 1 (at start) when the search is large enough for that to pay, 2 however
// small it is, 0 never. One value per thread, read on the thread that fits
// the model.
extern constinit thread_local int32_t lPruneResampledSearch;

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

  // ---- Fitted values and simulated responses ----------------------------
  // A fitted line of one group: intercept a, first slope b, trendknots tau
  // and slope changes d: y = a + b x + sum_{k: x > tau_k} d_k (x - tau_k).
  // The simulation words are "Simulating", "SimulatingQuantile",
  // "SimulatingEmpiricalCDF" and "SimulatingEmpiricalCDFConnectedLines"; any
  // other word draws no errors. Every draw advances gen by one, x in order.

  static double calc_predictedY_singleGSingleX(const kn::ColumnVector& cvTau, const kn::ColumnVector& cvD, double dB,
                                               double dX, double dA);
  // Fitted values of group lGroup (1-based) of coefficients cvBetaDelta (p0
  // base coefficients, then slope changes) at the x values.
  static kn::ColumnVector calc_predictedY_XValues(const kn::ColumnVector& cvTau, const kn::ColumnVector& cvBetaDelta,
                                                  int32_t lMBETA, int32_t lGroup, const kn::ColumnVector& cvX);
  // One simulated response: the fitted value at every x plus mSqrtV times the
  // drawn errors (times sigma for "Simulating"). cvErrors are the whitened
  // residuals in ascending order; dUpperQuadra / dLowerQuadra their upper and
  // lower quartiles. lReplicate only labels diagnostics.
  static kn::ColumnVector calc_dY_singleGXValues(ClassesRandomFuns::RandomZeroToOne& gen, const kn::ColumnVector& cvTau,
                                                 const kn::ColumnVector& cvD, double dA, double dB, double dSigma,
                                                 const kn::Matrix& mSqrtV, const kn::ColumnVector& cvX,
                                                 const kn::ColumnVector& cvErrors, double dUpperQuadra,
                                                 double dLowerQuadra, int32_t lEmpiricalQuantileMethod,
                                                 int32_t lReplicate, const KnString& strMethod);
  // The same errors for the stacked x of two groups (n rows, n even), split
  // at random into halves: cvDY1 = cvPredY1 + first half, cvDY2 = cvPredY2 +
  // second half. Returns the fitted values at the n x values (no errors).
  static kn::ColumnVector calc_dY_singleGXValues_TwoGroup(
      ClassesRandomFuns::RandomZeroToOne& gen, const kn::ColumnVector& cvTau, const kn::ColumnVector& cvD, double dA,
      double dB, double dSigma, const kn::Matrix& mSqrtV, const kn::ColumnVector& cvX, const kn::ColumnVector& cvErrors,
      double dUpperQuadra, double dLowerQuadra, int32_t lEmpiricalQuantileMethod, int32_t lReplicate,
      const KnString& strMethod, const kn::ColumnVector& cvPredY1, const kn::ColumnVector& cvPredY2,
      kn::ColumnVector& cvDY1, kn::ColumnVector& cvDY2);
  // Splits values 1..n in an order fixed by a private generator seeded 7652:
  // floor(n/2) values into cvHalf1, the rest into cvHalf2.
  static void RandomlyDivideVector(int32_t n, const kn::ColumnVector& cvValues, kn::ColumnVector& cvHalf1,
                                   kn::ColumnVector& cvHalf2);
  // Nine-value summary (estimate, SE, df, percent, lower, upper, flag,
  // statistic, p-value) <-> ten-value row (start, end, estimate, SE, percent,
  // lower, upper, flag, statistic, p-value). cvRange = {start, end}; the
  // short form gets dValue3 (the df) in place 3.
  static kn::ColumnVector convert_AAPCResults_shorttolong(const kn::ColumnVector& cvShort,
                                                          const kn::ColumnVector& cvRange);
  static kn::ColumnVector convert_AAPCResults_longtoshort(const kn::ColumnVector& cvLong, double dValue3);
  // Fitted value of group lGroup at x with its SE from the coefficient
  // covariance mCov (order of cvBetaDelta, no jump column), normal test and
  // limits: the nine values of getTestStatPValueCI (df 0, null 0).
  static kn::ColumnVector get_predictedYInfo_SingleXValue(const kn::ColumnVector& cvTau,
                                                          const kn::ColumnVector& cvBetaDelta, int32_t lMBETA,
                                                          int32_t lGroup, double dAlpha, const kn::Matrix& mCov,
                                                          double dX);
  // The same for a new observation at x: SE' = sqrt(SE^2 + sigma^2).
  static kn::ColumnVector get_dYInfo_SingleXValue(const kn::ColumnVector& cvTau, const kn::ColumnVector& cvBetaDelta,
                                                  int32_t lMBETA, int32_t lGroup, double dAlpha,
                                                  const kn::Matrix& mCov, double dSigma, double dX);
  // Fitted value plus sigma times one standard normal draw (independent
  // errors, no mSqrtV); the list form draws once per x in order.
  static double calc_dY_singleGSingleX(ClassesRandomFuns::RandomZeroToOne& gen, const kn::ColumnVector& cvTau,
                                       const kn::ColumnVector& cvD, double dA, double dB, double dSigma, double dX);
  static kn::ColumnVector calc_dY_singleGXValues(ClassesRandomFuns::RandomZeroToOne& gen, const kn::ColumnVector& cvTau,
                                                 const kn::ColumnVector& cvD, double dA, double dB, double dSigma,
                                                 const kn::ColumnVector& cvX);

  // ---- Trendknot search ---------------------------------------------------
  // Exhaustive search over the admissible placements of K trendknots on the
  // grid (the prepared design of BaseKNRegModel_FittingData): the smallest
  // weighted SSE of the first response (explicit residuals) with its
  // coefficients, X'WX, trendknots, fitted values, residuals, profile SSEs
  // and trendknot limits; for every response its own minimum SSE
  // (y'Wy - b'X'Wy), and with strSpecialCalc "CalcForResampling" its own
  // coefficients and trendknots. Equal SSEs keep the first placement in
  // lexicographic order; a NaN SSE never wins. K above the grid size or no
  // response vector leaves out untouched. Only pProgress's cancel flag is
  // read (may be null). Writes only out.
  static void findTheBestTau(BaseKNRegModel_ModelOutput& out, const OneDimensionArray<kn::ColumnVector>& capcvAllX,
                             const OneDimensionArray<kn::ColumnVector>& capcvY, const kn::ColumnVector& cvGrid,
                             const kn::ColumnVector& cvGridIndex, int32_t lKNNum, int32_t lMBETA, double dKNSigLevel,
                             int32_t lJumpModel, const kn::Matrix& mW, const kn::Matrix& mX0WX0,
                             const kn::Matrix& mX0, const kn::Matrix& mX0WY, const OneDimensionArray<double>& capdYWY,
                             int32_t lSearchMethod, const KnString& strSpecialCalc,
                             knBackgroundProgressTrackerWithBar* pProgress);
  // The same with the grid, design and responses taken from prepared fitting
  // data (fd.capcvY, fd.cvGrid, fd.cvGridIndex, fd.lMBETA, fd.mX0WX0, fd.mX0,
  // fd.mX0WY, fd.capdYWY) and the weights mW.
  static void findTheBestTau(BaseKNRegModel_ModelOutput& out, const OneDimensionArray<kn::ColumnVector>& capcvAllX,
                             const BaseKNRegModel_FittingData& fd, int32_t lKNNum, double dKNSigLevel,
                             int32_t lJumpModel, const kn::Matrix& mW, int32_t lSearchMethod,
                             const KnString& strSpecialCalc, knBackgroundProgressTrackerWithBar* pProgress);

  // ---- Parameter estimates and tests ---------------------------------------
  // P = lMBETA - 1 intercept columns, K trendknots. General change-point
  // vector (P - 1 + 2(K + 1)): intercept offsets b_g - b_1 (g = 2..P), then
  // intercept and slope of every segment.

  // Fills out.cKNMParameterResults from cvBetaDelta, cvTau, mXWX, the SSE and
  // the embedded input (data, jump settings, dAlpha, log flag, mSqrtW); with a
  // jump model also cvJumpPara, cvJumpIntercept and cvCompRatio.
  static void calculateVarTStatPValueParam(BaseKNRegModel_ModelOutput& out);
  static void calc_parameterestimates(kn::ColumnVector& cvGeneralPara, kn::ColumnVector& cvStandardPara, int32_t P,
                                      int32_t K, int32_t lJumpModel, double dJumpPoint,
                                      const kn::ColumnVector& cvBetaDelta, const kn::ColumnVector& cvTau,
                                      const kn::ColumnVector& cvJumpPara);
  // Per intercept group: general (2K+2) x 4 and standard (K+2) x 4 tables of
  // estimate, SE, t, p-value (t with df), from the covariance mCov of the
  // general vector.
  static void calc_SETPValueOfParaWithoutJumpPara(OneDimensionArray<kn::Matrix>& capmGeneralPara,
                                                  OneDimensionArray<kn::Matrix>& capmStandardPara, int32_t P,
                                                  int32_t K, double dDF, const kn::ColumnVector& cvGeneralPara,
                                                  const kn::ColumnVector& cvStandardPara, const kn::Matrix& mCov);
  // Jump coefficient, jump-segment intercept and comparability ratio, nine
  // values each (getTestStatPValueCI layout, normal distribution).
  static void calc_JumpPara(kn::ColumnVector& cvJumpPara, kn::ColumnVector& cvJumpIntercept,
                            kn::ColumnVector& cvCompRatio, int32_t P, int32_t K, double dDF, bool bNoJumpCovariance,
                            int32_t lJumpSegment, const kn::ColumnVector& cvGeneralPara, const kn::Matrix& mCov,
                            const kn::Matrix& mXWX, double dSumSqErrors, double dDegreeFreedom, double dAlpha,
                            int32_t lIndicatorLogModel);
  // SE of the jump and the jump-segment intercept from the plain
  // least-squares covariance (mXWX)^-1 dSumSqErrors / dDegreeFreedom.
  static void calc_JumpPara_SEGammaJumpIntercept(double& dSEGamma, kn::ColumnVector& cvJumpIntercept, int32_t P,
                                                 int32_t K, int32_t lJumpSegment, double dGamma,
                                                 const kn::ColumnVector& cvGeneralPara, const kn::Matrix& mCov,
                                                 const kn::Matrix& mXWX, double dSumSqErrors, double dDegreeFreedom);
  // cvCompRatio = cvJumpPara, re-expressed as exp(gamma) for a log model.
  static void get_JumpCompRatio(kn::ColumnVector& cvCompRatio, const kn::ColumnVector& cvJumpPara,
                                int32_t lIndicatorLogModel);
  // 2 x K limits of the trendknots (row 1 upper, row 2 lower) from the
  // profile SSEs: the grid points whose profile SSE stays within the F
  // threshold, widened by one evaluated neighbour on each side.
  static void findLimitsCI(kn::Matrix& mTauLimits, const kn::Matrix& mProfileSumSqErrors, int32_t n,
                           const kn::ColumnVector& cvGrid, double dSumSqErrors, int32_t lMBETA, int32_t K,
                           double dKNSigLevel);
  // Moves the results of a fit on x - dShift back to x.
  static void scaleBack(BaseKNRegModel_ModelOutput& out, double dShift);
  // Adds dShift to every x value.
  static void scaleBack_data(OneDimensionArray<kn::ColumnVector>& capcvX, double dShift);
  // Per response vector the K + 1 segment slopes of its coefficients.
  static void calc_capcvBeta(OneDimensionArray<kn::ColumnVector>& capcvBeta, int32_t P, int32_t K,
                             const OneDimensionArray<kn::ColumnVector>& capcvBetaDelta);

  // ---- Covariance matrices and segment APC table ----------------------------
  // Covariance of the general change-point vector from an unconstrained
  // piecewise-linear fit, observations down-weighted near the trendknots.
  // bNoJumpCovariance set: mCov has no jump row. dDF = sum of the smoothing
  // weights - rank. lJumpSegment: the segment holding dJumpPoint.
  static void calc_CovarMatrix(bool& bNoJumpCovariance, double& dDF, kn::Matrix& mCov, int32_t& lJumpSegment,
                               int32_t P, int32_t lNumGroups, const OneDimensionArray<kn::ColumnVector>& capcvX,
                               const OneDimensionArray<kn::ColumnVector>& capcvY, const kn::ColumnVector& cvTau,
                               int32_t K, int32_t lJumpModel, double dJumpPoint, const kn::Matrix& mSqrtW);
  // A^-1 dNumerator / dDenominator (generalised inverse).
  static kn::Matrix calc_ConstrainedCovMatrix(const kn::Matrix& mA, double dNumerator, double dDenominator);
  // L C L': covariance of the K + 1 segment slopes.
  static kn::Matrix calc_CovBeta_FromCovBetaDelta(int32_t P, int32_t K, const kn::Matrix& mCov);
  // The rows and columns (1-based lists) of T C T', C the constrained
  // covariance and T the map from coefficients to segment intercepts and
  // slopes (and the jump).
  static kn::Matrix calc_VarTheta_constrained(int32_t P, int32_t K, const kn::Matrix& mA, double dNumerator,
                                              double dDenominator, const kn::ColumnVector& cvTau, int32_t lJumpModel,
                                              const OneDimensionArray<int32_t>& lRows,
                                              const OneDimensionArray<int32_t>& lCols);
  // (K + 1) x 10 APC table (t limits and t test with dDF).
  static void calc_mAPC(kn::Matrix& mAPC, int32_t K, const kn::ColumnVector& cvBounds, const kn::ColumnVector& cvBeta,
                        const kn::ColumnVector& cvSE, double dAlpha, double dDF);

  // ---- Knot vectors, range weights and segment indices ----------------------
  // Knot vector T (K + 2): {min r, tau_1..tau_K, max r}; segment i runs from
  // T(i) to T(i + 1).
  static void prepare_NewTau(kn::ColumnVector& cvT, const kn::Matrix& mRangeSource, const kn::ColumnVector& cvTau);
  // 1 x 2: (first x, largest x).
  static kn::Matrix calc_AAPCIntervals(const kn::ColumnVector& cvX);
  static bool CheckIncludedInSegment(double dA, double dB, const kn::ColumnVector& cvT);
  // Overlap of [a, b] with every segment (outer segments widened to the
  // range) and their sum.
  static void calc_WeightsIntervals(kn::ColumnVector& cvLengths, double& dTotal, const kn::ColumnVector& cvT,
                                    double dA, double dB);
  static kn::ColumnVector calc_WeightsIntervals_sumone(const kn::ColumnVector& cvT, double dA, double dB);
  static kn::ColumnVector calc_WeightsIntervals_sumone_test(const kn::ColumnVector& cvT, double dA, double dB);
  static kn::ColumnVector find_IndexInfo_tau(const kn::ColumnVector& cvRange, int32_t K, const kn::ColumnVector& cvT);
  // Slope i = parameter(offset - 1 + 2i), SE i = capmCoef[0](2i, 2).
  static void prepare_BetaSEofLineSegs(kn::ColumnVector& cvBeta, kn::ColumnVector& cvSE, kn::ColumnVector& cvT,
                                       const OneDimensionArray<kn::Matrix>& capmCoef,
                                       const kn::ColumnVector& cvParameter, int32_t lOffset, int32_t K,
                                       const kn::Matrix& mRangeSource, const kn::ColumnVector& cvTau);
  static void prepare_BetaOfLineSegs(kn::ColumnVector& cvBeta, const kn::ColumnVector& cvParameter, int32_t lOffset,
                                     int32_t K);
  // Log-scale AAPC of a range: sum of slope_i w_i.
  static double calc_AAPCValue(const kn::ColumnVector& cvRange, const kn::Matrix& mRangeSource,
                               const kn::ColumnVector& cvTau, const kn::ColumnVector& cvBeta);
  static double calc_AAPCValue(const kn::ColumnVector& cvBeta, const kn::ColumnVector& cvWeights);

  // ---- APC and AAPC summaries from log-scale slopes -------------------------
  // Nine-value summary of a log-scale estimate: t limits for "TValue", else
  // normal; option "UseZForCI" normal throughout, "UseZForPValue" normal test.
  // An upper limit above 80 on the log scale is reported as 1e50.
  static kn::ColumnVector calc_APCInfo_generic(double dB, double dSE, double dDF, double dAlpha,
                                               const KnString& strIntervalType, const KnString& strOption);
  static kn::ColumnVector calc_AAPCInfo_generic(double dB, double dSE, double dDF, double dAlpha,
                                                const KnString& strIntervalType, const KnString& strOption);
  static void calc_AAPCWithUncorrVar(double& dAAPC, double& dVariance, const kn::ColumnVector& cvBeta,
                                     const kn::ColumnVector& cvSE, const kn::ColumnVector& cvLengths, double dTotal,
                                     int32_t n);
  // One ten-column row per range (rows of mRanges: start, end).
  static void calc_mAAPC_uncorrelated(kn::Matrix& mAAPC, const kn::Matrix& mRanges, int32_t K, double dDF,
                                      const kn::ColumnVector& cvT, const kn::ColumnVector& cvBeta,
                                      const kn::ColumnVector& cvSE, double dAlpha);
  static kn::ColumnVector calc_APC_singleInterval(double dBeta, double dSE, double dDF, const kn::Matrix& mInterval,
                                                  double dAlpha);
  static kn::ColumnVector calc_AAPC_singleInterval(const kn::ColumnVector& cvRange,
                                                   const OneDimensionArray<kn::Matrix>& capmCoef,
                                                   const kn::ColumnVector& cvParameter, int32_t lOffset, int32_t K,
                                                   double dDF, const kn::Matrix& mRangeSource,
                                                   const kn::ColumnVector& cvTau, double dAlpha);
  // ---- Fit of one model with K trendknots ---------------------------------
  // Fits info (data, error-model matrices, K, settings) into out: the best
  // trendknots and coefficients of the search, lNumParameters = lMBETA + 2K
  // (+1 with a jump in force), dDegreeFreedom = n - lNumParameters, dMSE
  // (only when the df are positive), bExactFit; with lResultsCalc == 0 also
  // the parameter tables, the APC/AAPC tables and the R-squared sums on the
  // caller's x scale (x + info.dShiftX); any other lResultsCalc stops after
  // the counts, with the results on the x scale of the data passed in.
  // strCalcOption exactly "CalcForResampling": every response of info.capcvY
  // (one search over all of them) gets its coefficients, trendknots and K + 1
  // segment slopes. pProgress (may be null): a cancel seen after the search
  // stops the fit there. The jump model stays on only when min x < jump
  // point < max x. Unless bKeepXUnshifted is set on this thread, x is moved
  // to start at 0 for the search and the results are moved back.
  void fit_BaseKNRegModel(BaseKNRegModel_ModelOutput& out, const BaseKNRegModel_ModelInfo& info,
                          int32_t lResultsCalc, std::string strCalcOption, knBackgroundProgressTrackerWithBar* pProgress);
  // Registers the preliminary fit of error model 1 (uncorrelated errors of
  // equal variance, residuals per group) with the model preparation. Done
  // once at start-up by any program that links the fit; calling it again is
  // harmless.
  static void registerPreliminaryFit();
  // APC table, default AAPC range (first x, largest x) and its AAPC table
  // from the general change-point parameters: c = number of intercepts.
  static void calculateAPCAAPC(kn::Matrix& mAPC, kn::Matrix& mAAPCIntervals, kn::Matrix& mAAPC,
                               const OneDimensionArray<kn::Matrix>& capmGeneralPara,
                               const kn::ColumnVector& cvGeneralPara, int32_t c, int32_t lKNNum, double dDF,
                               const kn::ColumnVector& cvDistinctX, const kn::ColumnVector& cvTau,
                               double dAPCSigLevel, double dAAPCSigLevel);
  // Residual sum of squares of y regressed on x through the origin:
  // b = sum y_i x_i / sum x_i^2, result sum (y_i - b x_i)^2; 0 for an empty y.
  static double calculateSumSqErrors(const kn::ColumnVector& y, const kn::ColumnVector& x);
  // Weighted sums of squares about the weighted mean (u = SqrtW 1) of the
  // response, the fitted values, the residuals and response - residuals;
  // dRSquare = model / (model + residual), dAdjRSquare with lNumParameters.
  static void calculateRSquares(BaseKNRegModel_ModelOutput& out, const OneDimensionArray<kn::ColumnVector>& capcvPredY,
                                const OneDimensionArray<kn::ColumnVector>& capcvErrors, const kn::ColumnVector& cvAllY,
                                const kn::Matrix& mSqrtW, int32_t lNumParameters);
  // "Identical"/"Parallel" (2), "NonLog"/"Log" (1), "GridSearch"/"Hudson"
  // (1)/"CubicSpline" (2); other values keep the first word.
  static void transform_configs_numbertostring(std::string& strModelType, std::string& strLogModel,
                                               std::string& strSearchMethod, int32_t lIndicatorModelType,
                                               int32_t lIndicatorLogModel, int32_t lSearchMethod);
  // Diagnostic dump of a covariance computation into folder +
  // strTag + "NumKN" + K + ".txt" ("%.10f" values).
  static void output_CovarMatrix(const KnString& folder, std::string strTag, int32_t lKNNum, double dSSE,
                                 const double* pdDF, const kn::Matrix& mX, const kn::Matrix& mAdjustedWeightM,
                                 const kn::Matrix& mW, const kn::Matrix& mSigma);

  // ---- Resampling for empirical-quantile intervals ------------------------
  // Generates N - 1 = in.lNumPerm - 1 responses from the fitted model (the
  // fitted mean plus SqrtV times errors drawn from the empirical
  // distribution of the whitened residuals) and refits all of them in one
  // fit. resamples gets N elements; element i - 1 (i = 2..N) holds resample
  // i's cvBeta (K + 1 segment slopes), cvTau and cvDistinctX; element 0
  // stays default. The generator is reseeded from trunc(in.dSeed) only when
  // in.strSkipRandomSeed is exactly "NO". in.cData's responses become the
  // first generated response. dAAPCSigLevel fills the level slot of the
  // refit (the APC set passes its APC level). df <= 0 raises a KnException:
  // the residual scale is undefined, so no interval can rest on it.
  void resample_new(OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples, BaseKNRegModel_MethodSetInput& in,
                    double dAAPCSigLevel, int32_t iAAPCIndex);
  // The same for the comparison of two cohorts: b1 = cvBetaDelta(2), slope
  // changes from element 3, responses from the two-group generator with
  // in.cvGroup1 and in.cvGroup2.
  void resample_new_TwoGroup(OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples,
                             BaseKNRegModel_MethodSetInput& in, double dAAPCSigLevel, int32_t iAAPCIndex);
  // The same resamples in the compact store the method sets use: resamples
  // gets one element whose mResampleSlopes and mResampleTau hold row i for
  // data set i (i = 2..N; row 1 stays 0) and whose cvDistinctX is the refit's.
  // The support of the draws is built once, the responses are drawn into one
  // matrix (the SqrtV product is one matrix product, or a scaling when SqrtV
  // is diagonal), refitted by one multi-response search, and nothing is
  // allocated per resample. Same stream, same arithmetic: the slopes and
  // trendknots equal resample_new's, which is kept as its oracle. N <= 1, or
  // more trendknots than grid points, gives resample_new's form; a data set
  // without any fit raises a KnException.
  void resample_new_compact(OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples,
                            BaseKNRegModel_MethodSetInput& in, double dAAPCSigLevel, int32_t iAAPCIndex);
  // Whether resamples is a compact store.
  static bool is_CompactResamples(const OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples);
  // The earlier form: one whole fit per generated response (bulky storage
  // released after each); kept as the oracle of resample_new.
  void resample(OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples, BaseKNRegModel_MethodSetInput& in,
                double dAAPCSigLevel);
  // result(1) = dObservedAAPC, result(i) = the AAPC of the range of resample
  // i (i = 2..N); *pdSD = sample SD of result(2..N) (0 when N <= 2). Slopes
  // come from the element's estimates when its cvBeta is empty. Both store
  // forms are read.
  static void handle_resampleresults(kn::ColumnVector& result, double* pdSD,
                                     const OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples,
                                     const kn::ColumnVector& cvAAPCInterval, int32_t c, int32_t lKNNum,
                                     int32_t lNumPerm, double dObservedAAPC);
  // capcvSlopes[s - 1](1) = observed slope s, (i) = resample i's; table row 0
  // the observed trendknots, row i - 1 resample i's. The SDs are over the
  // resamples (slopes: elements 2..N; trendknots: rows 1..N - 1). Both store
  // forms are read.
  static void handle_resampleresults_APC(OneDimensionArray<kn::ColumnVector>& capcvSlopes,
                                         std::vector<double>& vdSlopeSD,
                                         const OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples, int32_t c,
                                         int32_t lKNNum, int32_t lNumPerm, std::vector<double> vdObservedSlopes,
                                         kn::ColumnVector cvObservedTau, std::vector<std::vector<double> >& vvdTauTable,
                                         std::vector<double>& vdTauSD);
  // mWork = A diag(B) (type 0) or A B (other types); returns mWork.
  kn::Matrix& SpecialMatrixMultiplication(const kn::Matrix& A, const kn::Matrix& B, int32_t lType);

  // ---- Local information measures at the trendknots -----------------------
  // Observations with L < x <= U (groups in order): weighted rows (1, x),
  // hinge (x - tau)+ and (second form) responses, all premultiplied by the
  // rows and columns of mMultiplier at those observations.
  static void define_BarXi(kn::Matrix& mBarXi, kn::ColumnVector& cvBarZ, const OneDimensionArray<kn::ColumnVector>& x,
                           const kn::Matrix& mMultiplier, double dTau, double dLower, double dUpper);
  static void define_BarXiYiZi(kn::Matrix& mBarXi, kn::ColumnVector& cvBarY, kn::ColumnVector& cvBarZ,
                               const OneDimensionArray<kn::ColumnVector>& x,
                               const OneDimensionArray<kn::ColumnVector>& y, const kn::Matrix& mMultiplier,
                               double dTau, double dLower, double dUpper);
  // min over trendknots i of delta_i^2 z'Rz / sigma2, R = I - P the residual
  // projection of the local line (0 with no trendknot; 0 for a trendknot
  // with no observation between its neighbours).
  static double calc_DeltaBIC(const OneDimensionArray<kn::ColumnVector>& x, const kn::Matrix& mMultiplier,
                              const kn::ColumnVector& cvBetaDelta, const kn::ColumnVector& cvTau, double dSigma2);
  // result(i) = (y'Rz)^2 / (z'Rz y'Ry) for trendknot i, 0 when the product
  // is at most 1e-100; the caller sizes result (K elements).
  static void calc_partialR2(kn::ColumnVector& result, const OneDimensionArray<kn::ColumnVector>& x,
                             const OneDimensionArray<kn::ColumnVector>& y, const kn::Matrix& mMultiplier,
                             const kn::ColumnVector& cvTau);

  // ---- APC method set ----------------------------------------------------
  // K + 1 rows of 10: (APC interval start, end, slope, SE, APC, lower,
  // upper, flag, statistic, p-value) by in.strAPCMethod, and
  // VcvTauResults: K rows (tau, spread, lower, upper). bValid false (rows of
  // NaN around the estimate) for a method this set does not know, or for an
  // empirical method when the model has no residual degrees of freedom.
  // resamples: filled by the first empirical call of a model, then reused.
  OneDimensionArray<kn::ColumnVector> calc_APC_MethodSet_Interface(
      const BaseKNRegModel_MethodSetInput& in, OneDimensionArray<kn::ColumnVector>& VcvTauResults,
      OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples, KnDump& dump, bool& bValid);
  // The worker: K + 1 rows of 9 (slope, SE, df, APC, lower, upper, flag,
  // statistic, p-value); in.cData may come back with its responses replaced.
  OneDimensionArray<kn::ColumnVector> calc_APC_MethodSet(BaseKNRegModel_MethodSetInput& in,
                                                         OneDimensionArray<kn::ColumnVector>& VcvTauResults,
                                                         OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples,
                                                         KnDump& dump, bool& bValid);
  // The comparison model of two cohorts: one intercept throughout
  // (in.lNumDiffCurve is not used), two-group resampling.
  OneDimensionArray<kn::ColumnVector> calc_APC_MethodSet_TwoGroup_Interface(
      const BaseKNRegModel_MethodSetInput& in, OneDimensionArray<kn::ColumnVector>& VcvTauResults,
      OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples, KnDump& dump, bool& bValid);
  OneDimensionArray<kn::ColumnVector> calc_APC_MethodSet_TwoGroup(
      BaseKNRegModel_MethodSetInput& in, OneDimensionArray<kn::ColumnVector>& VcvTauResults,
      OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples, KnDump& dump, bool& bValid);
  // (tau, se, tau - z se, tau + z se), z the normal quantile at 1 - alpha/2.
  static kn::ColumnVector calc_TauCI(double dTau, double dSE, double dAlpha);
  // 2c/n with c = min(#{< 0}, n - #{< 0}) (c = n - c when c >= n/2).
  static double calc_EmpCDFPValue(const kn::ColumnVector& cvSample);
  // "Parallel" -> 2 else 1; "Log" -> 1 else 0; "Hudson" -> 1, "CubicSpline"
  // -> 2, else 0 (exact, case-sensitive).
  static void transform_configs_stringtonumber(int32_t& lIndicatorModelType, int32_t& lIndicatorLogModel,
                                               int32_t& lSearchMethod, const std::string& strModelType,
                                               const std::string& strLogModel, const std::string& strSearchMethod);

  // ---- AAPC method set ---------------------------------------------------
  // One row of 10 for the range in.cvAAPCInterval by in.strAAPCMethod
  // ("UncorrelatedVariance", "FirstLastT", "EmpCDFT", "EmpCDFZ",
  // "EmpCDFQuantile"); bValid as for the APC set.
  kn::ColumnVector calc_AAPC_MethodSet_Interface(const BaseKNRegModel_MethodSetInput& in,
                                                 OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples,
                                                 KnDump& dump, bool& bValid);
  kn::ColumnVector calc_AAPC_MethodSet_TwoGroup_Interface(const BaseKNRegModel_MethodSetInput& in,
                                                          OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples,
                                                          KnDump& dump, bool& bValid);
  // The worker: one row of 9 (measure, SE, df, AAPC, lower, upper, flag,
  // statistic, p-value).
  kn::ColumnVector calc_AAPC_MethodSet(BaseKNRegModel_MethodSetInput& in,
                                       OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples, KnDump& dump,
                                       bool& bValid);



  // ==== Special AAPC variance building blocks ================================
  // (BaseKNRegModel_SpecialAAPC.cpp) Log-scale slopes; x in the caller's
  // units; cvRange = {S, E}; nine-value summaries as calc_AAPCInfo_generic.

  // AAPC of the range with the slope covariance Sigma = L C L' of the
  // continuity-constrained coefficients (C = (X'WX)^-1 dSSE / dDF, P =
  // lMBETA - 1): SE = sqrt(w' Sigma w), w the normalised overlaps. Test and
  // flag from the normal distribution; limits with t(dDF) for "TValue", else
  // normal; upper 1e50 above 80 on the log scale. A range with no overlap
  // leaves w empty and raises the matrix size error.
  static kn::ColumnVector calc_SpecialAAPC_ConstrainedCovMatrix(
      const kn::ColumnVector& cvRange, int32_t P, int32_t K, const OneDimensionArray<kn::Matrix>& capmCoef,
      const kn::ColumnVector& cvParameter, const kn::Matrix& mRangeSource, const kn::ColumnVector& cvTau,
      const kn::Matrix& mXWX, double dSSE, double dDF, const KnString& strIntervalType, double dAlpha);
  // Shrinkage of two rows (start, end, the nine values): mu = w1 A(3) +
  // w2 B(3), SE = w1 A(4) + w2 B(4) (linear blend); A(5) fills the df place;
  // normal test and limits.
  static kn::ColumnVector calc_shrinkage(const kn::ColumnVector& cvA, const kn::ColumnVector& cvB,
                                         const kn::ColumnVector& cvWeights, double dAlpha);
  // {tau+, d+, tau-, d-}: the neighbours of tau among the candidates and
  // tau (sorted), with the distances; tau itself and 1.0 at an end.
  static kn::ColumnVector find_TauPlusMinus(const kn::ColumnVector& cvCandidates, double dTau);
  // K central difference quotients of the range's log-scale AAPC by each
  // trendknot, moved to its neighbouring candidates.
  static void calc_DMuDTau(kn::ColumnVector& cvDMuDTau, const kn::ColumnVector& cvRange,
                           const kn::ColumnVector& cvTau, const kn::ColumnVector& cvCandidates,
                           const kn::ColumnVector& cvBeta, const kn::Matrix& mRangeSource);
  // Observation-level derivatives by refitting with each observation moved by
  // +/- h, h = dFactor 0.1 mSqrtV(r, r): D (n x (2K + 1): K trendknots, then
  // K + 1 slopes) and E (n, the AAPC) for the responses capcvY (D1, E1) and
  // for the data's own responses (D2, E2). 4n refits.
  void calc_DInfo(kn::Matrix& mD1, kn::Matrix& mD2, kn::ColumnVector& cvE1, kn::ColumnVector& cvE2,
                  const kn::ColumnVector& cvRange, const BaseKNRegModel_ModelInfo& info,
                  const OneDimensionArray<kn::ColumnVector>& capcvY, const kn::ColumnVector& cvTau,
                  const kn::ColumnVector& cvBeta, const kn::Matrix& mRangeSource, double dFactor);
  // Row lRow of D and element lRow of E: observation lObs (1-based) of group
  // lGroup (0-based) of capcvY moved by +h and by -h, each refitted.
  void calc_DInfo_givenY_singleerror(kn::Matrix& mD, kn::ColumnVector& cvE, int32_t lRow, int32_t lGroup,
                                     int32_t lObs, double dH, const kn::ColumnVector& cvRange,
                                     const BaseKNRegModel_ModelInfo& info,
                                     const OneDimensionArray<kn::ColumnVector>& capcvY, const kn::ColumnVector& cvTau,
                                     const kn::ColumnVector& cvBeta, double dMu0, const kn::Matrix& mRangeSource);
  // ==== end of the special AAPC building blocks ==============================

  bool bUnitTestOutput = false;  // write diagnostic dump files
  KnString strUnitTestName;      // label of the dump files
  KnString strUnitTestDir;       // folder of the dump files
  int32_t lWork1 = 0;            // work values of the fitting routines
  int32_t lWork2 = 0;
  int32_t lWork3 = 0;
  int32_t lWork4 = 0;
  kn::Matrix mWork;              // work matrix of the fitting routines
};
