// The program's journey with the keyboard only: every user action is a key
// typed into the focused widget (Tab, the arrow keys, Space, Enter, the
// designed shortcuts), from the start page over the sample's session, its
// verification and run, the output window's tabs and models to the export,
// the saved files and the closed frames. The scripted prompter's answers
// stand in for the questions and file dialogs.
#include "ui/knShellApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "forms/knExportDialogModel.h"
#include "forms/knMainController.h"
#include "forms/knRegistry.h"
#include "forms/knStartupDialogs.h"
#include "support/TkTestSupport.h"
#include "support/knJourneySupport.h"
#include "support/knKeyboard.h"
#include "support/knScriptedPrompter.h"
#include "support/knShellFrames.h"
#include "ui/frmSessionWidget.h"
#include "ui/knRunDialogWidgets.h"
#include "ui/knExportDialog.h"
#include "ui/knOutputCommandBar.h"
#include "ui/knOutputHost.h"
#include "ui/knOutputWindow.h"
#include "ui/knSessionHost.h"
#include "ui/knStartFrame.h"

namespace {

namespace fs = std::filesystem;
using M = knExportDialogModel;
using tktest::FrameOf;
using tktest::Num;
using tktest::Press;
using tktest::PressButton;
using tktest::RibbonTool;
using tktest::WaitFor;

class knKeyboardJourneyTest : public tktest::JourneyFolder {
 protected:
  void SetUp() override {
    tktest::JourneyFolder::SetUp();
    CopySamples({"sample.txt", "sample.ini"});
  }

  tktest::knScriptedPrompter prompter_;
  tktest::QuietPresenter presenter_;
};

TEST_F(knKeyboardJourneyTest, FromTheStartPageToTheSavedFilesByKeysOnly) {
  knShellApplication shell;
  shell.SetStartupPresenter(&presenter_);
  shell.SetPrompter(&prompter_);
  ASSERT_TRUE(shell.Start(knStartPlan::FromArguments({}), nullptr));
  knMainController& main = shell.GetController();
  knStartFrame* start = FrameOf(main, knStartType::StartPage);
  ASSERT_NE(start, nullptr);
  ASSERT_TRUE(tktest::Activate(start));

  // Open the sample's dictionary with the start page's Open.
  prompter_.AnswerFiles(std::vector<std::string>{PathOf("sample.ini")});
  ASSERT_TRUE(PressButton(RibbonTool(*start, "Open")));
  ASSERT_TRUE(WaitFor([&] { return FrameOf(main, knStartType::SessionFromFile) != nullptr; }, 20000));
  knStartFrame* sessionFrame = FrameOf(main, knStartType::SessionFromFile);
  auto* sessionHost = dynamic_cast<knSessionHost*>(sessionFrame->GetHost());
  ASSERT_NE(sessionHost, nullptr);
  auto* widget = sessionFrame->findChild<frmSessionWidget*>();
  ASSERT_NE(widget, nullptr);
  sessionFrame->resize(1300, 860);
  ASSERT_TRUE(tktest::Activate(sessionFrame));

  // The three pages through their tab buttons.
  std::map<std::string, QPushButton*> pageButtons;
  for (QPushButton* b : widget->findChildren<QPushButton*>())
    if (b->isCheckable()) pageButtons[b->text().toStdString()] = b;
  for (const auto& [caption, page] : std::vector<std::pair<std::string, int>>{
           {"Method And Parameters", 1}, {"Advanced Analysis Tools", 2}, {"Input File", 0}}) {
    ASSERT_TRUE(PressButton(pageButtons[caption])) << caption;
    EXPECT_EQ(widget->CurrentPage(), page) << caption;
  }

  // Verify (not executed from its question), then Execute.
  const size_t asked = prompter_.GetAsked().size();
  prompter_.AnswerMessage(knAnswer::No);
  ASSERT_TRUE(PressButton(RibbonTool(*sessionFrame, "Verify")));
  ASSERT_TRUE(WaitFor([&] { return sessionHost->GetRunState() != knRunState::Running; }));
  ASSERT_TRUE(WaitFor([&] { return sessionHost->GetRunWindows().empty(); }, 20000));
  ASSERT_EQ(prompter_.GetAsked().size(), asked + 1);
  EXPECT_EQ(prompter_.GetAsked().back().text, "Verify complete. Would you like to execute the session?");
  ASSERT_TRUE(tktest::Activate(sessionFrame));
  // The sample's empirical-quantile intervals: the run asks how, answered
  // with the mnemonic of "E&xecute Using EmpQ For All Models".
  bool nagShown = false;
  QTimer::singleShot(0, [&] {
    auto* nag = qobject_cast<knEmpQFSMNagDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(nag, nullptr) << "no question before the run";
    nagShown = true;
    ASSERT_TRUE(tktest::Activate(nag));
    Press(Qt::Key_X, Qt::AltModifier);
  });
  ASSERT_TRUE(PressButton(RibbonTool(*sessionFrame, "Execute")));
  EXPECT_TRUE(nagShown);
  ASSERT_TRUE(WaitFor([&] { return FrameOf(main, knStartType::OutputOfRun) != nullptr; }));
  EXPECT_EQ(prompter_.GetAsked().size(), asked + 1);
  knStartFrame* outputFrame = FrameOf(main, knStartType::OutputOfRun);
  auto* outputHost = dynamic_cast<knOutputHost*>(outputFrame->GetHost());
  ASSERT_NE(outputHost, nullptr);
  knOutputWindow* window = outputHost->GetWindow();
  ASSERT_NE(window, nullptr);
  auto* bar = outputFrame->findChild<knOutputCommandBar*>();
  ASSERT_NE(bar, nullptr);
  outputFrame->resize(1300, 860);
  ASSERT_TRUE(tktest::Activate(outputFrame));

  // Every tab with the arrow keys on the window's tab row, back to the graph.
  QTabWidget* tabs = window->GetTabs();
  ASSERT_TRUE(tktest::TabTo(tabs->tabBar()));
  for (int tab = 1; tab < tabs->count(); ++tab) {
    Press(Qt::Key_Right);
    EXPECT_EQ(tabs->currentIndex(), tab);
  }
  for (int tab = tabs->count() - 1; tab > 0; --tab) Press(Qt::Key_Left);
  ASSERT_EQ(tabs->currentIndex(), knOutputWindow::kGraph);

  // Another model: down the tree to the first unchecked model, Space.
  QTreeWidget* tree = window->GetTreeWidget();
  ASSERT_TRUE(tktest::TabTo(tree));
  QTreeWidgetItem* other = nullptr;
  for (int i = 0; i < 200 && other == nullptr; ++i) {
    Press(Qt::Key_Down);
    QTreeWidgetItem* at = tree->currentItem();
    if (at != nullptr && (at->flags() & Qt::ItemIsUserCheckable) && at->checkState(0) == Qt::Unchecked) other = at;
  }
  ASSERT_NE(other, nullptr);
  Press(Qt::Key_Space);
  EXPECT_EQ(other->checkState(0), Qt::Checked);
  EXPECT_EQ(window->GetTree().FirstChecked(), other->data(0, Qt::UserRole).toInt());
  // The designed shortcut steps on to the next model.
  Press(Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_NE(window->GetTree().FirstChecked(), other->data(0, Qt::UserRole).toInt());

  // Save the output (its name is asked), then export the data and APC files.
  const std::string output = PathOf("Journey.kno");
  prompter_.AnswerFile(output);
  ASSERT_TRUE(PressButton(bar->GetButton("Save")));
  EXPECT_FALSE(outputHost->NeedsToSave());
  ASSERT_TRUE(fs::exists(output));
  bool exportShown = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<knExportDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr) << "no export dialog shown";
    exportShown = true;
    ASSERT_TRUE(tktest::Activate(dialog));
    for (const int box : {M::BOX_DATA, M::BOX_APC}) {
      QCheckBox* check = dialog->GetBox(box);
      if (!check->isChecked()) {
        EXPECT_TRUE(PressButton(check)) << box;
      }
      EXPECT_TRUE(check->isChecked()) << box;
    }
    // Enter: the dialog's default button (OK).
    Press(Qt::Key_Return);
  });
  prompter_.AnswerMessage(knAnswer::Ok);
  ASSERT_TRUE(PressButton(bar->GetButton("Export")));
  EXPECT_TRUE(exportShown);
  ASSERT_FALSE(prompter_.GetAsked().empty());
  EXPECT_EQ(prompter_.GetAsked().back().text, "All export files have been created.");

  // Save the session under a session file name.
  const std::string session = PathOf("Journey.kns");
  prompter_.AnswerFile(session);
  ASSERT_TRUE(tktest::Activate(sessionFrame));
  ASSERT_TRUE(PressButton(RibbonTool(*sessionFrame, "Save")));
  EXPECT_TRUE(fs::exists(session));

  // Close both frames with their Close buttons: nothing is left to ask.
  const size_t beforeClose = prompter_.GetAsked().size();
  ASSERT_TRUE(tktest::Activate(outputFrame));
  ASSERT_TRUE(PressButton(bar->GetButton("Close")));
  ASSERT_TRUE(WaitFor([&] { return FrameOf(main, knStartType::OutputOfRun) == nullptr; }, 20000));
  ASSERT_TRUE(tktest::Activate(sessionFrame));
  ASSERT_TRUE(PressButton(RibbonTool(*sessionFrame, "Close")));
  EXPECT_TRUE(WaitFor([&] { return main.GetOpenFilesVector().empty(); }, 20000));
  EXPECT_EQ(prompter_.GetAsked().size(), beforeClose);
  // The quit the last close posted.
  QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
  QApplication::exec();

  // The files, and the first cohort's APCs of the export against tk-dump
  // (its selected model's segments, rounded as shown: 1 decimal, p 3).
  ASSERT_TRUE(fs::exists(PathOf("Journey.Export.Data.txt")));
  const std::string apcFile = PathOf("Journey.Export.APC.txt");
  ASSERT_TRUE(fs::exists(apcFile));
  const std::string dump = tktest::Dump(output);
  const std::map<int, int> best = tktest::SelectedOf(dump);
  const int selected = best.count(0) != 0 ? best.at(0) : -1;
  const tktest::Segments apcs = tktest::SegmentsOf(dump);
  const auto found = apcs.find({0, selected});
  ASSERT_GE(selected, 0);
  ASSERT_NE(found, apcs.end());
  const auto& segments = found->second;
  ASSERT_FALSE(segments.empty());
  std::string firstCohort;
  size_t compared = 0;
  for (const auto& row : tktest::Export(apcFile).rows) {
    const std::vector<std::string>& r = row.fields;
    if (r.size() < 12) continue;
    const std::string cohort = r[0] + "\t" + r[1];
    if (firstCohort.empty()) firstCohort = cohort;
    if (cohort != firstCohort) break;
    ASSERT_EQ(static_cast<int>(Num(r[2])), selected);
    const size_t s = static_cast<size_t>(Num(r[3]));
    ASSERT_LT(s, segments.size());
    const auto& d = segments[s];  // start, end, APC, lower, upper, p-value
    EXPECT_EQ(Num(r[4]), d[0]);
    EXPECT_EQ(Num(r[5]), d[1]);
    for (int v = 0; v < 3; ++v) EXPECT_NEAR(Num(r[6 + v]), d[2 + v], 0.05 + 1e-9) << "segment " << s;
    EXPECT_NEAR(Num(r[11]), d[5], 0.0005 + 1e-9) << "segment " << s;
    ++compared;
  }
  EXPECT_EQ(compared, segments.size());

  ExpectNoTemporaryFile();
}

}  // namespace
