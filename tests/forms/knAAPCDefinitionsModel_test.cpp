/*
 * Checks how the AAPC range dialog's model moves ranges between the session, its own rows and the
 * stored defaults. A test puts ranges into the session, builds the model from that session and a
 * list of x values, and calls Open to load them. Edits stay in the model until Ok, which either
 * writes them back to the session or reports the problems in one message and writes nothing.
 * Defaults take a separate path through the registry. Answers for the scripted prompter are queued
 * before the call that shows the message.
 */
#include "forms/knAAPCDefinitionsModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/knRegistry.h"
#include "session/OutputDisplayOptions.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"
#include "support/knScriptedPrompter.h"

namespace {

class knAAPCDefinitionsModelTest : public tktest::TempDir {
 protected:
  // The ranges are locked under the empirical quantile method, so the tests start from a
  // parametric one. The last test overrides this.
  knAAPCDefinitionsModelTest() { session_.SetInt(knSession::NV_CI_METHOD, knSession::CI_PARAMETRIC); }
  knRegistry& Registry() {
    // Created on first use and then reused, so defaults saved through one model can be loaded by
    // another in the same test. Its folders lie under the test's temporary path.
    if (!registry_) registry_ = std::make_unique<knRegistry>(PathOf("config").c_str(), PathOf("data").c_str());
    return *registry_;
  }
  std::vector<double> TenX() const { return {1990, 1991, 1992, 1993, 1994, 1995, 1996, 1997, 1998, 1999}; }
  // Replaces the session's ranges as a whole. The values in starts and ends pair up by index, so
  // both lists need the same length. Call it before Open, which reads the ranges.
  void SetRanges(bool full, std::vector<int32_t> lastN, std::vector<double> starts = {},
                 std::vector<double> ends = {}) {
    knAAPCRanges ranges;
    ranges.SetFullRange(full);
    KnVector<int32_t> n;
    for (int32_t v : lastN) n.AddElement(v);
    ranges.SetLastObsVector(n);
    KnVector<double> s, e;
    for (double v : starts) s.AddElement(v);
    for (double v : ends) e.AddElement(v);
    ranges.SetStartRange(s);
    ranges.SetEndRange(e);
    session_.SetAAPCRanges(ranges);
  }
  knSession session_;
  tktest::knScriptedPrompter prompter_;
  std::unique_ptr<knRegistry> registry_;
};

TEST_F(knAAPCDefinitionsModelTest, SelectorItemsAndBoundsFollowTheXValues) {
  SetRanges(true, {5});
  knAAPCDefinitionsModel model(session_, TenX(), true, -1, prompter_);
  model.Open(Registry());
  const std::vector<std::string> items = {"2", "3", "4", "5", "6", "7", "8", "9", "10"};
  EXPECT_EQ(model.GetItems(), items);
  EXPECT_EQ(model.Title(), "Specify AAPC Ranges");
  EXPECT_TRUE(model.GetFullRange());
  EXPECT_EQ(model.GetFirstX(), "1990");
  EXPECT_EQ(model.GetLastX(), "1999");
  EXPECT_TRUE(model.GetLastN(0).checked);
  // The items begin at "2", so item i stands for i + 2 observations: the stored 5 is item 3.
  EXPECT_EQ(model.GetLastN(0).selected, 3);
  EXPECT_FALSE(model.GetLastN(1).checked);
  EXPECT_TRUE(model.IsLoadDefaultsEnabled());
  EXPECT_FALSE(model.IsSetDefaultsEnabled());
  model.SelectLastN(0, 1);  // "3": the eighth and the last x
  EXPECT_EQ(model.GetLastN(0).lower, "1997");
  EXPECT_EQ(model.GetLastN(0).upper, "1999");
  // Saving as default was disabled right after Open and becomes possible once a choice has
  // changed.
  EXPECT_TRUE(model.IsSetDefaultsEnabled());
}

TEST_F(knAAPCDefinitionsModelTest, TheJumpLocationGivesNoItem) {
  // Five x values would offer "2" to "5", but with a jump location the list ends one earlier. The
  // items are ready without Open.
  knAAPCDefinitionsModel model(session_, {1, 2, 3, 4, 5}, true, 3, prompter_);
  EXPECT_EQ(model.GetItems(), (std::vector<std::string>{"2", "3", "4"}));
}

TEST_F(knAAPCDefinitionsModelTest, ARangeLongerThanTheDataIsUncheckedWithAWarning) {
  SetRanges(false, {15, 3});
  // The warning appears during Open, so its answer has to be waiting already.
  prompter_.AnswerMessage(knAnswer::Ok);
  knAAPCDefinitionsModel model(session_, TenX(), true, -1, prompter_);
  model.Open(Registry());
  ASSERT_EQ(prompter_.GetAsked().size(), 1u);
  EXPECT_EQ(prompter_.GetAsked()[0].text,
            "There are not enough observations in your data for the first default End Range value of:  15");
  EXPECT_EQ(prompter_.GetAsked()[0].caption, "Warning");
  // The 15 does not fit into ten observations, so its row is left unchecked and empty. The 3 stays
  // in the second row instead of moving up.
  EXPECT_FALSE(model.GetLastN(0).checked);
  EXPECT_TRUE(model.GetLastN(0).lower.empty());
  EXPECT_TRUE(model.GetLastN(1).checked);
  EXPECT_EQ(model.GetLastN(1).lower, "1997");
}

TEST_F(knAAPCDefinitionsModelTest, DeletingARowMovesTheLaterRowsUp) {
  SetRanges(false, {}, {1990, 1992, 1994}, {1995, 1996, 1999});
  knAAPCDefinitionsModel model(session_, TenX(), true, -1, prompter_);
  model.Open(Registry());
  ASSERT_EQ(model.GetCustomCount(), 3);
  model.DeleteRange(0);
  EXPECT_EQ(model.GetCustomCount(), 2);
  EXPECT_EQ(model.GetCustom(0).start, "1992");
  EXPECT_EQ(model.GetCustom(1).end, "1999");
  // The row freed at the end is cleared, so old values do not show up again when a row is added.
  EXPECT_TRUE(model.GetCustom(2).start.empty());
  // Two rows are left, and five more make 7, the count at which adding is disabled.
  for (int i = 0; i < 5; ++i) model.AddRange();
  EXPECT_EQ(model.GetCustomCount(), 7);
  EXPECT_FALSE(model.IsAddEnabled());
}

TEST_F(knAAPCDefinitionsModelTest, OkListsEveryProblemAndStoresNothing) {
  SetRanges(true, {});
  knAAPCDefinitionsModel model(session_, TenX(), true, -1, prompter_);
  model.Open(Registry());
  // Checked with no number selected, which is the first problem in the message.
  model.SetLastNChecked(1, true);
  for (int i = 0; i < 4; ++i) model.AddRange();
  // Row 0 appears as Range 1 in the message. Equal points fail because the start must be less than
  // the end.
  model.SetCustom(0, "1995", "1995");
  model.SetCustom(1, "", "1999");
  model.SetCustom(2, "1980", "1999");
  // Has no problem: the leading space is accepted, and 1991.5 only has to lie within 1990-1999,
  // not be one of the x values.
  model.SetCustom(3, " 1991.5", "1999");
  // One answer is enough because all the problems are joined into a single message.
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(model.Ok());
  ASSERT_EQ(prompter_.GetAsked().size(), 1u);
  EXPECT_EQ(prompter_.GetAsked()[0].caption, "Warning!");
  EXPECT_EQ(prompter_.GetAsked()[0].text,
            "The following problems were found in your AAPC Ranges:\n\n"
            "The second Last N Observations has been checked, but no value has been specified.  Please uncheck the "
            "box or select the number of observations.\n"
            "Custome AAPC Range 1 Start point must be less than End point.\n"
            "Custom AAPC Range 2 Start and End points cannot be empty.\n"
            "Custom AAPC Range 3 Start and End points must be set to points within your data range: 1990-1999.\n");
  EXPECT_EQ(session_.GetAAPCRanges().GetStartRangeVector().GetNumElements(), 0u);

  model.SetLastNChecked(1, false);
  model.SetLastNChecked(0, true);
  model.SelectLastN(0, 3);
  // The higher row goes first, because a deletion moves later rows up. Row 3 with 1991.5 becomes
  // row 2, then row 1, which is where it is checked below.
  model.DeleteRange(2);
  model.DeleteRange(1);
  model.SetCustom(0, "1995", "1998");
  EXPECT_TRUE(model.Ok());
  const knAAPCRanges& ranges = session_.GetAAPCRanges();
  EXPECT_TRUE(ranges.GetFullRange());
  ASSERT_EQ(ranges.GetLastObsVector().GetNumElements(), 1u);
  // The number of observations is stored, not the item index: item 3 gives 5.
  EXPECT_EQ(ranges.GetLastObsVector()[0], 5);
  ASSERT_EQ(ranges.GetStartRangeVector().GetNumElements(), 2u);
  EXPECT_DOUBLE_EQ(ranges.GetStartRangeVector()[1], 1991.5);
  EXPECT_DOUBLE_EQ(ranges.GetEndRangeVector()[0], 1998);
}

TEST_F(knAAPCDefinitionsModelTest, DefaultsKeepTheEntireRangeAndTheLastNChoices) {
  {
    knAAPCDefinitionsModel model(session_, TenX(), true, -1, prompter_);
    model.Open(Registry());
    model.SetFullRange(false);
    // The row is unchecked but still gets a selection, to show that the check mark and the number
    // are saved separately.
    model.SetLastNChecked(0, false);
    model.SelectLastN(0, 2);
    model.SetLastNChecked(1, true);
    model.SelectLastN(1, 5);
    prompter_.AnswerMessage(knAnswer::Ok);
    model.SetAsDefault(Registry());
    EXPECT_EQ(prompter_.GetAsked().back().text,
              "Default settings for the Entire Range Of Data section and The Last # Observations section saved.");
    EXPECT_EQ(prompter_.GetAsked().back().caption, "Notice");
    EXPECT_FALSE(model.IsSetDefaultsEnabled());
  }
  EXPECT_EQ(Registry().GetSingleOutputDisplayOptionInt(OutputDisplayOptions::OO_AAPC_END_RANGES), 128);
  KnString text;
  Registry().GetOutputDisplayOptionString(OutputDisplayOptions::OS_AAPC_END_RANGES, text);
  // Items 2 and 5 are saved as the numbers 4 and 7, the unchecked row included.
  EXPECT_STREQ(text.GetCString(), "4,7");
  knAAPCDefinitionsModel again(session_, TenX(), true, -1, prompter_);
  // The opposite of the saved value, so the false below can only come from LoadDefaults.
  again.SetFullRange(true);
  again.LoadDefaults(Registry());
  EXPECT_FALSE(again.GetFullRange());
  EXPECT_FALSE(again.GetLastN(0).checked);
  EXPECT_EQ(again.GetLastN(0).selected, 2);
  EXPECT_TRUE(again.GetLastN(1).checked);
  // The last 7 of the years 1990 to 1999 begin at 1993.
  EXPECT_EQ(again.GetLastN(1).lower, "1993");
}

TEST_F(knAAPCDefinitionsModelTest, EmpiricalQuantileLocksTheRanges) {
  session_.SetInt(knSession::NV_CI_METHOD, knSession::CI_EMPIRICAL_QUANTILE);
  SetRanges(true, {});
  knAAPCDefinitionsModel model(session_, TenX(), true, -1, prompter_);
  model.Open(Registry());
  EXPECT_TRUE(model.IsLocked());
  EXPECT_EQ(model.QuantileNote(),
            "You cannot redefine the AAPC ranges when using the Empirical Quantile method for calculating Confidence "
            "Intervals.");
  // While locked, edits are ignored. Ok still succeeds, and the session keeps its full range
  // although false was passed here.
  model.SetFullRange(false);
  model.AddRange();
  EXPECT_FALSE(model.IsAddEnabled());
  EXPECT_FALSE(model.IsLoadDefaultsEnabled());
  EXPECT_TRUE(model.Ok());
  EXPECT_TRUE(session_.GetAAPCRanges().GetFullRange());
}

}  // namespace
