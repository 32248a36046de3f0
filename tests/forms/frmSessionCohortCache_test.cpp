/*
 * Changes files and settings under an open session form and reads the cohort cache's hit and miss
 * counters to see whether the input was read again. The form tests go through OnHetErrorsChange,
 * which leaves its answer in the form's cohort manager, where the cohort counts and errors are
 * compared. A repeated call with nothing changed must be a hit, while new file content, a deleted
 * by-variable or another header setting must each cost one miss. The last test asks for keys
 * directly, without a form.
 */
#include "forms/frmSessionCohortCache.h"

#include <gtest/gtest.h>

#include <string>

#include "forms/frmSession.h"
#include "frmSessionFixture.h"
#include "input/knCohortManager.h"

namespace {

using tkforms::S;
using CacheTest = tkforms::SessionFormTest;

TEST_F(CacheTest, ErrorModelSwitchesReadTheInputOnce) {
  frmSession& form = OpenRates(2, 10);
  // A cohort with a bad year, so the cached answer carries messages.
  tktest::WriteFileBytes(data_, tkforms::RatesCsv(2, 10) + "3,2000,1.5,0.1\n3,20x1,1.5,0.1\n");
  frmSessionControls& c = form.Controls();
  c.errorModel.selected = 2;
  form.InputFilePage().OnHetErrorsChange();
  const frmSessionCohortCache& cache = form.GetCohortCache();
  // Taken after the first switch, which has to read the changed file; from here on the number must
  // stay the same.
  const int32_t misses = cache.GetMisses();
  ASSERT_NE(form.GetCohortManager(), nullptr);
  const int32_t cohorts = form.GetCohortManager()->GetNumCohorts();
  const uint32_t errors = form.GetCohortManager()->GetCohortsWithErrorsVector().GetNumElements();
  const std::string message = errors > 0 ? form.GetCohortManager()->GetCohortsWithErrorsVector()[0]
                                                   .GetErrorMessage(0)
                                                   .GetCString()
                                         : "";
  EXPECT_EQ(cohorts, 3);
  EXPECT_EQ(errors, 1u);
  const int32_t counted = form.GetSession().GetNumObservationsThisCohort(1);
  // Wiped on purpose: the equal count at the end can then only come from the cached answer putting
  // the session's counts back.
  form.GetSession().ClearCohortNumObservations();

  c.errorModel.selected = 0;
  form.InputFilePage().OnHetErrorsChange();
  EXPECT_EQ(cache.GetMisses(), misses);
  EXPECT_EQ(cache.GetHits(), 1);
  EXPECT_EQ(form.GetCohortManager()->GetNumCohorts(), cohorts);
  ASSERT_EQ(form.GetCohortManager()->GetCohortsWithErrorsVector().GetNumElements(), errors);
  EXPECT_EQ(std::string(form.GetCohortManager()->GetCohortsWithErrorsVector()[0].GetErrorMessage(0).GetCString()),
            message);
  EXPECT_FALSE(form.GetCohortManager()->GetCreationSuccessful());
  // The session's per-cohort counts are those reading left.
  EXPECT_EQ(form.GetSession().GetNumObservationsThisCohort(1), counted);
}

TEST_F(CacheTest, ChangedFileOrSettingsReadAgain) {
  frmSession& form = OpenRates(2, 10);
  frmSessionControls& c = form.Controls();
  form.InputFilePage().OnHetErrorsChange();
  const frmSessionCohortCache& cache = form.GetCohortCache();
  int32_t misses = cache.GetMisses();
  EXPECT_EQ(form.GetCohortManager()->GetNumCohorts(), 2);
  // Another file content (and size).
  tktest::WriteFileBytes(data_, tkforms::RatesCsv(1, 10));
  form.InputFilePage().OnHetErrorsChange();
  // The increment raises the expected number and compares in one step, so a change must cause
  // exactly one new reading, neither none nor two.
  EXPECT_EQ(cache.GetMisses(), ++misses);
  EXPECT_EQ(form.GetCohortManager()->GetNumCohorts(), 1);
  // Another setting the cohorts depend on.
  form.GetSession().DeleteByVar(0);
  form.InputFilePage().OnHetErrorsChange();
  EXPECT_EQ(cache.GetMisses(), ++misses);
  c.columnHeaders.checked = false;
  form.InputFilePage().OnHetErrorsChange();
  EXPECT_EQ(cache.GetMisses(), ++misses);
  form.InputFilePage().OnHetErrorsChange();
  EXPECT_EQ(cache.GetMisses(), misses);
}

// A file that cannot be found and an empty file name both give an empty key, not one made from the
// settings alone.
TEST(frmSessionCohortCacheKey, MissingFileHasNoKey) {
  knSession session;
  EXPECT_EQ(frmSessionCohortCache::MakeKey(session, "/no/such/file.csv", ",", true, true, false), "");
  EXPECT_EQ(frmSessionCohortCache::MakeKey(session, "", ",", true, true, false), "");
}

}  // namespace
