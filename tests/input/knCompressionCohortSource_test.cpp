// The cohorts of a data file read for the adjustment-group compression and
// compressed: the groupings against a hand computation, the cohort that
// fails the run's checks, a user's grouping, and a cancel.
#include "input/knCompressionCohortSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/KnException.h"
#include "core/knProgressTracker.h"
#include "engine/clustering/knClusterCompression.h"
#include "session/knSession.h"
#include "support/CompressionSession.h"
#include "support/TkTestSupport.h"

namespace {

using S = knSession;
using knCompressionCohortSourceTest = tktest::TempDir;

std::vector<std::string> Labels(const knClusterFormat& f) {
  std::vector<std::string> out;
  for (const knAdjustVarFormat& g : f.formats) out.emplace_back(g.label.GetCString());
  return out;
}

TEST_F(knCompressionCohortSourceTest, HandsTheRecordsAndCountsOfEveryCohort) {
  knSession s;
  tktest::WriteCompressionSession(s, dir_);
  knCompressionCohortSource source(s);
  EXPECT_EQ(source.ComputeNumberOfCohorts(), 3);
  knClusterCompression::CohortRecords records;
  KnString fail;
  ASSERT_TRUE(source.ReadInNextCohort(records, fail));
  EXPECT_TRUE(fail.GetIsEmpty()) << fail.GetCString();
  ASSERT_EQ(records.size(), 4u);
  for (size_t y = 0; y < 4; ++y) {
    ASSERT_EQ(records[y].size(), 6u);
    for (size_t g = 0; g < 6; ++g) {
      EXPECT_EQ(records[y][g].dCount, tktest::kCompressionCounts[0][y][g]);
      EXPECT_EQ(records[y][g].dPopulation, 100000.0);
      EXPECT_EQ(records[y][g].dStdPopulation, 1000.0);
    }
  }
  // The negative population: the run's text, no records.
  ASSERT_TRUE(source.ReadInNextCohort(records, fail));
  EXPECT_FALSE(fail.GetIsEmpty());
  EXPECT_NE(fail.GetCString()[0], ' ');
  ASSERT_TRUE(source.ReadInNextCohort(records, fail));
  EXPECT_TRUE(fail.GetIsEmpty());
  EXPECT_EQ(records[2][1].dCount, 2.0);
  EXPECT_FALSE(source.ReadInNextCohort(records, fail));
  const auto& counts = source.GetInitialCountsByCohort();
  ASSERT_EQ(counts.size(), 3u);
  EXPECT_TRUE(counts[1].empty());
  EXPECT_EQ(counts[2][3], (std::vector<double>{35, 9, 36, 37, 38, 39}));
}

// Forward and backward compression of the file's cohorts, by hand:
//   cohort 1, threshold 10: a2 (8, 9, 7, 10) takes in a3 -> 11, 13, 12, 16
//     either way (backward, a3 is merged into a2);
//   cohort 3, threshold 10: forward a2 takes in a3 -> 26, 32, 33, 45;
//     backward a2 goes into a1 -> 25, 31, 32, 44;
//   cohort 3, threshold 30, forward: a1 takes in a2 and a3, a4 takes in a5,
//     the last group a6 is still low and the backward pass puts it into
//     a4 to a5 -> 69, 84, 99, 114;
//   cohort 3, threshold 30, backward: a6 into a5, a4 into a3, a2 into a1;
//     the first group is still low (25) and the forward pass joins a1 to a2
//     with a3 to a4 -> 68, 84, 95, 117.
TEST_F(knCompressionCohortSourceTest, CompressedGroupingsMatchAHandComputation) {
  struct Case {
    double threshold;
    int direction;
    int cohort;
    std::vector<std::string> labels;
    int merged;  // the row whose yearly counts are checked
    double minCount, maxCount, meanCount;
  };
  const Case cases[] = {
      {10, 0, 0, {"a1", "a2 to a3", "a4", "a5", "a6"}, 1, 11, 16, 13},
      {10, 1, 0, {"a1", "a2 to a3", "a4", "a5", "a6"}, 1, 11, 16, 13},
      {10, 0, 2, {"a1", "a2 to a3", "a4", "a5", "a6"}, 1, 26, 45, 34},
      {10, 1, 2, {"a1 to a2", "a3", "a4", "a5", "a6"}, 0, 25, 44, 33},
      {30, 0, 2, {"a1 to a3", "a4 to a6"}, 1, 69, 114, 91.5},
      {30, 1, 2, {"a1 to a4", "a5 to a6"}, 0, 68, 117, 91},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("threshold " + std::to_string(c.threshold) + ", direction " + std::to_string(c.direction) +
                 ", cohort " + std::to_string(c.cohort + 1));
    knSession s;
    tktest::WriteCompressionSession(s, dir_, c.threshold, c.direction);
    knClusterCompression compression(&s);
    knCompressionCohortSource source(s);
    knProgressTracker tracker;
    ASSERT_TRUE(compression.VerifyRateCalc(source, &tracker));
    EXPECT_STREQ(tracker.GetProcessText().GetCString(), "Processing Cohort 3 of 3");
    const KnVector<knClusterFormat> formats = compression.GetClusterFormats();
    ASSERT_EQ(formats.GetNumElements(), 3u);
    // The failed cohort: its message and an empty grouping.
    EXPECT_EQ(formats[1].GetNumFormats(), 0);
    EXPECT_FALSE(compression.GetCohortErrorMessage(1).GetIsEmpty());
    EXPECT_TRUE(compression.GetCohortErrorMessage(c.cohort).GetIsEmpty());
    const knClusterFormat& grouping = formats[static_cast<uint32_t>(c.cohort)];
    EXPECT_EQ(Labels(grouping), c.labels);
    const knAdjustVarFormat merged = grouping.GetFormat(c.merged);
    EXPECT_DOUBLE_EQ(merged.minCount, c.minCount);
    EXPECT_DOUBLE_EQ(merged.maxCount, c.maxCount);
    EXPECT_DOUBLE_EQ(merged.meanCount, c.meanCount);
    EXPECT_TRUE(merged.isCompressed);
  }
}

// A cohort whose grouping the user defined keeps it.
TEST_F(knCompressionCohortSourceTest, UsersGroupingReplacesTheComputedOne) {
  knSession s;
  tktest::WriteCompressionSession(s, dir_);
  knClusterFormat user;
  user.cohortIndex = 2;
  for (const std::vector<int>& members : std::vector<std::vector<int>>{{0, 1, 2}, {3, 4, 5}}) {
    knAdjustVarFormat g;
    g.label = members[0] == 0 ? "young" : "old";
    for (int m : members) g.values.AddElement(m);
    user.AddFormat(g);
  }
  s.AddUserDefinedCohortClusterFormat(user);
  knClusterCompression compression(&s);
  knCompressionCohortSource source(s);
  compression.VerifyRateCalc(source, nullptr);
  EXPECT_EQ(Labels(compression.GetClusterFormats()[2]), (std::vector<std::string>{"young", "old"}));
  EXPECT_EQ(Labels(compression.GetClusterFormats()[0]), (std::vector<std::string>{"a1", "a2 to a3", "a4", "a5", "a6"}));
  // Its sums are those of the user's groups: 20 + 5 + 21 in the first year.
  EXPECT_DOUBLE_EQ(compression.GetYearAgeGroupCountsbyCohort()[2][0][0].dCount, 46.0);
}

// A tracker cancelled after the first cohort: the lists hold that cohort.
class CancelAfterFirst : public knProgressTracker {
 public:
  void SetPosition(int32_t position) override {
    knProgressTracker::SetPosition(position);
    SetIsCancelled(true);
  }
};

TEST_F(knCompressionCohortSourceTest, CancelStopsBeforeTheNextCohort) {
  knSession s;
  tktest::WriteCompressionSession(s, dir_);
  knClusterCompression compression(&s);
  knCompressionCohortSource source(s);
  CancelAfterFirst tracker;
  EXPECT_TRUE(compression.VerifyRateCalc(source, &tracker));
  EXPECT_TRUE(compression.GetIsJobCanceled());
  EXPECT_EQ(compression.GetClusterFormats().GetNumElements(), 1u);
  EXPECT_EQ(source.GetInitialCountsByCohort().size(), 1u);
}

// The whole-file check before the first cohort: its progress reaches 100,
// and a cancel there leaves no cohorts.
TEST_F(knCompressionCohortSourceTest, TheWholeFileCheckShowsItsProgressAndStopsAtACancel) {
  knSession s;
  tktest::WriteCompressionSession(s, dir_);
  knProgressTracker whole;
  knCompressionCohortSource checked(s);
  checked.SetProgress(&whole);
  EXPECT_EQ(checked.ComputeNumberOfCohorts(), 3);
  EXPECT_EQ(whole.GetPosition(), 100);
  knProgressTracker cancelled;
  cancelled.SetIsCancelled(true);
  knCompressionCohortSource stopped(s);
  stopped.SetProgress(&cancelled);
  EXPECT_EQ(stopped.ComputeNumberOfCohorts(), 0);
}

TEST_F(knCompressionCohortSourceTest, RefusesSessionsWithoutCalculatedAgeAdjustedRates) {
  knSession s;
  tktest::WriteCompressionSession(s, dir_);
  s.SetInt(S::NV_DEPVAR_TYPE, S::DV_CRUDE_RATE);
  EXPECT_THROW(knCompressionCohortSource{s}, KnException);
  knSession noFormat;
  tktest::WriteCompressionSession(noFormat, dir_);
  noFormat.GetKNVar(S::KV_ADJUSTMENT).SetFormat(nullptr);
  EXPECT_THROW(knCompressionCohortSource{noFormat}, KnException);
}

}  // namespace
