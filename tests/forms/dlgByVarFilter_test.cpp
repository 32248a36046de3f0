/*
 * Tests how by-variable values are chosen for display, from the dialog to the filter that uses the
 * choice. The dialog takes its by-variables from the session and hands the checked values back as
 * two parallel lists, where the name at an index belongs to the value at the same index. One test
 * copies these lists into a display filter and checks which cohorts it counts and shows. Ok guards
 * the choice by refusing a by-variable with nothing checked.
 */
#include "forms/dlgByVarFilter.h"

#include <gtest/gtest.h>

#include "forms/knCohortDisplayFilter.h"
#include "session/knSession.h"
#include "support/SexRaceSession.h"
#include "support/TkTestSupport.h"
#include "support/knScriptedPrompter.h"

namespace {

// Sex (Male, Female) and Race (White, Black, Other).
class dlgByVarFilterTest : public tktest::TempDir {
 protected:
  knSession TwoByVariables() { return tktest::SexRaceSession(dir_); }
  tktest::knScriptedPrompter prompter_;
};

TEST_F(dlgByVarFilterTest, EveryValueOfEveryByVariableStartsChecked) {
  const knSession session = TwoByVariables();
  dlgByVarFilter dialog(prompter_, session);
  ASSERT_EQ(dialog.ByVariables().size(), 2u);
  EXPECT_EQ(dialog.ByVariables()[0].name, "Sex");
  EXPECT_EQ(dialog.ByVariables()[1].values, (std::vector<std::string>{"White", "Black", "Other"}));
  std::vector<std::string> names, values;
  dialog.GetListOfByVarsToDisplay(names, values);
  // A name is repeated for each of its checked values: two for Sex and three for Race give five
  // pairs.
  EXPECT_EQ(names, (std::vector<std::string>{"Sex", "Sex", "Race", "Race", "Race"}));
  EXPECT_EQ(values, (std::vector<std::string>{"Male", "Female", "White", "Black", "Other"}));
}

// The chosen pairs come back in entry order; the filter counts the cohorts
// they give (2 x 3 = 6, here 1 x 2 = 2; three values of the last
// by-variable of a comparison are 3 pairs).
TEST_F(dlgByVarFilterTest, ChosenPairsComeBackInEntryOrderAndAreCounted) {
  const knSession session = TwoByVariables();
  dlgByVarFilter dialog(prompter_, session);
  // The given pairs replace the initial state in which everything is checked, so Male and Black,
  // which are not named, end up unchecked.
  dialog.SetListOfByVarsToDisplay({"Race", "Sex", "Race"}, {"Other", "Female", "White"});
  std::vector<std::string> names, values;
  dialog.GetListOfByVarsToDisplay(names, values);
  EXPECT_EQ(names, (std::vector<std::string>{"Sex", "Race", "Race"}));
  EXPECT_EQ(values, (std::vector<std::string>{"Female", "White", "Other"}));
  knCohortDisplayFilter filter;
  filter.bViewSpecificByVars = true;
  filter.hasByVarLists = true;
  filter.lstSpecificByVarNames = names;
  filter.lstSpecificByVarValues = values;
  EXPECT_EQ(filter.GetSelectedByVarNames(false), "2 Cohorts Selected");
  // A cohort is shown if its value for each by-variable is listed. Female/Other passes, Male/Other
  // fails on Sex and Female/Black fails on Race.
  EXPECT_TRUE(filter.ShowCohortByVar({"Female", "Other"}, false, true));
  EXPECT_FALSE(filter.ShowCohortByVar({"Male", "Other"}, false, true));
  EXPECT_FALSE(filter.ShowCohortByVar({"Female", "Black"}, false, true));

  // Index 1 is Race, so Black joins White and Other again while Sex keeps only Female.
  dialog.SetAll(1, true);
  dialog.GetListOfByVarsToDisplay(names, values);
  filter.lstSpecificByVarNames = names;
  filter.lstSpecificByVarValues = values;
  EXPECT_EQ(filter.GetSelectedByVarNames(true), "3 Cohorts Selected");
}

TEST_F(dlgByVarFilterTest, OkNeedsAValueForEveryByVariable) {
  const knSession session = TwoByVariables();
  dlgByVarFilter dialog(prompter_, session);
  // Race stays fully checked; one by-variable without a value is enough for Ok to refuse.
  dialog.SetAll(0, false);
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(dialog.Ok());
  ASSERT_EQ(prompter_.GetAsked().size(), 1u);
  EXPECT_EQ(prompter_.GetAsked()[0].text, "At least 1 value must be selected for each By-Variable.");
  EXPECT_EQ(prompter_.GetAsked()[0].caption, "Invalid Selection");
  // The arguments are by-variable index, value index and state, so this checks Female. The refused
  // dialog stays usable and the next Ok succeeds without a message.
  dialog.SetChecked(0, 1, true);
  EXPECT_TRUE(dialog.Ok());
  std::vector<std::string> names, values;
  dialog.GetListOfByVarsToDisplay(names, values);
  EXPECT_EQ(values.front(), "Female");
}

// The by-variable a jump run appends for its analysis types is not offered.
TEST_F(dlgByVarFilterTest, TheByVariableOfAJumpRunIsNotOffered) {
  knSession session = TwoByVariables();
  session.SetInt(knSession::NV_JUMP_CR_MODEL, 6);
  session.AddByVarJump();
  // Makes sure the third by-variable really is in the session; otherwise the size of 2 below would
  // prove nothing.
  ASSERT_EQ(session.GetNumByVars(), 3);
  dlgByVarFilter dialog(prompter_, session);
  EXPECT_EQ(dialog.ByVariables().size(), 2u);
}

}  // namespace
