#pragma once
// ForAllTrendKNAction: the fitting action of the model engine. It holds the
// data and options of one fit, the result arrays of its fitting procedures
// and the parameter results of its variance computation, with the
// operations that search trendknot locations on a grid, invert symmetric
// systems, compute parameter variances and tests, build the error-model
// weight matrices and the stacked design, check the MADWD rule and score
// fitted models by information criteria.
//
// Most callers use the object as a short-lived tool: make one, call one
// operation, destroy it. Operations marked "uses no member" read only their
// arguments.
//
// Indexing: matrices and vectors from 1, arrays from 0; grid positions and
// placements are 1-based positions held as doubles.
//
// Record protocol of the model records (see core/OneDimensionArray.h).
// Ownership: owns every member by value. Thread safety: one object per
// thread; the criteria, Invert and the enumeration share nothing.

#include <cstdint>
#include <vector>

#include "core/KnMatrix.h"
#include "core/OneDimensionArray.h"
#include "engine/actions/BasicTrendKNResults.h"
#include "engine/regmodel/GridPoints.h"
#include "engine/regmodel/KNMParameterResults.h"
#include "engine/regmodel/TrendKNActionOptions.h"
#include "records/PermutationResults.h"
#include "records/TrendKNActionData.h"

class KnProgressInterface;
class KnString;
class BaseKNRegModel_ModelInfo;
class BaseKNRegModel_ModelOutput;
class BestKNRegModel_ModelOutput;
class ComparabilityTestResults;
namespace ClassesRandomFuns {
class RandomZeroToOne;
}

class ForAllTrendKNAction {
 public:
  ForAllTrendKNAction();
  ForAllTrendKNAction(const ForAllTrendKNAction& other);
  ~ForAllTrendKNAction();
  ForAllTrendKNAction& operator=(const ForAllTrendKNAction& other);

  // lSelectedKN = -1, bWriteDebugLog = false.
  void _initToDefault();
  // Releases every matrix, record and array; lSelectedKN and bWriteDebugLog
  // keep their values.
  void _delete_Pointer();

  // ---- Information criteria (use no member) ------------------------------
  // With SSE = fit.dRSS, k = fit.lKNNum, P = fit.lNumParam and n the number
  // of observations. SSE <= 0 (an exact fit) gives -inf; a NaN SSE gives
  // +inf, so it never wins a minimisation.
  // ln(SSE/n) + P ln(n)/n
  static double getBIC(const BasicTrendKNResults& fit, int32_t n);
  // ln(SSE/n) + (P + k) ln(n)/n
  static double getBIC3(const BasicTrendKNResults& fit, int32_t n);
  // ln(SSE/n) + ((2 + w) k + 2) ln(n)/n; getWBIC2 is the same formula.
  static double getWBIC1(const BasicTrendKNResults& fit, int32_t n, double w);
  static double getWBIC2(const BasicTrendKNResults& fit, int32_t n, double w);
  // ln(SSE/n) + 2k ln(n)/n + ln|det X'WX|/n - 2 lnGamma((n-k-3)/2)/n
  //   - (k + 3) ln(SSE)/n
  static double getModifiedBIC(const BasicTrendKNResults& fit, int32_t n);
  // ln(SSE/(n - m)) + 0.299 m (ln n)^2.1 / n, m = 2k + 1
  static double getMIC(const BasicTrendKNResults& fit, int32_t n);

  // ---- Best trendknot locations on a grid ---------------------------------
  // Examines every admissible placement of k trendknots on grid.cvGrid (next
  // indices grid.cvGridIndex) and keeps, per response, the smallest weighted
  // SSE. responses[0] is the observed data: results[0] gets its full fit
  // (trendknots, coefficients, X'WX, fitted values and errors per group, the
  // profile, the confidence limits, the jump estimate); results[i] of the
  // others get their smallest SSE with k and p. G0 = X'WX of the full design
  // X (n x (p + G [+1 jump])), C = X'W Y (one column per response), q(i) =
  // y_i'W y_i, W the n x n weights. Reads no member but the pruning switch
  // (SetPruneSearch).
  // No admissible placement (k > G included) raises a KnException; a
  // placement whose cross-product block is not positive semi-definite
  // counts as SSE +inf. Cancellation stops after the current placement.
  void findTheBestTau(OneDimensionArray<kn::ColumnVector>& x, OneDimensionArray<kn::ColumnVector>& responses,
                      GridPoints& grid, TrendKNActionOptions options, int32_t k, int32_t p, kn::Matrix& G0,
                      kn::Matrix& X, kn::Matrix& C, OneDimensionArray<double>& q,
                      OneDimensionArray<BasicTrendKNResults>& results, kn::Matrix& W,
                      KnProgressInterface* progress);

  // Whether findTheBestTau may skip placements that cannot lower the SSE of
  // responses 1..R-1 (the same results either way; on by default).
  void SetPruneSearch(bool on) { bPruneSearch = on; }

  // Enumeration of placements in increasing lexicographic order: T(i+1) >=
  // max(next(T(i)), T(i) + 1), T(K) <= G. Each returns false when there is
  // no (further) placement.
  static bool findFirstT(kn::ColumnVector& T, kn::ColumnVector& next);
  static bool findNextT(kn::ColumnVector& T, kn::ColumnVector& next);
  // Advances position d and resets the positions after it; backs up to d - 1
  // when that fails.
  static bool findNextTGivenLD(kn::ColumnVector& T, kn::ColumnVector& next, int32_t d);

  // Generalised inverse of the n x n symmetric A by a square-root-free LDL'
  // decomposition: a pivot with 1e-8 A(i,i) > |d| or A(i,i) = 0 is dropped
  // (zero row and column); pivots receives the number kept. Returns false
  // when A is not positive semi-definite (Ainv is then zero). Divides by
  // each pivot (the statistical support's inverse multiplies by its
  // reciprocal, so the two differ in the last bits).
  static bool Invert(int16_t n, const kn::SymmetricMatrix& A, kn::SymmetricMatrix& Ainv, int16_t& pivots);

  // Trendknot confidence limits of fit from its profile: threshold SSE +
  // k MSE F(1 - dKNSigLevel; k, n - p - 2k); each limit extends to the first
  // examined grid point outside the region. Row 1 upper, row 2 lower (x).
  static void findLimitsCI(BasicTrendKNResults& fit, int32_t n, const kn::ColumnVector& grid);

  // ---- Parameter variances and tests -------------------------------------
  // Parameter results of fit (general and standard parameterisation per
  // curve, covariance, tests, jump and comparability-ratio statistics) from
  // actionData and actionOptions, into paramResults and the fit's jump
  // vectors. A test whose variance is 0 or whose degrees of freedom are not
  // positive is not computed: its statistic and p-value hold -1e30.
  void calculateVarTStatPValueParam(BasicTrendKNResults& fit);

  // Error model of n = v.Nrows() observations with variances v: type 0
  // independent, types 1 and 2 first-order autoregressive with phi (needs
  // n >= 2 and |phi| < 1). sqrtW' sqrtW = W = V^-1, sqrtV = sqrtW^-1. Any
  // other type leaves the four matrices as they were. Uses no member.
  static void getSqrtWSqrtVW(kn::Matrix& sqrtW, kn::Matrix& sqrtV, kn::Matrix& W, kn::Matrix& V,
                             const kn::ColumnVector& v, double phi, int32_t type);
  // ratio = jump; for logModel == 1 the comparability ratio e^gamma with its
  // delta-method SE, tested against 1. Uses no member.
  static void get_JumpCompRatio(const kn::ColumnVector& jump, kn::ColumnVector& ratio, int32_t logModel);
  // Smallest (largest) entry over all vectors; -inf (+inf) for an empty array.
  static double findMin(const OneDimensionArray<kn::ColumnVector>& a);
  static double findMax(const OneDimensionArray<kn::ColumnVector>& a);

  // ---- MADWD and the stacked design --------------------------------------
  // One MADWD record: k, later segment, earlier segment, difference of
  // their APCs (percentage points), 1 when it meets the threshold, 0.
  using MADWDList = std::vector<std::vector<double> >;
  // B: one column per curve (intercept, first slope, slope changes; log
  // scale). pass(c) = 1 when every adjoining pair of segments of column c
  // differs by at least threshold percentage points. Returns whether all
  // columns pass; with two rows or fewer returns true and leaves pass alone.
  static bool ComputeMADWDValues(const kn::Matrix& B, kn::ColumnVector& pass, double threshold, MADWDList* list);
  // Stacks the groups into allX, allY and the full design X0: p - 1 intercept
  // columns (ones for the identical model, group indicators otherwise), x,
  // one hinge (x - grid(g))+ per candidate, and for jump models the jump
  // indicator (x >= dJumpPoint). options.mSpare2 receives X0 with column p
  // on the unshifted scale (+ dShiftX).
  static void calculateX0AllXAllY(int32_t p, const OneDimensionArray<kn::ColumnVector>& x,
                                  const OneDimensionArray<kn::ColumnVector>& y, TrendKNActionOptions& options,
                                  const kn::ColumnVector& grid, kn::Matrix& X0, kn::ColumnVector& allX,
                                  kn::ColumnVector& allY);


  // ==== Stand-alone fitting procedures and their utilities ==================
  // (ForAllTrendKNAction_Utilities.cpp, _Conversions.cpp, _Procedures.cpp,
  // _MultipleY.cpp)

  // Criterion codes of lKNBICMethod in the stand-alone procedures.
  enum KNBICMethod : int32_t {
    KN_BIC_MODIFIED = 1,  // getModifiedBIC
    KN_BIC_PLAIN = 2,     // getBIC
    KN_BIC_MIC = 3,       // getMIC
    KN_BIC_BIC3 = 4,      // getBIC3
  };
  // The criterion `method` of fit with n observations; any other code raises
  // a KnException.
  static double getCriterionByMethod(int32_t method, const BasicTrendKNResults& fit, int32_t n);

  // matScratch = A diag(B) for autoCorr 0 (only the diagonal of B is read:
  // one scaling per column of A), A B otherwise. Returns matScratch, which
  // the next call overwrites.
  kn::Matrix& SpecialMatrixMultiplication(const kn::Matrix& A, const kn::Matrix& B, int32_t autoCorr);
  // Sample standard deviation (n - 1 divisor; 0 for one entry or none).
  static double findSE(const kn::ColumnVector& v);
  // a - b over the rows of a (b needs as many).
  static kn::ColumnVector substractCV(const kn::ColumnVector& a, const kn::ColumnVector& b);
  // m consecutive pieces of rows(v) div m rows; rows beyond m L are left
  // out; m < 0 gives no pieces, m = 0 raises a KnException.
  static OneDimensionArray<kn::ColumnVector> formOneDimCV(const kn::ColumnVector& v, int32_t m);
  // The parts one below the other.
  static kn::ColumnVector combineRows(const OneDimensionArray<kn::ColumnVector>& parts);
  // SSE of the regression of y on x through the origin.
  static double calculateSumSqErrors(const kn::ColumnVector& y, const kn::ColumnVector& x);

  // Fisher-Yates in place: for i = 1 .. n-1 swap v(i) and v(j), j drawn in
  // [i, n]; n - 1 draws (none for n <= 1).
  static void Shuffle(kn::ColumnVector& v, ClassesRandomFuns::RandomZeroToOne* random);

  // Conversions between the fit records of the action and of the base
  // regression model. The base model's output keeps no criterion value: bic
  // travels as an argument. The significance levels travel through the
  // output's embedded model information.
  static void from_BaseKNResult_to_BasicKNResults(BasicTrendKNResults& out, BaseKNRegModel_ModelOutput& in,
                                                  TrendKNActionData& data, TrendKNActionOptions& options,
                                                  double bic, double phi);
  static void from_BaseKNResult_to_BasicKNResults_cap(OneDimensionArray<BasicTrendKNResults>& out,
                                                      OneDimensionArray<BaseKNRegModel_ModelOutput>& in,
                                                      TrendKNActionData& data, TrendKNActionOptions& options,
                                                      kn::ColumnVector& bic, kn::ColumnVector& phi);
  static void from_BasicKNResults_to_BaseKNResult(BaseKNRegModel_ModelOutput& out, double& bic,
                                                  BasicTrendKNResults& in);
  static void from_BasicKNResults_to_BaseKNResult_cap(OneDimensionArray<BaseKNRegModel_ModelOutput>& out,
                                                      kn::ColumnVector& bic,
                                                      OneDimensionArray<BasicTrendKNResults>& in);
  static void from_capBasicTrendKNResults_to_BestKNRegModel_ModelOutput(BestKNRegModel_ModelOutput& out,
                                                                        OneDimensionArray<BasicTrendKNResults>& in,
                                                                        int32_t selected);
  static void from_KNOptions_to_BaseKNRegModel_ModelInfo(BaseKNRegModel_ModelInfo& out, TrendKNActionData& data,
                                                         TrendKNActionOptions& options, int32_t k, kn::Matrix& m1,
                                                         kn::Matrix& m2, kn::Matrix& m3, kn::Matrix& m4);

  // Grid-search fit of actionData with every number of trendknots from
  // actionOptions.lMinNumKN to lMaxNumKN; selection by the criterion
  // lKNBICMethod (BIC option on; codes 1-4, others raise) or by sequential
  // permutation tests shuffling with random. Fills capResults (index k -
  // kmin, data x scale), lSelectedKN and capPermResults. A number of
  // trendknots with no admissible placement on the grid gets a record with
  // SSE +inf and is never selected (the tests stop at the largest number
  // that has a placement); no placement for the smallest number raises.
  void findBestFitTrendknotsBasicProcedure(ClassesRandomFuns::RandomZeroToOne* random, double phi);

  // The grid search for M response sets of J vectors each sharing the design
  // (no jump column): per placement one generalised inverse for all sets.
  // results[m][0] gets the full fit of set m's first vector, results[m][i]
  // the smallest SSE of vector i. No sets, no vectors or k > G: returns with
  // results untouched; no admissible placement raises a KnException.
  void findTheBestTau(OneDimensionArray<kn::ColumnVector>& x,
                      OneDimensionArray<OneDimensionArray<kn::ColumnVector> >& responses, GridPoints& grid,
                      TrendKNActionOptions options, int32_t k, int32_t p, kn::Matrix& G0, kn::Matrix& X,
                      OneDimensionArray<kn::Matrix>& C, OneDimensionArray<OneDimensionArray<double> >& q,
                      OneDimensionArray<OneDimensionArray<BasicTrendKNResults> >& results);

  // findBestFitTrendknotsBasicProcedure for every response set of
  // capcapcvMultipleY at once; fills capcapResultsMultipleY,
  // caplSelectedKNMultipleY and capcapPermResultsMultipleY.
  void findBestFitTrendknotsMultipleY(ClassesRandomFuns::RandomZeroToOne* pRandom);
  // ==== end of the stand-alone procedures block ==============================

  // ==== Base-model fits, jump-model procedures and comparability tests =======
  // (ForAllTrendKNAction_JumpModel.cpp, _Comparability.cpp)

  // One fit with k trendknots through the base regression model, of every
  // response vector (responses[0] the observed one) on the prepared design:
  // B = X0'W X0, X0, C = X0'W Y, q(i) = y_i'W y_i, the grid's candidates,
  // next indices and distinct x, p fixed columns, stacked x and y, A = X0'W,
  // x shift s (the fit's results move to x + s). out[i] gets response i's
  // SSE, p and k; out[0] the full fit. No responses: nothing happens.
  // Arguments 12, 39 and 40 are not read.
  static void fit_byBaseKNRegModel(
      OneDimensionArray<BasicTrendKNResults>& out, const TrendKNActionData& data, const kn::ColumnVector& tauPredefined,
      bool useTauPredefined, const OneDimensionArray<kn::ColumnVector>& responses, const kn::Matrix& W,
      const kn::Matrix& V, const kn::Matrix& sqrtW, const kn::Matrix& sqrtV, int32_t modelType, int32_t k,
      int32_t unused12, int32_t searchMethod, int32_t jumpModel, double jumpPoint, int32_t nEnd, int32_t nBetwn,
      int32_t nMidpt, int32_t logModel, double alpha, double knSigLevel, double apcSigLevel, double aapcSigLevel,
      double clstSigLevel, bool madwd, double minPPD, const kn::Matrix& B, const kn::Matrix& X0, const kn::Matrix& C,
      const OneDimensionArray<double>& q, const kn::ColumnVector& grid, const kn::ColumnVector& gridNext,
      const kn::ColumnVector& distinctX, int32_t p, const kn::ColumnVector& allX, const kn::ColumnVector& allY,
      const kn::Matrix& A, double shift, int32_t unused39, int32_t unused40);
  // The base model's trendknot search alone, unpacked as above.
  static void findTheBestTau_byBaseKNRegModel(OneDimensionArray<BasicTrendKNResults>& out,
                                              const OneDimensionArray<kn::ColumnVector>& x,
                                              const OneDimensionArray<kn::ColumnVector>& responses,
                                              const kn::ColumnVector& grid, const kn::ColumnVector& gridNext,
                                              int32_t k, int32_t p, double knSigLevel, int32_t jumpModel,
                                              const kn::Matrix& W, const kn::Matrix& B, const kn::Matrix& X0,
                                              const kn::Matrix& C, const OneDimensionArray<double>& q,
                                              int32_t searchMethod);
  // findBestFitTrendknotsBasicProcedure with a jump at actionOptions'
  // dJumpPoint, fitted through the base model (the jump stays on only
  // strictly inside the x range; one more parameter with it). Results on the
  // data's x scale, without parameter tests of their own.
  void findBestFitTrendknotsBasicProcedure_jumpmodel_old(ClassesRandomFuns::RandomZeroToOne* random, double phi);
  // Fit and selection by the model-selection fitter; the generator state
  // after the selection is copied back into *random. Results carry no data.
  void findBestFitTrendknotsBasicProcedure_jumpmodel(ClassesRandomFuns::RandomZeroToOne* random, double phi);
  // Debug hook of the jump procedures; does nothing.
  void output_intermediateRes(KnString logFile);
  // First-order autocorrelation by the options' switch: 0 none, 1 from the
  // residuals of an unweighted fit with the maximum number of trendknots, 2
  // the options' dPhi; other switches 0.
  double calculateAutoParamPhi();
  // findBestFitTrendknotsBasicProcedure_jumpmodel with calculateAutoParamPhi.
  void findBestFitTrendknots(ClassesRandomFuns::RandomZeroToOne* random);

  // Permutes cv (lNumGroups consecutive blocks of equal length) by
  // shuffling, at every position, its values among the blocks: G - 1 draws
  // per position. A length that is not a multiple of lNumGroups raises.
  static void ShuffleComparabilityTest(ClassesRandomFuns::RandomZeroToOne* pRandom, kn::ColumnVector& cv,
                                       int32_t lNumGroups);
  // Permutation F test of one k-trendknot model (identical or parallel) for
  // the two groups of actionData against one model per group. errorsY0 and
  // predY0: residuals and fitted values of the shared model, stacked. With
  // denominator df <= 0 or exact separate fits of the observed data the test
  // is not computable (pResults->bComputable false, statistic and p-values
  // at their defaults).
  void doComparabilityTest(ClassesRandomFuns::RandomZeroToOne* pRandom, int32_t lK, ComparabilityTestResults* pResults,
                           const kn::ColumnVector& errorsY0, const kn::ColumnVector& predY0);
  // The same for all G >= 2 groups (fewer raise a KnException).
  void doComparabilityTestMultipleGroups(ClassesRandomFuns::RandomZeroToOne* pRandom, int32_t lK,
                                         ComparabilityTestResults* pResults, const kn::ColumnVector& errorsY0,
                                         const kn::ColumnVector& predY0);
  // ==== end of the base-model fits and comparability tests block =============

  kn::Matrix matScratch;                    // working product buffer
  TrendKNActionData actionData;             // data of the fit
  TrendKNActionOptions actionOptions;       // options of the fit
  OneDimensionArray<BasicTrendKNResults> capResults;  // fits of one search, one per number of trendknots
  int32_t lSelectedKN;                      // chosen number of trendknots; -1 none yet
  OneDimensionArray<PermutationResults> capPermResults;  // permutation tests performed
  OneDimensionArray<OneDimensionArray<kn::ColumnVector> > capcapcvMultipleY;  // per response set, y per group
  OneDimensionArray<OneDimensionArray<BasicTrendKNResults> > capcapResultsMultipleY;  // per set, fits
  OneDimensionArray<int32_t> caplSelectedKNMultipleY;  // per set, chosen number of trendknots
  OneDimensionArray<OneDimensionArray<PermutationResults> > capcapPermResultsMultipleY;  // per set, tests
  bool bWriteDebugLog;                      // diagnostic dumps of the comparability test
  bool bPruneSearch = true;                 // SetPruneSearch
  KNMParameterResults paramResults;         // written by calculateVarTStatPValueParam
};
