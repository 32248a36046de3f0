#include <gtest/gtest.h>

#include <string>

#include "InputFixture.h"
#include "core/KnFormat.h"
#include "input/knReadData.h"

namespace {

class knReadDataInputFileTest : public tkinput::InputTest {
 protected:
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
  for (auto [n, knots] : {std::pair{20, 3}, std::pair{37, 7}, std::pair{6, 0}, std::pair{7, 1}, std::pair{36, 6}}) {
    SCOPED_TRACE(n);
    KnString message;
    EXPECT_TRUE(Check(Years("1", n) + Years("2", n), message)) << message.GetCString();
    EXPECT_EQ(session_->GetInt(knSession::NV_MAX_KNOTS), knots);
  }
  // The formats built from the data.
  KnString whole;
  session_->GetKNVar(knSession::KV_INDEPENDENT).GetFormat()->GetWholeFormat(whole);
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
  EXPECT_FALSE(reader.VerifyInputFile(&session, message, nullptr));
  const std::string text = message.GetCString();
  EXPECT_NE(text.find("the same number of adjustment variable categories"), std::string::npos) << text;
  EXPECT_NE(text.find("Expecting value:  0"), std::string::npos) << text;
}

}  // namespace
