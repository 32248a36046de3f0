// The adjustment-group compression dialogs' rules.
#include "forms/dlgGroupCompression.h"

#include <gtest/gtest.h>

#include "forms/frmSessionControls.h"
#include "session/knSession.h"
#include "support/knScriptedPrompter.h"

namespace {

const std::vector<std::string> kAges = {"00-04 years", "05-09 years", "10-14 years", "15-19 years",
                                        "20-24 years", "25-29 years"};

std::vector<std::string> Labels(const std::vector<knAdjustVarFormat>& groups) {
  std::vector<std::string> out;
  for (const knAdjustVarFormat& g : groups) out.push_back(g.label.GetCString());
  return out;
}

TEST(dlgGroupCompression, CombineUncombineAndRename) {
  tktest::knScriptedPrompter prompter;
  dlgGroupCompression d(prompter, kAges, {}, 5, false, true);
  EXPECT_EQ(d.ThresholdText(), "Counts less than or equal to 5 compressed");
  EXPECT_EQ(d.CompressionTypeText(), "Compression Type: Forward");
  ASSERT_EQ(d.NewGroups().size(), 6u);
  EXPECT_EQ(d.NewGroups()[1].startLabel.GetCString(), std::string("05"));
  EXPECT_FALSE(d.CanCombine({2}));
  EXPECT_TRUE(d.CanCombine({1, 3}));
  // Rows 2 and 4 without 3.
  prompter.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(d.Combine({1, 3}));
  EXPECT_EQ(prompter.GetAsked().back().text, "Selected Groups Must Be Sequential");
  EXPECT_EQ(d.NewGroups().size(), 6u);
  // Five consecutive groups: first and last joined by " - ".
  EXPECT_TRUE(d.Combine({1, 2, 3, 4, 5}));
  EXPECT_EQ(Labels(d.NewGroups()), (std::vector<std::string>{"00-04 years", "05-09 years - 25-29 years"}));
  EXPECT_EQ(d.NewGroups()[1].values.GetNumElements(), 5u);
  EXPECT_TRUE(d.GetHasCustomOverallGroups());
  EXPECT_TRUE(d.CanUncombine({1}));
  EXPECT_FALSE(d.CanUncombine({0}));
  d.Uncombine(1);
  EXPECT_EQ(Labels(d.NewGroups()), kAges);
  EXPECT_FALSE(d.GetHasCustomOverallGroups());
  dlgRenameVarGroup name;
  name.SetName("Infants");
  d.Rename(0, name);
  EXPECT_EQ(d.NewGroups()[0].label.GetCString(), std::string("Infants"));
  EXPECT_EQ(d.NewGroups()[0].endLabel.GetCString(), std::string("Infants"));
}

TEST(dlgGroupCompression, CohortCompressionLabelsLastFirstAndRecounts) {
  tktest::knScriptedPrompter prompter;
  dlgGroupCompression d(prompter, kAges, {}, 5, true, false);
  EXPECT_EQ(d.CompressionTypeText(), "Compression Type: Backward");
  knClusterFormat grouping;
  for (const knAdjustVarFormat& g : d.NewGroups()) grouping.AddFormat(g);
  // Two years of counts per initial group.
  const dlgGroupCompression::YearGroupCounts counts = {{1, 2, 3, 4, 5, 6}, {2, 2, 2, 2, 2, 2}};
  d.SetCohort(0, grouping, counts);
  d.CompressRows({0, 1});
  ASSERT_EQ(d.CohortGrouping().GetNumFormats(), 5);
  const knAdjustVarFormat merged = d.CohortGrouping().GetFormat(0);
  EXPECT_EQ(merged.label.GetCString(), std::string("05-09 years - 00-04 years"));
  EXPECT_DOUBLE_EQ(merged.minCount, 3.0);
  EXPECT_DOUBLE_EQ(merged.maxCount, 4.0);
  EXPECT_DOUBLE_EQ(merged.meanCount, 3.5);
  EXPECT_TRUE(d.IsCohortChanged());
  d.UncompressRows({0});
  EXPECT_EQ(d.CohortGrouping().GetNumFormats(), 6);
  EXPECT_EQ(d.CohortGrouping().GetFormat(0).label.GetCString(), std::string("00-04 years"));
  // A cohort whose compression failed shows its message, no grid.
  d.SetCohort(1, grouping, counts, "Too few counts");
  EXPECT_FALSE(d.IsCohortGridEnabled());
  EXPECT_EQ(d.CohortErrorMessage(), "Too few counts");
}

TEST(dlgGroupCompression, OkStoresTheGroupsAndTheChangedCohort) {
  tktest::knScriptedPrompter prompter;
  dlgGroupCompression d(prompter, kAges, {}, 5, true, true);
  ASSERT_TRUE(d.Combine({0, 1}));
  knClusterFormat computed;
  for (int i = 0; i < 6; ++i) computed.AddFormat(dlgGroupCompression(prompter, kAges, {}, 5, true, true).NewGroups()[static_cast<size_t>(i)]);
  d.SetCohort(2, computed, {{1, 1, 1, 1, 1, 1}});
  d.CompressRows({4, 5});
  knSession session;
  d.OnOK(session, computed);
  EXPECT_EQ(session.GetNumAdjustmentFormats(), 5);
  ASSERT_EQ(session.GetUserDefinedCohortClusterFormats().GetNumElements(), 1u);
  EXPECT_EQ(session.GetUserDefinedCohortClusterFormats()[0].cohortIndex, 2);
}

TEST(dlgGroupCompression, CustomGroupsEntryOfTheByVariableList) {
  frmList byVars;
  byVars.entries = {"Sex"};
  int32_t entry = -1;
  knSession session;
  dlgGroupCompression::UpdateByVarList(byVars, entry, session, "Age", true);
  EXPECT_EQ(byVars.entries, (std::vector<std::string>{"Sex", "Age"}));
  EXPECT_EQ(entry, 1);
  EXPECT_TRUE(session.GetBool(knSession::NV_CUSTOM_OVERALL_GROUPS));
  dlgGroupCompression::UpdateByVarList(byVars, entry, session, "Age", true);
  EXPECT_EQ(byVars.entries.size(), 2u);
  // As many groups as labels: no custom groups, the entry goes.
  dlgGroupCompression::UpdateByVarList(byVars, entry, session, "Age", false);
  EXPECT_EQ(byVars.entries, std::vector<std::string>{"Sex"});
  EXPECT_EQ(entry, -1);
  EXPECT_FALSE(session.GetBool(knSession::NV_CUSTOM_OVERALL_GROUPS));
}

TEST(dlgAdjustVariable, LabelsParsedAndStored) {
  dlgAdjustVariable d({"00 years", "01-04 years", "85+ years"});
  ASSERT_EQ(d.Rows().size(), 3u);
  EXPECT_EQ(d.Rows()[1].start, "01");
  EXPECT_EQ(d.Rows()[1].end, "04 ");  // as the label parser splits it
  EXPECT_EQ(d.CommonSuffix(), " years");
  d.Rows()[2].end = "99";
  const knAdjGroupLabels labels = d.GetAdjGroupLabels();
  EXPECT_TRUE(labels.GetHasAdjustGroupLabels());
  EXPECT_EQ(labels.GetNumStartGroupLabels(), 3);
  EXPECT_EQ(labels.GetEndGroupLabel(2).GetCString(), std::string("99"));
}

}  // namespace
