// The session frame's host: the real session window, a run through the run
// job window into an output the frame takes over, closing while a run is
// open.
#include "ui/knSessionHost.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <sstream>
#include <string>

#include "core/KnException.h"
#include "forms/frmSession.h"
#include "forms/frmSessionExecution.h"
#include "forms/knRegistry.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"
#include "support/knScreenshot.h"
#include "support/knScriptedPrompter.h"
#include "ui/frmProgress.h"
#include "ui/frmSessionWidget.h"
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
    QElapsedTimer timer;
    timer.start();
    while (host.GetRunState() == knRunState::Running && timer.elapsed() < ms)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
    return host.GetRunState() != knRunState::Running;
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
  host.GetForm().OnIndependentVariableChange();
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
}

}  // namespace
