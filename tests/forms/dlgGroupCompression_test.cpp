// The adjustment-group compression dialogs' rules.
#include "forms/dlgGroupCompression.h"

#include <gtest/gtest.h>

#include "engine/clustering/knClusterCompression.h"
#include "forms/frmSession.h"
#include "forms/frmSessionControls.h"
#include "forms/knClusterCompressionJob.h"
#include "session/knSession.h"
#include "support/CompressionSession.h"
#include "support/TkTestSupport.h"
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
  d.OnOK(session);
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

// ---- over a data file -----------------------------------------------------------------

const std::vector<std::string> kSix = {"a1", "a2", "a3", "a4", "a5", "a6"};

std::vector<std::string> Labels(const knClusterFormat& f) {
  std::vector<std::string> out;
  for (const knAdjustVarFormat& g : f.formats) out.emplace_back(g.label.GetCString());
  return out;
}

class dlgGroupCompressionData : public tktest::TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    tktest::WriteCompressionSession(session_, dir_);
  }
  std::unique_ptr<dlgGroupCompression> Open(bool individual) {
    auto d = std::make_unique<dlgGroupCompression>(prompter_, kSix, session_.GetAllAdjFormats(), 10, false, true);
    d->AttachCompression(session_, compression_, [this](knClusterCompressionJob& job) {
      ++jobs_;
      job.Run();
    }, {"By = 1", "By = 2", "By = 3"});
    if (individual) d->SetIndividualMode(true);
    return d;
  }
  tktest::knScriptedPrompter prompter_;
  knSession session_;
  std::unique_ptr<knClusterCompression> compression_;
  int jobs_ = 0;
};

// Enabling the individual panel compresses the file's cohorts; the user's
// changes of one cohort survive browsing the others and are stored on OK;
// a second OK replaces the stored grouping instead of adding another.
TEST_F(dlgGroupCompressionData, IndividualCohortsEditedAndStored) {
  auto d = Open(true);
  EXPECT_EQ(jobs_, 1);
  ASSERT_EQ(d->GetNumCohorts(), 3);
  EXPECT_EQ(d->CohortLabel(2), "By = 3");
  EXPECT_EQ(Labels(d->CohortGrouping()), (std::vector<std::string>{"a1", "a2 to a3", "a4", "a5", "a6"}));
  EXPECT_DOUBLE_EQ(d->CohortGrouping().GetFormat(1).minCount, 11.0);
  // Counts from the initial groups: a4 + a5 = 35, 41, 33, 33.
  d->CompressRows({2, 3});
  EXPECT_EQ(Labels(d->CohortGrouping()), (std::vector<std::string>{"a1", "a2 to a3", "a5 - a4", "a6"}));
  EXPECT_DOUBLE_EQ(d->CohortGrouping().GetFormat(2).minCount, 33.0);
  EXPECT_DOUBLE_EQ(d->CohortGrouping().GetFormat(2).maxCount, 41.0);
  d->SelectCohort(1);
  EXPECT_FALSE(d->IsCohortGridEnabled());
  EXPECT_FALSE(d->CohortErrorMessage().empty());
  d->CompressRows({0, 1});  // no grid, nothing happens
  d->SelectCohort(2);
  EXPECT_EQ(Labels(d->CohortGrouping()), (std::vector<std::string>{"a1", "a2 to a3", "a4", "a5", "a6"}));
  // Uncompressing splits a2 to a3 back, with the initial groups' counts.
  d->UncompressRows({1});
  EXPECT_EQ(Labels(d->CohortGrouping()), kSix);
  EXPECT_DOUBLE_EQ(d->CohortGrouping().GetFormat(1).minCount, 2.0);
  d->SelectCohort(0);
  EXPECT_TRUE(d->IsCohortChanged());
  EXPECT_EQ(d->CohortGrouping().GetNumFormats(), 4);
  d->OnOK(session_);
  auto user = session_.GetUserDefinedCohortClusterFormats();
  ASSERT_EQ(user.GetNumElements(), 2u);
  EXPECT_EQ(user[0].cohortIndex, 0);
  EXPECT_EQ(user[1].cohortIndex, 2);
  EXPECT_EQ(Labels(user[1]), kSix);
  // The object's definitions are the new overall groups.
  EXPECT_EQ(compression_->GetCompressionAgeDefinitions().GetNumElements(), 6u);

  // Opened again: the stored groupings come back (marked changed); a
  // rename and OK replace cohort 1's, nothing is added twice.
  compression_ = std::make_unique<knClusterCompression>(&session_);
  auto again = Open(true);
  EXPECT_TRUE(again->IsCohortChanged());
  EXPECT_EQ(Labels(again->CohortGrouping()), (std::vector<std::string>{"a1", "a2 to a3", "a5 - a4", "a6"}));
  dlgRenameVarGroup name;
  name.SetName("older");
  again->RenameCohortRow(3, name);
  again->OnOK(session_);
  user = session_.GetUserDefinedCohortClusterFormats();
  ASSERT_EQ(user.GetNumElements(), 2u);
  const knClusterFormat& first = user[0].cohortIndex == 0 ? user[0] : user[1];
  EXPECT_EQ(first.cohortIndex, 0);
  EXPECT_EQ(Labels(first), (std::vector<std::string>{"a1", "a2 to a3", "a5 - a4", "older"}));
}

// "Apply Custom Groupings to All Cohorts": every cohort gets the new groups
// as they are; "... and Auto-Compress" compresses them further.
TEST_F(dlgGroupCompressionData, ApplyCustomGroupings) {
  auto d = Open(false);
  EXPECT_EQ(jobs_, 0);
  ASSERT_TRUE(d->Combine({1, 2}));
  ASSERT_TRUE(d->ApplyCustomGroupings(false));
  EXPECT_EQ(session_.GetAllClusterFormats().GetNumElements(), 5u);
  EXPECT_EQ(session_.GetDouble(knSession::NV_COMPRESSION_NUMBER), 10.0);
  d->SelectCohort(2);
  EXPECT_EQ(Labels(d->CohortGrouping()), (std::vector<std::string>{"a1", "a2 - a3", "a4", "a5", "a6"}));
  ASSERT_TRUE(d->Combine({2, 3}));
  ASSERT_TRUE(d->ApplyCustomGroupings(true));
  EXPECT_EQ(jobs_, 2);
  d->SelectCohort(2);
  EXPECT_EQ(Labels(d->CohortGrouping()), (std::vector<std::string>{"a1", "a2 - a3", "a4 - a5", "a6"}));
  EXPECT_FALSE(d->IsCohortChanged());
  // Switching the individual panel off and on compresses the file again,
  // with the same cohorts.
  d->SetIndividualMode(true);
  d->SetIndividualMode(false);
  d->SetIndividualMode(true);
  EXPECT_EQ(jobs_, 4);
  EXPECT_EQ(d->GetNumCohorts(), 3);
  // OK with unchanged cohorts stores no user groupings.
  d->OnOK(session_);
  EXPECT_EQ(session_.GetUserDefinedCohortClusterFormats().GetNumElements(), 0u);
  EXPECT_EQ(session_.GetNumAdjustmentFormats(), 4);
}

// A job that fails keeps its error for the window; a cancelled one leaves
// the cohorts as they were.
TEST_F(dlgGroupCompressionData, FailedAndCancelledJobs) {
  auto d = std::make_unique<dlgGroupCompression>(prompter_, kSix, session_.GetAllAdjFormats(), 10, false, true);
  d->AttachCompression(session_, compression_, [](knClusterCompressionJob& job) {
    job.Tracker().SetIsCancelled(true);
    EXPECT_EQ(job.Run(), knClusterCompressionJob::Result::Cancelled);
  }, {});
  d->SetIndividualMode(true);
  EXPECT_FALSE(d->LastJobFailed());
  EXPECT_EQ(d->GetNumCohorts(), 0);
  EXPECT_FALSE(d->IsCohortGridEnabled());

  session_.SetString(knSession::SV_INPUT_FILE, PathOf("missing.csv").c_str());
  auto failing = Open(false);
  EXPECT_FALSE(failing->ApplyCustomGroupings(true));
  EXPECT_TRUE(failing->LastJobFailed());
  EXPECT_NE(std::string(failing->LastJobError().GetErrorMessage()).find("missing.csv"), std::string::npos)
      << failing->LastJobError().GetErrorMessage();
}

// The session window: "Auto-Compress" runs a new compression object through
// the job window, and the window's next UpdateSession copies its group
// definitions into the session; a failure reaches the error display.
TEST_F(dlgGroupCompressionData, SessionWindowAutoCompress) {
  session_.Write(PathOf("c.kns").c_str());
  tktest::knScriptedPrompter prompter;
  frmSession form(prompter);
  frmSessionPreferences prefs;
  ASSERT_TRUE(form.SetupSession(PathOf("c.kns"), prefs));
  form.Controls().compressionNumber.text = "30";
  form.Controls().forward.checked = false;
  form.Controls().backward.checked = true;
  int jobs = 0;
  form.runClusterCompression = [&](knClusterCompressionJob& job) {
    ++jobs;
    EXPECT_STREQ(knClusterCompressionJob::Caption(), "Multi-Group Clustering");
    EXPECT_STREQ(job.Tracker().GetProcessText().GetCString(), "Processing Cohort Data...");
    job.Run();
  };
  std::vector<std::string> errors;
  form.showCompressionError = [&](const KnException& e) { errors.emplace_back(e.GetErrorMessage()); };
  form.AutoCompress();
  EXPECT_EQ(jobs, 1);
  EXPECT_TRUE(errors.empty());
  ASSERT_NE(form.GetClusterCompression(), nullptr);
  const KnVector<knClusterFormat> formats = form.GetClusterCompression()->GetClusterFormats();
  ASSERT_EQ(formats.GetNumElements(), 3u);
  EXPECT_EQ(Labels(formats[2]), (std::vector<std::string>{"a1 to a4", "a5 to a6"}));
  // The last cohort's groups do not become everyone's: the session keeps
  // its adjustment groups until the dialog's OK sets them.
  form.UpdateSession();
  EXPECT_EQ(form.GetSession().GetNumAdjustmentFormats(), 0);
  EXPECT_EQ(form.GetClusterCompression()->GetCompressionAgeDefinitions().GetNumElements(), 0u);
  form.GetClusterCompression()->AddComprAgeDefinition(formats[2].formats[0]);
  form.UpdateSession();
  EXPECT_EQ(form.GetSession().GetNumAdjustmentFormats(), 1);

  form.GetSession().SetString(knSession::SV_INPUT_FILE, PathOf("gone.csv").c_str());
  std::remove(PathOf("c.csv").c_str());
  form.AutoCompress();
  EXPECT_EQ(errors.size(), 1u);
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
