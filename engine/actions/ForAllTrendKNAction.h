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
  // y_i'W y_i, W the n x n weights. Uses no member.
  // No admissible placement (k > G included) raises a KnException; a
  // placement whose cross-product block is not positive semi-definite
  // counts as SSE +inf. Cancellation stops after the current placement.
  void findTheBestTau(OneDimensionArray<kn::ColumnVector>& x, OneDimensionArray<kn::ColumnVector>& responses,
                      GridPoints& grid, TrendKNActionOptions options, int32_t k, int32_t p, kn::Matrix& G0,
                      kn::Matrix& X, kn::Matrix& C, OneDimensionArray<double>& q,
                      OneDimensionArray<BasicTrendKNResults>& results, kn::Matrix& W,
                      KnProgressInterface* progress);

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
  KNMParameterResults paramResults;         // written by calculateVarTStatPValueParam
};
