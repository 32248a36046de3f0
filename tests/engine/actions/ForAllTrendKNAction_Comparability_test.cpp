/*
 * Tests whether several groups can share one trend model, through the two-group call and the call
 * for any larger number of groups. SetGroups loads the data and tkproc::SetOptions the search
 * limits; SharedModel or Observed then yields stacked residuals and fitted values, which the test
 * call uses with a random generator to fill a ComparabilityTestResults. Data and options must be
 * in place before SharedModel, because it copies both. Expected values come from separate
 * least-squares fits, from counting parameters, or from running both calls on equally seeded
 * generators.
 */
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/KnDebugSink.h"
#include "core/KnException.h"
#include "engine/actions/ComparabilityTestResults.h"
#include "engine/actions/ForAllTrendKNAction.h"
#include "ProcedureProblems.h"
#include "stats/RandomZeroToOne.h"

namespace {

using tkproc::Vec;

// G groups of n observations at x = 2000 + 1 .. n, variance 0.01; group g's
// responses y_g(i).
void SetGroups(ForAllTrendKNAction& a, const std::vector<std::vector<double> >& ys) {
  // The length of the first group is used for all of them, so ys must be non-empty and no group
  // may be shorter than the first.
  const int32_t G = static_cast<int32_t>(ys.size());
  const int32_t n = static_cast<int32_t>(ys[0].size());
  TrendKNActionData& d = a.actionData;
  d.capstrGroupID = OneDimensionArray<KnString>(G);
  d.capcvX = OneDimensionArray<kn::ColumnVector>(G);
  d.capcvY = OneDimensionArray<kn::ColumnVector>(G);
  d.smV.ReSize(G * n);
  for (int32_t g = 0; g < G; ++g) {
    d.capstrGroupID[g] = "g";
    d.capcvX[g].ReSize(n);
    d.capcvY[g].ReSize(n);
    for (int32_t i = 1; i <= n; ++i) {
      d.capcvX[g](i) = 2000.0 + i;
      d.capcvY[g](i) = ys[static_cast<size_t>(g)][static_cast<size_t>(i - 1)];
      // Groups occupy consecutive blocks of the joint variance matrix: with n = 8, observation 1
      // of group index 1 sits at (9, 9). Stacked residuals and fitted values follow the same
      // order.
      d.smV(g * n + i, g * n + i) = 0.01;
    }
  }
}

std::vector<std::vector<double> > NoisyGroups(int32_t G, int32_t n, uint32_t seed) {
  std::vector<std::vector<double> > ys;
  // Each group gets its own seed so that the noise differs between groups, and the third argument
  // moves by -0.04 per group so that the underlying curves differ too.
  for (int32_t g = 0; g < G; ++g) ys.push_back(tkproc::BrokenLine(n, n / 2.0, -0.04 * g, 0.1, seed + g));
  return ys;
}

// Residuals and fitted values of the identical model with k trendknots
// fitted to the pooled groups (the shared model of the test), stacked.
void SharedModel(const ForAllTrendKNAction& a, int32_t k, kn::ColumnVector& errors, kn::ColumnVector& pred) {
  // A separate action does the fit, so the caller's options and results stay as they were.
  ForAllTrendKNAction f;
  f.actionData = a.actionData;
  f.actionOptions = a.actionOptions;
  // Equal minimum and maximum pin the number of trendknots to k, leaving nothing to select.
  f.actionOptions.lMinNumKN = f.actionOptions.lMaxNumKN = k;
  ClassesRandomFuns::RandomZeroToOne rng;
  f.findBestFitTrendknotsBasicProcedure(&rng, 0.0);
  errors = ForAllTrendKNAction::combineRows(f.capResults[0].capcvErrors);
  pred = ForAllTrendKNAction::combineRows(f.capResults[0].capcvPredY);
}

// No residuals: every data set is the observed one (enough where only the
// observed statistic and the counts matter).
void Observed(const ForAllTrendKNAction& a, kn::ColumnVector& errors, kn::ColumnVector& pred) {
  pred = ForAllTrendKNAction::combineRows(a.actionData.capcvY);
  errors = kn::ColumnVector(pred.Nrows());
}

// Weighted SSE of a straight line (equal variances: the plain SSE / 0.01).
double LineSSE(const std::vector<double>& x, const std::vector<double>& y) {
  Eigen::MatrixXd D(static_cast<int>(x.size()), 2);
  Eigen::VectorXd b(static_cast<int>(x.size()));
  for (size_t i = 0; i < x.size(); ++i) {
    D(static_cast<int>(i), 0) = 1.0;
    D(static_cast<int>(i), 1) = x[i];
    b(static_cast<int>(i)) = y[i];
  }
  // A QR solve is used because x near 2000 is almost collinear with the constant column, and
  // normal equations would square that conditioning. Dividing by 0.01 applies the weight 1 /
  // variance that matches SetGroups.
  return (b - D * D.colPivHouseholderQr().solve(b)).squaredNorm() / 0.01;
}

TEST(ForAllTrendKNActionComparability, ShuffleExchangesValuesAmongGroupsAtEachPosition) {
  struct Case {
    int32_t G, n;
  };
  for (const Case c : {Case{1, 5}, Case{2, 8}, Case{3, 9}}) {
    SCOPED_TRACE(c.G);
    kn::ColumnVector v(c.n);
    for (int32_t i = 1; i <= c.n; ++i) v(i) = i;
    ClassesRandomFuns::RandomZeroToOne rng, ref;
    rng.setSeed(99u);
    ref.setSeed(99u);
    ForAllTrendKNAction::ShuffleComparabilityTest(&rng, v, c.G);
    const int32_t m = c.n / c.G;
    for (int32_t i = 1; i <= m; ++i) {
      std::vector<double> got, want;
      for (int32_t g = 0; g < c.G; ++g) {
        got.push_back(v(i + g * m));
        // Position i of group g is element i + g * m of the stacked vector. For G = 2 and n = 8, m
        // is 4, so position 1 may hold only the values 1 and 5, in either order. The expected list
        // is already ascending, so only the shuffled one needs sorting.
        want.push_back(i + g * m);
      }
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, want) << i;
    }
    // G - 1 draws per position (none for one group).
    for (int32_t k = 0; k < (c.G - 1) * m; ++k) ref.getRandom();
    // Equal next values show that the shuffle consumed exactly that many draws, for example 2 * 3
    // = 6 for three groups of three. A change in the count would shift every later result from a
    // seeded generator.
    EXPECT_EQ(rng.getRandom(), ref.getRandom());
  }
  ClassesRandomFuns::RandomZeroToOne rng;
  // Seven values cannot be split into two equal groups.
  kn::ColumnVector odd(7);
  EXPECT_THROW(ForAllTrendKNAction::ShuffleComparabilityTest(&rng, odd, 2), KnException);
}

TEST(ForAllTrendKNActionComparability, DegreesOfFreedomOfTheModelsCompared) {
  struct Case {
    int32_t G, n, k, modelType, df1, df2;
  };
  // Each separate fit has 2 + 2k parameters, so df2 = G * n - G * (2 + 2k). Type 1 gives df1 = (G
  // - 1)(2 + 2k), and type 2 gives G - 1 fewer. For G = 3, n = 10, k = 1 that is 30 - 12 = 18 for
  // df2, with df1 = 2 * 4 = 8 for type 1 and 2 * 3 = 6 for type 2.
  const Case cases[] = {
      {2, 5, 0, 1, 2, 6}, {2, 5, 0, 2, 1, 6}, {3, 10, 1, 1, 8, 18}, {3, 10, 1, 2, 6, 18}, {2, 10, 1, 1, 4, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.G << " groups, k " << c.k << ", type " << c.modelType);
    ForAllTrendKNAction a;
    SetGroups(a, NoisyGroups(c.G, c.n, 5u));
    tkproc::SetOptions(a.actionOptions, c.k, c.k, 3);
    a.actionOptions.lNEnd = 1;
    a.actionOptions.lNBetwn = 1;
    a.actionOptions.lIndicatorModelType = c.modelType;
    kn::ColumnVector e, f;
    Observed(a, e, f);
    ClassesRandomFuns::RandomZeroToOne rng;
    ComparabilityTestResults r;
    a.doComparabilityTestMultipleGroups(&rng, c.k, &r, e, f);
    EXPECT_EQ(r.lNumeratorDF, c.df1);
    EXPECT_EQ(r.lDenominatorDF, c.df2);
    EXPECT_EQ(r.lK, c.k);
    EXPECT_EQ(r.lNumAllPerm, 3);
    if (c.G == 2) {
      ComparabilityTestResults two;
      a.doComparabilityTest(&rng, c.k, &two, e, f);
      EXPECT_EQ(two.lNumeratorDF, c.df1);
      EXPECT_EQ(two.lDenominatorDF, c.df2);
    }
  }
}

TEST(ForAllTrendKNActionComparability, TwoGroupStatisticAgainstSeparateLineFits) {
  ForAllTrendKNAction a;
  const std::vector<std::vector<double> > ys = NoisyGroups(2, 12, 21u);
  SetGroups(a, ys);
  tkproc::SetOptions(a.actionOptions, 0, 0, 40);
  kn::ColumnVector e, f;
  SharedModel(a, 0, e, f);
  std::vector<double> x, xx, yy;
  for (int32_t i = 1; i <= 12; ++i) x.push_back(2000.0 + i);
  xx = x;
  xx.insert(xx.end(), x.begin(), x.end());
  yy = ys[0];
  yy.insert(yy.end(), ys[1].begin(), ys[1].end());
  const double L0 = LineSSE(xx, yy), S = LineSSE(x, ys[0]) + LineSSE(x, ys[1]);
  // L0 is one line through all 24 points (2 parameters) and S is two separate lines (4
  // parameters), so the numerator has 4 - 2 = 2 degrees of freedom and the denominator 24 - 4 =
  // 20.
  const double F = ((L0 - S) / 2.0) / (S / 20.0);
  ClassesRandomFuns::RandomZeroToOne rng;
  rng.setSeed(7u);
  ComparabilityTestResults r;
  a.doComparabilityTest(&rng, 0, &r, e, f);
  EXPECT_TRUE(r.bComputable);
  EXPECT_NEAR(r.dF, F, 1e-8 * F);
  EXPECT_GT(r.dPValue, 0.0);
  EXPECT_LE(r.dPValue, 1.0);
  // The p-value is a count out of 40 data sets, so p * 40 must be whole. The observed set counts
  // itself, which keeps p at 1/40 = 0.025 or more, and a p of exactly 0.05 (2 of 40) still
  // rejects.
  EXPECT_DOUBLE_EQ(r.dPValue * 40.0, std::round(r.dPValue * 40.0));
  EXPECT_EQ(r.bRejected, r.dPValue <= 0.05);
  EXPECT_DOUBLE_EQ(r.dAlpha, 0.05);
  // One data set: the observed one alone, p = 1.
  a.actionOptions.lNumPerm = 1;
  ComparabilityTestResults one;
  a.doComparabilityTest(&rng, 0, &one, e, f);
  EXPECT_DOUBLE_EQ(one.dPValue, 1.0);
  EXPECT_FALSE(one.bRejected);
}

// Both calls start from the same seed and are compared with exact equality, not a tolerance, so
// they must do the same arithmetic on the same shuffles. The last comparison of the generators
// shows that they also used the same number of draws.
TEST(ForAllTrendKNActionComparability, SeveralGroupFormEqualsTheTwoGroupFormForTwoGroups) {
  ForAllTrendKNAction a;
  SetGroups(a, NoisyGroups(2, 12, 33u));
  tkproc::SetOptions(a.actionOptions, 1, 1, 25);
  a.actionOptions.lIndicatorModelType = 2;
  kn::ColumnVector e, f;
  SharedModel(a, 1, e, f);
  ClassesRandomFuns::RandomZeroToOne r1, r2;
  r1.setSeed(2024u);
  r2.setSeed(2024u);
  ComparabilityTestResults two, many;
  a.doComparabilityTest(&r1, 1, &two, e, f);
  a.doComparabilityTestMultipleGroups(&r2, 1, &many, e, f);
  EXPECT_EQ(two.lK, many.lK);
  EXPECT_EQ(two.lNumeratorDF, many.lNumeratorDF);
  EXPECT_EQ(two.lDenominatorDF, many.lDenominatorDF);
  EXPECT_EQ(two.lNumAllPerm, many.lNumAllPerm);
  EXPECT_EQ(two.dPValue, many.dPValue);
  EXPECT_EQ(two.dAlpha, many.dAlpha);
  EXPECT_EQ(two.dF, many.dF);
  EXPECT_EQ(two.dPFromDistrib, many.dPFromDistrib);
  EXPECT_EQ(two.bRejected, many.bRejected);
  EXPECT_EQ(two.bComputable, many.bComputable);
  EXPECT_EQ(r1.getRandom(), r2.getRandom());
  // A seeded generator reproduces the test.
  ClassesRandomFuns::RandomZeroToOne r3;
  r3.setSeed(2024u);
  ComparabilityTestResults again;
  a.doComparabilityTest(&r3, 1, &again, e, f);
  EXPECT_EQ(again.dPValue, two.dPValue);
}

// Denominator df <= 0, or separate fits of the observed data that are exact
// (S = 0), give no statistic: the test is marked not computable instead of
// reporting an infinite or undefined F and a p-value built on it.
TEST(ForAllTrendKNActionComparability, Issue23_NoDenominatorDFOrExactSeparateFitsIsNotComputable) {
  struct Case {
    const char* what;
    int32_t G, n, k;
    bool zeros;
  };
  // The first two cases have 2 * 4 - 2 * 4 = 0 and 3 * 3 - 3 * 4 = -3 denominator degrees of
  // freedom. The third has 12 - 4 = 8, so there only the perfect fit of constant zero responses
  // stops the test.
  const Case cases[] = {{"df2 = 8 - 8", 2, 4, 1, false}, {"df2 = 9 - 12", 3, 3, 1, false}, {"S = 0", 2, 6, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ForAllTrendKNAction a;
    std::vector<std::vector<double> > ys = NoisyGroups(c.G, c.n, 3u);
    if (c.zeros)
      for (auto& y : ys) std::fill(y.begin(), y.end(), 0.0);
    SetGroups(a, ys);
    tkproc::SetOptions(a.actionOptions, c.k, c.k, 5);
    a.actionOptions.lNEnd = 1;
    a.actionOptions.lNBetwn = 1;
    kn::ColumnVector e, f;
    Observed(a, e, f);
    ClassesRandomFuns::RandomZeroToOne rng;
    ComparabilityTestResults r;
    a.doComparabilityTestMultipleGroups(&rng, c.k, &r, e, f);
    EXPECT_FALSE(r.bComputable);
    // The rejected flag is also set when nothing could be computed, so bComputable has to be read
    // before bRejected. The p-value of -1 lies outside 0 to 1 and cannot be mistaken for a real
    // one.
    EXPECT_TRUE(r.bRejected);
    EXPECT_EQ(r.dF, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(r.dPValue, -1.0);
    if (c.G == 2) {
      ComparabilityTestResults two;
      a.doComparabilityTest(&rng, c.k, &two, e, f);
      EXPECT_FALSE(two.bComputable);
      EXPECT_EQ(two.dPFromDistrib, -std::numeric_limits<double>::infinity());
    }
  }
}

TEST(ForAllTrendKNActionComparability, DiagnosticLinesGoToTheDebugSinkOnlyWhenAskedFor) {
  ForAllTrendKNAction a;
  SetGroups(a, NoisyGroups(2, 8, 4u));
  tkproc::SetOptions(a.actionOptions, 0, 0, 3);
  kn::ColumnVector e, f;
  Observed(a, e, f);
  std::string text;
  // Messages are appended because the log may arrive in several pieces. The same call runs twice,
  // first with the flag at its default, so the flag alone accounts for the output.
  KnDebugSinkSetCapture([&](const std::string& m) { text += m; });
  ClassesRandomFuns::RandomZeroToOne rng;
  ComparabilityTestResults r;
  a.doComparabilityTest(&rng, 0, &r, e, f);
  EXPECT_TRUE(text.empty());
  a.bWriteDebugLog = true;
  a.doComparabilityTest(&rng, 0, &r, e, f);
  // The capture refers to the local string text, so it is removed before that string goes out of
  // scope.
  KnDebugSinkSetCapture(nullptr);
  EXPECT_NE(text.find("slot 2 dRSS:"), std::string::npos);
  EXPECT_NE(text.find("cvOriginalSqrtWErrors:"), std::string::npos);
  EXPECT_NE(text.find("cvPreditYOfY0:"), std::string::npos);
}

TEST(ForAllTrendKNActionComparability, BadInputRaises) {
  ForAllTrendKNAction a;
  SetGroups(a, NoisyGroups(1, 8, 1u));
  tkproc::SetOptions(a.actionOptions, 0, 0, 3);
  // Eight rows match one group of eight, so the group count is what the first two calls reject.
  kn::ColumnVector e(8), f(8);
  ClassesRandomFuns::RandomZeroToOne rng;
  ComparabilityTestResults r;
  EXPECT_THROW(a.doComparabilityTestMultipleGroups(&rng, 0, &r, e, f), KnException);  // one group
  EXPECT_THROW(a.doComparabilityTest(&rng, 0, &r, e, f), KnException);
  SetGroups(a, NoisyGroups(3, 8, 1u));
  // The vectors have the right length here, 3 * 8 = 24, which leaves the third group as the reason
  // the two-group call throws.
  EXPECT_THROW(a.doComparabilityTest(&rng, 0, &r, kn::ColumnVector(24), kn::ColumnVector(24)), KnException);
  EXPECT_THROW(a.doComparabilityTestMultipleGroups(&rng, 0, &r, e, f), KnException);  // 8 rows, not 24
}

}  // namespace
