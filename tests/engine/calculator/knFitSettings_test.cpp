/*
 * Checks how the fit settings are derived from a session and how they limit the number of knots
 * for a cohort. The first test fills a session, converts it with FromSession and compares the
 * resulting fields, then repeats this with negative permutation counts. The second sets the fields
 * directly, without a session, and varies the cohort size n under each uneven-observation choice.
 */
#include "engine/calculator/knFitSettings.h"

#include <gtest/gtest.h>

#include "session/knSession.h"
#include "session/knSessionTools.h"

namespace {

TEST(knFitSettings, ReadsTheSessionOptionsOnce) {
  knSession s;
  s.SetInt(knSession::NV_MODEL_SELECTION, knSession::SEL_BIC3);
  s.SetInt(knSession::NV_MIN_KNOTS, 1);
  s.SetInt(knSession::NV_MAX_KNOTS, 4);
  s.SetInt(knSession::NV_MIN_OBS_END, 3);
  s.SetInt(knSession::NV_MIN_OBS_BETWEEN, 5);
  s.SetInt(knSession::NV_GRID_POINTS_BETWEEN, 2);
  s.SetInt(knSession::NV_NUM_PERMUTATIONS, 99);
  s.SetInt(knSession::NV_PAIRWISE_PERMUTATIONS, 49);
  s.SetDouble(knSession::NV_PERM_OVERALL_ALPHA, 0.01);
  s.SetInt(knSession::NV_PERM_SEED, 123);
  s.SetInt(knSession::NV_AUTOCORRELATION, 2);
  s.SetDouble(knSession::NV_AUTOCORR_PHI, 0.3);
  s.SetBool(knSession::NV_LOG_MODEL, true);
  s.SetInt(knSession::NV_CI_METHOD, knSession::CI_EMPIRICAL_QUANTILE);
  s.SetDouble(knSession::NV_JUMP_LOCATION, 2004.5);
  const knFitSettings f = knFitSettings::FromSession(s);
  EXPECT_EQ(f.iModelSelection, knSession::SEL_BIC3);
  EXPECT_EQ(f.wMinK, 1);
  EXPECT_EQ(f.wMaxK, 4);
  EXPECT_EQ(f.wMinObsEnd, 3);
  EXPECT_EQ(f.lMinObsBetween, 5);
  EXPECT_EQ(f.wGridPointsBetween, 2);
  // The observed data set counts as one more than the permutations: 99 gives 100 here, and 49
  // pairwise gives 50 below.
  EXPECT_EQ(f.lNumDataSets, 100);
  EXPECT_EQ(f.lPairwiseDataSets, 50);
  EXPECT_EQ(f.dAlpha, 0.01);
  EXPECT_EQ(f.iPermSeed, 123);
  EXPECT_EQ(f.iErrorModel, 2);
  EXPECT_EQ(f.dPhi, 0.3);
  EXPECT_TRUE(f.bLogModel);
  EXPECT_TRUE(f.EmpiricalQuantileIntervals());
  EXPECT_EQ(f.dJumpLocation, 2004.5);

  // A negative permutation count still leaves the observed data set.
  s.SetInt(knSession::NV_NUM_PERMUTATIONS, -5);
  s.SetInt(knSession::NV_PAIRWISE_PERMUTATIONS, -5);
  const knFitSettings g = knFitSettings::FromSession(s);
  // The raw count stays as set; only the derived data set counts are held at 1 or more.
  EXPECT_EQ(g.iNumPermutations, -5);
  EXPECT_EQ(g.lNumDataSets, 1);
  EXPECT_EQ(g.lPairwiseDataSets, 1);
}

// The maximum per cohort size by the uneven-observation choice, against a
// brute force of the observation rule.
TEST(knFitSettings, MaxKnotsForACohortFollowsTheUnevenObservationChoice) {
  knFitSettings f;
  f.wMinK = 1;
  f.wMaxK = 5;
  f.wMinObsEnd = 2;
  f.lMinObsBetween = 2;
  // bVaryingObs is not set before this loop, which therefore relies on its default: the maximum
  // stays at wMaxK even for n 0.
  for (int32_t n = 0; n <= 40; ++n) EXPECT_EQ(f.MaxKnotsFor(n), 5) << "fixed observations, n " << n;
  f.bVaryingObs = true;
  f.iUnevenObsAction = 1;
  for (int32_t n = 0; n <= 40; ++n) {
    int16_t expected = 1;  // never below the smallest number fitted
    // k knots need k observations of their own, 2 in each of the k - 1 gaps and 2 at each end. So
    // 2, 3, 4 and 5 knots need n of at least 8, 11, 14 and 17, and n 13 gives 3.
    for (int16_t k = 2; k <= 5; ++k)
      if ((k - 1) * 2 + k + 4 <= n) expected = k;
    EXPECT_EQ(f.MaxKnotsFor(n), expected) << "n " << n;
  }
  f.iUnevenObsAction = 0;
  // The expected value is the helper's estimate as it stands, with no limit to wMinK or wMaxK
  // applied here.
  for (int32_t n : {5, 12, 22, 47}) EXPECT_EQ(f.MaxKnotsFor(n), GetEstimatedMaxKNs(static_cast<int16_t>(n), false));
  f.iUnevenObsAction = 2;
  // Choice 2 ignores the cohort size: 3 observations still give wMaxK, where choice 1 gives 1.
  EXPECT_EQ(f.MaxKnotsFor(3), 5);
}

}  // namespace
