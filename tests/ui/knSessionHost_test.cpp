// The session frame's host: the real session window, a run through the run
// job window into an output the frame takes over, closing while a run is
// open.
#include "ui/knSessionHost.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "core/KnException.h"
#include "core/KnVersion.h"
#include "forms/frmSession.h"
#include "forms/frmSessionExecution.h"
#include "forms/knRegistry.h"
#include "input/knRunInputCopy.h"
#include "input/knSessionRun.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"
#include "support/knEventLoop.h"
#include "support/knScreenshot.h"
#include "support/knScriptedPrompter.h"
#include "ui/frmProgress.h"
#include "ui/frmReadDataDialog.h"
#include "ui/frmSessionWidget.h"
#include "ui/knOutputHost.h"
#include "tools/OutputFileDump.h"
#include "tools/TkRun.h"

namespace {

class knSessionHostTest : public tktest::TempDir {
 protected:
  void SetUp() override {
    tktest::TempDir::SetUp();
    knRegistry::SetFolders(KnString(PathOf("config").c_str()), KnString(PathOf("data").c_str()));
    std::string text = "Year,Rate,SE\n";
    for (int y = 0; y < 12; ++y)
      text += std::to_string(2000 + y) + "," + std::to_string(10.0 + 0.3 * y + 0.07 * (y % 3)) + ",0.2\n";
    data_ = PathOf("d.csv");
    tktest::WriteFileBytes(data_, text);
  }
  void TearDown() override {
    knRegistry::SetFolders(KnString(""), KnString(""));
    tktest::TempDir::TearDown();
  }
  static bool WaitWhileRunning(knSessionHost& host, int ms = 600000) {
    return tktest::WaitFor([&host] { return host.GetRunState() != knRunState::Running; }, ms);
  }

  tktest::knScriptedPrompter prompter_;
  std::string data_;
};

TEST_F(knSessionHostTest, ExecuteRunsInARunWindowAndLeavesTheOutputForTheFrame) {
  knSessionHost host(data_, prompter_, 2);
  host.SetWindowText("d.csv");
  std::unique_ptr<frmSessionWidget> widget(host.CreateWindow(nullptr));
  frmSessionControls& c = host.GetForm().Controls();
  c.independent.selected = 0;
  host.GetForm().InputFilePage().OnIndependentVariableChange();
  c.rate.selected = 1;
  c.minKnots.text = "0";
  c.maxKnots.text = "1";
  c.permutations.text = "99";
  c.ciEmpiricalQuantile.checked = false;
  c.ciParametric.checked = true;
  host.GetForm().SetMaxKNSet(true);
  widget->Refresh();
  tktest::SaveScreenshot(*widget, "knSessionHost_window");
  ASSERT_TRUE(host.Execute(false)) << (prompter_.GetAsked().empty() ? "" : prompter_.GetAsked().back().text);
  const auto runs = host.GetRunWindows();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]->CaptionText(), "Trendknot Progress - d.csv -  Job-1");
  ASSERT_TRUE(WaitWhileRunning(host));
  EXPECT_EQ(host.GetRunState(), knRunState::Finished);
  const std::string output = host.TakeRunOutput();
  ASSERT_FALSE(output.empty());
  EXPECT_TRUE(std::filesystem::exists(output));
  std::filesystem::remove(output);
  QApplication::processEvents();
  EXPECT_TRUE(host.GetRunWindows().empty());
  EXPECT_EQ(host.GetExecution().GetOpenRunWindows(), 0);

  // A second run counts on; closing the window while it works is refused
  // after the save question.
  ASSERT_TRUE(host.Execute(false));
  ASSERT_EQ(host.GetRunWindows().size(), 1u);
  EXPECT_EQ(host.GetRunWindows()[0]->CaptionText(), "Trendknot Progress - d.csv -  Job-2");
  prompter_.AnswerMessage(knAnswer::No);
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(host.CloseAttempt());
  EXPECT_EQ(prompter_.GetAsked().back().text,
            "The Session Window cannot be closed until all processing has been completed.");
  ASSERT_TRUE(WaitWhileRunning(host));
  std::filesystem::remove(host.TakeRunOutput());
  QApplication::processEvents();
  prompter_.AnswerMessage(knAnswer::No);
  EXPECT_TRUE(host.CloseAttempt());
}

TEST_F(knSessionHostTest, AnIniDictionaryOpensAndRunsSilently) {
  const std::string samples = tktest::DataPath("../../samples");
  tktest::WriteFileBytes(PathOf("sample.txt"), tktest::ReadFileBytes(samples + "/sample.txt"));
  tktest::WriteFileBytes(PathOf("sample.ini"), tktest::ReadFileBytes(samples + "/sample.ini"));
  knSessionHost host(PathOf("sample.ini"), prompter_, 2);
  // The footnote names this program's version, as for any new session.
  std::string version = PROGRAM_VERSION;
  version.erase(std::remove(version.begin(), version.end(), 'V'), version.end());
  EXPECT_EQ(host.GetForm().Controls().footnote, "Created by Trendknot Version " + version);
  const bool started = host.Execute(true);
  for (const auto& a : prompter_.GetAsked()) ADD_FAILURE() << a.caption << ": " << a.text;
  ASSERT_TRUE(started);
  ASSERT_TRUE(WaitWhileRunning(host));
  const std::string output = host.TakeRunOutput();
  ASSERT_FALSE(output.empty());
  // The same results as the command-line runner's of the dictionary.
  std::ostringstream err, window, runner;
  ASSERT_EQ(TkRun::Main({PathOf("sample.ini"), "-o", PathOf("runner.kno"), "--quiet", "--threads", "2"}, err),
            TkRun::kExitOk)
      << err.str();
  OutputFileDump::Write(output.c_str(), window);
  OutputFileDump::Write(PathOf("runner.kno").c_str(), runner);
  EXPECT_EQ(window.str(), runner.str());
  std::filesystem::remove(output);
}

// Retrieve Session: the window opens on a session taken from an output; an
// outside change (the frame's Options) marks the frame and shows in the window.
TEST_F(knSessionHostTest, ASessionFromAnOutputOpensAndOutsideChangesMarkTheFrame) {
  knSessionHost first(data_, prompter_, 1);
  knSessionHost host(*first.GetSession(), PathOf("results.kno"), prompter_, 1);
  for (const auto& a : prompter_.GetAsked()) ADD_FAILURE() << a.caption << ": " << a.text;
  ASSERT_NE(host.GetSession(), nullptr);
  EXPECT_NE(host.GetSession(), first.GetSession());
  EXPECT_EQ(host.GetSession()->GetInt(knSession::NV_MAX_KNOTS), first.GetSession()->GetInt(knSession::NV_MAX_KNOTS));
  std::vector<bool> marks;
  host.SetSavedStateListener([&](bool unsaved) { marks.push_back(unsaved); });
  host.SessionChanged();
  ASSERT_FALSE(marks.empty());
  EXPECT_TRUE(marks.back());
  EXPECT_TRUE(host.NeedsToSave());
}

TEST_F(knSessionHostTest, AFileTheWindowCannotOpenFailsTheFrame) {
  prompter_.AnswerMessage(knAnswer::Ok);
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_THROW(knSessionHost(PathOf("none.kns"), prompter_, 1), KnException);
  std::ofstream(PathOf("junk.kns")) << "not a session";
  prompter_.AnswerMessage(knAnswer::Ok);
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_THROW(knSessionHost(PathOf("junk.kns"), prompter_, 1), KnException);
  EXPECT_THROW(knOutputHost(PathOf("junk.kns"), false, prompter_), KnException);
  EXPECT_TRUE(std::filesystem::exists(PathOf("junk.kns")));
}

// The program shows the problems found while opening in the "Session Error"
// window (a read-only text and "Close"), not in a message box.
TEST_F(knSessionHostTest, TheProblemsOfOpeningShowInTheSessionErrorWindow) {
  std::ofstream(PathOf("junk.kns")) << "not a session";
  std::string shown;
  const auto install = [&shown](frmSession& form) {
    frmInstallSessionErrorDialogs(form, nullptr, [&shown](QDialog& dialog) {
      if (auto* error = qobject_cast<dlgSessionErrorWidget*>(&dialog)) {
        shown = error->windowTitle().toStdString();
        for (QPushButton* b : error->findChildren<QPushButton*>()) shown += " / " + b->text().toStdString();
      }
      return static_cast<int>(QDialog::Accepted);
    });
  };
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_THROW(knSessionHost(PathOf("junk.kns"), prompter_, 1, install), KnException);
  EXPECT_EQ(shown, "Session Error / Close");
  for (const auto& a : prompter_.GetAsked()) EXPECT_NE(a.caption, "Session Error");
}

// The sample's session file; temporary files go to a folder of the test's
// own, so that none can hide.
class knSessionHostSampleTest : public knSessionHostTest {
 protected:
  void SetUp() override {
    knSessionHostTest::SetUp();
    temp_ = PathOf("tmp");
    std::filesystem::create_directories(temp_);
    tmpdir_.emplace("TMPDIR", temp_.c_str());
    const std::string samples = tktest::DataPath("../../samples");
    tktest::WriteFileBytes(PathOf("sample.txt"), tktest::ReadFileBytes(samples + "/sample.txt"));
    tktest::WriteFileBytes(PathOf("sample.ini"), tktest::ReadFileBytes(samples + "/sample.ini"));
    knRunInputCopy copy;
    auto session = knSessionRun::LoadSession(PathOf("sample.ini"), copy, "test");
    session_ = PathOf("sample.kns");
    session->Write(session_.c_str());
  }
  void TearDown() override {
    tmpdir_.reset();
    knSessionHostTest::TearDown();
  }
  size_t TemporaryFiles() const {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(temp_)) n += e.is_regular_file();
    return n;
  }

  std::string temp_, session_;
  std::optional<tktest::ScopedEnv> tmpdir_;
};

// Verify on a large data file (the sample's lines a thousand times): the
// input job window reads it with its bar and Cancel; a cancel there asks
// nothing, starts nothing and leaves the window's session as it was.
TEST_F(knSessionHostSampleTest, VerifyOfALargeFileCanBeCancelledInTheInputJobWindow) {
  const std::string sample = tktest::ReadFileBytes(PathOf("sample.txt"));
  std::string text = sample;
  const std::string lines = sample.substr(sample.find('\n') + 1);
  for (int i = 0; i < 1000; ++i) text += lines;
  tktest::WriteFileBytes(PathOf("sample.txt"), text);
  knSessionHost host(session_, prompter_, 2);
  std::unique_ptr<frmSessionWidget> widget(host.CreateWindow(nullptr));
  const std::string maxKnots = host.GetForm().Controls().maxKnots.text;
  const size_t asked = prompter_.GetAsked().size();
  std::string caption, ending;
  QTimer::singleShot(0, [&] {
    auto* window = qobject_cast<frmReadDataDialog*>(QApplication::activeModalWidget());
    if (window == nullptr) return;
    caption = window->windowTitle().toStdString();
    window->CancelButton()->click();
    tktest::WaitFor([&] { return window->CancelButton()->text() == "Close"; }, 60000);
    ending = window->ProcessText()->text().toStdString();
    tktest::SaveScreenshot(*window, "knSessionHost_verifyCancelled");
    window->CancelButton()->click();
  });
  EXPECT_FALSE(host.Verify());
  EXPECT_EQ(caption, "Verify Input File");
  EXPECT_EQ(ending, "KNO Load Cancelled by User!");
  EXPECT_EQ(prompter_.GetAsked().size(), asked);
  EXPECT_TRUE(host.GetRunWindows().empty());
  EXPECT_EQ(host.GetForm().GetDataFileName(), PathOf("sample.txt"));
  EXPECT_EQ(host.GetForm().Controls().maxKnots.text, maxKnots);
  EXPECT_EQ(TemporaryFiles(), 0u);
}

// The run's output is a private temporary file that goes with its last
// owner: the output frame's host once taken, else the session's.
TEST_F(knSessionHostSampleTest, ARunsOutputIsAPrivateTemporaryFileThatGoesWithItsOwner) {
  const size_t before = TemporaryFiles();
  {
    knSessionHost host(session_, prompter_, 2);
    EXPECT_FALSE(host.NeedsToSave());
    ASSERT_TRUE(host.Execute(true));
    ASSERT_TRUE(WaitWhileRunning(host));
    ASSERT_EQ(host.GetRunState(), knRunState::Finished) << host.GetRunError();
    const std::string output = host.TakeRunOutput();
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(host.TakeRunOutput(), "");
    struct stat info {};
    ASSERT_EQ(stat(output.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    {
      knOutputHost shown(output, true, prompter_);
      EXPECT_TRUE(shown.NeedsToSave());
      const std::string saved = PathOf("saved.kno");
      ASSERT_TRUE(shown.SaveAsSilent(saved, false));
      EXPECT_FALSE(shown.NeedsToSave());
      knCalcHandler reread(saved.c_str(), nullptr);
      ASSERT_GT(reread.GetNumCalcData(), 0);
      for (int32_t i = 0; i < reread.GetNumCalcData(); ++i)
        EXPECT_TRUE(reread.GetCalcData(i).GetIsThisAGoodCohort()) << i;
    }
    EXPECT_FALSE(std::filesystem::exists(output));

    // Not taken: deleted with the session's host.
    ASSERT_TRUE(host.Execute(true));
    ASSERT_TRUE(WaitWhileRunning(host));
    ASSERT_EQ(host.GetRunState(), knRunState::Finished) << host.GetRunError();
    EXPECT_EQ(TemporaryFiles(), before + 1);
    prompter_.AnswerMessage(knAnswer::No);
    EXPECT_TRUE(host.CloseAttempt());
  }
  EXPECT_EQ(TemporaryFiles(), 0u);
}

// A run that ends without an output says why and leaves none; a data file
// that vanished is asked for before a run starts, and without it none does.
TEST_F(knSessionHostSampleTest, ARunWithoutAnOutputSaysWhyAndLeavesNone) {
  {
    knSessionHost host(session_, prompter_, 2);
    ASSERT_TRUE(host.Execute(true));
    const auto runs = host.GetRunWindows();
    ASSERT_EQ(runs.size(), 1u);
    QPushButton* cancel = nullptr;
    for (auto* b : runs[0]->findChildren<QPushButton*>())
      if (b->text() == "&Cancel Job") cancel = b;
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ASSERT_TRUE(WaitWhileRunning(host));
    EXPECT_EQ(host.GetRunState(), knRunState::Failed);
    EXPECT_EQ(host.TakeRunOutput(), "");
    // The run window says why until it is closed; then the host keeps it.
    EXPECT_EQ(cancel->text().toStdString(), "Close");
    cancel->click();
    QApplication::processEvents();
    EXPECT_TRUE(host.GetRunWindows().empty());
    EXPECT_EQ(host.GetRunState(), knRunState::Failed);
    EXPECT_EQ(host.GetRunError(), "Job Cancelled by User!");

    std::filesystem::remove(PathOf("sample.txt"));
    prompter_.AnswerMessage(knAnswer::Ok);
    prompter_.AnswerFile(std::nullopt);
    EXPECT_FALSE(host.Execute(true));
    ASSERT_EQ(prompter_.GetAsked().size(), 2u);
    EXPECT_NE(prompter_.GetAsked()[0].text.find("does not exist or has been moved."), std::string::npos);
    EXPECT_EQ(host.TakeRunOutput(), "");
    // The session still saves as a session file.
    const std::string copy = PathOf("copy.kns");
    ASSERT_TRUE(host.SaveAsSilent(copy, false));
    EXPECT_FALSE(knSession(copy.c_str(), nullptr).IsLoadError());
  }
  EXPECT_EQ(TemporaryFiles(), 0u);
}

// A session retrieved from an output, or one whose preferences were
// changed, runs as it is shown, not as its file holds it.
TEST_F(knSessionHostSampleTest, ARetrievedOrChangedSessionRunsAsShown) {
  knSession stored(session_.c_str(), nullptr);
  ASSERT_FALSE(stored.IsLoadError());
  const int32_t fileSeed = stored.GetInt(knSession::NV_PERM_SEED);
  ASSERT_NE(fileSeed, 99);
  stored.SetInt(knSession::NV_PERM_SEED, 4321);
  auto seedOfRun = [&](knSessionHost& host) {
    if (!host.Execute(true) || !WaitWhileRunning(host) || host.GetRunState() != knRunState::Finished) {
      ADD_FAILURE() << host.GetRunError();
      return -1;
    }
    knOutputHost shown(host.TakeRunOutput(), true, prompter_);
    return static_cast<int>(shown.GetSession()->GetInt(knSession::NV_PERM_SEED));
  };
  {
    knSessionHost host(stored, PathOf("results.kno"), prompter_, 2);
    EXPECT_TRUE(host.NeedsToSave());
    ASSERT_NE(host.GetSession(), nullptr);
    EXPECT_EQ(host.GetSession()->GetInt(knSession::NV_PERM_SEED), 4321);
    EXPECT_EQ(seedOfRun(host), 4321);
    prompter_.AnswerMessage(knAnswer::No);
    EXPECT_TRUE(host.CloseAttempt());
  }
  EXPECT_EQ(TemporaryFiles(), 0u);

  knSessionHost fromFile(session_, prompter_, 2);
  EXPECT_FALSE(fromFile.NeedsToSave());
  fromFile.GetSession()->SetInt(knSession::NV_PERM_SEED, 99);
  fromFile.SessionChanged();
  EXPECT_TRUE(fromFile.NeedsToSave());
  EXPECT_EQ(seedOfRun(fromFile), 99);
  // The file is left as it was.
  EXPECT_EQ(knSession(session_.c_str(), nullptr).GetInt(knSession::NV_PERM_SEED), fileSeed);
}

}  // namespace
