/*
 * Checks who owns an output file and when closing asks to save, by driving a host through a
 * scripted prompter in a temporary directory. The constructor's second argument decides the case:
 * true hands the host a run's temporary output, false opens a file that stays on disk. Answers are
 * queued before the call that asks for them, and the host's scope ends before the disk is checked,
 * because the deletion is tied to the end of its life.
 */
#include "ui/knOutputHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include <QTabWidget>
#include <QTableWidget>

#include "core/KnException.h"
#include "display/knOutputDisplayManager.h"
#include "support/SampleRuns.h"
#include "support/TkTestSupport.h"
#include "support/knScriptedPrompter.h"
#include "tools/TkRun.h"
#include "ui/knOutputWindow.h"

namespace {

class knOutputHostTest : public tktest::TempDir {
 protected:
  std::string RunSample(const std::string& name) { return tktest::RunSample(dir_, name); }
  tktest::knScriptedPrompter prompter_;
};

// A run's output file belongs to the host: it goes when the host goes, on
// every path: unsaved (after No), saved under a new name, or unreadable.
TEST_F(knOutputHostTest, RunOutputFileIsDeletedOnEveryPathOut) {
  const std::string run = RunSample("run.tmp");
  {
    knOutputHost host(run, true, prompter_);
    host.SetWindowText("Trendknot - Sample Run - Output 1");
    EXPECT_TRUE(host.NeedsToSave());
    prompter_.AnswerMessage(knAnswer::No);
    EXPECT_TRUE(host.CloseAttempt());
  }
  EXPECT_FALSE(std::filesystem::exists(run));

  const std::string second = RunSample("run2.tmp");
  const std::string saved = PathOf("saved.kno");
  {
    knOutputHost host(second, true, prompter_);
    prompter_.AnswerFile(saved);
    ASSERT_TRUE(host.SaveAs());
    EXPECT_EQ(host.GetTitle(), saved);
    EXPECT_FALSE(host.NeedsToSave());
    // No answer is queued for this close, since the save has already cleared NeedsToSave.
    EXPECT_TRUE(host.CloseAttempt());
  }
  EXPECT_FALSE(std::filesystem::exists(second));
  EXPECT_TRUE(std::filesystem::exists(saved));

  const std::string junk = PathOf("junk.tmp");
  tktest::WriteFileBytes(junk, "not an output");
  // A constructor that throws leaves no host whose destructor could run, so the file has to be
  // removed while construction fails.
  EXPECT_THROW(knOutputHost(junk, true, prompter_), KnException);
  EXPECT_FALSE(std::filesystem::exists(junk));
}

// Saving reads the output again: the window's tabs show the saved file's
// results afterwards (they kept the session read before and crashed).
TEST_F(knOutputHostTest, TabsShowTheResultsAfterASave) {
  const std::string run = RunSample("run.tmp");
  knOutputHost host(run, true, prompter_);
  QWidget frame;
  knOutputWindow* window = host.CreateWindow(knCohortDisplayFilter(), &frame);
  ASSERT_NE(window, nullptr);
  window->resize(1200, 800);
  window->show();
  QTableWidget* apc = window->GetGrid(knOutputDisplayManager::dgvTrdAPCGrid);
  // A tab is filled when it is shown, so Trends must be current before its rows are counted as the
  // baseline.
  window->GetTabs()->setCurrentIndex(knOutputWindow::kTrends);
  const int rows = apc->rowCount();
  ASSERT_GT(rows, 0);
  prompter_.AnswerFile(PathOf("saved.kno"));
  ASSERT_TRUE(host.SaveAs());
  // The first round shows each tab after the save, and the second returns to tabs already filled
  // from the output read again.
  for (int round = 0; round < 2; ++round)
    for (int tab = 0; tab < window->GetTabs()->count(); ++tab) window->GetTabs()->setCurrentIndex(tab);
  window->GetTabs()->setCurrentIndex(knOutputWindow::kTrends);
  EXPECT_EQ(apc->rowCount(), rows);
  // The single question is the save's request for a file name.
  EXPECT_TRUE(prompter_.GetAsked().size() == 1u);
}

TEST_F(knOutputHostTest, OutputFromAFileIsKeptAndAsksNothingUnchanged) {
  const std::string out = RunSample("sample.kno");
  {
    knOutputHost host(out, false, prompter_);
    EXPECT_EQ(host.GetTitle(), out);
    EXPECT_FALSE(host.NeedsToSave());
    EXPECT_TRUE(host.CloseAttempt());
  }
  EXPECT_TRUE(std::filesystem::exists(out));
  EXPECT_TRUE(prompter_.GetAsked().empty());
}

}  // namespace
