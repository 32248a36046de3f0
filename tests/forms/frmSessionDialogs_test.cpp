// The session window's dialog buttons and hooks in the form model: the
// matrix browse, the preferences, the frame title marks, the by-variable
// format and cohort buttons, and the new-data-file question.
#include <gtest/gtest.h>

#include "forms/dlgSelectCohorts.h"
#include "forms/dlgSessionPreferences.h"
#include "forms/dlgVarianceCovarianceMatrix.h"
#include "forms/frmFormatEditor.h"
#include "forms/frmSession.h"
#include "frmSessionFixture.h"

namespace {

using tkforms::S;
using DialogButtonsTest = tkforms::SessionFormTest;

// Marks are given only once the form has been shown, so the first change leaves none. After that
// the change gives true and the save false, in this order and with nothing else between.
TEST_F(DialogButtonsTest, FrameTitleMarksFollowTheChangeFlags) {
  frmSession& form = OpenRates(1, 10, false);
  std::vector<bool> marks;
  form.markFrameTitle = [&marks](bool unsaved) { marks.push_back(unsaved); };
  form.SomethingChanged();  // not shown yet: no mark
  EXPECT_TRUE(marks.empty());
  form.Shown();
  form.SomethingChanged();
  form.SaveSession(PathOf("s.kns"));
  EXPECT_EQ(marks, (std::vector<bool>{true, false}));
  EXPECT_FALSE(form.GetNeedsToBeSaved());

  // A saved session is marked saved when first shown.
  frmSession reopened(prompter_);
  std::vector<bool> reopenedMarks;
  // Connected before SetupSession and Shown so that no mark is missed. Only the last one is
  // compared, so earlier marks during loading would do no harm.
  reopened.markFrameTitle = [&reopenedMarks](bool unsaved) { reopenedMarks.push_back(unsaved); };
  ASSERT_TRUE(reopened.SetupSession(PathOf("s.kns"), prefs_));
  reopened.Shown();
  ASSERT_FALSE(reopenedMarks.empty());
  EXPECT_FALSE(reopenedMarks.back());
}

TEST_F(DialogButtonsTest, MatrixBrowseReportsAMissingFileAndKeepsACancelledPreview) {
  frmSession& form = OpenRates(1, 3, false);
  frmSessionControls& c = form.Controls();
  c.errorModel.selected = 3;
  form.InputFilePage().OnHetErrorsChange();
  form.Shown();
  const std::string gone = PathOf("gone.csv");
  c.matrixFile.text = gone;
  // The prompter gives its answers in the order they are queued: the warning about the missing
  // file is confirmed, then the file dialog is cancelled with nullopt. That leaves no file to
  // preview, so shown stays 0.
  prompter_.AnswerMessage(knAnswer::Ok);
  prompter_.AnswerFile(std::nullopt);
  int shown = 0;
  // The comma operator counts the call and then returns false, which cancels the preview.
  auto show = [&shown](dlgVarianceCovarianceMatrix&) { return ++shown, false; };
  form.InputFilePage().BrowseMatrixFile(PathOf(""), show);
  ASSERT_EQ(prompter_.GetAsked().size(), 2u);
  EXPECT_EQ(prompter_.GetAsked()[0].text, "The selected file: " + gone + "\ndoes not exist.  Please browse for a new file.");
  EXPECT_EQ(prompter_.GetAsked()[0].caption, "Warning!");
  EXPECT_EQ(prompter_.GetAsked()[1].file.caption, "Open Variance-Covariance Matrix File");
  EXPECT_EQ(shown, 0);

  // A new file whose preview is cancelled is dropped; an accepted one is
  // kept and turns the button into "Preview..."; cancelling that preview
  // keeps it.
  const std::string matrix = Write("m.csv", "1,0,0\n0,1,0\n0,0,1\n");
  c.matrixFile.text.clear();
  prompter_.AnswerFile(matrix);
  form.InputFilePage().BrowseMatrixFile("", show);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(c.matrixFile.text, "");
  EXPECT_EQ(c.matrixBrowse.text, "Browse...");
  prompter_.AnswerFile(matrix);
  form.InputFilePage().BrowseMatrixFile("", [](dlgVarianceCovarianceMatrix& d) { return d.Shown() && d.Ok(); });
  EXPECT_EQ(c.matrixFile.text, matrix);
  EXPECT_EQ(c.matrixBrowse.text, "Preview...");
  EXPECT_TRUE(form.GetNeedsToBeSaved());
  // No answer is queued here, because the stored file exists and the button goes straight to its
  // preview. IsScriptDone then confirms that no earlier answer was left over.
  form.InputFilePage().BrowseMatrixFile("", show);
  EXPECT_EQ(c.matrixFile.text, matrix);
  EXPECT_TRUE(prompter_.IsScriptDone());
}

// The callback plays the user, and its result decides: with false the edited level is dropped,
// with d.Ok() it reaches the session. Both halves enter the same 0.2, so the result is the only
// thing that makes the difference for the level.
TEST_F(DialogButtonsTest, PreferencesAreWrittenOnlyOnOk) {
  frmSession& form = OpenRates(1, 10, false);
  const double before = form.GetSession().GetDouble(S::NV_APC_SIG_LEVEL);
  form.EditSessionPreferences([](dlgSessionPreferences& d) {
    d.apcLevel = "0.2";
    return false;
  });
  EXPECT_EQ(form.GetSession().GetDouble(S::NV_APC_SIG_LEVEL), before);
  form.EditSessionPreferences([](dlgSessionPreferences& d) {
    EXPECT_EQ(d.apcLabel, "APC");
    d.apcLevel = "0.2";
    d.empqSeedType = 1;
    return d.Ok();
  });
  EXPECT_DOUBLE_EQ(form.GetSession().GetDouble(S::NV_APC_SIG_LEVEL), 0.2);
  EXPECT_EQ(form.GetSession().GetInt(S::NV_EMPQ_SEED_TYPE), 1);
  EXPECT_TRUE(form.GetNeedsToBeSaved());
}

TEST_F(DialogButtonsTest, ByVariableButtonsAndCohortLabels) {
  frmSession& form = OpenRates(2, 10, true);
  frmSessionControls& c = form.Controls();
  // The cohorts button is there as soon as there is a by-variable.
  EXPECT_TRUE(c.excludeCohorts.visible);
  EXPECT_TRUE(c.excludeCohorts.enabled);
  EXPECT_TRUE(c.cohortsSelected.visible);
  // Builds a manager with the old labels, so that finding none after the edit shows it was
  // dropped.
  form.CreateCohortManager(false);
  ASSERT_NE(form.GetCohortManager(), nullptr);
  // New labels of a by-variable make the cohort labels stale.
  c.byVars.selected = 0;
  form.InputFilePage().DefineByVariable([](frmFormatEditor& editor) {
    editor.Rows()[0].label = "Male";
    editor.Rows()[1].label = "Female";
    return editor.Ok();
  });
  EXPECT_EQ(form.GetCohortManager(), nullptr);
  std::vector<std::string> included;
  // Called while the form has no manager, and the dialog must still receive the new labels.
  // Returning false cancels it, as only the list is of interest.
  form.ExcludeCohorts([&included](dlgSelectCohorts& dialog) {
    included = dialog.GetIncluded();
    return false;
  });
  EXPECT_EQ(included, (std::vector<std::string>{"Male", "Female"}));
}

// The new file has nothing but a Year column, so it cannot supply the rate the session uses. The
// file choice and a Yes are queued with the prompter, and the hook agrees to the loading as well,
// recording both names to show that the new one is passed first.
TEST_F(DialogButtonsTest, NewDataFileThatDoesNotFitIsLoadedAloneWhenAsked) {
  frmSession& form = OpenRates(1, 10, false);
  form.Shown();
  const std::string narrow = Write("narrow.csv", "Year\n2000\n2001\n2002\n");
  std::string askedNew, askedCurrent;
  form.askLoadNewInputFile = [&](const std::string& newFile, const std::string& currentFile) {
    askedNew = newFile;
    askedCurrent = currentFile;
    return true;
  };
  prompter_.AnswerFile(narrow);
  prompter_.AnswerMessage(knAnswer::Yes);
  EXPECT_TRUE(form.BrowseNewInputFile(prefs_));
  EXPECT_EQ(askedNew, narrow);
  EXPECT_EQ(askedCurrent, data_);
  EXPECT_EQ(form.GetDataFileName(), narrow);
  EXPECT_EQ(form.InputFilePage().GetColumns(), std::vector<std::string>{"Year"});
  EXPECT_TRUE(prompter_.IsScriptDone());
}

// The shift is added to the years while the selection is kept by index, since the old text no
// longer occurs in the refilled list. Index 1 was 2003 and becomes 3, the next observation is 4,
// and the jump location lies midway at 3.5.
TEST_F(DialogButtonsTest, ShiftRefillsTheOldCodingListKeepingItsIndex) {
  frmSession& form = OpenRates(1, 10, false);
  frmSessionControls& c = form.Controls();
  ASSERT_TRUE(form.SetSessionTabs(1));
  ASSERT_EQ(c.lastObsOldCoding.entries.front(), "2002");
  c.lastObsOldCoding.selected = 1;
  form.AdvancedPage().OnLastObsOldCodingChange(false);
  c.shift.text = "-2000";
  form.AdvancedPage().OnShiftChange();
  EXPECT_EQ(c.lastObsOldCoding.entries.front(), "2");
  EXPECT_EQ(c.lastObsOldCoding.selected, 1);
  EXPECT_EQ(c.firstObsNewCoding.text, "4");
  EXPECT_EQ(c.jumpLocation.text, "3.5");
}

}  // namespace
