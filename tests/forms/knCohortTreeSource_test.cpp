#include "forms/knCohortTreeSource.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"
#include "support/SampleRuns.h"
#include "support/TkTestSupport.h"
#include "tools/TkRun.h"

namespace {

class knCohortTreeSourceTest : public tktest::TempDir {
 protected:
  std::string RunSample(const std::string& options) { return tktest::RunSample(dir_, "sample.kno", options); }
};

// The sample's six cohorts: two levels, every model from the minimum to the
// maximum, and the star on the record's final model, also with minimum 1.
TEST_F(knCohortTreeSourceTest, SampleOutputGivesItsCohortsAndFinalModels) {
  for (const int minimum : {0, 1}) {
    const std::string out = RunSample("minimum trendknots=" + std::to_string(minimum) + "\nmaximum trendknots=3\n");
    knCalcHandler handler(out.c_str(), nullptr);
    const knCohortTreeInput input = knMakeCohortTreeInput(handler, false);
    ASSERT_EQ(input.cohorts.size(), 6u);
    knCohortTree tree;
    tree.Build(input, knCohortDisplayFilter());
    EXPECT_EQ(tree.CountText(), "Cohorts 6 / 6");
    for (int c = 0; c < 6; ++c) {
      const knCalcData& record = handler.GetCalcData(c);
      ASSERT_EQ(input.cohorts[static_cast<size_t>(c)].labelParts.size(), 2u);
      std::vector<int> models;
      int star = -1;
      for (const auto& r : tree.Records()) {
        if (!r.gbHasCheckbox || r.giCohortIndex != c) continue;
        models.push_back(r.giTrendknotIndex);
        if (r.gbShowBestFitTrendknotIcon) star = r.giTrendknotIndex;
      }
      ASSERT_EQ(static_cast<int>(models.size()), record.GetNumModels()) << c;
      EXPECT_EQ(models.front(), minimum);
      EXPECT_EQ(star, static_cast<int>(record.GetModel(record.GetBestFitModelIndex()).GetNumTrendknots())) << c;
    }
  }
}

// The sample as a pairwise run: the last by-variable's three values give the
// pairs North vs Central, North vs South and Central vs South in each group.
TEST_F(knCohortTreeSourceTest, PairwiseRunGivesThePairsOfEachGroup) {
  const std::string out = RunSample("pairwise=parallel\nmaximum trendknots=1\n");
  knCalcHandler handler(out.c_str(), nullptr);
  const knCohortTreeInput input = knMakeCohortTreeInput(handler, false);
  ASSERT_EQ(input.kind, knCohortTreeInput::kComparison);
  ASSERT_EQ(input.comparisons.size(), 6u);
  knCohortTree tree;
  tree.Build(input, knCohortDisplayFilter());
  std::vector<std::string> pairs;
  for (const auto& r : tree.Records()) {
    if (r.giTreeLevel == 1) pairs.push_back(r.gsNameWithoutTrendknot + " " + std::to_string(r.giComparisonEntry));
  }
  EXPECT_EQ(pairs, (std::vector<std::string>{"North vs Central 1", "North vs South 2", "Central vs South 2",
                                             "North vs Central 1", "North vs South 2", "Central vs South 2"}));
  EXPECT_EQ(tree.GetCohortDisplayCount(), 6);
  // Every pair has a parallel branch with the final relationship's marker on
  // exactly one branch.
  for (const auto& r : tree.Records()) {
    if (r.giTreeLevel != 1) continue;
    int marked = 0;
    for (int32_t child : r.children) marked += tree.Records()[static_cast<size_t>(child)].gbShowBestFitTrendknotIcon;
    EXPECT_EQ(marked, 1) << r.gsText;
  }
}

}  // namespace
