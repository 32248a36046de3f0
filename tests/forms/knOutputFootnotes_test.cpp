/*
 * Checks the footnote text that is put together from the program version, model selection method
 * and rate base held in a session.
 */
#include "forms/knOutputFootnotes.h"

#include <gtest/gtest.h>

#include "session/knSession.h"

namespace {

using S = knSession;

// The version without its "V", the method's text, and the rate base with
// thousands commas only for calculated crude or age-adjusted rates.
TEST(knOutputFootnotes, VersionMethodAndRateBase) {
  // Three cases lack the rate sentence for different reasons: the rate is not calculated, the
  // variable is a count, or the base is 0.
  struct Case {
    int method;
    int type;
    bool calculated;
    int base;
    const char* expected;
  } cases[] = {
      {0, S::DV_AGE_ADJUSTED_RATE, true, 100000,
       "Trendknot Version 5.4.0.   Model Selection Method: Permutation Test.   Rates are per: 100,000."},
      {1, S::DV_CRUDE_RATE, true, 1000000,
       "Trendknot Version 5.4.0.   Model Selection Method: BIC.   Rates are per: 1,000,000."},
      {5, S::DV_CRUDE_RATE, false, 100000, "Trendknot Version 5.4.0.   Model Selection Method : Weighted BIC-Alt.   "},
      {6, S::DV_COUNT, true, 100000, "Trendknot Version 5.4.0.   Model Selection Method: Weighted BIC.   "},
      {4, S::DV_AGE_ADJUSTED_RATE, true, 0,
       "Trendknot Version 5.4.0.   Model Selection Method: Data Dependent Selection.   "},
  };
  for (const Case& c : cases) {
    // A new session for each case keeps values from the case before out of the footnote.
    knSession s;
    s.SetString(S::SV_PROGRAM_VERSION, "V5.4.0");
    s.SetInt(S::NV_MODEL_SELECTION, c.method);
    s.SetInt(S::NV_DEPVAR_TYPE, c.type);
    s.SetBool(S::NV_DEPVAR_CALCULATED, c.calculated);
    s.SetInt(S::NV_RATES_PER_N, c.base);
    EXPECT_EQ(knOverallFootnote(s), c.expected) << c.method;
  }
  // Without a program version the leading version sentence is dropped whole, so the text starts at
  // the method.
  knSession unnamed;
  unnamed.SetInt(S::NV_MODEL_SELECTION, 1);
  EXPECT_EQ(knOverallFootnote(unnamed), "Model Selection Method: BIC.   ");
}

}  // namespace
