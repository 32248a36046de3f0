// The pre-run checks as a table: a valid set-up, one change, the exact text.
#include "forms/frmSessionChecks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "forms/frmSession.h"
#include "session/knSessionConstants.h"

namespace {

// Prefixes shared by the expected texts, with two spaces after the colon. The comparison is
// literal, so rows that begin differently spell their text out, as checks 55 and 56 do with one
// space after "Advanced Analysis Tools:".
const std::string M = "Method and Parameters Tab:  ";
const std::string A = "Advanced Analysis Tools:  ";

// One complete input for CheckControls: the state of the controls, the facts about the data and
// the run type. As a plain value it is built anew for each case, so a change made for one never
// reaches the next.
struct CheckSetup {
  frmSessionControls c;
  frmPreRunFacts f;
  int32_t runType = frmSession::RT_PROVIDED;
};

// A set-up every check passes: Year as the independent variable, a rate
// and its standard error, 12 years, permutation test.
CheckSetup Valid() {
  CheckSetup s;
  frmSessionControls& c = s.c;
  // These lists are hidden first and only the rate list is shown again below. Check 0 expects
  // "Crude Rate" as the one missing variable, and a visible list without a selection could add its
  // own name to that message.
  for (frmList* list : {&c.count, &c.population, &c.rate, &c.standardError, &c.adjustment, &c.stdPop, &c.delay,
                        &c.delaySE})
    list->visible = false;
  const std::vector<std::string> columns = {"Sex", "Year", "Rate", "SE"};
  for (frmList* list : {&c.independent, &c.rate, &c.standardError}) list->entries = columns;
  // List selections count from 0, so 1 is Year and the 2 below is Rate, while -1 means nothing is
  // selected. The by-variable columns further down count from 1 instead.
  c.independent.selected = 1;
  c.rate.visible = true;
  c.rate.caption = "Crude Rate";
  c.rate.selected = 2;
  c.typeOfVariable.entries = {"Age-Adjusted Rate", "Crude Rate", "Percent", "Proportion", "Count", "Other"};
  c.typeOfVariable.selected = 1;
  // Rows pick an error model by index: 1 is the provided standard error (check 56), 2 is Poisson
  // variance (check 7) and 3 is the matrix (checks 9 and 10). Reordering the entries would change
  // what those rows test.
  c.errorModel.entries = {"Constant Variance (Homoscedasticity)", "Standard Error (Provided)", "Poisson Variance",
                          VARIANCE_COVARIANCE_MATRIX_NAME};
  c.errorModel.selected = 0;
  // Nothing here unchecks one box when another is set, so a row must do both. Check 8, for
  // example, clears comma and period before it counts on the two space boxes.
  c.delimComma.checked = true;
  c.missingPeriod.checked = true;
  c.selPermutation.checked = true;
  // The limits are held as text, which lets rows enter "", "x" or "1.5". The values 0 and 3
  // respect both the general maximum of 9 and the maximum of 4 for Hudson's Method.
  c.minKnots.text = "0";
  c.maxKnots.text = "3";
  s.f.columns = columns;
  s.f.byVarNames = {"Sex"};
  // By-variable columns count from 1, so this is Sex. Column 0 is reported as an invalid position,
  // and 2 is Year, which the independent variable already holds as index 1, so the positions would
  // no longer be unique.
  s.f.byVarColumns = {1};
  // Both ends are included, which gives 12 values at indexes 0 to 11. The included range and the
  // cohort counts below repeat that size and must change with it, as must the texts of checks 37,
  // 42 and 44.
  for (int y = 2000; y <= 2011; ++y) s.f.independentValues.push_back(std::to_string(y));
  s.f.firstIncluded = 0;
  s.f.lastIncluded = 11;
  s.f.cohortObsCounts = {12, 12};
  return s;
}

frmCheckResult RunChecks(const CheckSetup& s) { return frmSessionChecks::CheckControls(s.c, s.f, s.runType); }

// Switches the advanced analysis to the jump model with 2005 as the last year of old coding. A row
// calls this first and spoils one value afterwards, because a change to the same field made
// earlier would be overwritten. The list is a copy of the years as they are at the time of the
// call.
void Jump(CheckSetup& s) {
  s.c.advNone.checked = false;
  s.c.advJump.checked = true;
  s.c.jumpModel.checked = true;
  s.c.lastObsOldCoding.entries = s.f.independentValues;
  s.c.lastObsOldCoding.selected = 5;  // 2005
  s.c.jumpLocation.text = "2005";
}

// Keeps the coding year and location that Jump fills in and trades the jump model for the
// comparability ratio; check 38 wants one of the two to be chosen.
void Ratio(CheckSetup& s) {
  Jump(s);
  s.c.jumpModel.checked = false;
  s.c.compRatio.checked = true;
  s.c.crBox.text = "1.2";
  // Valid() uses constant variance, under which check 54 demands zero. Check 56 therefore selects
  // the provided standard error before it tries 101 against the upper limit of 100.
  s.c.crVariance.text = "0";
}

// Fills in what MADWD asks for: a minimum of 0 knots, a maximum above 0 and a Psi value above 0
// and at most 10. Checks 64, 65 and 71 each break one of these, with a maximum of 0, a minimum of
// 1 and a Psi of 10.5. Combined with Pairwise or Jump it makes the forbidden pairs of checks 67
// and 68.
void Madwd(CheckSetup& s) {
  s.c.madwd.checked = true;
  s.c.minKnots.text = "0";
  s.c.maxKnots.text = "2";
  s.c.minPpd.text = "1.5";
}

// 4499 lies between the limits of 1000 and 10000, which checks 61 and 60 cross with 999 and 10001.
// The permutation method stays checked from Valid(); check 62 swaps it for the data-dependent one,
// which this option does not allow.
void Pairwise(CheckSetup& s) {
  s.c.advNone.checked = false;
  s.c.advPairwise.checked = true;
  s.c.pairwiseAlpha.text = ".05";
  s.c.pairwisePermutations.text = "4499";
}

// Sets up a single custom range in slot 0, which the messages number as 1. With data from 2000 to
// 2011, a start of 1999 is out of range, and 2005 to 2005 fails because the start must be strictly
// less than the end.
void Range(CheckSetup& s, const std::string& start, const std::string& end) {
  s.c.numCustomRanges = 1;
  s.c.customRanges[0].start.text = start;
  s.c.customRanges[0].end.text = end;
}

// One row of the table, applied to a fresh Valid(). Several rows may share a number when a check
// can fail in more than one way, as 0 and 37 do.
struct Case {
  int check;
  std::function<void(CheckSetup&)> change;
  // Has to occur somewhere in the result rather than equal it, because one change can set off
  // several checks: ticking Hudson's Method for check 18 also meets the condition of check 14.
  std::string message;
};

// Built on the first call and then shared by reference. Spelling, spacing and line breaks all
// count in the match, so a wording changed in the checks has to be changed here as well. A check
// numbered above 74 also needs a higher bound in the loop of EveryCheckGivesItsMessage.
const std::vector<Case>& Cases() {
  // Many values sit just past a limit: 10 knots against 9, 9 resamples against 10, a ratio of 101
  // against 100. Check 42 excludes six of the 12 years, which leaves six where seven are required,
  // while its text still counts all 12. A box with rules for both format and range has a row for
  // each: "." is no number at all for check 47, "1-2" belongs to check 48, and 0.005 is a proper
  // number but too small for check 49.
  static const std::vector<Case> cases = {
      {0, [](CheckSetup& s) { s.c.rate.selected = -1; },
       "Input File Tab:  You must enter a valid position for the following variables: \n\nCrude Rate\n\n"},
      {0, [](CheckSetup& s) { s.f.byVarColumns = {0}; },
       "Input File Tab:  You must enter a valid position for the following variables: \n\nSex\n\n"},
      {0, [](CheckSetup& s) { s.f.byVarColumns = {2}; },
       "Input File Tab:  All Variable Positions Must Be Unique.  Please verify that you have not used a variable in "
       "two different places (e.g. used the same variable as a by-variable and as the independent variable).\n"},
      {1, [](CheckSetup& s) { s.f.excludedValues = {"2003"}; s.runType = frmSession::RT_CALCULATE; },
       "Input File Tab:  The Exclude Data Point Option cannot be used with Run Type set to \"Calculated\".\n"},
      {2, [](CheckSetup& s) { Jump(s); s.f.excludedValues = {"2005"}; },
       "Advanced Analysis Tab:  Last Observation of Old Coding value cannot be excluded from modeling (2005)\n"},
      {3, [](CheckSetup& s) { Jump(s); s.c.firstObsNewCoding.text = "2006"; s.f.excludedValues = {"2006"}; },
       "Advanced Analysis Tab:  First Observation of New Coding value cannot be excluded from modeling (2006)\n"},
      {4, [](CheckSetup& s) { s.f.excludedValues = {"2003"}; s.f.customXLabels = true; },
       "Independent Variable Define:  You cannot use Custom X Labels when Excluding Data Point(s).\n"},
      {5, [](CheckSetup& s) { s.f.columns.push_back("<MISSING HEADER>"); },
       "Data File:  There appears to be a problem with your data file.  This is likely caused by a missing header "
       "row column.\n"},
      {6, [](CheckSetup& s) { s.f.numTrendLines = 12; },
       "Data File:  All of your observations appear to be trends (ranges) and cannot be executed.\n"},
      {7, [](CheckSetup& s) { s.c.errorModel.selected = 2; },
       "Input File Tab:  Poisson Variance can only be run when Calculating Crude Rates or providing a Count.\n"},
      {8, [](CheckSetup& s) { s.c.delimComma.checked = false; s.c.delimSpace.checked = true; s.c.missingPeriod.checked = false; s.c.missingSpace.checked = true; },
       "Input File Tab:  The field delimiter and missing character cannot both be \"space\".\n"},
      {9, [](CheckSetup& s) { s.c.errorModel.selected = 3; },
       "Input File Tab:  You must select a Variance-Covariance Matrix file."},
      {10, [](CheckSetup& s) { s.c.errorModel.selected = 3; s.c.matrixFile.text = "/nowhere/m.txt"; },
       "Input File Tab:  Variance-Covariance Matrix File '/nowhere/m.txt' does not exist."},
      {11, [](CheckSetup& s) { s.c.intervalType.selected = 3; },
       "Input File Tab:  You must provide a name for your Other Interval Type."},
      {12, [](CheckSetup& s) { s.c.selPermutation.checked = false; },
       M + "You must select a Model Selection Method before you can execute the session."},
      {13, [](CheckSetup& s) { s.c.selPermutation.checked = false; s.c.selWBIC.checked = true; s.c.minObsEnd.text = "1"; s.c.minObsBetween.text = "0"; },
       M + "Weighted BIC cannot be run with the selected Grid Search settings."},
      {14, [](CheckSetup& s) { s.c.hudson.checked = true; },
       M + "Hudson's Method has been disabled.  On the Method and Parameters Tab, change your Method option to Grid "
           "Search."},
      {15, [](CheckSetup& s) { s.c.maxKnots.text = ""; }, M + "You must set minimum and maximum number of trendknots.\n"},
      {16, [](CheckSetup& s) { s.c.maxKnots.text = "10"; }, M + "The maximum number of trendknots must be 9 or less.\n"},
      {17, [](CheckSetup& s) { s.c.minKnots.text = "4"; },
       M + "The minimum number of trendknots must be less than the maximum.\n"},
      {18, [](CheckSetup& s) { s.c.hudson.checked = true; s.c.maxKnots.text = "5"; },
       M + "The maximum number of trendknots must be 4 or less when running Hudson's Method.\n"},
      {19, [](CheckSetup& s) { s.c.minKnots.text = "1.5"; }, M + "The minimum number of trendknots must be a vaild integer.\n"},
      {20, [](CheckSetup& s) { s.c.maxKnots.text = "x"; }, M + "The maximum number of trendknots must be a vaild integer.\n"},
      {21, [](CheckSetup& s) { s.c.gridPoints.text = ""; },
       M + "You must set all parameters on the Method and Parameters tab.\n"},
      {22, [](CheckSetup& s) { s.c.minObsEnd.text = "0"; },
       M + "The minimum number of observations from a trendknot to either end of the data must be greater than or "
           "equal to 1.\n"},
      {23, [](CheckSetup& s) { s.c.minObsBetween.text = "-1"; },
       M + "The minimum number of observations between trendknots must be greater than or equal to 0.\n"},
      {24, [](CheckSetup& s) { s.c.autoGiven.checked = true; s.c.correlation.text = ""; },
       M + "You have selected auto-correlated errors model but did not specify the parameter.\n"},
      {25, [](CheckSetup& s) { s.c.autoGiven.checked = true; s.c.correlation.text = "--5"; },
       M + "Auto-correlation parameter must be a valid number between -1 and 1.\n"},
      {26, [](CheckSetup& s) { s.c.autoGiven.checked = true; s.c.correlation.text = "1"; },
       M + "Auto-correlation parameter must be > -1 and < 1.\n"},
      {27, [](CheckSetup& s) { s.c.levelList.visible = true; s.c.levelList.selected = -1; },
       M + "You must select an Overall Significance Level.\n"},
      {28, [](CheckSetup& s) { s.c.levelBox.text = "1,5"; }, M + "Overall Significance Level Must Fall Between 0 and 1.\n"},
      {29, [](CheckSetup& s) { s.c.permutations.text = ""; }, M + "Number of permutations cannot be empty.\n"},
      {30, [](CheckSetup& s) { s.c.permutations.text = "44.5"; }, M + "Number of permutations must be a valid integer.\n"},
      {31, [](CheckSetup& s) { s.c.permutations.text = "10001"; }, M + "Number of permutations must be less than 10000.\n"},
      {32, [](CheckSetup& s) { s.c.resamples.enabled = true; s.c.resamples.text = ""; },
       M + "Number of Resamples cannot be empty.\n"},
      {33, [](CheckSetup& s) { s.c.resamples.enabled = true; s.c.resamples.text = "5x"; },
       M + "Number of Resamples must be a valid integer.\n"},
      {34, [](CheckSetup& s) { s.c.resamples.enabled = true; s.c.resamples.text = "9"; },
       M + "Number of Resamples must be between 10 and 15000.\n"},
      {35, [](CheckSetup& s) { s.c.last1.checked = true; },
       M + "The 1st Last N Observations has been checked, but no value has been specified.  Please uncheck the box or "
           "select the number of observations.\n"},
      {36, [](CheckSetup& s) { s.c.last2.checked = true; },
       M + "The 2nd Last N Observations has been checked, but no value has been specified.  Please uncheck the box or "
           "select the number of observations.\n"},
      {37, [](CheckSetup& s) { Range(s, "", "2005"); },
       M + "Custom AAPC Range Issue(s)\nCustom AAPC Range 1 Start and End points cannot be empty.\n"},
      {37, [](CheckSetup& s) { Range(s, "1999", "2005"); },
       M + "Custom AAPC Range Issue(s)\nCustom AAPC Range 1 Start and End points must be set to points within your "
           "data range: 2000-2011.\n"},
      {37, [](CheckSetup& s) { Range(s, "2005", "2005"); },
       M + "Custom AAPC Range Issue(s)\nCustome AAPC Range 1 Start point must be less than End point.\n"},
      {38, [](CheckSetup& s) { Jump(s); s.c.jumpModel.checked = false; },
       A + "You must select either the Jump Model or Comparability Ratio options.\n"},
      {39, [](CheckSetup& s) { Jump(s); s.c.lastObsOldCoding.selected = -1; },
       A + "The Last Observation of Old Coding must be set.\n"},
      {40, [](CheckSetup& s) { Jump(s); s.c.hudson.checked = true; },
       M + "Hudson's Method cannot be run with the Jump Model or Comparabilty Ratio.\n"},
      {41, [](CheckSetup& s) { Jump(s); s.f.varyingObservations = true; },
       A + "Data files with varying number of observations cannot be used with the Jump Model or Comparability Ratio "
           "options.\n"},
      {42, [](CheckSetup& s) { Jump(s); s.f.excludedValues = {"2000", "2001", "2002", "2009", "2010", "2011"}; },
       A + "The data file only contains 12 observations (including excluded observations) per cohort.  At least 7 "
           "observations are required to run the Jump Model or Comparability Ratio model.\n"},
      {43, [](CheckSetup& s) { Jump(s); s.c.lastObsOldCoding.selected = 9; },
       "There must be at least two included observations before and after the Last Observation of Old Coding!\n"},
      {44, [](CheckSetup& s) { Jump(s); s.c.jumpLocation.text = "2000.5"; },
       A + "The Jump Location (2000.500000) must be at least 4 observations from the beginning (2000) and end (2011) "
           "of the data.\n\n Valid range: 2001 - 2010.\n"},
      {45, [](CheckSetup& s) { Jump(s); s.c.logYes.checked = false; s.c.logNo.checked = true; },
       "Input File Tab:  Log Transformation cannot be set to \"No\" when using either Jump or Comparability Model "
       "options.\n"},
      {46, [](CheckSetup& s) { Ratio(s); s.c.crBox.text = ""; }, A + "The Comparability Ratio must be set.\n"},
      {47, [](CheckSetup& s) { Ratio(s); s.c.crBox.text = "."; }, A + "The Comparability Ratio must be a valid number.\n"},
      {48, [](CheckSetup& s) { Ratio(s); s.c.crBox.text = "1-2"; },
       A + "The Comparability Ratio must be a valid number between 0.010000 and 100.\n"},
      {49, [](CheckSetup& s) { Ratio(s); s.c.crBox.text = "0.005"; },
       A + "The Comparability Ratio must be greater than or equal to 0.010000.\n"},
      {50, [](CheckSetup& s) { Ratio(s); s.c.crBox.text = "101"; },
       A + "The Comparability Ratio must be less than or equal to 100.\n"},
      {51, [](CheckSetup& s) { Ratio(s); s.c.crVariance.text = ""; },
       A + "The Variance of the Comparability Ratio must be set.\n"},
      {52, [](CheckSetup& s) { Ratio(s); s.c.crVariance.text = "."; },
       A + "The Variance of the Comparability Ratio must be a valid number.\n"},
      {53, [](CheckSetup& s) { Ratio(s); s.c.crVariance.text = "--1"; },
       A + "The Variance of the Comparability Ratio must be a valid number between 0 and 100.\n"},
      {54, [](CheckSetup& s) { Ratio(s); s.c.crVariance.text = "0.2"; },
       A + "The Variance of the Comparability Ratio must be zero when using Constant Variance (Homoscedasticity).\n"},
      {55, [](CheckSetup& s) { Ratio(s); s.c.crVariance.text = "-0.2"; },
       "Advanced Analysis Tools: The Variance of the Comparability Ratio must be greater than or equal to 0.\n"},
      {56, [](CheckSetup& s) { Ratio(s); s.c.errorModel.selected = 1; s.c.crVariance.text = "101"; },
       "Advanced Analysis Tools: The Variance of the Comparability Ratio must be less than or equal to 100.\n"},
      {57, [](CheckSetup& s) { Pairwise(s); s.c.pairwiseAlpha.text = "0"; },
       A + "Pairwise Comparison Overall Significance Level must fall between 0 and 1.\n"},
      {58, [](CheckSetup& s) { Pairwise(s); s.c.pairwisePermutations.text = ""; },
       A + "Pairwise Comparison Number of Permutations cannot be empty.\n"},
      {59, [](CheckSetup& s) { Pairwise(s); s.c.pairwisePermutations.text = "4x"; },
       A + "Pairwise Comparison Number of Permutations must be a valid integer.\n"},
      {60, [](CheckSetup& s) { Pairwise(s); s.c.pairwisePermutations.text = "10001"; },
       A + "Pairwise Comparison Number of Permutations must be less than or equal to 10000.\n"},
      {61, [](CheckSetup& s) { Pairwise(s); s.c.pairwisePermutations.text = "999"; },
       A + "Pairwise Comparison Number of Permutations must be greater than or equal to 1000.\n"},
      {62, [](CheckSetup& s) { Pairwise(s); s.c.selPermutation.checked = false; s.c.selDataDependent.checked = true; },
       A + "Pairwise Comparison cannot be run with the Data Dependent Selection Method.\n"},
      {63, [](CheckSetup& s) { Madwd(s); s.runType = frmSession::RT_DELAY_NON_DELAY; },
       M + "MADWD cannot be used in a Delay & Non-Delay session.\n"},
      {64, [](CheckSetup& s) { Madwd(s); s.c.maxKnots.text = "0"; },
       M + "MADWD cannot be used if the Minimum and Maximum Number of Trendknots is zero.\n"},
      {65, [](CheckSetup& s) { Madwd(s); s.c.minKnots.text = "1"; },
       M + "MADWD cannot be used if the Minimum Number of Trendknots is greater than zero.\n"},
      {66, [](CheckSetup& s) { Madwd(s); s.c.logYes.checked = false; s.c.logNo.checked = true; },
       M + "MADWD cannot be used in a session with Log Transformation set to \"No\".\n"},
      {67, [](CheckSetup& s) { Madwd(s); Pairwise(s); }, A + "Pairwise Comparison cannot be run with MADWD selected.\n"},
      {68, [](CheckSetup& s) { Madwd(s); Jump(s); },
       A + "Jump Model\\Comparability Ratio cannot be run with MADWD selected.\n"},
      {69, [](CheckSetup& s) { Madwd(s); s.c.minPpd.text = ""; }, M + "The Psi value must be set.\n"},
      {70, [](CheckSetup& s) { Madwd(s); s.c.minPpd.text = "."; }, M + "The Psi value must be a valid number.\n"},
      {71, [](CheckSetup& s) { Madwd(s); s.c.minPpd.text = "10.5"; },
       M + "The Psi value must be greater than 0.0 and less than or equal to 10.0.\n"},
      {72, [](CheckSetup& s) { s.c.advNone.checked = false; s.c.advClustering.checked = true; s.c.numClusters.text = "11"; },
       A + "The Number of Clusters must be be a valid integer between 1 and 10.\n"},
      {73, [](CheckSetup& s) { s.c.advClustering.checked = true; s.c.numClusters.text = "2"; s.c.clusterMadwd.checked = true; s.c.eta.text = "6"; },
       A + "The Minimum Difference Worth Detecting must be be a valid integer greater than 0 and less than or equal "
           "to 5.\n"},
      {74, [](CheckSetup& s) { s.c.decimalPeriod.checked = false; s.c.decimalComma.checked = true; },
       "Input File Tab:  The Decimal and Thousands separators cannot be the same.\n"},
      {75, [](CheckSetup& s) { s.c.independent.selected = -1; },
       "Input File Tab: An Independent Variable must be selected.\n"},
  };
  return cases;
}

// The table rests on this test: a row shows that its change causes the message only while the
// unchanged set-up gives none. The streamed text tells which check has begun to fail.
TEST(frmSessionChecks, ValidSetupPasses) {
  const frmCheckResult r = RunChecks(Valid());
  EXPECT_TRUE(r.Ok()) << r.text;
  EXPECT_EQ(r.text, "");
  EXPECT_TRUE(r.dialogs.empty());
}

// Runs the rows independently and then makes sure that no check number has lost its rows. EXPECT
// does not stop the test, so one run reports all failing rows.
TEST(frmSessionChecks, EveryCheckGivesItsMessage) {
  std::vector<int> covered;
  for (const Case& k : Cases()) {
    CheckSetup s = Valid();
    k.change(s);
    const frmCheckResult r = RunChecks(s);
    EXPECT_FALSE(r.Ok()) << "check " << k.check;
    EXPECT_NE(r.text.find(k.message), std::string::npos) << "check " << k.check << "\nwanted: " << k.message
                                                         << "\ngot:    " << r.text;
    covered.push_back(k.check);
  }
  // Catches a row that was removed unnoticed. Numbers 0 and 75 have rows too but lie outside this
  // range, so the loop would not miss them.
  for (int check = 1; check <= 74; ++check)
    EXPECT_NE(std::find(covered.begin(), covered.end(), check), covered.end()) << "check " << check;
}

// Two limits are broken at once: 12 is above 9, and 13 is not less than 12. Both messages must
// come in this order, each with its own prefix, followed by one more line break. The whole text is
// compared, so an additional message or another separator fails here, which the table would let
// through.
TEST(frmSessionChecks, ParameterProblemsComeAsOneTextWithATrailingLine) {
  CheckSetup s = Valid();
  s.c.maxKnots.text = "12";
  s.c.minKnots.text = "13";
  const frmCheckResult r = RunChecks(s);
  EXPECT_TRUE(r.positionsOk);
  EXPECT_FALSE(r.parametersOk);
  EXPECT_EQ(r.text, M + "The maximum number of trendknots must be 9 or less.\n" + M +
                        "The minimum number of trendknots must be less than the maximum.\n\n");
}

// The missing header only adds text, while weighted BIC with these grid settings also raises a
// dialog. That dialog must repeat the header message ahead of its own, so it is given everything
// gathered up to that point.
TEST(frmSessionChecks, WarningDialogsCarryTheTextSoFar) {
  CheckSetup s = Valid();
  s.f.columns.push_back("<MISSING HEADER>");
  s.c.selPermutation.checked = false;
  s.c.selWBIC.checked = true;
  s.c.minObsEnd.text = "1";
  s.c.minObsBetween.text = "0";
  const frmCheckResult r = RunChecks(s);
  ASSERT_EQ(r.dialogs.size(), 1u);
  EXPECT_EQ(r.dialogs[0].kind, 7);
  EXPECT_EQ(r.dialogs[0].text,
            "Data File:  There appears to be a problem with your data file.  This is likely caused by a missing header "
            "row column.\n" + M + "Weighted BIC cannot be run with the selected Grid Search settings.");
  // The earlier changes stay in place, so the first dialog is still raised and Hudson's Method
  // brings the second.
  s.c.hudson.checked = true;
  const frmCheckResult both = RunChecks(s);
  ASSERT_EQ(both.dialogs.size(), 2u);
  EXPECT_EQ(both.dialogs[1].kind, 1);
}

// The number rule allows one minus sign, only in front, and at most one decimal point, and it
// wants a digit. So "--5", "0.5-", "1.2.3" and "-" are refused while "-.5" passes. A trailing
// letter does not matter to it: "5a" passes, whereas the integer check on resamples refuses "5x".
TEST(frmSessionChecks, CorrelationAndNumberRule) {
  struct Row {
    const char* text;
    bool valid;
  };
  for (const Row& row : {Row{"-0.5", true}, Row{"1", true}, Row{"--5", false}, Row{"0.5-", false},
                         Row{"1.2.3", false}, Row{"-", false}, Row{".", false}, Row{"-.5", true}, Row{"5a", true}})
    EXPECT_EQ(frmSessionChecks::IsValidNumber(row.text), row.valid) << row.text;
  CheckSetup s = Valid();
  s.c.autoGiven.checked = true;
  s.c.correlation.text = "-0.5";
  EXPECT_TRUE(RunChecks(s).Ok()) << RunChecks(s).text;
  // A decimal comma is accepted too, with no change to the separator controls.
  s.c.correlation.text = "-0,5";
  EXPECT_TRUE(RunChecks(s).Ok()) << RunChecks(s).text;
}

// Saving must not give the sentence that check 75 expects before a run. The result is still not
// Ok, because the unselected variable is named among the missing positions.
TEST(frmSessionChecks, SaveChecksLeaveOutTheIndependentVariableLine) {
  CheckSetup s = Valid();
  s.c.independent.selected = -1;
  const frmCheckResult r = frmSessionChecks::CheckForSave(s.c, s.f, s.runType);
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.text.find("An Independent Variable must be selected"), std::string::npos);
  // The line break is part of the search so that it finds the name at the end of a list line and
  // not inside a sentence.
  EXPECT_NE(r.text.find("Independent Variable\n"), std::string::npos);
}

}  // namespace
