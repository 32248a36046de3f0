// Execute, Verify, Save and closing of the session window, with every
// dialog scripted.
#include "forms/frmSessionExecution.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "forms/dlgRunDialogs.h"
#include "forms/frmReadData.h"
#include "forms/frmSession.h"
#include "forms/frmSessionChecks.h"
#include "forms/frmSessionText.h"
#include "frmSessionFixture.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"

namespace {

using S = knSession;

// Records each dialog by name and answers from a script (true/OK by default).
class ScriptedDialogs : public frmRunDialogs {
 public:
  // Holds one entry for each dialog call, in call order. The tests compare the whole vector, so it
  // checks which dialogs came, their order and that no others came.
  std::vector<std::string> shown;
  // Keyed by the exact string passed to Answer, such as "linear", "nag 0" or "empq Pairwise
  // Comparison". A key that matches no dialog name has no effect, and that dialog then answers
  // true.
  std::map<std::string, bool> answers;
  // This dialog reports through SetResult instead of a bool, so its script is a number. In the
  // tests 0 and 1 let the run start, 0 also ticks the final-model box, and 2 stops the run.
  int32_t fsmResult = 1;
  std::vector<int32_t> nagSwitches;
  // Text of the latest dialog that sets it. The linear, fsm and observations dialogs leave it
  // alone, so it can outlive a later dialog of those kinds.
  std::string lastText;

  // Records the name before looking up the answer, so a dialog that answers false is still the
  // last entry of shown. Using find rather than operator[] matters: operator[] would insert a
  // false entry for an unscripted name.
  bool Answer(const std::string& name) {
    shown.push_back(name);
    auto it = answers.find(name);
    return it == answers.end() ? true : it->second;
  }
  // There is nothing to answer here, so the kind goes into the recorded name: kind 7 becomes
  // "warning 7".
  void Warning(const std::string& text, int32_t kind) override {
    lastText = text;
    shown.push_back("warning " + std::to_string(kind));
  }
  bool LinearAAPCWarning(const dlgLinearAAPCWarning&) override { return Answer("linear"); }
  bool EmpQJumpWarning(const dlgEmpQJumpWarning& d) override {
    lastText = d.Message();
    return Answer("empq " + d.analysis);
  }
  // Always ticks the "do not ask again" box, so one showing is enough to turn the question off for
  // later runs through SetNagOption. A test that wants it again must set the switch back itself.
  void EmpQFSMNag(dlgEmpQFSMNag& d) override {
    shown.push_back("fsm");
    d.SetResult(fsmResult);
    d.SetNagCheck(true);
  }
  // The switch number is kept apart from shown, so a test can check these warnings alone even when
  // other dialogs appear in the same run. The preferences are not changed here, so the same
  // warning returns on the next run.
  bool NagWarning(int32_t nagSwitch, const std::string&, const std::string& text) override {
    nagSwitches.push_back(nagSwitch);
    lastText = text;
    return Answer("nag " + std::to_string(nagSwitch));
  }
  bool NumberOfObservations(dlgNumberOfObservations&) override { return Answer("observations"); }
  void CohortDataError(const dlgCohortDataError& d) override {
    lastText = d.AsText();
    shown.push_back("cohort errors");
  }
  bool CohortErrorList(const frmCohortErrorList& l) override {
    lastText = l.AsText();
    return Answer("error list");
  }
};

// Keeps the nag switches in a map that starts empty, so every warning is on until a test or the
// code under test turns it off.
class FakePrefs : public frmRunPreferences {
 public:
  std::map<int32_t, bool> nag;
  bool fsmDefault = false;
  std::string userData = "/home/u/Trendknot";
  // The count check keeps a read from changing the state: nag[i] on a missing key would insert
  // false and turn that warning off.
  bool GetNagOption(int32_t i) override { return nag.count(i) ? nag[i] : true; }
  void SetNagOption(int32_t i, bool value) override { nag[i] = value; }
  void SetFSMDefault(bool value) override { fsmDefault = value; }
  int32_t GetNumThreads() override { return 2; }
  std::string GetUserDataPath() override { return userData; }
};

// Adds the run side to the session fixture. The base class's prefs_ opens the data file, while
// prefs2_ here serves nag switches, thread count and the user data folder. The hooks installed by
// Make write into the vectors and flags below, which the tests then read.
class frmSessionExecutionTest : public tkforms::SessionFormTest {
 protected:
  // The returned reference lives until the next Make or the end of the test, because exec_ owns
  // the object. The form must outlive it.
  frmSessionExecution& Make(frmSession& form) {
    exec_ = std::make_unique<frmSessionExecution>(form, prompter_, dialogs_, prefs2_);
    // Returning true counts as a started run, but no window exists to finish it. The count of open
    // run windows therefore falls only when a test calls ProgressCompleted itself.
    exec_->SetRunStarter([this](const frmRunRequest& r) {
      requests_.push_back(r);
      return true;
    });
    exec_->SetNoticeLog([this](const std::string& text) { notices_.push_back(text); });
    // The hooks go by position: session label, title, unsaved mark, recent file. The label
    // "rates.csv" comes back in the run request and in the question asked on closing.
    exec_->SetFrameHooks({[] { return std::string("rates.csv"); }, [this](const std::string& t) { title_ = t; },
                          [this](bool unsaved) { unsaved_ = unsaved; }, [this](const std::string& f) { recent_.push_back(f); }});
    return *exec_;
  }
  // Puts the window in a state that Execute accepts: Year and Rate chosen, Sex as by-variable, and
  // 0 to 2 trendknots. The limits are written as text into the controls, as a user would type
  // them, and not into the session.
  frmSession& Ready(int cohorts = 2, int years = 12) {
    frmSession& form = OpenRates(cohorts, years);
    frmSessionControls& c = form.Controls();
    c.minKnots.text = "0";
    c.maxKnots.text = "2";
    form.SetMaxKNSet(true);
    return form;
  }

  ScriptedDialogs dialogs_;
  FakePrefs prefs2_;
  // Declared after dialogs_ and prefs2_, so it is destroyed before them. The form and the prompter
  // belong to the base class and are destroyed later still.
  std::unique_ptr<frmSessionExecution> exec_;
  std::vector<frmRunRequest> requests_;
  std::vector<std::string> notices_;
  std::vector<std::string> recent_;
  std::string title_;
  // Starts as true, so a false value proves that the hook was called with false after a save.
  bool unsaved_ = true;
};

// Follows two runs from start to closing. The run counter gives 1 and 2, and the window refuses to
// close until both runs have reported completion.
TEST_F(frmSessionExecutionTest, ExecuteHandsTheSessionToARunWindowAndCountsRuns) {
  frmSession& form = Ready();
  frmSessionExecution& exec = Make(form);
  // When a run is refused, the reason is usually in the last prompter message, so it is printed
  // with the failure.
  ASSERT_TRUE(exec.Execute(false)) << (prompter_.GetAsked().empty() ? "" : prompter_.GetAsked().back().text);
  ASSERT_TRUE(exec.Execute(false));
  ASSERT_EQ(requests_.size(), 2u);
  EXPECT_EQ(requests_[0].runNumber, 1);
  EXPECT_EQ(requests_[1].runNumber, 2);
  EXPECT_EQ(requests_[0].sessionLabel, "rates.csv");
  EXPECT_TRUE(requests_[0].verifyFirst);
  // The 2 comes from GetNumThreads of the fake preferences, which Execute has carried into the
  // session.
  EXPECT_EQ(form.GetSession().GetNumCores(), 2);
  EXPECT_EQ(exec.GetOpenRunWindows(), 2);
  // The new session's empirical-quantile intervals ask once; the ticked box
  // keeps the question away afterwards.
  EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"fsm"});
  // Closing waits for the run windows, after the save question.
  prompter_.AnswerMessage(knAnswer::No);
  // This second answer is for the notice about unfinished processing. It is reached because No to
  // the save question goes on with closing, where Cancel would have ended it.
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(exec.CloseAttempt());
  ASSERT_EQ(prompter_.GetAsked().size(), 2u);
  EXPECT_EQ(prompter_.GetAsked()[0].text,
            "Session \"rates.csv\" has not been saved. Would you like to save the changes?");
  EXPECT_EQ(prompter_.GetAsked()[0].buttons, knButtons::YesNoCancel);
  EXPECT_EQ(prompter_.GetAsked()[1].text,
            "The Session Window cannot be closed until all processing has been completed.");
  EXPECT_EQ(prompter_.GetAsked()[1].caption, "Session Processing");
  // Each call takes one run off the count. Two runs were started, so two calls are needed before
  // the window may close.
  exec.ProgressCompleted();
  exec.ProgressCompleted();
  // No saved nothing, so the save question returns. Only one answer is scripted this time because
  // the processing notice is no longer due.
  prompter_.AnswerMessage(knAnswer::No);
  EXPECT_TRUE(exec.CloseAttempt());
}

// Chooses settings that make several warnings due in a single run, then checks their order.
// Afterwards each one in turn is refused, to show that a refusal ends the run at that point.
TEST_F(frmSessionExecutionTest, WarningsComeInTheirOrder) {
  frmSession& form = Ready();
  frmSessionControls& c = form.Controls();
  c.logYes.checked = false;
  c.logNo.checked = true;
  c.entireRange.checked = true;
  c.ciParametric.checked = false;
  c.ciEmpiricalQuantile.checked = true;
  c.minKnots.text = "0";
  c.maxKnots.text = "7";
  c.advNone.checked = false;
  c.advPairwise.checked = true;
  c.parallel.checked = false;
  c.coincident.checked = true;
  c.pairwiseAlpha.text = ".05";
  c.pairwisePermutations.text = "4499";
  frmSessionExecution& exec = Make(form);
  // True is the default anyway, but it is spelled out because the switch to parametric intervals
  // checked below depends on this OK.
  dialogs_.answers["empq Pairwise Comparison"] = true;
  EXPECT_TRUE(exec.Execute(false));
  // 1, 3 (pairwise switches to parametric, so 4 is not asked), 5, 7.
  EXPECT_EQ(dialogs_.shown, (std::vector<std::string>{"linear", "empq Pairwise Comparison", "nag 0", "nag 2"}));
  // The switch must reach both the control and the session, or the window would show one method
  // while the run used another.
  EXPECT_TRUE(c.ciParametric.checked);
  EXPECT_EQ(form.GetSession().GetInt(S::NV_CI_METHOD), 0);

  // Each answer stops the run where it is asked.
  for (const char* stop : {"linear", "nag 0", "nag 2"}) {
    // The first run left the intervals parametric, so the empirical-quantile question is not due
    // again and is missing from this loop. Clearing the records each round makes back() the dialog
    // that stopped this run, with nothing asked after it.
    dialogs_.shown.clear();
    dialogs_.answers = {{stop, false}};
    requests_.clear();
    EXPECT_FALSE(exec.Execute(false)) << stop;
    EXPECT_EQ(dialogs_.shown.back(), stop);
    EXPECT_TRUE(requests_.empty());
  }
}

// Goes through the results of the final-model question and then its nag switch. Result 0 accepts
// the final model only and runs, a ticked box silences the question, and result 2 cancels.
TEST_F(frmSessionExecutionTest, FinalSelectedModelQuestion) {
  frmSession& form = Ready();
  frmSessionControls& c = form.Controls();
  c.ciParametric.checked = false;
  c.ciEmpiricalQuantile.checked = true;
  c.finalModelOnly.checked = false;
  frmSessionExecution& exec = Make(form);
  dialogs_.fsmResult = 0;
  EXPECT_TRUE(exec.Execute(false));
  EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"fsm"});
  // Result 0 changes the user's setting as well as this run: the check box and the session value
  // both move to final model only.
  EXPECT_TRUE(c.finalModelOnly.checked);
  EXPECT_TRUE(form.GetSession().GetBool(S::NV_EMPQ_FINAL_MODEL_ONLY));
  EXPECT_FALSE(prefs2_.nag[frmSessionExecution::kNagFinalSelectedModel]);  // the box was ticked
  // Switch 10 off: not asked again; result 2 stops.
  dialogs_.shown.clear();
  // Result 0 ticked this box above. It is cleared again so that the silence of the next run comes
  // from the switch and not from the setting.
  c.finalModelOnly.checked = false;
  EXPECT_TRUE(exec.Execute(false));
  EXPECT_TRUE(dialogs_.shown.empty());
  // This is the same switch as kNagFinalSelectedModel, turned back on by hand because the scripted
  // dialog ticked its box the first time.
  prefs2_.nag[10] = true;
  dialogs_.fsmResult = 2;
  EXPECT_FALSE(exec.Execute(false));
}

// Checks the warning with the switch on, with the switch off, and with all warnings skipped.
TEST_F(frmSessionExecutionTest, LongRunWarningOnlyWhileSwitchZeroIsOn) {
  frmSession& form = Ready();
  form.Controls().minKnots.text = "2";
  // Nine is high enough for the long-run warning and still accepted by the settings checks, which
  // refuse 12 in other tests here.
  form.Controls().maxKnots.text = "9";
  frmSessionExecution& exec = Make(form);
  EXPECT_TRUE(exec.Execute(false));
  // Compares nagSwitches and not shown, because a new session's fsm question is recorded in shown
  // as well. That question leaves lastText alone, so the next check still reads the long-run text.
  EXPECT_EQ(dialogs_.nagSwitches, std::vector<int32_t>{0});
  EXPECT_EQ(dialogs_.lastText,
            "WARNING:  The number of Trendknots you have specified (2 - 9)  may take a long time to execute. If you "
            "still want to execute the job, press the OK button.  If you wish to cancel the job and adjust the number "
            "of trendknots, please press the Cancel button.");
  prefs2_.nag[0] = false;
  dialogs_.nagSwitches.clear();
  EXPECT_TRUE(exec.Execute(false));
  EXPECT_TRUE(dialogs_.nagSwitches.empty());
  // Skipping warnings asks nothing.
  prefs2_.nag[0] = true;
  EXPECT_TRUE(exec.Execute(true));
  EXPECT_TRUE(dialogs_.nagSwitches.empty());
}

// A run without warnings cannot ask about intervals that do not fit pairwise comparison. It
// switches them to parametric and reports the change in the notice log and in the session.
TEST_F(frmSessionExecutionTest, SilentRunSwitchesEmpiricalQuantileAndSaysSo) {
  frmSession& form = Ready();
  frmSessionControls& c = form.Controls();
  c.ciParametric.checked = false;
  c.ciEmpiricalQuantile.checked = true;
  c.advNone.checked = false;
  c.advPairwise.checked = true;
  c.pairwiseAlpha.text = ".05";
  c.pairwisePermutations.text = "4499";
  frmSessionExecution& exec = Make(form);
  EXPECT_TRUE(exec.Execute(true));
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_TRUE(c.ciParametric.checked);
  EXPECT_EQ(form.GetSession().GetInt(S::NV_CI_METHOD), 0);
  // The size is asserted before the entry is used, since an empty vector would make notices_[0]
  // undefined.
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_NE(notices_[0].find("Pairwise Comparison"), std::string::npos);
  KnString notice;
  // The session holds the same text as the log, which is how the notice can later reach the run
  // summary.
  EXPECT_EQ(std::string(form.GetSession().GetString(S::SV_RUN_NOTICE, notice)), notices_[0]);
  // The at call throws if no request was made, where operator[] would read past the end. The flag
  // shows that the run window is also told to stay quiet.
  EXPECT_TRUE(requests_.at(0).suppressWarnings);
}

// Takes the jump model through all three ways: cancelled, accepted, and run without warnings. Only
// the last leaves a notice, since in the other two the user has seen the question.
TEST_F(frmSessionExecutionTest, EmpiricalQuantileWithTheJumpModel) {
  frmSession& form = Ready(1, 12);
  frmSessionControls& c = form.Controls();
  c.ciParametric.checked = false;
  c.ciEmpiricalQuantile.checked = true;
  c.finalModelOnly.checked = true;
  ASSERT_TRUE(form.SetSessionTabs(2));
  // Setting a control's fields runs no handler, so each page handler is called by hand after the
  // change it belongs to.
  form.AdvancedPage().OnAdvancedAnalysisClick(3);
  c.jumpModel.checked = true;
  form.AdvancedPage().OnJumpModelChecked();
  // Entry 5 is selected next, so at least six entries must exist. The check asks for more than
  // six, which leaves an entry after the chosen one too.
  ASSERT_GT(c.lastObsOldCoding.entries.size(), 6u);
  c.lastObsOldCoding.selected = 5;
  form.AdvancedPage().OnLastObsOldCodingChange(true);
  frmSessionExecution& exec = Make(form);
  // Asked: Cancel stops, OK switches to parametric intervals and runs.
  dialogs_.answers["empq Jump Model or Comparability Ratio"] = false;
  EXPECT_FALSE(exec.Execute(false)) << (prompter_.GetAsked().empty() ? "" : prompter_.GetAsked().back().text);
  // Cancel must leave the interval choice as the user made it; only OK may change it.
  EXPECT_TRUE(c.ciEmpiricalQuantile.checked);
  dialogs_.answers.clear();
  EXPECT_TRUE(exec.Execute(false));
  EXPECT_TRUE(c.ciParametric.checked);
  EXPECT_EQ(form.GetSession().GetInt(S::NV_CI_METHOD), 0);
  EXPECT_TRUE(notices_.empty());
  // Skipping warnings switches without asking and says so.
  c.ciParametric.checked = false;
  c.ciEmpiricalQuantile.checked = true;
  dialogs_.shown.clear();
  EXPECT_TRUE(exec.Execute(true));
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_EQ(form.GetSession().GetInt(S::NV_CI_METHOD), 0);
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_NE(notices_[0].find("Jump Model or Comparability Ratio"), std::string::npos);
  // The run summary carries the same notice; the next run without a switch
  // drops it.
  auto summary = [&form] {
    // Builds the summary afresh at each call, so it reflects the session as the latest run left
    // it.
    return std::string(form.GetSession().GetSessionParametersAsText("\n", "run.kno", 0, 0.0, 2).GetCString());
  };
  EXPECT_NE(summary().find("        Notice\t\t\t\t\t" + notices_[0] + "\n"), std::string::npos) << summary();
  // The intervals are parametric by now, so this run switches nothing. It must also clear the
  // notice of the run before, or the summary would report a switch that did not happen.
  EXPECT_TRUE(exec.Execute(false));
  EXPECT_EQ(summary().find("Notice"), std::string::npos);
}

// Pairwise comparison needs equally many observations in each cohort. The text is written here
// because RatesCsv gives every cohort the same number of years.
TEST_F(frmSessionExecutionTest, PairwiseOverDifferingObservationCountsStops) {
  std::string text = "Sex,Year,Rate,SE\n";
  // Sex 1 gets 20 years and sex 2 gets 25. The rate is joined as text, so y = 7 gives 17.5 and y =
  // 12 gives 112.5.
  for (int y = 0; y < 20; ++y) text += "1," + std::to_string(1990 + y) + ",1" + std::to_string(y) + ".5,0.2\n";
  for (int y = 0; y < 25; ++y) text += "2," + std::to_string(1990 + y) + ",2" + std::to_string(y) + ".5,0.3\n";
  Write("rates.csv", text);
  data_ = PathOf("rates.csv");
  ASSERT_TRUE(tkforms::OpenYearRate(form_, prompter_, data_, prefs_));
  frmSessionControls& c = form_->Controls();
  c.minKnots.text = "0";
  c.maxKnots.text = "2";
  form_->SetMaxKNSet(true);
  c.advNone.checked = false;
  c.advPairwise.checked = true;
  // Alpha and permutations hold acceptable values, which leaves the differing counts as the only
  // error in the message compared below.
  c.pairwiseAlpha.text = ".05";
  c.pairwisePermutations.text = "4499";
  frmSessionExecution& exec = Make(*form_);
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(exec.Execute(false));
  ASSERT_FALSE(prompter_.GetAsked().empty());
  EXPECT_EQ(prompter_.GetAsked().back().text,
            "Advanced Analysis Tools Tab:  You cannot run Pairwise Comparison when your cohorts have differing "
            "numbers of observations.");
  EXPECT_EQ(prompter_.GetAsked().back().caption, "Error - Invalid Settings");
  EXPECT_TRUE(requests_.empty());
}

// Regression: a cohort of more than 32767 observations was taken as 16
// bits (40000 as a negative count, no trendknot), so the maximum a run
// without warnings raises to the largest estimate stayed at the short
// cohort's.
TEST_F(frmSessionExecutionTest, ALongCohortRaisesTheMaximumToItsEstimate) {
  std::string text = "Sex,Year,Rate,SE\n";
  // As a signed 16-bit number 40000 would be 40000 - 65536 = -25536. The 25 years of the second
  // cohort are the small estimate that the maximum must not stop at.
  for (const auto& [sex, years] : {std::pair{1, 40000}, std::pair{2, 25}})
    for (int y = 0; y < years; ++y)
      text += std::to_string(sex) + "," + std::to_string(1990 + y) + ",1" + std::to_string(y % 10) + ".5,0.2\n";
  ASSERT_TRUE(tkforms::OpenYearRate(form_, prompter_, Write("rates.csv", text), prefs_));
  form_->Controls().minKnots.text = "0";
  // Two is below the estimates of both cohorts, so the result tells which one set the maximum: 4
  // for the short cohort, 7 for the long one.
  form_->Controls().maxKnots.text = "2";
  form_->SetMaxKNSet(true);
  frmSessionExecution& exec = Make(*form_);
  ASSERT_TRUE(exec.Execute(true)) << (prompter_.GetAsked().empty() ? "" : prompter_.GetAsked().back().text);
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].session->GetInt(S::NV_MAX_KNOTS), 7);  // the estimate of 40000, not of 25 (4)
}

// Separates two kinds of refusal. Plain setting errors are gathered into one prompter message,
// while the weighted BIC case goes through the Warning dialog.
TEST_F(frmSessionExecutionTest, InvalidSettingsAndWarningDialogs) {
  frmSession& form = Ready();
  // These two values break two rules at once: they lie above 9, and the minimum is not below the
  // maximum. One answer is scripted because both lines must appear in the same message box.
  form.Controls().minKnots.text = "13";
  form.Controls().maxKnots.text = "12";
  frmSessionExecution& exec = Make(form);
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(exec.Execute(false));
  ASSERT_EQ(prompter_.GetAsked().size(), 1u);
  EXPECT_EQ(prompter_.GetAsked()[0].caption, "Error - Invalid Settings");
  EXPECT_NE(prompter_.GetAsked()[0].text.find("must be 9 or less.\n"), std::string::npos);
  EXPECT_NE(prompter_.GetAsked()[0].text.find("must be less than the maximum.\n"), std::string::npos);
  // Weighted BIC on 1/0/0: the warning dialog of kind 7, no message box, no run.
  frmSessionControls& c = form.Controls();
  c.minKnots.text = "0";
  c.maxKnots.text = "2";
  // Checking one button does not clear the others when the fields are set directly, so the rest of
  // the group is cleared by hand to leave one choice.
  for (frmControl* r : {&c.selDataDependent, &c.selBIC, &c.selBIC3, &c.selModifiedBIC, &c.selPermutation})
    r->checked = false;
  c.selWBIC.checked = true;
  // The three fields are the 1/0/0 of the comment above, in the order end, between and grid
  // points.
  c.minObsEnd.text = "1";
  c.minObsBetween.text = "0";
  c.gridPoints.text = "0";
  EXPECT_FALSE(exec.Execute(false));
  // This being the only entry also shows that the first, refused run opened none of the scripted
  // dialogs.
  EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"warning 7"});
  // Still the one message from the first half, so the warning did not pass through the prompter as
  // well.
  EXPECT_EQ(prompter_.GetAsked().size(), 1u);
  EXPECT_TRUE(requests_.empty());
}

// Answers the question after a verification first with No, then with Yes. Yes starts a run that is
// told not to verify again, because the file has just been read.
TEST_F(frmSessionExecutionTest, VerifyAsksToExecute) {
  frmSession& form = Ready();
  frmSessionExecution& exec = Make(form);
  prompter_.AnswerMessage(knAnswer::No);
  exec.Verify();
  ASSERT_EQ(prompter_.GetAsked().size(), 1u);
  EXPECT_EQ(prompter_.GetAsked()[0].text, "Verify complete. Would you like to execute the session?");
  EXPECT_EQ(prompter_.GetAsked()[0].caption, "Session Verified");
  EXPECT_TRUE(requests_.empty());
  prompter_.AnswerMessage(knAnswer::Yes);
  exec.Verify();
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_FALSE(requests_[0].verifyFirst);
  // The flag is set again afterwards.
  EXPECT_TRUE(exec.Execute(false));
  EXPECT_TRUE(requests_[1].verifyFirst);
}

// Verify reads the whole file in the input job window: its caption and
// text, the bar at 100 when done; a cancel there asks nothing and runs
// nothing, and the session is as before.
TEST_F(frmSessionExecutionTest, VerifyRunsTheWholeFileCheckInTheInputJobWindow) {
  frmSession& form = Ready();
  frmSessionExecution& exec = Make(form);
  std::vector<std::string> windows;
  int32_t lastPosition = -1;
  bool cancel = false;
  // Takes the place of the job window. Nothing is read unless the hook calls Run itself, and the
  // tracker must be read in here while the job exists.
  form.runReadData = [&](frmReadData& job) {
    windows.push_back(job.GetCaption() + " / " + job.GetMessage());
    // Set before Run, so the job finds itself cancelled from the start.
    if (cancel) job.Tracker().SetIsCancelled(true);
    job.Run();
    lastPosition = job.Tracker().GetPosition();
  };
  prompter_.AnswerMessage(knAnswer::No);
  exec.Verify();
  EXPECT_EQ(windows, std::vector<std::string>{"Verify Input File / Reading Input File...."});
  EXPECT_EQ(lastPosition, 100);
  ASSERT_EQ(prompter_.GetAsked().size(), 1u);

  cancel = true;
  // A copy, not a reference, since the comparison below needs the values from before the cancelled
  // check.
  const knSession before = form.GetSession();
  exec.Verify();
  // The window count went up while the question count stayed at one: the second check did start,
  // and its cancel suppressed the question.
  EXPECT_EQ(windows.size(), 2u);
  EXPECT_EQ(prompter_.GetAsked().size(), 1u);
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_TRUE(requests_.empty());
  EXPECT_EQ(form.GetSession().GetInt(knSession::NV_MAX_KNOTS), before.GetInt(knSession::NV_MAX_KNOTS));
  EXPECT_EQ(form.GetSession().GetNumByVars(), before.GetNumByVars());
}

// Walks through a cancelled save, a written one, a repeated one and a refused one. The title,
// unsaved mark and recent list may change only when a file was written.
TEST_F(frmSessionExecutionTest, SaveAsSuggestsTheDataNameAndReportsWhatWasWritten) {
  frmSession& form = Ready();
  frmSessionExecution& exec = Make(form);
  // The suggested name starts in the user data folder, so that folder is pointed at the test's
  // temporary directory. The name itself comes from the data file: rates.csv gives rates.kns.
  prefs2_.userData = dir_;
  EXPECT_EQ(exec.SuggestedSaveName(0), dir_ + "/rates.kns");
  // Cancelled: nothing written, the frame keeps its unsaved mark.
  prompter_.AnswerFile(std::nullopt);
  // The session has no file yet, so Save falls through to the Save As question.
  EXPECT_FALSE(exec.Save());
  EXPECT_EQ(prompter_.GetAsked().back().file.fileName, "rates.kns");
  EXPECT_EQ(prompter_.GetAsked().back().file.folder, dir_ + "/");
  EXPECT_EQ(prompter_.GetAsked().back().caption, "Save Session As");
  EXPECT_TRUE(unsaved_);
  EXPECT_TRUE(recent_.empty());
  // Written: title, unsaved mark and recent files follow.
  const std::string file = PathOf("mine.kns");
  prompter_.AnswerFile(file);
  EXPECT_TRUE(exec.SaveAs());
  EXPECT_TRUE(frmSessionText::FileExists(file));
  EXPECT_EQ(title_, file);
  EXPECT_FALSE(unsaved_);
  EXPECT_EQ(recent_, std::vector<std::string>{file});
  EXPECT_EQ(form.GetSessionFilename(), file);
  EXPECT_FALSE(form.GetNeedsToBeSaved());
  // Later saves go to the same file without a question.
  EXPECT_TRUE(exec.Save());
  // Refused checks: Save As reports that nothing was written.
  form.Controls().maxKnots.text = "12";
  prompter_.AnswerMessage(knAnswer::Ok);
  recent_.clear();
  EXPECT_FALSE(exec.SaveAs());
  EXPECT_TRUE(recent_.empty());
  EXPECT_EQ(form.GetSessionFilename(), file);
}

// The extension must be recognised in any case. Otherwise a session saved as .KNS would be asked
// for a new name at each Save.
TEST_F(frmSessionExecutionTest, UpperCaseSessionNameSavesInPlace) {
  frmSession& form = Ready();
  frmSessionExecution& exec = Make(form);
  const std::string file = PathOf("UPPER.KNS");
  prompter_.AnswerFile(file);
  ASSERT_TRUE(exec.SaveAs());
  // Gives Save a change to write, so its success does not merely mean that nothing was pending.
  form.SetHasChanged(true);
  EXPECT_TRUE(exec.Save());  // no file question
  EXPECT_TRUE(prompter_.IsScriptDone());
}

// Custom groups are ticked but none were defined. Cancel keeps the tick and stops, while OK clears
// it in both control and session and then runs.
TEST_F(frmSessionExecutionTest, CustomGroupsQuestion) {
  frmSession& form = Ready();
  form.Controls().customGroups.checked = true;
  frmSessionExecution& exec = Make(form);
  prompter_.AnswerMessage(knAnswer::Cancel);
  EXPECT_FALSE(exec.Execute(false));
  EXPECT_EQ(prompter_.GetAsked().back().caption, "Custom Groups Not Defined!");
  EXPECT_TRUE(form.Controls().customGroups.checked);
  EXPECT_TRUE(requests_.empty());
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_TRUE(exec.Execute(false));
  EXPECT_FALSE(form.Controls().customGroups.checked);
  EXPECT_FALSE(form.GetSession().GetBool(S::NV_OPT39));
}

TEST_F(frmSessionExecutionTest, FailedWriteIsReportedAndKeepsTheOldFile) {
  frmSession& form = Ready();
  frmSessionExecution& exec = Make(form);
  const std::string file = PathOf("keep.kns");
  prompter_.AnswerFile(file);
  ASSERT_TRUE(exec.SaveAs());
  // The old file's bytes are kept so that the later comparison would catch even a partial
  // overwrite.
  const std::string before = tktest::ReadFileBytes(file);
  // A target in a folder that does not exist cannot be written.
  prompter_.AnswerFile(PathOf("missing/dir/x.kns"));
  // Answers the error message that follows the failed write. The file question before it has its
  // own answer.
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(exec.SaveAs());
  EXPECT_EQ(prompter_.GetAsked().back().kind, "message");
  // The session stays tied to the file that was last written, so a later Save does not aim at the
  // missing folder.
  EXPECT_EQ(form.GetSessionFilename(), file);
  EXPECT_EQ(tktest::ReadFileBytes(file), before);
  EXPECT_EQ(recent_.size(), 1u);
}

// Closing goes on only if the save question ends well. Cancel stops it, and so does Yes when the
// save that follows is cancelled.
TEST_F(frmSessionExecutionTest, CloseQuestionAnswers) {
  frmSession& form = Ready();
  form.SetHasChanged(true);
  frmSessionExecution& exec = Make(form);
  prompter_.AnswerMessage(knAnswer::Cancel);
  EXPECT_FALSE(exec.CloseAttempt());
  // Yes with a cancelled Save As keeps the window open.
  prompter_.AnswerMessage(knAnswer::Yes);
  prompter_.AnswerFile(std::nullopt);
  EXPECT_FALSE(exec.CloseAttempt());
  prompter_.AnswerMessage(knAnswer::Yes);
  prompter_.AnswerFile(PathOf("c.kns"));
  EXPECT_TRUE(exec.CloseAttempt());
  EXPECT_TRUE(frmSessionText::FileExists(PathOf("c.kns")));
  // Nothing unsaved: no question.
  EXPECT_TRUE(exec.CloseAttempt());
  EXPECT_TRUE(prompter_.IsScriptDone());
}

}  // namespace
