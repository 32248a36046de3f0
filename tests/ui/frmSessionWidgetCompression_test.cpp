// The Advanced page's compression buttons of the session window, offscreen:
// "Auto-Compress" runs the job window over the data file's cohorts, and
// "View Compression Results..." opens the dialog on the compressed cohorts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include "engine/clustering/knClusterCompression.h"
#include "forms/dlgGroupCompression.h"
#include "forms/frmSession.h"
#include "forms/knShellContext.h"
#include "session/knSession.h"
#include "support/CompressionSession.h"
#include "support/TkTestSupport.h"
#include "support/knScreenshot.h"
#include "support/knScriptedPrompter.h"
#include "ui/frmSessionWidget.h"
#include "ui/knGroupCompressionDialog.h"

namespace {

using frmSessionWidgetCompression = tktest::TempDir;

// Compares the whole caption and returns the first match. A missing button is recorded as a
// failure that names the caption, and null is returned.
QPushButton* ButtonOf(QWidget& parent, const QString& text) {
  for (QPushButton* b : parent.findChildren<QPushButton*>())
    if (b->text() == text) return b;
  ADD_FAILURE() << "no button " << text.toStdString();
  return nullptr;
}

TEST_F(frmSessionWidgetCompression, AutoCompressAndViewResults) {
  knSession session;
  // The 30.0 is the compression threshold that the Advanced page's box must show as "30" further
  // down.
  tktest::WriteCompressionSession(session, dir_, 30.0, 1);
  // The session goes through a file, so the form reads it as it would read a saved session.
  session.Write(PathOf("c.kns").c_str());
  tktest::knScriptedPrompter prompter;
  frmSession form(prompter);
  ASSERT_TRUE(form.SetupSession(PathOf("c.kns"), {}));
  form.Shown();
  frmSessionWidget widget(form);
  int jobWindows = 0;
  int dialogs = 0;
  // Stands in for the user at each dialog the window opens. The job window is really executed,
  // because the compression runs in it. The results dialog is only shown and inspected, since
  // executing it would wait for someone to close it. Other dialogs are rejected. The casts give
  // each return the type int, which the lambda's deduced return type requires.
  widget.SetDialogRunner([&](QDialog& dialog) {
    if (qobject_cast<knClusterCompressionJobDialog*>(&dialog) != nullptr) {
      ++jobWindows;
      return dialog.exec();
    }
    auto* results = qobject_cast<knGroupCompressionDialog*>(&dialog);
    if (results == nullptr) return static_cast<int>(QDialog::Rejected);
    ++dialogs;
    results->show();
    EXPECT_EQ(results->CohortList()->count(), 3);
    // The third cohort shows the merging: its grid has two rows, the first of them covering a1 to
    // a4, while the groups grid has six rows.
    results->CohortList()->setCurrentIndex(2);
    EXPECT_EQ(results->CohortGrid()->rowCount(), 2);
    EXPECT_EQ(results->CohortGrid()->item(0, 0)->text(), "a1 to a4");
    EXPECT_EQ(results->GroupsGrid()->rowCount(), 6);
    tktest::SaveScreenshot(*results, "dlgGroupCompression_individual");
    return static_cast<int>(QDialog::Rejected);
  });
  widget.show();
  widget.resize(1100, 1000);
  // The page is changed on the form, so Refresh has to carry it to the widgets, and the pending
  // events are handled before the window is grabbed.
  ASSERT_TRUE(form.SetSessionTabs(2));
  widget.Refresh();
  QApplication::processEvents();
  auto* threshold = qobject_cast<QLineEdit*>(widget.WidgetOf(&form.Controls().compressionNumber));
  ASSERT_NE(threshold, nullptr);
  EXPECT_EQ(threshold->text(), "30");
  EXPECT_TRUE(ButtonOf(widget, "Auto-Compress")->isEnabled());
  widget.grab().save(tktest::ScreenshotPath("frmSession_advanced_compression"));

  ButtonOf(widget, "Auto-Compress")->click();
  // The click returns only after the job window has closed, so the counter and the compression can
  // be read at once. The three formats match the three cohorts listed in the results dialog.
  EXPECT_EQ(jobWindows, 1);
  ASSERT_NE(form.GetClusterCompression(), nullptr);
  EXPECT_EQ(form.GetClusterCompression()->GetClusterFormats().GetNumElements(), 3u);

  ButtonOf(widget, "View Compression Results...")->click();
  // Viewing runs the job once more before the results dialog opens, so the count goes from 1 to 2.
  EXPECT_EQ(jobWindows, 2);
  EXPECT_EQ(dialogs, 1);

  // Custom overall groups: the by-variable list's entry for them, in italics.
  form.CustomizeGroups(false, [](dlgGroupCompression& d) { return d.Combine({0, 1}); });
  widget.Refresh();
  const int entry = form.InputFilePage().GetCustomGroupsEntry();
  ASSERT_GE(entry, 0);
  bool italic = false;
  // The by-variable list is not looked up by its control, so each list in the window is tried at
  // the entry's row. item returns null for a row a list doesn't have, hence the check before its
  // text is read.
  for (QListWidget* list : widget.findChildren<QListWidget*>())
    if (QListWidgetItem* item = list->item(entry); item != nullptr && item->text() == "Column 3")
      italic = item->font().italic();
  EXPECT_TRUE(italic);
}

// An adjustment column chosen in the window, whose value format nobody has
// built yet, reaches the compression: "View Compression Results..." opens
// the dialog on its values.
TEST_F(frmSessionWidgetCompression, AFreshlyChosenAdjustmentColumnReachesTheCompression) {
  knSession session;
  tktest::WriteCompressionSession(session, dir_, 30.0, 0);
  // The format is dropped before the session is written, so the file the form opens has none for
  // this column.
  session.GetVar(2).ClearFormat();
  session.Write(PathOf("c.kns").c_str());
  tktest::knScriptedPrompter prompter;
  knShellContext context;
  context.prompter = &prompter;
  frmSession form(prompter);
  ASSERT_TRUE(form.SetupSession(PathOf("c.kns"), {}));
  form.Shown();
  frmSessionWidget widget(form);
  widget.SetShellContext(context);
  std::vector<std::string> labels;
  // Collects the first column of the groups grid for the comparison at the end. The job window
  // still has to be executed, or there would be no compression to show.
  widget.SetDialogRunner([&](QDialog& dialog) {
    if (qobject_cast<knClusterCompressionJobDialog*>(&dialog) != nullptr) return dialog.exec();
    if (auto* results = qobject_cast<knGroupCompressionDialog*>(&dialog)) {
      for (int row = 0; row < results->GroupsGrid()->rowCount(); ++row)
        labels.push_back(results->GroupsGrid()->item(row, 0)->text().toStdString());
    }
    return static_cast<int>(QDialog::Rejected);
  });
  widget.show();
  auto* adjustment = qobject_cast<QComboBox*>(widget.WidgetOf(&form.Controls().adjustment));
  ASSERT_NE(adjustment, nullptr);
  // Changing the index raises the combo box's signal, so the choice reaches the form as a user's
  // choice would. Index 2 is the column whose format was cleared above.
  adjustment->setCurrentIndex(2);
  ASSERT_TRUE(form.SetSessionTabs(2));
  widget.Refresh();
  ButtonOf(widget, "View Compression Results...")->click();
  // A message shown on the way is reported with its caption and text, which tells why the labels
  // below may be missing.
  for (const auto& asked : prompter.GetAsked()) ADD_FAILURE() << asked.caption << ": " << asked.text;
  EXPECT_EQ(labels, (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
}

}  // namespace
