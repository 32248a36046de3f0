// The session set-up as text: the run summary (GetSessionParametersAsText,
// WriteParametersTextNew) and the short parameter list (WriteParametersText).

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ctime>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "core/KnFormat.h"
#include "core/KnVector.h"
#include "session/knAAPCRanges.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"

namespace {

using S = knSession;

// 2023-11-14 22:13:20 UTC.
constexpr int64_t kCreated = 1700000000;

// A label padded with blanks to the given width, as the header lines are.
std::string Pad(const std::string& label, size_t width) { return label + std::string(width - label.size(), ' '); }

// Fixture for the tests below. BuildRichSession fills a session, Summary renders it, and RichText
// gives the expected bytes. Tests that need a variation change the session after the build and
// patch the expected text to match, so a layout change is made in RichText first.
class knSessionParametersText : public tktest::TempDir {
 protected:
  // The summary prints the creation time as a local date and time, so the zone must be fixed for
  // kCreated to read 11/14/2023 22:13:20. tzset makes the C library take up the new TZ value. The
  // setting stays in the process after the test ends.
  void SetUp() override {
    TempDir::SetUp();
    setenv("TZ", "UTC", 1);
    tzset();
  }

  // A pairwise-comparison session with two by-variables, thirty years
  // 1990..2019 (plus a range line left out of the calculations), excluded
  // points, AAPC ranges, Hudson's method and empirical-quantile intervals.
  void BuildRichSession(knSession& s) {
    // Kept in the fixture because RichText prints this path on its "Data File" line.
    data_ = PathOf("rates.csv");
    // The header row supplies the names that the summary prints later: Race and Sex as
    // by-variables, Year as the independent variable. One data row is enough, since the years and
    // cohorts are set by hand below.
    tktest::WriteFileBytes(data_, "Race,Sex,Year,Rate,SE\n1,1,0,5.5,0.1\n");
    s.SetString(S::SV_INPUT_FILE, data_.c_str());
    s.SetString(S::SV_PROGRAM_VERSION, "V5.4.0.0");
    s.SetInt(S::NV_FIELD_DELIMITER, S::DELIM_COMMA);
    s.SetInt(S::NV_MISSING_CHAR, S::MISSING_PERIOD);
    s.SetBool(S::NV_HAS_COLUMN_HEADERS, true);
    // These two codes appear in the summary as words: 0 for thousands is shown as Period, 1 for
    // decimals as Comma.
    s.SetInt(S::NV_THOUSANDS_SEPARATOR, 0);
    s.SetInt(S::NV_DECIMAL_SEPARATOR, 1);
    // The path, delimiter and header options are set before this call because the variables are
    // built from the file. The GetVar calls below depend on the variables it creates.
    s.CreateVariblesFromDataFile();
    KnFormat years;
    // The format maps the stored values 0..29 to the labels 1990..2019, so 0 reads 1990 and 29
    // reads 2019. The AAPC range lines of the summary take their years from these labels.
    for (int i = 0; i < 30; ++i) years.AddLine(std::to_string(i).c_str(), std::to_string(1990 + i).c_str(), -1);
    // A 31st label that is not a year. It must not count as an x value: the full range still ends
    // at 2019, and the last 5 observations are 2015 to 2019.
    years.AddLine("30", "1990-2019 (not used in calculations)", -1);
    s.GetVar(2).SetFormat(&years);
    // Positions count from 1 while GetVar counts from 0, so position 3 is the same Year column as
    // GetVar(2) above, and position 4 is Rate.
    s.SetKNVarPosition(S::KV_INDEPENDENT, 3);
    s.SetKNVarPosition(S::KV_DEPENDENT, 4);
    s.AddByVar(s.GetVar(0));
    s.AddByVar(s.GetVar(1));
    s.SetString(S::SV_RATE_VAR, "Rate");
    // One flag per cohort, true meaning that it is used. Four flags with one false give "Number of
    // Cohorts 4" and "Number of Excluded Cohorts 1".
    for (bool use : {true, false, true, true}) s.PushBackUserSelectedCohortVector(use);
    // The flag decides whether the points are listed. With it off the summary prints "None", even
    // if points have been pushed, as one of the option blocks checks.
    s.SetBool(S::NV_HAS_EXCLUDED_POINTS, true);
    s.PushBackExcludedDataPoint(KnString("1995"));
    s.PushBackExcludedDataPoint(KnString("2001"));
    s.SetDouble(S::NV_SHIFT_DATA_POINTS, 0.5);
    s.SetInt(S::NV_DEPVAR_TYPE, S::DV_CRUDE_RATE);
    s.SetHeterOptions(S::HETER_STANDARD_ERROR);
    // The type and the value of the correlation end up on one line, "First Order Autocorrelation
    // with correlation = 0.2500", so phi matters only together with AC_GIVEN.
    s.SetInt(S::NV_AUTOCORRELATION, S::AC_GIVEN);
    s.SetDouble(S::NV_AUTOCORR_PHI, 0.25);
    s.SetBool(S::NV_LOG_MODEL, true);

    s.SetInt(S::NV_FIT_METHOD, S::METHOD_HUDSON);
    s.SetInt(S::NV_MIN_OBS_END, 3);
    s.SetInt(S::NV_MIN_OBS_BETWEEN, 4);
    s.SetInt(S::NV_GRID_POINTS_BETWEEN, 2);
    s.SetInt(S::NV_MIN_KNOTS, 0);
    s.SetInt(S::NV_MAX_KNOTS, 3);
    knAAPCRanges ranges;
    ranges.SetFullRange(true);
    KnVector<int32_t> lastN;
    // The values are deliberately not in rising order. RichText has lines for 5 and 10 and none
    // for 3, so a change in which ranges are listed shows up in the comparison.
    for (int32_t n : {5, 10, 3}) lastN.AddElement(n);
    ranges.SetLastObsVector(lastN);
    // Starts and ends are two parallel vectors paired by index: 1990.5 goes with 1999.25, and 2000
    // with 2019. They need the same length and order. Custom ranges print with two decimals,
    // unlike the year labels of the other ranges.
    KnVector<double> starts;
    starts.AddElement(1990.5);
    starts.AddElement(2000.0);
    KnVector<double> ends;
    ends.AddElement(1999.25);
    ends.AddElement(2019.0);
    ranges.SetStartRange(starts);
    ranges.SetEndRange(ends);
    s.SetAAPCRanges(ranges);
    s.SetInt(S::NV_MODEL_SELECTION, S::SEL_PERMUTATION);
    s.SetDouble(S::NV_PERM_OVERALL_ALPHA, 0.05);
    s.SetInt(S::NV_NUM_PERMUTATIONS, 4499);
    s.SetInt(S::NV_CI_METHOD, S::CI_EMPIRICAL_QUANTILE);
    // This does not get a line of its own; it adds "Final Selected Model Only" to the method name
    // of the confidence intervals.
    s.SetBool(S::NV_EMPQ_FINAL_MODEL_ONLY, true);
    s.SetInt(S::NV_NUM_RESAMPLES, 5001);

    // The value 1 selects the pairwise comparison, which brings in the comparison type, level and
    // permutation lines. The option blocks set it to 0 to reach the jump and "None" variants.
    s.SetInt(S::NV_ADVANCED_ANALYSIS, 1);
    s.SetInt(S::NV_COMPARISON_TYPE, S::COMPARE_COINCIDENT);
    s.SetDouble(S::NV_PAIRWISE_ALPHA, 0.05);
    s.SetInt(S::NV_PAIRWISE_PERMUTATIONS, 4499);

    s.SetDouble(S::NV_KNOT_SIG_LEVEL, 0.01);
    s.SetDouble(S::NV_APC_SIG_LEVEL, 0.05);
    s.SetDouble(S::NV_AAPC_SIG_LEVEL, 0.05);
    s.SetInt(S::NV_PERM_SEED, 7160);
    // A varying seed type adds the "Seed Value" line with the 10000 set next. With a constant type
    // that line is left out.
    s.SetInt(S::NV_EMPQ_SEED_TYPE, S::EMPQ_SEED_VARYING);
    s.SetInt(S::NV_EMPQ_SEED, 10000);
  }

  // The summary of the rich session, line by line from the layout.
  std::string RichText() const {
    // Tab runs differ from line to line and are part of the expected output, so they must be
    // copied exactly. The data file line uses data_, which is empty until BuildRichSession has
    // run; build the session before calling this.
    const std::vector<std::string> lines = {
        Pad("Trendknot Regression Program Version", 62) + "\tV5.4.0.0",
        "    " + Pad("Trendknot Output (KNO) File Name", 62) + "\t/data/out/run.kno",
        "    " + Pad("KNO Created", 62) + "\t\t11/14/2023 22:13:20",
        "    " + Pad("KNO Execution Time", 60) + "\t\t1 hour, 2 minutes, 5 seconds",
        "",
        "",
        "Input File Tab",
        "    " + Pad("Data File", 62) + "\t\t" + data_,
        "    File Has Column Headers\t\t\t\tYes",
        "    Field Delimiter\t\t\t\t\tComma",
        "    Missing Character\t\t\t\tPeriod",
        "    Thousands Separator\t\t\t\tPeriod",
        "    Decimal Separator\t\t\t\tComma",
        "",
        "    Independent Variable",
        "        Variable Name\t\t\t\tYear",
        "        Interval Type\t\t\t\t\tAnnual",
        "        Excluded Data Point(s)\t\t\t\t1995, 2001",
        "        Shift Data Points By\t\t\t\t0.500000",
        "",
        "    Dependent Variable",
        "        Run Type\t\t\t\t\tProvided",
        "        Dependent Variable Type\t\t\tCrude Rate",
        "        Crude Rate Variable Name\t\t\tRate",
        "",
        "    By-Variables",
        "        Number of Variables\t\t\t\t2",
        "        Variable #1\t\t\t\t\tRace",
        "        Variable #2\t\t\t\t\tSex",
        "        Number of Cohorts\t\t\t\t4",
        "        Number of Excluded Cohorts\t\t\t1",
        "",
        "    Heteroscedastic/Correlated Errors Option",
        "        Selected Option\t\t\t\tStandard Error",
        "        Errors Model To Fit\t\t\t\tFirst Order Autocorrelation with correlation = 0.2500",
        "",
        "    Log Transformation\t\t\t\tYes {ln(y) = xb}",
        "",
        "",
        "Method and Parameters Tab",
        "    Method",
        "        Selected Method\t\t\t\tHudson's",
        "        Min. Obs. From Trendknot to End of Data\t\t3",
        "        Min. Obs. Between Two Trendknots\t\t4",
        "        Points Between Adjacent Observed X Values\t2",
        "        Min. % Points Diff. Between APC Segments\tNA",
        "",
        "    Number of Trendknots",
        "        Minimum\t\t\t\t\t0",
        "        Maximum\t\t\t\t\t3",
        "",
        "    AAPC Segment Ranges",
        "        Full Range\t\t\t\t\t1990 - 2019",
        "        The Last 5 Observations\t\t\t2015 - 2019",
        "        The Last 10 Observations\t\t\t2010 - 2019",
        "        Custom Range 1\t\t\t\t1990.50 - 1999.25",
        "        Custom Range 2\t\t\t\t2000.00 - 2019.00",
        "",
        "    Model Selection Method",
        "        Selected Method\t\t\t\tPermutation Test",
        "        Overall Significance Level of Permutation Tests\t0.0500",
        "        Number of Permutations for Each Test\t\t4499",
        "",
        "    APC/AAPC/Tau Confidence Intervals",
        "        Method\t\t\t\t\tEmpirical Quantile Final Selected Model Only",
        "        Number of Resamples\t\t\t\t5001",
        "",
        "",
        "Advanced Analysis Tools Tab",
        "    Selected Advanced Analysis\t\t\tPairwise Comparison",
        "    Comparison Type\t\t\t\tCoincident",
        "    Significance Level of Permutation Tests\t\t0.0500",
        "    Permutations to Perform for Each Test\t\t4499",
        "",
        "",
        "Session Preferences",
        "    Trendknot Significance Level\t\t\t0.0100",
        "    APC Significance Level\t\t\t\t0.0500",
        "    AAPC Significance Level\t\t\t\t0.0500",
        "    Seed for Randomly Permuting Data\t\t7160",
        "    Empirical Quantile Seed Type\t\t\tVarying Seed",
        "    Seed Value\t\t\t10000",
    };
    std::string text;
    // Each entry gets a CR LF, the last one too, and an empty entry becomes a blank line. The text
    // therefore ends with a line end.
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
  }

  // Uses fixed run data so that only the session varies between tests. 3725.9 seconds is 3600 +
  // 120 + 5 with the fraction dropped, which gives "1 hour, 2 minutes, 5 seconds"; rounding would
  // give 6 seconds.
  static std::string Summary(const knSession& s, const char* lineEnd = "\r\n") {
    return s.GetSessionParametersAsText(KnString(lineEnd), KnString("/data/out/run.kno"), kCreated, 3725.9, 2)
        .GetCString();
  }

  // Replaces one whole line of the expected text; the line must be there.
  static void ReplaceLine(std::string& text, const std::string& line, const std::string& by) {
    // Only the end of the line is anchored, so callers pass the full text with its leading blanks;
    // a shorter piece could match the tail of another line. The first match is taken.
    const size_t at = text.find(line + "\r\n");
    // A failed assertion leaves only this helper, not the calling test. The text then stays
    // unchanged and the test goes on to its own comparison.
    ASSERT_NE(at, std::string::npos) << line;
    // The two extra characters are the CR LF of the old line. The replacement must bring its own
    // line end, and may hold several lines.
    text.replace(at, line.size() + 2, by);
  }

  // Path of the CSV file, set by BuildRichSession and read by RichText.
  std::string data_;
};

TEST_F(knSessionParametersText, RichSessionMatchesTheLayoutByteForByte) {
  knSession s;
  BuildRichSession(s);
  EXPECT_EQ(Summary(s), RichText());
}

// With a matrix the errors-model line gives way to the file name line, although the
// autocorrelation settings are still in the session. The count of lines in the block stays the
// same.
TEST_F(knSessionParametersText, VarianceCovarianceMatrixReplacesTheErrorsModel) {
  knSession s;
  BuildRichSession(s);
  s.SetHeterOptions(S::HETER_VCV_MATRIX);
  s.SetString(S::SV_VCV_FILE, "/data/in/vcv.txt");
  std::string expected = RichText();
  ReplaceLine(expected, "        Selected Option\t\t\t\tStandard Error",
              "        Selected Option\t\t\t\tVariance-Covariance Matrix\r\n");
  ReplaceLine(expected,
              "        Errors Model To Fit\t\t\t\tFirst Order Autocorrelation with correlation = 0.2500",
              "        Variance-Covariance Matrix Filename\t\t/data/in/vcv.txt\r\n");
  EXPECT_EQ(Summary(s), expected);
}

TEST_F(knSessionParametersText, MADWDShowsItsMinimumDifference) {
  knSession s;
  BuildRichSession(s);
  // The rich session does not turn this option on, which is why its line reads "NA". Turned on,
  // the line shows the difference with four decimals, 0.5 as 0.5000.
  s.SetBool(S::NV_MADWD, true);
  s.SetDouble(S::NV_MADWD_MIN_PPD, 0.5);
  std::string expected = RichText();
  ReplaceLine(expected, "        Min. % Points Diff. Between APC Segments\tNA",
              "        Min. % Points Diff. Between APC Segments\t0.5000\r\n");
  EXPECT_EQ(Summary(s), expected);
}

// A run of less than a second has an execution time; an unusable time
// has none.
TEST_F(knSessionParametersText, ShortRunShowsZeroSeconds) {
  knSession s;
  BuildRichSession(s);
  const std::string line = "    " + Pad("KNO Execution Time", 60) + "\t\t1 hour, 2 minutes, 5 seconds";
  struct Case {
    double seconds;
    const char* shown;
  };
  // Covers both sides of zero: 0.4 is cut to 0 seconds, exactly 0 still counts as a time, and a
  // negative value leaves the label and tabs in place with nothing after them.
  for (const Case& c : {Case{0.4, "0 seconds"}, Case{0.0, "0 seconds"}, Case{-1.0, ""}}) {
    SCOPED_TRACE(c.seconds);
    std::string expected = RichText();
    ReplaceLine(expected, line, "    " + Pad("KNO Execution Time", 60) + "\t\t" + c.shown + "\r\n");
    // Called directly because Summary has the execution time built in. The other arguments are the
    // same as there.
    EXPECT_EQ(s.GetSessionParametersAsText(KnString("\r\n"), KnString("/data/out/run.kno"), kCreated, c.seconds, 2)
                  .GetCString(),
              expected);
  }
}

TEST_F(knSessionParametersText, LineEndIsTheCallersDelimiter) {
  knSession s;
  BuildRichSession(s);
  std::string expected = RichText();
  // Turns each CR LF into LF by erasing the CR. After the erase the LF stands at the found
  // position, so the search resumes one past it. Equality then shows that no CR LF is fixed inside
  // the summary code.
  for (size_t at = expected.find("\r\n"); at != std::string::npos; at = expected.find("\r\n", at + 1)) {
    expected.erase(at, 1);
  }
  EXPECT_EQ(Summary(s, "\n"), expected);
}

// Blocks of the summary that depend on one option group: each case edits the
// rich session and names the text between two markers.
struct BlockCase {
  const char* name;
  // Runs on a freshly built rich session, so a case states only what differs from it, and settings
  // it leaves alone still apply.
  std::function<void(knSession&)> edit;
  const char* from;  // the block starts at this text
  const char* to;    // and ends before this text
  // Expected text from the start marker, included, up to the end marker, excluded.
  std::string block;
};

// Takes the first start marker and the first end marker at or after it. A missing marker gives a
// fixed text that equals no expected block, so the comparison fails with a readable message rather
// than substr throwing.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  const size_t start = text.find(from);
  const size_t end = text.find(to, start);
  if (start == std::string::npos || end == std::string::npos) return "<markers not found>";
  return text.substr(start, end - start);
}

TEST_F(knSessionParametersText, OptionBlocks) {
  const char* depFrom = "    Dependent Variable\r\n";
  const char* depTo = "    By-Variables";
  const std::vector<BlockCase> cases = {
      {"calculated age-adjusted rates",
       [](knSession& s) {
         // A calculated rate is described by its inputs. The rate variable set by the rich session
         // is still there but no longer gets a line.
         s.SetBool(S::NV_DEPVAR_CALCULATED, true);
         s.SetInt(S::NV_DEPVAR_TYPE, S::DV_AGE_ADJUSTED_RATE);
         s.SetString(S::SV_ADJUST_VAR, "Age");
         s.SetString(S::SV_COUNT_VAR, "Cases");
         s.SetString(S::SV_POP_VAR, "Pop");
         s.SetString(S::SV_STDPOP_VAR, "Std");
       },
       depFrom, depTo,
       "    Dependent Variable\r\n        Run Type\t\t\t\t\tCalculated\r\n"
       "        Dependent Variable Type\t\t\tAge-Adjusted Rate\r\n"
       "        Adjustment Variable Name\t\t\tAge\r\n        Count Variable Name\t\t\tCases\r\n"
       "        Population Variable Name\t\t\tPop\r\n        Standard Population Variable Name\t\tStd\r\n\r\n"},
      {"calculated proportion",
       [](knSession& s) {
         // The same count and population settings as for rates, but a proportion labels them
         // "Numerator" and "Denominator".
         s.SetBool(S::NV_DEPVAR_CALCULATED, true);
         s.SetInt(S::NV_DEPVAR_TYPE, S::DV_PROPORTION);
         s.SetString(S::SV_COUNT_VAR, "Cases");
         s.SetString(S::SV_POP_VAR, "Pop");
       },
       depFrom, depTo,
       "    Dependent Variable\r\n        Run Type\t\t\t\t\tCalculated\r\n"
       "        Dependent Variable Type\t\t\tProportion\r\n"
       "        Numerator Variable Name\t\t\tCases\r\n        Denominator Variable Name\t\t\tPop\r\n\r\n"},
      {"delay and non-delay crude rates",
       [](knSession& s) {
         // Both kinds of data are in use, so the delay variable and the rate variable are each
         // listed, with the delay one first.
         s.SetInt(S::NV_DELAY_DATA, 1);
         s.SetInt(S::NV_DELAY_MODE, S::DELAY_AND_NON_DELAY);
         s.SetString(S::SV_DELAY_VAR, "Delay Rate");
       },
       depFrom, depTo,
       "    Dependent Variable\r\n        Run Type\t\t\t\t\tDelay and Non-Delay Data\r\n"
       "        Dependent Variable Type\t\t\tCrude Rate\r\n"
       "        Delay Variable Name\t\t\t\tDelay Rate\r\n        Crude Rate Variable Name\t\t\tRate\r\n\r\n"},
      {"delay-adjusted data",
       [](knSession& s) {
         // Only the delay variable is listed here; the rate variable left over from the rich
         // session stays out.
         s.SetInt(S::NV_DELAY_DATA, 1);
         s.SetInt(S::NV_DELAY_MODE, S::DELAY_ADJUSTED);
         s.SetString(S::SV_DELAY_VAR, "Delay Rate");
       },
       depFrom, depTo,
       "    Dependent Variable\r\n        Run Type\t\t\t\t\tDelay Adjusted Data\r\n"
       "        Dependent Variable Type\t\t\tCrude Rate\r\n        Delay Variable Name\t\t\t\tDelay Rate\r\n\r\n"},
      {"delay data of another mode: the run type line has no value and no line end",
       [](knSession& s) {
         s.SetInt(S::NV_DELAY_DATA, 1);
         s.SetInt(S::NV_DELAY_MODE, 0);
         s.SetString(S::SV_DELAY_VAR, "Delay Rate");
       },
       depFrom, depTo,
       "    Dependent Variable\r\n        Run Type\t\t\t\t\t        Dependent Variable Type\t\t\tCrude Rate\r\n"
       "        Delay Variable Name\t\t\t\tDelay Rate\r\n\r\n"},
      {"session saved before 5.032 has no variable names",
       [](knSession& s) { s.SetString(S::SV_PROGRAM_VERSION, "V5.0.3.1"); }, depFrom, depTo,
       "    Dependent Variable\r\n        Run Type\t\t\t\t\tProvided\r\n"
       "        Dependent Variable Type\t\t\tCrude Rate\r\n\r\n"},
      {"Poisson variance has no errors model",
       [](knSession& s) { s.SetHeterOptions(S::HETER_POISSON); }, "    Heteroscedastic", "    Log Transformation",
       "    Heteroscedastic/Correlated Errors Option\r\n        Selected Option\t\t\t\tPoisson Variance\r\n\r\n"},
      {"calculated standard error, uncorrelated, linear",
       [](knSession& s) {
         // The calculated flag also reaches the errors block, where the same standard-error option
         // now reads "Standard Error (calculated)". The stored phi of 0.25 is not shown once the
         // errors are uncorrelated.
         s.SetBool(S::NV_DEPVAR_CALCULATED, true);
         s.SetInt(S::NV_AUTOCORRELATION, S::AC_UNCORRELATED);
         s.SetBool(S::NV_LOG_MODEL, false);
       },
       "    Heteroscedastic", "\r\n\r\nMethod",
       "    Heteroscedastic/Correlated Errors Option\r\n        Selected Option\t\t\t\tStandard Error (calculated)\r\n"
       "        Errors Model To Fit\t\t\t\tUncorrelated\r\n\r\n    Log Transformation\t\t\t\tNo {y = xb}\r\n"},
      {"no by-variables, no excluded points",
       [](knSession& s) {
         // Deleted from the back, so that removing one by-variable cannot move the index of the
         // other. The cohort lines stay at 4 and 1 because they come from the cohort flags, not
         // from the by-variables.
         s.DeleteByVar(1);
         s.DeleteByVar(0);
         s.SetBool(S::NV_HAS_EXCLUDED_POINTS, false);
       },
       "        Excluded", "    Heteroscedastic",
       "        Excluded Data Point(s)\t\t\t\tNone\r\n        Shift Data Points By\t\t\t\t0.500000\r\n\r\n"
       "    Dependent Variable\r\n        Run Type\t\t\t\t\tProvided\r\n"
       "        Dependent Variable Type\t\t\tCrude Rate\r\n        Crude Rate Variable Name\t\t\tRate\r\n\r\n"
       "    By-Variables\r\n        Number of Variables\t\t\t\t0\r\n        Number of Cohorts\t\t\t\t4\r\n"
       "        Number of Excluded Cohorts\t\t\t1\r\n\r\n"},
      {"grid search with WBIC and parametric intervals",
       [](knSession& s) {
         s.SetInt(S::NV_FIT_METHOD, S::METHOD_GRID_SEARCH);
         // The overall level and the number of permutations belong to the permutation test and
         // disappear with it. In the same way, parametric intervals drop the resamples line.
         s.SetInt(S::NV_MODEL_SELECTION, S::SEL_WBIC);
         s.SetInt(S::NV_CI_METHOD, S::CI_PARAMETRIC);
         s.SetBool(S::NV_EMPQ_FINAL_MODEL_ONLY, false);
       },
       "    Model Selection", "Advanced",
       "    Model Selection Method\r\n        Selected Method\t\t\t\tWeighted Bayesian Information Criterion(WBIC)\r\n"
       "\r\n    APC/AAPC/Tau Confidence Intervals\r\n        Method\t\t\t\t\tParametric\r\n\r\n\r\n"},
      {"jump, comparability ratio and standard analysis",
       [](knSession& s) {
         // Switches off the pairwise comparison so that the jump and comparability-ratio settings
         // decide the analysis name. The ratio and its variance print with nine decimals, the jump
         // location with two.
         s.SetInt(S::NV_ADVANCED_ANALYSIS, 0);
         s.SetInt(S::NV_JUMP_CR_MODEL, S::JC_JUMP_CR_STANDARD);
         s.SetDouble(S::NV_JUMP_LOCATION, 2001.5);
         s.SetDouble(S::NV_COMPARABILITY_RATIO, 1.02);
         s.SetDouble(S::NV_CR_VARIANCE, 0.0004);
         // Printed under "Session Preferences", not with the analysis, so this block runs on to
         // the seed lines to include it.
         s.SetDouble(S::NV_JUMP_CR_SIG_LEVEL, 0.05);
       },
       "Advanced", "    Seed for",
       "Advanced Analysis Tools Tab\r\n"
       "    Selected Advanced Analysis\t\t\tJump Model, Comparability Ratio, and Standard Analysis\r\n"
       "    Jump Location\t\t\t\t\t2001.50\r\n    Comparability Ratio\t\t\t\t1.020000000\r\n"
       "    Variance of CR\t\t\t\t\t0.000400000\r\n\r\n\r\nSession Preferences\r\n"
       "    Trendknot Significance Level\t\t\t0.0100\r\n    APC Significance Level\t\t\t\t0.0500\r\n"
       "    AAPC Significance Level\t\t\t\t0.0500\r\n    Jump Value and CR Significance Level\t\t0.0500\r\n"},
      {"jump model alone has no comparability-ratio lines",
       [](knSession& s) {
         s.SetInt(S::NV_ADVANCED_ANALYSIS, 0);
         // The block is closed before "Session Preferences", so this case checks the analysis
         // lines only: the location is there, and neither the ratio nor its variance.
         s.SetInt(S::NV_JUMP_CR_MODEL, S::JC_JUMP);
         s.SetDouble(S::NV_JUMP_LOCATION, 2001.5);
       },
       "    Selected Advanced", "\r\n\r\nSession",
       "    Selected Advanced Analysis\t\t\tJump Model\r\n    Jump Location\t\t\t\t\t2001.50\r\n"},
      {"no advanced analysis, BIC, constant empirical-quantile seed",
       [](knSession& s) {
         // Without a pairwise comparison and with BIC, no permutations are run, so the permutation
         // seed line is gone although 7160 is still stored. The constant seed type hides the 10000
         // likewise.
         s.SetInt(S::NV_ADVANCED_ANALYSIS, 0);
         s.SetInt(S::NV_MODEL_SELECTION, S::SEL_BIC);
         s.SetInt(S::NV_EMPQ_SEED_TYPE, S::EMPQ_SEED_CONSTANT);
       },
       "    Selected Advanced", "<end>",
       "    Selected Advanced Analysis\t\t\tNone\r\n\r\n\r\nSession Preferences\r\n"
       "    Trendknot Significance Level\t\t\t0.0100\r\n    APC Significance Level\t\t\t\t0.0500\r\n"
       "    AAPC Significance Level\t\t\t\t0.0500\r\n    Empirical Quantile Seed Type\t\t\tConstant Seed\r\n"},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new session for each case keeps one edit from leaking into the next.
    knSession s;
    BuildRichSession(s);
    c.edit(s);
    // The added marker lets a case check everything up to the very end of the summary, which has
    // no heading after it to stop at.
    const std::string text = Summary(s) + "<end>";
    EXPECT_EQ(Between(text, c.from, c.to), c.block);
  }
}

TEST_F(knSessionParametersText, IndependentVariableWithoutFormatHasNoRanges) {
  knSession s;
  BuildRichSession(s);
  // The years are read from the format labels. Without them even the full and custom ranges are
  // dropped, and one line says that no ranges are set.
  s.GetVar(2).ClearFormat();
  EXPECT_EQ(Between(Summary(s), "    AAPC Segment Ranges", "    Model Selection"),
            "    AAPC Segment Ranges\r\n        No AAPC Ranges Set\r\n\r\n");
}

TEST_F(knSessionParametersText, NoRequestedRangeGivesNoRangeLines) {
  knSession s;
  BuildRichSession(s);
  // An empty request differs from a missing format: the heading is followed by its blank line
  // alone, with no "No AAPC Ranges Set" text.
  s.SetAAPCRanges(knAAPCRanges());
  EXPECT_EQ(Between(Summary(s), "    AAPC Segment Ranges", "    Model Selection"), "    AAPC Segment Ranges\r\n\r\n");
}

// Regression: a last-N range longer than the x values (or not positive) used
// to raise a vector range error, so the summary could be neither printed nor
// exported; the AAPC calculation skips such a range, and so does the summary.
TEST_F(knSessionParametersText, LastNRangeBeyondTheValuesIsLeftOut) {
  knSession s;
  BuildRichSession(s);
  knAAPCRanges ranges;
  KnVector<int32_t> lastN;
  // There are 30 x values, so 40 is too long, 30 just fits and covers 1990 to 2019, and 0 is not
  // positive. A skipped first entry must not stop the later ones from being looked at.
  lastN.AddElement(40);
  lastN.AddElement(30);
  lastN.AddElement(0);
  ranges.SetLastObsVector(lastN);
  s.SetAAPCRanges(ranges);
  EXPECT_EQ(Between(Summary(s), "    AAPC Segment Ranges", "    Model Selection"),
            "    AAPC Segment Ranges\r\n        The Last 30 Observations\t\t\t1990 - 2019\r\n\r\n");
  lastN.RemoveAllElements();
  // With nothing valid left the section looks as it does when no range was requested.
  lastN.AddElement(0);
  ranges.SetLastObsVector(lastN);
  s.SetAAPCRanges(ranges);
  EXPECT_EQ(Between(Summary(s), "    AAPC Segment Ranges", "    Model Selection"), "    AAPC Segment Ranges\r\n\r\n");
}

TEST_F(knSessionParametersText, MissingIndependentVariableRaisesWithTheCallPath) {
  knSession s;
  try {
    // The session is empty, so no independent variable has been placed and its position is still
    // 0, the number given in the message. The failure on the next line is reached only if no
    // exception is thrown.
    Summary(s);
    ADD_FAILURE() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "KN variable 0 not yet defined.");
    // The call path is searched, not compared whole, so that other entries in it do not matter to
    // the test.
    EXPECT_NE(std::string(e.GetCallpath()).find("GetSessionParametersAsText"), std::string::npos);
  }
}

TEST_F(knSessionParametersText, WriteParametersTextNewAppendsTheTextAndOneNul) {
  knSession s;
  BuildRichSession(s);
  const std::string path = PathOf("summary.txt");
  // Existing content shows that the writer adds to the file and does not replace it.
  tktest::WriteFileBytes(path, "existing\n");
  // Here the execution time comes before the creation time and the file name comes after both,
  // unlike in GetSessionParametersAsText.
  s.WriteParametersTextNew(path.c_str(), KnString("\r\n"), 3725.9, kCreated, KnString("/data/out/run.kno"), 2);
  // The NUL is built with an explicit length, since a "\0" literal would convert to an empty
  // string and the check would miss it.
  EXPECT_EQ(tktest::ReadFileBytes(path), "existing\n" + RichText() + std::string(1, '\0'));
}

TEST_F(knSessionParametersText, WriteParametersTextListsTheRunParameters) {
  knSession s;
  BuildRichSession(s);
  s.SetInt(S::NV_FIT_METHOD, S::METHOD_GRID_SEARCH);
  // The value 2 is what the list shows as "Permutation Option = FIXED".
  s.SetInt(S::NV_PERM_PVALUE_METHOD, 2);
  s.SetNumCores(4);
  const std::string path = PathOf("params.txt");
  // Levels in this short list print with six decimals, where the summary uses four, so 0.01 reads
  // 0.010000 here.
  s.WriteParametersText(path.c_str());
  // A text file: every line end, the leading ones included, is CR LF.
  EXPECT_EQ(tktest::ReadFileBytes(path),
            "\r\nMinimum Number of TrendKnots = 0\r\n"
            "Maximum Number of TrendKnots = 3\r\n"
            "Method = Grid Search\r\n"
            "Model Selection Method = Permutation Test\r\n"
            "Permutation Option = FIXED\r\n"
            "Number of Permutations = 4499\r\n"
            "Number of Cores Used = 4\r\n"
            "Trendknot Alpha Level = 0.010000\r\n"
            "APC Alpha Level = 0.050000\r\n"
            "AAPC Alpha Level = 0.050000\r\n"
            "\r\nRandom Number Generation Seed = 7160\r\n");

  // Appended: Hudson's, WBIC, and the jump alpha level.
  s.SetInt(S::NV_FIT_METHOD, S::METHOD_HUDSON);
  // Without the permutation test the "Permutation Option" line is left out, while the number of
  // permutations is still listed straight after the selection method.
  s.SetInt(S::NV_MODEL_SELECTION, S::SEL_WBIC);
  s.SetInt(S::NV_JUMP_CR_MODEL, S::JC_JUMP);
  // The extra alpha line follows the AAPC one and appears because a jump model is now selected;
  // the first list had none.
  s.SetDouble(S::NV_JUMP_CR_SIG_LEVEL, 0.1);
  // Starts again from an empty file, so the searches below can match only what the second call
  // writes.
  tktest::WriteFileBytes(path, "");
  s.WriteParametersText(path.c_str());
  const std::string text = tktest::ReadFileBytes(path);
  // The method name has a blank before "(WBIC)" here, while the summary prints it without one. The
  // two texts are separate and have to be kept as they are.
  EXPECT_NE(text.find("Method = Hudson's\r\nModel Selection Method = Weighted Bayesian Information Criterion (WBIC)\r\n"
                      "Number of Permutations"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("AAPC Alpha Level = 0.050000\r\nJump/Comparability Ratio Model Alpha Level = 0.100000\r\n\r\n"
                      "Random Number Generation Seed = 7160\r\n"),
            std::string::npos)
      << text;
}

}  // namespace
