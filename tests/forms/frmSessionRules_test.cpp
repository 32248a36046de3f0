// The coupling rules between the session window's controls.
#include <gtest/gtest.h>

#include <string>

#include "forms/frmSession.h"
#include "frmSessionFixture.h"
#include "session/knSessionConstants.h"
#include "stats/EarlyStopper.h"
#include "stats/EarlyStopperSet.h"
#include "session/knSessionTools.h"
#include <functional>

namespace {

using tkforms::S;
using RulesTest = tkforms::SessionFormTest;

// With one cohort the matrix stays at entry 3 and its file box replaces the errors model group.
// Run type 0 cuts the list from four entries to three, so index 3 would point past the end and the
// selection has to drop to 0. Run type 1 puts the matrix back as the last entry and turns the
// "(Calculated)" caption of entry 1 into "(Provided)".
TEST_F(RulesTest, CalculateRemovesTheMatrixEntry) {
  frmSession& form = OpenRates(1, 10, false);
  frmSessionControls& c = form.Controls();
  ASSERT_EQ(c.errorModel.entries.size(), 4u);
  // Setting the field stands for the user's pick; the coupling is applied by the page handler,
  // which the test calls itself on the next line.
  c.errorModel.selected = 3;
  form.InputFilePage().OnHetErrorsChange();
  EXPECT_EQ(c.errorModel.selected, 3);
  EXPECT_TRUE(c.matrixFile.visible);
  EXPECT_TRUE(c.matrixFile.enabled);
  EXPECT_FALSE(c.errorsModelGroup.visible);
  c.runType.selected = 0;
  form.InputFilePage().OnRunTypeChange();
  EXPECT_EQ(c.errorModel.entries,
            (std::vector<std::string>{"Constant Variance (Homoscedasticity)", "Standard Error (Calculated)",
                                      "Poisson Variance"}));
  EXPECT_EQ(c.errorModel.selected, 0);
  EXPECT_FALSE(c.matrixFile.visible);
  c.runType.selected = 1;
  form.InputFilePage().OnRunTypeChange();
  EXPECT_EQ(c.errorModel.entries.back(), VARIANCE_COVARIANCE_MATRIX_NAME);
  EXPECT_EQ(c.errorModel.entries[1], "Standard Error (Provided)");
  // Losing the matrix entry through a run type change is silent: the list is rebuilt without a
  // notice.
  EXPECT_TRUE(prompter_.GetAsked().empty());
}

// Two refusals with different fallbacks. With two cohorts the list returns to entry 1, the last
// accepted choice; on a form that has no independent variable yet it returns to its initial entry
// 0.
TEST_F(RulesTest, MatrixRefusedWithTwoCohortsOrWithoutIndependentVariable) {
  frmSession& form = OpenRates(2);
  frmSessionControls& c = form.Controls();
  // Entry 1 goes through the handler first, so that the refusal below has an accepted choice to
  // return to. Without this step a return to the previous entry could not be told from a reset to
  // 0.
  c.errorModel.selected = 1;
  form.InputFilePage().OnHetErrorsChange();
  c.errorModel.selected = 3;
  // The answer has to be queued before the handler runs, because the handler asks its question
  // during the call.
  prompter_.AnswerMessage(knAnswer::Ok);
  form.InputFilePage().OnHetErrorsChange();
  ASSERT_EQ(prompter_.GetAsked().size(), 1u);
  EXPECT_EQ(prompter_.GetAsked()[0].text,
            "You cannot use the Variance-Covariance Matrix with a data file that has multiple cohorts at this time.");
  EXPECT_EQ(prompter_.GetAsked()[0].caption, "Cannot Use Variance-Covariance Matrix");
  EXPECT_EQ(c.errorModel.selected, 1);

  // This form is set up directly and not through OpenRates, which leaves the independent variable
  // unselected.
  frmSession fresh(prompter_);
  ASSERT_TRUE(fresh.SetupSession(data_, prefs_));
  fresh.Controls().errorModel.selected = 3;
  prompter_.AnswerMessage(knAnswer::Ok);
  fresh.InputFilePage().OnHetErrorsChange();
  EXPECT_EQ(prompter_.GetAsked().back().text,
            "Please set your Independent Variable before selecting a Variance-Covariance Matrix file.");
  EXPECT_EQ(fresh.Controls().errorModel.selected, 0);
}

// The variance box belongs to the comparability ratio, so that option is checked first. Under
// entry 0 the box is locked and reads "N/A"; moving to entry 2 must both unlock it and clear the
// placeholder, or "N/A" would stay behind as if it were typed input.
TEST_F(RulesTest, ConstantVarianceShowsNoRatioVariance) {
  frmSession& form = OpenRates();
  frmSessionControls& c = form.Controls();
  c.compRatio.checked = true;
  form.AdvancedPage().OnJumpModelChecked();
  EXPECT_EQ(c.crVariance.text, "N/A");
  EXPECT_FALSE(c.crVariance.enabled);
  c.errorModel.selected = 2;
  form.InputFilePage().OnHetErrorsChange();
  EXPECT_EQ(c.crVariance.text, "");
  EXPECT_TRUE(c.crVariance.enabled);
}

// One setting of the knot boxes and the early stopping choice. The level is an index into the
// level list, where 0 stands for 0.05 and 1 for 0.1; when curtailed is false, the B-value option
// is checked instead.
struct EarlyStop {
  int max, min, level;
  bool curtailed;
};

// The form derives the permutation count from the early stopping tables, and the test looks up the
// same entry by level, knot span and curtailed flag. The box stays locked while early stopping is
// on, becomes editable with the fixed option, and shows 0 when there is no span to look up.
TEST_F(RulesTest, EarlyStoppingPermutationCount) {
  frmSession& form = OpenRates();
  frmSessionControls& c = form.Controls();
  // Only a stored session can check Hudson's.
  c.gridSearch.checked = false;
  c.hudson.checked = true;
  // The early stopping group is enabled for this combination of method and permutation selection,
  // so both are put in place before the cases touch its controls.
  form.MethodPage().OnModelSelectionClick(S::SEL_PERMUTATION);
  form.MethodPage().OnMethodClick();
  ASSERT_TRUE(c.earlyStoppingGroup.enabled);
  for (const EarlyStop& e : {EarlyStop{2, 2, 0, true}, EarlyStop{3, 0, 0, true}, EarlyStop{2, 1, 1, false},
                             EarlyStop{4, 0, 1, true}}) {
    c.maxKnots.text = std::to_string(e.max);
    c.minKnots.text = std::to_string(e.min);
    // The three options exclude one another, but the test writes their fields directly, so it has
    // to clear the others itself.
    c.fixed.checked = false;
    c.curtailed.checked = e.curtailed;
    c.bValue.checked = !e.curtailed;
    c.levelList.selected = e.level;
    form.MethodPage().OnLevelListChange();
    EXPECT_TRUE(c.levelList.visible);
    EXPECT_FALSE(c.permutations.enabled);
    EXPECT_EQ(c.permutationsLabel.text, "Max number of permutations:");
    // The tables are keyed by the span, not by the maximum. For {4, 0, 1, true} the span is 4 - 0
    // = 4 at level 0.1, curtailed; for {2, 2, 0, true} it is 0, so no table is asked and the box
    // must show "0".
    const int k = e.max - e.min;
    const std::string expected =
        k > 0 ? std::to_string(EarlyStopperSet::Instance().GetEarlyStopper(e.level == 0 ? 0.05 : 0.1, k, e.curtailed)
                                   ->GetMaxTrials())
              : "0";
    EXPECT_EQ(c.permutations.text, expected) << e.max << " " << e.min;
    if (k > 0) {
      EXPECT_NE(expected, "0");
    }
  }
  // Regression: the span of the two boxes overflowed (1 - INT32_MIN); a
  // span beyond the early-stopping tables gives their notice and no count.
  const size_t asked = prompter_.GetAsked().size();
  // The boxes below give 1 - (-2147483648) = 2147483649, two more than a 32-bit int can hold, so
  // the span has to be taken in a wider type or checked before subtracting.
  prompter_.AnswerMessage(knAnswer::Ok);
  c.maxKnots.text = "1";
  c.minKnots.text = "-2147483648";
  form.MethodPage().UpdatePermOptions();
  EXPECT_EQ(c.permutations.text, "0");
  ASSERT_EQ(prompter_.GetAsked().size(), asked + 1);
  // A reverse search from position 0 can match at the start alone, so this compares the opening
  // sentence and leaves the rest of the notice free.
  EXPECT_EQ(prompter_.GetAsked().back().text.rfind("Early Stopping is not available for these values.", 0), 0u);
  // Fixed: the box is typed again.
  c.curtailed.checked = c.bValue.checked = false;
  c.fixed.checked = true;
  form.MethodPage().UpdatePermOptions();
  EXPECT_TRUE(c.permutations.enabled);
  EXPECT_FALSE(c.levelList.visible);
  EXPECT_EQ(c.permutationsLabel.text, "Number of permutations:");
}

// Six and seven years are the two sides of the limit. The hint keeps its text in both cases; what
// changes is whether it is visible, always opposite to the enabled state of the jump option.
TEST_F(RulesTest, JumpNeedsSevenObservations) {
  for (int years : {6, 7}) {
    frmSession& form = OpenRates(2, years);
    EXPECT_EQ(form.Controls().advJump.enabled, years >= 7) << years;
    EXPECT_EQ(form.Controls().jumpRequires.visible, years < 7) << years;
    EXPECT_EQ(form.Controls().jumpRequires.text, "(Requires at least 7 observations)");
  }
}

TEST_F(RulesTest, HudsonsWithBothJumpBoxes) {
  frmSession& form = OpenRates();
  frmSessionControls& c = form.Controls();
  c.gridSearch.checked = false;
  c.hudson.checked = true;
  // Writing both fields skips the handlers that a click would run, so the conflict with Hudson's
  // method is still there when the advanced page is asked to check it.
  c.jumpModel.checked = c.compRatio.checked = true;
  prompter_.AnswerMessage(knAnswer::Ok);
  form.AdvancedPage().OnAdvancedAnalysisClick(0);
  ASSERT_EQ(prompter_.GetAsked().size(), 1u);
  EXPECT_EQ(prompter_.GetAsked()[0].text,
            "Cannot perform  and Jump Model\\Comparability Ratio. \nThe Jump Model and Comparability Ratio Options "
            "have been disabled.");
  EXPECT_EQ(prompter_.GetAsked()[0].caption, "Notice!!");
  EXPECT_FALSE(c.jumpModel.checked);
  EXPECT_FALSE(c.compRatio.checked);
  EXPECT_FALSE(c.jumpModel.enabled);
  EXPECT_FALSE(c.includeStandard.enabled);
}

// A row of the refusal table: set prepares a fresh form, then option which is clicked, where 1 is
// pairwise comparison and 2 is clustering. An empty text means that no message may appear.
struct Refusal {
  const char* name;
  std::function<void(frmSession&)> set;
  int32_t which;
  const char* text;  // empty: accepted
  const char* caption;
};

// Each row tests one conflict on its own. A refusal shows its message and falls back to "none",
// while a note shows a message and keeps the choice, so a message alone does not mean that the
// option was turned down.
TEST_F(RulesTest, AdvancedAnalysisRefusals) {
  const std::vector<Refusal> cases = {
      {"pairwise with autocorrelation", [](frmSession& f) { f.InputFilePage().OnAutocorrelationClick(1); }, 1,
       "Cannot fit an autocorrelated errors model with Pairwise Comparison option set.", "Notice!!"},
      {"pairwise with Hudson's", [](frmSession& f) {
         // Grid search is cleared along with checking Hudson's, since direct writes do not make
         // the two methods exclude each other.
         f.Controls().gridSearch.checked = false;
         f.Controls().hudson.checked = true;
       }, 1, "Cannot run Hudson's Method with Pairwise Comparison option set.", "Notice!!"},
      {"pairwise with excluded cohorts", [](frmSession& f) {
         f.GetSession().PushBackUserSelectedCohortVector(true);
         f.GetSession().PushBackUserSelectedCohortVector(false);
       }, 1, "Cannot exclude any cohorts with Pairwise Comparison option set.", "Notice!!"},
      {"pairwise accepted", [](frmSession&) {}, 1, "", ""},
      {"clustering with DDS", [](frmSession& f) { f.MethodPage().OnModelSelectionClick(S::SEL_DATA_DEPENDENT); }, 2,
       "Multi-Group Clustering cannot be run with the Model Selection Method set to Data Dependent Selection\n\nThe "
       "Model Selection Method can be changed on the Method and Parameters tab.",
       "Multi - Group Clustering"},
      {"clustering with BIC: a note", [](frmSession& f) { f.MethodPage().OnModelSelectionClick(S::SEL_BIC); }, 2,
       "Multi-Group Clustering can be run with the Model Selection Method set to Weighted BIC (recommended), BIC, or "
       "Permutation Test.\n\nThe Model Selection Method can be changed on the Method and Parameters tab.",
       "Multi-Group Clustering"},
  };
  for (const Refusal& r : cases) {
    SCOPED_TRACE(r.name);
    frmSession& form = OpenRates();
    frmSessionControls& c = form.Controls();
    // Clustering needs age-adjusted rates calculated.
    if (r.which == 2) {
      c.runType.selected = 0;
      form.InputFilePage().OnRunTypeChange();
      EXPECT_TRUE(c.advClustering.enabled);
    }
    r.set(form);
    // The prompter is shared by all rows and keeps earlier questions, so the row is judged by the
    // increase and not by the total.
    const size_t before = prompter_.GetAsked().size();
    if (*r.text) prompter_.AnswerMessage(knAnswer::Ok);
    form.AdvancedPage().OnAdvancedAnalysisClick(r.which);
    ASSERT_EQ(prompter_.GetAsked().size() - before, *r.text ? 1u : 0u);
    if (*r.text) {
      EXPECT_EQ(prompter_.GetAsked().back().text, r.text);
      EXPECT_EQ(prompter_.GetAsked().back().caption, r.caption);
    }
    // The row's name takes part in the logic: one that contains "note" expects a message without a
    // refusal. Renaming a row can therefore change what is tested.
    const bool refused = *r.text && std::string(r.name).find("note") == std::string::npos;
    EXPECT_EQ(c.advNone.checked, refused);
  }
}

// The pairwise rule holds from both sides: with pairwise already chosen, autocorrelation is turned
// back to uncorrelated and its box locked; with the delay run type already chosen, pairwise is
// turned back to "none".
TEST_F(RulesTest, DelayAndNonDelayRefusesPairwiseAndAutocorrelationRefusedWithPairwise) {
  frmSession& form = OpenRates();
  frmSessionControls& c = form.Controls();
  form.AdvancedPage().OnAdvancedAnalysisClick(1);
  ASSERT_TRUE(c.advPairwise.checked);
  prompter_.AnswerMessage(knAnswer::Ok);
  form.InputFilePage().OnAutocorrelationClick(2);
  EXPECT_EQ(prompter_.GetAsked().back().text, "Cannot fit an autocorrelated errors model with comparison options.");
  EXPECT_TRUE(c.uncorrelated.checked);
  EXPECT_FALSE(c.correlation.enabled);

  // Both entries are appended by hand because index 3, the combined run type, must exist before it
  // can be selected.
  c.runType.entries.push_back("Delay Adjusted Data");
  c.runType.entries.push_back("Delay & Non-Delay Data");
  c.runType.selected = 3;
  form.InputFilePage().OnRunTypeChange();
  prompter_.AnswerMessage(knAnswer::Ok);
  form.AdvancedPage().OnAdvancedAnalysisClick(1);
  EXPECT_EQ(prompter_.GetAsked().back().text,
            "You cannot run a Delay & Non-Delay session with Pairwise Comparison selected.");
  EXPECT_EQ(prompter_.GetAsked().back().caption, "Invalid Control Combination");
  EXPECT_TRUE(c.advNone.checked);
}

// Three list indices and the columns they must bring up. The same variable type index can mean
// different columns: entry 2 gives Numerator and Denominator under run type 0, but Count under run
// type 3.
struct Lists {
  int32_t runType;
  int32_t typeEntry;
  int32_t errorEntry;
  std::vector<std::string> shown;  // captions of the shown lists, in list order
};

// The visible columns depend on all three choices. Run type 2 adds the delay standard error when
// error entry 1 is chosen, as {2, 0, 0} and {2, 0, 1} show, whereas run type 3 shows it under
// error entry 0 too.
TEST_F(RulesTest, DataColumnListsByRunTypeAndVariableType) {
  const std::vector<Lists> cases = {
      {0, 0, 0, {"Count Variable", "Population Variable", "Adjustment Variable", "Standard Population"}},
      {0, 1, 0, {"Count Variable", "Population Variable"}},
      {0, 2, 0, {"Numerator", "Denominator"}},
      {0, 3, 1, {"Numerator", "Denominator"}},
      {1, 0, 0, {"Age-Adjusted Rate"}},
      {1, 3, 1, {"Proportion", "Standard Error"}},
      {1, 4, 0, {"Count"}},
      {1, 5, 0, {"Other"}},
      {3, 2, 0, {"Count", "Delay Variable", "Delay Standard Error"}},
      {3, 1, 0, {"Crude Rate", "Delay Variable", "Delay Standard Error"}},
      {2, 0, 0, {"Delay Variable"}},
      {2, 0, 1, {"Delay Variable", "Delay Standard Error"}},
  };
  for (const Lists& l : cases) {
    SCOPED_TRACE(std::to_string(l.runType) + "/" + std::to_string(l.typeEntry));
    frmSession& form = OpenRates();
    frmSessionControls& c = form.Controls();
    c.runType.entries = {"Calculate the Dependent Variable ", "Use Dependent Variable Provided in Data File",
                         "Delay Adjusted Data", "Delay & Non-Delay Data"};
    // Run type comes first because its handler rebuilds the error model list and may reset the
    // selection; an error entry set earlier could be lost.
    c.runType.selected = l.runType;
    form.InputFilePage().OnRunTypeChange();
    c.errorModel.selected = l.errorEntry;
    form.InputFilePage().OnHetErrorsChange();
    c.typeOfVariable.selected = l.typeEntry;
    form.InputFilePage().OnTypeOfVariableChange();
    std::vector<std::string> shown;
    // The order of this array fixes the order of the expected captions, so a new list must be
    // added at the matching place in both.
    for (const frmList* list : {&c.count, &c.population, &c.rate, &c.adjustment, &c.stdPop, &c.standardError,
                                &c.delay, &c.delaySE}) {
      if (list->visible) shown.push_back(list->caption);
    }
    EXPECT_EQ(shown, l.shown);
    // The rate base goes with the two types that use a population, entries 0 and 1. The separator
    // and clustering need the age-adjusted type, entry 0, and a calculated variable.
    EXPECT_EQ(c.ratesPerN.visible, l.runType == 0 && l.typeEntry <= 1);
    EXPECT_EQ(c.separatorLine.visible, l.runType == 0 && l.typeEntry == 0);
    EXPECT_EQ(c.advClustering.enabled, l.runType == 0 && l.typeEntry == 0);
  }
}

// Leaving the first page is guarded step by step: first the independent variable, then a name for
// the "Other" interval. A refused change returns false and leaves the page at 0.
TEST_F(RulesTest, PagesAndIntervalCaptions) {
  frmSession form(prompter_);
  ASSERT_TRUE(form.SetupSession(Write("p.csv", tkforms::RatesCsv()), prefs_));
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(form.SetSessionTabs(1));
  EXPECT_EQ(prompter_.GetAsked().back().text, "Please select your Independent Variable.");
  EXPECT_EQ(form.Controls().page, 0);

  frmSessionControls& c = form.Controls();
  c.independent.selected = 1;
  form.InputFilePage().OnIndependentVariableChange();
  // Interval type 3 requires a typed name; type 1 further down hides the name box, and with it the
  // requirement goes away.
  c.intervalType.selected = 3;
  form.InputFilePage().OnIntervalTypeChange();
  EXPECT_TRUE(c.intervalName.enabled);
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(form.SetSessionTabs(1));
  EXPECT_EQ(prompter_.GetAsked().back().text, "Please define your Other Interval Type.");
  c.intervalType.selected = 1;
  form.InputFilePage().OnIntervalTypeChange();
  EXPECT_FALSE(c.intervalName.visible);
  ASSERT_TRUE(form.SetSessionTabs(1));
  EXPECT_EQ(c.page, 1);
  EXPECT_EQ(c.ciGroup.text, "MPC/AMPC/Tau Confidence Intervals");
  EXPECT_EQ(c.aapcGroup.text, "AMPC Segment Ranges");
  // The maximum is estimated from the largest cohort.
  EXPECT_EQ(c.maxKnots.text, std::to_string(GetEstimatedMaxKNs(10, false)));
}

// The filters judge a key against the text already in the box. A second point or minus is turned
// away, as with "0.1" and "-0", and the ratio filter refuses a minus even in an empty box.
TEST(frmSessionKeys, KeyFilters) {
  EXPECT_TRUE(frmSession::AcceptsDigitKey('7'));
  EXPECT_TRUE(frmSession::AcceptsDigitKey('\b'));
  EXPECT_FALSE(frmSession::AcceptsDigitKey('.'));
  EXPECT_TRUE(frmSession::AcceptsSignedNumberKey('-'));
  EXPECT_FALSE(frmSession::AcceptsSignedNumberKey('e'));
  EXPECT_TRUE(frmSession::AcceptsCorrelationKey("0", '.'));
  EXPECT_FALSE(frmSession::AcceptsCorrelationKey("0.1", '.'));
  EXPECT_FALSE(frmSession::AcceptsCorrelationKey("-0", '-'));
  EXPECT_FALSE(frmSession::AcceptsRatioKey("", '-'));
  EXPECT_FALSE(frmSession::AcceptsRatioKey("1.", '.'));
  EXPECT_TRUE(frmSession::AcceptsRatioKey("1", '.'));
}

}  // namespace
