/*
 * Exercises the dialog that edits one variable: its calculation values, the rows left out of the
 * analysis and the custom display labels. Each test builds a variable whose format lines become
 * the dialog's rows, changes the rows or options, and calls Ok, which checks the input and on
 * success writes the name and labels back to the variable. A refused Ok leaves the dialog usable,
 * so a test can correct the rows and call it again.
 */
#include "forms/dlgVariableDefine.h"

#include <gtest/gtest.h>

#include "core/KnFormat.h"
#include "session/knVariable.h"
#include "support/TkTestSupport.h"
#include "support/knScriptedPrompter.h"

namespace {

// Builds a variable with one format line per entry, so {"1990", "1991"} gives data values 0 and 1
// labelled 1990 and 1991. Row indexes in the tests therefore equal positions in this list.
knVariable YearVariable(const std::vector<std::string>& values) {
  KnFormat format;
  format.SetDataType('N');
  // The data values are 0, 1, ...; the calculation values are the labels.
  for (size_t i = 0; i < values.size(); ++i) format.AddLine(std::to_string(i).c_str(), values[i].c_str(), -1);
  // The 2 is the column that the dialog later reports as "Column 2".
  return knVariable("Year", 2, &format);
}

class VariableDefineTest : public tktest::TempDir {
 protected:
  tktest::knScriptedPrompter prompter_;
  std::vector<std::string> excluded_;
};

TEST_F(VariableDefineTest, CalculationValuesMustAscend) {
  // The number in a message counts from 1, so #3 is the entry at index 2. An empty message marks
  // the case that must pass without a box.
  struct Case {
    std::vector<std::string> values;
    std::string message;
  } cases[] = {
      {{"1990", "1991", "1991"},
       "Calculation value #3 (1991) is equal to the previous values.  All calculation values must be unique and in "
       "ascending order."},
      {{"1990", "1989"},
       "Calculation value #2 (1989) is less than the previous values.  All calculation values must be unique and in "
       "ascending order."},
      {{"1990", "19x1"}, "Calculation value #2 (19x1) is not a valid numeric value."},
      {{"1990", "1991", "1992"}, ""},
  };
  for (const Case& c : cases) {
    knVariable variable = YearVariable(c.values);
    dlgVariableDefine dialog(prompter_, variable, false, {"Year"}, "", ',', true, ',', '.', false, excluded_);
    // An answer is queued just for the failing cases, as the valid list raises no message.
    if (!c.message.empty()) prompter_.AnswerMessage(knAnswer::Ok);
    EXPECT_EQ(dialog.Ok(), c.message.empty());
    if (!c.message.empty()) {
      EXPECT_EQ(prompter_.GetAsked().back().text, c.message);
      EXPECT_EQ(prompter_.GetAsked().back().caption, "Error");
    }
  }
}

TEST_F(VariableDefineTest, ExclusionsAndIncludedIndexes) {
  knVariable variable = YearVariable({"2000", "2001", "2002", "2003"});
  excluded_ = {"2000", "2003"};
  dlgVariableDefine dialog(prompter_, variable, false, {"Year"}, "", ',', true, ',', '.', true, excluded_);
  // Exclusions are matched by calculation value: "2000" and "2003" are rows 0 and 3.
  EXPECT_FALSE(dialog.Rows()[0].include);
  EXPECT_TRUE(dialog.Rows()[1].include);
  EXPECT_FALSE(dialog.Rows()[3].include);
  EXPECT_EQ(dialog.GetSelectButtonCaption(), "Select &All");
  EXPECT_EQ(dialog.GetPositionText(), "Column 2");
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(dialog.SetUseDisplayLabels(true, true));
  EXPECT_EQ(prompter_.GetAsked().back().text, "Custom X Labels cannot be used when excluding data points.");
  // With rows 0 and 3 already out, this leaves 2001 alone, one short of the minimum of two points.
  dialog.SetRowIncluded(2, false);
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(dialog.Ok());
  EXPECT_EQ(prompter_.GetAsked().back().text, "You must include at least 2 data points.");
  dialog.SetRowIncluded(2, true);
  dialog.Name() = "Calendar year";
  ASSERT_TRUE(dialog.Ok());
  EXPECT_EQ(excluded_, (std::vector<std::string>{"2000", "2003"}));
  // Included point indexes count over all rows, excluded ones too, so 2001 and 2002 give 1 and 2
  // and not 0 and 1.
  EXPECT_EQ(dialog.GetFirstIncludedPointIndex(), 1);
  EXPECT_EQ(dialog.GetLastIncludedPointIndex(), 2);
  EXPECT_STREQ(variable.GetName(), "Calendar year");
  // While some row is excluded the button selects, so one toggle includes every row and the
  // caption turns to deselecting.
  dialog.ToggleSelectAll();
  EXPECT_TRUE(dialog.Rows()[0].include);
  EXPECT_EQ(dialog.GetSelectButtonCaption(), "Deselect &All");
}

TEST_F(VariableDefineTest, DisplayLabelsFromAColumn) {
  const std::string file = PathOf("d.csv");
  tktest::WriteFileBytes(file, "Year,Label\n2000,Y2K\n2001,Y2K+1\n");
  knVariable variable = YearVariable({"2000", "2001"});
  dlgVariableDefine dialog(prompter_, variable, false, {"Year", "Label"}, file, ',', true, ',', '.', false, excluded_);
  ASSERT_TRUE(dialog.SetUseDisplayLabels(true, true));
  // Label is the second column. Its values fill the rows in file order with the header line
  // skipped, so row 1 gets "Y2K+1".
  dialog.ChooseLabelSource(2);
  EXPECT_EQ(dialog.Rows()[1].displayLabel, "Y2K+1");
  ASSERT_TRUE(dialog.Ok());
  EXPECT_STREQ(variable.GetFormat()->GetDisplayLabel(0).GetCString(), "Y2K");
  // Now both rows read "Y2K", which the uniqueness check must refuse even though the previous Ok
  // succeeded.
  dialog.Rows()[1].displayLabel = "Y2K";
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(dialog.Ok());
  EXPECT_EQ(prompter_.GetAsked().back().text, "\nAll Display values must be unique.");
}

TEST_F(VariableDefineTest, ManyCustomLabelsShowTheMaximiseNote) {
  std::vector<std::string> values;
  // Makes 31 rows, 1990 to 2020, each given its own label below so that uniqueness cannot be what
  // raises the box.
  for (int i = 0; i < 31; ++i) values.push_back(std::to_string(1990 + i));
  knVariable variable = YearVariable(values);
  dlgVariableDefine dialog(prompter_, variable, true, {"Year"}, "", ',', true, ',', '.', false, excluded_);
  for (size_t i = 0; i < dialog.Rows().size(); ++i) dialog.Rows()[i].displayLabel = "L" + std::to_string(i);
  prompter_.AnswerMessage(knAnswer::Ok);
  // The box is a warning only: once it is acknowledged, Ok still succeeds.
  EXPECT_TRUE(dialog.Ok());
  EXPECT_EQ(prompter_.GetAsked().back().caption, "Warning");
}

}  // namespace
