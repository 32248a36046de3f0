#pragma once
// knFitSettings: the session options the fitter reads (the selection of one
// cohort, its model tables, residuals and intervals, Hudson's method, the
// pair comparison and its group fits, the clustering run), read from a
// session in one place, and the fitter's rules on them (how many trendknots a
// cohort of n observations fits). A plain value: copy it freely; any thread
// may read a copy.

#include <cstdint>

class knSession;

struct knFitSettings {
  int32_t iModelSelection = 1;       // NV_MODEL_SELECTION
  int16_t wMinK = 0;                 // NV_MIN_KNOTS
  int16_t wMaxK = 0;                 // NV_MAX_KNOTS, before MaxKnotsFor
  int16_t wMinObsEnd = 0;            // NV_MIN_OBS_END (E)
  int32_t lMinObsBetween = 0;        // NV_MIN_OBS_BETWEEN (B)
  int16_t wGridPointsBetween = 0;    // NV_GRID_POINTS_BETWEEN
  int32_t iNumPermutations = 0;      // NV_NUM_PERMUTATIONS
  int32_t lNumDataSets = 1;          // iNumPermutations + 1 (observed data included), at least 1
  double dAlpha = 0.05;              // NV_PERM_OVERALL_ALPHA
  int32_t iPermSeed = 0;             // NV_PERM_SEED
  int32_t iPermPValueMethod = 0;     // NV_PERM_PVALUE_METHOD
  int32_t iErrorModel = 0;           // NV_AUTOCORRELATION
  double dPhi = 0.0;                 // NV_AUTOCORR_PHI
  bool bLogModel = false;            // NV_LOG_MODEL
  int32_t iCIMethod = 0;             // NV_CI_METHOD
  bool bEmpQFinalModelOnly = false;  // NV_EMPQ_FINAL_MODEL_ONLY
  bool bMADWD = false;               // NV_MADWD
  double dMinPPD = 0.0;              // NV_MADWD_MIN_PPD
  bool bHasExcludedPoints = false;   // NV_HAS_EXCLUDED_POINTS
  double dJumpLocation = 0.0;        // NV_JUMP_LOCATION (unshifted x)
  bool bVaryingObs = false;          // NV_VARYING_OBS
  int32_t iUnevenObsAction = 0;      // NV_UNEVEN_OBS_ACTION
  double dKnotSigLevel = 0.05;       // NV_KNOT_SIG_LEVEL
  double dAPCSigLevel = 0.05;        // NV_APC_SIG_LEVEL
  double dAAPCSigLevel = 0.05;       // NV_AAPC_SIG_LEVEL
  double dJumpCRSigLevel = 0.05;     // NV_JUMP_CR_SIG_LEVEL
  double dComparabilityRatio = 0.0;  // NV_COMPARABILITY_RATIO
  double dCRVariance = 0.0;          // NV_CR_VARIANCE
  int32_t lPairwiseDataSets = 1;     // NV_PAIRWISE_PERMUTATIONS + 1, at least 1
  double dPairwiseAlpha = 0.05;      // NV_PAIRWISE_ALPHA
  int32_t iComparisonType = 0;       // NV_COMPARISON_TYPE (1: identical, else parallel)
  int32_t iJumpCRModel = 0;          // NV_JUMP_CR_MODEL
  int32_t iDelayMode = 0;            // NV_DELAY_MODE (2: cohorts in delay pairs)
  int32_t iHeteroscedasticity = 0;   // NV_HETEROSCEDASTICITY
  int32_t iFitMethod = 0;            // NV_FIT_METHOD
  int32_t iClusterSelection = 0;     // NV_CLUSTER_SELECTION
  int32_t iClusterOrder = 0;         // NV_CLUSTER_ORDER (0: ordered)
  int32_t lNumClusters = 0;          // NV_NUM_CLUSTERS
  double dClusterEta = 0.0;          // NV_CLUSTER_ETA
  bool bClusterMADWD = false;        // NV_CLUSTER_MADWD

  static knFitSettings FromSession(const knSession& s);

  // The largest number of trendknots to fit for a cohort of n observations
  // (after excluded points): with bVaryingObs set, action 1 lowers wMaxK
  // while n observations do not allow it (ObservationsForTrendknots), never
  // below wMinK, and action 0 takes the default estimate for n
  // (EstimatedMaxTrendknots); otherwise wMaxK.
  int16_t MaxKnotsFor(int32_t n) const;
  bool EmpiricalQuantileIntervals() const;
  // The cohort that analysis index a belongs to, by the jump / comparability
  // ratio layout (iJumpCRModel) and the delay pairs (iDelayMode).
  int32_t CohortOfAnalysis(int32_t a) const;
};
