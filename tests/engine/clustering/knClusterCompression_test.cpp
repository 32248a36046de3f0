/*
 * Checks how age groups with small counts are merged and how whole cohorts are taken through the
 * grouping. MakeSession builds a session from a one-row data file, and the compression object
 * takes its starting groups from it, so the session has to be complete before the object is
 * created. Small tables of yearly counts go straight to CompressAgeGroups, while FixedSource feeds
 * prepared cohorts to VerifyRateCalc, whose formats, counts and error texts are then read back by
 * cohort index.
 */
#include "engine/clustering/knClusterCompression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/KnException.h"
#include "core/KnFormat.h"
#include "core/knProgressTracker.h"
#include "session/knSession.h"
#include "session/knVariable.h"
#include "support/TkTestSupport.h"

namespace {

using Counts = knClusterCompression::Counts;
using Sums = knClusterCompression::YearGroupCounts;

// A session whose adjustment variable (column 2) has one format line per
// label, with a calculated dependent variable.
class knClusterCompressionTest : public tktest::TempDir {
 protected:
  // The file, delimiter and header flag come before the variables are created from them, and the
  // variables before their positions and format. Positions count from 1 but GetVar from 0, so
  // position 2 and GetVar(1) both mean the Age column. Direction 0 merges forward, 1 backward.
  void MakeSession(const std::vector<std::string>& labels, double threshold, int32_t direction) {
    const std::string path = PathOf("data.csv");
    tktest::WriteFileBytes(path, "Year,Age,Count,Pop,Std\n2000,0,1,1,1\n");
    session.SetString(knSession::SV_INPUT_FILE, path.c_str());
    session.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_COMMA);
    session.SetBool(knSession::NV_HAS_COLUMN_HEADERS, true);
    session.CreateVariblesFromDataFile();
    session.SetKNVarPosition(knSession::KV_INDEPENDENT, 1);
    session.SetKNVarPosition(knSession::KV_ADJUSTMENT, 2);
    KnFormat format;
    for (size_t i = 0; i < labels.size(); ++i)
      format.AddLine(std::to_string(i).c_str(), labels[i].c_str(), -1);
    session.GetVar(1).SetFormat(&format);
    session.SetBool(knSession::NV_DEPVAR_CALCULATED, true);
    session.SetDouble(knSession::NV_COMPRESSION_NUMBER, threshold);
    session.SetInt(knSession::NV_COMPRESSION_DIRECTION, direction);
  }

  // Yearly sums from per-year counts of each group (populations 1000, standard 1).
  static Sums SumsOf(const std::vector<std::vector<double>>& counts) {
    // The first index is the year, the second the group. The groups must line up with the
    // definitions passed beside the sums.
    Sums sums;
    for (const auto& year : counts) {
      sums.emplace_back();
      for (double c : year) sums.back().push_back({c, 1000.0, 1.0});
    }
    return sums;
  }

  static std::vector<int32_t> ValuesOf(const knAdjustVarFormat& g) {
    std::vector<int32_t> v;
    for (uint32_t i = 0; i < g.values.GetNumElements(); ++i) v.push_back(g.values[i]);
    return v;
  }

  knSession session;
};

TEST_F(knClusterCompressionTest, NeedsASession) {
  try {
    knClusterCompression compression(nullptr);
    FAIL();
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Cannot create a knClusterCompression without a valid session pointer.");
  }
}

TEST_F(knClusterCompressionTest, BaseDefinitionsAreTheAdjustmentFormatLines) {
  MakeSession({"0-4", "5-9", "10-14"}, 10.0, 0);
  knClusterCompression compression(&session);
  EXPECT_EQ(compression.GetNumAdjustmentGroups(), 3);
  EXPECT_EQ(compression.GetThreshold(), 10.0);
  const KnVector<knAdjustVarFormat> defs = compression.GetDefinitionsInUse();
  ASSERT_EQ(defs.GetNumElements(), 3u);
  EXPECT_STREQ(defs[1].label.GetCString(), "5-9");
  EXPECT_STREQ(defs[1].startLabel.GetCString(), "5-9");
  EXPECT_STREQ(defs[1].endLabel.GetCString(), "5-9");
  EXPECT_EQ(ValuesOf(defs[1]), std::vector<int32_t>{1});
  // No counts have been seen yet, which the mean shows as -1 and not as 0.
  EXPECT_EQ(defs[1].meanCount, -1.0);

  // Without format lines the number of groups is -1, not 0, so it must not be used as a size
  // unchecked.
  session.GetVar(1).ClearFormat();
  knClusterCompression without(&session);
  EXPECT_EQ(without.GetNumAdjustmentGroups(), -1);
}

TEST_F(knClusterCompressionTest, SmallGroupsMergeWithTheirNeighbour) {
  struct Case {
    const char* name;
    std::vector<double> counts;
    int32_t direction;
    std::vector<std::vector<int32_t>> groups;
    std::vector<double> merged;
  };
  // A group below 10 joins its neighbour in the given direction, or the other neighbour at the end
  // of the list. In the first case 8 takes in 3, which makes 11 and is enough, so 20 stays alone.
  // In the second, 5 has no next group and joins 30. With 1, 2 and 3 the merging ends at a single
  // group of 6, although that is still below 10.
  const Case cases[] = {
      {"forward takes in the next", {12, 8, 3, 20}, 0, {{0}, {1, 2}, {3}}, {12, 11, 20}},
      {"last group falls back to backward", {12, 30, 5}, 0, {{0}, {1, 2}}, {12, 35}},
      {"backward merges into the one before", {12, 3, 30}, 1, {{0, 1}, {2}}, {15, 30}},
      {"first group falls back to forward", {5, 30, 12}, 1, {{0, 1}, {2}}, {35, 12}},
      {"all above the threshold", {11, 12, 13}, 0, {{0}, {1}, {2}}, {11, 12, 13}},
      {"all too small", {1, 2, 3}, 0, {{0, 1, 2}}, {6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeSession({"A", "B", "C", "D"}, 10.0, c.direction);
    knClusterCompression compression(&session);
    // The session has four groups in each case; the surplus is dropped so that there is one
    // definition per count.
    KnVector<knAdjustVarFormat> defs = compression.GetDefinitionsInUse();
    while (defs.GetNumElements() > c.counts.size()) defs.RemoveElement(defs.GetNumElements() - 1);
    const KnVector<knAdjustVarFormat> out = compression.CompressAgeGroups(SumsOf({c.counts}), defs);
    ASSERT_EQ(out.GetNumElements(), c.groups.size());
    for (size_t k = 0; k < c.groups.size(); ++k) {
      EXPECT_EQ(ValuesOf(out[static_cast<uint32_t>(k)]), c.groups[k]);
      EXPECT_EQ(out[static_cast<uint32_t>(k)].maxCount, c.merged[k]);
      EXPECT_EQ(out[static_cast<uint32_t>(k)].isCompressed, c.groups[k].size() > 1);
    }
    EXPECT_EQ(compression.GetCompressionAgeDefinitions().GetNumElements(), c.groups.size());
    ASSERT_EQ(compression.GetClusterFormats().GetNumElements(), 1u);
  }
}

TEST_F(knClusterCompressionTest, MergedGroupIsLabelledByItsEndsAndCarriesCountStatistics) {
  MakeSession({"A", "B", "C", "D"}, 10.0, 0);
  knClusterCompression compression(&session);
  // Year 1: 12, 8, 3, 20; year 2: 15, 9, 4, 30: B and C merge (11 and 13).
  const KnVector<knAdjustVarFormat> out =
      compression.CompressAgeGroups(SumsOf({{12, 8, 3, 20}, {15, 9, 4, 30}}), compression.GetDefinitionsInUse());
  ASSERT_EQ(out.GetNumElements(), 3u);
  EXPECT_STREQ(out[1].label.GetCString(), "B to C");
  EXPECT_STREQ(out[1].startLabel.GetCString(), "B");
  EXPECT_STREQ(out[1].endLabel.GetCString(), "C");
  // The statistics come from the yearly sums after the merge, 8 + 3 = 11 and 9 + 4 = 13, with the
  // mean (11 + 13) / 2 = 12, not from the single groups.
  EXPECT_EQ(out[1].minCount, 11.0);
  EXPECT_EQ(out[1].maxCount, 13.0);
  // No format on the independent variable: the average runs over the years.
  EXPECT_EQ(out[1].meanCount, 12.0);
  EXPECT_STREQ(out[0].label.GetCString(), "A");
  EXPECT_FALSE(out[0].isCompressed);
}

TEST_F(knClusterCompressionTest, MergedCustomGroupsListTheirInitialGroups) {
  MakeSession({"0-4", "5-9", "10-14", "15-19"}, 10.0, 0);
  knAdjustVarFormat young;
  young.label = "0-9";
  young.startLabel = "0-4";
  young.endLabel = "5-9";
  young.values.AddElement(0);
  young.values.AddElement(1);
  knAdjustVarFormat old = young;
  old.label = "10-19";
  old.startLabel = "10-14";
  old.endLabel = "15-19";
  old.values[0] = 2;
  old.values[1] = 3;
  session.AddClusterFormat(young);
  session.AddClusterFormat(old);
  // The two formats added to the session take the place of the four format lines as starting
  // groups, so the sums below hold two counts per year. 4 is below 10 and takes in 20.
  knClusterCompression compression(&session);
  ASSERT_EQ(compression.GetDefinitionsInUse().GetNumElements(), 2u);
  const KnVector<knAdjustVarFormat> out =
      compression.CompressAgeGroups(SumsOf({{4, 20}}), compression.GetDefinitionsInUse());
  ASSERT_EQ(out.GetNumElements(), 1u);
  EXPECT_EQ(ValuesOf(out[0]), (std::vector<int32_t>{0, 1, 2, 3}));
  // The label is built from the labels of the merged groups, while the end label is the last
  // group's own end label, 15-19.
  EXPECT_STREQ(out[0].label.GetCString(), "0-9 to 10-19");
  EXPECT_STREQ(out[0].endLabel.GetCString(), "15-19");
}

// A stand-in for the data-input side: fixed cohorts.
class FixedSource : public knClusterCompression::CohortSource {
 public:
  // An empty failText marks a readable cohort. For a failed one ReadInNextCohort still returns
  // true, so that reading goes on; false means that no cohort is left.
  struct Cohort {
    knClusterCompression::CohortRecords records;
    std::string failText;
  };
  explicit FixedSource(std::vector<Cohort> cohorts) : cohorts_(std::move(cohorts)) {}
  int32_t ComputeNumberOfCohorts() override { return static_cast<int32_t>(cohorts_.size()); }
  bool ReadInNextCohort(knClusterCompression::CohortRecords& records, KnString& failText) override {
    if (next_ >= cohorts_.size()) return false;
    records = cohorts_[next_].records;
    failText = cohorts_[next_].failText.c_str();
    ++next_;
    return true;
  }

 private:
  std::vector<Cohort> cohorts_;
  size_t next_ = 0;
};

TEST_F(knClusterCompressionTest, VerifyRateCalcGroupsEveryCohortAndKeepsTheFailures) {
  MakeSession({"A", "B", "C"}, 10.0, 0);
  const double missing = knClusterCompression::kMissing;
  const double nan = std::nan("");
  knClusterFormat user;
  // Counted from zero, so 2 is the third cohort. The grouping leaves out value 1, group B.
  user.cohortIndex = 2;
  knAdjustVarFormat all;
  all.label = "All";
  all.values.AddElement(0);
  all.values.AddElement(2);
  user.AddFormat(all);
  session.AddUserDefinedCohortClusterFormat(user);
  knClusterCompression compression(&session);
  FixedSource source({
      // Cohort 1: three years; B's population is missing in year 2; in year
      // 3 a population that is not a number and a negative one are not added.
      {{{{20, 100, 1}, {30, 100, 1}, {40, 100, 1}}, {{25, 100, 1}, {35, missing, 1}, {45, 100, 1}},
        {{20, nan, 1}, {30, -4, 1}, {50, 1, 1}}},
       ""},
      {{{{1, 1, 1}}}, "  Bad data (Row = 3, Col = 4)  "},
      // Cohort 3: the user-defined grouping {A, C}.
      {{{{20, 100, 1}, {30, 100, 1}, {40, 100, 1}}}, ""},
  });
  knProgressTracker tracker;
  // True although cohort 2 fails: a failure is kept with its cohort and does not stop the run.
  EXPECT_TRUE(compression.VerifyRateCalc(source, &tracker));
  EXPECT_STREQ(tracker.GetProcessText().GetCString(), "Processing Cohort 3 of 3");
  EXPECT_FALSE(compression.GetIsJobCanceled());

  EXPECT_STREQ(compression.GetCohortErrorMessage(0).GetCString(), "");
  EXPECT_STREQ(compression.GetCohortErrorMessage(1).GetCString(), "  Bad data (Row = 3, Col = 4)  ");
  try {
    // Three cohorts have the indices 0 to 2, so 3 is the first one out of range.
    compression.GetCohortErrorMessage(3);
    FAIL();
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(),
                 "The cohort index 3 is greater than the number of cohort message elements:  3.  This is a "
                 "zero-based vector, so the index of the first cohort must be 0.");
  }

  const KnVector<knClusterFormat> formats = compression.GetClusterFormats();
  // A failed cohort keeps its place with an empty format, so a position in this vector stays the
  // cohort's index.
  ASSERT_EQ(formats.GetNumElements(), 3u);
  EXPECT_EQ(formats[0].GetNumFormats(), 3);
  EXPECT_EQ(formats[1].GetNumFormats(), 0);
  EXPECT_EQ(formats[1].cohortIndex, 2);
  ASSERT_EQ(formats[2].GetNumFormats(), 1);
  EXPECT_STREQ(formats[2].GetFormat(0).label.GetCString(), "All");

  // The counts of cohort 1 are all above the threshold, so no groups merge and each cell can be
  // read back by year and group.
  const auto& counts = compression.GetYearAgeGroupCountsbyCohort();
  ASSERT_EQ(counts.size(), 3u);
  ASSERT_EQ(counts[0].size(), 3u);
  // One missing population makes the cell's population missing, while its count of 35 still goes
  // in.
  EXPECT_EQ(counts[0][1][1].dPopulation, missing);
  EXPECT_EQ(counts[0][1][1].dCount, 35.0);
  // A population that is not a number or is negative adds nothing, which leaves 0 and not
  // kMissing; the count is added all the same.
  EXPECT_EQ(counts[0][2][0].dPopulation, 0.0);
  EXPECT_EQ(counts[0][2][1].dPopulation, 0.0);
  EXPECT_EQ(counts[0][2][1].dCount, 30.0);
  EXPECT_EQ(counts[0][2][2].dPopulation, 1.0);
  EXPECT_TRUE(counts[1].empty());
  ASSERT_EQ(counts[2][0].size(), 1u);
  // A and C give 20 + 40 = 60; B's 30 belongs to no group and is left out.
  EXPECT_EQ(counts[2][0][0].dCount, 60.0);
  EXPECT_TRUE(compression.GetUserDefinedCompression(2));
  EXPECT_FALSE(compression.GetUserDefinedCompression(0));
}

TEST_F(knClusterCompressionTest, CancelledTrackerStopsBeforeTheNextCohort) {
  MakeSession({"A"}, 10.0, 0);
  knClusterCompression compression(&session);
  FixedSource source({{{{{20, 1, 1}}}, ""}});
  knProgressTracker tracker;
  // Set before the start, so not even the first cohort is grouped. VerifyRateCalc returns true
  // here as well, so a caller has to ask GetIsJobCanceled to notice the cancel.
  tracker.SetIsCancelled(true);
  EXPECT_TRUE(compression.VerifyRateCalc(source, &tracker));
  EXPECT_TRUE(compression.GetIsJobCanceled());
  EXPECT_EQ(compression.GetClusterFormats().GetNumElements(), 0u);
}

}  // namespace
