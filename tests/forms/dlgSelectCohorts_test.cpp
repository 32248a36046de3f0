/*
 * Tests the dialog that picks cohorts by checking values of each by-variable. The included cohorts
 * are the combinations of checked values that also occur among the session's cohort labels, so the
 * labels must be set before the dialog is built. Once Ok accepts, the choice is read either as one
 * flag per cohort or as the checked values of each by-variable.
 */
#include "forms/dlgSelectCohorts.h"

#include <gtest/gtest.h>

#include "session/knSession.h"
#include "support/SexRaceSession.h"
#include "support/TkTestSupport.h"
#include "support/knScriptedPrompter.h"

namespace {

// Two by-variables: Sex (Male, Female) and Race (White, Black, Other); the
// cohort labels are the pairs in the data, the first varying fastest.
knSession TwoByVariables(const std::string& folder, bool withAll = true) {
  knSession session = tktest::SexRaceSession(folder);
  KnVector<KnString> labels;
  for (const char* r : {"White", "Black", "Other"}) {
    for (const char* s : {"Male", "Female"}) {
      // Leaving out Female/Other gives 2 x 3 - 1 = 5 labels, so the dialog meets a combination
      // that has no cohort.
      if (!withAll && std::string(r) == "Other" && std::string(s) == "Female") continue;
      labels.AddElement(KnString((std::string(s) + "/" + r).c_str()));
    }
  }
  session.SetCohortLabelVector(labels);
  return session;
}

using dlgSelectCohortsTest = tktest::TempDir;

TEST_F(dlgSelectCohortsTest, CrossProductFirstByVariableFastest) {
  tktest::knScriptedPrompter prompter;
  knSession session = TwoByVariables(dir_, false);
  dlgSelectCohorts dialog(prompter, session, false, false, {});
  EXPECT_EQ(dialog.GetTitle(), "Select Cohorts To Run");
  EXPECT_EQ(dialog.GetTotalText(), "Total cohorts: 5");
  EXPECT_EQ(dialog.GetIncluded(), (std::vector<std::string>{"Male/White", "Female/White", "Male/Black",
                                                            "Female/Black", "Male/Other"}));
  dialog.SetChecked(0, 1, false);  // no Female
  EXPECT_EQ(dialog.GetIncluded(), (std::vector<std::string>{"Male/White", "Male/Black", "Male/Other"}));
  EXPECT_EQ(dialog.GetIncludedText(), "3 cohorts included");
  ASSERT_TRUE(dialog.Ok());
  // The flags follow the order of the session's five labels: the Male cohorts at 0, 2 and 4 are
  // true, the Female ones at 1 and 3 false. The absent Female/Other has no flag.
  EXPECT_EQ(dialog.GetUserCohortsVector(), (std::vector<bool>{true, false, true, false, true}));
  EXPECT_EQ(dialog.GetSelectedNodesList()[0], (std::vector<std::string>{"Male"}));
  // A value index of -1 stands for the whole by-variable, so this unchecks every Race. Male is
  // still checked, but without a Race no combination remains and Ok refuses.
  dialog.SetChecked(1, -1, false);
  EXPECT_TRUE(dialog.GetIncluded().empty());
  prompter.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(dialog.Ok());
  EXPECT_EQ(prompter.GetAsked().back().text, "At least one value must be checked for each by-variable.");
}

TEST_F(dlgSelectCohortsTest, PreviousSelectionAndOutputMode) {
  tktest::knScriptedPrompter prompter;
  knSession session = TwoByVariables(dir_);
  // The earlier choice comes as one list of values per by-variable; two Sex values with one Race
  // give 2 x 1 = 2 cohorts.
  dlgSelectCohorts previous(prompter, session, false, true, {{"Male", "Female"}, {"Black"}});
  EXPECT_EQ(previous.GetIncluded(), (std::vector<std::string>{"Male/Black", "Female/Black"}));
  // The third argument selects the loading mode, which changes the title and starts with nothing
  // included, whereas the first test's dialog starts with every cohort.
  dlgSelectCohorts output(prompter, session, true, false, {});
  EXPECT_EQ(output.GetTitle(), "Select Cohorts to Load");
  EXPECT_TRUE(output.GetIncluded().empty());
}

}  // namespace
