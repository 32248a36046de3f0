// The AAPC segment ranges of the session window: the controls as a user
// works them, the pre-run checks of the ranges, and what reaches the
// session.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "forms/frmSession.h"
#include "forms/frmSessionChecks.h"
#include "session/knAAPCRanges.h"
#include "session/knSession.h"
#include "frmSessionFixture.h"

namespace {

using frmSessionAAPCTest = tkforms::SessionFormTest;

// A data file opened as a user opens it: the window is shown, then Year is
// chosen as the independent variable, Rate as the rate and Sex as the
// by-variable.
frmSession& OpenShown(std::unique_ptr<frmSession>& form, knPrompter& prompter, const std::string& data,
                      const frmSessionPreferences& prefs) {
  form = std::make_unique<frmSession>(prompter);
  EXPECT_TRUE(form->SetupSession(data, prefs));
  form->Shown();
  form->Controls().independent.selected = 1;
  form->InputFilePage().OnIndependentVariableChange();
  form->Controls().rate.selected = 2;
  form->GetSession().AddByVar(form->GetSession().GetVar(0));
  form->InputFilePage().LoadByControls();
  return *form;
}

TEST_F(frmSessionAAPCTest, ANewDataFileStartsWithTheFullRangeAndTheLastFiveAndTen) {
  frmSession& f = OpenShown(form_, prompter_, Write("rates.csv", tkforms::RatesCsv(2, 20)), prefs_);
  const frmSessionControls& c = f.Controls();
  EXPECT_TRUE(c.entireRange.checked);
  EXPECT_EQ(c.entireFrom.text, "2000");
  EXPECT_EQ(c.entireTo.text, "2019");
  EXPECT_TRUE(c.last1.checked);
  EXPECT_EQ(c.last1List.Text(), "5");
  EXPECT_EQ(c.last1From.text, "2015");
  EXPECT_TRUE(c.last2.checked);
  EXPECT_EQ(c.last2List.Text(), "10");
  EXPECT_EQ(c.last2From.text, "2010");
  f.UpdateSession();
  const knAAPCRanges& r = f.GetSession().GetAAPCRanges();
  EXPECT_TRUE(r.GetFullRange());
  ASSERT_EQ(r.GetLastObsVector().GetNumElements(), 2u);
  EXPECT_EQ(r.GetLastObsVector()[0], 5);
  EXPECT_EQ(r.GetLastObsVector()[1], 10);
}

// The defaults saved in the AAPC ranges dialog: the entire range off and
// only the first count on.
TEST_F(frmSessionAAPCTest, TheSavedDefaultsChooseTheRangesOfANewSession) {
  prefs_.aapcFullRange = false;
  prefs_.aapcLastObs = "3,7";
  prefs_.aapcEndRangeBits = 64;
  frmSession& f = OpenShown(form_, prompter_, Write("rates.csv", tkforms::RatesCsv(2, 20)), prefs_);
  EXPECT_FALSE(f.Controls().entireRange.checked);
  EXPECT_TRUE(f.Controls().last1.checked);
  EXPECT_EQ(f.Controls().last1List.Text(), "3");
  EXPECT_FALSE(f.Controls().last2.checked);
  f.UpdateSession();
  const knAAPCRanges& r = f.GetSession().GetAAPCRanges();
  EXPECT_FALSE(r.GetFullRange());
  ASSERT_EQ(r.GetLastObsVector().GetNumElements(), 1u);
  EXPECT_EQ(r.GetLastObsVector()[0], 3);
}

// 12 observations: the second default (10) fits, 15 does not.
TEST_F(frmSessionAAPCTest, TickingLastEnablesItsListAndTheChosenCountRunsAndIsStored) {
  prefs_.aapcLastObs = "5,15";
  frmSession& f = OpenShown(form_, prompter_, Write("rates.csv", tkforms::RatesCsv(2, 12)), prefs_);
  frmSessionControls& c = f.Controls();
  ASSERT_FALSE(c.last2.checked);
  EXPECT_FALSE(c.last2List.enabled);
  c.last2.checked = true;
  f.AAPCPage().OnLastObsClick(1);
  EXPECT_TRUE(c.last2List.enabled);
  EXPECT_TRUE(c.last2From.enabled);
  EXPECT_TRUE(c.last2To.enabled);
  c.last2List.selected = 6;  // 8
  f.AAPCPage().OnLastObsSelect(1);
  EXPECT_EQ(c.last2From.text, "2004");
  EXPECT_EQ(c.last2To.text, "2011");
  frmSessionVerifier verifier(f, prompter_);
  EXPECT_TRUE(verifier.VerifyControls(false)) << verifier.GetLastResult().text;
  f.UpdateSession();
  const KnVector<int32_t> last = f.GetSession().GetAAPCRanges().GetLastObsVector();
  ASSERT_EQ(last.GetNumElements(), 2u);
  EXPECT_EQ(last[0], 5);
  EXPECT_EQ(last[1], 8);
  // Unticked again: the list and its boxes are disabled, the count not stored.
  c.last2.checked = false;
  f.AAPCPage().OnLastObsClick(1);
  EXPECT_FALSE(c.last2List.enabled);
  EXPECT_FALSE(c.last2From.enabled);
  f.UpdateSession();
  EXPECT_EQ(f.GetSession().GetAAPCRanges().GetLastObsVector().GetNumElements(), 1u);
  // The entire range's boxes follow its box.
  c.entireRange.checked = false;
  f.AAPCPage().OnEntireRangeClick();
  EXPECT_FALSE(c.entireFrom.enabled);
  c.entireRange.checked = true;
  f.AAPCPage().OnEntireRangeClick();
  EXPECT_TRUE(c.entireFrom.enabled);
}

// With Log Transformation No the range controls are hidden: a "Last" box
// ticked without a count or an unfinished custom row no longer stops the
// run with a message about controls the user cannot see; with Yes they do.
TEST_F(frmSessionAAPCTest, HiddenRangeControlsDoNotStopARunWithoutLogTransformation) {
  frmSession& f = OpenShown(form_, prompter_, Write("rates.csv", tkforms::RatesCsv(2, 12)), prefs_);
  frmSessionControls& c = f.Controls();
  c.last1.checked = true;
  c.last1List.selected = -1;
  f.AAPCPage().AddAAPCRange();
  c.customRanges[0].start.text = "2003";
  f.MethodPage().OnLogModelClick(false);
  ASSERT_FALSE(c.last1.visible);
  frmSessionVerifier verifier(f, prompter_);
  EXPECT_TRUE(verifier.VerifyControls(false)) << verifier.GetLastResult().text;
  f.MethodPage().OnLogModelClick(true);
  prompter_.AnswerMessage(knAnswer::Ok);  // the "Error - Invalid Settings" box
  EXPECT_FALSE(verifier.VerifyControls(false));
  const std::string& text = verifier.GetLastResult().text;
  EXPECT_NE(text.find("The 1st Last N Observations has been checked"), std::string::npos) << text;
  EXPECT_NE(text.find("Custom AAPC Range 1 Start and End points cannot be empty."), std::string::npos) << text;
}

TEST_F(frmSessionAAPCTest, CustomRowsAreAddedDeletedAndStoredWhenComplete) {
  frmSession& f = OpenShown(form_, prompter_, Write("rates.csv", tkforms::RatesCsv(2, 12)), prefs_);
  frmSessionControls& c = f.Controls();
  for (int i = 0; i < 3; ++i) f.AAPCPage().AddAAPCRange();
  ASSERT_EQ(c.numCustomRanges, 3);
  c.customRanges[0].start.text = "2001";
  c.customRanges[0].end.text = "2004";
  c.customRanges[1].start.text = "2002";
  c.customRanges[1].end.text = "2006";
  c.customRanges[2].start.text = "2005";
  c.customRanges[2].end.text = "2010";
  f.AAPCPage().DeleteAAPCRange(1);
  EXPECT_EQ(c.numCustomRanges, 2);
  EXPECT_EQ(c.customRanges[1].start.text, "2005");
  EXPECT_EQ(c.customRanges[1].end.text, "2010");
  EXPECT_FALSE(c.customRanges[2].start.visible);
  c.customRanges[1].end.text = "";  // only a start: not stored
  f.UpdateSession();
  const knAAPCRanges& r = f.GetSession().GetAAPCRanges();
  ASSERT_EQ(r.GetStartRangeVector().GetNumElements(), 1u);
  EXPECT_EQ(r.GetStartRangeVector()[0], 2001.0);
  EXPECT_EQ(r.GetEndRangeVector()[0], 2004.0);
  while (c.numCustomRanges < 7) f.AAPCPage().AddAAPCRange();
  EXPECT_FALSE(c.addRange.enabled);
  f.AAPCPage().AddAAPCRange();
  EXPECT_EQ(c.numCustomRanges, 7);
}

}  // namespace
