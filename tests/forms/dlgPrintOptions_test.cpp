/*
 * Tests the rules of the print options dialog without a window. The constructor derives the
 * starting sections, model choice and graph size from the session and the stored size settings,
 * and the setters keep dependent fields in step. Sections live in two parallel arrays, checked and
 * enabled, with the same index. Print validates the state and only then fills the knPrintOptions
 * object given to the constructor, which the tests read afterwards.
 */
#include "forms/dlgPrintOptions.h"

#include <gtest/gtest.h>

#include "session/knPrintOptions.h"
#include "session/knSession.h"
#include "support/knScriptedPrompter.h"

namespace {

using D = dlgPrintOptions;
using tktest::knScriptedPrompter;

// The defaults give a log model without advanced analysis. Passing false for log gives the linear
// case, where the trends section is disabled.
knSession Session(bool log = true, int advanced = 0) {
  knSession s;
  s.SetBool(knSession::NV_LOG_MODEL, log);
  s.SetInt(knSession::NV_ADVANCED_ANALYSIS, advanced);
  return s;
}

TEST(dlgPrintOptionsTest, StartsWithTheGraphOfTheFinalModelOfTheCurrentCohort) {
  knPrintOptions o;
  const knSession s = Session();
  D d(o, s, {});
  EXPECT_FALSE(d.allCohorts);
  EXPECT_EQ(d.models, D::MODELS_FINAL);
  EXPECT_TRUE(d.allModelsEnabled);
  EXPECT_TRUE(d.checked[D::SEC_GRAPH]);
  EXPECT_FALSE(d.checked[D::SEC_DATA]);
  EXPECT_FALSE(d.enabled[D::SEC_COMPARISON]);
  EXPECT_FALSE(d.enabled[D::SEC_JUMP_MODEL]);
  EXPECT_EQ(d.widthText, "2100");  // stored 99999: never set
  EXPECT_EQ(d.heightText, "1500");
  EXPECT_FALSE(d.highResolution);
  EXPECT_FALSE(d.sizeBoxesEnabled);

  const knSession linear = Session(false);
  // The braces hold the stored high resolution flag, width and height. With the flag set, the size
  // boxes are open and show the stored 800 and 600.
  D d2(o, linear, {1, 800, 600});
  EXPECT_FALSE(d2.enabled[D::SEC_TRENDS]);
  EXPECT_TRUE(d2.highResolution);
  EXPECT_TRUE(d2.sizeBoxesEnabled);
  EXPECT_EQ(d2.widthText, "800");
  EXPECT_EQ(d2.heightText, "600");
}

TEST(dlgPrintOptionsTest, AllCohortsCollapseTheModelChoice) {
  knPrintOptions o;
  // The value 1 makes a comparison session: its comparison section is enabled and the choice of
  // all models is closed from the start.
  for (const int advanced : {0, 1}) {
    const knSession s = Session(true, advanced);
    D d(o, s, {});
    EXPECT_EQ(d.enabled[D::SEC_COMPARISON], advanced == 1);
    EXPECT_EQ(d.allModelsEnabled, advanced == 0);
    d.SetAllCohorts(true);
    EXPECT_EQ(d.models, D::MODELS_FINAL);
    EXPECT_FALSE(d.allModelsEnabled);
    EXPECT_FALSE(d.currentModelEnabled);
    // While all cohorts are selected this request is ignored and the final model stays chosen.
    d.SetModels(D::MODELS_ALL);
    EXPECT_EQ(d.models, D::MODELS_FINAL);
    // Going back must restore what the session permits, not simply enable both choices.
    d.SetAllCohorts(false);
    EXPECT_TRUE(d.currentModelEnabled);
    EXPECT_EQ(d.allModelsEnabled, advanced == 0) << "comparison sessions print one model";
  }
}

TEST(dlgPrintOptionsTest, PrintAllChecksEveryEnabledSection) {
  knPrintOptions o;
  // A linear session is used because it has a disabled section, trends, which print all must leave
  // unchecked.
  const knSession s = Session(false);
  D d(o, s, {});
  d.SetPrintAll(true);
  for (size_t i = 0; i < D::SEC_COUNT; ++i) EXPECT_EQ(d.checked[i], d.enabled[i]) << i;
  // Switching print all off does not clear the sections it checked.
  d.SetPrintAll(false);
  EXPECT_TRUE(d.checked[D::SEC_DATA]);
  d.SetSection(D::SEC_GRAPH, false);
  EXPECT_FALSE(d.graphsGroupEnabled);
}

TEST(dlgPrintOptionsTest, PrintChecksAndFillsTheOptions) {
  knScriptedPrompter prompter;
  knPrintOptions o;
  // Set beforehand to tell the outcomes apart: a refused Print leaves the flag alone, an accepted
  // one clears it.
  o.SetCancelPrinting(true);
  const knSession s = Session();
  D d(o, s, {});
  // With the graph unchecked no section is left to print, which is the first thing Print refuses.
  d.SetSection(D::SEC_GRAPH, false);
  prompter.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(d.Print(prompter));
  ASSERT_EQ(prompter.GetAsked().size(), 1u);
  EXPECT_EQ(prompter.GetAsked()[0].text, "You must select to print information from at least one tab.");
  EXPECT_EQ(prompter.GetAsked()[0].caption, "Warning");
  EXPECT_TRUE(o.GetCancelPrinting()) << "nothing written on a refusal";

  d.SetSection(D::SEC_TRENDS, true);
  // The size is checked while high resolution is on, even though the graph section is off.
  d.SetHighResolution(true);
  struct Size {
    const char *width, *height;
    bool ok;
  };
  // The accepted range is 1 to 10000: 0 and 10001 miss it by one, and 10000 x 1 hits both ends.
  // The good size must stay last, since the checks after the loop read the values it stored.
  for (const Size& size : {Size{"0", "100", false}, Size{"10001", "100", false}, Size{"abc", "100", false},
                           Size{"100", "", false}, Size{"10000", "1", true}}) {
    d.widthText = size.width;
    d.heightText = size.height;
    if (!size.ok) prompter.AnswerMessage(knAnswer::Ok);
    EXPECT_EQ(d.Print(prompter), size.ok) << size.width << " x " << size.height;
    if (!size.ok) {
      EXPECT_EQ(prompter.GetAsked().back().text,
                "High Resolution Graphs must have a width and height greater than zero and less than or equal to "
                "10000.");
    }
  }
  EXPECT_FALSE(o.GetCancelPrinting());
  EXPECT_TRUE(o.PrintTrends());
  EXPECT_FALSE(o.PrintGraph());
  EXPECT_EQ(o.GetModelSelection(), knPrintOptions::BestFitModel);
  EXPECT_EQ(o.GetCohortSelection(), knPrintOptions::CurrentCohort);
  EXPECT_TRUE(o.UseHighResolutionGraphs());
  EXPECT_EQ(o.GetHighResolutionGraphWidth(), 10000);
  EXPECT_EQ(o.GetHighResolutionGraphHeight(), 1);
  d.Cancel();
  EXPECT_TRUE(o.GetCancelPrinting());
  // One answer was queued per expected refusal, so a finished script shows that none was left
  // unused.
  EXPECT_TRUE(prompter.IsScriptDone());
}

}  // namespace
