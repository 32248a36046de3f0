/*
 * Feeds two age regroupings of one ten-point cohort through the calculator's
 * ProcessAgeRegroupings, with a knCohortAgeGroupValidator built on the same session. The session
 * is filled in first, the cohort is set on the fixture, and the results are then read from the
 * holder in regrouping order. The test shows that a regrouping the validator rejects still takes
 * its place in the holder and does not stop the one after it.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/calculator/CalculatorFixture.h"
#include "engine/calculator/knCalculator.h"
#include "input/knCohortAgeGroupValidator.h"
#include "results/knCalcData.h"
#include "results/knCalcDataHandler.h"

namespace {

using calctest::CalculatorTest;
using calctest::Range;

// A zero age-adjusted rate under the log-linear model: the regrouping is
// filed bad with the cohort data manager's message; the next one is fitted.
TEST_F(CalculatorTest, ZeroRateUnderTheLogModelFilesABadRegrouping) {
  knSession& s = Session();
  s.SetBool(knSession::NV_LOG_MODEL, true);
  s.SetBool(knSession::NV_CUSTOM_GROUPS, true);
  s.SetInt(knSession::NV_MODEL_SELECTION, knSession::SEL_BIC);
  s.SetInt(knSession::NV_MIN_KNOTS, 0);
  s.SetInt(knSession::NV_MAX_KNOTS, 0);
  s.SetInt(knSession::NV_HETEROSCEDASTICITY, 2);
  s.SetInt(knSession::NV_CI_METHOD, 0);
  for (const char* label : {"young", "old"}) {
    knAdjustVarFormat f;
    f.label = label;
    s.AddAdjustmentFormat(f);
  }
  const int n = 10;
  SetCohort(Range(n, 2001.0), {std::vector<double>(n, 1.0)});
  KnVector<KnVector<KnVector<double>>> data;
  for (int g = 0; g < 2; ++g) {
    KnVector<KnVector<double>> rows;
    for (int i = 0; i < n; ++i) {
      KnVector<double> v;
      // Only row 4 of the first regrouping is 0; its other rows and the whole second regrouping
      // run from 5 to 14, so a single zero decides the result.
      v.AddElement(g == 0 && i == 4 ? 0.0 : 5.0 + i);
      v.AddElement(0.5);
      rows.AddElement(v);
    }
    data.AddElement(rows);
  }
  knCohortAgeGroupValidator validator(&s);
  knCalcData templ;
  knCalcDataHandler holder(0);
  calc_->ProcessAgeRegroupings(&templ, nullptr, &holder, 0, 0, data, validator);
  ASSERT_EQ(holder.GetNumCalcData(), 2);
  const knCalcData& bad = *holder.GetCalcData(0);
  EXPECT_FALSE(bad.GetIsThisAGoodCohort());
  EXPECT_EQ(std::string(bad.GetCohortBadDescriptionRaw().GetCString()),
            "  The calculated age-adjusted rate is zero.  Trendknot cannot process records with dependent variable = "
            "0.  Trendknot will not analyze by-groups that have this error.");
  EXPECT_TRUE(holder.GetCalcData(1)->GetIsThisAGoodCohort());
  // Minimum and maximum knots are both 0, which leaves one model to fit.
  EXPECT_EQ(holder.GetCalcData(1)->GetNumModels(), 1);
}

}  // namespace
