// The output window's ribbon page, command menu, shortcuts and option panel
// on the bundled sample's output.
#include "ui/knOutputCommandBar.h"

#include <gtest/gtest.h>


#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "display/knOutputDisplayManager.h"
#include "engine/regmodel/TableIntervalEngine.h"
#include "forms/knCohortDisplayFilter.h"
#include "results/knCalcHandler.h"
#include "session/OutputDisplayOptions.h"
#include "session/knPrintOptions.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"
#include "support/knKeyboard.h"
#include "support/knScreenshot.h"
#include "support/knScriptedPrompter.h"
#include "tools/TkRun.h"
#include "ui/knAAPCDefinitionsDialog.h"
#include "ui/knDisplayOptionsDialog.h"
#include "ui/knOutputHost.h"
#include "ui/knOutputPropertiesDialog.h"
#include "ui/knOutputWindow.h"
#include "ui/knTabOptionsPanel.h"

namespace {

using M = knOutputDisplayManager;
using O = OutputDisplayOptions;

// Runs the calculation on the bundled sample for each test and opens the result in a real window
// with its command bar. The scripted prompter stands in for message boxes, file dialogs and the
// clipboard, so no test waits for a person.
class knOutputCommandBarTest : public tktest::TempDir {
 protected:
  // Each step needs the one before it: the input files are copied, the run writes the output file,
  // the handler reads it, the window shows the handler, and the bar drives the window. A failed
  // run stops here with its error text.
  void SetUp() override {
    tktest::TempDir::SetUp();
    registerTableIntervalEngine();
    setenv("TRENDKNOT_CONFIG_DIR", PathOf("config").c_str(), 1);
    const std::string samples = tktest::DataPath("../../samples");
    tktest::WriteFileBytes(PathOf("sample.txt"), tktest::ReadFileBytes(samples + "/sample.txt"));
    // Parametric intervals: the AAPCs are computed for the ranges shown.
    tktest::WriteFileBytes(PathOf("sample.ini"),
                           tktest::ReadFileBytes(samples + "/sample.ini") + "ci method=parametric\n");
    output_ = PathOf("sample.kno");
    std::ostringstream err;
    ASSERT_EQ(TkRun::Main({PathOf("sample.ini"), "-o", output_, "--quiet", "--threads", "2"}, err), TkRun::kExitOk)
        << err.str();
    handler_ = std::make_unique<knCalcHandler>(output_.c_str(), nullptr);
    window_ = std::make_unique<knOutputWindow>(*handler_, knCohortDisplayFilter());
    window_->SetPrompter(&prompter_);
    window_->resize(1200, 800);
    // The null second argument is the saver, so this bar is used for everything except saving. The
    // save test builds its own bar with one.
    bar_ = std::make_unique<knOutputCommandBar>(*window_, nullptr, prompter_);
  }
  // The bar refers to the window and the window to the handler, so they are taken down in that
  // order. The handler goes last, with the fixture's members.
  void TearDown() override {
    bar_.reset();
    window_.reset();
    unsetenv("TRENDKNOT_CONFIG_DIR");
    tktest::TempDir::TearDown();
  }
  int Rows(int grid) const { return window_->GetGrid(grid)->rowCount(); }
  // Joins a row's cells into one string for comparing, with a bar after each cell. A cell without
  // an item counts as empty, so "1", no item and "3" give "1||3|".
  std::string Row(int grid, int row) const {
    std::string text;
    QTableWidget* table = window_->GetGrid(grid);
    for (int c = 0; c < table->columnCount(); ++c)
      text += (table->item(row, c) == nullptr ? std::string() : table->item(row, c)->text().toStdString()) + "|";
    return text;
  }

  std::string output_;
  tktest::knScriptedPrompter prompter_;
  std::unique_ptr<knCalcHandler> handler_;
  std::unique_ptr<knOutputWindow> window_;
  std::unique_ptr<knOutputCommandBar> bar_;
};

// Ctrl+C typed as a user types it (a key event, not the action triggered):
// one owner of the key, so Qt finds no ambiguous shortcut. On the Graph tab
// it copies the graph and says so; on a grid tab the grid's selected cells.
TEST_F(knOutputCommandBarTest, CtrlCTypedCopiesTheGraphOrTheSelectedCells) {
  // Qt matches a shortcut only in the active window, so the window has to be shown and activated
  // before keys are sent.
  window_->show();
  ASSERT_TRUE(tktest::Activate(window_.get()));
  int copyActions = 0;
  // With two enabled actions on one key, Qt would report the shortcut as ambiguous and trigger
  // neither. The bar therefore hands out the window's own copy action instead of adding a second.
  for (QAction* a : window_->actions())
    if (a->shortcut() == QKeySequence(QKeySequence::Copy)) ++copyActions;
  EXPECT_EQ(copyActions, 1);
  EXPECT_EQ(bar_->GetAction("Copy"), window_->GetCopyAction());

  window_->GetTabs()->setCurrentIndex(knOutputWindow::kGraph);
  window_->GetTreeWidget()->setFocus();
  // Queued before the key press, because copying the graph shows a message that needs an answer.
  prompter_.AnswerMessage(knAnswer::Ok);
  QTest::keyClick(window_->GetTreeWidget(), Qt::Key_C, Qt::ControlModifier);
  ASSERT_EQ(prompter_.GetAsked().size(), 1u);
  EXPECT_EQ(prompter_.GetAsked()[0].text, "Graph copied to clipboard.");
  // The eight bytes every PNG file starts with: the clipboard holds an encoded image, not text.
  EXPECT_EQ(prompter_.GetClipboardImage().substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

  window_->GetTabs()->setCurrentIndex(knOutputWindow::kData);
  QTableWidget* data = window_->GetGrid(M::dgvDataGrid);
  ASSERT_NE(data, nullptr);
  ASSERT_GT(data->rowCount(), 2);
  data->setFocus();
  // Clears any earlier selection, so that exactly one cell is selected and exactly one line is
  // copied.
  data->clearSelection();
  data->item(2, 1)->setSelected(true);
  QTest::keyClick(data, Qt::Key_C, Qt::ControlModifier);
  const std::string copied = prompter_.GetClipboardText();
  EXPECT_NE(copied.find(data->item(2, 1)->text().toStdString()), std::string::npos) << copied;
  EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 1) << copied;  // the one selected row
  // Still the one message from the graph: copying cells is silent.
  EXPECT_EQ(prompter_.GetAsked().size(), 1u);
}

TEST_F(knOutputCommandBarTest, EveryButtonAndShortcutReachesItsCommand) {
  // The hooks and the dialog runner below append to this list in place of opening real windows, so
  // it records which commands ran and in what order.
  std::vector<std::string> reached;
  knOutputCommandHooks& hooks = bar_->Hooks();
  hooks.retrieveSession = [&] { reached.push_back("retrieve"); };
  hooks.newSession = [&] { reached.push_back("new"); };
  hooks.openFile = [&] { reached.push_back("open"); };
  hooks.closeFrame = [&] { reached.push_back("close"); };
  hooks.exportDialog = [&](knOutputWindow&) { reached.push_back("export dialog"); };
  // Returning true accepts the print options, and the report window follows. That is why one click
  // on Print leaves two entries in the list.
  hooks.printOptionsDialog = [&](knOutputWindow&, knPrintOptions& options) {
    reached.push_back("print options");
    options.SetCohortToPrint(knPrintOptions::AllCohorts);
    return true;
  };
  hooks.reportWindow = [&](knOutputWindow&, const knPrintOptions&) { reached.push_back("report window"); };
  // Replaces the modal loop, which would block the test. Each dialog is recognised by its type and
  // then reported as rejected, so nothing is applied.
  bar_->SetExecDialog([&](QDialog& dialog) {
    if (qobject_cast<knDisplayOptionsDialog*>(&dialog)) reached.push_back("display options");
    if (auto* properties = qobject_cast<knOutputPropertiesDialog*>(&dialog)) {
      reached.push_back("properties");
      EXPECT_NE(properties->GetText()->toPlainText().toStdString().find(output_), std::string::npos);
      // The sample output was written under its own name, so the properties must not mark it as
      // unsaved.
      EXPECT_EQ(properties->GetText()->toPlainText().toStdString().find(" (unsaved file)"), std::string::npos);
    }
    return int(QDialog::Rejected);
  });
  std::vector<std::string> captions;
  for (const std::string& caption : knOutputCommandBar::ButtonCaptions()) {
    captions.push_back(bar_->GetButton(caption)->text().toStdString());
    // The two save buttons are left out because this bar has no saver. The other eight are clicked
    // and give nine entries, Print giving two.
    if (caption != "Save" && caption != "Save && Close") bar_->GetButton(caption)->click();
  }
  // The doubled "&" is Qt's way of writing a plain ampersand in a caption. A single one would make
  // the next character a mnemonic.
  EXPECT_EQ(captions, (std::vector<std::string>{"Retrieve Session", "New", "Open", "Save", "Close", "Save && Close",
                                                "Print", "Export", "Options", "Output Properties"}));
  EXPECT_EQ(reached, (std::vector<std::string>{"retrieve", "new", "open", "close", "print options", "report window",
                                               "export dialog", "display options", "properties"}));

  struct Key {
    const char* action;
    const char* keys;
  };
  for (const Key& k : {Key{"Show/Hide Models...", "Ctrl+F"}, Key{"Previous Model", "Ctrl+PgUp"},
                       Key{"Next Model", "Ctrl+PgDown"}, Key{"Copy", "Ctrl+C"}, Key{"Help", "F1"},
                       Key{"Add Data Point Labels...", "Ctrl+L"}, Key{"Redefine By-Variable Formats", "Ctrl+B"},
                       Key{"Display Numeric Value", "Ctrl+D"}}) {
    QAction* action = bar_->GetAction(k.action);
    ASSERT_NE(action, nullptr) << k.action;
    EXPECT_EQ(action->shortcut(), QKeySequence(k.keys)) << k.action;
    // An action's shortcut works only through a widget the action was added to, so the right key
    // sequence alone would not be enough.
    EXPECT_TRUE(window_->actions().contains(action)) << k.action;
  }
  bar_->GetAction("Show/Hide Models...")->trigger();
  EXPECT_TRUE(window_->IsFilterPanelShown());
  bar_->GetAction("Show/Hide Models...")->trigger();
  EXPECT_FALSE(window_->IsFilterPanelShown());
  // The first step only brings the tree to a known model. The second must then change the cohort
  // or the number of trendknots: either may stay the same, but not both.
  bar_->GetAction("Next Model")->trigger();
  const int cohort = window_->GetTree().GetCohortIndex();
  const int knots = window_->GetTree().GetTrendknotIndex();
  bar_->GetAction("Next Model")->trigger();
  EXPECT_TRUE(window_->GetTree().GetCohortIndex() != cohort || window_->GetTree().GetTrendknotIndex() != knots);
  // One step back must restore both values, not just one of them.
  bar_->GetAction("Previous Model")->trigger();
  EXPECT_EQ(window_->GetTree().GetCohortIndex(), cohort);
  EXPECT_EQ(window_->GetTree().GetTrendknotIndex(), knots);
  // Copy depends on the tab shown: on a grid tab it fills the clipboard's text, which is checked
  // next, while on the Graph tab it would put an image there.
  window_->GetTabs()->setCurrentIndex(knOutputWindow::kData);
  bar_->GetAction("Copy")->trigger();
  EXPECT_FALSE(prompter_.GetClipboardText().empty());
  EXPECT_EQ(window_->GetTreeWidget()->topLevelItem(0)->text(0).toStdString(), "Male");
  bar_->GetAction("Display Numeric Value")->trigger();
  bool number = false;
  // The conversion sets the flag only if the whole label is a number, so "Male" would leave it
  // false.
  window_->GetTreeWidget()->topLevelItem(0)->text(0).toInt(&number);
  EXPECT_TRUE(number) << window_->GetTreeWidget()->topLevelItem(0)->text(0).toStdString();
  // Relabelling the tree must not move the selected model.
  EXPECT_EQ(window_->GetTree().GetCohortIndex(), cohort);
  // Ctrl+B lists the by-variables where the window is; choosing one opens
  // its format editor.
  std::string redefined;
  hooks.redefineByVariable = [&](knOutputWindow&, const std::string& name) { redefined = name; };
  window_->show();
  bar_->GetAction("Redefine By-Variable Formats")->trigger();
  // The menu is still open when the trigger returns, so it can be found here as the active popup.
  // A menu run modally would hold the test at the line above.
  auto* list = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(list, nullptr);
  ASSERT_FALSE(list->actions().isEmpty());
  // Read before the entry is triggered, so that the name passed to the hook has something to be
  // compared with.
  const std::string first = list->actions().first()->text().toStdString();
  list->actions().first()->trigger();
  list->close();
  EXPECT_EQ(redefined, first);
  EXPECT_EQ(first, handler_->GetSession()->GetByVar(0).GetName());
  bar_->GetAction("&Text...")->trigger();
  EXPECT_EQ(reached.back(), "export dialog");
  // Actions are looked up by their designed caption including the "&", although the text they show
  // may lack it, as here.
  EXPECT_EQ(bar_->GetAction("&Specify AAPC Ranges...")->text().toStdString(), "Specify AAPC Ranges...");
  EXPECT_TRUE(bar_->GetAction("Print...")->isEnabled());
  tktest::SaveScreenshot(*bar_, "output_command_bar");
}

TEST_F(knOutputCommandBarTest, NewAAPCRangesShowWithoutARerunAndTheTablesComeBackEvenOnCancel) {
  window_->GetTabs()->setCurrentIndex(knOutputWindow::kTrends);
  // Counted while the AAPC table is still shown, before the option is switched off below.
  const int before = Rows(M::dgvTrdAAPCGrid);
  // Opening the ranges dialog has to switch the tables back on, even though the dialog is then
  // cancelled.
  handler_->GetOutputDisplayOptions().SetBool(O::OO_MODEL_SHOW_AAPCS, false);
  bar_->SetExecDialog([](QDialog&) { return int(QDialog::Rejected); });
  bar_->OnSpecifyAAPCClick();
  EXPECT_TRUE(handler_->GetOutputDisplayOptions().GetBool(O::OO_MODEL_SHOW_AAPCS));

  bar_->SetExecDialog([](QDialog& dialog) {
    auto& aapc = static_cast<knAAPCDefinitionsDialog&>(dialog);
    knAAPCDefinitionsModel& model = aapc.GetModel();
    // Comes before SetCustom, which takes the lower end of this range as its own upper end: the
    // new range runs from the first x value to where the last observations begin.
    model.SelectLastN(0, 2);
    model.AddRange();
    // A range just added is the last one, hence the count minus one.
    model.SetCustom(model.GetCustomCount() - 1, model.GetFirstX(), model.GetLastN(0).lower);
    // OK stores the ranges and sets the dialog's result, which is passed on so that the bar sees
    // an accepted dialog.
    aapc.OnOkClick();
    return aapc.result();
  });
  bar_->OnSpecifyAAPCClick();
  // The handler and output file are the ones from before, so the extra row was computed on the
  // spot from the results already loaded.
  EXPECT_EQ(Rows(M::dgvTrdAAPCGrid), before + 1);
}

TEST_F(knOutputCommandBarTest, OptionPanelChecksAndWritesTheShownGroup) {
  knTabOptionsPanel* panel = window_->GetOptionsPanel();
  ASSERT_NE(panel, nullptr);
  window_->GetTabs()->setCurrentIndex(knOutputWindow::kData);
  // The panel follows the window's tabs: its group changes with the current tab, here and again
  // for the Graph tab below.
  EXPECT_EQ(panel->GetShownGroup(), knTabOptionsPanelModel::kData);
  panel->OnOptionsArrowClick();
  EXPECT_TRUE(panel->IsOpen());
  // A precision of 11 is out of range. Apply warns, returns false and leaves the panel's value to
  // be corrected.
  panel->GetBox(O::OO_DATA_Y_PREC)->setText("11");
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(panel->OnOptionsApplyClick());
  ASSERT_EQ(prompter_.GetAsked().size(), 1u);
  EXPECT_EQ(prompter_.GetAsked()[0].caption, "Warning");
  // Taken after the refused value, so the difference found later can come only from the accepted
  // one.
  const std::string cell = Row(M::dgvDataGrid, 0);
  panel->GetBox(O::OO_DATA_Y_PREC)->setText("1");
  EXPECT_TRUE(panel->OnOptionsApplyClick());
  EXPECT_EQ(handler_->GetOutputDisplayOptions().GetInt(O::OO_DATA_Y_PREC), 1);
  // Storing the option is not enough: the grid must also be filled again with the new precision.
  EXPECT_NE(Row(M::dgvDataGrid, 0), cell);
  window_->GetTabs()->setCurrentIndex(knOutputWindow::kGraph);
  EXPECT_EQ(panel->GetShownGroup(), knTabOptionsPanelModel::kGraph);
  window_->show();
  tktest::SaveScreenshot(*window_, "output_window_option_panel");
}

// Save on a never-saved output asks for a name; cancelling keeps the frame
// title and Save && Close keeps the frame open.
TEST_F(knOutputCommandBarTest, SaveAndCloseKeepsTheFrameWhenTheSaveIsCancelled) {
  // Works on a copy under a temporary name, which the host is told is unsaved. The fixture's own
  // window keeps the original output.
  const std::string run = PathOf("run.tmp");
  std::filesystem::copy_file(output_, run);
  knOutputHost host(run, true, prompter_);
  knOutputWindow* window = host.CreateWindow(knCohortDisplayFilter(), nullptr);
  knOutputCommandBar bar(*window, &host.GetSaver(), prompter_);
  std::vector<std::string> reached;
  // The two hooks share one list, so the comparison at the end also proves their order: the title
  // is updated before the frame closes.
  bar.Hooks().saved = [&] { reached.push_back("title"); };
  bar.Hooks().closeFrame = [&] { reached.push_back("close"); };
  // No file name means that the user cancelled the dialog. Neither hook may run then, or the frame
  // would close and the unsaved output would be lost.
  prompter_.AnswerFile(std::nullopt);
  bar.GetButton("Save && Close")->click();
  EXPECT_TRUE(reached.empty());
  // The same bar and button are used again: a cancelled save must leave the output ready to be
  // saved.
  prompter_.AnswerFile(PathOf("kept.kno"));
  bar.GetButton("Save && Close")->click();
  EXPECT_EQ(reached, (std::vector<std::string>{"title", "close"}));
  EXPECT_TRUE(std::filesystem::exists(PathOf("kept.kno")));
}

}  // namespace
