/*
 * Enumerates clusters and partitions of q groups and numbers clusters, dispatching on the
 * partition type. Ordered clusters are runs of consecutive groups, numbered as cells of an upper
 * triangle, and ordered partitions are stepped through as sorted cut points. Unordered clusters
 * are arbitrary subsets numbered through binomial coefficients, and their partitions advance by
 * backtracking over slots kept in Partition_unordered. For partitions, an empty current value
 * starts the enumeration and an empty result ends it. The unordered walk continues from the state,
 * not from current, so the same state must be passed on each call.
 */
#include "engine/clustering/MultipleGroupCluestering.h"

#include <algorithm>
#include <limits>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "engine/clustering/Partition_unordered.h"
#include "stats/CombinationTools.h"

namespace {

constexpr const char* kClass = "MultipleGroupCluestering";

// Number of cells in rows 1..r-1 of the upper triangle of q groups.
int64_t rowOffset(int64_t r, int64_t q) { return ((2 * q + 2 - r) * (r - 1)) / 2; }

// The groups first..last as one cluster.
MultipleGroupCluestering::Cluster runOf(int32_t first, int32_t last) {
  // Both ends are included, so last = first - 1 gives a cluster of size 0.
  MultipleGroupCluestering::Cluster c(last - first + 1);
  for (int32_t g = first; g <= last; ++g) c[g - first] = g;
  return c;
}

int32_t minOf(const MultipleGroupCluestering::Cluster& c) {
  // The first element is read unconditionally, so the cluster must not be empty; the same holds
  // for maxOf.
  int32_t m = c[0];
  for (int32_t i = 1; i < c.Size.Dimension1; ++i) m = std::min(m, c[i]);
  return m;
}

int32_t maxOf(const MultipleGroupCluestering::Cluster& c) {
  int32_t m = c[0];
  for (int32_t i = 1; i < c.Size.Dimension1; ++i) m = std::max(m, c[i]);
  return m;
}

}  // namespace

bool MultipleGroupCluestering::isOrderedType(const KnString& type) {
  KnString lower(type);
  // A lower-case copy makes the comparison case-insensitive while the error message still shows
  // the type as it was given.
  lower.ToLowercase();
  if (lower == KnString("ordered")) return true;
  if (lower == KnString("unordered")) return false;
  KnException::Generatef("Invalid partition type \"%s\": the type must be \"ordered\" or \"unordered\".", kClass,
                         type.GetCString());
}

void MultipleGroupCluestering::check_unordered_groups(int32_t q) {
  if (q > kMaxUnorderedGroups) {
    KnException::Generatef(
        "Unordered clustering of %d groups is not supported: it is limited to %d groups, since the number of "
        "possible partitions grows too fast to search. Reduce the number of groups (for example by compressing "
        "them) or use ordered clustering.",
        kClass, static_cast<int>(q), static_cast<int>(kMaxUnorderedGroups));
  }
}

int32_t MultipleGroupCluestering::get_RowIndex_uppertriangle(int32_t k, int32_t q) const {
  return KnWithCallpath("MultipleGroupCluestering::get_RowIndex_uppertriangle()", kClass, [&] {
    // The first row whose preceding cells already reach k lies one past the wanted row. For q = 4
    // the offsets are 0, 4, 7, 9, so k = 5 stops at r = 3 and returns 2, while k = 10 runs through
    // the loop and returns 4.
    for (int32_t r = 1; r <= q; ++r)
      if (rowOffset(r, q) >= k) return r - 1;
    return q;
  });
}

int32_t MultipleGroupCluestering::findIndexOfClusters_ordered(int32_t r1, int32_t r2, int32_t q) const {
  if (r1 < 1 || r2 < r1 || r2 > q) return -1;
  // Row r1 starts at the diagonal cell (r1, r1), hence the shift by r1 - 1. For q = 4, the run
  // 2..3 gets 4 - 2 + 1 + 3 = 6. get_cluster inverts this formula, so the two must change
  // together.
  return static_cast<int32_t>(rowOffset(r1, q) - r1 + 1 + r2);
}

int32_t MultipleGroupCluestering::findIndexOfClusters_unordered(const Cluster& s, const BinomialTable& table,
                                                                int32_t q) const {
  return KnWithCallpath("MultipleGroupCluestering::findIndexOfClusters_unordered()", kClass, [&] {
    const int32_t k = s.Size.Dimension1;
    // Row q of the table is read below, so the table needs at least q + 1 rows.
    if (k < 1 || k > q || static_cast<int32_t>(table.size()) <= q)
      KnException::Generatef("A cluster of %d groups has no number among the subsets of %d groups.", kClass,
                             static_cast<int>(k), static_cast<int>(q));
    // 1 + the subsets of smaller size + for each position i the subsets that
    // share s(1..i-1) and hold at i a value v with s(i-1) < v < s(i):
    // C(q - v, k - i) of them.
    int64_t number = 1;
    for (int32_t u = 1; u <= k - 1; ++u) number += table[q][u];
    int32_t before = 0;
    for (int32_t i = 1; i <= k; ++i) {
      const int32_t si = s[i - 1];
      // Rejects unsorted and repeated groups, since the count of skipped values is only meaningful
      // for a strictly ascending cluster.
      if (si <= before || si > q)
        KnException::Generatef("The groups of a cluster must be ascending numbers in 1..%d.", kClass,
                               static_cast<int>(q));
      for (int32_t v = before + 1; v < si; ++v) number += table[q - v][k - i];
      before = si;
    }
    if (number > std::numeric_limits<int32_t>::max())
      KnException::Generatef("The clusters of %d groups are too many to number.", kClass, static_cast<int>(q));
    return static_cast<int32_t>(number);
  });
}

MultipleGroupCluestering::Cluster MultipleGroupCluestering::get_cluster_unordered(const Cluster& current,
                                                                                  int32_t q) const {
  return KnWithCallpath("MultipleGroupCluestering::get_cluster_unordered()", kClass, [&] {
    // The size limit is tested only when an enumeration starts; later steps go straight to the
    // next subset.
    if (current.Size.Dimension1 == 0) check_unordered_groups(q);
    return getNextSubset(current, q, q);
  });
}

int32_t MultipleGroupCluestering::findIndexOfClusters(const KnString& type, const Cluster& cluster,
                                                      const BinomialTable& table, int32_t q) const {
  return KnWithCallpath("MultipleGroupCluestering::findIndexOfClusters()", kClass, [&] {
    // Only the smallest and largest group matter here, so the order inside the cluster is
    // irrelevant. The unordered branch needs ascending groups.
    if (isOrderedType(type)) return findIndexOfClusters_ordered(minOf(cluster), maxOf(cluster), q);
    return findIndexOfClusters_unordered(cluster, table, q);
  });
}

MultipleGroupCluestering::Cluster MultipleGroupCluestering::get_cluster(const KnString& type, const Cluster& current,
                                                                        int32_t number, int32_t q) const {
  return KnWithCallpath("MultipleGroupCluestering::get_cluster()", kClass, [&] {
    // The unordered type steps on from current and ignores number; the ordered type does the
    // reverse and computes the cluster from number alone.
    if (!isOrderedType(type)) return get_cluster_unordered(current, q);
    if (q < 1 || number < 1 || number > (q + 1) * q / 2) return Cluster();
    const int32_t r1 = get_RowIndex_uppertriangle(number, q);
    // For q = 4, number 6 lies in row 2, and 6 - 4 + 2 - 1 = 3 gives the run 2..3.
    const int32_t r2 = static_cast<int32_t>(number - rowOffset(r1, q) + r1 - 1);
    return runOf(r1, r2);
  });
}

MultipleGroupCluestering::Partition MultipleGroupCluestering::get_partition(const KnString& type,
                                                                            const Partition& current,
                                                                            Partition_unordered& state, int32_t q,
                                                                            int32_t M) const {
  return KnWithCallpath("MultipleGroupCluestering::get_partition()", kClass, [&] {
    if (isOrderedType(type)) return get_partition_ordered(current, q, M);
    return get_partition_unordered(current, state, q, M);
  });
}

MultipleGroupCluestering::Partition MultipleGroupCluestering::get_partition_ordered(const Partition& current,
                                                                                    int32_t q, int32_t M) const {
  return KnWithCallpath("MultipleGroupCluestering::get_partition()", kClass, [&] {
    if (M < 1 || M > q) return Partition();
    if (current.Size.Dimension1 == 0) {
      // Cuts 0, 1, ..., M-1, q.
      Cluster cuts(M + 1);
      // For q = 5 and M = 3 the cuts 0, 1, 2, 5 give {1}, {2}, {3, 4, 5}.
      for (int32_t i = 0; i < M; ++i) cuts[i] = i;
      cuts[M] = q;
      return from_indpart_to_partition_ordered(cuts);
    }
    // A single cluster has no inner cut to move, so its first partition is also its last.
    if (M - 1 < 1) return Partition();
    // The end cuts 0 and q are fixed; only the M - 1 inner cuts, drawn from 1..q-1, are advanced.
    const Cluster inner = removeEndPoints(from_partition_to_indpart_ordered(current));
    const Cluster next = getNextCombination(inner, M - 1, q - 1);
    if (next.Size.Dimension1 == 0) return Partition();
    return from_indpart_to_partition_ordered(addEndPoints(next, q));
  });
}

void MultipleGroupCluestering::generate_partition(Partition_unordered& state, int32_t from, int32_t M) const {
  KnWithCallpath("MultipleGroupCluestering::generate_partition()", kClass, [&] {
    // Rebuilds the slots from the given one onwards and leaves earlier ones alone. Each slot
    // depends on the remaining groups and cluster of the slot before it, so the order must be
    // ascending.
    for (int32_t i = from; i < M; ++i) {
      if (i > 0) {
        // The groups of slot i-1 that its cluster did not take.
        const Cluster& prev = state.capcapRemaining[i - 1];
        const Cluster& taken = state.capcapClusters[i - 1];
        Cluster left(prev.Size.Dimension1 - taken.Size.Dimension1);
        int32_t o = 0;
        int32_t t = 0;
        for (int32_t j = 0; j < prev.Size.Dimension1; ++j) {
          // One pass suffices because both lists are ascending and taken is part of prev. With
          // prev 1, 2, 3, 4 and taken 1, 3, left becomes 2, 4. A taken group absent from prev
          // would stall t and write past the end of left.
          if (t < taken.Size.Dimension1 && taken[t] == prev[j]) {
            ++t;
            continue;
          }
          left[o++] = prev[j];
        }
        state.capcapRemaining[i] = left;
      }
      // A rebuilt slot starts its choices afresh; positions left from before would refer to a
      // different list of remaining groups.
      state.capcapSubsetPositions[i]._release_AllocatedStorage();
      state.cabExhausted[i] = false;
      // Every slot but the last starts with just its first remaining group, and the last takes
      // whatever is left, so all groups are always covered.
      if (i < M - 1) {
        state.capcapClusters[i] = Cluster(1, &state.capcapRemaining[i][0]);
      } else {
        state.capcapClusters[i] = state.capcapRemaining[i];
      }
    }
  });
}

MultipleGroupCluestering::Partition MultipleGroupCluestering::get_partition_unordered(const Partition& current,
                                                                                      Partition_unordered& state,
                                                                                      int32_t q, int32_t M) const {
  return KnWithCallpath("MultipleGroupCluestering::get_partition_unordered()", kClass, [&] {
    if (current.Size.Dimension1 == 0) {
      check_unordered_groups(q);
      if (M < 1 || M > q) return Partition();
      // Clears what an earlier enumeration left behind before the arrays are sized for M slots.
      state = 0;
      state.capcapRemaining.initialize(M, nullptr);
      state.capcapSubsetPositions.initialize(M, nullptr);
      state.capcapClusters.initialize(M, nullptr);
      state.cabExhausted.initialize(M, nullptr);
      state.capcapRemaining[0] = runOf(1, q);
      generate_partition(state, 0, M);
      return state.capcapClusters;
    }
    // A state set up for another number of clusters cannot be continued and ends the enumeration.
    if (M < 1 || M > q || state.capcapClusters.Size.Dimension1 != M) return Partition();
    // Advance the deepest slot whose choice can advance. Slot i chooses among
    // the r - 1 groups after its first remaining one, leaving at least one
    // group for each later cluster: at most r - (M - i) of them.
    for (int32_t i = M - 2; i >= 0; --i) {
      const Cluster& remaining = state.capcapRemaining[i];
      const int32_t others = remaining.Size.Dimension1 - 1;
      // With 4 groups remaining, M = 3 and i = 0, at most 1 more group may join the first, leaving
      // 2 for the two later clusters.
      const int32_t largest = remaining.Size.Dimension1 - (M - i);
      const Cluster next = getNextSubset(state.capcapSubsetPositions[i], largest, others);
      if (next.Size.Dimension1 == 0) {
        state.cabExhausted[i] = true;
        state.capcapSubsetPositions[i]._release_AllocatedStorage();
        continue;
      }
      state.capcapSubsetPositions[i] = next;
      // The first remaining group, then the chosen ones (positions count
      // from the group after it).
      Cluster cluster(next.Size.Dimension1 + 1);
      // Keeping the first remaining group in the cluster orders clusters by their smallest member,
      // so the same partition does not come up again with its clusters swapped. For remaining
      // groups 1..4, position 2 gives the cluster {1, 3}.
      cluster[0] = remaining[0];
      for (int32_t j = 0; j < next.Size.Dimension1; ++j) cluster[j + 1] = remaining[next[j]];
      state.capcapClusters[i] = cluster;
      // Later slots still describe the old choice and must be refilled before the clusters are
      // returned.
      generate_partition(state, i + 1, M);
      return state.capcapClusters;
    }
    return Partition();
  });
}

MultipleGroupCluestering::Cluster MultipleGroupCluestering::from_partition_to_indpart_ordered(
    const Partition& partition) const {
  return KnWithCallpath("MultipleGroupCluestering::from_partition_to_indpart_ordered()", kClass, [&] {
    const int32_t M = partition.Size.Dimension1;
    Cluster cuts(M + 1);
    cuts[0] = 0;
    // A run is identified by its last group: {1, 2}, {3}, {4, 5} gives the cuts 0, 2, 3, 5.
    // Sorting makes the order of the clusters irrelevant.
    for (int32_t k = 0; k < M; ++k) cuts[k + 1] = maxOf(partition[k]);
    std::sort(cuts.Pointer, cuts.Pointer + cuts.Size.Dimension1);
    return cuts;
  });
}

MultipleGroupCluestering::Partition MultipleGroupCluestering::from_indpart_to_partition_ordered(
    const Cluster& cuts) const {
  return KnWithCallpath("MultipleGroupCluestering::from_indpart_to_partition_ordered()", kClass, [&] {
    Cluster sorted(cuts);
    if (sorted.Size.Dimension1 > 0) std::sort(sorted.Pointer, sorted.Pointer + sorted.Size.Dimension1);
    // Each pair of neighbouring cuts a, b yields the run a + 1..b, so 0, 2, 3, 5 gives back 1..2,
    // 3..3 and 4..5. Without any cuts M is -1, and the size is clamped to an empty partition.
    const int32_t M = sorted.Size.Dimension1 - 1;
    Partition partition(std::max(M, 0));
    for (int32_t k = 1; k <= M; ++k) partition[k - 1] = runOf(sorted[k - 1] + 1, sorted[k]);
    return partition;
  });
}
