/*
 * Exercises a session object that holds typed options, load results and run settings, checking the
 * values it returns and the exact messages of refused calls. Each test builds its own session, so
 * no state passes between tests, but within a test the same session is usually set and queried
 * repeatedly, so earlier sets still apply further down. Text getters take a caller's KnString and
 * return a C string, which is what the assertions compare. The locale test also changes the
 * process environment and puts it back, and the last test shares one session among threads, which
 * works there because the threads only read it.
 */
#include "session/knSession.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <locale.h>
#include <string>
#include <thread>
#include <vector>

#include "core/KnException.h"
#include "support/KnMessageOf.h"
#include "support/TkTestSupport.h"

namespace {

using tktest::MessageOf;

// Pins the option tables from outside: first how many ids have each type, then the values a fresh
// session starts with. Adding, removing or retyping an option changes the counts and fails here
// even if its default is never queried.
TEST(knSession, OptionTablesHoldThePublishedCountsAndDefaults) {
  // GetOptionType's result is used directly as the index, so it has to stay within 0 to 3. A new
  // type code would need a larger array.
  int counts[4] = {0, 0, 0, 0};
  // The range runs one id past both ends of the table. Of its 77 ids, 45 + 15 + 14 = 74 have a
  // type, which leaves three of type 0: -1, 75 and the gap at 42.
  for (int32_t id = -1; id <= 75; ++id) counts[knSession::GetOptionType(id)]++;
  EXPECT_EQ(counts[3], 45);  // integer
  EXPECT_EQ(counts[1], 15);  // boolean
  EXPECT_EQ(counts[2], 14);  // double
  EXPECT_EQ(knSession::GetOptionType(42), 0);
  EXPECT_EQ(knSession::GetOptionType(75), 0);
  EXPECT_EQ(knSession::GetOptionType(-1), 0);

  knSession s;
  // The rows cover only some of the integer options. The decimal and thousands separators are
  // absent because their defaults depend on the environment's locale, which has a test of its own.
  const struct {
    int32_t id;
    int32_t expected;
  } ints[] = {
      {knSession::NV_HETEROSCEDASTICITY, 2}, {knSession::NV_MAX_KNOTS, 4},
      {knSession::NV_NUM_PERMUTATIONS, 4499}, {knSession::NV_PERM_SEED, 7160},
      {knSession::NV_MODEL_SELECTION, 6},    {knSession::NV_DEPVAR_TYPE, 4},
      {knSession::NV_CI_METHOD, 3},          {knSession::NV_NUM_RESAMPLES, 5001},
      {knSession::NV_DELAY_VAR_TYPE, -1},    {knSession::NV_OPT40, 10},
      {knSession::NV_CLUSTER_SELECTION, 2},  {knSession::NV_EMPQ_SEED, 10000},
      {knSession::NV_PAIRWISE_PERMUTATIONS, 4499}, {knSession::NV_OLD_EXCLUDE_LAST2, -1},
      {knSession::NV_LAST_INCLUDED_INDEX, -9999},  {knSession::NV_FIRST_INCLUDED_INDEX, -9999},
      {knSession::NV_FIELD_DELIMITER, 0},    {knSession::NV_NUM_TREND_LINES, 0},
  };
  for (const auto& c : ints) {
    // The trace adds the option id to a failure, since the assertion alone would print the two
    // numbers without telling which row they came from.
    SCOPED_TRACE(c.id);
    EXPECT_EQ(s.GetInt(c.id), c.expected);
  }
  EXPECT_EQ(s.GetDouble(knSession::NV_JUMP_LOCATION), -1.0);
  EXPECT_EQ(s.GetDouble(knSession::NV_CR_VARIANCE), -1.0);
  EXPECT_EQ(s.GetDouble(knSession::NV_PERM_OVERALL_ALPHA), 0.05);
  EXPECT_EQ(s.GetDouble(knSession::NV_MADWD_MIN_PPD), 0.0);
  EXPECT_TRUE(s.GetBool(knSession::NV_LOG_MODEL));
  EXPECT_FALSE(s.GetBool(knSession::NV_HAS_COLUMN_HEADERS));
  KnString text;
  EXPECT_STREQ(s.GetString(knSession::SV_INTERVAL_NAME, text), "Annual");
  // The interval name is the one string option with a non-empty default, so it is skipped here and
  // checked just above.
  for (int32_t id = 0; id < knSession::NUM_STRING_OPTIONS; ++id) {
    if (id != knSession::SV_INTERVAL_NAME) {
      EXPECT_STREQ(s.GetString(id, text), "") << id;
    }
  }
  // 9999 is what GetNumCores returns while no count has been chosen. HasNumCores is the way to
  // tell the cases apart: it is false for this default and for 0, and true for 4.
  EXPECT_EQ(s.GetNumCores(), 9999);
  EXPECT_FALSE(s.HasNumCores());
  s.SetNumCores(0);
  EXPECT_FALSE(s.HasNumCores());
  s.SetNumCores(4);
  EXPECT_TRUE(s.HasNumCores());
}

// Covers two kinds of wrong id: one that exists but has another type, such as 13, an integer read
// as a double, and one that has no type at all, namely 42, 75 and -1. Both give the same message,
// which depends on the call and not on the reason for refusal.
TEST(knSession, TypedAccessRefusesAnIdOfAnotherType) {
  knSession s;
  const struct {
    const char* label;
    // Each call is wrapped in a lambda so that it runs inside MessageOf, which receives the
    // callable and yields the text to compare. The lambdas hold the session by reference, so they
    // all act on the same object.
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"GetDouble of integer 13", [&] { s.GetDouble(13); }, "Invalid request for double."},
      {"GetInt of double 12", [&] { s.GetInt(12); }, "Invalid request for integer."},
      {"GetBool of integer 4", [&] { s.GetBool(4); }, "Invalid request for boolean."},
      {"GetInt 42", [&] { s.GetInt(42); }, "Invalid request for integer."},
      {"GetBool 42", [&] { s.GetBool(42); }, "Invalid request for boolean."},
      {"GetDouble 42", [&] { s.GetDouble(42); }, "Invalid request for double."},
      {"SetInt 42", [&] { s.SetInt(42, 1); }, "Invalid request to set int."},
      {"SetBool 42", [&] { s.SetBool(42, true); }, "Invalid request to set boolean."},
      {"SetDouble 42", [&] { s.SetDouble(42, 1.0); }, "Invalid request to set double."},
      {"GetInt 75", [&] { s.GetInt(75); }, "Invalid request for integer."},
      {"SetDouble 75", [&] { s.SetDouble(75, 1.0); }, "Invalid request to set double."},
      {"SetInt -1", [&] { s.SetInt(-1, 1); }, "Invalid request to set int."},
      {"GetString 16", [&] { KnString t; s.GetString(16, t); }, "Requesting invalid string value 16"},
      {"GetString -1", [&] { KnString t; s.GetString(-1, t); }, "Requesting invalid string value -1"},
      {"SetString 16", [&] { s.SetString(16, "x"); }, "String variable 16 does not exist"},
      {"SetString -1", [&] { s.SetString(-1, "x"); }, "Index -1 out of range; vector is from 0 to 15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(MessageOf(c.call), c.message);
  }
  // A failed set leaves the option as it was.
  EXPECT_EQ(s.GetInt(knSession::NV_NUM_PERMUTATIONS), 4499);
}

// An error carries more than its message: the class is reported as the source, and the call path
// contains the method that failed.
TEST(knSession, FailedGetNamesItsFunctionInTheCallPath) {
  knSession s;
  try {
    s.GetDouble(13);
    // Without this line the test would pass when GetDouble raises nothing, because the checks
    // stand only in the handler.
    FAIL();
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetSource(), "knSession");
    // Searches for a part of the path instead of comparing it whole, so other entries or extra
    // text around this one do not matter.
    EXPECT_NE(std::string(e.GetCallpath()).find("GetDouble of knSession"), std::string::npos) << e.GetCallpath();
  }
}

// The abbreviation is built from the interval name's first letter followed by PC, with an A in
// front for the average form. "weekly" therefore gives WPC and AWPC, and "Monthly" gives AMPC. The
// case argument is applied to the result, so the case in which the name was stored does not show.
TEST(knSession, IntervalNamesAndAbbreviations) {
  knSession s;
  KnString out;
  EXPECT_STREQ(s.GetIntervalAbbrev(out, knSession::ABBREV_PERCENT_CHANGE, knSession::INTERVAL_UPPER), "APC");
  EXPECT_STREQ(s.GetIntervalAbbrev(out, knSession::ABBREV_AVERAGE, knSession::INTERVAL_UPPER), "AAPC");
  EXPECT_STREQ(s.GetIntervalAbbrev(out, knSession::ABBREV_AVERAGE, knSession::INTERVAL_LOWER), "aapc");
  s.SetString(knSession::SV_INTERVAL_NAME, "weekly");
  // The stored name is lower case here, which makes the three forms distinguishable: only the
  // first letter is raised, all letters are raised, or the text comes back untouched.
  EXPECT_STREQ(s.GetIntervalName(out, knSession::INTERVAL_CAPITALISED), "Weekly");
  EXPECT_STREQ(s.GetIntervalName(out, knSession::INTERVAL_UPPER), "WEEKLY");
  EXPECT_STREQ(s.GetIntervalName(out, knSession::INTERVAL_AS_STORED), "weekly");
  EXPECT_STREQ(s.GetIntervalAbbrev(out, knSession::ABBREV_AVERAGE, knSession::INTERVAL_UPPER), "AWPC");
  EXPECT_STREQ(s.GetIntervalAbbrev(out, knSession::ABBREV_PERCENT_CHANGE, knSession::INTERVAL_LOWER), "wpc");
  s.SetString(knSession::SV_INTERVAL_NAME, "Monthly");
  EXPECT_STREQ(s.GetIntervalName(out, knSession::INTERVAL_LOWER), "monthly");
  EXPECT_STREQ(s.GetIntervalAbbrev(out, knSession::ABBREV_AVERAGE, knSession::INTERVAL_UPPER), "AMPC");
  s.SetString(knSession::SV_INTERVAL_NAME, "");
  EXPECT_STREQ(s.GetIntervalAbbrev(out, knSession::ABBREV_AVERAGE, knSession::INTERVAL_UPPER), "APC");
}

// File versions and program versions convert differently. "5.400" is read as an ordinary decimal
// number, while a program version has four parts behind a V.
TEST(knSession, VersionTextsConvertToNumbers) {
  knSession s;
  EXPECT_EQ(s.GetFileVersionAsDouble(), 0.0);
  s.SetString(knSession::SV_FILE_VERSION, "5.400");
  EXPECT_EQ(s.GetFileVersionAsDouble(), 5.4);
  const struct {
    const char* text;
    double expected;
  } cases[] = {{"V5.4.0.0", 5.4}, {"V10.1.0.0", 1.01}, {"V4.9.1.0", 4.91}, {"", 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    s.SetVersion(c.text);
    EXPECT_DOUBLE_EQ(s.GetProgramVersAsDouble(), c.expected);
  }
  // Called without an argument, SetVersion replaces the text left by the last row with the
  // built-in version.
  s.SetVersion();
  KnString out;
  EXPECT_STREQ(s.GetProgramVersion(out), "5.400");
}

TEST(knSession, RunKindPredicates) {
  knSession s;
  s.SetInt(knSession::NV_DELAY_DATA, 1);
  s.SetInt(knSession::NV_DELAY_MODE, 2);
  EXPECT_FALSE(s.IsDelayRun());  // string 2 still empty
  s.SetString(knSession::SV_FILE_VERSION, "5.400");
  EXPECT_TRUE(s.IsDelayRun());
  s.SetString(knSession::SV_FILE_VERSION, "4.100");
  EXPECT_FALSE(s.IsDelayRun());

  // The advanced setting takes precedence over the jump model: 1 with 6 reports a comparison,
  // although IsJumpRun is true as well. An advanced value of 3 counts as a comparison for
  // IsComparison while its type is AA_NONE, so the two calls are not interchangeable. Jump models
  // 3, 4 and 6 have multiple types; 0 and 2 do not.
  const struct {
    int32_t advanced;
    int32_t jump;
    knSession::AdvancedAnalysisType expected;
    bool comparison;
    bool multiple;
  } cases[] = {
      {0, 0, knSession::AA_NONE, false, false},       {1, 0, knSession::AA_COMPARISON, true, false},
      {2, 0, knSession::AA_CLUSTERING, true, false},  {3, 0, knSession::AA_NONE, true, false},
      {0, 4, knSession::AA_JUMP_CR, false, true},     {0, 2, knSession::AA_JUMP_CR, false, false},
      {1, 6, knSession::AA_COMPARISON, true, true},   {0, 3, knSession::AA_JUMP_CR, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.advanced << "/" << c.jump);
    // Both options are written for each row, since the session is shared and a value left from the
    // row before would alter the combination under test.
    s.SetInt(knSession::NV_ADVANCED_ANALYSIS, c.advanced);
    s.SetInt(knSession::NV_JUMP_CR_MODEL, c.jump);
    EXPECT_EQ(s.GetAdvancedAnalysisType(), c.expected);
    EXPECT_EQ(s.IsComparison(), c.comparison);
    EXPECT_EQ(s.IsJumpRun(), c.jump != 0);
    EXPECT_EQ(s.IsJumpRunWithMultipleTypes(), c.multiple);
  }
}

// Turns option codes into display text or characters. Unknown codes are not handled alike: the
// dependent variable type falls back to "Unknown", while delimiter and missing-value codes outside
// their range raise an exception.
TEST(knSession, OptionValueTexts) {
  knSession s;
  KnString out;
  const struct {
    int32_t heter;
    // The flag changes the text only for code 2, where it adds "(calculated)"; code 4 is queried
    // with the flag set and still gives the plain Poisson text.
    bool calculated;
    const char* expected;
  } heter[] = {
      {0, false, "Constant Variance (Homoscedasticity)"}, {1, false, "Poisson Variance"},
      {4, true, "Poisson Variance"},                      {2, false, "Standard Error"},
      {2, true, "Standard Error (calculated)"},            {5, false, "Variance-Covariance Matrix"},
      {3, false, ""},
  };
  for (const auto& c : heter) {
    SCOPED_TRACE(c.heter);
    s.SetHeterOptions(c.heter);
    EXPECT_STREQ(s.GetHeterName(out, c.calculated), c.expected);
  }
  s.SetInt(knSession::NV_AUTOCORRELATION, 2);
  // The correlation appears in the text with four decimals, so 0.25 reads 0.2500. It belongs to
  // setting 2; after the switch to 1 the stored number is no longer mentioned.
  s.SetDouble(knSession::NV_AUTOCORR_PHI, 0.25);
  EXPECT_STREQ(s.GetAutoCorrName(out), "First Order Autocorrelation with correlation = 0.2500");
  s.SetInt(knSession::NV_AUTOCORRELATION, 1);
  EXPECT_STREQ(s.GetAutoCorrName(out), "First Order Autocorrelation estimated from the data");
  s.SetInt(knSession::NV_DEPVAR_TYPE, 4);
  EXPECT_STREQ(s.GetDepVarTypeName(out), "Age-Adjusted Rate");
  s.SetInt(knSession::NV_DEPVAR_TYPE, 9);
  EXPECT_STREQ(s.GetDepVarTypeName(out), "Unknown");
  EXPECT_STREQ(s.GetColumnHeadersText(out), "No");
  EXPECT_STREQ(knSession::AddSpace(out, 3), "   ");
  EXPECT_STREQ(knSession::AddSpace(out, 0), "");

  // The position in both arrays is the delimiter code, so their order has to match the codes 0 to
  // 3.
  const char delimiters[] = {'\t', ' ', ',', ';'};
  const char* names[] = {"Tab", "Space", "Comma", "Semi-Colon"};
  for (int32_t code = 0; code < 4; ++code) {
    EXPECT_EQ(knSession::GetDelimiterChar(code), delimiters[code]);
    EXPECT_STREQ(knSession::GetFieldDelimiterName(out, code), names[code]);
  }
  // 4 is the first code past the end, and the next check uses -1 to cover the lower end. Each
  // function names itself in its message.
  EXPECT_EQ(MessageOf([] { knSession::GetDelimiterChar(4); }), "Invalid call to GetDelimiterChar()");
  EXPECT_EQ(MessageOf([&] { knSession::GetFieldDelimiterName(out, -1); }), "Invalid call to GetFieldDelimiterName()");

  const char* missing[] = {" ", ".", "NA"};
  const char* missingNames[] = {"Space", "Period", "NA"};
  for (int32_t code = 0; code < 3; ++code) {
    s.SetInt(knSession::NV_MISSING_CHAR, code);
    EXPECT_STREQ(s.GetMissingString(out), missing[code]);
    EXPECT_STREQ(s.GetMissingStringName(out), missingNames[code]);
  }
  s.SetInt(knSession::NV_MISSING_CHAR, 3);
  EXPECT_EQ(MessageOf([&] { s.GetMissingString(out); }), "Missing character 3 not recognized.");

  // For both separators 0 means a period and 1 a comma. Code 2 makes each fall back to its own
  // usual character, a period for decimals and a comma for thousands, so the same code yields
  // different characters.
  s.SetInt(knSession::NV_DECIMAL_SEPARATOR, 1);
  s.SetInt(knSession::NV_THOUSANDS_SEPARATOR, 0);
  EXPECT_EQ(s.GetDecimalSeparatorChar(), ',');
  EXPECT_EQ(s.GetThousandSeparatorChar(), '.');
  EXPECT_STREQ(s.GetDecimalSeparatorName(out), "Comma");
  EXPECT_STREQ(s.GetThousandSeparatorName(out), "Period");
  s.SetInt(knSession::NV_DECIMAL_SEPARATOR, 2);
  s.SetInt(knSession::NV_THOUSANDS_SEPARATOR, 2);
  EXPECT_EQ(s.GetDecimalSeparatorChar(), '.');
  EXPECT_EQ(s.GetThousandSeparatorChar(), ',');
}

// The user's separators come from the locale an empty name selects, without
// the global locale changing.
TEST(knSession, SeparatorDefaultsFollowTheUserLocale) {
  const char* saved = std::getenv("LC_ALL");
  // The value is copied because the pointer from getenv may no longer be valid once setenv changes
  // the variable. The pointer itself is used later only to tell whether the variable was set.
  const std::string savedValue = saved != nullptr ? saved : "";
  // The variable has to be changed before the session is constructed, as the separator defaults
  // are expected to reflect the environment at that point. The same order is kept for the German
  // case.
  setenv("LC_ALL", "C", 1);
  {
    knSession s;
    EXPECT_EQ(s.GetInt(knSession::NV_DECIMAL_SEPARATOR), 0);
    EXPECT_EQ(s.GetInt(knSession::NV_THOUSANDS_SEPARATOR), 1);
  }
  setenv("LC_ALL", "de_DE.utf8", 1);
  // This locale is created only to find out whether the system has it installed. If it does not,
  // the German checks are skipped, because the expected comma and period could not be obtained.
  locale_t german = newlocale(LC_NUMERIC_MASK, "de_DE.utf8", static_cast<locale_t>(nullptr));
  if (german != static_cast<locale_t>(nullptr)) {
    freelocale(german);
    knSession s;
    EXPECT_EQ(s.GetInt(knSession::NV_DECIMAL_SEPARATOR), 1);
    EXPECT_EQ(s.GetInt(knSession::NV_THOUSANDS_SEPARATOR), 0);
    // With a null name setlocale only reports the current setting, so this confirms that reading
    // the user's separators left the global numeric locale at "C".
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  }
  // An unset variable is removed again instead of being set to empty text, so later tests see the
  // environment as it was.
  if (saved != nullptr) {
    setenv("LC_ALL", savedValue.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

// Fills both groups of state before copying: settings and data that should carry over, and load
// errors, found ranges and cluster formats that should start out empty in the copy.
TEST(knSession, CopyTakesTheSetUpButNotTheLoadState) {
  knSession s;
  s.SetInt(knSession::NV_NUM_PERMUTATIONS, 99);
  s.SetString(knSession::SV_SESSION_NOTE, "note");
  s.SetNumCores(3);
  s.SetTempInputFileName("/tmp/x.txt");
  s.SetMaxObs(25);
  s.AddLoadErrorText("bad");
  s.SetFoundRangesInIndepVar(true);
  s.SetRoleLocation(knSession::RL_COUNT, 4);
  s.AddCohortNumObservations(20);
  s.PushBackExcludedDataPoint("2001");
  knAdjustVarFormat cluster;
  cluster.label = "c";
  s.AddClusterFormat(cluster);

  knSession copy(s);
  EXPECT_EQ(copy.GetInt(knSession::NV_NUM_PERMUTATIONS), 99);
  KnString note;
  EXPECT_STREQ(copy.GetString(knSession::SV_SESSION_NOTE, note), "note");
  EXPECT_EQ(copy.GetNumCores(), 3);
  EXPECT_STREQ(copy.GetTempInputFileName(), "/tmp/x.txt");
  EXPECT_EQ(copy.GetMaxObs(), 25);
  EXPECT_EQ(copy.GetRoleLocation(knSession::RL_COUNT), 4);
  EXPECT_EQ(copy.GetNumObservationsThisCohort(0), 20);
  EXPECT_EQ(copy.GetExcludedDataPointsVectorSize(), 1);
  EXPECT_FALSE(copy.IsLoadError());
  EXPECT_STREQ(copy.GetLoadErrorText(), "");
  EXPECT_FALSE(copy.GetFoundRangesInIndepVar());
  EXPECT_EQ(copy.GetAllClusterFormats().GetNumElements(), 0u);

  knSession assigned;
  assigned = s;
  // Self-assignment must leave the values in place; an assignment that cleared its target before
  // copying would lose the 99 checked next.
  assigned = assigned;
  EXPECT_EQ(assigned.GetInt(knSession::NV_NUM_PERMUTATIONS), 99);
}

// Clear puts options back to their defaults and empties the cohort selections and excluded points,
// but the observation counts stay. Code that reuses a session cannot rely on Clear to remove those
// counts.
TEST(knSession, InitRestoresDefaultsAndKeepsWhatItDoesNotClear) {
  knSession s;
  s.SetInt(knSession::NV_NUM_PERMUTATIONS, 99);
  s.SetString(knSession::SV_INTERVAL_NAME, "Monthly");
  s.AddCohortNumObservations(12);
  s.PushBackUserSelectedCohortVector(true);
  s.PushBackExcludedDataPoint("2001");
  s.Clear();
  EXPECT_EQ(s.GetInt(knSession::NV_NUM_PERMUTATIONS), 4499);
  KnString name;
  EXPECT_STREQ(s.GetString(knSession::SV_INTERVAL_NAME, name), "Annual");
  EXPECT_EQ(s.GetUserSelectedUseCohortSize(), 0);
  EXPECT_EQ(s.GetExcludedDataPointsVectorSize(), 0);
  EXPECT_EQ(s.GetNumObservationCohorts(), 1);  // not cleared by Init
  for (int32_t role = 0; role < knSession::NUM_ROLES; ++role) EXPECT_EQ(s.GetKNVarPosition(role), 0);
}

// A run's worker threads read one session at the same time and copy it.
TEST(knSessionThreads, EightThreadsReadAndCopyOneSessionAtOnce) {
  knSession shared;
  shared.SetString(knSession::SV_FILE_VERSION, "5.400");
  // These options are set before the threads start so that the seed and trend-knot queries have a
  // fixed set-up to work from, and nothing is written to the session after that.
  shared.SetInt(knSession::NV_EMPQ_SEED_TYPE, 1);
  shared.SetBool(knSession::NV_VARYING_OBS, true);
  shared.SetInt(knSession::NV_UNEVEN_OBS_ACTION, 1);
  for (int n = 0; n < 40; ++n) shared.AddCohortNumObservations(n);
  ExcludedDataPointValue point;
  point.xValue = "2001";
  KnVector<ExcludedDataPointValue> group;
  group.AddElement(point);
  shared.AddExcludedDataPointValueVector(group);
  // Reading through a const reference lets the threads call only const members, so a call that
  // modifies the session would not compile here.
  const knSession& reader = shared;

  // Each thread counts in its own element, so no lock is needed. The vector has its full size from
  // the start and is not resized while threads run, and the totals are read only after the joins.
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The thread number is captured by value because the loop variable changes while threads are
    // running. The session and the counters are captured by reference and outlive the threads,
    // which are joined before the test ends.
    threads.emplace_back([&reader, &mismatches, t] {
      for (int i = 0; i < 200; ++i) {
        KnString text;
        if (reader.GetInt(knSession::NV_NUM_PERMUTATIONS) != 4499) ++mismatches[t];
        if (reader.GetFileVersionAsDouble() != 5.4) ++mismatches[t];
        if (std::string(reader.GetString(knSession::SV_INTERVAL_NAME, text)) != "Annual") ++mismatches[t];
        // The point was stored as "2001" and is asked for as "2001.0", so the lookup must match it
        // despite the different spelling.
        if (!reader.GetPointIsExcluded("2001.0")) ++mismatches[t];
        if (reader.GetEmpiricalQuantileSeedUsed(2) != 30002) ++mismatches[t];
        // The remainder keeps the index within the 40 cohorts added above, and 200 rounds visit
        // each of them five times.
        if (reader.GetMaxNumberOfTrendknotsForCohort(i % 40) < 0) ++mismatches[t];
        // Copying happens in rounds 0, 50, 100 and 150, so each thread makes four copies while
        // others may be reading the same source.
        if (i % 50 == 0) {
          knSession copy(reader);
          if (copy.GetNumObservationCohorts() != 40) ++mismatches[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
