#include "display/knGridTitles.h"

#include <gtest/gtest.h>

#include "display/knOutputDisplayManager.h"
#include "session/knSession.h"

namespace {

using M = knOutputDisplayManager;

// The titles that name the interval follow the session's interval; the
// MADWD title names it only for outputs that know the interval.
TEST(knGridTitlesTest, TitlesFollowTheIntervalAndTheOutputsVersion) {
  struct Case {
    const char* version;
    const char* interval;
    bool madwd;
    int label;
    const char* title;
  } cases[] = {
      {"5.4.0.0", "Monthly", true, M::lblTrdAAPCCompTitle, "Average Monthly Percent Change (AMPC) Comparison"},
      {"5.4.0.0", "Annual", true, M::lblTrdAAPCCompTitle, "Average Annual Percent Change (AAPC) Comparison"},
      {"5.4.0.0", "Monthly", true, M::lblMADWDTitle, "Minimum MPC Difference Worth Detecting (MADWD)"},
      {"4.8.0.1", "Monthly", true, M::lblMADWDTitle, "Minimum APC Difference Worth Detecting (MADWD)"},
      {"5.4.0.0", "Monthly", false, M::lblMADWDTitle, "Minimum APC Difference Worth Detecting (MADWD)"},
      {"5.4.0.0", "Annual", false, M::lblDataGrid, "Observed and Modeled Data Points"},
      {"5.4.0.0", "Annual", false, M::lblVarianceCovarianceMatrix, "Variance-Covariance Matrix"},
      {"5.4.0.0", "Annual", false, M::lblMECoeffsStdParamsTitle, "Standard Parameterization"},
      // Labels the manager writes itself have no fixed title.
      {"5.4.0.0", "Annual", false, M::lblTrdAPCTitle, ""},
      {"5.4.0.0", "Annual", false, M::lblDataTabFootnote, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    knSession s;
    s.SetVersion(c.version);
    s.SetString(knSession::SV_INTERVAL_NAME, c.interval);
    s.SetBool(knSession::NV_MADWD, c.madwd);
    EXPECT_EQ(knGridTitles::Get(c.label, s), c.title);
  }
}

}  // namespace
