/*
 * Checks two steps of knReadData on their own: turning one block of age-group records into an
 * age-adjusted rate, and excluding a cohort with a stated reason. The rate test hands records
 * straight to the reader, so the session supplies the column positions and the rate scale. The
 * exclusion test runs the verification first, because that builds the cohorts whose inclusion and
 * error text MarkCohortBad then changes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "InputFixture.h"
#include "core/KnException.h"
#include "core/KnFormat.h"
#include "input/knReadData.h"
#include "results/knCalcHandler.h"

namespace {

using S = knSession;
using knReadDataRatesTest = tkinput::InputTest;

knInputRecord Record(const std::string& count, const std::string& population, const std::string& stdPopulation) {
  knInputRecord r;
  // By-value and year are fixed, so the records of a case form one block. The field order must
  // match the session's column positions, which count from 1.
  for (const std::string& f : {std::string("1"), std::string("2000"), count, population, stdPopulation})
    r.AddElement(KnString(f.c_str()));
  return r;
}

// Columns: by, year, count, population, standard population.
TEST_F(knReadDataRatesTest, AgeAdjustedRateOfABlockIsTheStandardisedSumOfItsRates) {
  knSession& s = MakeSession("a.csv", "1,2000,10,1000,1\n",
                             {{S::KV_INDEPENDENT, 2}, {S::KV_COUNT, 3}, {S::KV_POPULATION, 4},
                              {S::KV_STANDARD_POPULATION, 5}, {S::KV_DEPENDENT, 3}},
                             {1});
  s.SetInt(S::NV_RATES_PER_N, 100000);
  knCalcHandler writer(&s);
  knReadData reader(&s, &writer);
  struct Case {
    const char* name;
    knInputRecords block;
    double rate, se;
    bool zeroPopulation;
  };
  knInputRecords plain, zeroPop, bothZero, missing;
  plain.AddElement(Record("10", "1000", "1"));
  plain.AddElement(Record("40", "2000", "3"));
  zeroPop.AddElement(Record("10", "1000", "1"));
  zeroPop.AddElement(Record("5", "0", "3"));
  bothZero.AddElement(Record("10", "1000", "1"));
  bothZero.AddElement(Record("0", "0", "3"));
  missing.AddElement(Record("10", "1000", "1"));
  missing.AddElement(Record("-4", "2000", "3"));
  // se = R sqrt(sum (p/S)^2 c / P^2)
  const double se = 1e5 * std::sqrt(0.0625 * 10.0 / 1e6 + 0.5625 * 40.0 / 4e6);
  // Standard populations 1 and 3 give the weights 1/4 and 3/4: 0.25 x 1000 + 0.75 x 2000 = 1750.
  // For 0 over 0 the 3 stays in the divisor, so the rate is 0.25 x 1000 = 250, not 1000. -1e30
  // marks a rate that cannot be computed.
  for (const Case& c : {Case{"rates 1000 and 2000", plain, 1750.0, se, false},
                        Case{"population 0, count 5", zeroPop, -1e30, -1e30, true},
                        Case{"count and population 0", bothZero, 250.0, 1e5 * std::sqrt(0.0625 * 10.0 / 1e6), false},
                        Case{"a negative count", missing, -1e30, -1e30, false}}) {
    SCOPED_TRACE(c.name);
    const knReadData::AgeAdjustedRate r = reader.ReadDataAndCalcRates_ComputeAgeAdjRateFromCohort(c.block);
    EXPECT_DOUBLE_EQ(r.rate, c.rate);
    EXPECT_DOUBLE_EQ(r.standardError, c.se);
    EXPECT_EQ(r.zeroPopulationWithCount, c.zeroPopulation);
  }
  // The totals are plain sums over the block, without the standard weights.
  const knReadData::AgeAdjustedRate r = reader.ReadDataAndCalcRates_ComputeAgeAdjRateFromCohort(plain);
  EXPECT_DOUBLE_EQ(r.totalCount, 50.0);
  EXPECT_DOUBLE_EQ(r.totalPopulation, 3000.0);
}

TEST_F(knReadDataRatesTest, MarkingACohortBadAppendsItsReasonAndLeavesItOut) {
  knSession& s = MakeSession("b.csv", "1,2000,3,1\n1,2001,4,1\n2,2000,3,1\n2,2001,4,1\n",
                             {{S::KV_INDEPENDENT, 2}, {S::KV_DEPENDENT, 3}, {S::KV_STANDARD_ERROR, 4}}, {1});
  s.SetInt(S::NV_HETEROSCEDASTICITY, S::HETER_STANDARD_ERROR);
  // With these limits at 0, two years per by-group are enough for a cohort to be included.
  s.SetInt(S::NV_MAX_KNOTS, 0);
  s.SetInt(S::NV_MIN_OBS_END, 0);
  s.SetInt(S::NV_MIN_OBS_BETWEEN, 0);
  KnFormat format;
  format.AddLine("1", "One", -1);
  format.AddLine("2", "Two", -1);
  s.GetByVar(0).SetFormat(&format);
  knCalcHandler writer(&s);
  knReadData reader(&s, &writer);
  KnString message;
  try {
    reader.VerifyDelayRateCalc(message);
  } catch (const KnException& e) {
    FAIL() << e.GetErrorMessage();
  }
  ASSERT_EQ(reader.GetNumCohorts(), 2);
  // Cohort indexes start at 0, so this is by-group 2. It must be included beforehand, or the
  // exclusion below would prove nothing.
  ASSERT_TRUE(reader.IsCohortIncluded(1));
  reader.MarkCohortBad(1, KnString("No rate."));
  EXPECT_FALSE(reader.IsCohortIncluded(1));
  EXPECT_TRUE(reader.IsCohortIncluded(0));
  // Each reason is appended behind two blanks; nothing else precedes it because the verification
  // left this cohort's error text empty.
  EXPECT_STREQ(reader.GetCohortError(1).GetCString(), "  No rate.");
}

}  // namespace
