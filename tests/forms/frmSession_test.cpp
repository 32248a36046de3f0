/*
 * Drives the session window through its controls and handlers, with a scripted prompter answering
 * its messages and file dialogs, and checks what the window reads, shows and stores. Input enters
 * through SetupSession, which fills the controls; UpdateSession carries the controls back into a
 * knSession, which can be written and opened again in another window. Two table-driven tests cover
 * the two directions: one changes controls and follows them to disk and back, the other edits a
 * stored session and looks at the resulting controls. The prompter is shared within a test, so an
 * answer has to be queued before the call that asks, and the list of asked messages keeps growing.
 * Assigning a control's field does not run its handler, so the tests call the handler themselves
 * where its effect matters.
 */
#include "forms/frmSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/KnException.h"
#include "core/KnVersion.h"
#include "forms/frmSessionChecks.h"
#include "forms/frmSessionText.h"
#include "input/knRunInputCopy.h"
#include "input/knSessionRun.h"
#include "session/knSession.h"
#include "session/knSessionConstants.h"
#include "support/TkTestSupport.h"
#include "support/knScriptedPrompter.h"
#include "frmSessionFixture.h"
#include "input/dictionary/DictionaryFixture.h"

namespace {

using S = knSession;

using frmSessionTest = tkforms::SessionFormTest;
using tkforms::RatesCsv;

// ---- opening a data file ---------------------------------------------------------

TEST_F(frmSessionTest, OpeningCsvWithHeaders) {
  // The first line holds words and the later ones numbers, so the header box is ticked and the
  // three names become the column names. The two data rows are what the preview shows.
  const std::string path = Write("y.csv", "Year,Rate,SE\n2000,1.5,0.1\n2001,1.6,0.1\n");
  frmSession form(prompter_);
  ASSERT_TRUE(form.SetupSession(path, prefs_));
  const frmSessionControls& c = form.Controls();
  EXPECT_TRUE(c.delimComma.checked);
  // The delimiter must reach the session as well as the radio button: a ticked comma button goes
  // with the stored value 2.
  EXPECT_EQ(form.GetSession().GetInt(S::NV_FIELD_DELIMITER), 2);
  EXPECT_TRUE(c.columnHeaders.checked);
  EXPECT_EQ(form.InputFilePage().GetColumns(), (std::vector<std::string>{"Year", "Rate", "SE"}));
  EXPECT_EQ(c.runType.selected, 1);
  EXPECT_EQ(c.errorModel.selected, 0);
  EXPECT_EQ(c.independent.entries, form.InputFilePage().GetColumns());
  EXPECT_FALSE(c.headerNotice.visible);
  // This has to be an ASSERT, since the next check indexes the second preview row. Row and column
  // both count from 0, so [1][1] is the rate 1.6 of the year 2001.
  ASSERT_EQ(c.preview.size(), 2u);
  EXPECT_EQ(c.preview[1][1], "1.6");
  EXPECT_EQ(form.GetFileType(), frmSession::FT_DATA);
  // Opening plain data creates a session that has no file of its own yet, so its file name stays
  // empty although the data file name is known.
  EXPECT_EQ(form.GetSessionFilename(), "");
}

// Two ways of guessing the header from the first line. "2000,1.5" is taken as data, so the columns
// get numbered names. "-0.5,1e-3" is taken as headers although both fields can be read as numbers,
// and the notice tells the user about that doubt.
TEST_F(frmSessionTest, OpeningWithoutHeadersAndNumericHeaderNotice) {
  frmSession form(prompter_);
  ASSERT_TRUE(form.SetupSession(Write("n.csv", "2000,1.5\n2001,1.7\n"), prefs_));
  EXPECT_FALSE(form.Controls().columnHeaders.checked);
  EXPECT_EQ(form.InputFilePage().GetColumns(), (std::vector<std::string>{"Column 1", "Column 2"}));
  EXPECT_EQ(form.Controls().errorModel.selected, 0);
  frmSession guessed(prompter_);
  ASSERT_TRUE(guessed.SetupSession(Write("m.csv", "-0.5,1e-3\n1,2\n"), prefs_));
  EXPECT_TRUE(guessed.Controls().columnHeaders.checked);
  EXPECT_TRUE(guessed.Controls().headerNotice.visible);
  EXPECT_NE(guessed.Controls().headerNotice.text.find("reads as numbers"), std::string::npos);
}

// A file that is none of the known kinds makes SetupSession return false after exactly one message
// that names the path. The answer is queued before the call because the message comes up inside
// SetupSession.
TEST_F(frmSessionTest, UnknownFileCannotOpen) {
  const std::string path = Write("x.bin", "not a session");
  prompter_.AnswerMessage(knAnswer::Ok);
  frmSession form(prompter_);
  EXPECT_FALSE(form.SetupSession(path, prefs_));
  ASSERT_EQ(prompter_.GetAsked().size(), 1u);
  EXPECT_NE(prompter_.GetAsked()[0].text.find("Trendknot is unable to open this file:  " + path), std::string::npos);
  EXPECT_EQ(prompter_.GetAsked()[0].caption, "Session Error");
}

// The header names two columns but the row has three fields. The column list grows to the widest
// row, with a placeholder as the third name, and the window flags a data file problem while
// SetupSession still succeeds.
TEST_F(frmSessionTest, ExtraFieldAddsMissingHeaderColumn) {
  frmSession form(prompter_);
  ASSERT_TRUE(form.SetupSession(Write("e.csv", "Year,Rate\n2000,1,9\n"), prefs_));
  ASSERT_EQ(form.InputFilePage().GetColumns().size(), 3u);
  EXPECT_EQ(form.InputFilePage().GetColumns()[2], "<MISSING HEADER>");
  EXPECT_TRUE(form.GetDataFileProblem());
}

// ---- checksum ---------------------------------------------------------------------

TEST_F(frmSessionTest, ChangedDataFileIsReportedOnceWhenShown) {
  OpenRates();
  // First the unchanged case: saving and reopening with the same data raises no message, and the
  // checksum in the session equals one computed afresh from the data file.
  frmSession& first = SaveAndReopen();
  EXPECT_TRUE(prompter_.GetAsked().empty());
  EXPECT_FALSE(first.GetShowCheckSumMessage());
  KnString stored;
  first.GetSession().GetDataFileChecksum(stored);
  EXPECT_EQ(std::string(stored.GetCString()), frmSessionText::ComputeChecksumForFile(data_));

  // One more row changes the bytes of the data file, while the session file keeps the checksum of
  // the old content.
  tktest::WriteFileBytes(data_, RatesCsv() + "2,2010,30.5,0.2\n");
  prompter_.AnswerMessage(knAnswer::Ok);
  // Opens the saved s.kns directly, without saving it again, so the checksum compared is the one
  // stored before the row was added.
  auto again = std::make_unique<frmSession>(prompter_);
  ASSERT_TRUE(again->SetupSession(PathOf("s.kns"), prefs_));
  // The message belongs to Shown and not to SetupSession: opening finds the difference, and
  // showing the window reports it.
  again->Shown();
  ASSERT_EQ(prompter_.GetAsked().size(), 1u);
  EXPECT_EQ(prompter_.GetAsked()[0].text, "The data file for this session has changed since the session was last saved.");
  again->Shown();  // once only
  EXPECT_EQ(prompter_.GetAsked().size(), 1u);
}

// Three comparisons against a checksum that cannot match, each changing one condition. Version
// 4.500 with "0000" is skipped for its age, 4.600 with an empty checksum is skipped because there
// is nothing to compare, and 4.600 with "0000" sets the flag. The last one proves that the first
// two were skipped and did not simply match.
TEST_F(frmSessionTest, OldSessionsAndEmptyChecksumNeverCompare) {
  OpenRates();
  frmSession& form = *form_;
  form.GetSession().SetDataFileChecksum("0000");
  form.GetSession().SetString(S::SV_FILE_VERSION, "4.500");
  form.CheckSessionChecksumAgainstCurrentDatafile(data_);
  EXPECT_FALSE(form.GetShowCheckSumMessage());
  form.GetSession().SetString(S::SV_FILE_VERSION, "4.600");
  form.GetSession().SetDataFileChecksum("");
  form.CheckSessionChecksumAgainstCurrentDatafile(data_);
  EXPECT_FALSE(form.GetShowCheckSumMessage());
  form.GetSession().SetDataFileChecksum("0000");
  form.CheckSessionChecksumAgainstCurrentDatafile(data_);
  EXPECT_TRUE(form.GetShowCheckSumMessage());
}

// When the stored path leads nowhere, the data file is looked for by its name in the session's own
// folder. The path found replaces the stored one, which is why the window then needs saving. The
// bytes are unchanged, so no checksum message appears either.
TEST_F(frmSessionTest, DataFileMovedBesideSessionOpensAndNeedsSaving) {
  OpenRates();
  const std::string file = PathOf("s.kns");
  form_->SaveSession(file);
  // Stored as a Windows path to a folder that does not exist.
  knSession moved(file.c_str(), nullptr);
  // The backslashes matter: the file name has to be split off a Windows path on whatever platform
  // the test runs, giving "rates.csv", the name of the fixture's data file.
  moved.SetString(S::SV_INPUT_FILE, "C:\\data\\rates.csv");
  moved.Write(file.c_str());
  frmSession form(prompter_);
  ASSERT_TRUE(form.SetupSession(file, prefs_));
  form.Shown();
  EXPECT_EQ(form.GetDataFileName(), data_);
  EXPECT_TRUE(form.GetNeedsToBeSaved());
  EXPECT_TRUE(prompter_.GetAsked().empty());
}

// ---- round trip: controls -> UpdateSession -> Write -> reopen -> UpdateControls ----

struct RoundTrip {
  // Goes into the trace of a failure, so that a failed check inside a lambda can be tied to its
  // case.
  const char* name;
  // Plays the user: receives a freshly opened window, changes its controls and calls the handlers
  // that a real click or edit would have run.
  std::function<void(frmSession&)> set;
  // Checks the first window's session after UpdateSession.
  std::function<void(const knSession&)> stored;
  // Checks the reopened window's controls.
  std::function<void(const frmSessionControls&)> shown;
};

// Each case starts from a newly opened rates file, so cases do not depend on each other's settings
// or order. A case runs in four steps: change the controls, save and check the session, reopen and
// check the controls, then write the reopened controls back and compare the two sessions option by
// option. The last step catches options that a case did not think to check.
TEST_F(frmSessionTest, RoundTripOfEveryOption) {
  using C = frmSessionControls;
  using F = frmSession;
  // A list entry counts from 0, while a column position in the session counts from 1, so entry 3
  // of a column list is stored as position 4. This holds for the variable lists in all cases
  // below.
  const std::vector<RoundTrip> cases = {
      {"missing period", [](F& f) { f.Controls().missingSpace.checked = false, f.Controls().missingPeriod.checked = true; },
       [](const S& s) { EXPECT_EQ(s.GetInt(S::NV_MISSING_CHAR), 1); },
       [](const C& c) { EXPECT_TRUE(c.missingPeriod.checked); }},
      {"session note and interval Other", [](F& f) {
         f.Controls().sessionNote.text = "my note";
         // Entry 3 is "Other", which shows the name box and stores its text. The Monthly case
         // below types no name, and the stored name comes from the list entry.
         f.Controls().intervalType.selected = 3;
         f.Controls().intervalName.text = "Quarterly";
       },
       [](const S& s) {
         KnString t;
         EXPECT_EQ(std::string(s.GetString(S::SV_SESSION_NOTE, t)), "my note");
         EXPECT_EQ(std::string(s.GetString(S::SV_INTERVAL_NAME, t)), "Quarterly");
         EXPECT_EQ(s.GetInt(S::NV_INTERVAL_INDEX), 3);
       },
       [](const C& c) {
         EXPECT_EQ(c.sessionNote.text, "my note");
         EXPECT_EQ(c.intervalType.selected, 3);
         EXPECT_EQ(c.intervalName.text, "Quarterly");
         EXPECT_TRUE(c.intervalName.visible);
       }},
      {"interval Monthly", [](F& f) { f.Controls().intervalType.selected = 1; },
       [](const S& s) {
         KnString t;
         EXPECT_EQ(std::string(s.GetString(S::SV_INTERVAL_NAME, t)), "Monthly");
       },
       [](const C& c) { EXPECT_EQ(c.intervalType.selected, 1); }},
      {"standard error model", [](F& f) {
         // The list order and the stored codes differ: entry 1 is stored as 2, and entry 2
         // (Poisson, next case) as 1. Code that copies the entry number straight into the option
         // would swap the two models.
         f.Controls().errorModel.selected = 1;
         // Has to run before the column is picked, as it reacts to the new error model, and the
         // standard error list belongs to that model.
         f.InputFilePage().OnHetErrorsChange();
         f.Controls().standardError.selected = 3;
       },
       [](const S& s) {
         EXPECT_EQ(s.GetInt(S::NV_HETEROSCEDASTICITY), 2);
         EXPECT_EQ(s.GetKNVarPosition(S::KV_STANDARD_ERROR), 4);
         // With a provided rate, the same column fills both the rate slot and the dependent slot.
         EXPECT_EQ(s.GetKNVarPosition(S::KV_RATE), 3);
         EXPECT_EQ(s.GetKNVarPosition(S::KV_DEPENDENT), 3);
       },
       [](const C& c) {
         EXPECT_EQ(c.errorModel.selected, 1);
         EXPECT_EQ(c.errorModel.entries[1], "Standard Error (Provided)");
         EXPECT_EQ(c.standardError.selected, 3);
         EXPECT_TRUE(c.standardError.visible);
       }},
      {"Poisson", [](F& f) { f.Controls().errorModel.selected = 2; },
       [](const S& s) { EXPECT_EQ(s.GetInt(S::NV_HETEROSCEDASTICITY), 1); },
       [](const C& c) { EXPECT_EQ(c.errorModel.selected, 2); }},
      {"trendknot counts and limits", [](F& f) {
         C& c = f.Controls();
         c.minKnots.text = "1", c.maxKnots.text = "3", c.minObsEnd.text = "3", c.minObsBetween.text = "4",
         c.gridPoints.text = "1";
         // Stands for the user typing in the maximum box, so that whatever depends on the maximum
         // number of knots follows the new text.
         f.MethodPage().OnMaxKnotsTyped();
       },
       [](const S& s) {
         EXPECT_EQ(s.GetInt(S::NV_MIN_KNOTS), 1);
         EXPECT_EQ(s.GetInt(S::NV_MAX_KNOTS), 3);
         EXPECT_EQ(s.GetInt(S::NV_MIN_OBS_END), 3);
         EXPECT_EQ(s.GetInt(S::NV_MIN_OBS_BETWEEN), 4);
         EXPECT_EQ(s.GetInt(S::NV_GRID_POINTS_BETWEEN), 1);
       },
       [](const C& c) {
         EXPECT_EQ(c.minKnots.text, "1");
         EXPECT_EQ(c.maxKnots.text, "3");
         EXPECT_EQ(c.minObsEnd.text, "3");
         EXPECT_EQ(c.minObsBetween.text, "4");
         EXPECT_EQ(c.gridPoints.text, "1");
       }},
      {"no log transformation", [](F& f) { f.MethodPage().OnLogModelClick(false); },
       [](const S& s) { EXPECT_FALSE(s.GetBool(S::NV_LOG_MODEL)); },
       [](const C& c) {
         EXPECT_TRUE(c.logNo.checked);
         // Without the log model the AAPC controls are switched off and the confidence interval
         // group changes its title. Both must be restored from the stored option alone, since no
         // click happens in the reopened window.
         EXPECT_FALSE(c.aapcGroup.enabled);
         EXPECT_EQ(c.ciGroup.text, "Tau Confidence Intervals");
       }},
      {"autocorrelation given", [](F& f) {
         f.InputFilePage().OnAutocorrelationClick(2);
         // A decimal comma is accepted on input: "0,3" is stored as 0.3, and the reopened window
         // writes it with a point.
         f.Controls().correlation.text = "0,3";
       },
       [](const S& s) {
         EXPECT_EQ(s.GetInt(S::NV_AUTOCORRELATION), 2);
         EXPECT_DOUBLE_EQ(s.GetDouble(S::NV_AUTOCORR_PHI), 0.3);
       },
       [](const C& c) {
         EXPECT_TRUE(c.autoGiven.checked);
         EXPECT_TRUE(c.correlation.enabled);
         EXPECT_EQ(c.correlation.text, "0.3");
       }},
      {"autocorrelation estimated", [](F& f) { f.InputFilePage().OnAutocorrelationClick(1); },
       [](const S& s) { EXPECT_EQ(s.GetInt(S::NV_AUTOCORRELATION), 1); },
       [](const C& c) { EXPECT_TRUE(c.autoEstimated.checked); }},
      {"level and permutations", [](F& f) {
         f.Controls().levelList.selected = 1;
         // The list handler copies the chosen level into the text box. Entry 1 puts ".10" there,
         // and the stored level is 0.1.
         f.MethodPage().OnLevelListChange();
         f.Controls().permutations.text = "999";
       },
       [](const S& s) {
         EXPECT_DOUBLE_EQ(s.GetDouble(S::NV_PERM_OVERALL_ALPHA), 0.1);
         EXPECT_EQ(s.GetInt(S::NV_NUM_PERMUTATIONS), 999);
         // The p-value method is not touched by this case: 2 is what a window leaves when "fixed"
         // is still ticked. The stored value 1 is shown as "curtailed" in the test of stored
         // options.
         EXPECT_EQ(s.GetInt(S::NV_PERM_PVALUE_METHOD), 2);
       },
       [](const C& c) {
         EXPECT_EQ(c.levelList.selected, 1);
         EXPECT_EQ(c.levelBox.text, ".10");
         EXPECT_EQ(c.permutations.text, "999");
         EXPECT_TRUE(c.fixed.checked);
       }},
      {"BIC", [](F& f) { f.MethodPage().OnModelSelectionClick(S::SEL_BIC); },
       [](const S& s) { EXPECT_EQ(s.GetInt(S::NV_MODEL_SELECTION), 1); },
       [](const C& c) {
         // Choosing one method must clear the others and turn off the permutation settings, which
         // have no use under BIC. The same click handler serves the cases that follow, each
         // storing its own code.
         EXPECT_TRUE(c.selBIC.checked);
         EXPECT_FALSE(c.selPermutation.checked);
         EXPECT_EQ(c.finalPresentation.text, "BIC");
         EXPECT_FALSE(c.permutations.enabled);
       }},
      {"BIC3", [](F& f) { f.MethodPage().OnModelSelectionClick(S::SEL_BIC3); },
       [](const S& s) { EXPECT_EQ(s.GetInt(S::NV_MODEL_SELECTION), 3); },
       [](const C& c) { EXPECT_TRUE(c.selBIC3.checked); }},
      {"Weighted BIC", [](F& f) { f.MethodPage().OnModelSelectionClick(S::SEL_WBIC); },
       [](const S& s) { EXPECT_EQ(s.GetInt(S::NV_MODEL_SELECTION), 6); },
       [](const C& c) { EXPECT_TRUE(c.selWBIC.checked); }},
      {"Modified BIC", [](F& f) { f.MethodPage().OnModelSelectionClick(S::SEL_MBIC); },
       [](const S& s) { EXPECT_EQ(s.GetInt(S::NV_MODEL_SELECTION), 2); },
       [](const C& c) { EXPECT_TRUE(c.selModifiedBIC.checked); }},
      {"Data Dependent Selection", [](F& f) { f.MethodPage().OnModelSelectionClick(S::SEL_DATA_DEPENDENT); },
       [](const S& s) { EXPECT_EQ(s.GetInt(S::NV_MODEL_SELECTION), 4); },
       [](const C& c) {
         EXPECT_TRUE(c.selDataDependent.checked);
         EXPECT_EQ(c.finalPresentation.text, "Data Dependent Selection");
       }},
      {"pairwise coincident", [](F& f) {
         f.AdvancedPage().OnAdvancedAnalysisClick(1);
         // The two radio buttons are plain fields here, so the old choice is cleared by hand.
         // Leaving both ticked would be a state that a user cannot produce.
         f.Controls().parallel.checked = false, f.Controls().coincident.checked = true;
         f.Controls().pairwiseAlpha.text = ".01";
         f.Controls().pairwisePermutations.text = "99";
       },
       [](const S& s) {
         EXPECT_EQ(s.GetInt(S::NV_ADVANCED_ANALYSIS), 1);
         EXPECT_EQ(s.GetInt(S::NV_COMPARISON_TYPE), 1);
         EXPECT_DOUBLE_EQ(s.GetDouble(S::NV_PAIRWISE_ALPHA), 0.01);
         EXPECT_EQ(s.GetInt(S::NV_PAIRWISE_PERMUTATIONS), 99);
       },
       [](const C& c) {
         EXPECT_TRUE(c.advPairwise.checked);
         // The reopened file has to offer the pairwise choice as well as tick it, so both the
         // button and its group must be enabled.
         EXPECT_TRUE(c.advPairwise.enabled);
         EXPECT_TRUE(c.pairwiseGroup.enabled);
         EXPECT_TRUE(c.coincident.checked);
         EXPECT_EQ(c.pairwiseAlpha.text, ".01");
         EXPECT_EQ(c.pairwisePermutations.text, "99");
       }},
      {"jump and comparability ratio", [](F& f) {
         C& c = f.Controls();
         // The comparability ratio needs a variance, so this case first provides standard errors.
         // Under constant variance the variance box reads "N/A", as the test of stored options
         // shows.
         c.errorModel.selected = 1;
         f.InputFilePage().OnHetErrorsChange();
         c.standardError.selected = 3;
         // An ASSERT inside a lambda leaves the lambda and not the test. The case would then go on
         // with half-set controls, and the later checks would fail too.
         ASSERT_TRUE(f.SetSessionTabs(2));
         f.AdvancedPage().OnAdvancedAnalysisClick(3);
         c.jumpModel.checked = c.compRatio.checked = true;
         f.AdvancedPage().OnJumpModelChecked();
         // Entry 2 is the year 2004, the last one under the old coding, and 2005 becomes the first
         // under the new. The jump is stored halfway between them, (2004 + 2005) / 2 = 2004.5, and
         // the reopened window has to find both years again from that one number.
         c.lastObsOldCoding.selected = 2;
         f.AdvancedPage().OnLastObsOldCodingChange(false);
         c.crBox.text = "0.9";
         c.crVariance.text = "0.01";
       },
       [](const S& s) {
         EXPECT_EQ(s.GetInt(S::NV_ADVANCED_ANALYSIS), 3);
         // Ticking the jump model and the comparability ratio together is stored as one code, 3,
         // so the reader has to tick both boxes from it.
         EXPECT_EQ(s.GetInt(S::NV_JUMP_CR_MODEL), 3);
         EXPECT_DOUBLE_EQ(s.GetDouble(S::NV_JUMP_LOCATION), 2004.5);
         EXPECT_DOUBLE_EQ(s.GetDouble(S::NV_COMPARABILITY_RATIO), 0.9);
         EXPECT_DOUBLE_EQ(s.GetDouble(S::NV_CR_VARIANCE), 0.01);
       },
       [](const C& c) {
         EXPECT_TRUE(c.advJump.checked);
         EXPECT_TRUE(c.jumpModel.checked);
         EXPECT_TRUE(c.compRatio.checked);
         EXPECT_EQ(c.jumpLocation.text, "2004.5");
         EXPECT_EQ(c.firstObsNewCoding.text, "2005");
         EXPECT_EQ(c.lastObsOldCoding.Text(), "2004");
         EXPECT_EQ(c.crBox.text, "0.9");
         EXPECT_EQ(c.crVariance.text, "0.01");
         EXPECT_TRUE(c.crVariance.enabled);
       }},
      {"compression", [](F& f) {
         f.Controls().compressionNumber.text = "1,5";
         f.Controls().forward.checked = false, f.Controls().backward.checked = true;
       },
       [](const S& s) {
         EXPECT_DOUBLE_EQ(s.GetDouble(S::NV_COMPRESSION_NUMBER), 1.5);
         EXPECT_EQ(s.GetInt(S::NV_COMPRESSION_DIRECTION), 1);
       },
       [](const C& c) {
         EXPECT_EQ(c.compressionNumber.text, "1.5");
         EXPECT_TRUE(c.backward.checked);
       }},
      {"empirical quantile", [](F& f) {
         C& c = f.Controls();
         c.ciParametric.checked = false, c.ciEmpiricalQuantile.checked = true;
         // Run after both buttons are set, because the handler looks at the finished choice. It
         // enables the resample settings that the next two lines fill in.
         f.MethodPage().OnCIMethodClick();
         c.finalModelOnly.checked = true;
         c.resamples.text = "20000";
       },
       [](const S& s) {
         EXPECT_EQ(s.GetInt(S::NV_CI_METHOD), 3);
         EXPECT_EQ(s.GetInt(S::NV_EMPQ_METHOD), 1);
         EXPECT_TRUE(s.GetBool(S::NV_EMPQ_FINAL_MODEL_ONLY));
         // The typed 20000 is above the limit and is stored as 15000, which is also what the
         // reopened window displays.
         EXPECT_EQ(s.GetInt(S::NV_NUM_RESAMPLES), 15000);
       },
       [](const C& c) {
         EXPECT_TRUE(c.ciEmpiricalQuantile.checked);
         EXPECT_TRUE(c.finalModelOnly.checked);
         EXPECT_EQ(c.resamples.text, "15000");
         EXPECT_TRUE(c.resamples.enabled);
       }},
      {"parametric: resamples default", [](F& f) {
         f.Controls().ciEmpiricalQuantile.checked = false, f.Controls().ciParametric.checked = true;
         f.MethodPage().OnCIMethodClick();
         // The resample count is not used for the parametric method, so the typed 77 is dropped
         // and the default 5001 is stored in its place.
         f.Controls().resamples.text = "77";
       },
       [](const S& s) {
         EXPECT_EQ(s.GetInt(S::NV_CI_METHOD), 0);
         EXPECT_EQ(s.GetInt(S::NV_NUM_RESAMPLES), 5001);
         EXPECT_FALSE(s.GetBool(S::NV_EMPQ_FINAL_MODEL_ONLY));
       },
       [](const C& c) { EXPECT_TRUE(c.ciParametric.checked); }},
      {"clustering settings", [](F& f) {
         C& c = f.Controls();
         c.numClusters.text = "3";
         c.ordinal.checked = false, c.nominal.checked = true;
         c.clusterBic.checked = false, c.clusterWbic.checked = true;
         c.clusterMadwd.checked = true;
         // Makes the eta box follow the check box before a value is typed. The reopened window
         // must enable the box again from the stored flag.
         f.AdvancedPage().OnClusterMadwdClick();
         c.eta.text = "0.5";
       },
       [](const S& s) {
         EXPECT_EQ(s.GetInt(S::NV_NUM_CLUSTERS), 3);
         EXPECT_EQ(s.GetInt(S::NV_CLUSTER_ORDER), 1);
         EXPECT_EQ(s.GetInt(S::NV_CLUSTER_SELECTION), 2);
         EXPECT_DOUBLE_EQ(s.GetDouble(S::NV_CLUSTER_ETA), 0.5);
         EXPECT_TRUE(s.GetBool(S::NV_CLUSTER_MADWD));
       },
       [](const C& c) {
         EXPECT_EQ(c.numClusters.text, "3");
         EXPECT_TRUE(c.nominal.checked);
         EXPECT_TRUE(c.clusterWbic.checked);
         EXPECT_EQ(c.eta.text, "0.5");
         EXPECT_TRUE(c.eta.enabled);
       }},
      {"MADWD", [](F& f) {
         f.Controls().madwd.checked = true;
         f.MethodPage().OnMadwdClick();
         // The text counts because the box above is ticked. The next case leaves it unticked and
         // expects -1 in the session, with the text box disabled.
         f.Controls().minPpd.text = "1.5";
       },
       [](const S& s) {
         EXPECT_TRUE(s.GetBool(S::NV_MADWD));
         EXPECT_DOUBLE_EQ(s.GetDouble(S::NV_MADWD_MIN_PPD), 1.5);
       },
       [](const C& c) {
         EXPECT_TRUE(c.madwd.checked);
         EXPECT_EQ(c.minPpd.text, "1.5");
       }},
      {"MADWD off", [](F&) {}, [](const S& s) { EXPECT_DOUBLE_EQ(s.GetDouble(S::NV_MADWD_MIN_PPD), -1.0); },
       [](const C& c) { EXPECT_FALSE(c.minPpd.enabled); }},
      {"separators", [](F& f) {
         C& c = f.Controls();
         c.decimalPeriod.checked = false, c.decimalComma.checked = true;
         c.thousandsComma.checked = false, c.thousandsPeriod.checked = true;
         // Separator choices and number boxes are independent: these three texts use a decimal
         // comma, and the session receives 0.05 and 1.5 as ordinary doubles.
         c.levelBox.text = "0,05";
         c.pairwiseAlpha.text = "0,05";
         c.shift.text = "1,5";
       },
       [](const S& s) {
         EXPECT_EQ(s.GetInt(S::NV_DECIMAL_SEPARATOR), 1);
         EXPECT_EQ(s.GetInt(S::NV_THOUSANDS_SEPARATOR), 0);
         EXPECT_DOUBLE_EQ(s.GetDouble(S::NV_PERM_OVERALL_ALPHA), 0.05);
         EXPECT_DOUBLE_EQ(s.GetDouble(S::NV_SHIFT_DATA_POINTS), 1.5);
       },
       [](const C& c) {
         EXPECT_TRUE(c.decimalComma.checked);
         EXPECT_TRUE(c.thousandsPeriod.checked);
       }},
      {"custom groups and shift", [](F& f) {
         f.Controls().customGroups.checked = true;
         f.Controls().shift.text = "2";
       },
       [](const S& s) {
         EXPECT_TRUE(s.GetBool(S::NV_CUSTOM_GROUPS));
         EXPECT_DOUBLE_EQ(s.GetDouble(S::NV_SHIFT_DATA_POINTS), 2.0);
       },
       [](const C& c) {
         EXPECT_TRUE(c.customGroups.checked);
         EXPECT_EQ(c.shift.text, "2");
       }},
      {"calculated crude rate per million", [](F& f) {
         C& c = f.Controls();
         // The order follows the dependencies of the page. The run type decides which variable
         // types are listed, and the variable type decides which column lists count, so each
         // handler runs before the next list is set.
         c.runType.selected = 0;
         f.InputFilePage().OnRunTypeChange();
         c.typeOfVariable.selected = 1;
         f.InputFilePage().OnTypeOfVariableChange();
         c.count.selected = 2;
         c.population.selected = 3;
         c.ratesPerN.selected = 4;
       },
       [](const S& s) {
         EXPECT_TRUE(s.GetBool(S::NV_DEPVAR_CALCULATED));
         EXPECT_EQ(s.GetInt(S::NV_DEPVAR_TYPE), 1);
         // The list holds formatted texts, but the session holds the number: entry 4, "1,000,000",
         // is stored as 1000000.
         EXPECT_EQ(s.GetInt(S::NV_RATES_PER_N), 1000000);
         EXPECT_EQ(s.GetKNVarPosition(S::KV_COUNT), 3);
         EXPECT_EQ(s.GetKNVarPosition(S::KV_POPULATION), 4);
         // The population list writes slot 1 after the count list.
         EXPECT_EQ(s.GetKNVarPosition(S::KV_DEPENDENT), 4);
       },
       [](const C& c) {
         EXPECT_EQ(c.runType.selected, 0);
         EXPECT_EQ(c.typeOfVariable.Text(), "Crude Rate");
         EXPECT_EQ(c.ratesPerN.Text(), "1,000,000");
         EXPECT_TRUE(c.ratesPerN.visible);
         EXPECT_EQ(c.count.selected, 2);
         EXPECT_EQ(c.population.selected, 3);
         EXPECT_EQ(c.errorModel.entries.size(), 3u);
       }},
      {"count provided", [](F& f) {
         // The run type stays at "provided", where entry 4 is "Count". It is stored as type 0, so
         // list entries and stored types do not line up here either.
         f.Controls().typeOfVariable.selected = 4;
         f.InputFilePage().OnTypeOfVariableChange();
         f.Controls().count.selected = 2;
       },
       [](const S& s) {
         EXPECT_EQ(s.GetInt(S::NV_DEPVAR_TYPE), 0);
         EXPECT_TRUE(s.GetResponseIsCount());
         EXPECT_EQ(s.GetKNVarPosition(S::KV_DEPENDENT), 3);
       },
       [](const C& c) {
         EXPECT_EQ(c.typeOfVariable.Text(), "Count");
         EXPECT_EQ(c.count.caption, "Count");
         EXPECT_TRUE(c.count.visible);
       }},
      {"excluded value and AAPC ranges", [](F& f) {
         f.InputFilePage().ExcludedValues() = {"2009"};
         // The data runs from 2000, so leaving out 2009 makes index 8 (2008) the last included
         // value. Nine observations remain, and the range texts checked below follow from that.
         f.InputFilePage().SetIncludedPointIndexes(0, 8);
         C& c = f.Controls();
         c.entireRange.checked = true;
         c.last1.checked = true;
         c.last1List.selected = 3;  // 5
         // Adds the row first: customRanges[0] is filled in afterwards and needs an entry to
         // exist.
         f.AAPCPage().AddAAPCRange();
         c.customRanges[0].start.text = "2001";
         c.customRanges[0].end.text = "2004";
       },
       [](const S& s) {
         EXPECT_TRUE(s.GetBool(S::NV_HAS_EXCLUDED_POINTS));
         EXPECT_EQ(s.GetInt(S::NV_NUM_EXCLUDED_POINTS), 1);
         EXPECT_EQ(s.GetInt(S::NV_LAST_INCLUDED_INDEX), 8);
         EXPECT_TRUE(s.GetAAPCRanges().GetFullRange());
         // The second "Last" keeps the preference's 10.
         ASSERT_EQ(s.GetAAPCRanges().GetLastObsVector().GetNumElements(), 2u);
         EXPECT_EQ(s.GetAAPCRanges().GetLastObsVector()[0], 5);
         EXPECT_EQ(s.GetAAPCRanges().GetLastObsVector()[1], 10);
         // One added row gives one custom range. The range vectors are not among the numeric
         // options compared after reopening, so this check and the ones below are what covers
         // them.
         ASSERT_EQ(s.GetAAPCRanges().GetStartRangeVector().GetNumElements(), 1u);
       },
       [](const C& c) {
         EXPECT_TRUE(c.entireRange.checked);
         EXPECT_EQ(c.entireFrom.text, "2000");
         EXPECT_EQ(c.entireTo.text, "2008");
         EXPECT_TRUE(c.last1.checked);
         EXPECT_EQ(c.last1List.Text(), "5");
         // The last 5 of the years up to 2008 begin at 2008 - 5 + 1 = 2004.
         EXPECT_EQ(c.last1From.text, "2004");
         // 10 is past the list of 9 included observations.
         EXPECT_FALSE(c.last2.checked);
         EXPECT_EQ(c.last2From.text, "");
         EXPECT_EQ(c.numCustomRanges, 1);
         EXPECT_EQ(c.customRanges[0].start.text, "2001");
         EXPECT_EQ(c.customRanges[0].end.text, "2004");
       }},
  };
  // The same file name serves all cases, and each save replaces the session of the case before.
  for (const RoundTrip& rt : cases) {
    SCOPED_TRACE(rt.name);
    // A KnException is reported as a failure of the current case with its call path, and the loop
    // goes on to the next one. Without this it would end the whole test and hide the remaining
    // cases.
    try {
    frmSession& form = OpenRates();
    rt.set(form);
    const std::string file = PathOf("s.kns");
    form.SaveSession(file);
    // Checked after saving, since it is the save that brings the controls into the session.
    rt.stored(form.GetSession());
    // A second, local window leaves the first one alive, so that its session can still be compared
    // after the reopened controls are written back.
    frmSession reopened(prompter_);
    ASSERT_TRUE(reopened.SetupSession(file, prefs_));
    // Opening and showing are separate steps, and the controls are checked in the state a user
    // would see.
    reopened.Shown();
    rt.shown(reopened.Controls());
    // Writing the reopened controls back gives the same options.
    reopened.UpdateSession();
    // The option type picks the accessor: 1 is read as bool, 2 as double and the rest as int. Type
    // 0 is skipped. A new numeric option is covered here without any change to the test, while
    // string options need a check in their own case.
    for (int32_t id = 0; id < S::NUM_NUMERIC_OPTIONS; ++id) {
      const int32_t type = S::GetOptionType(id);
      if (type == 0) continue;
      if (type == 1) {
        EXPECT_EQ(form.GetSession().GetBool(id), reopened.GetSession().GetBool(id)) << "option " << id;
      } else if (type == 2) {
        EXPECT_DOUBLE_EQ(form.GetSession().GetDouble(id), reopened.GetSession().GetDouble(id)) << "option " << id;
      } else {
        EXPECT_EQ(form.GetSession().GetInt(id), reopened.GetSession().GetInt(id)) << "option " << id;
      }
    }
    // Positions are compared for all roles, so a column list that is filled from one slot but
    // written to another shows up here.
    for (int32_t role = 0; role < S::NUM_ROLES; ++role) {
      EXPECT_EQ(form.GetSession().GetKNVarPosition(role), reopened.GetSession().GetKNVarPosition(role))
          << "role " << role;
    }
    } catch (KnException& e) {
      ADD_FAILURE() << e.GetErrorMessage() << "\n" << e.GetCallpath();
    }
  }
  EXPECT_TRUE(prompter_.IsScriptDone());
}

// ---- stored sessions shown by UpdateControls ----------------------------------------

struct Shown {
  const char* name;
  // Edits a copy of a valid session before it is written, which allows values that the controls
  // themselves can no longer produce.
  std::function<void(knSession&)> store;
  int32_t messages;  // notices expected while opening and showing
  std::function<void(const frmSessionControls&, const knSession&)> check;
};

// The opposite direction to the round trip: options are put into the session by hand and the
// controls are checked after opening. This reaches retired codes, values with no list entry and
// number formats. Cases with a retired choice expect one notice each, the others none.
TEST_F(frmSessionTest, StoredOptionsShownByUpdateControls) {
  using C = frmSessionControls;
  const std::vector<Shown> cases = {
      {"curtailed at level 0.1", [](S& s) {
         // The level is stored as a number but shown as a list entry and a text: 0.1 has to be
         // matched to entry 1 and written as ".10".
         s.SetInt(S::NV_PERM_PVALUE_METHOD, 1);
         s.SetDouble(S::NV_PERM_OVERALL_ALPHA, 0.1);
       }, 0,
       [](const C& c, const S&) {
         EXPECT_TRUE(c.curtailed.checked);
         EXPECT_EQ(c.levelList.selected, 1);
         EXPECT_EQ(c.levelBox.text, ".10");
       }},
      {"rates per million", [](S& s) { s.SetInt(S::NV_RATES_PER_N, 1000000); }, 0,
       [](const C& c, const S&) { EXPECT_EQ(c.ratesPerN.Text(), "1,000,000"); }},
      {"rates per N without entry", [](S& s) { s.SetInt(S::NV_RATES_PER_N, 12345); }, 0,
       [](const C& c, const S&) { EXPECT_EQ(c.ratesPerN.Text(), "100,000"); }},
      {"CR variance 0 under constant variance", [](S& s) {
         s.SetInt(S::NV_HETEROSCEDASTICITY, 0);
         s.SetDouble(S::NV_CR_VARIANCE, 0.0);
       }, 0,
       [](const C& c, const S&) { EXPECT_EQ(c.crVariance.text, "N/A"); }},
      {"CR variance 0 under standard errors", [](S& s) {
         s.SetInt(S::NV_HETEROSCEDASTICITY, 2);
         // This error model needs a standard error column, so position 4, entry 3 of the list, is
         // stored with it. Here a variance of 0 is a real value and is shown as "0", in contrast
         // to the case above.
         s.SetKNVarPosition(S::KV_STANDARD_ERROR, 4);
         s.SetDouble(S::NV_CR_VARIANCE, 0.0);
       }, 0,
       [](const C& c, const S&) { EXPECT_EQ(c.crVariance.text, "0"); }},
      {"CR variance with ten decimals", [](S& s) {
         s.SetInt(S::NV_HETEROSCEDASTICITY, 1);
         // Shown with ten decimals and rounded in the last one: 0.00012345678 becomes
         // 0.0001234568. A shorter format would lose most of a small variance.
         s.SetDouble(S::NV_CR_VARIANCE, 0.00012345678);
       }, 0,
       [](const C& c, const S&) { EXPECT_EQ(c.crVariance.text, "0.0001234568"); }},
      {"retired WBIC-Alt", [](S& s) { s.SetInt(S::NV_MODEL_SELECTION, 5); }, 1,
       [](const C& c, const S&) {
         // The window moves to page 1, where a new method must be chosen. None of the buttons is
         // ticked, so the retired method is not silently replaced by another.
         EXPECT_EQ(c.page, 1);
         for (const frmControl* r : {&c.selDataDependent, &c.selBIC, &c.selBIC3, &c.selWBIC, &c.selModifiedBIC,
                                     &c.selPermutation}) {
           EXPECT_FALSE(r->checked);
         }
       }},
      {"retired input variance", [](S& s) { s.SetInt(S::NV_HETEROSCEDASTICITY, 3); }, 1,
       [](const C& c, const S&) { EXPECT_EQ(c.errorModel.selected, 1); }},
      {"retired empirical quantile method 1", [](S& s) {
         s.SetInt(S::NV_CI_METHOD, 3);
         s.SetInt(S::NV_EMPQ_METHOD, 0);
       }, 1,
       [](const C& c, const S& s) {
         EXPECT_TRUE(c.ciEmpiricalQuantile.checked);
         // The retired method is changed in the session itself and not just on the screen: 0 has
         // become 1.
         EXPECT_EQ(s.GetInt(S::NV_EMPQ_METHOD), 1);
       }},
      {"Hudson's", [](S& s) { s.SetInt(S::NV_FIT_METHOD, 1); }, 0,
       [](const C& c, const S&) {
         // The fit method of the file is kept and displayed, but cannot be picked by the user, and
         // the jump model is not on offer with it.
         EXPECT_TRUE(c.hudson.checked);
         EXPECT_FALSE(c.hudson.enabled);
         EXPECT_FALSE(c.advJump.enabled);
       }},
  };
  for (const Shown& sc : cases) {
    SCOPED_TRACE(sc.name);
    OpenRates();
    // Brings the current controls into the session first, so that the copy below is complete apart
    // from what the case changes.
    form_->UpdateSession();
    knSession session = form_->GetSession();
    sc.store(session);
    // Queues one answer for each expected notice. They have to be in place before the session is
    // opened, because the notices appear during opening and showing.
    for (int32_t i = 0; i < sc.messages; ++i) prompter_.AnswerMessage(knAnswer::Ok);
    // Messages from earlier cases are still in the list, so the number for this case is the growth
    // from here.
    const size_t before = prompter_.GetAsked().size();
    frmSession& shown = WriteAndOpen(session);
    EXPECT_EQ(prompter_.GetAsked().size() - before, static_cast<size_t>(sc.messages));
    sc.check(shown.Controls(), shown.GetSession());
  }
  EXPECT_TRUE(prompter_.IsScriptDone());
  // The loop above counts messages without reading them. This makes sure that the notice about the
  // removed selection method was among them.
  bool removal = false;
  for (const auto& asked : prompter_.GetAsked()) removal = removal || asked.text == WBIC_ALT_REMOVAL;
  EXPECT_TRUE(removal);
}

// Regression: the delay list wrote a delay count to slot 8 and a delay rate
// to slot 9, the other way round from the run's reader.
TEST_F(frmSessionTest, DelayVariableSlotFollowsTheVariableType) {
  // Entry 2 of the variable type list is the count; 1 and 0 are rates. The delay column must go to
  // the delay count slot for the first and to the delay slot for the other two, with the unused
  // slot left at 0.
  for (int32_t typeEntry : {2, 1, 0}) {
    SCOPED_TRACE(typeEntry);
    OpenRates();
    form_->UpdateSession();
    knSession session = form_->GetSession();
    // The delay options are set in the session and not through controls, since it is a stored
    // delay session that gives the run type list its four entries.
    session.SetInt(S::NV_DELAY_MODE, 2);
    session.SetInt(S::NV_DELAY_DATA, 1);
    frmSession& form = WriteAndOpen(session);
    frmSessionControls& c = form.Controls();
    ASSERT_EQ(c.runType.entries.size(), 4u);
    EXPECT_EQ(c.runType.selected, 3);
    c.typeOfVariable.selected = typeEntry;
    // Run before the columns are picked, because the variable type decides whether the count or
    // the rate list is in use.
    form.InputFilePage().OnTypeOfVariableChange();
    (typeEntry == 2 ? c.count : c.rate).selected = 2;
    c.delay.selected = 3;
    form.UpdateSession();
    const S& s = form.GetSession();
    // Entry 3 of the delay list is position 4. Checking the other slot for 0 as well would catch a
    // column written to both.
    EXPECT_EQ(s.GetKNVarPosition(S::KV_DELAY_COUNT), typeEntry == 2 ? 4 : 0);
    EXPECT_EQ(s.GetKNVarPosition(S::KV_DELAY), typeEntry == 2 ? 0 : 4);
    EXPECT_EQ(s.GetInt(S::NV_DELAY_MODE), 2);
    // And the list is filled again from the same slot.
    frmSession& again = WriteAndOpen(form.GetSession());
    EXPECT_EQ(again.Controls().delay.selected, 3);
  }
}

// Two bad numbers are treated differently. An invalid shift is reported and replaced by 0, and the
// update goes on. An invalid Min. PPD throws out of UpdateSession, and the text is not replaced.
TEST_F(frmSessionTest, InvalidShiftAndMinPpd) {
  OpenRates();
  form_->Controls().shift.text = "1a";
  prompter_.AnswerMessage(knAnswer::Ok);
  form_->UpdateSession();
  EXPECT_EQ(form_->Controls().shift.text, "0");
  EXPECT_DOUBLE_EQ(form_->GetSession().GetDouble(S::NV_SHIFT_DATA_POINTS), 0.0);
  EXPECT_EQ(prompter_.GetAsked().back().text, "Invalid value for Shift Data Points.  Shift Data Points set to zero.");
  // Regression: "Min. PPD" was not checked as a number.
  form_->Controls().madwd.checked = true;
  // "1a" starts with a valid digit, so it tests that the whole text is read as a number and not
  // just its beginning. An empty text is refused too, and is not taken as 0.
  for (const char* text : {"abc", "1a", ""}) {
    form_->Controls().minPpd.text = text;
    try {
      form_->UpdateSession();
      // Reached only when UpdateSession did not throw. The text in the message tells which of the
      // three inputs was accepted.
      ADD_FAILURE() << text;
    } catch (KnException& e) {
      EXPECT_STREQ(e.GetErrorMessage(), "The Psi value must be a valid number.");
    }
  }
}

// ---- dictionaries and a new input file ---------------------------------------------------

TEST_F(frmSessionTest, OpeningAnExportDictionary) {
  // Tab-separated codes without a header line. Their meaning comes from the dictionary, which is
  // why the expected column names appear nowhere in this file.
  const std::string data = PathOf("rates.txt");
  tktest::WriteFileBytes(data, "0\t0\t1.5\n0\t1\t1.7\n0\t2\t1.9\n1\t0\t2.5\n1\t1\t2.7\n1\t2\t2.9\n");
  // The dictionary names the data file by a Windows path of another machine.
  const std::string dic = PathOf("export.dic");
  tktest::WriteFileBytes(dic, dicttest::RateExportDictionary("C:\\exports\\rates.txt").Text("\r\n"));
  frmSession form(prompter_);
  ASSERT_TRUE(form.SetupSession(dic, prefs_));
  EXPECT_EQ(form.GetFileType(), frmSession::FT_DICTIONARY);
  // The folder in the dictionary does not exist here, so the data file is found by its name next
  // to the dictionary.
  EXPECT_EQ(form.GetDataFileName(), data);
  EXPECT_EQ(form.GetSessionFilename(), "");
  const frmSessionControls& c = form.Controls();
  EXPECT_TRUE(c.delimTab.checked);
  EXPECT_TRUE(c.missingPeriod.checked);
  EXPECT_FALSE(c.columnHeaders.checked);
  // The dictionary describes the layout of the data, so the header and delimiter controls show it
  // but cannot be changed.
  EXPECT_FALSE(c.columnHeaders.enabled);
  EXPECT_FALSE(c.delimiterGroup.enabled);
  EXPECT_EQ(form.InputFilePage().GetColumns(), (std::vector<std::string>{"Sex", "Year of diagnosis", "Crude Rate"}));
  EXPECT_TRUE(c.independent.HasSelection());
  // There is no session file behind this window yet, so what was built from the dictionary counts
  // as unsaved.
  EXPECT_TRUE(form.GetNeedsToBeSaved());
  ASSERT_EQ(c.preview.size(), 6u);
  EXPECT_TRUE(prompter_.GetAsked().empty());
}

// An INI dictionary's session has no included range: the window takes every
// value, so the jump model's checks pass (they refused every jump session
// made from a dictionary).
TEST_F(frmSessionTest, ADictionarysJumpSessionIncludesEveryValue) {
  const std::string samples = tktest::DataPath("../../samples");
  // The dictionary and its data go into the same temporary folder under their own names, so the
  // pair stays together as it is in the samples.
  for (const char* name : {"journey_jump.txt", "journey_jump.ini"})
    tktest::WriteFileBytes(PathOf(name), tktest::ReadFileBytes(samples + "/" + name));
  // As the session host opens it.
  knRunInputCopy copy;
  const std::unique_ptr<knSession> session = knSessionRun::LoadSession(PathOf("journey_jump.ini"), copy, "test");
  copy.Prepare(*session);
  session->SetString(S::SV_FILE_VERSION, FILE_VERSION);
  frmSession form(prompter_);
  // Uses the overload that takes a finished session, because the dictionary has already been
  // turned into one above. The path tells the window where that session came from.
  ASSERT_TRUE(form.SetupSession(*session, 1, PathOf("journey_jump.ini")));
  ASSERT_EQ(form.InputFilePage().GetIndependentValues().size(), 26u);
  EXPECT_EQ(form.InputFilePage().GetFirstIncludedPointIndex(), 0);
  // With 26 values the full range runs from index 0 to 25.
  EXPECT_EQ(form.InputFilePage().GetLastIncludedPointIndex(), 25);
  ASSERT_TRUE(form.Controls().advJump.checked);
  // Runs the same checks on controls and facts that decide whether a session is acceptable. An
  // empty text means that nothing was refused; otherwise the text is printed with the failure.
  const frmCheckResult checked = frmSessionChecks::CheckControls(
      form.Controls(), frmSessionChecks::GatherFacts(form), form.InputFilePage().GetRunType());
  EXPECT_TRUE(checked.text.empty()) << checked.text;
  EXPECT_TRUE(prompter_.GetAsked().empty());
}

// Replaces the data file of an open window in three ways: keeping the settings, starting afresh,
// and going back to the original after the new file turned out not to fit. BrowseNewInputFile
// returns true in all three, so the result has to be read from the window's state.
TEST_F(frmSessionTest, NewInputFileKeepingTheVariables) {
  OpenRates();
  // A setting that differs from the opened state, so that keeping the settings can be told apart
  // from loading them anew.
  form_->Controls().minKnots.text = "1";
  const std::string other = Write("other.csv", RatesCsv(2, 12));
  // Queued in the order in which they are asked: the file dialog comes first, the question second.
  // That is why the question is found at index 1 below.
  prompter_.AnswerFile(other);
  prompter_.AnswerMessage(knAnswer::Yes);
  ASSERT_TRUE(form_->BrowseNewInputFile(prefs_));
  EXPECT_EQ(prompter_.GetAsked()[1].text, "Would you like to keep the existing variable definitions and settings?");
  EXPECT_EQ(prompter_.GetAsked()[1].caption, "Loading New Input Data File");
  EXPECT_EQ(form_->GetDataFileName(), other);
  EXPECT_EQ(form_->Controls().inputFile.text, other);
  EXPECT_EQ(form_->Controls().minKnots.text, "1");
  // The independent variable keeps its format (the variable definitions).
  EXPECT_EQ(form_->InputFilePage().GetIndependentValues().size(), 10u);
  EXPECT_EQ(form_->GetSession().GetNumByVars(), 1);
  EXPECT_TRUE(form_->GetNeedsToBeSaved());

  // No: the window starts again from the new file alone.
  const std::string third = Write("third.csv", "Year,Rate\n2000,1\n2001,2\n");
  prompter_.AnswerFile(third);
  prompter_.AnswerMessage(knAnswer::No);
  ASSERT_TRUE(form_->BrowseNewInputFile(prefs_));
  EXPECT_EQ(form_->InputFilePage().GetColumns(), (std::vector<std::string>{"Year", "Rate"}));
  // The grouping column of the first file is gone along with its settings, whereas the first part
  // of the test still had one.
  EXPECT_EQ(form_->GetSession().GetNumByVars(), 0);

  // A file without the session's columns: keep the original.
  frmSession& form = OpenRates();
  // This file has two columns, too few for the variables of the four-column session. Keeping the
  // definitions therefore leads to an error message, and Cancel there restores the original file
  // and columns.
  prompter_.AnswerFile(third);
  prompter_.AnswerMessage(knAnswer::Yes);
  prompter_.AnswerMessage(knAnswer::Cancel);
  ASSERT_TRUE(form.BrowseNewInputFile(prefs_));
  EXPECT_EQ(prompter_.GetAsked().back().caption, "Error Loading New Data File!");
  EXPECT_EQ(form.GetDataFileName(), data_);
  EXPECT_EQ(form.InputFilePage().GetColumns().size(), 4u);
  EXPECT_TRUE(prompter_.IsScriptDone());
}

// Regression: spreadsheet names were told apart by a lower-case extension.
TEST_F(frmSessionTest, SpreadsheetWithUpperCaseExtension) {
  const std::string book = PathOf("DATA.XLSX");
  // The workbook's content is unchanged and only its name is in upper case, so a failure here
  // points to how the extension is compared.
  tktest::WriteFileBytes(book, tktest::ReadFileBytes(tktest::DataPath("input/sample.xlsx")));
  frmSession form(prompter_);
  ASSERT_TRUE(form.SetupSession(book, prefs_));
  EXPECT_EQ(form.GetFileType(), frmSession::FT_SPREADSHEET);
  EXPECT_EQ(form.Controls().inputFile.text, book);
  // The page shows the workbook the user chose, while the window reads a text version of it. The
  // two paths must not be mixed up when a session is saved or displayed.
  EXPECT_NE(form.GetDataFileName(), book);  // the text copy
  EXPECT_GT(form.InputFilePage().GetColumns().size(), 1u);
  EXPECT_FALSE(form.Controls().preview.empty());
  form.Controls().independent.selected = 0;
  // A session saved on the workbook reads it through a copy again.
  const std::string file = PathOf("book.kns");
  // Takes the session as it stands in the window and writes it without going through SaveSession.
  knSession session = form.GetSession();
  session.Write(file.c_str());
  frmSession reopened(prompter_);
  ASSERT_TRUE(reopened.SetupSession(file, prefs_));
  EXPECT_NE(reopened.GetDataFileName(), book);
  // Equal column names show that the workbook was really read again from the saved session and
  // gave the same table.
  EXPECT_EQ(reopened.InputFilePage().GetColumns(), form.InputFilePage().GetColumns());
}

}  // namespace
