// The Input File page of the session window.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/KnFormat.h"
#include "forms/dlgAddByVariable.h"
#include "forms/dlgSelectCohorts.h"
#include "forms/dlgVariableDefine.h"
#include "forms/frmFormatEditor.h"
#include "forms/dlgGroupCompression.h"
#include "forms/frmSession.h"
#include "frmSessionFixture.h"

namespace {

using tkforms::S;
using InputTest = tkforms::SessionFormTest;

// With no by-variable, the return of 2000 after 2002 marks the next cohort. Five rows therefore
// give three values and not five.
TEST_F(InputTest, IndependentValuesStopAtTheNextCohort) {
  frmSession form(prompter_);
  ASSERT_TRUE(form.SetupSession(Write("i.csv", "Year,R\n2000,1\n2001,2\n2002,3\n2000,4\n2001,5\n"), prefs_));
  form.Controls().independent.selected = 0;
  form.InputFilePage().OnIndependentVariableChange();
  EXPECT_EQ(form.InputFilePage().GetIndependentValues(), (std::vector<std::string>{"2000", "2001", "2002"}));
  // The variable got a numeric format of its values.
  const knVariable& v = form.GetSession().GetKNVar(S::KV_INDEPENDENT);
  ASSERT_TRUE(v.HasFormat());
  EXPECT_EQ(v.GetFormat()->GetNumLines(), 3);
  EXPECT_EQ(v.GetFormat()->GetDataType(), 'N');
  // Indexes count from zero, so with three values and none excluded the included range is 0 to 2.
  EXPECT_EQ(form.InputFilePage().GetLastIncludedPointIndex(), 2);
  EXPECT_EQ(form.InputFilePage().GetFirstIncludedPointIndex(), 0);
}

// The 40-character value is cut to 28 characters plus three dots, 31 in all. The values " b " and
// "b" count as one because the blanks around them are dropped.
TEST_F(InputTest, LongByVariableValuesAreShortened) {
  const std::string longValue(40, 'x');
  frmSession form(prompter_);
  ASSERT_TRUE(form.SetupSession(
      Write("b.csv", "Site,Year\n" + longValue + ",2000\n" + longValue + ",2001\n b ,2000\nb,2001\n"), prefs_));
  // The column number counts from one here: 1 reads Site, the first column.
  const std::vector<std::string> values = form.InputFilePage().ReadByVarValues(1);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0], std::string(28, 'x') + "...");
  EXPECT_EQ(values[1], "b");
  std::vector<std::string> sorted = {"b", "B", "a", "10", "9"};
  // The order is that of plain text, not of numbers or the alphabet: "10" comes before "9", and
  // capitals come before small letters.
  frmSessionInputFilePage::SortByVarValues(sorted);
  EXPECT_EQ(sorted, (std::vector<std::string>{"10", "9", "B", "a", "b"}));
}

// A column with two roles is marked in the header row. Clicking that header shows the reason,
// while clicking a valid header shows nothing.
TEST_F(InputTest, ColumnUsedTwiceIsAnInvalidSelection) {
  frmSession& form = OpenRates();
  form.Controls().independent.selected = 0;  // Sex, also the by-variable
  form.InputFilePage().RefreshVariableHeader();
  const frmSessionControls& c = form.Controls();
  ASSERT_EQ(c.headerRow.size(), 4u);
  EXPECT_EQ(c.headerRow[0], "Invalid Selection");
  EXPECT_EQ(c.headerRecords[0].sError, "This column was selected for Independent Variable and By-Variable");
  EXPECT_EQ(c.headerRecords[0].sText, "Independent Variable, By-Variable");
  EXPECT_EQ(c.headerRow[2], "Age-Adjusted Rate Variable");
  // Year had been the independent variable. Moving that role to Sex leaves its header empty.
  EXPECT_EQ(c.headerRow[1], "");
  prompter_.AnswerMessage(knAnswer::Ok);
  form.InputFilePage().OnHeaderClick(0);
  ASSERT_EQ(prompter_.GetAsked().size(), 1u);
  EXPECT_EQ(prompter_.GetAsked()[0].caption, "Invalid Selection!");
  EXPECT_EQ(prompter_.GetAsked()[0].icon, knIcon::Error);
  form.InputFilePage().OnHeaderClick(2);  // a valid header shows nothing
  EXPECT_EQ(prompter_.GetAsked().size(), 1u);
}

// With run type 0 the header shows count and population in place of the rate. SE merely fills in
// as the population column, since only the labels are checked.
TEST_F(InputTest, HeaderRowOfCalculatedRates) {
  frmSession& form = OpenRates();
  frmSessionControls& c = form.Controls();
  c.runType.selected = 0;
  form.InputFilePage().OnRunTypeChange();
  c.count.selected = 2;
  c.population.selected = 3;
  // Sex is already the by-variable, so giving it the adjustment role as well makes the first
  // header invalid.
  c.adjustment.selected = 0;
  form.InputFilePage().RefreshVariableHeader();
  EXPECT_EQ(c.headerRow, (std::vector<std::string>{"Invalid Selection", "Independent Variable", "Count Variable",
                                                   "Population Variable"}));
  EXPECT_EQ(c.headerRecords[0].sError, "This column was selected for Adjustment Variable and By-Variable");
}

// One row of the table below: the number of data values, how many are excluded, the two spacings
// and the knot limits. shownMax and messages are the expected outcome.
struct MaxKN {
  int values, excluded, end, between, min, max;
  std::string shownMax;
  int messages;
};

TEST_F(InputTest, CheckAndAdjustMaxKN) {
  // K trendknots need 2E + (K - 1)B + K observations. In the first row 3 values remain: K = 2
  // needs 8 and K = 1 needs 5, but K = 0 needs 4 - 2 = 2, so one message is enough. In the second
  // row 10 values cover the 8 needed.
  const std::vector<MaxKN> cases = {
      {4, 1, 2, 2, 0, 2, "0", 1},  // the adjustment message only
      {10, 0, 2, 2, 0, 2, "2", 0},
      // Regression: e = 2, b = 0 and 2 values pushed the maximum to -2.
      {2, 0, 2, 0, 0, 2, "0", 2},
      {3, 0, 2, 0, 1, 1, "1", 1},  // already at the minimum: too few observations
  };
  for (const MaxKN& m : cases) {
    SCOPED_TRACE(std::to_string(m.values) + " values, max " + std::to_string(m.max));
    frmSession& form = OpenRates(1, m.values, false);
    frmSessionControls& c = form.Controls();
    c.minObsEnd.text = std::to_string(m.end);
    c.minObsBetween.text = std::to_string(m.between);
    c.minKnots.text = std::to_string(m.min);
    c.maxKnots.text = std::to_string(m.max);
    // Only the number of excluded values counts in this check, so the same year may be repeated.
    form.InputFilePage().ExcludedValues().assign(static_cast<size_t>(m.excluded), "2000");
    // The prompter serves all rows and keeps its history, so each row counts from where the last
    // one ended.
    const size_t before = prompter_.GetAsked().size();
    for (int i = 0; i < m.messages; ++i) prompter_.AnswerMessage(knAnswer::Ok);
    // True means that something was reported, not that the maximum changed: the last row returns
    // true with the maximum still at 1.
    EXPECT_EQ(form.InputFilePage().CheckAndAdjustMaxKN(), m.messages > 0);
    EXPECT_EQ(c.maxKnots.text, m.shownMax);
    ASSERT_EQ(prompter_.GetAsked().size() - before, static_cast<size_t>(m.messages));
    if (m.messages > 0 && m.max > m.min) {
      EXPECT_EQ(prompter_.GetAsked()[before].text,
                "Due to Excluded Data Points there are no longer enough observations to analyze this data with a "
                "maximum number of Trendknots set to " +
                    std::to_string(m.max) + ".  Maximum number of Trendknots set to " + m.shownMax);
      EXPECT_EQ(prompter_.GetAsked()[before].caption, "Maximum Trendknot Adjustment");
    }
    // The message about too few observations comes last. It follows the adjustment when there are
    // two messages, and stands alone when the maximum was already at the minimum.
    if (m.messages == 2 || (m.messages == 1 && m.max == m.min)) {
      EXPECT_NE(prompter_.GetAsked().back().text.find("Too few observations to fit the specified model. Minimum "
                                                      "observations required: 4."),
                std::string::npos)
          << prompter_.GetAsked().back().text;
    }
  }
}

// Regression: the observations needed, 2E + (K - 1)B + K, were formed in 32
// bits, so a huge spacing wrapped round to a negative count that any data
// met and the maximum was kept.
TEST_F(InputTest, CheckAndAdjustMaxKNTakesAHugeSpacingExactly) {
  frmSession& form = OpenRates(1, 10, false);
  frmSessionControls& c = form.Controls();
  c.minObsEnd.text = "2";
  // Three trendknots need 4 + 2 * 2000000000 + 3 = 4000000007 observations, which wraps to
  // -294967289 in 32 bits. Two need 2000000006, still far over the 10 present. With one the
  // spacing drops out and 5 are enough, hence the expected maximum of 1.
  c.minObsBetween.text = "2000000000";
  c.minKnots.text = "0";
  c.maxKnots.text = "3";
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_TRUE(form.InputFilePage().CheckAndAdjustMaxKN());
  EXPECT_EQ(c.maxKnots.text, "1");
  ASSERT_FALSE(prompter_.GetAsked().empty());
  EXPECT_EQ(prompter_.GetAsked().back().text,
            "Due to Excluded Data Points there are no longer enough observations to analyze this data with a "
            "maximum number of Trendknots set to 3.  Maximum number of Trendknots set to 1");
}

// The values are read until the first one returns. The 1 of year 2001 ends the cycle, leaving the
// three ages of year 2000.
TEST_F(InputTest, AdjustmentValuesAreOneCycle) {
  frmSession form(prompter_);
  ASSERT_TRUE(
      form.SetupSession(Write("a.csv", "Year,Age,C,P\n2000,1,1,9\n2000,2,1,9\n2000,3,1,9\n2001,1,1,9\n"), prefs_));
  form.Controls().adjustment.selected = 1;
  EXPECT_EQ(form.InputFilePage().ReadAdjustVarValues(), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(InputTest, DelimiterChangeReloadsColumns) {
  frmSession form(prompter_);
  ASSERT_TRUE(form.SetupSession(Write("t.txt", "A;B,C\n1;2,3\n"), prefs_));
  EXPECT_EQ(form.InputFilePage().GetColumns(), (std::vector<std::string>{"A", "B,C"}));
  // The file opened with the semicolon as its delimiter. That box must be cleared as well as the
  // comma ticked, or both would be set at once.
  form.Controls().delimSemicolon.checked = false;
  form.Controls().delimComma.checked = true;
  form.InputFilePage().OnDelimiterChange();
  EXPECT_EQ(form.InputFilePage().GetColumns(), (std::vector<std::string>{"A;B", "C"}));
  // The column lists in the controls must follow the new split, or a selected index would point at
  // a column that no longer exists.
  EXPECT_EQ(form.Controls().independent.entries, form.InputFilePage().GetColumns());
  form.Controls().columnHeaders.checked = false;
  form.InputFilePage().OnColumnHeadersChange();
  EXPECT_EQ(form.InputFilePage().GetColumns(), (std::vector<std::string>{"Column 1", "Column 2"}));
  // Without headers the first line is data too, so the preview shows both lines of the file.
  EXPECT_EQ(form.Controls().preview.size(), 2u);
}

// ---- templates -----------------------------------------------------------------------

TEST_F(InputTest, TemplateTakesANewDataFile) {
  frmSession& form = OpenRates();
  // The .knt ending makes this a template: opening it asks for a new data file even though the old
  // one is still there.
  form.SaveSession(PathOf("t.knt"));
  // The new data: cohort 2 gone, cohort 3 new.
  std::string text = "Sex,Year,Rate,SE\n";
  for (int c : {1, 3}) {
    for (int y = 0; y < 10; ++y) text += std::to_string(c) + "," + std::to_string(2000 + y) + ",1.5,0.1\n";
  }
  const std::string fresh = Write("new.csv", text);
  // Two answers are needed in this order: OK to the notice, then the file itself.
  prompter_.AnswerMessage(knAnswer::Ok);
  prompter_.AnswerFile(fresh);
  frmSession opened(prompter_);
  ASSERT_TRUE(opened.SetupSession(PathOf("t.knt"), prefs_));
  ASSERT_GE(prompter_.GetAsked().size(), 2u);
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the text without naming the path that follows.
  EXPECT_EQ(prompter_.GetAsked()[0].text.rfind("Choose a new Data file to replace \"", 0), 0u);
  EXPECT_EQ(opened.GetDataFileName(), fresh);
  // The window is not tied to the template's file, so a later save cannot overwrite the template
  // unasked.
  EXPECT_EQ(opened.GetSessionFilename(), "");
  const KnFormat* format = opened.GetSession().GetByVar(0).GetFormat();
  // The by-variable's format is built again from the new data: the value 2 is gone and 3 has been
  // added, instead of a mix of both files.
  ASSERT_EQ(format->GetNumLines(), 2);
  EXPECT_EQ(std::string(format->GetValue(0).GetCString()), "1");
  EXPECT_EQ(std::string(format->GetValue(1).GetCString()), "3");

  // Another column count is refused.
  const std::string narrow = Write("narrow.csv", "Sex,Year\n1,2000\n");
  prompter_.AnswerMessage(knAnswer::Ok);
  prompter_.AnswerFile(narrow);
  prompter_.AnswerMessage(knAnswer::Ok);
  frmSession refused(prompter_);
  EXPECT_FALSE(refused.SetupSession(PathOf("t.knt"), prefs_));
  EXPECT_NE(prompter_.GetAsked().back().text.find(
                "The new data file must have the same number of data columns as the one used to create this template."),
            std::string::npos);
}

// The saved session still names a data file that is gone. The user is told so and asked to find
// it, and cancelling that question makes opening fail.
TEST_F(InputTest, SessionWithoutDataFileAsksAndCanBeCancelled) {
  frmSession& form = OpenRates();
  form.SaveSession(PathOf("s.kns"));
  tktest::WriteFileBytes(data_, "");
  std::remove(data_.c_str());
  prompter_.AnswerMessage(knAnswer::Ok);
  prompter_.AnswerFile(std::nullopt);
  frmSession opened(prompter_);
  EXPECT_FALSE(opened.SetupSession(PathOf("s.kns"), prefs_));
  EXPECT_EQ(prompter_.GetAsked()[0].text,
            "Input Data file \"" + data_ + "\" does not exist or has been moved.\nYou will have to browse to find it.");
  EXPECT_EQ(prompter_.GetAsked()[1].caption, "Select Input Data File");
  EXPECT_TRUE(prompter_.IsScriptDone());
}

// ---- the dialogs' buttons ----------------------------------------------------------------

TEST_F(InputTest, DefineExcludesPointsAndLowersTheMaximum) {
  frmSession& form = OpenRates(1, 6, false);
  frmSessionControls& c = form.Controls();
  c.maxKnots.text = "1";
  prompter_.AnswerMessage(knAnswer::Ok);  // the adjustment notice
  // The function passed in plays the user's part in the dialog. It changes the rows and returns
  // the result of Ok.
  form.InputFilePage().DefineIndependentVariable([](dlgVariableDefine& dialog) {
    dialog.Name() = "Calendar Year";
    // The rows are excluded in the order 5, 4, yet the list below reads 2004, 2005: it follows the
    // data and not the clicks.
    dialog.SetRowIncluded(5, false);
    dialog.SetRowIncluded(4, false);
    return dialog.Ok();
  });
  EXPECT_EQ(form.InputFilePage().ExcludedValues(), (std::vector<std::string>{"2004", "2005"}));
  // Of the indexes 0 to 5 the last two are out, so the last included one is 3, the year 2003.
  EXPECT_EQ(form.InputFilePage().GetLastIncludedPointIndex(), 3);
  EXPECT_EQ(form.InputFilePage().GetColumns()[1], "Calendar Year");
  EXPECT_EQ(c.independent.Text(), "Calendar Year");
  // Four of six values remain. With an end spacing of 2, one trendknot needs 2 * 2 + 1 = 5, so the
  // maximum drops to 0.
  EXPECT_EQ(c.maxKnots.text, "0");
  EXPECT_EQ(prompter_.GetAsked().back().caption, "Maximum Trendknot Adjustment");
  // The page holds the exclusions on its own; UpdateSession carries them into the session before
  // the count is read there.
  form.UpdateSession();
  EXPECT_EQ(form.GetSession().GetInt(S::NV_NUM_EXCLUDED_POINTS), 2);
}

TEST_F(InputTest, ByVariableButtonsAndCohortExclusion) {
  frmSession form(prompter_);
  ASSERT_TRUE(form.SetupSession(Write("c.csv", tkforms::RatesCsv(2, 10)), prefs_));
  // Answers the refusal: no by-variable can be added until an independent variable has been
  // chosen.
  prompter_.AnswerMessage(knAnswer::Ok);
  form.InputFilePage().AddByVariable([](dlgAddByVariable&) { return true; });
  EXPECT_EQ(prompter_.GetAsked().back().text, "Before you can add By-Variables, please select your Independent Variable.");
  form.Controls().independent.selected = 1;
  form.InputFilePage().OnIndependentVariableChange();
  form.Controls().rate.selected = 2;
  form.InputFilePage().AddByVariable([](dlgAddByVariable& dialog) {
    dialog.selected = 0;
    return dialog.Ok();
  });
  ASSERT_EQ(form.Controls().byVars.entries, (std::vector<std::string>{"Sex"}));
  // No refresh is called here, so adding the by-variable updates the header row by itself.
  EXPECT_EQ(form.Controls().headerRow[0], "By-Variable");
  form.Controls().byVars.selected = 0;
  form.InputFilePage().DefineByVariable([](frmFormatEditor& editor) {
    // The labels given here are what the cohort dialog lists below in place of the raw values 1
    // and 2.
    editor.Rows()[0].label = "Male";
    editor.Rows()[1].label = "Female";
    return editor.Ok();
  });
  EXPECT_EQ(form.GetSession().GetByVar(0).GetFormat()->GetDataType(), 'I');
  form.ExcludeCohorts([](dlgSelectCohorts& dialog) {
    EXPECT_EQ(dialog.GetIncluded(), (std::vector<std::string>{"Male", "Female"}));
    // The arguments are the by-variable, the value and the new state, so this takes Female out and
    // leaves one of two cohorts.
    dialog.SetChecked(0, 1, false);
    return dialog.Ok();
  });
  EXPECT_EQ(form.Controls().cohortsSelected.text, "1 of 2 cohorts selected for execution.");
  EXPECT_TRUE(form.GetCohortsHaveBeenExcluded());
  prompter_.AnswerMessage(knAnswer::Ok);
  // Pairwise comparison needs all cohorts, so choosing it while one is excluded brings up a
  // message that uses the answer scripted above.
  form.AdvancedPage().OnAdvancedAnalysisClick(1);
  EXPECT_EQ(prompter_.GetAsked().back().text, "Cannot exclude any cohorts with Pairwise Comparison option set.");
  // RemoveByVariable works on the selected entry, so the entry is selected first.
  form.Controls().byVars.selected = 0;
  form.InputFilePage().RemoveByVariable();
  EXPECT_TRUE(form.Controls().byVars.entries.empty());
  EXPECT_TRUE(prompter_.IsScriptDone());
}

}  // namespace

// Opening a saved session shows the roles in the header row at once, and a
// run-type change relabels it.
TEST_F(InputTest, HeaderRowIsFilledWhenASessionOpens) {
  // The returned form is not needed: SaveAndReopen works on the window that the fixture keeps.
  OpenRates();
  frmSession& reopened = SaveAndReopen();
  frmSessionControls& c = reopened.Controls();
  // The label of the rate column is built from the type shown in the control, so the test does not
  // depend on which type that is. SE was given no role and stays blank.
  EXPECT_EQ(c.headerRow, (std::vector<std::string>{"By-Variable", "Independent Variable",
                                                   c.typeOfVariable.Text() + " Variable", ""}));
  c.runType.selected = 0;
  reopened.InputFilePage().OnRunTypeChange();
  EXPECT_EQ(c.headerRow[1], "Independent Variable");
  // Rate loses its role with run type 0 and no count column has been chosen, so its header is
  // blank and not left with the old label.
  EXPECT_EQ(c.headerRow[2], "");
}

// "Customize Groups...": the adjustment column needs a format; OK with fewer
// groups than labels adds the custom-groups entry to the by-variable list,
// and removing that entry drops the groups again.
TEST_F(InputTest, CustomAdjustmentGroups) {
  frmSession form(prompter_);
  std::string text = "Year,Age,C,P\n";
  for (int y = 2000; y < 2010; ++y)
    for (int a = 1; a <= 3; ++a) text += std::to_string(y) + "," + std::to_string(a) + ",5,900\n";
  ASSERT_TRUE(form.SetupSession(Write("ages.csv", text), prefs_));
  frmSessionControls& c = form.Controls();
  c.independent.selected = 0;
  form.InputFilePage().OnIndependentVariableChange();
  c.runType.selected = 0;
  form.InputFilePage().OnRunTypeChange();
  ASSERT_TRUE(c.customizeGroups.visible);
  c.count.selected = 2;
  c.population.selected = 3;
  int shown = 0;
  auto combineFirstTwo = [&](dlgGroupCompression& d) {
    ++shown;
    EXPECT_FALSE(d.IsIndividualMode());
    EXPECT_EQ(d.InitialLabels(), (std::vector<std::string>{"00-04 years", "05-09 years", "10-14 years"}));
    // Joins the first two of three age groups, which gives two groups. Having fewer groups than
    // labels is what creates the custom-groups entry.
    return d.Combine({0, 1});
  };
  // No adjustment column chosen.
  c.adjustment.selected = -1;
  prompter_.AnswerMessage(knAnswer::Ok);
  form.CustomizeGroups(false, combineFirstTwo);
  // The counter shows that the dialog was never opened; the message alone would not prove that.
  EXPECT_EQ(shown, 0);
  ASSERT_EQ(prompter_.GetAsked().size(), 1u);
  EXPECT_EQ(prompter_.GetAsked()[0].text,
            "The Adjustment variable has not been defined or there was a problem with its variable format.");

  c.adjustment.selected = 1;
  // The file holds only the codes 1 to 3. The labels the dialog offers come from this format, so
  // it must be set before the call.
  KnFormat ages;
  ages.AddLine("1", "00-04 years", -1);
  ages.AddLine("2", "05-09 years", -1);
  ages.AddLine("3", "10-14 years", -1);
  form.GetSession().GetVar(1).SetFormat(&ages);
  form.CustomizeGroups(false, combineFirstTwo);
  EXPECT_EQ(shown, 1);
  knSession& s = form.GetSession();
  ASSERT_EQ(s.GetNumAdjustmentFormats(), 2);
  // A combined group is named after its members, joined by a dash. The third age group stays on
  // its own as the second group.
  EXPECT_STREQ(s.GetAdjustmentFormat(0).label.GetCString(), "00-04 years - 05-09 years");
  EXPECT_TRUE(s.GetBool(S::NV_CUSTOM_OVERALL_GROUPS));
  EXPECT_EQ(c.byVars.entries, (std::vector<std::string>{"Age"}));
  // There is no real by-variable, so the entry stands first in the list at index 0. After removal
  // the index is -1.
  EXPECT_EQ(form.InputFilePage().GetCustomGroupsEntry(), 0);
  // The entry is no by-variable: the format editor does not open on it.
  c.byVars.selected = 0;
  form.InputFilePage().DefineByVariable([](frmFormatEditor&) {
    ADD_FAILURE() << "format editor opened on the custom-groups entry";
    return false;
  });

  // Ticked beforehand so that the checks below can show the removal clearing it. Otherwise the
  // setting would outlive the groups it refers to.
  c.customGroups.checked = true;
  c.byVars.selected = 0;
  form.InputFilePage().RemoveByVariable();
  EXPECT_TRUE(c.byVars.entries.empty());
  EXPECT_EQ(form.InputFilePage().GetCustomGroupsEntry(), -1);
  EXPECT_FALSE(s.GetBool(S::NV_CUSTOM_OVERALL_GROUPS));
  EXPECT_EQ(s.GetNumAdjustmentFormats(), 0);
  EXPECT_FALSE(c.customGroups.checked);
  EXPECT_FALSE(c.customizeGroups.enabled);

  // As many groups as labels: no entry.
  form.CustomizeGroups(false, [](dlgGroupCompression& d) { return !d.IsIndividualMode(); });
  EXPECT_FALSE(s.GetBool(S::NV_CUSTOM_OVERALL_GROUPS));
  EXPECT_TRUE(c.byVars.entries.empty());
  // The individual panel compresses the file's cohorts first: without a
  // standard population the data fail the reading, and the error is shown
  // instead of the dialog.
  prompter_.AnswerMessage(knAnswer::Ok);
  form.CustomizeGroups(true, [](dlgGroupCompression&) {
    ADD_FAILURE() << "dialog opened after a failed compression";
    return false;
  });
  EXPECT_EQ(prompter_.GetAsked().back().text, "Stnd Pop variable offset is zero or less.");
}
