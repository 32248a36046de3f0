// The compression dialog as a widget: the grid follows the model's combine
// and uncombine; a cohort whose compression failed shows its message.
#include "ui/knGroupCompressionDialog.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <QComboBox>
#include <QProgressBar>
#include <QTimer>

#include "engine/clustering/knClusterCompression.h"
#include "forms/dlgGroupCompression.h"
#include "forms/knClusterCompressionJob.h"
#include "session/knSession.h"
#include "support/CompressionSession.h"
#include "support/TkTestSupport.h"
#include "support/knScreenshot.h"
#include "support/knScriptedPrompter.h"

namespace {

const std::vector<std::string> kAges = {"00-04 years", "05-09 years", "10-14 years", "15-19 years",
                                        "20-24 years", "25-29 years"};

// Selects zero-based rows through the selection model, because its Select flag adds to what is
// selected and so allows gaps such as rows 1 and 3. The Rows flag widens the one index in column 0
// to the whole row. The old selection is cleared first, so the list given is the whole selection.
void SelectRows(QTableWidget* grid, std::initializer_list<int> rows) {
  grid->clearSelection();
  for (int r : rows)
    grid->selectionModel()->select(grid->model()->index(r, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

TEST(knGroupCompressionDialog, CombineAndUncombineThroughTheGrid) {
  tktest::knScriptedPrompter prompter;
  dlgGroupCompression model(prompter, kAges, {}, 5, false, true);
  knGroupCompressionDialog dialog(model);
  ASSERT_EQ(dialog.GroupsGrid()->rowCount(), 6);
  SelectRows(dialog.GroupsGrid(), {1, 2, 3, 4, 5});
  EXPECT_TRUE(dialog.CombineButton()->isEnabled());
  dialog.CombineButton()->click();
  // Five of the six rows became one, which leaves two. The new row sits where the first selected
  // one was and is named after the first and last group.
  ASSERT_EQ(dialog.GroupsGrid()->rowCount(), 2);
  EXPECT_EQ(dialog.GroupsGrid()->item(1, 0)->text(), "05-09 years - 25-29 years");
  tktest::SaveScreenshot(dialog, "dlgGroupCompression_combined");
  SelectRows(dialog.GroupsGrid(), {1});
  EXPECT_TRUE(dialog.UncombineButton()->isEnabled());
  dialog.UncombineButton()->click();
  EXPECT_EQ(dialog.GroupsGrid()->rowCount(), 6);
  // Rows 2 and 4 without 3.
  prompter.AnswerMessage(knAnswer::Ok);
  SelectRows(dialog.GroupsGrid(), {1, 3});
  // The refusal is asked and answered inside click(), so the answer has to be queued beforehand
  // and the message can be read straight after.
  dialog.CombineButton()->click();
  EXPECT_EQ(prompter.GetAsked().back().text, "Selected Groups Must Be Sequential");
  EXPECT_EQ(dialog.GroupsGrid()->rowCount(), 6);
}

// Finds a button at any depth by its exact text, with the ampersand of a shortcut included, as in
// "Com&press Group". The first match wins; no match records a failure and gives null.
QPushButton* ButtonOf(QWidget& parent, const QString& text) {
  for (QPushButton* b : parent.findChildren<QPushButton*>())
    if (b->text() == text) return b;
  ADD_FAILURE() << "no button " << text.toStdString();
  return nullptr;
}

// The cohorts of a data file, compressed when the dialog opens in
// individual mode: the grid per cohort, Compress, and the failed cohort's
// message in place of the grid.
class knGroupCompressionDialogData : public tktest::TempDir {};

TEST_F(knGroupCompressionDialogData, IndividualCohortsOfADataFile) {
  // The session, prompter and compression are declared before the model that is given them, so
  // they are destroyed after it.
  knSession session;
  tktest::WriteCompressionSession(session, dir_);
  tktest::knScriptedPrompter prompter;
  std::unique_ptr<knClusterCompression> compression;
  dlgGroupCompression model(prompter, {"a1", "a2", "a3", "a4", "a5", "a6"}, {}, 10, false, true);
  model.AttachCompression(session, compression, {}, {"Group = 1", "Group = 2", "Group = 3"});
  // Set before the dialog is built, which is expected to open with the individual choice checked.
  model.SetIndividualMode(true);
  knGroupCompressionDialog dialog(model);
  dialog.show();
  EXPECT_TRUE(dialog.IndividualChoice()->isChecked());
  ASSERT_EQ(dialog.CohortList()->count(), 3);
  EXPECT_EQ(dialog.CohortList()->currentText(), "Group = 1");
  // Six groups give five rows because the compression has already joined a2 and a3. Its rows read
  // "a2 to a3", while one joined by hand below reads "a5 - a4".
  ASSERT_EQ(dialog.CohortGrid()->rowCount(), 5);
  EXPECT_EQ(dialog.CohortGrid()->item(1, 0)->text(), "a2 to a3");
  EXPECT_EQ(dialog.CohortGrid()->item(1, 1)->text(), "11");
  SelectRows(dialog.CohortGrid(), {2, 3});
  ButtonOf(dialog, "Com&press Group")->click();
  ASSERT_EQ(dialog.CohortGrid()->rowCount(), 4);
  EXPECT_EQ(dialog.CohortGrid()->item(2, 0)->text(), "a5 - a4");
  EXPECT_EQ(dialog.CohortGrid()->item(2, 1)->text(), "33");
  tktest::SaveScreenshot(dialog, "dlgGroupCompression_cohort");
  // Moves on to the second cohort, the one whose compression failed.
  ButtonOf(dialog, ">")->click();
  // This says something only because the dialog is shown; in a hidden dialog the grid would be
  // invisible anyway.
  EXPECT_FALSE(dialog.CohortGrid()->isVisible());
  EXPECT_TRUE(dialog.CohortMessage()->isVisible());
  EXPECT_FALSE(dialog.CohortMessage()->text().isEmpty());
  EXPECT_FALSE(ButtonOf(dialog, "Com&press Group")->isEnabled());
  tktest::SaveScreenshot(dialog, "dlgGroupCompression_failedCohort");
  // The last cohort still has its own five rows, so the change made to the first did not reach it.
  ButtonOf(dialog, ">|")->click();
  EXPECT_EQ(dialog.CohortGrid()->rowCount(), 5);
  ButtonOf(dialog, "|<")->click();
  EXPECT_EQ(dialog.CohortGrid()->rowCount(), 4);  // the change is kept
}

// The job window: a job that finishes closes it with OK; a cancelled one
// shows its notice and a Close button.
TEST_F(knGroupCompressionDialogData, JobWindow) {
  knSession session;
  tktest::WriteCompressionSession(session, dir_);
  knClusterCompression compression(&session);
  {
    // The scope ends this window and job before the cancelled pair is set up.
    knClusterCompressionJob job(session, compression);
    knClusterCompressionJobDialog window(job);
    EXPECT_EQ(window.windowTitle(), "Multi-Group Clustering");
    EXPECT_EQ(window.ProcessText()->text(), "Processing Cohort Data...");
    // exec() runs the event loop until the window closes itself, with no click from the test.
    EXPECT_EQ(window.exec(), QDialog::Accepted);
    EXPECT_EQ(job.GetResult(), knClusterCompressionJob::Result::Done);
    EXPECT_EQ(compression.GetClusterFormats().GetNumElements(), 3u);
  }
  knClusterCompression cancelled(&session);
  knClusterCompressionJob job(session, cancelled);
  // Cancelling before the window runs makes the outcome certain; a click during the run could come
  // after the job had finished.
  job.Tracker().SetIsCancelled(true);
  knClusterCompressionJobDialog window(job);
  // exec() blocks below, so the checks have to run from a timer inside its event loop.
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // The button changes to "Close" once the cancel has been handled. Earlier ticks return here,
    // so the notice is not checked too soon.
    if (window.CancelButton()->text() != "Close") return;
    EXPECT_EQ(window.ProcessText()->text(), "KNO Load Cancelled by User!");
    EXPECT_FALSE(window.ProgressBar()->isEnabled());
    tktest::SaveScreenshot(window, "frmReadData_compressionCancelled");
    // This click ends exec(), which then returns Rejected.
    window.CancelButton()->click();
  });
  poll.start();
  EXPECT_EQ(window.exec(), QDialog::Rejected);
  EXPECT_EQ(job.GetResult(), knClusterCompressionJob::Result::Cancelled);
}

}  // namespace

namespace {

// "Define Group Labels" opens the labels dialog on the adjustment labels;
// its OK writes the edited start and end labels and the suffix.
TEST(knGroupCompressionDialog, DefineGroupLabels) {
  tktest::knScriptedPrompter prompter;
  dlgGroupCompression model(prompter, kAges, {}, 5, false, true);
  knGroupCompressionDialog dialog(model);
  // isHidden is used as the dialog is never shown, so isVisible would be false in both states. The
  // button stays hidden until a callback is set.
  EXPECT_TRUE(dialog.DefineLabelsButton()->isHidden());
  knAdjGroupLabels stored;
  int opened = 0;
  // Runs inside the button's click() further down. The editor is shown but not executed, so
  // nothing blocks and the test can press OK itself.
  dialog.SetDefineLabels([&](dlgAdjustVariable& labels) {
    ++opened;
    knAdjustVariableDialog editor(labels, &dialog);
    EXPECT_EQ(editor.windowTitle(), "Regroup Variable");
    EXPECT_EQ(editor.Grid()->rowCount(), 6);
    EXPECT_EQ(editor.Grid()->item(2, 0)->text(), "10-14 years");
    editor.Grid()->item(2, 1)->setText("ten");
    editor.show();
    tktest::SaveScreenshot(editor, "dlgAdjustVariable");
    for (QPushButton* b : editor.findChildren<QPushButton*>())
      if (b->text() == "OK") b->click();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    // The edit made in the grid's second column has reached the model as the start label of row 2.
    EXPECT_EQ(labels.Rows()[2].start, "ten");
    stored = labels.GetAdjGroupLabels();
    return true;
  });
  EXPECT_FALSE(dialog.DefineLabelsButton()->isHidden());
  dialog.DefineLabelsButton()->click();
  // Proves that the callback ran; had it not, the expectations inside it would have been skipped
  // without a failure.
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(dialog.GroupsGrid()->rowCount(), 6);
}

}  // namespace
