#pragma once
// BasicTrendKNResults: everything the engine knows about one fitted
// trendknot model: the trendknots and coefficients, the fitted values and
// errors per group, the fit statistics, the parameter tests, the trendknot
// confidence limits, the APC and AAPC tables and the special tables, and a
// copy of the data and options the model was fitted with. The grid searches
// fill one record per fitted model; the cohort fitter and the AAPC
// comparison read them.
//
// Scales: x values (cvTau, mLimitsCI, cvObsX, cvGridX, the ranges) are on the
// scale of the fit until scaleBackXValues moves them; slopes are on the
// model's scale (log scale for log-linear models); significance levels are
// fractions.
//
// Record protocol of the model records (see core/OneDimensionArray.h);
// assigning an integer resets the record (_delete_Pointer, _initToDefault).
// Ownership: owns every member by value. Thread safety: one thread at a time;
// concurrent const use is safe.

#include <cstdint>
#include <string>

#include "core/KnMatrix.h"
#include "core/KnString.h"
#include "core/OneDimensionArray.h"
#include "engine/regmodel/KNMParameterResults.h"
#include "engine/regmodel/TrendKNActionOptions.h"
#include "records/TrendKNActionData.h"

class BaseKNRegModel_ModelOutput;
namespace ClassesRandomFuns {
class RandomZeroToOne;
}

class BasicTrendKNResults {
 public:
  BasicTrendKNResults();
  BasicTrendKNResults(const BasicTrendKNResults& other);
  ~BasicTrendKNResults();
  // Deep copy of the fit, its tables, data and options; the variant results
  // cvSpecialAAPCPermDelta .. capcvSpecialAAPCVariants and the APC method-set
  // arrays keep the target's values.
  BasicTrendKNResults& operator=(const BasicTrendKNResults& other);
  // The reset: _delete_Pointer, then _initToDefault (the value is ignored).
  BasicTrendKNResults& operator=(int);

  // Scalar defaults; vectors and matrices of the fit emptied. Arrays,
  // paramResults, data, options and the variant results are not touched.
  void _initToDefault();
  // Frees the fit's vectors, matrices and arrays, paramResults, the labels,
  // data and options; scalars keep their values.
  void _delete_Pointer();
  void _release_AllocatedStorage();
  // Frees the data copy only.
  void release_StorageDataInfo();

  // Moves the x-dependent values of `result` (and x itself) from the fit's
  // shifted scale back by adding `shift`: x, mLimitsCI, cvTau, the
  // intercepts (alpha - shift * slope) and, for jump models, the jump point.
  void scaleBackXValues(OneDimensionArray<kn::ColumnVector>& x, BasicTrendKNResults& result, double shift);
  // Parameter estimates and tests of `result` from `data` and the result's
  // own options (through a temporary fitting action). `unusedOptions` is not
  // read.
  void calculateKNMParaResults(const TrendKNActionData& data, const TrendKNActionOptions& unusedOptions,
                               BasicTrendKNResults& result);
  // True when [start, end] lies inside one segment: bounds(i) <= start and
  // end <= bounds(i+1) for some i (both inclusive).
  static bool CheckIncludedInSegment(double start, double end, const kn::ColumnVector& bounds);

  // The nine-entry AAPC vector of the range (start, end) by the
  // uncorrelated-variance method: b, SE, df, AAPC %, lower %, upper %,
  // significance flag, b / SE, two-sided normal p-value.
  void calculateSpecialAAPC(const kn::ColumnVector& range, kn::ColumnVector& result);
  // The same into entries 1..9 of an existing vector of at least nine
  // entries; leaves it unchanged when paramResults holds no results.
  void calculateSpecialAAPCOldMethod(const kn::ColumnVector& range, kn::ColumnVector& result);


  // ==== APC and AAPC tables, distances and text renderings ==================
  // (BasicTrendKNResults_Tables.cpp, BasicTrendKNResults_Text.cpp)

  // mAPC (one row per segment, t intervals), the six default ranges
  // mAAPCIntervals (ending at the last x: the last 5, 10, n/2, 2n/3, 5n/6
  // and all n x values of cvObsX) and their AAPC table mAAPC. Nothing
  // happens before paramResults holds results; fewer than six x values
  // raise the matrix index error.
  void calculateAPCAAPC();
  // APC (column 5) of the last row with start <= x < end; 0 when none.
  static double findAPCGivenXValue(kn::Matrix apcTable, double x);
  // Mean absolute difference of the two APC curves at this record's x
  // values, the last one excluded.
  double findDist(BasicTrendKNResults& other);

  // Diagnostic text of the record into out (replaced); logFlag 1 writes the
  // fitted values as e^value.
  void formOutPutString(KnString& out, int32_t logFlag);
  // Differences of method block `method` of specialTable against block 10.
  KnString getStringCompAAPCValues(int32_t numberOfMethods, kn::Matrix& specialTable, KnString& header,
                                   int32_t method);
  // One row of text cells per intercept or trendknot, each a copy of prefix
  // (at least 31 cells) with cells 17 to 30 filled.
  void formFitResultLines(const OneDimensionArray<KnString>& prefix,
                          OneDimensionArray<OneDimensionArray<KnString> >& lines);
  // ==== end of the tables and renderings block ===============================

  // ==== Special AAPC and APC methods ==========================================
  // (BasicTrendKNResults_SpecialAAPC.cpp, _SpecialDispatch.cpp) Nine-entry
  // results: slope b (log scale), SE, df, AAPC %, lower %, upper %, flag
  // (interval excludes 0), statistic, p-value. Ranges {S, E} in x units, S <
  // E. Every method returns without writing when paramResults holds no
  // results (its lMBETA <= 0).

  // Delta-method AAPC of the range carrying the trendknot uncertainty:
  // lMethod 2 Muggeo (also writes cvSpecialAAPCNoTauVar, the same without
  // trendknot variance), 3 bias-adjusted, 4 restricted to the segments of
  // the range, 7 from the fitted lines at the range ends (also writes
  // cvSpecialAAPCAltDelta and capcvSpecialAAPCVariants[11]); 6, 8 and 9 do
  // nothing; any other number is method 4. Normal intervals except method
  // 7 with "TValue". A negative variance is replaced by its absolute value
  // (methods 2 to 4).
  void calculateSpecialAAPCMuggeoMethod(const kn::ColumnVector& range, kn::ColumnVector& result, int32_t lMethod);
  void calculateSpecialAAPCBiasAdjMethod(const kn::ColumnVector& range, kn::ColumnVector& result);
  void calculateSpecialAAPCVelmoraMethod(const kn::ColumnVector& range, kn::ColumnVector& result);
  void calculateSpecialAAPCAlternativeMethod(const kn::ColumnVector& range, kn::ColumnVector& result);
  // Wald interval with the SD of the range's AAPC over the resampled fits
  // (elements 1 .. lNumPerm - 1 of fits) and, from the same sample, the
  // variants cvSpecialAAPCPermDelta, cvSpecialAAPCPercentile and
  // capcvSpecialAAPCVariants[10], [15] .. [21] (at least 22 elements).
  void calculateSpecialAAPCPermMethod(const OneDimensionArray<BaseKNRegModel_ModelOutput>& fits,
                                      const kn::ColumnVector& range, kn::ColumnVector& result);
  // Six standard errors with the trendknot uncertainty into
  // capcvSpecialAAPCVariants[22] .. [27] (at least 28 elements); the
  // observation-level ones (refits) only for strMethod exactly "NoSim".
  void calculateSpecialAAPC_FullVar(const kn::ColumnVector& range, std::string strMethod);
  // The comparison benches. pRandom drives the resampling of the method
  // sets; data gives the error-model matrices. bUnitTestOutput and
  // strUnitTestDir go to the fitter of the method-set calls (its dump
  // switch and folder); lCohortNumber, iModel and bNewModel label the
  // method sets' dumps.
  // Segment APCs and trendknot intervals by four APC methods into
  // mSpecialAPC (28 (K + 1) x 11) and mSpecialTauCI (28 K x 6).
  void calculateSpecialAPC(ClassesRandomFuns::RandomZeroToOne* pRandom, TrendKNActionData& data,
                           bool bUnitTestOutput, const KnString& strUnitTestDir, int32_t lCohortNumber,
                           int32_t iModel, bool bNewModel);
  // AAPCs of twelve fixed ranges by 28 methods into mSpecialAAPC (336 x 11,
  // row (m - 1) 12 + j for method m and range j); ranges with end <= start
  // keep their bounds and zeros.
  void calculateSpecialAAPC(ClassesRandomFuns::RandomZeroToOne* pRandom, TrendKNActionData& data,
                            bool bUnitTestOutput, const KnString& strUnitTestDir, int32_t lCohortNumber,
                            int32_t iModel, bool bNewModel);
  // ==== end of the special AAPC and APC block =================================

  int32_t lKNNum;                                // K, number of trendknots
  int32_t lMBETA;                                // p, fixed columns: intercepts then the first slope
  kn::ColumnVector cvBetaDelta;                  // p-1 intercepts, first slope, K slope changes (, jump)
  kn::ColumnVector cvTau;                        // K trendknots, x units, increasing
  OneDimensionArray<kn::ColumnVector> capcvPredY;   // per group, fitted values
  OneDimensionArray<kn::ColumnVector> capcvErrors;  // per group, observed minus fitted
  double dRSS;                                   // weighted residual sum of squares
  bool bPerfectFit;                              // the fit is exact
  kn::Matrix mXtWX;                              // X'WX of the fitted design (q x q)
  kn::Matrix mXtWX2;                             // second cross-product of the best placement
  kn::ColumnVector cvJumpGammaInfo;              // jump: estimate, SE, t, p, lower, upper, flag, df, level
  kn::ColumnVector cvJumpInterceptInfo;          // intercept at the jump point, same layout
  kn::ColumnVector cvJumpCompRatio;              // comparability ratio, same layout (null value 1)
  kn::Matrix mProfileSSE;                        // G x K search profile; 1e50 where never examined
  kn::Matrix mLimitsCI;                          // 2 x K: row 1 upper, row 2 lower limit (x units)
  double dBIC;                                   // BIC; +inf when not computed
  double dDegreeFreedom;                         // residual degrees of freedom
  int32_t lNumParam;                             // number of model parameters
  double dMSE;                                   // mean squared error
  double dPhi;                                   // first-order autocorrelation of the fit
  KNMParameterResults paramResults;              // parameter estimates and tests
  double dAlpha;                                 // overall level of the fit's options (fraction)
  double dKNSigLevel;                            // level of the trendknot limits
  double dAPCSigLevel;                           // level of the APC intervals
  double dAAPCSigLevel;                          // level of the AAPC intervals
  double dSpecialSigLevel;                       // level of the special APC and AAPC tables
  kn::ColumnVector cvObsX;                       // distinct observed x, increasing
  kn::ColumnVector cvGridX;                      // candidate trendknot locations
  kn::Matrix mAAPCIntervals;                     // default AAPC ranges (start, end) per row
  kn::Matrix mAPC;                               // APC table, one row per segment
  kn::Matrix mAAPC;                              // AAPC table, one row per default range
  kn::Matrix mSpecialAAPC;                       // special AAPC table, method-major blocks
  kn::Matrix mSpecialAPC;                        // special APC table
  kn::Matrix mSpecialTauCI;                      // trendknot intervals of the special APC methods
  OneDimensionArray<KnString> castrIntervalLabels;  // labels of the ranges of the special tables
  TrendKNActionData actionData;                  // data the model was fitted to
  TrendKNActionOptions actionOptions;            // options the model was fitted with
  int32_t lNumSpecialAAPCMethods;                // method blocks of mSpecialAAPC
  kn::ColumnVector cvSpecialAAPCPermDelta;       // nine-entry variant results of the special AAPC methods
  kn::ColumnVector cvSpecialAAPCAltDelta;
  kn::ColumnVector cvSpecialAAPCNoTauVar;
  kn::ColumnVector cvSpecialAAPCPercentile;
  OneDimensionArray<kn::ColumnVector> capcvSpecialAAPCVariants;  // further variants by number
  int32_t lNumSpecialAPCMethods;                 // method blocks of the special APC table
  OneDimensionArray<kn::ColumnVector> capcvAPCMethodSetResults;  // per segment, APC method-set results
  OneDimensionArray<kn::ColumnVector> capcvSpecialAPCVariants;   // special APC variants by method
};
