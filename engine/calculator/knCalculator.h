#pragma once
// knCalculator: the fitter of one cohort (or of one pair of cohorts). It holds
// the cohort's data, the work storage of the grid searches, its own
// distribution-function object and its own Mersenne-Twister state, and a
// pointer to the run's output handler and to the session that handler holds
// (the calculator and its parts read the session's options through
// Settings(), a knFitSettings read again only when the options change).
//
// Parts of the fitter that work on a calculator, each in its own class:
// knCalculatorTwoGroup (pairwise comparison), knCalculatorIntervals
// (empirical-quantile intervals), knCalculatorJump (the search through the
// model engine, jump models), knCalculatorCompRatio (comparability ratio)
// and, in engine/clustering, knCalculatorClustering. Selection, Hudson's
// method and the grid search stay members.
//
// The x scale: the selection drivers shift column 2 of gpmX by the whole part
// of its minimum before fitting; grid points and trendknots are on that
// shifted scale, while the model tables and graph data report the unshifted
// scale (the shift is handed in and added back).
//
// Coefficient vector of a model with k trendknots (3k + 2 entries, 1-based):
// 1..k+1 segment intercepts (at shifted x = 0), k+2..2k+2 segment slopes,
// 2k+3..3k+2 slope changes at the trendknots.
//
// Ownership: the calculator owns every pointer member except gpCalcHandler
// (the run driver's, or the one made by SetSession, which whoever holds the
// calculator releases) and gpmVarCovar (the cohort's knCalcData). The run
// driver hands over the per-cohort data gpmX (n x 2: 1.0, x), gpmY (n x m:
// column 1 the observed response, further columns permuted data sets),
// gpcvWgt (n weights, reciprocal variances) and gpmSE (n x 1 standard
// errors) by moving them into these members.
//
// Errors: every operation lets a KnException pass with its own call-path
// entry ("GridSearch()" of "knCalculator"); an out-of-memory or other
// standard exception becomes a KnException whose source is
// "knCalculator::<operation>()".
//
// Thread safety: one calculator per task and worker thread; it is never
// shared. The session and output handler are only read. The cancel query of
// the progress interface may be answered by another thread.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/KnMatrix.h"
#include "core/KnString.h"
#include "core/OneDimensionArray.h"
#include "core/knResultsDump.h"
#include "engine/calculator/knCalculatorPairState.h"
#include "engine/calculator/knFitSettings.h"
#include "engine/calculator/knGridSearchKernel.h"
#include "engine/regmodel/KNSelectionMethod.h"
#include "session/knAdjustVarFormat.h"

class BaseKNRegModel_ModelOutput;
class EarlyStopper;
class KnProgressInterface;
class MTRandomState;
class knAgeGroupValidator;
class knBackgroundProgressTrackerWithBar;
class knQMatrix;
class knUpperTriangularMatrix;
template <typename T>
class KnVector;
class StatClass;
class knCalcData;
class knCalcDataHandler;
class knCalcHandler;
class knBackgroundProgressTrackerWithBar;
class knFTest;
class knSession;
class knTable;
template <class T>
class KnVector;

class knCalculator {
 public:
  // The most trendknots one grid search places.
  static constexpr int16_t kMaxGridSearchTrendknots = 9;
  // SSE that stands for "no fit yet" in every search.
  static constexpr double kNoFitSSE = 1e50;
  // Value of a quantile, probability or statistic that is not available.
  static constexpr double kNotAvailable = -1e30;

  // Task form: the owner (the run driver) is not used; the handler is
  // borrowed and must outlive the calculator.
  knCalculator(const void* pOwner, knCalcHandler* pHandler);
  // Session form: makes an output handler of its own for the session.
  explicit knCalculator(const knSession* pSession);
  knCalculator(const knCalculator&) = delete;
  knCalculator& operator=(const knCalculator&) = delete;
  ~knCalculator();

  // ---- Object and per-cohort set-up --------------------------------------
  // Builds the distribution object and an unseeded random state and resets
  // every pointer member.
  void Init();
  // gpCalcHandler = a new handler made for the session; null raises
  // "Session does not exist - invalid pointer.".
  void SetSession(const knSession* pSession);
  // The session of the run (the handler's); raises "Session does not exist -
  // invalid pointer." when there is none.
  const knSession& Session() const;
  // The session's options, read once per state of them: a change of any
  // numeric option (NumericOptionsRevision) reads them again at the next
  // call. Raises as Session(). Safe under concurrent const use while the
  // session does not change.
  const knFitSettings& Settings() const;
  // The run's output handler (not owned; null for a calculator made
  // without one).
  knCalcHandler* GetCalcHandler() const { return gpCalcHandler; }
  // gwNObs = n, less the session's excluded x values when
  // NV_HAS_EXCLUDED_POINTS is set.
  void SetMatrices(int16_t n);
  void SetClusterMatrix(int16_t n, const kn::Matrix& m, std::vector<KnString> vPoints);
  void SetAdjGroups(std::vector<knAdjustVarFormat> vGroups);
  void SetUnitTestOutput(bool bOn, const KnString& sDir, const KnString& sSuffix);
  // The observation count of the cohort that analysis index a belongs to.
  static int16_t GetNumObsForAnalysis(const knSession* pSession, int32_t a);
  // Allocates the single-cohort work storage (session null: the handler's).
  void LoadCalcMembers(const knSession* pSession, int32_t a);
  // Column 2 of gpmX becomes x - trunc(min x).
  void RescaleX();
  // Files a placeholder model (graph rows x, y, -1e30, SE) for a cohort that
  // is not fitted; the holder takes the record.
  void AddBadCohort(knCalcData* pData, knCalcDataHandler* pHolder);

  // The largest grid a cohort of n observations can need:
  // (nMid + 1)(n - 1) + 1; a value beyond 16 bits raises.
  static int16_t GridMaxSize(int32_t nMid, int32_t n);

  // ---- Grid search ---------------------------------------------------------
  // Builds the grid of candidate trendknot locations (gpcvGrid), the
  // next-index table (gpcvNextGrid) and the hinge design gpmX0; returns G.
  int16_t FindGridPoints(int16_t nEnd, int32_t nBetween, int16_t nMid);
  // gpsmXWX0 = X0' W X0 (only the diagonal of W for uncorrelated errors).
  void PreCalcXWX();
  // XWY = X0' M Y ((2 + G) x m) and YWY(j) = y_j' M y_j for the first m
  // columns of gpmY; M by the error model, with the multipliers c.
  void PreCalcXWY(int32_t m, const kn::ColumnVector& c, kn::Matrix& XWY, kn::ColumnVector& YWY);
  // XWY and YWY of the grid search: the cross products of the first m
  // response columns centred on their weighted means, yc_j = y_j - ybar_j 1
  // with ybar_j = 1'M y_j / 1'M 1 (M of PreCalcXWY with c = 1; ybar_j = 0
  // unless column 1 of gpmX0 is all 1). The model is the same (the
  // intercept absorbs the shift), and the SSEs formed from them no longer
  // lose the digits of the mean: with rates near 75 and standard errors
  // near 0.005, y'My of the raw data is 1e11 times the SSE.
  void PreCalcXWYCentred(int32_t m, kn::Matrix& XWY, kn::ColumnVector& YWY, kn::ColumnVector& yMean);
  // Places k trendknots for the first lNY response columns: pcvSSMin(j)
  // the smallest SSE of column j; with lNY = 1 also the best placement
  // (pcvKNs, pcvParam, gsmBestXWX) and the profile pmSSGrd (G x k).
  // Shares the factorisation of leading columns along the enumeration
  // (knGridSearchKernel), on the cross products of PreCalcXWYCentred; with
  // lNY = 1 the best placement's SSE (pcvSSMin(1) and its profile entries)
  // is then formed from its residuals (GridSearchWinner); a cancelled
  // search reports no placement.
  void GridSearch(int32_t lNY, int16_t wNKN, kn::ColumnVector& pcvKNs, kn::ColumnVector& pcvParam,
                  kn::ColumnVector& pcvSSMin, int16_t wNGrid, kn::Matrix& pmSSGrd, KnProgressInterface* pProgress);
  // The same results by the plain enumeration (Search), one WLS per
  // placement; kept as the reference of GridSearch.
  void GridSearchReference(int32_t lNY, int16_t wNKN, kn::ColumnVector& pcvKNs, kn::ColumnVector& pcvParam,
                           kn::ColumnVector& pcvSSMin, int16_t wNGrid, kn::Matrix& pmSSGrd,
                           KnProgressInterface* pProgress);
  // Weighted least squares from cross products: beta = column 1 of
  // Ainv XWY, SSE(j) = YWY(j) - sum_i XWY(i,j) B(i,j); rank 0 when A is not
  // positive semi-definite; SSE(1) in (-1e-6, 0) becomes 0.
  void WLS(int32_t m, const kn::Matrix& XWY, const kn::SymmetricMatrix& A, kn::SymmetricMatrix& Ainv,
           const kn::ColumnVector& YWY, kn::ColumnVector& beta, kn::ColumnVector& SSE, int16_t* pRank);
  // Generalised inverse of a symmetric matrix by LDL' that drops collinear
  // columns (pivot below 1e-8 of the diagonal); false on a negative pivot.
  bool Invert(int16_t p, const kn::SymmetricMatrix& A, kn::SymmetricMatrix& Ainv, int16_t* pRank);

  // ---- Weights ---------------------------------------------------------------
  // W (gpmWgt), its square-root factor S (W = S'S) and T = S^-1 for the
  // error model of NV_AUTOCORRELATION. |phi| >= 1 under error models 1 and 2
  // raises (the factor sqrt(1 - phi^2) would not be a real number).
  void WLSWgt(kn::Matrix& S, kn::Matrix& T, double phi);
  // XWX = X'MX, XWY = X'My, YWY(1) = y'My, y column 1 of gpmY, with
  // M = diag(u^2 W) (uncorrelated) or D S'S D, D = diag(u), S = gmSqrtW.
  void WLSWPr(int32_t iUnused, const kn::ColumnVector& u, const kn::Matrix& X, kn::SymmetricMatrix& XWX,
              kn::Matrix& XWY, kn::ColumnVector& YWY);
  // Solve from the cross products; SSE(1) = r'Mr from the residuals;
  // "Error: SSE < 0." at or below -1e-6.
  void WlSNew(int32_t m, const kn::Matrix& XWY, const kn::SymmetricMatrix& A, kn::SymmetricMatrix& Ainv,
              const kn::ColumnVector& YWY, kn::ColumnVector& beta, kn::ColumnVector& SSE, int16_t* pRank,
              const kn::ColumnVector& u, const kn::Matrix& X);
  // The SSE rule of WlSNew: a value in (-1e-6, 0) is an exact fit (0); one
  // at or below -1e-6 raises "Error: SSE < 0.".
  static double CheckDirectSSE(double dSSE);
  // phi of the error model: 0 (uncorrelated and unknown models), the
  // estimate from an unweighted k-trendknot fit (1), NV_AUTOCORR_PHI (2).
  double CaculateAutoParamPhi(int16_t k);
  // Lag-one ratio of residuals: sum_{i<n} e_i e_i+1 / sum_{i<n} e_i^2, 0 when
  // the denominator is not positive.
  static double PhiFromResiduals(const kn::ColumnVector& e);

  // ---- Model table, standard errors, residuals -------------------------------
  void Table(bool bTwoGroup, int16_t k, const kn::ColumnVector& pcvKNs, const kn::ColumnVector& pcvSSMin,
             const kn::ColumnVector& pcvParam, int16_t wNGrid, const kn::Matrix& pmSSGrd, knTable& table,
             int32_t iModelSel, double dXShift);
  // -1e30 on arguments out of range or a failed search.
  double FQuantile(int32_t dfn, int32_t dfd, double p);
  double TQuantile(double p, double df);
  double TCumulative(double t, double df);
  // se = sqrt|variance|; negative variance: se < 0, t 0, p 1, false; zero:
  // false, t and p untouched; positive: t = estimate / se and the two-sided
  // p-value, false with p = -1e30 when the t probability is not available.
  bool CoefTTest(double dEstimate, double dVariance, double dDF, double& dSE, double& dT, double& dPValue);
  // Covariance V ((3k+2) square) of segment intercepts, slopes and slope
  // changes from a refit with observations near a trendknot down-weighted;
  // returns UDF and sets the table's GInv count.
  double TrendKnSEs(int16_t k, const kn::ColumnVector& tau, kn::Matrix& V, knTable& table);
  // Down-weight bandwidth of TrendKnSEs for n observations.
  static double SEBandwidth(int32_t n);
  // Fitted values and residuals (row k+1 of pmPred and pmResid), the table's
  // predicted-value and residual arrays and its graph matrix.
  void Resids(int16_t wNKN, int32_t lXRescale, const kn::Matrix& pmSqrtW, const kn::ColumnVector& pcvParam,
              const kn::ColumnVector& pcvKNs, kn::Matrix& pmPred, kn::Matrix& pmResid, knTable& table);

  // ==== Model selection of one cohort (knCalculatorSelection.cpp,
  // knCalculatorPermutation.cpp, knCalculatorJump.cpp, knCalculatorCompRatio.cpp,
  // knCalculatorWBIC.cpp, knCalculatorIntervals.cpp) ==========================
  // How a session selection code chooses the final model.
  enum class SelectionRule : int32_t { kPermutationTest, kCriterion, kDataDependent, kNone };
  struct SelectionMethod {
    SelectionRule eRule = SelectionRule::kNone;
    int32_t iCriterion = 0;      // knTable BICType minimised (kCriterion, kDataDependent: BIC)
    bool bWeightedBIC = false;   // each model gets CalculateWeightedBICR2
    // The model engine's code of the same rule (its codes differ from the
    // session's).
    KNSelectionMethod eEngineCode = KNSelectionMethod::BIC;
  };
  // The one table from the session's NV_MODEL_SELECTION codes.
  static SelectionMethod SelectionMethodOf(int32_t iModelSelection);

  // Fits minK..maxK, selects the final model, computes the intervals and
  // hands the record to the holder (which then owns it). The tracker may be
  // null (no progress, never cancelled).
  void SelMod(knCalcData* pData, knBackgroundProgressTrackerWithBar* pTracker, int32_t iAnalysis,
              int32_t lCohortNumber, knCalcDataHandler* pHolder);
  // Inputs of the final-model selection after the fits of SelMod.
  struct FinalSelectionInput {
    int32_t iModelSelection = 1;  // NV_MODEL_SELECTION
    int16_t wMinK = 0, wMaxK = 0;
    bool bMADWD = false;
    double dMinPPD = 0.0;          // MADWD minimum difference, percentage points
    int16_t wFirstExactFit = -1;   // smallest k with SSE exactly 0; -1 none
    int32_t lNumDataSets = 1;      // P: observed data plus permutations
    double dAlpha = 0.05;          // NV_PERM_OVERALL_ALPHA
    int32_t iPermSeed = 0;         // NV_PERM_SEED
    bool bJumpRun = false;
  };
  // The two steps of one permutation test: permute(k0) makes the permuted
  // data sets from the fit with k0 trendknots, fit(k, sse) fills sse (P
  // entries) with the smallest SSE of every data set for k trendknots.
  struct PermutationSteps {
    std::function<void(int16_t k0)> permute;
    std::function<void(int16_t k, kn::ColumnVector& sse)> fit;
  };
  // Sets the record's best fit from its models (F tests, MADWD results and
  // flags, data-dependent details). cvX: the unshifted x of the
  // data-dependent rule (with gmSqrtW); countUnit is called after each
  // permutation fit; pTracker may be null.
  void SelectFinalModel(knCalcData& data, const FinalSelectionInput& in, const PermutationSteps& steps,
                        const kn::ColumnVector& cvX, knBackgroundProgressTrackerWithBar* pTracker,
                        const std::function<void()>& countUnit);
  // Data-dependent choice between the BIC and the BIC3 candidates.
  void SelectByDeltaBIC(knCalcData& data, int32_t iUnused, int16_t kBIC, int16_t kBIC3, int16_t wMinK,
                        int16_t wMaxK, const kn::ColumnVector& cvX, const kn::Matrix& S);
  // The engine's DeltaBIC rule: (x values, S, coefficients and trendknots of
  // both candidates, kBIC, kBIC3, CMSE of the largest model) -> chosen k,
  // BIC chosen, both deltas, threshold, D value.
  struct DeltaBICDecision {
    int16_t wChosen = 0;
    bool bBICChosen = false;
    double dMeanDelta = 0.0, dBICDelta = 0.0, dBIC3Delta = 0.0, dThreshold = 0.0, dDValue = 0.0;
  };
  using DeltaBICRule = std::function<DeltaBICDecision(
      const kn::ColumnVector& x, const kn::Matrix& S, const kn::ColumnVector& bBIC, const kn::ColumnVector& bBIC3,
      const kn::ColumnVector& tBIC, const kn::ColumnVector& tBIC3, int16_t kBIC, int16_t kBIC3, double dCMSE)>;

  // Permutation tests. p(k) = 2k + 2; dfNum = p(k1) - p(k0), dfDen = n - p(k1).
  double FUpperTail(int32_t dfNum, int32_t dfDen, double f);
  double FTest(int16_t k0, int16_t k1, double dLevel, int32_t P, const kn::ColumnVector& cvNull,
               const kn::ColumnVector& cvAlt, knFTest& test);
  double FTestObs(knFTest& test, int16_t k0, int16_t k1, const kn::ColumnVector& cvNull,
                  const kn::ColumnVector& cvAlt);
  int32_t FTestPerm(const knFTest& test, int32_t d, const kn::ColumnVector& cvNull, const kn::ColumnVector& cvAlt);
  // gpmY = its column 1 followed by P - 1 data sets f + T e*, e* successive
  // shuffles of the weighted residuals of the fit with k0 trendknots.
  void Permute(int16_t k0, const kn::Matrix& T, const kn::Matrix& pmPred, const kn::Matrix& pmResid, int32_t P);
  void Shuffle(kn::ColumnVector& e);
  int16_t GetRandomIndex(int16_t lo, int16_t hi);

  // The grid search through the model engine (with a jump term) and the
  // jump model's residuals: knCalculatorJump.

  // The comparability-ratio results: knCalculatorCompRatio.

  // Weighted BIC: statistic 20 the WBIC, statistic 22 the weight w.
  void CalculateWeightedBICR2(int32_t iModelSelection, knTable& model, int16_t k, bool bTwoGroup, double dSSE);
  void calc_partialR2(kn::ColumnVector& R, const OneDimensionArray<kn::ColumnVector>& x,
                      const OneDimensionArray<kn::ColumnVector>& y, const kn::Matrix& S, const kn::ColumnVector& t);
  void define_BarXiYiZi(kn::Matrix& M, kn::ColumnVector& Y, kn::ColumnVector& Z,
                        const OneDimensionArray<kn::ColumnVector>& x, const OneDimensionArray<kn::ColumnVector>& y,
                        const kn::Matrix& S, double t, double dLower, double dUpper);

  // APC and AAPC intervals by empirical quantiles: knCalculatorIntervals.
  // What the interval dispatch is asked for: the AAPC entry iAAPC of a model
  // (iAAPC >= 0) or its APC intervals (iAAPC = -1), by method code m.
  // The five levels (fractions) in the order NV_AAPC_SIG_LEVEL,
  // NV_PERM_OVERALL_ALPHA, NV_KNOT_SIG_LEVEL, NV_APC_SIG_LEVEL,
  // NV_JUMP_CR_SIG_LEVEL; pResamples is the model's resample store (shared by
  // its calls, released after the model); pGroup1/pGroup2 are set for the
  // comparison model of two cohorts (each group's fitted values). Pointers
  // are borrowed for the call.
  struct IntervalRequest {
    int32_t iAAPC = -1;
    int32_t iMethod = 3;
    int32_t lCohortNumber = 0;
    int32_t iModel = 0;
    double dLevels[5] = {0.05, 0.05, 0.05, 0.05, 0.05};
    const knSession* pSession = nullptr;
    OneDimensionArray<BaseKNRegModel_ModelOutput>* pResamples = nullptr;
    KnDump* pDump = nullptr;
    const kn::ColumnVector* pGroup1 = nullptr;
    const kn::ColumnVector* pGroup2 = nullptr;
  };
  using IntervalDispatch = std::function<void(knTable& model, const IntervalRequest& request)>;

  // Hooks of the selection (null: the model engine's own routines).
  void SetDeltaBICRule(DeltaBICRule rule) { gfnDeltaBICRule = std::move(rule); }
  void SetIntervalDispatch(IntervalDispatch dispatch) { gfnIntervalDispatch = std::move(dispatch); }
  const IntervalDispatch& GetIntervalDispatch() const { return gfnIntervalDispatch; }
  // The x shift of the last SelMod (whole years taken off x).
  int32_t GetXRescale() const { return glXRescale; }
  void SetXRescale(int32_t lXRescale) { glXRescale = lXRescale; }
  // Results dumps (SetUnitTestOutput).
  bool GetUnitTestOutput() const { return gbUnitTest; }
  const KnString& GetUnitTestDir() const { return gsUnitTestDir; }
  const KnString& GetUnitTestSuffix() const { return gsUnitTestSuffix; }
  // The jump and comparability-ratio results of the last search through
  // the model engine (knCalculatorJump).
  const kn::ColumnVector& GetJumpInfo() const { return gcvJumpInfo; }
  const kn::ColumnVector& GetCompRatioInfo() const { return gcvCompRatioInfo; }
  void SetJumpResults(const kn::ColumnVector& cvJump, const kn::ColumnVector& cvCompRatio);

  // The clustering run of a cohort's by-groups on this calculator:
  // knCalculatorClustering (engine/clustering). Its data (SetClusterMatrix,
  // SetAdjGroups): the row names, the data matrix (null before the first
  // SetClusterMatrix) and the adjustment groups.
  const std::vector<KnString>& GetClusterPoints() const { return gvClusterPoints; }
  void SetClusterPoints(std::vector<KnString> vPoints) { gvClusterPoints = std::move(vPoints); }
  const kn::Matrix* GetClusterData() const { return gpmClusterData.get(); }
  void SetClusterData(const kn::Matrix& m) { gpmClusterData = std::make_unique<kn::Matrix>(m); }
  const std::vector<knAdjustVarFormat>& GetAdjGroups() const { return gvAdjGroups; }

  // ---- Members ---------------------------------------------------------------
  std::unique_ptr<StatClass> gpStatClass;
  std::unique_ptr<MTRandomState> gpMTState;
  std::unique_ptr<kn::Matrix> gpmX0;              // n x (2 + G) hinge design, shifted x
  std::unique_ptr<kn::Matrix> gpmWgt;             // W, n x n
  const kn::Matrix* gpmVarCovar = nullptr;        // the cohort's weight matrix (error model 3), not owned
  std::unique_ptr<kn::ColumnVector> gpcvGrid;     // grid locations, shifted x, ascending
  std::unique_ptr<kn::ColumnVector> gpcvNextGrid; // smallest grid index of the next trendknot (1-based)
  std::unique_ptr<kn::SymmetricMatrix> gpsmXWX0;  // X0'WX0
  int16_t gwNObs = 0;                             // n
  kn::SymmetricMatrix gsmBestXWX;  // X'WX of the best model of the last grid search
  int16_t gwMBeta = 2;  // base design columns; also the column of gpmX0 that holds x
  kn::Matrix gmSqrtW;  // S, W = S'S
  double gdJumpPoint = 0.0;  // shifted x
  kn::Matrix gmVarT;         // T'T
  std::unique_ptr<kn::Matrix> gpmX;         // n x 2: 1.0, x
  std::unique_ptr<kn::Matrix> gpmY;         // n x m responses (model scale)
  std::unique_ptr<kn::ColumnVector> gpcvWgt;  // n weights
  std::unique_ptr<kn::Matrix> gpmSE;        // n x 1 standard errors

  // ==== Pairwise comparison of two cohorts =================================
  // The pairwise comparison of two cohorts (stacked data, joint models, the
  // comparison tests): knCalculatorTwoGroup. Its state, which only it
  // and the set-up of the calculator touch.
  knCalculatorPairState& Pair() { return pair_; }
  const knCalculatorPairState& Pair() const { return pair_; }

  // ==== Hudson's method, partition tables, selection with early stopping,
  // age regroupings (knCalculatorPartitions.cpp, knCalculatorHudson.cpp,
  // knCalculatorSelModESR.cpp, knCalculatorRegroupings.cpp) =================
  // C(n, K): 1 for K <= 0, 0 for K > n; a count beyond 64 bits raises.
  static int64_t Combinations(int16_t n, int16_t K);
  // Cut vectors J (K ascending observation numbers, J_i the last observation
  // of segment i): J_1 >= first, J_(i+1) - J_i >= minStep, J_K <= n - first,
  // first = max(NV_MIN_OBS_END + 1, 2), minStep = max(NV_MIN_OBS_BETWEEN, 2).
  // A middle segment shorter than NV_MIN_OBS_BETWEEN + 2 is admissible only
  // with trendknots on its neighbouring observations (Hudsons). The first
  // configuration is J_i = first + (i - 1) minStep.
  void FirstCut(int16_t K, kn::ColumnVector& J);
  // Advances J to the next configuration in lexicographic order; false when
  // there is none (at once for K = 0).
  bool IncrementGrid(int16_t K, kn::ColumnVector& J);
  // Number of configurations IncrementGrid visits from the first one.
  int64_t CountConfigurations(int16_t K);
  // Every range's weighted line from response column 1 (SSE below 1e-6
  // becomes 0).
  void Partitions(knUpperTriangularMatrix& table);
  // Refits mBeta and mSSE of every range for data set d (column d when
  // d <= 1, else column 2) with the stored inverses.
  void PartitionSSEs(knUpperTriangularMatrix& table, int32_t d);
  // Row K of the Q table (nothing for K < 1).
  void PrecomputeQ(int16_t K, const knUpperTriangularMatrix& table, knQMatrix& Q);
  // pcvSSMin(d) = the smallest sum of segment SSEs over configurations whose
  // adjacent lines all meet inside their gaps (x_Ji <= xi < x_(Ji+1)).
  void Type1SSmin(int16_t K, const knUpperTriangularMatrix& table, int32_t d, kn::ColumnVector& pcvSSMin);
  // Grid search of data set d (response column 2) for Hudson's path: only
  // pcvSSMin(d) is lowered; pcvParam becomes zeros; wUnused, pcvKNs and
  // pmSSGrd are not used.
  void GridSearchForHudsons(int16_t wUnused, int32_t d, int16_t wNKN, kn::ColumnVector& pcvKNs,
                            kn::ColumnVector& pcvParam, kn::ColumnVector& pcvSSMin, int16_t wNGrid,
                            kn::Matrix& pmSSGrd, KnProgressInterface* pProgress);
  // The same minimum by the plain recursive enumeration (one WLS a
  // placement); kept as the reference of GridSearchForHudsons.
  void GridSearchForHudsonsReference(int32_t d, int16_t wNKN, kn::ColumnVector& pcvSSMin, int16_t wNGrid,
                                     KnProgressInterface* pProgress);
  // Continuous trendknots: lowers pcvSSMin(d) (ties update); for d = 1 a
  // strictly better fit also replaces pcvKNs and pcvParam. After the cuts,
  // the placements of Q row K that no cut represents are fitted directly
  // from the table's responses (ties keep the earlier fit).
  void Hudsons(int32_t d, int16_t K, const knUpperTriangularMatrix& table, const knQMatrix& Q,
               kn::ColumnVector& pcvKNs, kn::ColumnVector& pcvParam, kn::ColumnVector& pcvSSMin);
  // The same by the plain enumeration (every join-type combination solved
  // with AdjustBetas on the Q record's matrices); kept as the reference of
  // Hudsons.
  void HudsonsReference(int32_t d, int16_t K, const knUpperTriangularMatrix& table, const knQMatrix& Q,
                        kn::ColumnVector& pcvKNs, kn::ColumnVector& pcvParam, kn::ColumnVector& pcvSSMin);
  // The rise of the weighted SSE when the joins i with t_i >= 2 are forced
  // onto x*_i; writes the correction S Cr' w (theta' = theta - correction).
  // S: block-diagonal (2K + 2); C, D_Q: the Q record's matrices.
  static double AdjustBetas(const kn::Matrix& S, const kn::Matrix& C, const kn::Matrix& DQ,
                            const kn::ColumnVector& theta, kn::ColumnVector& correction,
                            const kn::ColumnVector& xStar, const std::vector<int32_t>& t, int16_t K);
  // Selection driver of Hudson's method with early-stopping permutation
  // tests. The tracker may be null.
  void SelModESR(knCalcData* pData, knBackgroundProgressTrackerWithBar* pTracker, int32_t iAnalysis,
                 int32_t lCohortNumber, knCalcDataHandler* pHolder);
  // The seed of SelModESR's permutation tests: NV_PERM_SEED, or 7160 + the
  // analysis index (16-bit) when that is 0.
  static int32_t EarlyStoppingSeed(int32_t iPermSeed, int32_t iAnalysis);
  // SelModESR's permutation tests fit their permuted data sets in blocks,
  // one multi-response grid search per model and block (false: one data set
  // per search, the reference the blocks reproduce bit for bit; default
  // true).
  void SetBatchPermutations(bool bOn) { gbBatchPermutations = bOn; }
  // The searches of the permuted data sets (the blocks of Hudson's path and
  // the grid-search path's permutation test) skip the placements whose exact
  // bound shows they cannot lower a data set's minimum (the same minima bit
  // for bit; searches too small to repay the bound are swept whole). Off:
  // every placement (bench/gridprune_bench.cpp compares the two); default
  // true.
  void SetPruneSearch(bool bOn) { gbPruneSearch = bOn; }
  bool PruneSearch() const { return gbPruneSearch; }
  // Hudsons skips every cut of a run of cuts with the same first trendknots
  // when a lower bound of their segments' SSEs shows they cannot lower the
  // minimum (the same results bit for bit). Off: every cut is looked at
  // (the reference of the tests and bench/hudson_bench.cpp); default true.
  void SetPruneHudsonCuts(bool bOn) { gbPruneHudsonCuts = bOn; }
  // Fits every custom regrouping of the base cohort as a cohort of its own
  // and labels the records. The validator checks one regrouping's rates.
  void ProcessAgeRegroupings(knCalcData* pTemplate, knBackgroundProgressTrackerWithBar* pTracker,
                             knCalcDataHandler* pHolder, int32_t iAnalysis, int32_t iBase,
                             KnVector<KnVector<KnVector<double>>> vData, knAgeGroupValidator& validator);
  // Configurations Hudsons examined in full (not pruned by the
  // unconstrained SSE), summed over its calls; for the benchmark.
  int64_t GetHudsonConfigurations() const { return glHudsonConfigurations; }
  void ResetHudsonConfigurations() { glHudsonConfigurations = 0; }
  // Cuts whose segments Hudsons looked up (not skipped by the bound of
  // SetPruneHudsonCuts), summed over its calls; for the benchmark.
  int64_t GetHudsonCutsVisited() const { return glHudsonCutsVisited; }

 private:
  knCalcHandler* gpCalcHandler = nullptr;      // GetCalcHandler, not owned
  bool gbBatchPermutations = true;             // SetBatchPermutations
  bool gbPruneSearch = true;                   // SetPruneSearch
  bool gbPruneHudsonCuts = true;               // SetPruneHudsonCuts
  int64_t glHudsonConfigurations = 0;          // GetHudsonConfigurations
  int64_t glHudsonCutsVisited = 0;             // GetHudsonCutsVisited
  DeltaBICRule gfnDeltaBICRule;                // SetDeltaBICRule
  IntervalDispatch gfnIntervalDispatch;        // SetIntervalDispatch
  int32_t glXRescale = 0;                      // GetXRescale
  bool gbUnitTest = false;                     // SetUnitTestOutput
  KnString gsUnitTestDir;
  KnString gsUnitTestSuffix;
  kn::ColumnVector gcvJumpInfo;                // SetJumpResults
  kn::ColumnVector gcvCompRatioInfo;
  std::vector<KnString> gvClusterPoints;       // cluster run: row names
  std::unique_ptr<kn::Matrix> gpmClusterData;  // cluster run: data matrix
  std::vector<knAdjustVarFormat> gvAdjGroups;  // cluster run: SetAdjGroups
  knCalculatorPairState pair_;
  struct SearchState;
  // Members no caller outside the fitter needs.
  // Inverse of a general 1 x 1 or 2 x 2 matrix by the adjugate; larger
  // sizes by LU; an empty matrix does nothing.
  void Invert2by2(const kn::Matrix& A, kn::Matrix& Ainv);
  // TrendKnSEs for a comparison model with gwMBeta base columns.
  double TrendKnSEsComp(int16_t k, const kn::ColumnVector& tau, kn::Matrix& V, knTable& table);
  // The DeltaBIC rule's choice between two criterion values of one model.
  double DeltaBICCriterion(const knTable& model, double dFirst, double dSecond, const kn::ColumnVector& cvX,
                           const kn::Matrix& S);
  // Two F statistics closer than the permutation test's tolerance.
  static bool IsEqual(double a, double b);
  // The approximate partial R-squared of the weighted BIC.
  void calc_ApproxR2(kn::ColumnVector& R, const OneDimensionArray<kn::ColumnVector>& x,
                     const OneDimensionArray<kn::ColumnVector>& y, const kn::Matrix& S, const kn::ColumnVector& t,
                     knTable& model);
  int32_t ErrorModel() const;
  // The set-up both forms of the grid search share: checks the number of
  // trendknots and of response columns, sizes the outputs (SSEs kNoFitSSE),
  // forms XWY, YWY and yMean by PreCalcXWYCentred and starts gsmBestXWX
  // with the base columns' block of X0'WX0.
  void GridSearchSetUp(int32_t lNY, int16_t wNKN, kn::ColumnVector& pcvKNs, kn::ColumnVector& pcvParam,
                       kn::ColumnVector& pcvSSMin, int16_t wNGrid, kn::Matrix& pmSSGrd, kn::Matrix& XWY,
                       kn::ColumnVector& YWY, kn::ColumnVector& yMean);
  // The best placement of a one-column search (1-based columns of gpmX0)
  // with its coefficients on the centred scale and its SSE from the cross
  // products: returns the SSE the search reports, e'Me from the residuals
  // e = yc_1 - X beta (the cross products lose digits where the trend is
  // strong against the errors), or 0 when the cross products found an exact
  // fit (crossSSE 0, the rule of WLS); moves beta_1 to the intercept of the
  // data (+ ybar_1).
  double GridSearchWinner(const std::vector<int32_t>& cols, double yMean, double crossSSE,
                          kn::ColumnVector& beta) const;
  // The trendknots and segment coefficients of the best placement (raises
  // a notification when a placement column is not a grid point).
  void GridSearchResults(int16_t wNKN, const std::vector<int32_t>& viBestCols, const kn::ColumnVector& cvBeta,
                         kn::ColumnVector& pcvKNs, kn::ColumnVector& pcvParam);
  // The plain enumeration: levels 0..8, one WLS per placement.
  void Search(SearchState& st, int16_t wLevel, int16_t wFirst);
  // One permutation test of SelModESR, k0 against k1 (data set 1 the
  // observed data, then one permuted data set after another, stopping where
  // the early-stopping table decides): fills cvNull(d), cvAlt(d) and the
  // record's observed statistic; returns the number of data sets fitted, 0
  // when a cancel interrupted the test. Blocked: the data sets of a block
  // drawn in the same order, searched together, then finished one by one.
  struct EarlyStoppingWork {
    const kn::Matrix* pT = nullptr;       // the weighting step's T (residuals to the data scale)
    const kn::Matrix* pPred = nullptr;    // fitted values, row k + 1 for k trendknots
    const kn::Matrix* pResid = nullptr;   // residuals, row k + 1 for k trendknots
    knUpperTriangularMatrix* pTable = nullptr;  // partition table, refitted per data set
    const knQMatrix* pQ = nullptr;
    int16_t wNGrid = 0;
    int32_t lNumDataSets = 0;                   // P, observed data included
    const EarlyStopper* pStopper = nullptr;     // null: every data set is fitted
    kn::ColumnVector* pKNs = nullptr;
    kn::ColumnVector* pParam = nullptr;
    kn::Matrix* pSSGrd = nullptr;
    KnProgressInterface* pSearchProgress = nullptr;  // handed to every search
    std::function<bool()> cancelPending;
    // Called after each data set with the data sets done (1, or 1 and the
    // ones a stop skips).
    std::function<void(int32_t)> advance;
  };
  int32_t EarlyStoppingTestBlocked(const EarlyStoppingWork& w, int16_t k0, int16_t k1, kn::ColumnVector& cvNull,
                                   kn::ColumnVector& cvAlt, knFTest& test);
  int32_t EarlyStoppingTestOneByOne(const EarlyStoppingWork& w, int16_t k0, int16_t k1, kn::ColumnVector& cvNull,
                                    kn::ColumnVector& cvAlt, knFTest& test);
  // GridSearchForHudsons for m response columns at once: XWY the nc x m
  // cross products (row-major, nc = 2 + wNGrid), YWY their m sums of
  // squares; ssMin[j] = the smallest SSE of column j (kNoFitSSE when none).
  // Y, when given, holds columns 1..m-1 of the responses (column j at
  // Y[(j - 1) n]): their minima are searched with the pruned kernel.
  void GridSearchForHudsonsColumns(int16_t wNKN, int32_t m, const double* XWY, const double* YWY,
                                   kn::ColumnVector& pcvParam, int16_t wNGrid, KnProgressInterface* pProgress,
                                   double* ssMin, const double* Y = nullptr);
  // What Hudson's refinement of one permuted data set of a block gives.
  struct RefinedDataSet {
    double ssNull = 0.0, ssAlt = 0.0;  // the smallest SSE under k0 and under k1
    int64_t configurations = 0;        // Hudsons' count for the data set
    std::exception_ptr error;          // raised by the refits, if any
  };
  // The partition refits and Hudsons of data sets begin..end-1 of the block
  // that starts with data set first (the j-th: Yb column j, grid minima
  // ss0[j + 1] and ss1[j + 1]), one a piece on the calling thread's board;
  // results in refined[j].
  void RefineBlock(const EarlyStoppingWork& w, int16_t k0, int16_t k1, int32_t first, int32_t begin, int32_t end,
                   const double* Yb, const double* ss0, const double* ss1,
                   std::vector<RefinedDataSet>& refined) const;
  // PartitionSSEs from the n responses y (d names the data set in errors).
  // Reads only the cohort's x values and weights: safe on several threads
  // with different tables.
  void PartitionSSEsOf(knUpperTriangularMatrix& table, const double* y, int32_t d) const;
  // Hudsons, adding the configurations it examines in full to
  // *configurations instead of glHudsonConfigurations. Reads only the
  // cohort and the session: safe on several threads with different
  // tables and SSE vectors for d > 1. *cutsVisited, when given, counts the
  // cuts whose segments were looked up.
  void HudsonsCounted(int32_t d, int16_t K, const knUpperTriangularMatrix& table, const knQMatrix& Q,
                      kn::ColumnVector& pcvKNs, kn::ColumnVector& pcvParam, kn::ColumnVector& pcvSSMin,
                      int64_t* configurations, int64_t* cutsVisited = nullptr) const;

  std::unique_ptr<knCalcHandler> ownedHandler_;  // made by SetSession
  const knSession* session_ = nullptr;           // the handler's session, not owned
  // Settings(): the options of session_ as of revision settingsRevision_
  // (0: not read); settingsMutex_ guards a new reading.
  mutable knFitSettings settings_;
  mutable std::atomic<uint64_t> settingsRevision_{0};
  mutable std::mutex settingsMutex_;
  knGridSearchKernel searchKernel_;              // work buffers of GridSearch, kept between searches
  // The shared set-up of the Hudson grid searches (GridSearchForHudsons and
  // its several-column form): input of the search kernel without responses.
  knGridSearchInput HudsonSearchInput(int32_t K, int16_t wNGrid, KnProgressInterface* pProgress);
  // Work buffers of GridSearchForHudsons, kept between data sets.
  kn::Matrix hudsonXWY_;
  kn::ColumnVector hudsonYWY_;
  std::vector<double> hudsonXWX_;
  std::vector<int32_t> hudsonNext_;
};
