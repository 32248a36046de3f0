// The run job's work without a window: every run of a spreadsheet session
// reads its own text copy and deletes it; outputs of failed runs go.
#include "forms/knRunJob.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/KnException.h"
#include "forms/dlgRunDialogs.h"
#include "forms/frmSession.h"
#include "forms/frmSessionText.h"
#include "input/knRunInputCopy.h"
#include "input/knSessionRun.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"
#include "support/knScriptedPrompter.h"

namespace {

namespace T = frmSessionText;

class knRunJobTest : public tktest::TempDir {
 protected:
  void SetUp() override {
    tktest::TempDir::SetUp();
    temp_ = PathOf("tmp");
    std::filesystem::create_directories(temp_);
    const char* saved = std::getenv("TMPDIR");
    hadTmp_ = saved != nullptr;
    if (hadTmp_) previous_ = saved;
    ::setenv("TMPDIR", temp_.c_str(), 1);
  }
  void TearDown() override {
    if (hadTmp_) ::setenv("TMPDIR", previous_.c_str(), 1);
    else ::unsetenv("TMPDIR");
    tktest::TempDir::TearDown();
  }
  int FilesInTemp() const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(temp_)) n += e.is_regular_file();
    return n;
  }
  // The bundled sample's dictionary pointed at its workbook copy.
  std::string WorkbookDictionary() {
    std::string ini = tktest::ReadFileBytes(tktest::DataPath("../../samples/sample.ini"));
    const std::string from = "Datafile name=sample.txt";
    ini.replace(ini.find(from), from.size(), "Datafile name=sample.xlsx");
    ini += "maximum trendknots=1\nci method=parametric\nnumber of permutations=99\n";
    tktest::WriteFileBytes(PathOf("sample.xlsx"), tktest::ReadFileBytes(tktest::DataPath("input/sample.xlsx")));
    tktest::WriteFileBytes(PathOf("book.ini"), ini);
    return PathOf("book.ini");
  }

  // The session window's form on the data file PathOf(file): the column
  // after the by-variable (when there is one, the first) is the year, the
  // next the rate.
  void SetUpForm(frmSession& form, const std::string& file, bool byVariable, const std::string& maxKnots) {
    frmSessionPreferences prefs;
    ASSERT_TRUE(form.SetupSession(PathOf(file), prefs));
    form.Controls().independent.selected = byVariable ? 1 : 0;
    form.InputFilePage().OnIndependentVariableChange();
    form.Controls().rate.selected = byVariable ? 2 : 1;
    if (byVariable) {
      form.GetSession().AddByVar(form.GetSession().GetVar(0));
      form.InputFilePage().LoadByControls();
    }
    form.Controls().maxKnots.text = maxKnots;
    form.SetMaxKNSet(true);
    form.UpdateSession();
  }
  // Runs the job with hooks to its end and deletes the output it left: its
  // outcome.
  static knRunJob::Outcome RunToEnd(knRunJob& job, const knRunJob::Hooks& hooks = {}) {
    job.SetHooks(hooks);
    job.Start();
    job.Join();
    const std::string output = job.TakeOutput();
    if (!output.empty()) std::filesystem::remove(output);
    return job.GetOutcome();
  }

  std::string temp_;
  std::string previous_;
  bool hadTmp_ = false;
  tktest::knScriptedPrompter prompter_;
};

TEST_F(knRunJobTest, EachRunOfASpreadsheetSessionUsesAndDeletesItsOwnCopy) {
  {
    // The session of the dictionary, shown in the window as the session
    // frame shows one.
    knRunInputCopy dictionaryCopy;
    std::unique_ptr<knSession> loaded = knSessionRun::LoadSession(WorkbookDictionary(), dictionaryCopy, "test");
    dictionaryCopy.Prepare(*loaded);
    frmSession form(prompter_);
    ASSERT_TRUE(form.SetupSession(*loaded, 2, PathOf("book.ini")));
    loaded.reset();
    form.SetMaxKNSet(true);
    form.UpdateSession();
    const std::string sessionCopy = form.GetSession().GetTempInputFileName();
    ASSERT_FALSE(sessionCopy.empty());
    ASSERT_TRUE(T::FileExists(sessionCopy));
    std::string previousRunCopy;
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      knRunJob job(form.GetSession(), {false, true, "book.ini", run});
      const std::string runCopy = job.GetInputCopyName();
      ASSERT_FALSE(runCopy.empty());
      EXPECT_TRUE(T::FileExists(runCopy));
      EXPECT_NE(runCopy, sessionCopy);
      EXPECT_NE(runCopy, previousRunCopy);
      previousRunCopy = runCopy;
      job.Start();
      job.Join();
      EXPECT_EQ(job.GetOutcome(), knRunJob::Outcome::Succeeded);
      EXPECT_FALSE(T::FileExists(runCopy));
      EXPECT_TRUE(T::FileExists(sessionCopy));
      const std::string output = job.TakeOutput();
      ASSERT_TRUE(T::FileExists(output));
      std::filesystem::remove(output);
    }
    EXPECT_EQ(FilesInTemp(), 2);  // the dictionary reader's copy and the window's
  }
  // The window's copy goes with the window.
  EXPECT_EQ(FilesInTemp(), 0);
}

TEST_F(knRunJobTest, FailedAndCancelledRunsLeaveNoOutput) {
  std::string text = "Year,Rate\n";
  for (int y = 0; y < 12; ++y) text += std::to_string(2000 + y) + "," + std::to_string(5 + y) + ".5\n";
  tktest::WriteFileBytes(PathOf("d.csv"), text);
  frmSession form(prompter_);
  SetUpForm(form, "d.csv", false, "1");
  if (HasFatalFailure()) return;
  {
    knRunJob job(form.GetSession(), {true, true, "d.csv", 1});
    job.Cancel();
    job.Start();
    job.Join();
    EXPECT_EQ(job.GetOutcome(), knRunJob::Outcome::Cancelled);
    EXPECT_EQ(job.TakeOutput(), "");
  }
  {
    // The data file is gone when the worker reads it: the job ends with the
    // error kept and no file left.
    knRunJob job(form.GetSession(), {true, true, "d.csv", 2});
    std::filesystem::remove(PathOf("d.csv"));
    job.Start();
    job.Join();
    EXPECT_EQ(job.GetOutcome(), knRunJob::Outcome::Terminated);
    ASSERT_NE(job.GetException(), nullptr);
    EXPECT_NE(std::string(job.GetException()->GetCallpath()).find("backgroundWorker1_DoWork()"), std::string::npos);
    EXPECT_EQ(job.TakeOutput(), "");
  }
  EXPECT_EQ(FilesInTemp(), 0);
}

// A cohort with a broken record: the list decides, a silent run skips it.
TEST_F(knRunJobTest, CohortErrorListDecidesUnlessSilent) {
  std::string text = "Sex,Year,Rate\n";
  for (int c = 1; c <= 2; ++c)
    for (int y = 0; y < 12; ++y)
      text += std::to_string(c) + "," + std::to_string(2000 + y) + "," + (c == 2 && y == 4 ? "-5" : std::to_string(5 + y) + ".5") + "\n";
  tktest::WriteFileBytes(PathOf("e.csv"), text);
  frmSession form(prompter_);
  SetUpForm(form, "e.csv", true, "1");
  if (HasFatalFailure()) return;
  int lists = 0;
  std::string caption;
  auto run = [&](bool silent, bool answer) {
    knRunJob job(form.GetSession(), {silent, true, "e.csv", 3});
    knRunJob::Hooks hooks;
    hooks.errorList = [&](const frmCohortErrorList& list) {
      ++lists;
      caption = list.Caption();
      return answer;
    };
    return RunToEnd(job, hooks);
  };
  EXPECT_EQ(run(false, false), knRunJob::Outcome::Cancelled);
  ASSERT_EQ(lists, 1) << "the negative rate was not reported";
  EXPECT_EQ(caption, "Warning!!  e.csv Job-3");
  EXPECT_EQ(run(false, true), knRunJob::Outcome::Succeeded);
  EXPECT_EQ(lists, 2);
  EXPECT_EQ(run(true, false), knRunJob::Outcome::Succeeded);
  EXPECT_EQ(lists, 2);
}

// More than 100 cohorts: the many-cohorts question decides, unless silent.
TEST_F(knRunJobTest, ManyCohortsQuestion) {
  std::string text = "Id,Year,Rate\n";
  for (int c = 1; c <= 101; ++c)
    for (int y = 0; y < 8; ++y) text += std::to_string(c) + "," + std::to_string(2000 + y) + "," + std::to_string(5 + y + c % 3) + ".5\n";
  tktest::WriteFileBytes(PathOf("m.csv"), text);
  frmSession form(prompter_);
  SetUpForm(form, "m.csv", true, "0");
  if (HasFatalFailure()) return;
  std::vector<std::string> asked;
  auto run = [&](bool silent) {
    knRunJob job(form.GetSession(), {silent, true, "m.csv", 1});
    knRunJob::Hooks hooks;
    hooks.manyCohorts = [&](const std::string& question) {
      asked.push_back(question);
      return false;
    };
    return RunToEnd(job, hooks);
  };
  EXPECT_EQ(run(false), knRunJob::Outcome::Cancelled);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].substr(0, 54), "The number of cohorts found in your data file is 101. ");
  EXPECT_EQ(run(true), knRunJob::Outcome::Succeeded);
  EXPECT_EQ(asked.size(), 1u);
}

}  // namespace
