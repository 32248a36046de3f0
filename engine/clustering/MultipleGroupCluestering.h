#pragma once
// MultipleGroupCluestering: the clustering engine of the by-groups 1..q of one
// cohort. A cluster is a nonempty set of group numbers; a partition with M
// clusters is a list of M disjoint clusters (each ascending) covering 1..q.
// Partition types, compared in lower case: "ordered" (clusters are runs of
// consecutive groups) and "unordered" (any set partition).
//
// This file holds the numbering of candidate clusters, the enumeration of
// partitions, the conversions of ordered partitions, the fits of all
// candidate clusters with the choice of the best partition and of the number
// of clusters, and the MADWD distances between the trends of neighbouring
// clusters with the cluster count they give.
//
// Criterion of a partition: Q = sum over its clusters c of R(c), the
// residual sum of squares of c's pooled model with its selected number of
// trendknots lKM. Number of clusters: the M whose best partition has Q = 0
// exactly (the exact-fit rule, smallest such M), else the M with the
// smallest BIC(M) = ln(Q_M / N) + ln(N) P_M / N, P_M = (M - 1) + sum P(c),
// P(c) = 2 lKM + the slope position of c's pooled model (its intercepts
// plus one). Ties keep the earlier partition and the smaller M.
//
// Cluster numbers (1-based):
//   ordered: the runs r1..r2 (1 <= r1 <= r2 <= q) are the cells of an upper
//     triangle, numbered row by row: (1,1) = 1, (1,q) = q, (2,2) = q+1; there
//     are q(q+1)/2 of them.
//   unordered: the 2^q - 1 nonempty subsets, by size, then lexicographically.
//
// Errors raise KnException; every member adds its name to the call path.
// Array indexes outside an array throw the arrays' index text.
// Thread safety: the engine holds no state but the counts of its last
// cluster fits; distinct objects may run on distinct threads. The cohort
// tracker is only read (its cancel flag) and moved.

#include <cstdint>
#include <vector>

#include "core/KnMatrix.h"
#include "core/KnString.h"
#include "core/OneDimensionArray.h"

class MultipleGroupCluestering_ModelInfo;
class MultipleGroupCluestering_ModelOutput;
class MultipleGroupKNResults;
class PartitionInfo;
class Partition_unordered;
class TrendKNActionData;
class knBackgroundProgressTrackerWithBar;
class knClusterMADWD;
namespace ClassesRandomFuns {
class RandomZeroToOne;
}  // namespace ClassesRandomFuns

class MultipleGroupCluestering {
 public:
  using Cluster = OneDimensionArray<int32_t>;
  using Partition = OneDimensionArray<OneDimensionArray<int32_t>>;
  // Rows of binomial coefficients as getBinomialTable (stats) builds them:
  // T[i][j] = C(i, j) for 1 <= i, 0 <= j <= i.
  using BinomialTable = std::vector<std::vector<int64_t>>;

  // The unordered search visits every set partition of the groups, Stirling
  // numbers of them, after fitting 2^q - 1 candidate clusters; beyond this
  // many groups it is refused.
  static constexpr int32_t kMaxUnorderedGroups = 12;

  // The pooled trend of one cluster, what the MADWD distance needs of its fit
  // (the pooled model with the selected number of trendknots).
  struct ClusterTrend {
    kn::ColumnVector cvTau;   // trendknot positions, ascending, model x scale
    kn::ColumnVector cvBeta;  // coefficients: the slope at lSlopePos, then one slope change per trendknot
    int32_t lSlopePos = 1;    // 1-based position of the slope in cvBeta
  };
  // Element M-1: the trends of the clusters of the best partition with M
  // clusters, in partition order.
  using BestPartitionTrends = std::vector<std::vector<ClusterTrend>>;

  MultipleGroupCluestering() = default;

  // ---- partition types ------------------------------------------------------
  // True for "ordered", false for "unordered" (any letter case); another text
  // raises a KnException.
  static bool isOrderedType(const KnString& type);
  // Raises a KnException when q unordered groups are more than the search
  // takes (kMaxUnorderedGroups).
  static void check_unordered_groups(int32_t q);

  // ---- cluster numbering ----------------------------------------------------
  // The row of cell k: the first r in 1..q whose row offset
  // ((2q + 2 - r)(r - 1)) / 2 is at least k, minus 1; q when there is none.
  int32_t get_RowIndex_uppertriangle(int32_t k, int32_t q) const;
  // Number of the run r1..r2; -1 when r1 < 1 or r2 is not in r1..q.
  int32_t findIndexOfClusters_ordered(int32_t r1, int32_t r2, int32_t q) const;
  // Number of the subset s (ascending, 1 <= size <= q) of 1..q.
  int32_t findIndexOfClusters_unordered(const Cluster& s, const BinomialTable& table, int32_t q) const;
  // The subset after the current one ({1} after an empty one); empty after
  // the last.
  Cluster get_cluster_unordered(const Cluster& current, int32_t q) const;
  // Ordered: the number of the run from the cluster's smallest to its
  // largest group; unordered: findIndexOfClusters_unordered.
  int32_t findIndexOfClusters(const KnString& type, const Cluster& cluster, const BinomialTable& table,
                              int32_t q) const;
  // Ordered: the run of cell number (empty when the number is outside
  // 1..q(q+1)/2); unordered: the cluster after current.
  Cluster get_cluster(const KnString& type, const Cluster& current, int32_t number, int32_t q) const;

  // ---- partitions -----------------------------------------------------------
  // The partition with M clusters after current (the first one when current
  // is empty); empty when there is none, or when M is not in 1..q. The
  // unordered enumeration keeps its place in state; start it with an empty
  // current partition.
  Partition get_partition(const KnString& type, const Partition& current, Partition_unordered& state, int32_t q,
                          int32_t M) const;
  // Ordered enumeration: C(q-1, M-1) partitions, the inner cuts advancing in
  // lexicographic order from {1}, {2}, ..., {M-1}, {M..q}.
  Partition get_partition_ordered(const Partition& current, int32_t q, int32_t M) const;
  // Unordered enumeration: S(q, M) partitions (Stirling numbers of the second
  // kind), the first {1}, {2}, ..., {M-1}, {M..q}.
  Partition get_partition_unordered(const Partition& current, Partition_unordered& state, int32_t q,
                                    int32_t M) const;
  // Rebuilds slots from..M-1 of state with their first choices on the groups
  // that slots 0..from-1 leave.
  void generate_partition(Partition_unordered& state, int32_t from, int32_t M) const;

  // Cut list 0, then the largest group of each cluster, ascending.
  Cluster from_partition_to_indpart_ordered(const Partition& partition) const;
  // Cluster k (1..M) holds the groups cut(k-1)+1 .. cut(k) of the sorted cuts.
  Partition from_indpart_to_partition_ordered(const Cluster& cuts) const;

  // ---- cluster fits and the partition choice --------------------------------
  // The whole clustering into out. The method code (lower case) sets the
  // BIC method of every cluster fit: "kperm-cbic" 0, "kmbic-cbic" 1,
  // "kbic-cbic" 2, "kmic-cbic" 3, "kbic3-cbic" 4, "wbic1".."wbic4" 6..9; any
  // other code keeps the caller's. At most min(info's clusters, q) clusters.
  // A cancel (the tracker's cancel flag) leaves out unchanged. pTracker may
  // be null. More than kMaxUnorderedGroups unordered groups are refused
  // before any fit.
  void fit_MultipleGroupCluestering(MultipleGroupCluestering_ModelOutput& out,
                                    const MultipleGroupCluestering_ModelInfo& info,
                                    knBackgroundProgressTrackerWithBar* pTracker);
  // The pooled fit of every candidate cluster, by number (element k-1 for
  // cluster k), visited in number order with one random stream passed from
  // fit to fit. A member group's one-group fit is reused when that cluster
  // was fitted before; a one-group cluster filled from a larger cluster's
  // fit is not fitted again when its number is reached. Stops early on a
  // cancel (the remaining fits stay empty).
  void fit_allclusters(OneDimensionArray<MultipleGroupKNResults>& fits, ClassesRandomFuns::RandomZeroToOne& generator,
                       const BinomialTable& table, const MultipleGroupCluestering_ModelInfo& info,
                       knBackgroundProgressTrackerWithBar* pTracker);
  // Element M-1 of best: the partition with M clusters (M = 1..maxClusters)
  // with the smallest Q, the first one enumerated on a tie, with copies of
  // its clusters' fits and their R(c).
  void find_bestpartitions(OneDimensionArray<PartitionInfo>& best, const OneDimensionArray<MultipleGroupKNResults>& fits,
                           const BinomialTable& table, int32_t q, const KnString& type, int32_t maxClusters) const;
  // The smallest M whose best partition has Q exactly 0.0 (exact set true),
  // else -1 (exact false).
  int32_t find_bestclustnumber_bycheckingexactfit(bool& exact, const OneDimensionArray<PartitionInfo>& best) const;
  // BIC(M) into element M of bic; the M with the smallest BIC (strictly
  // smaller replaces, so ties keep the smaller M). N: all observations.
  int32_t find_bestclustnumber_BIC(kn::ColumnVector& bic, const OneDimensionArray<PartitionInfo>& best,
                                   int32_t N) const;
  // The data of the member groups (in member order) of all: labels, x, y and
  // the rows and columns of the stacked variance matrix; rows[j] lists the
  // 1-based positions of member j's observations in all.
  void prepare_clusterdata(TrendKNActionData& clusterData, OneDimensionArray<Cluster>& rows, const Cluster& members,
                           const TrendKNActionData& all) const;
  // The cluster's data, the autocorrelation column (slot 0 the pooled
  // group, then one per member) and the four arrays of error-model matrices
  // (q + 1 each) of the members.
  void prepare_clustermodelinfo(TrendKNActionData& clusterData, kn::ColumnVector& phi,
                                OneDimensionArray<kn::Matrix>& capmSqrtW, OneDimensionArray<kn::Matrix>& capmSqrtV,
                                OneDimensionArray<kn::Matrix>& capmW, OneDimensionArray<kn::Matrix>& capmV,
                                const Cluster& members, const MultipleGroupCluestering_ModelInfo& info) const;
  // R(c): the residual sum of squares of the pooled model with lKM
  // trendknots; P(c): 2 lKM + that model's slope position.
  static double ClusterRSS(const MultipleGroupKNResults& fit);
  static int32_t ClusterParameterCount(const MultipleGroupKNResults& fit);

  // Counts of the last fit_allclusters: candidate clusters fitted (one
  // comparability test each) and best-model fits performed.
  int32_t lNumClusterFits = 0;
  int32_t lNumModelFits = 0;

  // ---- MADWD distances ------------------------------------------------------
  // Smallest |x(i+1) - x(i)| within any one group; +infinity when no group has
  // two values.
  double minDistBetweenPoints(const OneDimensionArray<kn::ColumnVector>& groupX) const;
  // All x values of all groups, ascending; a value is kept when it exceeds the
  // value before it in that order by more than tolerance (the first always).
  void getDistinctX(kn::ColumnVector& distinctX, const OneDimensionArray<kn::ColumnVector>& groupX,
                    double tolerance) const;
  // realX(i) = xValues(i, 2) for every distinct x value i.
  void GetRealXValues(const kn::ColumnVector& distinctX, const kn::Matrix& xValues, kn::ColumnVector& realX) const;
  // APC (percent) of the segment each x lies in: APC = 100 (e^s - 1) with s
  // the slope plus the slope changes of the trendknots at or before x (an x
  // within tolerance before a trendknot counts as after it).
  void computeAPC_cvBetaDelta(const kn::ColumnVector& x, const kn::ColumnVector& tau, const kn::ColumnVector& beta,
                              int32_t slopePos, double tolerance, kn::ColumnVector& apc) const;
  // flags(i) is false when x(i) lies within tolerance of a trendknot. Both x
  // and tau must be ascending.
  void getX_notInTau(const kn::ColumnVector& x, const kn::ColumnVector& tau, double tolerance,
                     OneDimensionArray<bool>& flags) const;
  // Mean of |APC_a - APC_b| over [realX(1), realX(n)], weighted by time: the
  // APCs are constant between the trendknots (flags false), so the sum runs
  // over those breakpoints. 0 when the range is empty.
  double computeClusterDistPembly(const kn::ColumnVector& apcA, const kn::ColumnVector& apcB,
                                  const OneDimensionArray<bool>& notKnot, const kn::ColumnVector& realX) const;
  // The number of clusters whose neighbouring clusters all differ by at least
  // eta: starting at bestM, the pairs (i, i+1) of the best partition are
  // compared in order; the first pair below eta lowers M by one and the
  // partition with M clusters is examined next. At least 1. Every comparison
  // made is added to results when results is not null.
  int32_t getNclustersbyMDWDPembly(const BestPartitionTrends& trends, int32_t bestM,
                                   const OneDimensionArray<kn::ColumnVector>& groupX, double tolerance,
                                   knClusterMADWD* results, const kn::Matrix& xValues, double eta) const;
  // The same on a clustering's output: from its best number of clusters, the
  // trends of the clusters of each best partition (the pooled model of each
  // cluster's fit with its selected number of trendknots) and the groups' x
  // values of info's fitting data.
  int32_t getNclustersbyMDWDPembly(const MultipleGroupCluestering_ModelOutput& out,
                                   const MultipleGroupCluestering_ModelInfo& info, double tolerance,
                                   knClusterMADWD* results, const kn::Matrix& xValues, double eta) const;
  // The APC column at the distinct x values (computeAPC_cvBetaDelta) and the
  // trendknots of the pooled model of fit with its selected number of
  // trendknots.
  void computeAPC_KNResults(const MultipleGroupKNResults& fit, const kn::ColumnVector& distinctX, double tolerance,
                            kn::ColumnVector& apc, kn::ColumnVector& tau) const;
  // The trend of the pooled model of fit with its selected number of
  // trendknots.
  static ClusterTrend TrendOf(const MultipleGroupKNResults& fit);
};
