#include "input/knRunPreparation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InputFixture.h"
#include "core/KnFormat.h"
#include "input/knReadData.h"
#include "results/knCalcHandler.h"
#include "session/knCombos.h"
#include "session/knVariable.h"

namespace {

using S = knSession;

class knRunPreparationTest : public tkinput::InputTest {
 protected:
  // Two by-groups (column 1, values 7 and 9, no format) of 6 years: year,
  // rate, SE, delay rate, delay SE.
  knSession& RateSession() {
    std::string text;
    for (const char* group : {"7", "9"})
      for (int t = 0; t < 6; ++t)
        text += std::string(group) + "," + std::to_string(2000 + t) + ",10,1,12,1\n";
    knSession& s = MakeSession("p.csv", text,
                               {{S::KV_INDEPENDENT, 2}, {S::KV_DEPENDENT, 3}, {S::KV_RATE, 3},
                                {S::KV_STANDARD_ERROR, 4}, {S::KV_DELAY, 5}, {S::KV_DELAY_SE, 6}},
                               {1});
    s.SetInt(S::NV_HETEROSCEDASTICITY, S::HETER_STANDARD_ERROR);
    s.SetInt(S::NV_MAX_KNOTS, 0);
    s.SetInt(S::NV_MIN_OBS_END, 0);
    s.SetInt(S::NV_MIN_OBS_BETWEEN, 0);
    return s;
  }

  static std::vector<std::string> ByVarNames(const knSession& s) {
    std::vector<std::string> names;
    for (int16_t i = 0; i < s.GetNumByVars(); ++i) names.push_back(s.GetByVar(i).GetName());
    return names;
  }
};

// Which run types get which by-variables, in which order; a second
// preparation (a session prepared before) adds none.
TEST_F(knRunPreparationTest, RunTypesGetTheirByVariablesOnceJumpBeforeDelay) {
  const std::string jump = knRunPreparation::JUMP_BYVAR_NAME;
  const std::string delay = knRunPreparation::DELAY_BYVAR_NAME;
  const struct {
    int32_t jumpModel;
    int32_t delayMode;
    std::vector<std::string> extra;
  } cases[] = {
      {S::JC_NONE, S::DELAY_NONE, {}},
      {S::JC_JUMP, S::DELAY_NONE, {}},
      {S::JC_CR, S::DELAY_ADJUSTED, {}},
      {S::JC_JUMP_CR, S::DELAY_NONE, {jump}},
      {S::JC_CR_STANDARD, S::DELAY_NONE, {jump}},
      {S::JC_JUMP_CR_STANDARD, S::DELAY_NONE, {jump}},
      {S::JC_NONE, S::DELAY_AND_NON_DELAY, {delay}},
      {S::JC_JUMP_STANDARD, S::DELAY_AND_NON_DELAY, {jump, delay}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.jumpModel << "/" << c.delayMode);
    knSession& s = RateSession();
    s.SetInt(S::NV_JUMP_CR_MODEL, c.jumpModel);
    s.SetInt(S::NV_DELAY_MODE, c.delayMode);
    std::vector<std::string> want = {"Column 1"};
    want.insert(want.end(), c.extra.begin(), c.extra.end());
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_TRUE(knRunPreparation::Prepare(s).ok);
      EXPECT_EQ(ByVarNames(s), want) << "pass " << pass;
    }
    // The by-variable of the data got its format from the data values.
    ASSERT_TRUE(s.GetByVar(0).HasFormat());
    EXPECT_EQ(s.GetByVar(0).GetFormat()->GetNumLines(), 2);
    EXPECT_EQ(s.GetNumObservationsThisCohort(1), 6);
  }
}

// Both analysis types and both kinds of data: the verification's codes
// (type, then delay kind) are labelled by their own by-variables, and
// every cohort index reads its own label.
TEST_F(knRunPreparationTest, PreparedCombinationsLabelTypeAndKindOfEveryCohort) {
  knSession& s = RateSession();
  s.SetInt(S::NV_JUMP_CR_MODEL, S::JC_JUMP_CR_STANDARD);
  s.SetInt(S::NV_DELAY_MODE, S::DELAY_AND_NON_DELAY);
  s.SetInt(S::NV_DELAY_DATA, 1);
  s.SetDouble(S::NV_JUMP_LOCATION, 2002.0);
  s.SetDouble(S::NV_COMPARABILITY_RATIO, 1.05);  // a comparability-ratio run needs its ratio
  ASSERT_TRUE(knRunPreparation::Prepare(s).ok);
  knCalcHandler writer(&s);
  knReadData reader(&s, &writer);
  KnString message;
  reader.VerifyDelayRateCalc(message);
  const knCombos& combos = writer.GetCombos();
  ASSERT_EQ(combos.GetNumCombinations(), 12);
  // index = (by-group x 2 + kind) x 3 + type
  const char* types[] = {"Jump", "Comparability", "Standard"};
  const char* kinds[] = {"Delay", "Non-Delay"};
  const char* groups[] = {"7", "9"};
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    KnVector<KnString> parts = knCombos(combos).GetCohortLabelEachLevel(i, &s);
    ASSERT_EQ(parts.GetNumElements(), 3u);
    EXPECT_STREQ(parts[0].GetCString(), groups[i / 6]);
    EXPECT_STREQ(parts[1].GetCString(), types[i % 3]);
    EXPECT_STREQ(parts[2].GetCString(), kinds[(i / 3) % 2]);
  }
}

// A session from a dictionary has the delay column as its dependent
// variable; the non-delay kind must fit the rates.
TEST_F(knRunPreparationTest, TheNonDelayKindFitsTheRateColumn) {
  const struct {
    int32_t delayMode;
    bool calculated;
    int32_t dependent;
  } cases[] = {
      {S::DELAY_AND_NON_DELAY, false, 3},
      {S::DELAY_ADJUSTED, false, 5},
      {S::DELAY_NONE, false, 5},
      {S::DELAY_AND_NON_DELAY, true, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.delayMode << "/" << c.calculated);
    knSession& s = RateSession();
    s.SetKNVarPosition(S::KV_DEPENDENT, 5);
    s.SetInt(S::NV_DELAY_MODE, c.delayMode);
    s.SetBool(S::NV_DEPVAR_CALCULATED, c.calculated);
    ASSERT_TRUE(knRunPreparation::Prepare(s).ok);
    EXPECT_EQ(s.GetKNVarPosition(S::KV_DEPENDENT), c.dependent);
  }
}

TEST_F(knRunPreparationTest, AByVariableWithADecimalValueStopsBeforeAnythingIsAdded) {
  knSession& s = MakeSession("d.csv", "1.5,2000,10\n1.5,2001,10\n2.5,2000,10\n2.5,2001,10\n",
                             {{S::KV_INDEPENDENT, 2}, {S::KV_DEPENDENT, 3}}, {1});
  s.SetInt(S::NV_DELAY_MODE, S::DELAY_AND_NON_DELAY);
  const knRunPreparation::Result result = knRunPreparation::Prepare(s);
  EXPECT_FALSE(result.ok);
  ASSERT_EQ(result.byVarsWithoutFormat.GetNumElements(), 1u);
  EXPECT_STREQ(result.byVarsWithoutFormat[0].GetCString(), "Column 1");
  EXPECT_EQ(ByVarNames(s), std::vector<std::string>{"Column 1"});
}

// A dependent variable calculated from counts reads the count column; a
// dictionary leaves the dependent variable without one.
TEST_F(knRunPreparationTest, ACalculatedResponseReadsTheCountColumn) {
  for (const bool dependentGiven : {false, true}) {
    SCOPED_TRACE(dependentGiven);
    knSession& s = MakeSession("c.csv", "1,2000,5,1000\n1,2001,6,1000\n",
                               {{S::KV_INDEPENDENT, 2}, {S::KV_COUNT, 3}, {S::KV_POPULATION, 4}}, {1});
    s.SetBool(S::NV_DEPVAR_CALCULATED, true);
    s.SetInt(S::NV_DEPVAR_TYPE, S::DV_CRUDE_RATE);
    // A dependent column already set stays.
    if (dependentGiven) s.SetKNVarPosition(S::KV_DEPENDENT, 4);
    ASSERT_TRUE(knRunPreparation::Prepare(s).ok);
    EXPECT_EQ(s.GetKNVarPosition(S::KV_DEPENDENT), dependentGiven ? 4 : 3);
  }
}

}  // namespace
