/*
 * Checks how the engine numbers clusters of groups and walks through all partitions of q groups
 * into M clusters, for ordered clusters (runs of neighbouring groups) and unordered ones
 * (arbitrary subsets). Small helpers turn engine types into nested std::vector so that results
 * compare with ==. Enumerate collects what get_partition yields, and the brute-force functions
 * build the same sets in an independent way, with the Stirling and binomial numbers as a check on
 * the counts. Groups and cluster numbers both start at 1, and an empty cluster or partition means
 * there is no further one.
 */
#include "engine/clustering/MultipleGroupCluestering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "engine/clustering/Partition_unordered.h"
#include "stats/CombinationTools.h"
#include "support/KnMessageOf.h"

namespace {

using Engine = MultipleGroupCluestering;
using Groups = std::vector<int32_t>;
using Parts = std::vector<Groups>;

Groups ToVector(const Engine::Cluster& c) {
  Groups v;
  for (int32_t i = 0; i < c.Size.Dimension1; ++i) v.push_back(c[i]);
  return v;
}

Parts ToVector(const Engine::Partition& p) {
  Parts v;
  for (int32_t i = 0; i < p.Size.Dimension1; ++i) v.push_back(ToVector(p[i]));
  return v;
}

Engine::Cluster ToCluster(const Groups& v) {
  Engine::Cluster c(static_cast<int32_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) c[static_cast<int32_t>(i)] = v[i];
  return c;
}

Engine::BinomialTable Table(int32_t q) {
  BinomialTable t;
  getBinomialTable(t, q);
  return t;
}

// Every partition with M clusters, in enumeration order.
std::vector<Parts> Enumerate(const char* type, int32_t q, int32_t M) {
  const Engine engine;
  Partition_unordered state;
  std::vector<Parts> all;
  // An empty partition asks for the first one; after that each call receives the previous result.
  // The same state object must go through the whole walk, as it is handed back to the engine each
  // time. An M outside 1..q yields an empty list at once.
  Engine::Partition p = engine.get_partition(type, Engine::Partition(), state, q, M);
  while (p.Size.Dimension1 > 0) {
    all.push_back(ToVector(p));
    p = engine.get_partition(type, p, state, q, M);
  }
  return all;
}

// A partition with its clusters in a canonical order (by smallest group).
Parts Canonical(Parts p) {
  // The groups inside each cluster are sorted first, because the second sort compares clusters by
  // their leading groups. {{3}, {2, 1}} becomes {{1, 2}, {3}}.
  for (Groups& c : p) std::sort(c.begin(), c.end());
  std::sort(p.begin(), p.end());
  return p;
}

// Brute force: the set partitions of 1..q into M clusters from all
// restricted-growth strings a(1..q) with a(1) = 0, a(i) <= max(a(<i)) + 1.
std::set<Parts> BruteForceUnordered(int32_t q, int32_t M) {
  std::set<Parts> out;
  // a[i] is the cluster label of group i + 1. The walk starts from all zeros, which puts every
  // group in one cluster.
  std::vector<int32_t> a(static_cast<size_t>(q), 0);
  for (;;) {
    // Labels are taken into use without gaps, so the largest label plus one is the number of
    // clusters.
    int32_t blocks = 1 + *std::max_element(a.begin(), a.end());
    if (blocks == M) {
      Parts p(static_cast<size_t>(M));
      for (int32_t i = 0; i < q; ++i) p[static_cast<size_t>(a[static_cast<size_t>(i)])].push_back(i + 1);
      out.insert(Canonical(p));
    }
    // Next string in lexicographic order.
    int32_t i = q - 1;
    // Finds the rightmost label that may still grow, which is one not above the maximum before it,
    // raises it and clears what follows. For q = 3 this gives 000, 001, 010, 011, 012. Position 0
    // must remain 0, so reaching it ends the walk.
    for (; i >= 1; --i) {
      const int32_t prefixMax = *std::max_element(a.begin(), a.begin() + i);
      if (a[static_cast<size_t>(i)] <= prefixMax) {
        ++a[static_cast<size_t>(i)];
        std::fill(a.begin() + i + 1, a.end(), 0);
        break;
      }
    }
    if (i < 1) break;
  }
  return out;
}

// Brute force: the ordered partitions from every choice of M-1 cut positions
// among 1..q-1 (bit masks).
std::set<Parts> BruteForceOrdered(int32_t q, int32_t M) {
  std::set<Parts> out;
  // Bit g - 1 set means a cut after group g. With q = 5 the mask 0b0100 cuts after group 3 and
  // gives {1, 2, 3}, {4, 5}. M clusters need exactly M - 1 cuts, so other masks are skipped.
  for (uint32_t mask = 0; mask < (1u << (q - 1)); ++mask) {
    if (__builtin_popcount(mask) != M - 1) continue;
    Parts p(1);
    for (int32_t g = 1; g <= q; ++g) {
      p.back().push_back(g);
      if (g < q && (mask & (1u << (g - 1)))) p.emplace_back();
    }
    out.insert(p);
  }
  return out;
}

// Number of ways to split n groups into k nonempty clusters. Group i either joins one of the j
// clusters present or opens its own, which is the recurrence below; it gives 15 for (5, 2) and 90
// for (6, 3).
int64_t Stirling2(int32_t n, int32_t k) {
  std::vector<std::vector<int64_t>> s(static_cast<size_t>(n) + 1, std::vector<int64_t>(static_cast<size_t>(n) + 1, 0));
  s[0][0] = 1;
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= i; ++j) s[i][j] = j * s[i - 1][j] + s[i - 1][j - 1];
  return s[n][k];
}

int64_t Binomial(int32_t n, int32_t k) {
  int64_t c = 1;
  // After step i, c equals the binomial coefficient of n - k + i over i, so the integer division
  // leaves no remainder. For (4, 2) the values are 3 and then 3 x 4 / 2 = 6.
  for (int32_t i = 1; i <= k; ++i) c = c * (n - k + i) / i;
  return c;
}

using tktest::MessageOf;

TEST(MultipleGroupCluestering, OrderedClustersOfFourGroupsAreTheTenRunsRowByRow) {
  const Engine engine;
  // Four runs start at group 1, then come {2} as number 5 and {2, 3} as number 6. The row index
  // goes the other way and recovers the starting group 2 from number 6.
  EXPECT_EQ(engine.findIndexOfClusters_ordered(2, 3, 4), 6);
  EXPECT_EQ(engine.get_RowIndex_uppertriangle(6, 4), 2);
  EXPECT_EQ(engine.findIndexOfClusters_ordered(1, 1, 4), 1);
  EXPECT_EQ(engine.findIndexOfClusters_ordered(1, 4, 4), 4);
  EXPECT_EQ(engine.findIndexOfClusters_ordered(2, 2, 4), 5);
  EXPECT_EQ(engine.findIndexOfClusters_ordered(0, 2, 4), -1);
  EXPECT_EQ(engine.findIndexOfClusters_ordered(3, 2, 4), -1);
  EXPECT_EQ(engine.findIndexOfClusters_ordered(2, 5, 4), -1);

  const Engine::BinomialTable table = Table(4);
  std::vector<Groups> runs;
  // The loop has no upper bound of its own: it relies on get_cluster returning an empty cluster
  // for number 11, one past the 4 x 5 / 2 = 10 runs.
  for (int32_t number = 1;; ++number) {
    const Engine::Cluster c = engine.get_cluster("Ordered", Engine::Cluster(), number, 4);
    if (c.Size.Dimension1 == 0) break;
    runs.push_back(ToVector(c));
    EXPECT_EQ(engine.findIndexOfClusters("ordered", c, table, 4), number);
  }
  const std::vector<Groups> expected = {{1},    {1, 2}, {1, 2, 3}, {1, 2, 3, 4}, {2},
                                        {2, 3}, {2, 3, 4}, {3},     {3, 4},       {4}};
  EXPECT_EQ(runs, expected);
  EXPECT_EQ(engine.get_cluster("ordered", Engine::Cluster(), 0, 4).Size.Dimension1, 0);
}

TEST(MultipleGroupCluestering, OrderedNumbersRoundTripForEveryRun) {
  const Engine engine;
  for (int32_t q = 1; q <= 12; ++q) {
    const Engine::BinomialTable table = Table(q);
    int32_t number = 0;
    for (int32_t r1 = 1; r1 <= q; ++r1) {
      for (int32_t r2 = r1; r2 <= q; ++r2) {
        // The plain counter is the reference: the first group varies slowest and the last group
        // fastest, which is the order the closed formulas must reproduce.
        ++number;
        SCOPED_TRACE(testing::Message() << "q=" << q << " run " << r1 << ".." << r2);
        EXPECT_EQ(engine.findIndexOfClusters_ordered(r1, r2, q), number);
        EXPECT_EQ(engine.get_RowIndex_uppertriangle(number, q), r1);
        Groups run;
        for (int32_t g = r1; g <= r2; ++g) run.push_back(g);
        EXPECT_EQ(ToVector(engine.get_cluster("ordered", Engine::Cluster(), number, q)), run);
      }
    }
    EXPECT_EQ(number, q * (q + 1) / 2);
    EXPECT_EQ(engine.get_cluster("ordered", Engine::Cluster(), number + 1, q).Size.Dimension1, 0);
  }
}

TEST(MultipleGroupCluestering, UnorderedClustersAreNumberedBySizeThenLexicographically) {
  const Engine engine;
  for (int32_t q = 1; q <= 10; ++q) {
    SCOPED_TRACE(q);
    // Brute force: every nonempty subset, sorted by size, then lexicographically.
    std::vector<Groups> expected;
    for (uint32_t mask = 1; mask < (1u << q); ++mask) {
      Groups s;
      for (int32_t g = 1; g <= q; ++g)
        if (mask & (1u << (g - 1))) s.push_back(g);
      expected.push_back(s);
    }
    std::sort(expected.begin(), expected.end(), [](const Groups& a, const Groups& b) {
      return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    const Engine::BinomialTable table = Table(q);
    std::vector<Groups> visited;
    // Unlike ordered clusters, which are looked up by number, unordered ones are reached from the
    // previous cluster, so the number is passed as 0 throughout.
    Engine::Cluster c = engine.get_cluster("Unordered", Engine::Cluster(), 0, q);
    while (c.Size.Dimension1 > 0) {
      visited.push_back(ToVector(c));
      EXPECT_EQ(engine.findIndexOfClusters("unordered", c, table, q), static_cast<int32_t>(visited.size()));
      c = engine.get_cluster("unordered", c, 0, q);
    }
    EXPECT_EQ(visited, expected);
  }
  const Engine::BinomialTable table = Table(4);
  // The four single groups take 1 to 4, then the pairs {1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4} take
  // 5 to 9. The full set comes last, at 2^4 - 1 = 15. Groups must be in ascending order, so {3, 2}
  // is refused.
  EXPECT_EQ(engine.findIndexOfClusters_unordered(ToCluster({1}), table, 4), 1);
  EXPECT_EQ(engine.findIndexOfClusters_unordered(ToCluster({1, 2}), table, 4), 5);
  EXPECT_EQ(engine.findIndexOfClusters_unordered(ToCluster({2, 4}), table, 4), 9);
  EXPECT_EQ(engine.findIndexOfClusters_unordered(ToCluster({1, 2, 3, 4}), table, 4), 15);
  EXPECT_NE(MessageOf([&] { engine.findIndexOfClusters_unordered(ToCluster({3, 2}), table, 4); }), "");
}

TEST(MultipleGroupCluestering, OrderedPartitionsOfFiveGroupsIntoTwo) {
  const std::vector<Parts> expected = {
      {{1}, {2, 3, 4, 5}}, {{1, 2}, {3, 4, 5}}, {{1, 2, 3}, {4, 5}}, {{1, 2, 3, 4}, {5}}};
  EXPECT_EQ(Enumerate("ordered", 5, 2), expected);
  const std::vector<Parts> single = {{{1, 2, 3, 4, 5}}};
  EXPECT_EQ(Enumerate("ordered", 5, 1), single);
  EXPECT_EQ(Enumerate("unordered", 5, 1), single);
  EXPECT_TRUE(Enumerate("ordered", 5, 6).empty());
  EXPECT_TRUE(Enumerate("unordered", 5, 0).empty());
}

TEST(MultipleGroupCluestering, OrderedEnumerationVisitsEachRunPartitionOnce) {
  for (int32_t q = 1; q <= 10; ++q) {
    for (int32_t M = 1; M <= q; ++M) {
      SCOPED_TRACE(testing::Message() << "q=" << q << " M=" << M);
      const std::vector<Parts> all = Enumerate("ordered", q, M);
      // A partition into runs is fixed by its M - 1 cuts among the q - 1 gaps, 4 of them for q = 5
      // and M = 2.
      EXPECT_EQ(static_cast<int64_t>(all.size()), Binomial(q - 1, M - 1));
      const std::set<Parts> distinct(all.begin(), all.end());
      EXPECT_EQ(distinct.size(), all.size());
      EXPECT_EQ(distinct, BruteForceOrdered(q, M));
    }
  }
}

TEST(MultipleGroupCluestering, UnorderedEnumerationVisitsEachSetPartitionOnce) {
  EXPECT_EQ(Enumerate("unordered", 5, 2).size(), 15u);
  EXPECT_EQ(Enumerate("unordered", 6, 3).size(), 90u);
  const std::vector<Parts> three = Enumerate("unordered", 3, 2);
  EXPECT_EQ(std::set<Parts>(three.begin(), three.end()),
            (std::set<Parts>{{{1}, {2, 3}}, {{1, 2}, {3}}, {{1, 3}, {2}}}));
  for (int32_t q = 1; q <= 8; ++q) {
    for (int32_t M = 1; M <= q; ++M) {
      SCOPED_TRACE(testing::Message() << "q=" << q << " M=" << M);
      const std::vector<Parts> all = Enumerate("unordered", q, M);
      ASSERT_FALSE(all.empty());
      // First: {1}, {2}, ..., {M-1}, {M..q}.
      Parts first;
      for (int32_t g = 1; g < M; ++g) first.push_back({g});
      first.emplace_back();
      for (int32_t g = M; g <= q; ++g) first.back().push_back(g);
      EXPECT_EQ(all.front(), first);
      EXPECT_EQ(static_cast<int64_t>(all.size()), Stirling2(q, M));
      std::set<Parts> distinct;
      for (const Parts& p : all) {
        for (const Groups& c : p) EXPECT_TRUE(std::is_sorted(c.begin(), c.end()));
        // Clusters are put in canonical order before comparing, so a partition listed twice with
        // its clusters swapped would show up as a duplicate.
        distinct.insert(Canonical(p));
      }
      EXPECT_EQ(distinct.size(), all.size());
      EXPECT_EQ(distinct, BruteForceUnordered(q, M));
    }
  }
}

TEST(MultipleGroupCluestering, MoreThanTwelveUnorderedGroupsAreRefused) {
  const Engine engine;
  Partition_unordered state;
  const std::string message =
      MessageOf([&] { engine.get_partition("unordered", Engine::Partition(), state, 13, 2); });
  EXPECT_NE(message.find("13 groups"), std::string::npos) << message;
  EXPECT_NE(message.find("limited to 12 groups"), std::string::npos) << message;
  EXPECT_EQ(MessageOf([&] { engine.get_cluster("unordered", Engine::Cluster(), 0, 13); }), message);
  // Twelve groups are still accepted, and the state object remains usable after the refused call.
  EXPECT_EQ(ToVector(engine.get_partition("unordered", Engine::Partition(), state, 12, 2)),
            (Parts{{1}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}));
  // Ordered clustering has no such limit.
  EXPECT_EQ(engine.get_partition("ordered", Engine::Partition(), state, 30, 2).Size.Dimension1, 2);
}

TEST(MultipleGroupCluestering, OrderedPartitionsConvertToCutListsAndBack) {
  const Engine engine;
  Engine::Partition p(3);
  p[0] = ToCluster({4, 5});
  p[1] = ToCluster({1, 2, 3});
  p[2] = ToCluster({6});
  // A cut list is 0 followed by the last group of each cluster in ascending order. Cluster j,
  // counted from 0, then runs from cuts[j] + 1 to cuts[j + 1]: 0, 3, 5, 6 means 1..3, 4..5 and 6.
  // Both directions accept their input in any order.
  const Engine::Cluster cuts = engine.from_partition_to_indpart_ordered(p);
  EXPECT_EQ(ToVector(cuts), (Groups{0, 3, 5, 6}));
  EXPECT_EQ(ToVector(engine.from_indpart_to_partition_ordered(ToCluster({5, 0, 6, 3}))),
            (Parts{{1, 2, 3}, {4, 5}, {6}}));
}

TEST(MultipleGroupCluestering, PartitionTypeIsCaseBlindAndChecked) {
  EXPECT_TRUE(Engine::isOrderedType("ORDERED"));
  EXPECT_FALSE(Engine::isOrderedType("UnOrdered"));
  EXPECT_EQ(MessageOf([] { Engine::isOrderedType("sorted"); }),
            "Invalid partition type \"sorted\": the type must be \"ordered\" or \"unordered\".");
}

}  // namespace
