// The compression dialog as a widget: the grid follows the model's combine
// and uncombine; a cohort whose compression failed shows its message.
#include "ui/knGroupCompressionDialog.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include "forms/dlgGroupCompression.h"
#include "support/knScreenshot.h"
#include "support/knScriptedPrompter.h"

namespace {

const std::vector<std::string> kAges = {"00-04 years", "05-09 years", "10-14 years", "15-19 years",
                                        "20-24 years", "25-29 years"};

void SelectRows(QTableWidget* grid, std::initializer_list<int> rows) {
  grid->clearSelection();
  for (int r : rows)
    grid->selectionModel()->select(grid->model()->index(r, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

TEST(knGroupCompressionDialog, CombineAndUncombineThroughTheGrid) {
  tktest::knScriptedPrompter prompter;
  dlgGroupCompression model(prompter, kAges, {}, 5, false, true);
  knGroupCompressionDialog dialog(model, {"Sex = Male", "Sex = Female"}, {});
  ASSERT_EQ(dialog.GroupsGrid()->rowCount(), 6);
  SelectRows(dialog.GroupsGrid(), {1, 2, 3, 4, 5});
  EXPECT_TRUE(dialog.CombineButton()->isEnabled());
  dialog.CombineButton()->click();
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
  dialog.CombineButton()->click();
  EXPECT_EQ(prompter.GetAsked().back().text, "Selected Groups Must Be Sequential");
  EXPECT_EQ(dialog.GroupsGrid()->rowCount(), 6);
}

TEST(knGroupCompressionDialog, IndividualCohortsAndAFailedCompression) {
  tktest::knScriptedPrompter prompter;
  dlgGroupCompression model(prompter, kAges, {}, 5, true, true);
  knClusterFormat grouping;
  for (const knAdjustVarFormat& g : model.NewGroups()) grouping.AddFormat(g);
  knGroupCompressionDialog dialog(model, {"Sex = Male", "Sex = Female"}, [&](int cohort) {
    model.SetCohort(cohort, grouping, {{3, 4, 9, 9, 9, 9}}, cohort == 1 ? "Too few counts in every group." : "");
  });
  dialog.show();
  EXPECT_TRUE(dialog.IndividualChoice()->isChecked());
  EXPECT_TRUE(dialog.CohortGrid()->isVisible());
  EXPECT_EQ(dialog.CohortGrid()->rowCount(), 6);
  SelectRows(dialog.CohortGrid(), {0, 1});
  dialog.findChild<QPushButton*>(QString(), Qt::FindChildrenRecursively);
  for (QPushButton* b : dialog.findChildren<QPushButton*>())
    if (b->text() == "Com&press Group") b->click();
  ASSERT_EQ(dialog.CohortGrid()->rowCount(), 5);
  EXPECT_EQ(dialog.CohortGrid()->item(0, 0)->text(), "05-09 years - 00-04 years");
  EXPECT_EQ(dialog.CohortGrid()->item(0, 1)->text(), "7");
  tktest::SaveScreenshot(dialog, "dlgGroupCompression_cohort");
  for (QPushButton* b : dialog.findChildren<QPushButton*>())
    if (b->text() == ">") b->click();
  EXPECT_FALSE(dialog.CohortGrid()->isVisible());
  EXPECT_TRUE(dialog.CohortMessage()->isVisible());
  EXPECT_EQ(dialog.CohortMessage()->text(), "Too few counts in every group.");
}

}  // namespace

namespace {

// "Define Group Labels" opens the labels dialog on the adjustment labels;
// its OK writes the edited start and end labels and the suffix.
TEST(knGroupCompressionDialog, DefineGroupLabels) {
  tktest::knScriptedPrompter prompter;
  dlgGroupCompression model(prompter, kAges, {}, 5, false, true);
  knGroupCompressionDialog dialog(model, {}, {});
  EXPECT_TRUE(dialog.DefineLabelsButton()->isHidden());
  knAdjGroupLabels stored;
  int opened = 0;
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
    EXPECT_EQ(labels.Rows()[2].start, "ten");
    stored = labels.GetAdjGroupLabels();
    return true;
  });
  EXPECT_FALSE(dialog.DefineLabelsButton()->isHidden());
  dialog.DefineLabelsButton()->click();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(dialog.GroupsGrid()->rowCount(), 6);
}

}  // namespace
