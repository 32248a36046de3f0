/*
 * Copies the fitter's options out of a session into a plain value and answers questions that
 * depend on several of them at once. FromSession runs first and does all the session reads. The
 * later queries use only the copied fields and their argument, so a change to the session shows up
 * only after another FromSession call.
 */
#include "engine/calculator/knFitSettings.h"

#include "session/knSession.h"
#include "session/knSessionTools.h"

knFitSettings knFitSettings::FromSession(const knSession& s) {
  knFitSettings f;
  f.iModelSelection = s.GetInt(knSession::NV_MODEL_SELECTION);
  // The int16_t fields are narrowed by a plain cast, so their session values must fit in 16 bits.
  f.wMinK = static_cast<int16_t>(s.GetInt(knSession::NV_MIN_KNOTS));
  f.wMaxK = static_cast<int16_t>(s.GetInt(knSession::NV_MAX_KNOTS));
  f.wMinObsEnd = static_cast<int16_t>(s.GetInt(knSession::NV_MIN_OBS_END));
  f.lMinObsBetween = s.GetInt(knSession::NV_MIN_OBS_BETWEEN);
  f.wGridPointsBetween = static_cast<int16_t>(s.GetInt(knSession::NV_GRID_POINTS_BETWEEN));
  f.iNumPermutations = s.GetInt(knSession::NV_NUM_PERMUTATIONS);
  f.lNumDataSets = f.iNumPermutations + 1;
  // The observed data counts as one data set: 999 permutations give 1000. A count of -5 would give
  // -4 and is raised to 1, while iNumPermutations keeps the value as read.
  if (f.lNumDataSets < 1) f.lNumDataSets = 1;
  f.dAlpha = s.GetDouble(knSession::NV_PERM_OVERALL_ALPHA);
  f.iPermSeed = s.GetInt(knSession::NV_PERM_SEED);
  f.iPermPValueMethod = s.GetInt(knSession::NV_PERM_PVALUE_METHOD);
  f.iErrorModel = s.GetInt(knSession::NV_AUTOCORRELATION);
  f.dPhi = s.GetDouble(knSession::NV_AUTOCORR_PHI);
  f.bLogModel = s.GetBool(knSession::NV_LOG_MODEL);
  f.iCIMethod = s.GetInt(knSession::NV_CI_METHOD);
  f.bEmpQFinalModelOnly = s.GetBool(knSession::NV_EMPQ_FINAL_MODEL_ONLY);
  f.bMADWD = s.GetBool(knSession::NV_MADWD);
  f.dMinPPD = s.GetDouble(knSession::NV_MADWD_MIN_PPD);
  f.bHasExcludedPoints = s.GetBool(knSession::NV_HAS_EXCLUDED_POINTS);
  f.dJumpLocation = s.GetDouble(knSession::NV_JUMP_LOCATION);
  f.bVaryingObs = s.GetBool(knSession::NV_VARYING_OBS);
  f.iUnevenObsAction = s.GetInt(knSession::NV_UNEVEN_OBS_ACTION);
  f.dKnotSigLevel = s.GetDouble(knSession::NV_KNOT_SIG_LEVEL);
  f.dAPCSigLevel = s.GetDouble(knSession::NV_APC_SIG_LEVEL);
  f.dAAPCSigLevel = s.GetDouble(knSession::NV_AAPC_SIG_LEVEL);
  f.dJumpCRSigLevel = s.GetDouble(knSession::NV_JUMP_CR_SIG_LEVEL);
  f.dComparabilityRatio = s.GetDouble(knSession::NV_COMPARABILITY_RATIO);
  f.dCRVariance = s.GetDouble(knSession::NV_CR_VARIANCE);
  // Same rule as lNumDataSets, but the count before the increment is not kept.
  f.lPairwiseDataSets = s.GetInt(knSession::NV_PAIRWISE_PERMUTATIONS) + 1;
  if (f.lPairwiseDataSets < 1) f.lPairwiseDataSets = 1;
  f.dPairwiseAlpha = s.GetDouble(knSession::NV_PAIRWISE_ALPHA);
  f.iComparisonType = s.GetInt(knSession::NV_COMPARISON_TYPE);
  f.iJumpCRModel = s.GetInt(knSession::NV_JUMP_CR_MODEL);
  f.iDelayMode = s.GetInt(knSession::NV_DELAY_MODE);
  f.iHeteroscedasticity = s.GetInt(knSession::NV_HETEROSCEDASTICITY);
  f.iFitMethod = s.GetInt(knSession::NV_FIT_METHOD);
  f.iClusterSelection = s.GetInt(knSession::NV_CLUSTER_SELECTION);
  f.iClusterOrder = s.GetInt(knSession::NV_CLUSTER_ORDER);
  f.lNumClusters = s.GetInt(knSession::NV_NUM_CLUSTERS);
  f.dClusterEta = s.GetDouble(knSession::NV_CLUSTER_ETA);
  f.bClusterMADWD = s.GetBool(knSession::NV_CLUSTER_MADWD);
  return f;
}

int16_t knFitSettings::MaxKnotsFor(int32_t n) const {
  // Tested first, so iUnevenObsAction has no effect unless bVaryingObs is set.
  if (!bVaryingObs) return wMaxK;
  if (iUnevenObsAction == 1)
    return static_cast<int16_t>(LargestTrendknotsThatFit(n, wMaxK, wMinK, wMinObsEnd, lMinObsBetween));
  // The estimate depends on n alone: neither wMinK nor wMaxK limits it here.
  if (iUnevenObsAction == 0) return EstimatedMaxTrendknots(n);
  return wMaxK;
}

int32_t knFitSettings::CohortOfAnalysis(int32_t a) const {
  const bool delayPairs = iDelayMode == 2;
  // Integer division groups consecutive indices, three to a cohort or six with delay pairs: a = 7
  // gives cohort 2, or 1 with pairs.
  if (iJumpCRModel == 6) return delayPairs ? a / 6 : a / 3;
  // Models 3 to 5 use two indices per cohort, and delay pairs halve the result again: a = 5 gives
  // c = 2, then cohort 1.
  const int32_t c = (iJumpCRModel == 3 || iJumpCRModel == 4 || iJumpCRModel == 5) ? a / 2 : a;
  return delayPairs ? c / 2 : c;
}

// Looks at the interval method only; bEmpQFinalModelOnly does not change the answer.
bool knFitSettings::EmpiricalQuantileIntervals() const { return iCIMethod == knSession::CI_EMPIRICAL_QUANTILE; }
