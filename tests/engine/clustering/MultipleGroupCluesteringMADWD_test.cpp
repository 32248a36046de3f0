/*
 * Checks the distance between two segmented trends, which is the mean absolute difference of their
 * APCs over the real x range, and its use to join clusters closer than a limit eta. TrendOf builds
 * trends from percentages. Distance then runs the engine's steps in the order they depend on each
 * other: distinct x, real x, the APCs of both trends, the flags at trendknots, and the distance
 * itself. IntegratedDistance gets the same number by plain numerical integration for comparison.
 * The later tests pass lists of partitions, and finally a real fit, to getNclustersbyMDWDPembly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "ClusteringTestData.h"
#include "engine/clustering/MultipleGroupCluestering.h"
#include "engine/clustering/MultipleGroupCluestering_ModelOutput.h"
#include "results/knClusterMADWD.h"
#include "support/KnMessageOf.h"

namespace {

using Engine = MultipleGroupCluestering;
using Trend = Engine::ClusterTrend;

kn::ColumnVector Column(const std::vector<double>& v) {
  kn::ColumnVector c(static_cast<int32_t>(v.size()));
  // kn vectors count from 1 and std::vector from 0, hence the shift. An empty list gives a vector
  // without rows, used for a trend without trendknots.
  for (size_t i = 0; i < v.size(); ++i) c(static_cast<int32_t>(i) + 1) = v[i];
  return c;
}

// A trend with the given APCs (percent) of its segments and trendknots
// between them; an intercept before the slope.
Trend TrendOf(const std::vector<double>& apcs, const std::vector<double>& knots) {
  std::vector<double> beta = {1.5};  // intercept
  double previous = 0.0;
  for (size_t j = 0; j < apcs.size(); ++j) {
    // An APC of r percent is a slope of log(1 + r/100) on the log scale. The first segment stores
    // its slope and later ones the change from the segment before, so APCs 1 and 3 give 0.00995
    // and then 0.02956 - 0.00995 = 0.01961. The slope of a segment is the sum of the entries up to
    // it.
    const double s = std::log1p(apcs[j] / 100.0);
    beta.push_back(j == 0 ? s : s - previous);
    previous = s;
  }
  Trend t;
  t.cvTau = Column(knots);
  t.cvBeta = Column(beta);
  // Position of the first slope in cvBeta, counted from 1; the intercept takes position 1.
  t.lSlopePos = 2;
  return t;
}

// Model x 0..10 in one group; real x the years 2000..2010.
struct Years {
  OneDimensionArray<kn::ColumnVector> groupX{1};
  kn::Matrix xValues{11, 2};
  Years() {
    std::vector<double> x;
    for (int32_t i = 0; i <= 10; ++i) {
      x.push_back(i);
      xValues(i + 1, 1) = i;
      xValues(i + 1, 2) = 2000 + i;
    }
    groupX[0] = Column(x);
  }
};

double Distance(const Trend& a, const Trend& b) {
  const Engine engine;
  const Years years;
  // The points of Years are 1 apart, so the tolerance is 0.5.
  const double tol = 0.5 * engine.minDistBetweenPoints(years.groupX);
  kn::ColumnVector x;
  kn::ColumnVector real;
  engine.getDistinctX(x, years.groupX, tol);
  engine.GetRealXValues(x, years.xValues, real);
  kn::ColumnVector apcA;
  kn::ColumnVector apcB;
  engine.computeAPC_cvBetaDelta(x, a.cvTau, a.cvBeta, a.lSlopePos, tol, apcA);
  engine.computeAPC_cvBetaDelta(x, b.cvTau, b.cvBeta, b.lSlopePos, tol, apcB);
  std::vector<double> knots;
  for (int32_t k = 1; k <= a.cvTau.Nrows(); ++k) knots.push_back(a.cvTau(k));
  for (int32_t k = 1; k <= b.cvTau.Nrows(); ++k) knots.push_back(b.cvTau(k));
  // getX_notInTau refuses unsorted trendknots, and two sorted lists put end to end need not be
  // sorted, as with {2, 8} and {4}. A trendknot shared by both trends stays in the list twice,
  // which is accepted.
  std::sort(knots.begin(), knots.end());
  OneDimensionArray<bool> flags;
  engine.getX_notInTau(x, Column(knots), tol, flags);
  return engine.computeClusterDistPembly(apcA, apcB, flags, real);
}

// Brute force: the mean of |APC_a(t) - APC_b(t)| over [0, 10] by the midpoint
// rule, with each APC read from its segments directly.
double IntegratedDistance(const std::vector<double>& apcsA, const std::vector<double>& knotsA,
                          const std::vector<double>& apcsB, const std::vector<double>& knotsB) {
  auto apcAt = [](const std::vector<double>& apcs, const std::vector<double>& knots, double t) {
    size_t j = 0;
    while (j < knots.size() && t >= knots[j]) ++j;
    return apcs[j];
  };
  // Each step is 0.0001 wide and the cases put trendknots at whole numbers, which are step edges.
  // No step straddles a trendknot, so the sum is exact apart from rounding.
  const int32_t steps = 100000;
  double sum = 0.0;
  for (int32_t i = 0; i < steps; ++i) {
    const double t = (i + 0.5) * 10.0 / steps;
    sum += std::fabs(apcAt(apcsA, knotsA, t) - apcAt(apcsB, knotsB, t));
  }
  return sum / steps;
}

using tktest::MessageOf;

TEST(MultipleGroupCluesteringMADWD, ConstantTrendAgainstATrendknotAtTheMiddleIsOneApart) {
  // a: APC 2 on [2000, 2010]; b: APC 1 before a trendknot at 2005, 3 after.
  EXPECT_NEAR(Distance(TrendOf({2.0}, {}), TrendOf({1.0, 3.0}, {5.0})), 1.0, 1e-12);
}

TEST(MultipleGroupCluesteringMADWD, DistanceIsTheTimeWeightedMeanOfTheApcDifference) {
  struct Case {
    std::vector<double> apcsA, knotsA, apcsB, knotsB;
  };
  // The third case by hand: |1 - 2| over 3 years, |4 - 2| over 4 and |4 + 2| over 3 give (3 + 8 +
  // 18) / 10 = 2.9. The last case has both trendknots at 6 and gives (2 x 6 + 2 x 4) / 10 = 2.
  const Case cases[] = {
      {{2.0}, {}, {2.0}, {}},
      {{5.0}, {}, {-1.0}, {}},
      {{1.0, 4.0}, {3.0}, {2.0, -2.0}, {7.0}},
      {{0.5, 3.0, -1.0}, {2.0, 8.0}, {1.0, 2.0}, {4.0}},
      {{1.0, 2.0}, {6.0}, {3.0, 0.0}, {6.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.knotsA.size() << " and " << c.knotsB.size() << " trendknots");
    EXPECT_NEAR(Distance(TrendOf(c.apcsA, c.knotsA), TrendOf(c.apcsB, c.knotsB)),
                IntegratedDistance(c.apcsA, c.knotsA, c.apcsB, c.knotsB), 1e-6);
  }
}

TEST(MultipleGroupCluesteringMADWD, ApcOfEachPointIsThatOfItsSegment) {
  const Engine engine;
  const Trend t = TrendOf({1.0, 3.0}, {5.0});
  kn::ColumnVector apc;
  // 4.8 lies within the tolerance before the trendknot: after it.
  engine.computeAPC_cvBetaDelta(Column({0.0, 4.0, 4.8, 5.0, 9.0}), t.cvTau, t.cvBeta, t.lSlopePos, 0.25, apc);
  const double expected[] = {1.0, 1.0, 3.0, 3.0, 3.0};
  for (int32_t i = 1; i <= 5; ++i) EXPECT_NEAR(apc(i), expected[i - 1], 1e-12) << i;
}

// One point spans no time, so there is nothing to average over: the result is exactly 0 although
// the APCs differ by 8.
TEST(MultipleGroupCluesteringMADWD, SeriesOfOnePointHasDistanceZero) {
  const Engine engine;
  OneDimensionArray<bool> flags(1);
  flags[0] = true;
  EXPECT_EQ(engine.computeClusterDistPembly(Column({1.0}), Column({9.0}), flags, Column({2000.0})), 0.0);
}

TEST(MultipleGroupCluesteringMADWD, DistinctPointsAndTheirSpacing) {
  const Engine engine;
  OneDimensionArray<kn::ColumnVector> groups(3);
  groups[0] = Column({0.0, 2.0, 4.0});
  groups[1] = Column({1.0, 2.0001, 5.0});
  groups[2] = Column({7.0});
  // Spacing is measured inside each group, not across groups: 2.0 and 2.0001 belong to different
  // groups, so the minimum is 2.0001 - 1.0 in the second group.
  EXPECT_NEAR(engine.minDistBetweenPoints(groups), 1.0001, 1e-12);
  kn::ColumnVector distinct;
  // With tolerance 0.5 the values 2.0 and 2.0001 count as one point, and the 2.0 is the one kept,
  // so seven values become six.
  engine.getDistinctX(distinct, groups, 0.5);
  ASSERT_EQ(distinct.Nrows(), 6);
  const double expected[] = {0.0, 1.0, 2.0, 4.0, 5.0, 7.0};
  for (int32_t i = 1; i <= 6; ++i) EXPECT_EQ(distinct(i), expected[i - 1]);

  OneDimensionArray<kn::ColumnVector> single(2);
  // A lone point has no neighbour, so no spacing exists and the minimum stays at infinity.
  single[0] = Column({3.0});
  EXPECT_EQ(engine.minDistBetweenPoints(single), std::numeric_limits<double>::infinity());
}

TEST(MultipleGroupCluesteringMADWD, PointsAtTrendknotsAreFlaggedAndInputsMustBeSorted) {
  const Engine engine;
  OneDimensionArray<bool> flags;
  // The point 1 is 0.2 from the repeated trendknot 1.2 and 4 lies on the other, so both get false.
  // The point 2 is 0.8 away, beyond the tolerance, and stays true.
  engine.getX_notInTau(Column({0, 1, 2, 3, 4, 5}), Column({1.2, 1.2, 4.0}), 0.5, flags);
  const bool expected[] = {true, false, true, true, false, true};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(flags[i], expected[i]) << i;
  EXPECT_EQ(MessageOf([&] { engine.getX_notInTau(Column({0, 2, 1}), Column({}), 0.5, flags); }),
            "INTERNAL CODING ERROR: cvX not sorted in getX_notInTau");
  EXPECT_EQ(MessageOf([&] { engine.getX_notInTau(Column({0, 1, 2}), Column({2, 1}), 0.5, flags); }),
            "INTERNAL CODING ERROR: cvTau not sorted in getX_notInTau");
}

// Entry M - 1 of the outer list holds the trends of the partition with M clusters, and the number
// after the list is the M to start from. A pair closer than eta, here 1.0, sends the search to M -
// 1. Each M examined adds one entry to the results, the largest M first.
TEST(MultipleGroupCluesteringMADWD, ClustersCloserThanEtaAreJoined) {
  const Engine engine;
  const Years years;
  const Trend flat = TrendOf({2.0}, {});
  const Trend steep = TrendOf({6.0}, {});
  const double tol = 0.5;

  // Identical neighbours: distance 0, one cluster fewer.
  {
    knClusterMADWD results;
    EXPECT_EQ(engine.getNclustersbyMDWDPembly({{flat}, {flat, flat}}, 2, years.groupX, tol, &results,
                                              years.xValues, 1.0),
              1);
    ASSERT_EQ(results.GetNumberClusterComparisons(), 1);
    int cluster = 0;
    KnVector<knClusterMADWDResult> comparisons;
    results.GetClusterResults(0, cluster, comparisons);
    EXPECT_EQ(cluster, 2);
    ASSERT_EQ(comparisons.GetNumElements(), 1u);
    EXPECT_EQ(comparisons[0].GetMADWDValue(), 0.0);
    EXPECT_FALSE(comparisons[0].GetFlag());
  }

  // M = 3 whose pair (1, 2) is below eta: pair (2, 3) is not examined, and
  // the partition with 2 clusters, whose clusters are 4 apart, is kept.
  {
    knClusterMADWD results;
    EXPECT_EQ(engine.getNclustersbyMDWDPembly({{flat}, {flat, steep}, {flat, flat, steep}}, 3, years.groupX, tol,
                                              &results, years.xValues, 1.0),
              2);
    ASSERT_EQ(results.GetNumberClusterComparisons(), 2);
    int cluster = 0;
    KnVector<knClusterMADWDResult> comparisons;
    results.GetClusterResults(0, cluster, comparisons);
    EXPECT_EQ(cluster, 3);
    EXPECT_EQ(comparisons.GetNumElements(), 1u);
    results.GetClusterResults(1, cluster, comparisons);
    EXPECT_EQ(cluster, 2);
    ASSERT_EQ(comparisons.GetNumElements(), 1u);
    // Clusters are numbered from 0 in a comparison, although the cluster count is a plain count.
    // The flag is true for a pair that stays apart and false for one that is joined.
    EXPECT_EQ(comparisons[0].GetFirstGroup(), 0);
    EXPECT_EQ(comparisons[0].GetSecondGroup(), 1);
    EXPECT_NEAR(comparisons[0].GetMADWDValue(), 4.0, 1e-12);
    EXPECT_TRUE(comparisons[0].GetFlag());
  }

  // One cluster: nothing to compare or record; no results object is needed.
  knClusterMADWD results;
  EXPECT_EQ(engine.getNclustersbyMDWDPembly({{flat}}, 1, years.groupX, tol, &results, years.xValues, 1.0), 1);
  EXPECT_EQ(results.GetNumberClusterComparisons(), 0);
  EXPECT_EQ(engine.getNclustersbyMDWDPembly({{flat}, {flat, steep}}, 2, years.groupX, tol, nullptr,
                                            years.xValues, 1.0),
            2);
}

TEST(MultipleGroupCluesteringMADWD, ClusteringOutputGivesTheDistanceOfThePooledTrends) {
  // Two exact straight lines with slopes 0.01 and 0.04 and no trendknot:
  // the distance is |APC_a - APC_b| = 100 |e^0.01 - e^0.04| over the whole
  // range; an eta above it joins them, one below keeps them apart.
  const auto data = clustertest::Groups({{1.0, 0.01}, {3.0, 0.04}}, 12, 0.0);
  Engine engine;
  MultipleGroupCluestering_ModelOutput out;
  const auto info = clustertest::Info(data, "KBIC-CBIC", "ordered", 2, 0);
  engine.fit_MultipleGroupCluestering(out, info, nullptr);
  ASSERT_EQ(out.lBestNumClusters, 2);
  kn::Matrix xValues(12, 2);
  for (int i = 1; i <= 12; ++i) xValues(i, 2) = 1999 + i;
  // About 100 x (1.04081 - 1.01005) = 3.076, so the two limits used below are about 3.086 and
  // 3.066.
  const double expected = 100.0 * std::fabs(std::exp(0.01) - std::exp(0.04));
  knClusterMADWD results;
  EXPECT_EQ(engine.getNclustersbyMDWDPembly(out, info, 0.5, &results, xValues, expected + 0.01), 1);
  int cluster = 0;
  KnVector<knClusterMADWDResult> comparisons;
  results.GetClusterResults(0, cluster, comparisons);
  ASSERT_EQ(comparisons.GetNumElements(), 1u);
  EXPECT_NEAR(comparisons[0].GetMADWDValue(), expected, 1e-9);
  EXPECT_EQ(engine.getNclustersbyMDWDPembly(out, info, 0.5, nullptr, xValues, expected - 0.01), 2);
  // computeAPC_KNResults: the pooled model's APC at every distinct x.
  kn::ColumnVector apc, tau;
  // The first entry is the fit of group 1 alone, whose slope 0.01 means an APC of about 1.005 at
  // all three points.
  engine.computeAPC_KNResults(out.capAllClusterFits[0], Column({0, 5, 11}), 0.5, apc, tau);
  EXPECT_EQ(tau.Nrows(), 0);
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(apc(i), 100.0 * (std::exp(0.01) - 1.0), 1e-9);
}

}  // namespace
