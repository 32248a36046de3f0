/*
 * Checks the verdict and the message text that VerifyCohortData gives for the rows of one cohort.
 * Each test sets the session's dependent variable, variance and model options, builds a manager on
 * that session and hands it rows made in memory by a small helper. The first test compares a whole
 * message, including the row and column it names; the second runs a table of cases and compares
 * only how the message begins.
 */
#include "input/knCohortDataManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InputFixture.h"
#include "session/knSession.h"

namespace {

knInputRecords Rows(const std::vector<std::vector<std::string>>& rows) {
  knInputRecords out;
  for (const auto& row : rows) {
    knInputRecord record;
    for (const std::string& f : row) record.AddElement(KnString(f));
    out.AddElement(record);
  }
  return out;
}

using knCohortDataManagerTest = tkinput::InputTest;

// Row and Col in the message count from 0, while the variable columns given to the session count
// from 1. The record with population 0 is the third one, so Row = 2, and the population in column
// 3 becomes Col = 2.
TEST_F(knCohortDataManagerTest, CrudeRatePopulationZeroNamesRowAndColumn) {
  knSession& session = MakeSession("c.csv", "2000,5,100\n",
                                   {{knSession::KV_INDEPENDENT, 1}, {knSession::KV_COUNT, 2},
                                    {knSession::KV_POPULATION, 3}},
                                   {});
  session.SetInt(knSession::NV_MISSING_CHAR, knSession::MISSING_PERIOD);
  session.SetBool(knSession::NV_DEPVAR_CALCULATED, true);
  session.SetInt(knSession::NV_DEPVAR_TYPE, knSession::DV_CRUDE_RATE);
  session.SetInt(knSession::NV_HETEROSCEDASTICITY, knSession::HETER_POISSON);
  const knInputRecords rows = Rows({{"2000", "5", "100"}, {"2001", "6", "100"}, {"2002", "7", "0"}, {"2003", "1", "1"}});
  for (bool logModel : {false, true}) {
    SCOPED_TRACE(logModel);
    session.SetBool(knSession::NV_LOG_MODEL, logModel);
    knCohortDataManager manager(&session);
    KnString message;
    EXPECT_FALSE(manager.VerifyCohortData(rows, 0, message, 1, false));
    std::string expected =
        "  There was one or more records where the population was zero.  No Crude Rate is calculated when this "
        "occurs. (Row = 2, Col = 2)  ";
    // Under the log model the same record adds a second text, because a rate that was not
    // calculated is also reported as zero although the count is 7. This one names the count column
    // (Col = 1), and it must follow the population text since the whole string is compared.
    if (logModel)
      expected +=
          "  The calculated crude rate is zero.  Trendknot cannot process records with dependent variable = 0.  "
          "Trendknot will not analyze by-groups that have this error. (Row = 2, Col = 1)  ";
    EXPECT_EQ(std::string(message.GetCString()), expected);
  }
}

TEST_F(knCohortDataManagerTest, ChecksByDependentVariable) {
  // Count and rate both map to column 2, so one row layout serves the calculated and the provided
  // dependent variables.
  knSession& session = MakeSession("p.csv", "2000,5,100,1\n",
                                   {{knSession::KV_INDEPENDENT, 1}, {knSession::KV_COUNT, 2},
                                    {knSession::KV_POPULATION, 3}, {knSession::KV_STANDARD_POPULATION, 4},
                                    {knSession::KV_RATE, 2}},
                                   {});
  session.SetInt(knSession::NV_MISSING_CHAR, knSession::MISSING_PERIOD);
  struct Case {
    const char* name;
    bool calculated;
    int type;
    // Goes into NV_HETEROSCEDASTICITY: 0 is constant variance, 1 Poisson and 2 standard error. The
    // same zero count passes with 1 and fails with 2.
    int h;
    // Number of adjustment groups passed to the check. In the last case 18 records over 4 groups
    // leave 2 over, so the cohort is refused before its values matter to the expected text.
    int groups;
    std::vector<std::vector<std::string>> rows;
    bool ok;
    const char* start;  // the message begins with it
  };
  const std::vector<Case> cases = {
      {"proportion numerator above denominator", true, knSession::DV_PROPORTION, 0, 0, {{"2000", "7", "5", "1"}},
       false, "  There was one or more records where the numerator was greater than the denominator."},
      {"proportion 0 of 5 with constant variance", true, knSession::DV_PROPORTION, 0, 0, {{"2000", "0", "5", "1"}},
       true, ""},
      {"zero count with Poisson variance", true, knSession::DV_CRUDE_RATE, 1, 0, {{"2000", "0", "5", "1"}}, true, ""},
      {"zero count with standard-error variance", true, knSession::DV_CRUDE_RATE, 2, 0, {{"2000", "0", "5", "1"}},
       false, "  The standard error cannot be computed when the count is zero."},
      {"provided count missing", false, knSession::DV_COUNT, 1, 0, {{"2000", ".", "5", "1"}}, false,
       "  One or more dependent variable values are missing."},
      {"age-adjusted rows not divisible", true, knSession::DV_AGE_ADJUSTED_RATE, 1, 4,
       std::vector<std::vector<std::string>>(18, {"2000", "1", "5", "1"}), false,
       "  The total number of records for the cohort is not evenly divisible by the number of adjustment variable "
       "groups.    Cohort records (all independent variable categories):  18  Adjustment variable categories:  4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.SetBool(knSession::NV_DEPVAR_CALCULATED, c.calculated);
    session.SetInt(knSession::NV_DEPVAR_TYPE, c.type);
    session.SetInt(knSession::NV_HETEROSCEDASTICITY, c.h);
    knCohortDataManager manager(&session);
    KnString message;
    EXPECT_EQ(manager.VerifyCohortData(Rows(c.rows), c.groups, message, 1, false), c.ok);
    // An empty start matches whatever the message holds, so for the passing cases the return value
    // alone decides. A message shorter than the start simply compares unequal.
    EXPECT_EQ(std::string(message.GetCString()).substr(0, std::string(c.start).size()), c.start);
  }
}

}  // namespace
