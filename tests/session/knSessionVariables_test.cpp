// knSession: variables, roles, by-variables, cohort choices, excluded points
// and the scans of the input file.

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "core/KnException.h"
#include "core/KnFormat.h"
#include "core/KnStringTokenizer.h"
#include "session/knSession.h"
#include "session/knSessionTools.h"
#include "support/KnMessageOf.h"
#include "support/TkTestSupport.h"

namespace {

using tktest::MessageOf;

template <class F>
KnException::Level LevelOf(F f) {
  // Runs the callable and hands back the level of the KnException it raises. Exceptions of another
  // type pass through and fail the test.
  try {
    f();
  } catch (const KnException& e) {
    return e.GetLevel();
  }
  // Marks that nothing was raised, so a test expecting Notify does not pass by default.
  return static_cast<KnException::Level>(-1);
}

class knSessionVariables : public tktest::TempDir {
 protected:
  // A session whose variables are the comma-separated headings.
  knSession WithColumns(const std::string& headings, bool hasHeadings = true) {
    // Each call writes the same file name, so a second session in one test replaces the file of
    // the first. The session returned has already read its variables and does not need the
    // headings again to list them.
    const std::string path = PathOf("columns.csv");
    tktest::WriteFileBytes(path, headings + "\n");
    knSession s;
    s.SetString(knSession::SV_INPUT_FILE, path.c_str());
    s.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_COMMA);
    s.SetBool(knSession::NV_HAS_COLUMN_HEADERS, hasHeadings);
    // The scan reads the path, the delimiter and the heading flag from the session, so these have
    // to be set before it.
    s.CreateVariblesFromDataFile();
    return s;
  }

  void WriteGz(const std::string& path, const std::string& text) {
    gzFile file = gzopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(gzwrite(file, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
    // Closing completes the gzip stream; the sessions below open the file right after this helper
    // returns.
    gzclose(file);
  }

  // Lines "<cohort>,<year>,1.0" for each cohort size, the years restarting.
  static std::string CohortLines(const std::vector<int>& sizes) {
    std::string text;
    for (size_t c = 0; c < sizes.size(); ++c) {
      for (int i = 0; i < sizes[c]; ++i) text += std::to_string(c) + "," + std::to_string(2000 + i) + ",1.0\n";
    }
    return text;
  }
};

TEST_F(knSessionVariables, VariablesFromTheHeadingLineOrNumbered) {
  const std::string path = PathOf("data.csv");
  // An empty line and a line of blanks come before the headings and must be skipped. The last
  // heading loses its outer quotes but keeps the doubled inner ones, and the carriage return must
  // not end up in its name.
  tktest::WriteFileBytes(path, "\n   \nYear,Rate,SE,\"Rate \"\"x\"\"\"\r\n2000,1,2,3\n");
  for (bool headings : {true, false}) {
    SCOPED_TRACE(headings);
    knSession s;
    s.SetString(knSession::SV_INPUT_FILE, path.c_str());
    s.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_COMMA);
    s.SetBool(knSession::NV_HAS_COLUMN_HEADERS, headings);
    s.CreateVariblesFromDataFile();
    ASSERT_EQ(s.GetNumVars(), 4);
    const char* expected[] = {"Year", "Rate", "SE", "Rate \"\"x\"\""};
    for (int16_t i = 0; i < 4; ++i) {
      // Positions count from 1 while GetVar counts from 0. Roles use positions, so mixing the two
      // picks the neighbouring variable.
      EXPECT_EQ(s.GetVar(i).GetPosition(), i + 1);
      if (headings) {
        EXPECT_STREQ(s.GetVar(i).GetName(), expected[i]);
      } else {
        // Without headings the same line still supplies the number of fields, but its texts are
        // not used as names.
        EXPECT_EQ(std::string(s.GetVar(i).GetName()), "Column " + std::to_string(i + 1));
      }
    }
  }
}

TEST_F(knSessionVariables, HeadingFieldsAreTheTokenizersFields) {
  // The heading line is split once; each name is the tokenizer's field.
  const char* lines[] = {"A,B", "  A, B ,,C", ",", "A,", "One", " ,x", "x,\"q\", y"};
  // The lines cover empty fields at the start, in the middle and at the end, blanks around names,
  // and a quoted name. Expected names come from the tokenizer, so both must agree on how such
  // fields are cut.
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    knSession s = WithColumns(line);
    KnStringTokenizer tokens(line, ",");
    ASSERT_EQ(static_cast<uint32_t>(s.GetNumVars()), tokens.GetNumTokens());
    for (int16_t i = 0; i < s.GetNumVars(); ++i) {
      KnString name = tokens.GetToken(i);
      // The length check keeps a lone quote from counting as both opening and closing quote, which
      // would ask for a substring of length -1.
      if (name.GetLength() >= 2 && name.BeginsWith("\"") && name.EndsWith('"'))
        name = name.GetSubstring(1, static_cast<int32_t>(name.GetLength()) - 2);
      EXPECT_STREQ(s.GetVar(i).GetName(), name.GetCString()) << i;
    }
  }
}

TEST_F(knSessionVariables, LongHeadingLinesAreSplitOnce) {
  // 20,001 fields, and 1,000,001 from a gzip file of about 1 KB: each read in
  // one pass over the line (by index the second took minutes).
  knSession wide = WithColumns(std::string(20000, ','));
  // 20000 commas part 20001 fields, and the empty ones count as variables too.
  ASSERT_EQ(wide.GetNumVars(), 20001);
  EXPECT_EQ(wide.GetVar(20000).GetPosition(), 20001);
  const std::string path = PathOf("commas.csv.gz");
  WriteGz(path, std::string(1000000, ',') + "\n");
  knSession s;
  s.SetString(knSession::SV_INPUT_FILE, path.c_str());
  s.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_COMMA);
  s.SetBool(knSession::NV_HAS_COLUMN_HEADERS, false);
  s.CreateVariblesFromDataFile();
  // The count lies far above the 16-bit range, so the number of variables has to be kept in a
  // wider type.
  EXPECT_EQ(s.GetNumVars(), 1000001);
}

TEST_F(knSessionVariables, SpreadsheetInputNeedsItsTemporaryTextCopy) {
  knSession s;
  // The ending alone makes the session look for a text copy; the workbook need not exist for this
  // test.
  s.SetString(knSession::SV_INPUT_FILE, "/data/book.xlsx");
  EXPECT_EQ(MessageOf([&] { s.CreateVariblesFromDataFile(); }), "Temporary input file does not exist.");
  // The estimate reads the same input as the variable scan and so has the same precondition.
  EXPECT_EQ(MessageOf([&] { s.GetEstimatedMaxKNsFromData(); }), "Temporary input file does not exist.");
  const std::string copy = PathOf("copy.txt");
  tktest::WriteFileBytes(copy, "A\tB\n");
  s.SetTempInputFileName(copy.c_str());
  // The earlier failures leave the session usable: once the copy is named, the same call works.
  // The copy is tab-separated and no delimiter was set here, yet two variables come out.
  s.CreateVariblesFromDataFile();
  EXPECT_EQ(s.GetNumVars(), 2);
}

TEST_F(knSessionVariables, MissingInputFileIsReportedByName) {
  knSession s;
  const std::string path = PathOf("absent.csv");
  s.SetString(knSession::SV_INPUT_FILE, path.c_str());
  // Just the path is looked for, so the wording around it may change freely.
  EXPECT_NE(MessageOf([&] { s.CreateVariblesFromDataFile(); }).find(path), std::string::npos);
}

TEST_F(knSessionVariables, RolesAddressVariablesByPosition) {
  knSession s = WithColumns("a,b,c,d,e");
  // A role that was not assigned has no variable behind it, and asking for one raises instead of
  // returning some default.
  EXPECT_EQ(MessageOf([&] { s.GetKNVar(knSession::KV_INDEPENDENT); }), "KN variable 0 not yet defined.");
  // Position 3 is the third heading, c, which GetVar reaches with index 2.
  s.SetKNVarPosition(knSession::KV_INDEPENDENT, 3);
  EXPECT_STREQ(s.GetKNVar(knSession::KV_INDEPENDENT).GetName(), "c");
  EXPECT_EQ(s.GetKNVarPosition(knSession::KV_INDEPENDENT), 3);
  // Valid positions run from 1 to 5, so 0 and 6 are the nearest values on either side. A refused
  // call must not store the position.
  EXPECT_EQ(MessageOf([&] { s.SetKNVarPosition(knSession::KV_DEPENDENT, 0); }),
            "0 is out of bounds in vector of size 5.");
  EXPECT_EQ(MessageOf([&] { s.SetKNVarPosition(knSession::KV_DEPENDENT, 6); }),
            "6 is out of bounds in vector of size 5.");
  s.SetKNVarName(knSession::KV_INDEPENDENT, "Year");
  // Renaming through a role changes the variable in the session's list, not a copy kept by the
  // role.
  EXPECT_STREQ(s.GetVar(2).GetName(), "Year");
  // No position was given to this role, so it is still 0, and that is the number the message
  // reports.
  EXPECT_EQ(MessageOf([&] { s.SetKNVarName(knSession::KV_COUNT, "x"); }), "0 is out of bounds in vector of size 5.");
  EXPECT_EQ(MessageOf([&] { s.GetVar(5); }), "Variable 5 does not exist.");
  // Role numbers end at 11 in a fresh session, so 12 is one past the last.
  EXPECT_EQ(MessageOf([&] { s.GetKNVar(12); }), "KN variable 12 not yet defined.");
}

TEST_F(knSessionVariables, ByVariablesAreAddedOnceAndOnlyWhenTheyMatch) {
  knSession s = WithColumns("Year,Sex,Race,Rate");
  // A copy is passed on purpose: the by-variable is matched to the session's list by content, not
  // by being the same object.
  s.AddByVar(knVariable(s.GetVar(1)));
  ASSERT_EQ(s.GetNumByVars(), 1);
  EXPECT_STREQ(s.GetByVar(0).GetName(), "Sex");
  EXPECT_EQ(MessageOf([&] { s.AddByVar(s.GetVar(1)); }), "New Variable \"Sex\" is already a by variable.");
  // The level is part of the contract here: Notify tells the caller how serious the refusal is,
  // apart from the text.
  EXPECT_EQ(LevelOf([&] { s.AddByVar(s.GetVar(1)); }), KnException::Notify);
  KnFormat format;
  format.AddLine("1", "White", -1);
  // Name and position agree with the session's Race, but the session's variable has no format. The
  // format takes part in the match, so the addition is refused.
  knVariable different("Race", 3, &format);
  EXPECT_EQ(MessageOf([&] { s.AddByVar(different); }),
            "Attempt to add a variable that does not already exist in the session.");
  EXPECT_EQ(LevelOf([&] { s.AddByVar(different); }), KnException::Notify);
  // With a null format the same name and position now match the existing variable.
  s.AddByVar("Race", 3, nullptr);
  ASSERT_EQ(s.GetNumByVars(), 2);
  EXPECT_EQ(MessageOf([&] { s.GetByVar(2); }), "Attempt to access By-variable 2 of 2.");

  // Removing the first entry moves Race down to index 0. The session's own list is not touched and
  // keeps its four variables.
  s.DeleteByVar(0);
  ASSERT_EQ(s.GetNumByVars(), 1);
  EXPECT_STREQ(s.GetByVar(0).GetName(), "Race");
  EXPECT_EQ(s.GetNumVars(), 4);
  EXPECT_EQ(MessageOf([&] { s.DeleteByVar(1); }),
            "The By-Variable you are trying to delete 1 does not exist.  The number of By-Variables is 1");
}

TEST_F(knSessionVariables, JumpByVariableLinesFollowTheJumpModel) {
  // Models 3 to 6 differ in which labels the added variable gets. Model 0 adds the variable with
  // no labels, while models 1 and 2 add nothing at all, so an empty label list does not tell these
  // two outcomes apart.
  const struct {
    int32_t model;
    std::vector<std::string> labels;
    bool added;
  } cases[] = {
      {6, {"Jump", "Comparability", "Standard"}, true},
      {5, {"Comparability", "Standard"}, true},
      {4, {"Jump", "Standard"}, true},
      {3, {"Jump", "Comparability"}, true},
      {1, {}, false},
      {2, {}, false},
      {0, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    knSession s = WithColumns("Year,Rate");
    s.SetInt(knSession::NV_JUMP_CR_MODEL, c.model);
    s.AddByVarJump();
    if (!c.added) {
      EXPECT_EQ(s.GetNumVars(), 2);
      EXPECT_EQ(s.GetNumByVars(), 0);
      continue;
    }
    ASSERT_EQ(s.GetNumVars(), 3);
    const knVariable& jump = s.GetByVar(0);
    EXPECT_STREQ(jump.GetName(), "Jump, Comparability, Standard");
    // The new variable goes behind Year and Rate, which makes its position 3.
    EXPECT_EQ(jump.GetPosition(), 3);
    // Adding it also lengthens the role list by one: index NUM_ROLES, normally one past the end,
    // now holds the position of the new variable.
    EXPECT_EQ(s.GetKNVarPosition(knSession::NUM_ROLES), 3);
    ASSERT_EQ(jump.GetFormat()->GetNumLines(), static_cast<int32_t>(c.labels.size()));
    for (int32_t i = 0; i < static_cast<int32_t>(c.labels.size()); ++i) {
      KnString label;
      // Values count from 0 and their labels follow in the order of the list, so with model 4
      // value 1 means Standard and not Comparability.
      EXPECT_STREQ(jump.GetLabel(i, label), c.labels[i].c_str());
    }
    // Undoes all three effects together: the variable, the by-variable and the extra role entry.
    // The last check proves the role list is back to indexes 0 to 11; an entry left behind would
    // point at a variable that is gone.
    s.RemoveJumpVariable();
    EXPECT_EQ(s.GetNumVars(), 2);
    EXPECT_EQ(s.GetNumByVars(), 0);
    EXPECT_EQ(MessageOf([&] { s.GetKNVarPosition(knSession::NUM_ROLES); }),
              "Index 12 out of range; vector is from 0 to 11");
  }
}

TEST_F(knSessionVariables, DelayByVariableComesAndGoesWithTheRoleList) {
  knSession s = WithColumns("Year,Rate");
  s.AddByVarDelay();
  // Uses the same extra role entry as the jump variable, with position 3 after the two columns.
  EXPECT_EQ(s.GetKNVarPosition(knSession::NUM_ROLES), 3);
  const knVariable& delay = s.GetByVar(0);
  EXPECT_STREQ(delay.GetName(), "Delay and NonDelay");
  KnString label;
  // Value 0 stands for Delay and value 1 for Non-Delay.
  EXPECT_STREQ(delay.GetLabel(0, label), "Delay");
  EXPECT_STREQ(delay.GetLabel(1, label), "Non-Delay");
  // The by-variable, the variable and the role entry have to go together, as with the jump
  // variable.
  s.RemoveDelayNonDelayVariable();
  EXPECT_EQ(s.GetNumVars(), 2);
  EXPECT_EQ(MessageOf([&] { s.GetKNVarPosition(knSession::NUM_ROLES); }),
            "Index 12 out of range; vector is from 0 to 11");
}

TEST_F(knSessionVariables, FirstCohortEndsWhereTheLastByVariableChanges) {
  const std::string path = PathOf("data.csv");
  // 11 lines of A then B: 11 observations give 1 trendknot, 12 would give 2.
  std::string text = "Group,Year,Rate\n";
  // The empty line after each record must not be counted; otherwise group A would come to 22 lines
  // and an estimate of 4.
  for (int i = 0; i < 11; ++i) text += "A," + std::to_string(2000 + i) + ",1\n\n";
  text += "B,2000,1\nB,2001,1\n";
  tktest::WriteFileBytes(path, text);
  knSession s;
  s.SetString(knSession::SV_INPUT_FILE, path.c_str());
  s.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_COMMA);
  s.SetBool(knSession::NV_HAS_COLUMN_HEADERS, true);
  s.CreateVariblesFromDataFile();
  // The variable scan has already stored an estimate, made over the whole file because no
  // by-variable existed yet: 11 + 2 = 13 lines fall in the step from 12 to 16.
  EXPECT_EQ(s.GetInt(knSession::NV_MAX_KNOTS), 2);  // no by-variable: 13 lines
  s.AddByVar(s.GetVar(0));
  // Now the group column ends the first cohort after 11 lines. The estimate has to be asked for
  // again after by-variables change.
  EXPECT_EQ(s.GetEstimatedMaxKNsFromData(), 1);
}

TEST_F(knSessionVariables, CohortUseFlags) {
  knSession s;
  // While no flags are stored, a cohort counts as used whatever its index, so a caller may ask
  // before the user has chosen anything.
  EXPECT_TRUE(s.GetUserSelectedUseCohort(7));
  EXPECT_EQ(s.GetNumSelectedCohorts(), 0);
  s.PushBackUserSelectedCohortVector(true);
  s.PushBackUserSelectedCohortVector(false);
  s.PushBackUserSelectedCohortVector(true);
  EXPECT_FALSE(s.GetUserSelectedUseCohort(1));
  EXPECT_EQ(s.GetNumSelectedCohorts(), 2);
  EXPECT_EQ(s.GetNumExcludedCohorts(), 1);
  // Once flags exist the index is checked, and 7, which was fine on the empty list, now raises.
  EXPECT_EQ(MessageOf([&] { s.GetUserSelectedUseCohort(7); }),
            "Index out of range.  Requested index = 7.  Vector size = 3");
  KnVector<KnString> labels;
  labels.AddElement("Male");
  labels.AddElement("Female");
  s.SetCohortLabelVector(labels);
  // Replaces the three flags from before with one per label, all set to false. The labels
  // therefore have to be stored first, as they decide the new size.
  s.SetSelectCohortsVector(false);
  EXPECT_EQ(s.GetUserSelectedUseCohortSize(), 2);
  EXPECT_EQ(s.GetNumExcludedCohorts(), 2);
  EXPECT_STREQ(s.GetCohortLabelVectorString(1), "Female");
}

TEST_F(knSessionVariables, EmpiricalQuantileSeedPerCohort) {
  knSession s;
  // The expected values show a starting seed of 10000. Type 1 varies it as (i + 1) x S + i, so
  // cohort 2 gets 3 x 10000 + 2 = 30002. Type 0 uses the same seed for both cohorts tried, and
  // type 2 reports 0.
  const struct {
    int32_t seedType;
    int32_t cohort;
    int32_t expected;
  } cases[] = {{1, 0, 10000}, {1, 1, 20001}, {1, 2, 30002}, {0, 0, 10000}, {0, 2, 10000}, {2, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seedType << "/" << c.cohort);
    s.SetInt(knSession::NV_EMPQ_SEED_TYPE, c.seedType);
    EXPECT_EQ(s.GetEmpiricalQuantileSeedUsed(c.cohort), c.expected);
  }
}

// Regression: (i + 1) x S + i overflowed a 32-bit int (undefined) for a
// large seed; it now wraps as 32-bit arithmetic does.
TEST_F(knSessionVariables, VaryingSeedOfALargeSeedWrapsLikeThirtyTwoBitArithmetic) {
  knSession s;
  s.SetInt(knSession::NV_EMPQ_SEED_TYPE, 1);
  s.SetInt(knSession::NV_EMPQ_SEED, 2000000000);
  // Cohort 0 multiplies by one and adds nothing, so it returns the seed itself with no wrap.
  EXPECT_EQ(s.GetEmpiricalQuantileSeedUsed(0), 2000000000);
  // 2 x 2000000000 + 1 = 4000000001 = 2^32 - 294967295.
  EXPECT_EQ(s.GetEmpiricalQuantileSeedUsed(1), -294967295);
}

// The count rule checked against a brute force over every K.
TEST_F(knSessionVariables, MaxTrendknotsForCohortIsTheLargestThatFits) {
  knSession s;
  // The count rule applies when observations vary and the uneven-observation choice is 1; the end
  // of this test shows what other settings give.
  s.SetBool(knSession::NV_VARYING_OBS, true);
  s.SetInt(knSession::NV_UNEVEN_OBS_ACTION, 1);
  s.SetInt(knSession::NV_MAX_KNOTS, 4);
  // Cohort n is given n observations, so in the loops below the cohort index is also its size.
  for (int n = 0; n <= 30; ++n) s.AddCohortNumObservations(n);
  for (int e : {1, 2, 3}) {
    for (int b : {0, 2, 4}) {
      s.SetInt(knSession::NV_MIN_OBS_END, e);
      s.SetInt(knSession::NV_MIN_OBS_BETWEEN, b);
      for (int n = 0; n <= 30; ++n) {
        // No trendknots is the result when not even K = 1 fits, whatever the formula would demand
        // for K = 0.
        int expected = 0;
        for (int k = 1; k <= 4; ++k) {
          if ((k - 1) * b + 2 * e + k <= n) expected = k;
        }
        EXPECT_EQ(s.GetMaxNumberOfTrendknotsForCohort(n), expected) << "n " << n << " e " << e << " b " << b;
      }
    }
  }
  s.SetInt(knSession::NV_MIN_OBS_END, 2);
  s.SetInt(knSession::NV_MIN_OBS_BETWEEN, 2);
  // Two trendknots need 2 + 4 + 2 = 8 observations and three need 4 + 4 + 3 = 11, so ten allow
  // two.
  EXPECT_EQ(s.GetMaxNumberOfTrendknotsForCohort(10), 2);
  // Sizes were stored for cohorts 0 to 30, so 31 is the first index without one.
  EXPECT_EQ(MessageOf([&] { s.GetMaxNumberOfTrendknotsForCohort(31); }), "Index out of bounds.  Cohort Number: 31");

  // Sessions of 4.9 or later with another uneven-observation choice take the
  // estimate of the cohort size.
  s.SetInt(knSession::NV_UNEVEN_OBS_ACTION, 0);
  s.SetVersion("V5.4.0.0");
  // The table estimate takes over here, and the end and between settings play no part; 22
  // observations give 4.
  EXPECT_EQ(s.GetMaxNumberOfTrendknotsForCohort(22), GetEstimatedMaxKNs(22, false));
  s.SetVersion("V4.8.0.0");
  // Older sessions return the maximum of 4 stored in the session.
  EXPECT_EQ(s.GetMaxNumberOfTrendknotsForCohort(22), 4);
  s.SetBool(knSession::NV_VARYING_OBS, false);
  // With observations that do not vary the cohort's own size is not consulted: three observations
  // would not carry four trendknots, yet the stored maximum comes back.
  EXPECT_EQ(s.GetMaxNumberOfTrendknotsForCohort(3), 4);
}

// Regression: a cohort too small for any trendknot gave a negative count.
TEST_F(knSessionVariables, MaxTrendknotsForCohortNeverGoesBelowZero) {
  knSession s;
  s.SetBool(knSession::NV_VARYING_OBS, true);
  s.SetInt(knSession::NV_UNEVEN_OBS_ACTION, 1);
  s.SetInt(knSession::NV_MIN_OBS_END, 3);
  s.SetInt(knSession::NV_MIN_OBS_BETWEEN, 0);
  s.AddCohortNumObservations(1);  // K = 0 still "needs" 2E - B = 6
  // One trendknot already needs 0 + 6 + 1 = 7 observations and the cohort has one, so the search
  // runs out and the result stops at 0.
  EXPECT_EQ(s.GetMaxNumberOfTrendknotsForCohort(0), 0);
  s.SetBool(knSession::NV_VARYING_OBS, false);
  // A negative maximum is raised to 0 as well, on the path that does not look at cohort sizes.
  s.SetInt(knSession::NV_MAX_KNOTS, -2);
  EXPECT_EQ(s.GetMaxNumberOfTrendknotsForCohort(0), 0);
}

TEST_F(knSessionVariables, ExcludedPointsMatchAsNumbers) {
  knSession s;
  EXPECT_FALSE(s.GetPointIsExcluded("1999"));
  ExcludedDataPointValue point;
  point.xValue = "1999";
  KnVector<ExcludedDataPointValue> group;
  group.AddElement(point);
  s.AddExcludedDataPointValueVector(group);
  // The texts differ but both read as 1999, so the way a year is written in the data file does not
  // decide whether it is excluded.
  EXPECT_TRUE(s.GetPointIsExcluded("1999.0"));
  EXPECT_FALSE(s.GetPointIsExcluded("2000"));
  s.PushBackExcludedDataPoint("2003");
  KnString x;
  // Index 0 gives 2003 although 1999 was excluded earlier, so these points are kept in a list
  // apart from the excluded groups.
  EXPECT_STREQ(s.GetExcludedDataPoint(x, 0), "2003");
  EXPECT_EQ(MessageOf([&] { s.GetExcludedDataPoint(1); }), "Index out of bounds in GetExcludedDataPoint()");
  // A new session has no adjustment formats, so even index 0 is out of range.
  EXPECT_EQ(MessageOf([&] { s.GetAdjustmentFormat(0); }), "iIndex out of range in gvAdjustVarFormats");
}

TEST_F(knSessionVariables, AAPCRangeValuesLeaveOutLinesNotUsed) {
  knSession s = WithColumns("Year,Rate");
  KnFormat format;
  format.AddLine("2000", "2000", -1);
  // The flag is appended to the label, not the value. It marks a format line whose value must not
  // be offered for a range.
  format.AddLine("2001", (std::string("2001") + knSession::DELETE_LINE_FLAG).c_str(), -1);
  format.AddLine("2002", "2002", -1);
  s.GetVar(0).SetFormat(&format);
  // The values come from the format of the variable in the independent role, so that role has to
  // be set before asking.
  s.SetKNVarPosition(knSession::KV_INDEPENDENT, 1);
  KnVector<KnString> values;
  s.GetAAPCRangeValues(&values);
  ASSERT_EQ(values.GetNumElements(), 2u);
  EXPECT_EQ(values[0], "2000");
  EXPECT_EQ(values[1], "2002");
  s.GetVar(0).ClearFormat();
  // Without a format the call adds nothing and also does not clear the vector, so the two values
  // from before remain. A caller that reuses a vector has to empty it first.
  s.GetAAPCRangeValues(&values);
  EXPECT_EQ(values.GetNumElements(), 2u);
}

TEST_F(knSessionVariables, ObservationScanOfAGzipFileGroupsCohortSizes) {
  const std::string path = PathOf("data.txt.gz");
  WriteGz(path, CohortLines({20, 20, 25}));
  for (int knotsBefore : {4, 3}) {
    SCOPED_TRACE(knotsBefore);
    knSession s;
    s.SetString(knSession::SV_INPUT_FILE, path.c_str());
    s.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_COMMA);
    // The heading flag is not set here, and the first cohort still comes to 20, so the first line
    // counts as data.
    s.CreateVariblesFromDataFile();
    s.SetKNVarPosition(knSession::KV_INDEPENDENT, 2);
    // Set after the variable scan, because that scan stores an estimate of its own in the same
    // setting.
    s.SetInt(knSession::NV_MAX_KNOTS, knotsBefore);
    bool varying = false;
    // The scan leaves 4 in the setting both times, but its return value depends on what was there
    // before: true after 4, false after 3. Read the old maximum before the call if it is still
    // needed.
    EXPECT_EQ(s.DetermineMaximumObservations(&varying), knotsBefore == 4);
    EXPECT_TRUE(varying);
    EXPECT_EQ(s.GetMaxObs(), 25);
    EXPECT_EQ(s.GetInt(knSession::NV_MAX_KNOTS), 4);
    // The sizes are kept per cohort in file order, beside the grouped view checked next.
    ASSERT_EQ(s.GetNumObservationCohorts(), 3);
    EXPECT_EQ(s.GetNumObservationsThisCohort(0), 20);
    EXPECT_EQ(s.GetNumObservationsThisCohort(1), 20);
    EXPECT_EQ(s.GetNumObservationsThisCohort(2), 25);
    // Cohorts of equal size share one entry: cohorts 0 and 1 with 20 observations, then cohort 2
    // with 25. The estimate belongs to the group's size, 3 for 20 and 4 for 25.
    const KnVector<NumOfObs> groups = s.GetNumberOfObservationsVector();
    ASSERT_EQ(groups.GetNumElements(), 2u);
    EXPECT_EQ(groups[0].numObs, 20);
    EXPECT_EQ(groups[0].numCohorts, 2);
    ASSERT_EQ(groups[0].cohortIndexes.GetNumElements(), 2u);
    EXPECT_EQ(groups[0].cohortIndexes[0], 0);
    EXPECT_EQ(groups[0].cohortIndexes[1], 1);
    EXPECT_EQ(groups[0].estimatedMaxKNs, 3);
    EXPECT_EQ(groups[1].numObs, 25);
    EXPECT_EQ(groups[1].numCohorts, 1);
    EXPECT_EQ(groups[1].cohortIndexes[0], 2);
    EXPECT_EQ(groups[1].estimatedMaxKNs, 4);
  }
}

TEST_F(knSessionVariables, ObservationScanOfOneCohort) {
  const std::string path = PathOf("data.csv");
  // The heading line ends in CRLF and the data lines in a plain line feed, so both endings occur
  // in one file.
  tktest::WriteFileBytes(path, "G,Year,Rate\r\n" + CohortLines({10}));
  knSession s;
  s.SetString(knSession::SV_INPUT_FILE, path.c_str());
  s.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_COMMA);
  s.SetBool(knSession::NV_HAS_COLUMN_HEADERS, true);
  s.CreateVariblesFromDataFile();
  s.SetKNVarPosition(knSession::KV_INDEPENDENT, 2);
  // Starts as the opposite of the expected answer, so the scan has to write it.
  bool varying = true;
  EXPECT_FALSE(s.DetermineMaximumObservations(&varying));
  EXPECT_FALSE(varying);
  // The heading line is not an observation; counting it would give 11.
  EXPECT_EQ(s.GetMaxObs(), 10);
  EXPECT_EQ(s.GetInt(knSession::NV_MAX_KNOTS), 1);
  const KnVector<NumOfObs> groups = s.GetNumberOfObservationsVector();
  ASSERT_EQ(groups.GetNumElements(), 1u);
  EXPECT_EQ(groups[0].numObs, 10);
  EXPECT_EQ(groups[0].numCohorts, 1);
  EXPECT_EQ(groups[0].estimatedMaxKNs, 1);
}

TEST_F(knSessionVariables, ObservationScanDropsTrendLinesAtEachCohortStart) {
  // Option 56 = 2: the first line and one more of each cohort are dropped.
  const std::string path = PathOf("data.csv");
  tktest::WriteFileBytes(path, CohortLines({12, 9}));
  knSession s;
  s.SetString(knSession::SV_INPUT_FILE, path.c_str());
  s.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_COMMA);
  s.CreateVariblesFromDataFile();
  s.SetKNVarPosition(knSession::KV_INDEPENDENT, 2);
  // The drop is a setting of the session and must be in place before the scan, which stores the
  // reduced sizes.
  s.SetInt(knSession::NV_NUM_TREND_LINES, 2);
  bool varying = false;
  s.DetermineMaximumObservations(&varying);
  ASSERT_EQ(s.GetNumObservationCohorts(), 2);
  // Both cohorts lose two lines: 12 - 2 = 10 here and 9 - 2 = 7 below. Dropping lines at the top
  // of the file alone would leave the second at 9.
  EXPECT_EQ(s.GetNumObservationsThisCohort(0), 10);
  EXPECT_EQ(s.GetNumObservationsThisCohort(1), 7);
}

TEST_F(knSessionVariables, AdjustedRateScanCountsEveryLineOfACohort) {
  // Two cohorts, each 3 years x 2 age groups; a cohort starts again at the
  // first line's year and age group.
  std::string text;
  // A year appears on two neighbouring lines, once per age group, so the year alone cannot tell
  // where a cohort begins.
  for (int cohort = 0; cohort < 2; ++cohort) {
    for (int year = 0; year < 3; ++year) {
      for (int age = 0; age < 2; ++age) text += std::to_string(2000 + year) + "," + std::to_string(age) + ",1\n";
    }
  }
  const std::string path = PathOf("aar.csv");
  tktest::WriteFileBytes(path, text);
  knSession s;
  s.SetString(knSession::SV_INPUT_FILE, path.c_str());
  s.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_COMMA);
  s.CreateVariblesFromDataFile();
  s.SetKNVarPosition(knSession::KV_INDEPENDENT, 1);
  // The scan for adjusted rates compares this column together with the year, so both roles must be
  // set before it runs.
  s.SetKNVarPosition(knSession::KV_ADJUSTMENT, 2);
  bool varying = true;
  EXPECT_FALSE(s.DetermineMaximumObservationsForAAR(&varying));
  EXPECT_FALSE(varying);
  ASSERT_EQ(s.GetNumObservationCohorts(), 2);
  // Three years times two age groups make six lines, and lines are what is counted here, not
  // distinct years.
  EXPECT_EQ(s.GetNumObservationsThisCohort(0), 6);
  EXPECT_EQ(s.GetNumObservationsThisCohort(1), 6);
  // The largest cohort is also measured in lines, so it is 6 and not the 3 years a reader might
  // expect.
  EXPECT_EQ(s.GetMaxObs(), 6);
}

}  // namespace
