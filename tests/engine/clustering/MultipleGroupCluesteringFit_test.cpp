#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "ClusteringTestData.h"
#include "core/KnException.h"
#include "core/knBackgroundProgressTrackerWithBar.h"
#include "engine/clustering/MultipleGroupClusterFits.h"
#include "engine/clustering/MultipleGroupCluestering.h"
#include "engine/clustering/MultipleGroupCluestering_ModelOutput.h"
#include "records/PartitionInfo.h"
#include "stats/CombinationTools.h"

namespace {

using clustertest::Groups;
using clustertest::Info;
using clustertest::Line;
using clustertest::StandInFit;
using Clusters = std::vector<std::vector<int32_t>>;

// Copies the nested engine arrays into vectors so that partitions can be compared with ==.
// Clusters and members keep the engine's order, so an expected value must list them in that same
// order.
Clusters ClustersOf(const PartitionInfo& p) {
  Clusters out;
  for (int32_t i = 0; i < p.capcapClusters.Size.Dimension1; ++i) {
    std::vector<int32_t> c;
    for (int32_t j = 0; j < p.capcapClusters[i].Size.Dimension1; ++j) c.push_back(p.capcapClusters[i][j]);
    out.push_back(c);
  }
  return out;
}

// All nonempty subsets of 1..q as sorted lists, in size-then-lexicographic
// order: their positions are the unordered cluster numbers.
std::map<std::vector<int32_t>, int32_t> UnorderedNumbers(int32_t q) {
  std::vector<std::vector<int32_t>> subsets;
  // Bit g - 1 of the mask stands for group g. Starting at 1 leaves out the empty set, and the
  // ascending loop over g leaves each list sorted, which the map lookup relies on.
  for (int32_t mask = 1; mask < (1 << q); ++mask) {
    std::vector<int32_t> s;
    for (int32_t g = 1; g <= q; ++g)
      if (mask & (1 << (g - 1))) s.push_back(g);
    subsets.push_back(s);
  }
  // Vectors of equal size compare lexicographically. For q = 3 the order is {1}, {2}, {3}, {1,2},
  // {1,3}, {2,3}, {1,2,3}, numbered 1 to 7.
  std::sort(subsets.begin(), subsets.end(), [](const auto& a, const auto& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  std::map<std::vector<int32_t>, int32_t> numbers;
  for (size_t i = 0; i < subsets.size(); ++i) numbers[subsets[i]] = static_cast<int32_t>(i) + 1;
  return numbers;
}

// Every set partition of 1..q (restricted growth strings).
void AllSetPartitions(int32_t q, std::vector<Clusters>& out) {
  // Entry g holds the 0-based block of group g + 1.
  std::vector<int32_t> a(static_cast<size_t>(q), 0);
  // A std::function is used because the lambda has to call itself. The argument blocks counts the
  // blocks opened by the groups placed so far.
  std::function<void(int32_t, int32_t)> rec = [&](int32_t i, int32_t blocks) {
    if (i == q) {
      Clusters p(static_cast<size_t>(blocks));
      for (int32_t g = 0; g < q; ++g) p[static_cast<size_t>(a[g])].push_back(g + 1);
      out.push_back(p);
      return;
    }
    // A group joins an open block or, at b == blocks, opens the next one. Since block numbers
    // cannot be skipped, each partition arises once: q = 3 gives 000, 001, 010, 011 and 012, five
    // in all.
    for (int32_t b = 0; b <= blocks; ++b) {
      a[static_cast<size_t>(i)] = b;
      rec(i + 1, std::max(blocks, b + 1));
    }
  };
  rec(0, 0);
}

// Stand-in fits with seeded R values for every candidate cluster.
OneDimensionArray<MultipleGroupKNResults> RandomFits(int32_t count, uint32_t seed) {
  ClassesRandomFuns::RandomZeroToOne gen;
  gen.setSeed(seed);
  OneDimensionArray<MultipleGroupKNResults> fits(count);
  // Trendknots and slope position keep their defaults, so the candidates differ in their residual
  // sum of squares alone.
  for (int32_t k = 0; k < count; ++k) fits[k] = StandInFit(1.0 + 10.0 * gen.getRandom());
  return fits;
}

// Takes the 1-based cluster number and shifts it to the 0-based array index.
double RSS(const OneDimensionArray<MultipleGroupKNResults>& fits, int32_t number) {
  return MultipleGroupCluestering::ClusterRSS(fits[number - 1]);
}

TEST(MultipleGroupCluesteringFit, BestOrderedPartitionsMatchABruteForceSearch) {
  const int32_t q = 6;
  // Ordered clusters are runs of consecutive groups, so six groups give 6 * 7 / 2 = 21 candidates.
  const auto fits = RandomFits(q * (q + 1) / 2, 17);
  MultipleGroupCluestering engine;
  BinomialTable table;
  getBinomialTable(table, q);
  OneDimensionArray<PartitionInfo> best;
  engine.find_bestpartitions(best, fits, table, q, "ordered", q);
  ASSERT_EQ(best.Size.Dimension1, q);
  // Brute force over the cut sets; run r1..r2 has the number
  // sum_{r < r1} (q - r + 1) + (r2 - r1 + 1).
  auto number = [&](int32_t r1, int32_t r2) {
    // With q = 6, run 2..4 skips the six runs that start at group 1 and is the third that starts
    // at group 2, so its number is 6 + 3 = 9.
    int32_t k = 0;
    for (int32_t r = 1; r < r1; ++r) k += q - r + 1;
    return k + r2 - r1 + 1;
  };
  for (int32_t M = 1; M <= q; ++M) {
    SCOPED_TRACE(M);
    double minQ = std::numeric_limits<double>::infinity();
    // Bit g - 1 set means a cut after group g, so M clusters need M - 1 set bits. Bits 1 and 3 cut
    // after groups 2 and 4 and give {1,2}, {3,4}, {5,6}.
    for (int32_t mask = 0; mask < (1 << (q - 1)); ++mask) {
      if (__builtin_popcount(static_cast<unsigned>(mask)) != M - 1) continue;
      double Q = 0.0;
      int32_t start = 1;
      for (int32_t g = 1; g <= q; ++g) {
        // The last group closes the final run, which has no cut bit of its own.
        if (g == q || (mask & (1 << (g - 1)))) {
          Q += RSS(fits, number(start, g));
          start = g + 1;
        }
      }
      minQ = std::min(minQ, Q);
    }
    EXPECT_NEAR(best[M - 1].dQ, minQ, 1e-12);
    // Q and the stored R(c) agree with the partition's clusters.
    const Clusters clusters = ClustersOf(best[M - 1]);
    ASSERT_EQ(static_cast<int32_t>(clusters.size()), M);
    double sum = 0.0;
    for (size_t i = 0; i < clusters.size(); ++i) {
      const double r = RSS(fits, number(clusters[i].front(), clusters[i].back()));
      EXPECT_EQ(best[M - 1].cvClusterRSS(static_cast<int32_t>(i) + 1), r);
      sum += r;
    }
    // The exact comparison holds dQ to the value obtained by adding the R values in cluster order;
    // another order could round differently.
    EXPECT_EQ(best[M - 1].dQ, sum);
    // The partition carries one fit for each of its clusters.
    EXPECT_EQ(MultipleGroupClusterFits::Of(best[M - 1]).GetNumFits(), M);
  }
}

TEST(MultipleGroupCluesteringFit, BestUnorderedPartitionsMatchABruteForceSearch) {
  const int32_t q = 5;
  // Five groups have 2^5 - 1 = 31 nonempty subsets, and each one is a candidate cluster.
  const auto fits = RandomFits((1 << q) - 1, 23);
  const auto numbers = UnorderedNumbers(q);
  MultipleGroupCluestering engine;
  BinomialTable table;
  getBinomialTable(table, q);
  OneDimensionArray<PartitionInfo> best;
  // The type is written with a capital here and in lower case in other tests; both spellings
  // select the unordered search.
  engine.find_bestpartitions(best, fits, table, q, "Unordered", q);
  std::vector<Clusters> all;
  AllSetPartitions(q, all);
  ASSERT_EQ(all.size(), 52u);  // Bell number B(5)
  for (int32_t M = 1; M <= q; ++M) {
    SCOPED_TRACE(M);
    double minQ = std::numeric_limits<double>::infinity();
    for (const Clusters& p : all) {
      if (static_cast<int32_t>(p.size()) != M) continue;
      double Q = 0.0;
      // The lookup with at() throws on an unknown key. It succeeds because AllSetPartitions adds
      // groups in ascending order, matching the sorted keys.
      for (const auto& c : p) Q += RSS(fits, numbers.at(c));
      minQ = std::min(minQ, Q);
    }
    EXPECT_NEAR(best[M - 1].dQ, minQ, 1e-12);
  }
}

TEST(MultipleGroupCluesteringFit, EqualQKeepsThePartitionEnumeratedFirst) {
  // q = 3 ordered, M = 2: {1}{2,3} comes before {1,2}{3}; both sum to 5.
  OneDimensionArray<MultipleGroupKNResults> fits(6);
  // Small whole numbers add without rounding, so the tie 1 + 4 = 3 + 2 is exact. Runs (1,3) and
  // (2,2) cannot occur in a partition into two clusters.
  const double r[] = {1.0, 3.0, 9.0, 9.0, 4.0, 2.0};  // (1,1) (1,2) (1,3) (2,2) (2,3) (3,3)
  for (int k = 0; k < 6; ++k) fits[k] = StandInFit(r[k]);
  MultipleGroupCluestering engine;
  BinomialTable table;
  getBinomialTable(table, 3);
  OneDimensionArray<PartitionInfo> best;
  engine.find_bestpartitions(best, fits, table, 3, "ordered", 2);
  EXPECT_EQ(best[1].dQ, 5.0);
  EXPECT_EQ(ClustersOf(best[1]), (Clusters{{1}, {2, 3}}));
}

// Best partitions with the given Q values whose clusters have the given
// parameter counts (lKM 0, slope position = count).
OneDimensionArray<PartitionInfo> StandInBest(const std::vector<double>& Q, const std::vector<std::vector<int>>& P) {
  OneDimensionArray<PartitionInfo> best(static_cast<int32_t>(Q.size()));
  for (size_t M = 0; M < Q.size(); ++M) {
    // Each partition needs a holder of its own, since ownership moves into pClusterFits below.
    auto holder = std::make_unique<MultipleGroupClusterFits>();
    holder->capFits.initialize(static_cast<int32_t>(P[M].size()), nullptr);
    // The residual sum of 1.0 is only a filler: dQ is set directly from Q, so the two need not
    // agree.
    for (size_t i = 0; i < P[M].size(); ++i) holder->capFits[static_cast<int32_t>(i)] = StandInFit(1.0, 0, P[M][i]);
    best[static_cast<int32_t>(M)].pClusterFits = std::move(holder);
    best[static_cast<int32_t>(M)].dQ = Q[M];
  }
  return best;
}

TEST(MultipleGroupCluesteringFit, BICChoosesTheNumberOfClustersAndATieKeepsTheSmaller) {
  MultipleGroupCluestering engine;
  // M = 2: P = 1 + 2 + 2; M = 3: P = 2 + 1 + 1 + 1; equal Q: equal BIC.
  const auto best = StandInBest({50.0, 12.0, 12.0}, {{2}, {2, 2}, {1, 1, 1}});
  kn::ColumnVector bic;
  const int32_t N = 40;
  EXPECT_EQ(engine.find_bestclustnumber_BIC(bic, best, N), 2);
  ASSERT_EQ(bic.Nrows(), 3);
  // BIC(M) = ln(Q / N) + ln(N) P / N
  EXPECT_NEAR(bic(1), std::log(50.0 / N) + std::log(40.0) * 2 / N, 1e-14);
  EXPECT_NEAR(bic(2), std::log(12.0 / N) + std::log(40.0) * 5 / N, 1e-14);
  // Both have Q = 12 and P = 5, so the values are identical and the choice of 2 above rests on the
  // tie rule alone.
  EXPECT_EQ(bic(2), bic(3));
  // A clearly better M = 3 wins.
  const auto better = StandInBest({50.0, 12.0, 6.0}, {{2}, {2, 2}, {1, 1, 1}});
  // P stays at 5 while Q halves, which lowers the BIC by ln 2: about -1.44 for M = 3 against -0.74
  // for M = 2.
  EXPECT_EQ(engine.find_bestclustnumber_BIC(bic, better, N), 3);
}

TEST(MultipleGroupCluesteringFit, ExactFitRuleTakesTheSmallestMWithQZero) {
  MultipleGroupCluestering engine;
  bool exact = true;
  EXPECT_EQ(engine.find_bestclustnumber_bycheckingexactfit(exact, StandInBest({5.0, 0.0, 0.0}, {{2}, {2, 2}, {2, 2, 2}})), 2);
  EXPECT_TRUE(exact);
  // Zero is tested without a tolerance, so even 1e-300 is not an exact fit. The result is then -1,
  // and the flag left true by the call before must be reset.
  EXPECT_EQ(engine.find_bestclustnumber_bycheckingexactfit(exact, StandInBest({5.0, 1e-300}, {{2}, {2, 2}})), -1);
  EXPECT_FALSE(exact);
}

// ---- the whole clustering on fitted data ---------------------------------------

TEST(MultipleGroupCluesteringFit, SixOrderedGroupsFromTwoTrendsFormTwoClusters) {
  const auto data = Groups({{10, 0.5}, {10, 0.5}, {10, 0.5}, {14, -0.8}, {14, -0.8}, {14, -0.8}}, 20, 0.2);
  MultipleGroupCluestering engine;
  MultipleGroupCluestering_ModelOutput out;
  // The limit of 4 exceeds the two true trends, so the BIC has larger partitions to reject. A null
  // tracker runs without progress reports.
  engine.fit_MultipleGroupCluestering(out, Info(data, "KBIC-CBIC", "ordered", 4), nullptr);
  EXPECT_EQ(out.lBestNumClusters, 2);
  EXPECT_FALSE(out.bExactFit);
  ASSERT_EQ(out.capBestPartitions.Size.Dimension1, 4);
  EXPECT_EQ(ClustersOf(out.capBestPartitions[1]), (Clusters{{1, 2, 3}, {4, 5, 6}}));
  ASSERT_EQ(out.cvBIC.Nrows(), 4);
  for (int32_t M = 1; M <= 4; ++M) {
    if (M != 2) {
      EXPECT_LT(out.cvBIC(2), out.cvBIC(M));
    }
  }
  // All 6 * 7 / 2 = 21 runs have an entry, whether or not they belong to a best partition.
  EXPECT_EQ(out.capAllClusterFits.Size.Dimension1, 21);
  EXPECT_EQ(out.capPermutationResults.Size.Dimension1, 0);
  // MADWD record: eta with the chosen number of clusters.
  ASSERT_EQ(out.cMDWDInfo.mEtaNumClusters.Nrows(), 1);
  EXPECT_EQ(out.cMDWDInfo.mEtaNumClusters(1, 2), 2.0);
}

TEST(MultipleGroupCluesteringFit, UnorderedClusteringFindsAlternatingTrends) {
  const Line a{10, 0.5};
  const Line b{14, -0.8};
  // Equal trends are never neighbours here, so no ordered partition into two clusters could
  // separate them.
  const auto data = Groups({a, b, a, b, a, b}, 20, 0.2);
  MultipleGroupCluestering engine;
  MultipleGroupCluestering_ModelOutput out;
  engine.fit_MultipleGroupCluestering(out, Info(data, "KBIC-CBIC", "unordered", 3), nullptr);
  EXPECT_EQ(out.lBestNumClusters, 2);
  EXPECT_EQ(ClustersOf(out.capBestPartitions[1]), (Clusters{{1, 3, 5}, {2, 4, 6}}));
  // The candidates are the 2^6 - 1 nonempty subsets of six groups.
  EXPECT_EQ(out.capAllClusterFits.Size.Dimension1, 63);
}

TEST(MultipleGroupCluesteringFit, QZeroAtTwoClustersSetsTheExactFitFlagAndLeavesNoBIC) {
  // Two constant groups fit exactly on their own, not together.
  const auto data = Groups({{0, 0}, {1, 0}}, 10, 0.0);
  MultipleGroupCluestering engine;
  MultipleGroupCluestering_ModelOutput out;
  // The final 0 allows no trendknots, so the pooled model cannot bend to follow both levels.
  engine.fit_MultipleGroupCluestering(out, Info(data, "KBIC-CBIC", "ordered", 2, 0), nullptr);
  // The checks below depend on these two values: Q must be positive for one cluster and exactly
  // zero for two.
  ASSERT_GT(out.capBestPartitions[0].dQ, 0.0);
  ASSERT_EQ(out.capBestPartitions[1].dQ, 0.0);
  EXPECT_TRUE(out.bExactFit);
  EXPECT_EQ(out.lBestNumClusters, 2);
  // The BIC contains ln(Q / N), which is not finite at Q = 0, so the exact-fit rule decides and
  // the vector stays empty.
  EXPECT_EQ(out.cvBIC.Nrows(), 0);
}

TEST(MultipleGroupCluesteringFit, EachGroupIsFittedOnceAndAOneGroupClusterFilledEarlierIsNotRefitted) {
  // Ordered q = 4: cluster {1} is fitted; {1,2}, {1,2,3} and {1..4} fill the
  // one-group clusters {2}, {3} and {4}, which are then skipped: 7 of the 10
  // candidates are fitted, with 10 best-model fits (7 pooled + 3 groups).
  // Unordered q = 4 visits the four one-group clusters first: all 15 are
  // fitted, each with one best-model fit.
  const auto data = Groups({{1, 0.1}, {2, 0.2}, {3, -0.1}, {1, 0.3}}, 15, 0.3);
  struct Case {
    const char* type;
    int32_t candidates, clusterFits, modelFits;
  };
  for (const Case c : {Case{"ordered", 10, 7, 10}, Case{"unordered", 15, 15, 15}}) {
    SCOPED_TRACE(c.type);
    // A new engine for each case keeps the fit counters of one case out of the next.
    MultipleGroupCluestering engine;
    const auto info = Info(data, "KBIC-CBIC", c.type, 4);
    OneDimensionArray<MultipleGroupKNResults> fits;
    // The generator is copied because the call takes it separately from the const info, so each
    // case starts from the same random state.
    ClassesRandomFuns::RandomZeroToOne gen = info.cBestKNRegModel_ModelInfo.cRandomZeroToOne;
    BinomialTable table;
    getBinomialTable(table, 4);
    engine.fit_allclusters(fits, gen, table, info, nullptr);
    ASSERT_EQ(fits.Size.Dimension1, c.candidates);
    // In the ordered case the seven fitted clusters are {1}, {1,2}, {1,2,3}, {1,2,3,4}, {2,3},
    // {2,3,4} and {3,4}.
    EXPECT_EQ(engine.lNumClusterFits, c.clusterFits);
    EXPECT_EQ(engine.lNumModelFits, c.modelFits);
  }
  // The filled cluster {2} (number 5) holds group 2's own fit from {1,2}.
  MultipleGroupCluestering engine;
  const auto info = Info(data, "KBIC-CBIC", "ordered", 4);
  OneDimensionArray<MultipleGroupKNResults> fits;
  ClassesRandomFuns::RandomZeroToOne gen = info.cBestKNRegModel_ModelInfo.cRandomZeroToOne;
  BinomialTable table;
  getBinomialTable(table, 4);
  engine.fit_allclusters(fits, gen, table, info, nullptr);
  // Index 1 is cluster number 2, the pair {1,2}. Within a fit, entry 0 is the pooled model and the
  // groups follow, so entry 2 belongs to group 2.
  const BestKNRegModel_ModelOutput& fromPair = fits[1].capBestKNRegModel_ModelOutput[2];
  const MultipleGroupKNResults& single = fits[4];
  EXPECT_EQ(single.lKM, fromPair.lFinalNumKN);
  EXPECT_EQ(MultipleGroupCluestering::ClusterRSS(single),
            fromPair.capcBaseKNRegModel_ModelOutput[fromPair.lFinalNumKN].dSumSqErrors);
  EXPECT_EQ(single.cvRSSY0lKM(1), single.cvRSSY0lKM(2));
}

TEST(MultipleGroupCluesteringFit, MethodCodeSetsTheBICMethodOfTheClusterFits) {
  // The caller asks for permutation selection (criterion +infinity);
  // "kwbic-cbic" keeps it, "KBIC-CBIC" replaces it by the BIC.
  const auto data = Groups({{1, 0.1}, {2, -0.2}}, 12, 0.3);
  struct Case {
    const char* method;
    bool finiteCriterion;
  };
  for (const Case c : {Case{"kwbic-cbic", false}, Case{"KBIC-CBIC", true}, Case{"KPerm-CBIC", false}}) {
    SCOPED_TRACE(c.method);
    auto info = Info(data, c.method, "ordered", 2);
    // Info has already selected the BIC, so the permutation setting must be written after that
    // call for the method code to have something to keep or replace.
    info.cBestKNRegModel_ModelInfo.lKNBICMethod = KNSelectionMethod::Permutation;
    info.cBestKNRegModel_ModelInfo.lNumPerm = 20;
    MultipleGroupCluestering engine;
    MultipleGroupCluestering_ModelOutput out;
    engine.fit_MultipleGroupCluestering(out, info, nullptr);
    const kn::ColumnVector& criterion = out.capAllClusterFits[0].capBestKNRegModel_ModelOutput[0].cvBICValues;
    // Stops the test before element 1 is read from an empty vector.
    ASSERT_GT(criterion.Nrows(), 0);
    EXPECT_EQ(std::isfinite(criterion(1)), c.finiteCriterion);
  }
}

TEST(MultipleGroupCluesteringFit, SmallCasesCancelAndRefusals) {
  const auto data = Groups({{1, 0.1}, {2, -0.2}, {3, 0.0}}, 10, 0.3);
  {
    SCOPED_TRACE("more clusters than groups are cut to q");
    MultipleGroupCluestering engine;
    MultipleGroupCluestering_ModelOutput out;
    // Ten clusters are asked for, but three groups can form three at most.
    engine.fit_MultipleGroupCluestering(out, Info(data, "KBIC-CBIC", "ordered", 10), nullptr);
    EXPECT_EQ(out.capBestPartitions.Size.Dimension1, 3);
  }
  {
    SCOPED_TRACE("one group: one candidate, one cluster");
    const auto one = Groups({{1, 0.1}}, 10, 0.3);
    MultipleGroupCluestering engine;
    MultipleGroupCluestering_ModelOutput out;
    engine.fit_MultipleGroupCluestering(out, Info(one, "KBIC-CBIC", "ordered", 3), nullptr);
    EXPECT_EQ(out.capAllClusterFits.Size.Dimension1, 1);
    EXPECT_EQ(out.lBestNumClusters, 1);
  }
  {
    SCOPED_TRACE("a cancel leaves the output unchanged");
    // The flag is raised before the run starts, so no timing or second thread is involved.
    std::atomic<bool> cancel{true};
    knBackgroundProgressTrackerWithBar tracker(nullptr, 0, 100, 0, &cancel);
    MultipleGroupCluestering engine;
    MultipleGroupCluestering_ModelOutput out;
    engine.fit_MultipleGroupCluestering(out, Info(data, "KBIC-CBIC", "ordered", 3), &tracker);
    // Zero and the empty array are the values of a newly constructed output, which the cancelled
    // run must not touch.
    EXPECT_EQ(out.lBestNumClusters, 0);
    EXPECT_EQ(out.capAllClusterFits.Size.Dimension1, 0);
    // The tracker still moves to the end of its 0 to 100 range after a cancel.
    EXPECT_EQ(tracker.GetPosition(), 100);
    EXPECT_EQ(tracker.GetProcessText(), KnString("Canceling..."));
  }
  {
    SCOPED_TRACE("thirteen unordered groups are refused before any fit");
    // Thirteen unordered groups would mean 2^13 - 1 = 8191 candidate clusters.
    std::vector<Line> lines(13, Line{1, 0.1});
    MultipleGroupCluestering engine;
    MultipleGroupCluestering_ModelOutput out;
    // The info is built outside EXPECT_THROW, so only an exception from the engine call can
    // satisfy the check.
    const auto info = Info(Groups(lines, 6, 0.1), "KBIC-CBIC", "unordered", 2);
    EXPECT_THROW(engine.fit_MultipleGroupCluestering(out, info, nullptr), KnException);
    // The counter still at zero shows that the refusal came before the first cluster fit.
    EXPECT_EQ(engine.lNumClusterFits, 0);
  }
}

}  // namespace
