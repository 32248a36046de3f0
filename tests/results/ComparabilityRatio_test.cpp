/*
 * Checks Calculate_Comparability_Ratio_CI, which turns a ratio, its variance and alpha into a
 * vector of seven values that ends with a significance flag. One test runs a table of reference
 * cases, the other the variances that give no standard error.
 */
#include "results/ComparabilityRatio.h"

#include <gtest/gtest.h>

#include "core/KnMatrix.h"
#include "support/TkTestSupport.h"

namespace {

constexpr double kMissing = -1e30;

// IntervalAboveOne, worked through: se = sqrt(0.01) = 0.1, z = (1.3 - 1) / 0.1 = 3, and the limits
// 1.3 -/+ 1.96 * 0.1 are about 1.104 and 1.496. Both lie above 1, so flag is 1.
struct RatioCase {
  const char* name;
  double ratio, variance, alpha;
  double se, z, p, lower, upper, flag;
};

// se, z, p and the limits from scipy.stats.norm (see tests/data/results/README.md).
const RatioCase kCases[] = {
    {"IntervalAboveOne", 1.3, 0.01, 0.05, 0.1, 3.0000000000000004, 0.0026997960632601866, 1.1040036015459946,
     1.4959963984540054, 1.0},
    {"IntervalBelowOne", 0.8, 0.0025, 0.10, 0.05, -3.999999999999999, 6.334248366623996e-05, 0.7177573186524264,
     0.8822426813475737, 1.0},
    {"IntervalCoversOne", 1.05, 0.04, 0.05, 0.2, 0.2500000000000002, 0.8025873486341524, 0.6580072030919892,
     1.4419927969080109, 0.0},
    {"AlphaZeroGivesNoLimits", 1.2, 0.01, 0.0, 0.1, 1.9999999999999996, 0.04550026389635843, kMissing, kMissing,
     0.0},
    {"AlphaOneGivesNoLimits", 1.2, 0.01, 1.0, 0.1, 1.9999999999999996, 0.04550026389635843, kMissing, kMissing,
     0.0},
};

TEST(ComparabilityRatio, MatchesNormalTheoryReferenceValues) {
  for (const RatioCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Starts with 2 rows and must come back with 7, so the callee has to resize it.
    kn::ColumnVector v(2);
    Calculate_Comparability_Ratio_CI(v, c.ratio, c.variance, c.alpha);
    ASSERT_EQ(v.Nrows(), 7);
    EXPECT_EQ(v(1), c.ratio);
    EXPECT_REL_NEAR(v(2), c.se, 1e-15);
    EXPECT_REL_NEAR(v(3), c.z, 1e-14);
    EXPECT_REL_NEAR(v(4), c.p, 1e-8);
    EXPECT_REL_NEAR(v(5), c.lower, 1e-8);
    EXPECT_REL_NEAR(v(6), c.upper, 1e-8);
    EXPECT_EQ(v(7), c.flag);
  }
}

// Without a standard error the limits are the missing marker (-1e30, below
// 1); the ratio must not be reported as significantly different from 1.
TEST(ComparabilityRatio, ZeroVarianceIsNotSignificant) {
  // Zero would make z a division by zero, and -0.5 has no real square root.
  for (double variance : {0.0, -0.5}) {
    SCOPED_TRACE(variance);
    kn::ColumnVector v;
    Calculate_Comparability_Ratio_CI(v, 1.0, variance, 0.05);
    ASSERT_EQ(v.Nrows(), 7);
    EXPECT_EQ(v(1), 1.0);
    EXPECT_EQ(v(2), 0.0);
    EXPECT_EQ(v(3), kMissing);
    EXPECT_EQ(v(4), kMissing);
    EXPECT_EQ(v(5), kMissing);
    EXPECT_EQ(v(6), kMissing);
    EXPECT_EQ(v(7), 0.0);
  }
}

}  // namespace
