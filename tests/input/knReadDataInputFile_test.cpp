/*
 * Runs knReadData over small data files to check the input file verification and the formats built
 * from the data. VerifyInputFile either fills the session, with the maximum number of knots and a
 * format for each variable, or returns false with a message about the structure of the file.
 * CheckForByVarFormats builds only the by-variable formats and lists the variables it could not
 * serve. Both leave their results in the session, so the tests read them back from there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InputFixture.h"
#include "core/KnFormat.h"
#include "input/knReadData.h"
#include "session/knVariable.h"

namespace {

class knReadDataInputFileTest : public tkinput::InputTest {
 protected:
  // The reader is local; what outlives the call is the message and the state of session_, which
  // the tests look at next.
  bool Check(const std::string& text, KnString& message, bool headers = false) {
    knSession& session = MakeSession("f.csv", text, {{knSession::KV_INDEPENDENT, 2}}, {1});
    session.SetBool(knSession::NV_HAS_COLUMN_HEADERS, headers);
    knReadData reader(&session, nullptr);
    return reader.VerifyInputFile(&session, message, nullptr);
  }
  static std::string Years(const char* group, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += std::string(group) + "," + std::to_string(2000 + i) + ",1\n";
    return text;
  }
};

TEST_F(knReadDataInputFileTest, MaxKnotsFromTheFirstByGroup) {
  // The expected knots equal (n - 2) / 5 rounded down: 20 gives 18 / 5 = 3. The pairs 6 and 7, and
  // 36 and 37, lie on both sides of a step, 0 to 1 and 6 to 7.
  for (auto [n, knots] : {std::pair{20, 3}, std::pair{37, 7}, std::pair{6, 0}, std::pair{7, 1}, std::pair{36, 6}}) {
    SCOPED_TRACE(n);
    KnString message;
    // Both by-groups get the same number of years, since unequal groups are refused.
    EXPECT_TRUE(Check(Years("1", n) + Years("2", n), message)) << message.GetCString();
    EXPECT_EQ(session_->GetInt(knSession::NV_MAX_KNOTS), knots);
  }
  // The formats built from the data.
  KnString whole;
  session_->GetKNVar(knSession::KV_INDEPENDENT).GetFormat()->GetWholeFormat(whole);
  // Each line such as 2000=2000 with its line feed is 10 characters, so 20 characters are the
  // first two years.
  EXPECT_EQ(std::string(whole.GetCString()).substr(0, 20), "2000=2000\n2001=2001\n");
  session_->GetByVar(0).GetFormat()->GetWholeFormat(whole);
  EXPECT_EQ(std::string(whole.GetCString()), "1=1\n2=2\n");
}

TEST_F(knReadDataInputFileTest, StructureErrors) {
  struct Case {
    const char* name;
    std::string text;
    bool headers;
    std::string expected;
  };
  // The messages count differently. The data line number starts at 0 after the header, so the
  // second data line is number 1, while cohort numbers start at 1. The whole text is compared,
  // including its mixed line ends.
  const Case cases[] = {
      {"a by-group reappears", Years("1", 3) + Years("2", 3) + Years("1", 3), false,
       "A duplicate by variable combination was found.\r\n  By-Variable 1  value:  1"},
      {"one field more than the header", "g,year,n\n1,2000,1\n1,2001,1,9\n", true,
       "Too few data columns in Input Data File.  The number of fields is 3.  The current data line (line number 1) "
       "only has 4 fields.\r\n  Current data line:  1,2001,1,9"},
      {"unequal by-groups", Years("1", 3) + Years("2", 2), false,
       "The number of observations must be equal for all By-Groups!  The number of observations found in the first "
       "cohort was 3.  The following cohort had 2 observations:  cohort number 2\r  The by-variable combination is:  "
       "2"},
      {"equal years", "1,2000,1\n1,2000,1\n", false,
       "Error in Data File: Trendknot cannot process by-groups where two or more independent variable values are "
       "equal.  Cohort Number:  1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KnString message;
    EXPECT_FALSE(Check(c.text, message, c.headers));
    EXPECT_EQ(std::string(message.GetCString()), c.expected);
  }
}

TEST_F(knReadDataInputFileTest, AgeGroupsInAnotherOrderNameTheExpectedValue) {
  knSession& session = MakeSession("a.csv", "1,2000,0\n1,2000,1\n1,2001,1\n1,2001,0\n",
                                   {{knSession::KV_INDEPENDENT, 2}, {knSession::KV_ADJUSTMENT, 3}}, {1});
  knReadData reader(&session, nullptr);
  KnString message;
  // The first year sets the order of the adjustment values, 0 then 1. The second year starts with
  // 1 where 0 is due, and the message names that 0.
  EXPECT_FALSE(reader.VerifyInputFile(&session, message, nullptr));
  const std::string text = message.GetCString();
  EXPECT_NE(text.find("the same number of adjustment variable categories"), std::string::npos) << text;
  EXPECT_NE(text.find("Expecting value:  0"), std::string::npos) << text;
}

// By-variable formats from the data values: what each column of values
// gives (the whole format and its type, or no format), and the codes and
// labels the run then reads with it.
TEST_F(knReadDataInputFileTest, ByVariablesWithoutFormatsGetOneFromTheirValues) {
  struct Case {
    const char* name;
    std::vector<std::string> values;  // one line each: value,year
    const char* format;               // nullptr: none can be built
    char type;
  };
  const Case cases[] = {
      {"integers in order of first appearance", {"3", "1", "3", "2"}, "3=3\n1=1\n2=2\n", 'I'},
      {"values are trimmed", {" 2", "2 ", "10"}, "2=2\n10=10\n", 'I'},
      {"text values", {"M", "F", "M"}, "M=M\nF=F\n", 'A'},
      {"one text value makes the whole format text", {"1", "X"}, "1=1\nX=X\n", 'A'},
      {"quotes are not part of the value", {"\"Male\"", "Female"}, "Male=Male\nFemale=Female\n", 'A'},
      {"a decimal value", {"1", "1.5"}, nullptr, ' '},
      {"a decimal value among texts", {"M", "2.0"}, nullptr, ' '},
      {"a negative integer, which a line reads as a range", {"1", "-1"}, nullptr, ' '},
      {"two spellings of one code", {"1", "01"}, nullptr, ' '},
      {"an integer beyond 32 bits", {"1", "99999999999"}, nullptr, ' '},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The blank line after the header must not become a value of the by-variable.
    std::string text = "sex,year\n\n";
    for (size_t i = 0; i < c.values.size(); ++i) text += c.values[i] + "," + std::to_string(2000 + i) + "\n";
    knSession& session = MakeSession("b.csv", text, {{knSession::KV_INDEPENDENT, 2}}, {1});
    // Without this the header text would be read as data, and a column of integers would become
    // text.
    session.SetBool(knSession::NV_HAS_COLUMN_HEADERS, true);
    knReadData reader(&session, nullptr);
    KnVector<KnString> failed;
    // Returns false as soon as one by-variable is left without a format, and puts that variable's
    // name into the list.
    const bool built = reader.CheckForByVarFormats(failed);
    EXPECT_EQ(built, c.format != nullptr);
    const knVariable& variable = session.GetByVar(0);
    if (c.format == nullptr) {
      EXPECT_FALSE(variable.HasFormat());
      ASSERT_EQ(failed.GetNumElements(), 1u);
      EXPECT_STREQ(failed[0].GetCString(), variable.GetName());
      continue;
    }
    ASSERT_TRUE(variable.HasFormat());
    EXPECT_EQ(failed.GetNumElements(), 0u);
    EXPECT_EQ(variable.GetFormat()->GetDataType(), c.type);
    KnString whole;
    variable.GetFormat()->GetWholeFormat(whole);
    EXPECT_EQ(std::string(whole.GetCString()), c.format);
    // The run's code of every line leads to the line's own value as label.
    reader.OpenInputFile(true);
    KnString line;
    // ReadLineFromInputFile returns true at the end of the file, hence the negation.
    while (!reader.ReadLineFromInputFile(line, true, nullptr)) {
      knInputRecord record;
      if (!knInputFieldRules(session).SplitLine(line.GetCString(), false, record)) continue;
      KnString label;
      // The code is looked up from the whole record and turned back into a label, so a wrong code
      // shows up as another line's value.
      variable.GetLabel(reader.GetByCodes(record)[0], label, false);
      KnString value = record[0];
      // The format holds trimmed values, so " 2" and "2 " both have the label 2, and the field
      // must be trimmed before the comparison.
      value.TrimLeft();
      value.TrimRight();
      EXPECT_EQ(std::string(label.GetCString()), value.GetCString());
    }
    // No value was new to the format.
    variable.GetFormat()->GetWholeFormat(whole);
    // Looking up codes must leave the format as it was; an added line would mean that a value had
    // not been found.
    EXPECT_EQ(std::string(whole.GetCString()), c.format);
  }
}

// Only the by-variables without a format are given one; one that cannot be
// built leaves the others theirs. The values come from a gzip input too.
TEST_F(knReadDataInputFileTest, FormatsAreBuiltOnlyWhereMissing) {
  const std::string text = "A,1,0.5,2000\nB,1,0.5,2001\n\nB,2,1.5,2002\n";
  knSession& session = MakeSession("g.csv", text, {{knSession::KV_INDEPENDENT, 4}}, {1, 2, 3});
  const std::string gz = WriteGzip("g.csv.gz", text);
  // From here on the session reads the packed copy and no longer the plain file written by
  // MakeSession.
  session.SetString(knSession::SV_INPUT_FILE, gz.c_str());
  KnFormat given;
  given.AddLine("1", "One", -1);
  session.GetByVar(1).SetFormat(&given);
  knReadData reader(&session, nullptr);
  // The argument is the field number counted from 1. The values 0.5, 0.5 and 1.5 give two entries,
  // since repeats and the blank line add none.
  const KnVector<KnString> third = reader.ReadByVarValues(3);
  ASSERT_EQ(third.GetNumElements(), 2u);
  EXPECT_STREQ(third[1].GetCString(), "1.5");
  KnVector<KnString> failed;
  // The decimal values of the third by-variable make the result false, yet the first by-variable
  // has received its format.
  EXPECT_FALSE(reader.CheckForByVarFormats(failed));
  ASSERT_EQ(failed.GetNumElements(), 1u);
  EXPECT_STREQ(failed[0].GetCString(), session.GetByVar(2).GetName());
  KnString whole;
  session.GetByVar(0).GetFormat()->GetWholeFormat(whole);
  EXPECT_STREQ(whole.GetCString(), "A=A\nB=B\n");
  session.GetByVar(1).GetFormat()->GetWholeFormat(whole);
  // The second field also holds a 2, but the given format is kept as it is and gains no line for
  // it.
  EXPECT_STREQ(whole.GetCString(), "1=One\n");
  EXPECT_FALSE(session.GetByVar(2).HasFormat());
}

}  // namespace
