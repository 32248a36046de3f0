#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "InputFixture.h"
#include "core/KnException.h"
#include "core/knProgressTracker.h"
#include "input/knCalculationHandler.h"
#include "input/knReadData.h"
#include "results/knCalcHandler.h"
#include "session/knCombos.h"

namespace {

class knReadDataVerifyTest : public tkinput::InputTest {
 protected:
  // Counts by group (column 1), year (column 2), count (column 3).
  knSession& CountSession(const std::string& text) {
    knSession& session = MakeSession("v.csv", text,
                                     {{knSession::KV_INDEPENDENT, 2}, {knSession::KV_DEPENDENT, 3},
                                      {knSession::KV_COUNT, 3}},
                                     {1});
    session.SetInt(knSession::NV_DEPVAR_TYPE, knSession::DV_COUNT);
    session.SetInt(knSession::NV_HETEROSCEDASTICITY, knSession::HETER_POISSON);
    session.SetInt(knSession::NV_MAX_KNOTS, 0);
    session.SetInt(knSession::NV_MIN_OBS_END, 0);
    session.SetInt(knSession::NV_MIN_OBS_BETWEEN, 0);
    return session;
  }

  static std::string Years(const char* group, int n, const char* count = "5", int from = 2000) {
    std::string text;
    for (int i = 0; i < n; ++i) text += std::string(group) + "," + std::to_string(from + i) + "," + count + "\n";
    return text;
  }

  std::string Error(knReadData& reader, int i) { return reader.GetCohortError(i).GetCString(); }
};

TEST_F(knReadDataVerifyTest, TooFewObservationsQuotesTheRequiredNumber) {
  knSession& session = CountSession(Years("1", 13) + Years("2", 14));
  session.SetInt(knSession::NV_MAX_KNOTS, 4);
  session.SetInt(knSession::NV_MIN_OBS_END, 2);
  session.SetInt(knSession::NV_MIN_OBS_BETWEEN, 2);
  knCalcHandler writer(&session);
  knReadData reader(&session, &writer);
  KnString message;
  EXPECT_FALSE(reader.VerifyDelayRateCalc(message));
  ASSERT_EQ(reader.GetNumCohorts(), 2);
  // (4 - 1) x 2 + 4 + 2 x 2 = 14
  EXPECT_FALSE(reader.IsCohortIncluded(0));
  EXPECT_NE(Error(reader, 0).find("Minimum observations required: 14."), std::string::npos) << Error(reader, 0);
  EXPECT_TRUE(reader.IsCohortIncluded(1));
  EXPECT_EQ(writer.GetLargestCohortSize(), 14);
  EXPECT_EQ(writer.GetSmallestCohortSize(), 13);
  ASSERT_EQ(reader.GetAllCohortErrors().GetNumElements(), 1u);
  EXPECT_EQ(std::string(reader.GetAllCohortErrors()[0][0].GetCString()), "1");
}

TEST_F(knReadDataVerifyTest, ZeroCountsGiveTheNoticeOrTheAllZeroError) {
  knSession& session = CountSession(Years("1", 3, "0") + "2,2000,0\n2,2001,4\n");
  knCalcHandler writer(&session);
  knReadData reader(&session, &writer);
  KnString message;
  EXPECT_FALSE(reader.VerifyDelayRateCalc(message));
  EXPECT_EQ(Error(reader, 0),
            "  Trendknot cannot process cohorts where all of the counts are zero.  Trendknot will not analyze cohorts "
            "that have this error.");
  EXPECT_FALSE(reader.IsCohortIncluded(0));
  // The notice alone: still analysed, and filed as a cohort error.
  EXPECT_EQ(Error(reader, 1),
            "  There are records with a value of zero for count.  0.5 will be added to each zero count value.");
  EXPECT_TRUE(reader.IsCohortIncluded(1));
  EXPECT_EQ(reader.GetAllCohortErrors().GetNumElements(), 2u);
}

TEST_F(knReadDataVerifyTest, ManyCohortsNoticeAbove100Selected) {
  for (int selected : {100, 101}) {
    SCOPED_TRACE(selected);
    knSession& session = CountSession(Years("1", 3));
    for (int i = 0; i < selected; ++i) session.PushBackUserSelectedCohortVector(true);
    knCalcHandler writer(&session);
    knReadData reader(&session, &writer);
    KnString message;
    EXPECT_TRUE(reader.VerifyDelayRateCalc(message));
    EXPECT_EQ(reader.GetNAGMsgType(), selected > 100 ? 4 : -1);
    if (selected > 100) {
      EXPECT_EQ(std::string(reader.GetNAGMessage().GetCString()),
                "The number of cohorts found in your data file is 1.  Trendknot will be able to analyze your data, "
                "but the analysis could take a while.  Do you wish to continue?");
    }
  }
}

TEST_F(knReadDataVerifyTest, ValidFloatTable) {
  struct Case {
    const char* in;
    bool valid;
    const char* out;
  };
  const Case cases[] = {{"1.5e3", true, "1500"}, {"1e2.5", false, nullptr}, {"1e5", false, nullptr},
                        {"1.2.3", false, "1.23"}, {"2000", true, "2000"},   {"12a", false, "12"},
                        {"-0.25", true, "-0.25"}, {"1.5e3e1", false, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    KnString text(c.in);
    EXPECT_EQ(knReadData::ValidFloat(text), c.valid);
    if (c.out != nullptr) {
      EXPECT_EQ(std::string(text.GetCString()), c.out);
    }
  }
}

// Regression (issue 18): a decreasing x passed the verification and stopped
// the whole run later.
TEST_F(knReadDataVerifyTest, Issue18DecreasingIndependentValueIsACohortError) {
  knSession& session = CountSession("1,2001,5\n1,2000,5\n1,2002,5\n" + Years("2", 3));
  knCalcHandler writer(&session);
  knReadData reader(&session, &writer);
  KnString message;
  EXPECT_FALSE(reader.VerifyDelayRateCalc(message));
  EXPECT_FALSE(reader.IsCohortIncluded(0));
  EXPECT_NE(Error(reader, 0).find("not in ascending order"), std::string::npos) << Error(reader, 0);
  EXPECT_NE(Error(reader, 0).find("(Row = 1, Col = 1)"), std::string::npos) << Error(reader, 0);
  EXPECT_TRUE(reader.IsCohortIncluded(1));
}

TEST_F(knReadDataVerifyTest, EqualIndependentValuesAreReportedOnceWithBothValues) {
  knSession& session = CountSession("1,2000,5\n1,2000,5\n1,2001,5\n1,2001,5\n");
  knCalcHandler writer(&session);
  knReadData reader(&session, &writer);
  KnString message;
  reader.VerifyDelayRateCalc(message);
  const std::string text = Error(reader, 0);
  EXPECT_EQ(text,
            "  Trendknot cannot process by-groups where two or more independent variable values are equal.  Current "
            "Value: 2000  Previous Value: 2000 (Row = 1, Col = 1)  ");
}

// Regression (issue 18): with the decimal comma every standard error such as
// "0,5" was refused as not numeric.
TEST_F(knReadDataVerifyTest, Issue18DecimalCommaStandardErrorsAreNumbers) {
  knSession& session = MakeSession("s.csv", "1;2000;1,5;0,5\n1;2001;2,5;0,25\n",
                                   {{knSession::KV_INDEPENDENT, 2}, {knSession::KV_DEPENDENT, 3},
                                    {knSession::KV_STANDARD_ERROR, 4}},
                                   {1}, knSession::DELIM_SEMICOLON);
  session.SetInt(knSession::NV_DECIMAL_SEPARATOR, 1);
  session.SetInt(knSession::NV_THOUSANDS_SEPARATOR, 0);
  session.SetInt(knSession::NV_DEPVAR_TYPE, knSession::DV_OTHER);
  session.SetInt(knSession::NV_HETEROSCEDASTICITY, knSession::HETER_STANDARD_ERROR);
  session.SetInt(knSession::NV_MAX_KNOTS, 0);
  session.SetInt(knSession::NV_MIN_OBS_END, 0);
  session.SetInt(knSession::NV_MIN_OBS_BETWEEN, 0);
  knCalcHandler writer(&session);
  knReadData reader(&session, &writer);
  KnString message;
  EXPECT_TRUE(reader.VerifyDelayRateCalc(message)) << Error(reader, 0);
  EXPECT_TRUE(reader.IsCohortIncluded(0));
}

TEST_F(knReadDataVerifyTest, BlankLinesAndShortLines) {
  knSession& session = CountSession("1,2000,5\n\n1,2001,5\n,,\n2,2000,5\n");
  knCalcHandler writer(&session);
  knReadData reader(&session, &writer);
  KnString message;
  reader.VerifyDelayRateCalc(message);
  ASSERT_EQ(reader.GetNumCohorts(), 2);
  EXPECT_EQ(reader.GetCohortLineCount(0), 4);  // blank lines inside the by-group count
  ASSERT_EQ(reader.GetAllGeneralErrors().GetNumElements(), 1u);
  EXPECT_EQ(std::string(reader.GetAllGeneralErrors()[0][1].GetCString()), "2 blank lines were skipped");
  reader.ResetDataFile();
  int32_t index = 0;
  reader.ReadData(index);
  EXPECT_EQ(reader.GetCohortRecords().GetNumElements(), 2u);
  reader.ReadData(index);
  EXPECT_EQ(reader.GetCohortRecords().GetNumElements(), 1u);

  writer.SetRequiredColumnCount(4);
  try {
    reader.VerifyDelayRateCalc(message);
    FAIL();
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Too few data columns in Input Data File.");
  }
}

// Damaged input never crashes: truncated, binary, empty.
TEST_F(knReadDataVerifyTest, DamagedInputDoesNotCrash) {
  const std::string binary("\x00\xff\x01,\x80\x90\n\x7f\x00,,\xc3\n", 13);
  for (const std::string& text : {std::string("1,2000,5\n1,20"), binary, std::string()}) {
    knSession& session = CountSession("1,2000,5\n");
    tktest::WriteFileBytes(path_, text);
    knCalcHandler writer(&session);
    knReadData reader(&session, &writer);
    KnString message;
    try {
      reader.VerifyDelayRateCalc(message);
      reader.ResetDataFile();
      int32_t index = 0;
      for (int i = 0; i <= reader.GetNumCohorts(); ++i) reader.ReadData(index);
    } catch (const KnException& e) {
      EXPECT_NE(std::string(e.GetErrorMessage()), "");
    }
  }
}

// Hostile inputs, each with its one designed outcome (run under the
// sanitizers too): a whole-file problem raises a clear error, a problem of
// one cohort's data excludes that cohort with an error text, and a line of
// delimiters only is a skipped blank line.
TEST_F(knReadDataVerifyTest, HostileInputGivesItsDesignedErrorOrResult) {
  const std::string good = Years("1", 6) + Years("2", 6);
  std::string cutGzip = tktest::ReadFileBytes(WriteGzip("whole.gz", good + good + good));
  cutGzip.resize(cutGzip.size() / 2);
  const char* const kNoRoomForTheCount =
      "The response variable location ( 3 ) is beyond the end of the vvCohortRecord row length ( 1 ).";
  struct Case {
    const char* name;
    std::string bytes;
    const char* raised = nullptr;  // the start of the error raised; none: the verification ends
    bool verified = false;         // without a raised error: its result,
    std::vector<bool> included = {};                // each cohort's inclusion,
    std::vector<const char*> errorParts = {};       // a part of each cohort's error text ("" none)
    int blankLines = 0;                             // the blank lines reported
  };
  const std::vector<Case> cases = {
      // The damaged stream: the file's read error.
      {"cut.gz", cutGzip, "Error reading file '"},
      // NUL bytes end the year and the count of their records: the by-group
      // is excluded.
      {"nul.csv", std::string("1,2000,5\n1,20\0\0" "01,5\n1,2002,\0\n", 29), nullptr, false, {false},
       {"  Trendknot cannot process records with missing dependent variable values."}},
      // A count of four million digits overflows: no number, so the cohort
      // is excluded (an infinite count would fit nothing).
      {"huge.csv", "1,2000," + std::string(4000000, '7') + "\n1,2001,5\n", nullptr, false, {false},
       {"  Trendknot encountered a dependent variable value that does not match the expected format"}},
      // A line of a million commas is blank: both cohorts are analysed.
      {"commas.csv", std::string(1000000, ',') + "\n" + good, nullptr, true, {true, true}, {"", ""}, 1},
      // A million empty fields after the count are ignored; the record's
      // year then repeats in the next one.
      {"fields.csv", "1,2000,5" + std::string(1000000, ',') + "\n" + good, nullptr, false, {false, true},
       {"  Trendknot cannot process by-groups where two or more independent variable values are equal.", ""}},
      // A line of quotes and a line of one long word are records of one
      // field, a by-group of their own without room for the count.
      {"quotes.csv", "1,2000,5\n" + std::string(100001, '"') + "\n1,2001,5\n", kNoRoomForTheCount},
      {"longline.csv", std::string(3000000, 'x') + "\n", kNoRoomForTheCount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    knSession& session = CountSession("1,2000,5\n");
    const std::string path = PathOf(c.name);
    tktest::WriteFileBytes(path, c.bytes);
    session.SetString(knSession::SV_INPUT_FILE, path.c_str());
    knCalcHandler writer(&session);
    knReadData reader(&session, &writer);
    KnString message;
    try {
      EXPECT_EQ(reader.VerifyDelayRateCalc(message), c.verified);
      EXPECT_EQ(c.raised, nullptr) << "no error raised";
      ASSERT_EQ(reader.GetNumCohorts(), static_cast<int>(c.included.size()));
      for (int i = 0; i < reader.GetNumCohorts(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reader.IsCohortIncluded(i), c.included[static_cast<size_t>(i)]);
        const std::string part = c.errorParts[static_cast<size_t>(i)];
        if (part.empty())
          EXPECT_EQ(Error(reader, i), "");
        else
          EXPECT_NE(Error(reader, i).find(part), std::string::npos) << Error(reader, i);
      }
      if (c.blankLines > 0) {
        ASSERT_EQ(reader.GetAllGeneralErrors().GetNumElements(), 1u);
        EXPECT_EQ(std::string(reader.GetAllGeneralErrors()[0][1].GetCString()),
                  std::to_string(c.blankLines) + " blank lines were skipped");
      } else {
        EXPECT_EQ(reader.GetAllGeneralErrors().GetNumElements(), 0u);
      }
      // The run reads every verified cohort again.
      reader.ResetDataFile();
      int32_t index = 0;
      for (int i = 0; i < reader.GetNumCohorts(); ++i) {
        reader.ReadData(index);
        EXPECT_GT(reader.GetCohortRecords().GetNumElements(), 0u) << i;
      }
    } catch (const KnException& e) {
      ASSERT_NE(c.raised, nullptr) << "raised: " << e.GetErrorMessage();
      EXPECT_EQ(std::string(e.GetErrorMessage()).rfind(c.raised, 0), 0u) << e.GetErrorMessage();
    }
  }
}

TEST_F(knReadDataVerifyTest, GzipInputVerifiesAndRereadsLikeThePlainFile) {
  const std::string text = Years("1", 4) + Years("2", 4);
  knSession& session = CountSession(text);
  session.SetInt(knSession::NV_DELAY_MODE, knSession::DELAY_AND_NON_DELAY);
  session.SetInt(knSession::NV_DELAY_DATA, 1);
  session.SetKNVarPosition(knSession::KV_DELAY, 3);
  session.SetKNVarPosition(knSession::KV_DELAY_COUNT, 3);
  session.AddByVarDelay();
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  session.SetString(knSession::SV_INPUT_FILE, WriteGzip("v.gz", crlf).c_str());
  knCalcHandler writer(&session);
  knReadData reader(&session, &writer);
  KnString message;
  EXPECT_TRUE(reader.VerifyDelayRateCalc(message));
  ASSERT_EQ(reader.GetNumCohorts(), 4);
  reader.ResetDataFile();
  int32_t index = 0;
  for (int i = 0; i < 4; ++i) {
    reader.ReadData(index);
    ASSERT_EQ(reader.GetCohortRecords().GetNumElements(), 4u);
    EXPECT_EQ(std::string(reader.GetCohortRecords()[3][2].GetCString()), "5");
    EXPECT_EQ(std::string(reader.GetCohortRecords()[0][0].GetCString()), i < 2 ? "1" : "2");
  }
}

// Age-adjusted rates calculated from counts, populations and standard
// populations, with standard-error weights: the data hold no standard-error
// column, so the computed standard errors are checked. Group 1 has a zero
// count in one age group only (its rate and standard error are positive);
// group 2 has a year whose counts are all zero, so its rate and standard
// error are 0: a weight the fit cannot take (linear model), or the zero
// rate of a log-linear model.
TEST_F(knReadDataVerifyTest, CalculatedStandardErrorsAreVerifiedAsComputed) {
  std::string text;
  for (int group = 1; group <= 2; ++group) {
    for (int year = 2000; year < 2006; ++year) {
      for (int age = 0; age < 2; ++age) {
        int count = 5 + year % 3 + 4 * age;
        if (group == 1 && year == 2002 && age == 0) count = 0;
        if (group == 2 && year == 2003) count = 0;
        text += std::to_string(group) + "," + std::to_string(year) + "," + std::to_string(age) + "," +
                std::to_string(count) + ",1000," + (age == 0 ? "3" : "1") + "\n";
      }
    }
  }
  struct Case {
    bool logModel;
    const char* error;
  };
  const Case cases[] = {
      {false,
       "  Trendknot cannot process records with weight variable <= 0.  Trendknot will not analyze by-groups that "
       "have this error. (Row = 19, Col = 7)  "},
      {true,
       "  The calculated age-adjusted rate is zero.  Trendknot cannot process records with dependent variable = 0.  "
       "Trendknot will not analyze by-groups that have this error. (Row = 7)  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logModel ? "log-linear" : "linear");
    knSession& session = MakeSession("aa.csv", text,
                                     {{knSession::KV_INDEPENDENT, 2}, {knSession::KV_ADJUSTMENT, 3},
                                      {knSession::KV_COUNT, 4}, {knSession::KV_DEPENDENT, 4},
                                      {knSession::KV_POPULATION, 5}, {knSession::KV_STANDARD_POPULATION, 6}},
                                     {1});
    session.SetBool(knSession::NV_DEPVAR_CALCULATED, true);
    session.SetInt(knSession::NV_DEPVAR_TYPE, knSession::DV_AGE_ADJUSTED_RATE);
    session.SetInt(knSession::NV_HETEROSCEDASTICITY, knSession::HETER_STANDARD_ERROR);
    session.SetInt(knSession::NV_RATES_PER_N, 100000);
    session.SetBool(knSession::NV_LOG_MODEL, c.logModel);
    session.SetInt(knSession::NV_MAX_KNOTS, 0);
    session.SetInt(knSession::NV_MIN_OBS_END, 0);
    session.SetInt(knSession::NV_MIN_OBS_BETWEEN, 0);
    knCalcHandler writer(&session);
    knReadData reader(&session, &writer);
    KnString message;
    EXPECT_FALSE(reader.VerifyDelayRateCalc(message));
    ASSERT_EQ(reader.GetNumCohorts(), 2);
    EXPECT_TRUE(reader.IsCohortIncluded(0));
    EXPECT_EQ(Error(reader, 0), "");
    EXPECT_FALSE(reader.IsCohortIncluded(1));
    EXPECT_EQ(Error(reader, 1), c.error);
  }
}

// Pairwise comparison: outer by-variable (column 1), inner (column 2), year,
// count; the given inner values under each outer value.
class knReadDataVerifyPairsTest : public knReadDataVerifyTest {
 protected:
  knSession& PairSession(const std::vector<std::vector<int>>& inner) {
    std::string text;
    for (size_t o = 0; o < inner.size(); ++o)
      for (int v : inner[o])
        for (int t = 0; t < 4; ++t)
          text += std::to_string(o + 1) + "," + std::to_string(v) + "," + std::to_string(2000 + t) + ",5\n";
    knSession& s = MakeSession("pw.csv", text,
                               {{knSession::KV_INDEPENDENT, 3}, {knSession::KV_DEPENDENT, 4},
                                {knSession::KV_COUNT, 4}},
                               {1, 2});
    s.SetInt(knSession::NV_DEPVAR_TYPE, knSession::DV_COUNT);
    s.SetInt(knSession::NV_HETEROSCEDASTICITY, knSession::HETER_POISSON);
    s.SetInt(knSession::NV_MAX_KNOTS, 0);
    s.SetInt(knSession::NV_MIN_OBS_END, 0);
    s.SetInt(knSession::NV_MIN_OBS_BETWEEN, 0);
    s.SetInt(knSession::NV_ADVANCED_ANALYSIS, 1);
    return s;
  }
};

// The writer receives the comparison pairs of every block and the last
// by-variable's category count, which the output file stores (a count of 0
// left the run without comparisons and its file unreadable).
TEST_F(knReadDataVerifyPairsTest, ThePairsOfEveryBlockReachTheWriterBeforeTheRun) {
  knSession& s = PairSession({{1, 2, 3}, {1, 2, 3}});
  knCalcHandler writer(&s);
  knReadData reader(&s, &writer);
  KnString message;
  EXPECT_TRUE(reader.VerifyDelayRateCalc(message));
  EXPECT_EQ(writer.GetLastNumByVarCats(), 3);
  const knCombos& combos = writer.GetCombos();
  ASSERT_EQ(combos.GetNumComparisons(), 6);
  const int pairs[6][2] = {{0, 1}, {0, 2}, {1, 2}, {3, 4}, {3, 5}, {4, 5}};
  for (int c = 0; c < 6; ++c) {
    SCOPED_TRACE(c);
    const KnVector<int32_t> pair = combos.GetComparison(c);
    EXPECT_EQ(pair[0], pairs[c][0]);
    EXPECT_EQ(pair[1], pairs[c][1]);
  }
}

// Blocks of different lengths would pair a cohort with one of another outer
// value.
TEST_F(knReadDataVerifyPairsTest, InnerCategoriesThatDifferBetweenBlocksAreRefused) {
  knSession& s = PairSession({{1, 2, 3}, {1, 2}});
  knCalcHandler writer(&s);
  knReadData reader(&s, &writer);
  KnString message;
  try {
    reader.VerifyDelayRateCalc(message);
    ADD_FAILURE() << "no error";
  } catch (const KnException& e) {
    EXPECT_NE(std::string(e.GetErrorMessage())
                  .find("the first combination has 3 categories, the one beginning with cohort 4 has 2."),
              std::string::npos)
        << e.GetErrorMessage();
  }
}


// The whole-file check reports the share of the file read and stops at a
// cancel: plain and gzip input, on the reader and through the handler.
class RecordingTracker : public knProgressTracker {
 public:
  explicit RecordingTracker(int cancelAt) : cancelAt_(cancelAt) {}
  void SetPosition(int32_t position) override {
    knProgressTracker::SetPosition(position);
    positions.push_back(position);
    if (cancelAt_ >= 0 && position >= cancelAt_) SetIsCancelled(true);
  }
  std::vector<int32_t> positions;

 private:
  int cancelAt_;
};

TEST_F(knReadDataVerifyTest, TheWholeFileCheckShowsItsProgressAndStopsAtACancel) {
  std::string text;
  for (int g = 1; g <= 300; ++g) text += Years(std::to_string(g).c_str(), 20);
  for (const bool gzip : {false, true}) {
    SCOPED_TRACE(gzip ? "gzip" : "plain");
    knSession& session = CountSession(text);
    if (gzip) session.SetString(knSession::SV_INPUT_FILE, WriteGzip("v.gz", text).c_str());
    knCalcHandler writer(&session);
    knReadData reader(&session, &writer);
    KnString message;

    RecordingTracker whole(-1);
    EXPECT_TRUE(reader.VerifyDelayRateCalc(message, &whole));
    EXPECT_FALSE(reader.GetVerifyCancelled());
    EXPECT_EQ(reader.GetNumCohorts(), 300);
    ASSERT_FALSE(whole.positions.empty());
    EXPECT_EQ(whole.positions.back(), 100);
    for (size_t i = 1; i < whole.positions.size(); ++i) EXPECT_LE(whole.positions[i - 1], whole.positions[i]);

    if (!gzip) {
      // A plain file's bar moves through the middle (a small gzip file is
      // read by zlib in one piece).
      EXPECT_TRUE(std::any_of(whole.positions.begin(), whole.positions.end(),
                              [](int32_t p) { return p > 20 && p < 80; }));
      RecordingTracker half(50);
      EXPECT_FALSE(reader.VerifyDelayRateCalc(message, &half));
      EXPECT_TRUE(reader.GetVerifyCancelled());
      EXPECT_GT(reader.GetNumCohorts(), 0);
      EXPECT_LT(reader.GetNumCohorts(), 300);
    }

    // A cancel before the first line: the handler reports the cancelled job.
    RecordingTracker atOnce(0);
    knCalculationHandler handler(&session);
    EXPECT_FALSE(handler.Verify(true, &atOnce));
    EXPECT_TRUE(handler.GetIsJobCanceled());

    // The reader checks the whole file again afterwards.
    EXPECT_TRUE(reader.VerifyDelayRateCalc(message));
    EXPECT_EQ(reader.GetNumCohorts(), 300);
  }
}

}  // namespace
