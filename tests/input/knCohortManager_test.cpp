/*
 * Reads small comma-separated files into cohorts and checks how they are split, verified and
 * counted. A test writes its text through the fixture, lets ReadAllCohorts collect the cohorts,
 * and then calls VerifyCohorts, after which the error list, the observation groups and the largest
 * observation count are examined. Field 1 is the by-variable and field 2 the independent variable
 * throughout.
 */
#include "input/knCohortManager.h"

#include <gtest/gtest.h>

#include <string>

#include "InputFixture.h"
#include "core/KnException.h"

namespace {

class knCohortManagerTest : public tkinput::InputTest {
 protected:
  // Replaces manager_ on each call, so a reference returned by an earlier call must not be used
  // afterwards.
  knCohortManager& Read(const std::string& text) {
    MakeSession("m.csv", text, {{knSession::KV_INDEPENDENT, 2}}, {1});
    manager_ = std::make_unique<knCohortManager>(session_.get(), KnString(path_.c_str()), KnString(","), false);
    manager_->ReadAllCohorts();
    return *manager_;
  }
  std::unique_ptr<knCohortManager> manager_;
};

TEST_F(knCohortManagerTest, ReappearingCohortIsNotSorted) {
  knCohortManager& manager = Read("A,2000\nB,2000\nA,2001\n");
  // A change of key starts a new cohort, so the second run of A is a third cohort and not an
  // addition to the first.
  ASSERT_EQ(manager.GetNumCohorts(), 3);
  EXPECT_FALSE(manager.VerifyCohorts(false));
  const KnVector<knCohort> errors = manager.GetCohortsWithErrorsVector();
  ASSERT_EQ(errors.GetNumElements(), 1u);
  const std::string message = errors[0].GetErrorMessage(0).GetCString();
  // The last 14 characters are the line that names the cohort, whose number counts from 1 here.
  EXPECT_EQ(message.substr(message.size() - 14), "\nCohort: 3 (A)");
  EXPECT_EQ(manager.GetMaxNumObs(), -1);
}

TEST_F(knCohortManagerTest, ObservationGroups) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "A," + std::to_string(2000 + i) + "\n";
  for (int i = 0; i < 30; ++i) text += "B," + std::to_string(2000 + i) + "\n";
  knCohortManager& manager = Read(text);
  // Has to come after Read, which sets up the session, and before VerifyCohorts.
  session_->SetInt(knSession::NV_MAX_KNOTS, 5);
  ASSERT_TRUE(manager.VerifyCohorts(false));
  const KnVector<NumOfObs> groups = manager.GetObservationsVector();
  ASSERT_EQ(groups.GetNumElements(), 2u);
  EXPECT_EQ(groups[0].numObs, 20);
  EXPECT_EQ(groups[0].numCohorts, 1);
  // Cohort indexes count from 0, unlike the cohort numbers in the error texts.
  EXPECT_EQ(groups[0].cohortIndexes[0], 0);
  EXPECT_EQ(groups[0].estimatedMaxKNs, 3);
  EXPECT_EQ(groups[1].numObs, 30);
  EXPECT_EQ(groups[1].cohortIndexes[0], 1);
  EXPECT_EQ(groups[1].estimatedMaxKNs, 5);
  EXPECT_EQ(manager.GetMaxNumObs(), 30);
  EXPECT_EQ(session_->GetNumObservationsThisCohort(1), 30);
}

// Regression (issue 18): a cohort with an empty independent field was
// dropped, so every later cohort got another cohort's observation count.
TEST_F(knCohortManagerTest, Issue18EmptyIndependentKeepsCohortIndexes) {
  knCohortManager& manager = Read("A,2000\nA,\nB,2000\nB,2001\nB,2002\n");
  ASSERT_EQ(manager.GetNumCohorts(), 2);
  // A keeps index 0 despite its empty field, so index 1 is still B with its 3 observations.
  EXPECT_EQ(session_->GetNumObservationsThisCohort(1), 3);
  EXPECT_FALSE(manager.VerifyCohorts(false));
  ASSERT_EQ(manager.GetCohortsWithErrorsVector().GetNumElements(), 1u);
  EXPECT_EQ(std::string(manager.GetCohortsWithErrorsVector()[0].GetCohortKey().GetCString()), "A");
}

TEST_F(knCohortManagerTest, DuplicatesAndConversionAndEmptyFile) {
  knCohortManager& manager = Read("A,2000\nA,2000\nA,2001\n");
  EXPECT_FALSE(manager.VerifyCohorts(false));
  knCohortManager& converted = Read("A,2000\nA,2000\nA,2001\n");
  // With true the repeated 2000 is accepted and counts once: three lines become two observations.
  EXPECT_TRUE(converted.VerifyCohorts(true));
  EXPECT_EQ(converted.GetMaxNumObs(), 2);
  tktest::WriteFileBytes(path_, "");
  knCohortManager empty(session_.get(), KnString(path_.c_str()), KnString(","), false);
  empty.ReadAllCohorts();
  EXPECT_EQ(empty.GetNumCohorts(), 0);
  EXPECT_TRUE(empty.VerifyCohorts(false));
  // A maximum of -1 also goes with a successful check when there are no cohorts, so it does not by
  // itself mean failure.
  EXPECT_EQ(empty.GetMaxNumObs(), -1);
  knCohortManager& bad = Read("A,2000\nA,20x1\n");
  EXPECT_FALSE(bad.VerifyCohorts(false));
  // Observations count from 0 in this text: 20x1 is on the second line and is reported as #1.
  EXPECT_NE(std::string(bad.GetCohortsWithErrorsVector()[0].GetErrorMessage(0).GetCString()).find(
                "  Observation #1 (20x1)"),
            std::string::npos);
}

TEST_F(knCohortManagerTest, LeadingTrendLinesAreSkipped) {
  MakeSession("m.csv", "A,1999\nA,2000\nA,2001\nB,1999\nB,2000\n", {{knSession::KV_INDEPENDENT, 2}}, {1});
  // The skip applies to each cohort, not once to the file: A keeps 2000 and 2001, and B starts at
  // 2000.
  session_->SetInt(knSession::NV_NUM_TREND_LINES, 1);
  knCohortManager manager(session_.get(), KnString(path_.c_str()), KnString(","), false);
  manager.ReadAllCohorts();
  ASSERT_EQ(manager.GetNumCohorts(), 2);
  EXPECT_EQ(manager.GetCohort(0).GetNumObservations(), 2);
  EXPECT_EQ(std::string(manager.GetCohort(1).GetObservations(0).GetCString()), "2000");
  // B has one observation left after the skip, so index 5 is out of range.
  EXPECT_THROW(manager.GetCohort(1).GetObservations(5), KnException);
}

// More leading lines to skip than the file holds: the skipping stops at the
// end of the file (it ran up to 2^31 reads past it).
TEST_F(knCohortManagerTest, TrendLinesBeyondTheFileEndTheRead) {
  MakeSession("m.csv", "A,1999\nA,2000\n", {{knSession::KV_INDEPENDENT, 2}}, {1});
  session_->SetInt(knSession::NV_NUM_TREND_LINES, 2147483647);
  knCohortManager manager(session_.get(), KnString(path_.c_str()), KnString(","), false);
  manager.ReadAllCohorts();
  EXPECT_EQ(manager.GetNumCohorts(), 0);
}

}  // namespace
