// The run dialogs as widgets: texts, the grids shown, the answers the
// buttons give; a screenshot of each.
#include "ui/knRunDialogWidgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include "forms/dlgRunDialogs.h"
#include "input/knCohort.h"
#include "session/NumOfObs.h"
#include "session/knSession.h"
#include "support/knScreenshot.h"

namespace {

// Each pair becomes one row of two cells, the shape that both SetData and SetGeneralError take. An
// empty list gives no rows, which the general-only case uses to leave the cohort grid without
// content.
KnVector<KnVector<KnString>> Rows(std::initializer_list<std::pair<const char*, const char*>> rows) {
  KnVector<KnVector<KnString>> list;
  for (const auto& [a, b] : rows) {
    KnVector<KnString> row;
    row.AddElement(KnString(a));
    row.AddElement(KnString(b));
    list.AddElement(row);
  }
  return list;
}

TEST(knRunDialogWidgets, ErrorListShowsOnlyGridsWithRows) {
  frmCohortErrorList cohortsOnly;
  // One row against a total of 4 gives the two texts checked below: 4 cohorts in all, 1 that will
  // not be executed.
  cohortsOnly.SetData(Rows({{"Sex = 1", "  Too few observations"}}), 4);
  cohortsOnly.SetSessionRunInfo("d.kns", 2);
  knCohortErrorListDialog a(cohortsOnly);
  // A child widget reports isVisible() as false until its window is shown, so without show() the
  // EXPECT_TRUE checks would fail and the EXPECT_FALSE ones would pass for the wrong reason.
  a.show();
  EXPECT_EQ(a.windowTitle(), "Warning!!  d.kns Job-2");
  EXPECT_TRUE(a.CohortGrid()->isVisible());
  EXPECT_FALSE(a.GeneralGrid()->isVisible());
  EXPECT_FALSE(a.GeneralLabel()->isVisible());
  EXPECT_EQ(cohortsOnly.NumberOfCohortsText(), "Total number of cohorts:  4");
  EXPECT_EQ(cohortsOnly.NumberOfErrorsText(), "Number of cohorts that will not be executed:  1");

  frmCohortErrorList generalOnly;
  // The cohort side is given no rows but still a total of 4, so it is the missing rows, not a zero
  // total, that hide the cohort grid.
  generalOnly.SetData(Rows({}), 4);
  generalOnly.SetGeneralError(Rows({{"Data", "Blank lines were skipped"}}));
  knCohortErrorListDialog b(generalOnly);
  b.show();
  EXPECT_FALSE(b.CohortGrid()->isVisible());
  EXPECT_TRUE(b.GeneralGrid()->isVisible());
  EXPECT_TRUE(b.GeneralLabel()->isVisible());

  frmCohortErrorList both;
  both.SetData(Rows({{"Sex = 1", "  Too few observations"}, {"Sex = 2", "  A rate is missing (Row = 14, Col = 3)  "}}), 4);
  both.SetGeneralError(Rows({{"Data", "Blank lines were skipped"}}));
  knCohortErrorListDialog c(both);
  // The height is read before the dialog is shown, so the constructor must already have set it.
  EXPECT_EQ(c.height(), frmCohortErrorList::kBothGridsHeight);
  tktest::SaveScreenshot(c, "knCohortErrorList_both");
  EXPECT_EQ(c.CohortGrid()->rowCount(), 2);
  // The spaces at both ends of the description must reach the cell untrimmed.
  EXPECT_EQ(c.CohortGrid()->item(1, 1)->text(), "  A rate is missing (Row = 14, Col = 3)  ");
  c.OkButton()->click();
  EXPECT_EQ(c.result(), QDialog::Accepted);

  // A longer description wraps to the shown column's width: a line or two,
  // not a tall row wrapped to the column's first width.
  frmCohortErrorList longer;
  longer.SetData(Rows({{"Sex = 1", "The cohort has fewer observations than the number of trendknots needs here"}}), 4);
  knCohortErrorListDialog d(longer);
  d.show();
  QApplication::processEvents();
  tktest::SaveScreenshot(d, "knCohortErrorList_longer");
  // The limit is four text lines in the grid's own font rather than a number of pixels, so it
  // holds whatever the font or scaling. On failure the column and dialog widths are printed, since
  // they decide how the text wraps.
  EXPECT_LT(d.CohortGrid()->rowHeight(0), 4 * d.CohortGrid()->fontMetrics().lineSpacing())
      << d.CohortGrid()->columnWidth(1) << " " << d.width();
}

// One cohort with two messages must give two grid rows, one for each message, yet count as a
// single cohort with issues.
TEST(knRunDialogWidgets, CohortDataErrorListsEveryMessage) {
  KnVector<knCohort> cohorts;
  knCohort cohort;
  cohort.SetFullCohortFormat(KnString("Sex = Female"));
  cohort.AddErrorMessage(KnString("Cohort not properly sorted."));
  cohort.AddErrorMessage(KnString("A year is missing."));
  cohorts.AddElement(cohort);
  dlgCohortDataError model(cohorts, true, 3);
  EXPECT_EQ(model.ErrorTypeText(),
            "The following issues were found in the cohort data.  Trendknot cannot save this session until these "
            "issues are resolved.");
  knCohortDataErrorDialog dialog(model);
  // An assertion, not an expectation: on an empty grid item(0, 0) would be null and the next check
  // would crash.
  ASSERT_EQ(dialog.Grid()->rowCount(), 2);
  EXPECT_EQ(dialog.Grid()->item(0, 0)->text(), "Sex = Female");
  EXPECT_EQ(model.WithIssuesText(), "Number of Cohorts With One or More Issues:  1");
  tktest::SaveScreenshot(dialog, "dlgCohortDataError");
}

TEST(knRunDialogWidgets, NumberOfObservationsStoresTheChoice) {
  knSession session;
  // Storing 2 first makes the dialog open with choice 2 checked. The test then picks 1, so the
  // value read back at the end cannot be the one it started with.
  session.SetInt(knSession::NV_UNEVEN_OBS_ACTION, 2);
  KnVector<NumOfObs> groups;
  dlgNumberOfObservations model(groups, 5, 1, session);
  knNumberOfObservationsDialog dialog(model);
  EXPECT_TRUE(dialog.Choice(2)->isChecked());
  EXPECT_EQ(model.TitleText(),
            "Trendknot detected cohorts with fewer observations than recommended to run with a setting of 5 maximum "
            "Trendknots.  Please choose how you would like Trendknot to handle these cohorts.");
  tktest::SaveScreenshot(dialog, "dlgNumberOfObservations");
  dialog.Choice(1)->setChecked(true);
  // The answer lands in the session object given to the model, so that session has to outlive both
  // the model and the dialog.
  dialog.OkButton()->click();
  EXPECT_EQ(session.GetInt(knSession::NV_UNEVEN_OBS_ACTION), 1);
  EXPECT_EQ(model.GetMinTrendknots(), 1);
}

TEST(knRunDialogWidgets, EmpiricalQuantileQuestions) {
  dlgEmpQFSMNag nag;
  knEmpQFSMNagDialog dialog(nag);
  tktest::SaveScreenshot(dialog, "dlgEmpQFSMNag");
  // Closed without a button: cancel.
  dialog.reject();
  // The same dialog is used twice: rejecting it gives 2, and the later click on button 0 must
  // replace that with 0, so an earlier cancel does not stick.
  EXPECT_EQ(nag.GetResult(), 2);
  dialog.NagBox()->setChecked(true);
  dialog.Button(0)->click();
  EXPECT_EQ(nag.GetResult(), 0);
  // The ticked box must reach the model together with the button's answer, while the default flag,
  // which the test never touches, stays false.
  EXPECT_TRUE(nag.GetNagCheck());
  EXPECT_FALSE(nag.GetSetDefault());

  const dlgEmpQJumpWarning jump{"Pairwise Comparison"};
  knTwoButtonDialog warning(jump.Caption(), jump.Message(), jump.OkText(), jump.CancelText());
  // Qt keeps the ampersand that marks the shortcut key in a button's text, so the expected string
  // carries it too.
  EXPECT_EQ(warning.OkButton()->text(), "&Execute Using Parametric Method");
  tktest::SaveScreenshot(warning, "dlgEmpQJumpWarning");
  const dlgLinearAAPCWarning linear;
  EXPECT_EQ(linear.Message(),
            "APCs/AAPCs cannot be calculated when Log Transformation is set to \"No\".  If you wish to calculate "
            "APCs/AAPCs, click Cancel and set Log Transformation to \"Yes\" on the Input File tab.");
}

}  // namespace
