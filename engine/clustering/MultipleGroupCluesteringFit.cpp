// The fits of all candidate clusters, the best partition for every number
// of clusters, and the choice of the number of clusters.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/knBackgroundProgressTrackerWithBar.h"
#include "engine/actions/MultipleGroupComparabilityTest.h"
#include "engine/actions/MultipleGroupComparabilityTest_ModelInfo.h"
#include "engine/actions/MultipleGroupComparabilityTest_ModelOutput.h"
#include "engine/actions/MultipleGroupKNResults.h"
#include "engine/clustering/MultipleGroupClusterFits.h"
#include "engine/clustering/MultipleGroupCluestering.h"
#include "engine/clustering/MultipleGroupCluestering_ModelInfo.h"
#include "engine/clustering/MultipleGroupCluestering_ModelOutput.h"
#include "engine/clustering/Partition_unordered.h"
#include "records/PartitionInfo.h"
#include "stats/CombinationTools.h"
#include "stats/KNRegModelPreparation.h"

namespace {

constexpr const char* kClass = "MultipleGroupCluestering";

// A null tracker counts as not cancelled, so callers can pass the optional pTracker on without
// testing it first; SetPosition and SetCanceling treat null the same way.
bool Cancelled(const knBackgroundProgressTrackerWithBar* p) { return p != nullptr && p->IsCancelRequested(); }

void SetPosition(knBackgroundProgressTrackerWithBar* p, int32_t position) {
  if (p != nullptr) p->SetPosition(position);
}

void SetCanceling(knBackgroundProgressTrackerWithBar* p) {
  if (p != nullptr) p->SetProcessText("Canceling...");
}

// The pooled model of a cluster's fit with its selected number of
// trendknots: slot 0, position lKM - lKMin.
const BaseKNRegModel_ModelOutput& PooledModel(const MultipleGroupKNResults& fit) {
  // An empty array of models marks a candidate that was never fitted, for example after an early
  // stop. Without this test the read of slot 0 below would index outside the array.
  if (fit.capBestKNRegModel_ModelOutput.Size.Dimension1 < 1)
    KnException::Generate("A cluster has no fit of its pooled data.", kClass);
  const OneDimensionArray<BaseKNRegModel_ModelOutput>& models =
      fit.capBestKNRegModel_ModelOutput[0].capcBaseKNRegModel_ModelOutput;
  // The models are stored from lKMin trendknots upwards, so the selected number has to be shifted:
  // with lKMin = 1 and lKM = 3 the position is 2, the third model. The range test below also
  // catches an lKM smaller than lKMin. The result is a reference into fit and must not outlive it.
  const int32_t i = fit.lKM - fit.lKMin;
  if (i < 0 || i >= models.Size.Dimension1)
    KnException::Generatef("The selected number of trendknots (%d) of a cluster's fit is not among its %d models.",
                           kClass, static_cast<int>(fit.lKM), static_cast<int>(models.Size.Dimension1));
  return models[i];
}

// BIC method of the cluster fits by method code (lower case); -1 keeps the
// caller's.
int32_t BICMethodOf(const KnString& code) {
  // The codes are held in lower case and the caller lowers its text before the lookup. Method 5
  // has no code here, so it can only come from the caller's own setting.
  static const struct {
    const char* code;
    int32_t method;
  } kCodes[] = {{"kperm-cbic", 0}, {"kmbic-cbic", 1}, {"kbic-cbic", 2}, {"kmic-cbic", 3}, {"kbic3-cbic", 4},
                {"wbic1", 6},      {"wbic2", 7},      {"wbic3", 8},     {"wbic4", 9}};
  for (const auto& entry : kCodes)
    if (code == KnString(entry.code)) return entry.method;
  return -1;
}

MultipleGroupCluestering::Cluster SingleGroup(int32_t g) {
  MultipleGroupCluestering::Cluster c(1);
  c[0] = g;
  return c;
}

}  // namespace

double MultipleGroupCluestering::ClusterRSS(const MultipleGroupKNResults& fit) {
  return PooledModel(fit).dSumSqErrors;
}

int32_t MultipleGroupCluestering::ClusterParameterCount(const MultipleGroupKNResults& fit) {
  // Each trendknot counts twice and the slope position adds the intercepts and the slope. A pooled
  // model with 3 intercepts has its slope at position 4, so with one trendknot the count is 2 * 1
  // + 4 = 6.
  return 2 * fit.lKM + PooledModel(fit).lMBETA;
}

MultipleGroupCluestering::ClusterTrend MultipleGroupCluestering::TrendOf(const MultipleGroupKNResults& fit) {
  const BaseKNRegModel_ModelOutput& model = PooledModel(fit);
  ClusterTrend trend;
  trend.cvTau = model.cvTau;
  trend.cvBeta = model.cvBetaDelta;
  // The entries of cvBeta before this position are intercepts. A reader of the trend has to start
  // at lSlopePos, since the APC depends on the slope and the slope changes alone.
  trend.lSlopePos = model.lMBETA;
  return trend;
}

void MultipleGroupCluestering::fit_MultipleGroupCluestering(MultipleGroupCluestering_ModelOutput& out,
                                                            const MultipleGroupCluestering_ModelInfo& info,
                                                            knBackgroundProgressTrackerWithBar* pTracker) {
  KnWithCallpath("MultipleGroupCluestering::fit_MultipleGroupCluestering()", kClass, [&] {
    // Works on its own copy because the BIC method may be replaced below, while info belongs to
    // the caller. The generator is likewise a copy; its advanced state reaches the caller only
    // through out at the end.
    MultipleGroupCluestering_ModelInfo I = info;
    ClassesRandomFuns::RandomZeroToOne generator = I.cBestKNRegModel_ModelInfo.cRandomZeroToOne;
    const int32_t q = I.cTrendKNActionData.capcvX.Size.Dimension1;
    if (q < 1) KnException::Generate("There are no groups to cluster.", kClass);
    KnString method(I.strMethod);
    method.ToLowercase();
    const int32_t bicMethod = BICMethodOf(method);
    if (bicMethod >= 0) I.cBestKNRegModel_ModelInfo.lKNBICMethod = static_cast<KNSelectionMethod>(bicMethod);
    // Refused before any fit: the unordered search would not end.
    if (!isOrderedType(I.strPartitionType)) check_unordered_groups(q);

    // At least one cluster is always tried, even when the requested number is zero or negative,
    // and never more than there are groups: a request for 8 with q = 5 gives 5.
    const int32_t maxClusters = std::max(1, std::min(I.lNumClusters, q));
    BinomialTable table;
    getBinomialTable(table, q);

    if (Cancelled(pTracker)) {
      SetPosition(pTracker, 100);
      SetCanceling(pTracker);
      return;
    }
    OneDimensionArray<MultipleGroupKNResults> fits;
    fit_allclusters(fits, generator, table, I, pTracker);
    SetPosition(pTracker, 40);
    // This test has to come before the partition search. A cancelled fit_allclusters returns
    // normally with some fits empty, and find_bestpartitions raises an exception when a partition
    // needs a cluster without a fit.
    if (Cancelled(pTracker)) {
      SetCanceling(pTracker);
      return;
    }
    OneDimensionArray<PartitionInfo> best;
    find_bestpartitions(best, fits, table, q, I.strPartitionType, maxClusters);
    SetPosition(pTracker, 50);
    if (Cancelled(pTracker)) {
      SetCanceling(pTracker);
      return;
    }
    bool exact = false;
    int32_t bestM = find_bestclustnumber_bycheckingexactfit(exact, best);
    kn::ColumnVector bic;
    // With an exact fit the BIC is skipped and its column stays empty, because Q = 0 would put
    // ln(0) into it. Without one, the -1 returned by the exact-fit rule is replaced here by the
    // choice of the BIC.
    if (!exact) {
      int32_t N = 0;
      for (int32_t g = 0; g < q; ++g) N += I.cTrendKNActionData.capcvX[g].Nrows();
      bestM = find_bestclustnumber_BIC(bic, best, N);
    }

    // The first write to out. The cancel returns all lie above this line, which is what keeps out
    // unchanged on a cancel; a new cancel test further down would leave it half filled.
    out.capBestPartitions = best;
    out.lBestNumClusters = bestM;
    out.cvBIC = bic;
    out.capPermutationResults._release_AllocatedStorage();
    out.bExactFit = exact;
    out.capAllClusterFits = fits;
    MDWDInfo& mdwd = out.cMDWDInfo;
    mdwd.cvEta = I.cvEta;
    mdwd.mMDWD1.CleanUp();
    mdwd.mMDWD2.CleanUp();
    // One row per eta: the eta, a cluster count and a zero. The count starts as bestM in each row,
    // as no MADWD distance is computed in this method. With etas 0.5 and 1 and bestM = 3 the rows
    // are (0.5, 3, 0) and (1, 3, 0).
    mdwd.mEtaNumClusters.ReSize(I.cvEta.Nrows(), 3);
    for (int32_t i = 1; i <= I.cvEta.Nrows(); ++i) {
      mdwd.mEtaNumClusters(i, 1) = I.cvEta(i);
      mdwd.mEtaNumClusters(i, 2) = bestM;
      mdwd.mEtaNumClusters(i, 3) = 0.0;
    }
    mdwd.mEtaNumClustersCopy = mdwd.mEtaNumClusters;
    mdwd.capcapcapClusters._release_AllocatedStorage();
    // Hands back the stream as the last cluster fit left it, so that later draws can continue it
    // instead of repeating the numbers already used.
    out.cRandomZeroToOne = generator;
    for (int32_t i = 0; i < out.capBestPartitions.Size.Dimension1; ++i) out.capBestPartitions[i].release_StorageDataInfo();
    for (int32_t i = 0; i < out.capAllClusterFits.Size.Dimension1; ++i) out.capAllClusterFits[i].release_StorageDataInfo();
    SetPosition(pTracker, 60);
  });
}

void MultipleGroupCluestering::fit_allclusters(OneDimensionArray<MultipleGroupKNResults>& fits,
                                               ClassesRandomFuns::RandomZeroToOne& generator,
                                               const BinomialTable& table, const MultipleGroupCluestering_ModelInfo& info,
                                               knBackgroundProgressTrackerWithBar* pTracker) {
  KnWithCallpath("MultipleGroupCluestering::fit_allclusters()", kClass, [&] {
    lNumClusterFits = 0;
    lNumModelFits = 0;
    const KnString& type = info.strPartitionType;
    const int32_t q = info.cTrendKNActionData.capcvX.Size.Dimension1;
    const bool ordered = isOrderedType(type);
    if (!ordered) check_unordered_groups(q);
    // For q = 4 this is 10 ordered runs or 15 unordered subsets. The group check above keeps the
    // shift far inside 32 bits, at most 4095 candidates.
    const int32_t count = ordered ? q * (q + 1) / 2 : (1 << q) - 1;
    fits.initialize(count, nullptr);
    OneDimensionArray<bool> filled(count);  // all false

    // The comparability test reads its cancel flag from a tracker it must
    // be given; without the caller's one it gets a tracker that is never
    // cancelled.
    std::unique_ptr<knBackgroundProgressTrackerWithBar> ownTracker;
    knBackgroundProgressTrackerWithBar* tracker = pTracker;
    if (tracker == nullptr) {
      ownTracker = std::make_unique<knBackgroundProgressTrackerWithBar>(nullptr, 0, 100, 0, nullptr);
      tracker = ownTracker.get();
    }

    Cluster current;
    // The ordered type finds its cluster from number, the unordered one from current, so both are
    // carried along. With q = 3 ordered, the cells are {1}, {1,2}, {1..3}, {2}, {2,3}, {3}. Cell 2
    // also fills cell 4 and cell 3 fills cell 6, so only cells 1, 2, 3 and 5 are fitted. Unordered
    // subsets come by size, so there the one-group clusters are fitted first and reused by the
    // larger ones.
    for (int32_t number = 1; number <= count; ++number) {
      if (Cancelled(pTracker)) return;
      const Cluster cluster = get_cluster(type, current, number, q);
      if (cluster.Size.Dimension1 == 0) break;
      current = cluster;
      // A one-group cluster already filled from a larger cluster's fit.
      if (filled[number - 1]) continue;
      const int32_t m = cluster.Size.Dimension1;

      MultipleGroupComparabilityTest_ModelInfo testInfo;
      kn::ColumnVector phi;
      prepare_clustermodelinfo(testInfo.cTrendKNActionData, phi, testInfo.capmSqrtW, testInfo.capmSqrtV,
                               testInfo.capmW, testInfo.capmV, cluster, info);
      // Slot 0 of each array belongs to the pooled data of the cluster, and slots 1..m to its
      // members. The test information holds the pooled matrices a second time outside the arrays,
      // so both have to be set.
      testInfo.mW = testInfo.capmW[0];
      testInfo.mV = testInfo.capmV[0];
      testInfo.mSqrtW = testInfo.capmSqrtW[0];
      testInfo.mSqrtV = testInfo.capmSqrtV[0];
      testInfo.cBestKNRegModel_ModelInfo = info.cBestKNRegModel_ModelInfo;
      // Must follow the copy of the model information on the line before, which would otherwise
      // put back the starting state of the stream and give each cluster the same random numbers.
      testInfo.cBestKNRegModel_ModelInfo.cRandomZeroToOne = generator;
      testInfo.dAlpha = info.dAlpha;

      // Earlier fits: the members' own fits from their one-group clusters.
      MultipleGroupComparabilityTest_ModelOutput testOut;
      // Earlier fits are handed in through the output object itself, which the test receives
      // already partly filled. Slot 0 is the pooled fit and slot j + 1 that of member j; the slot
      // of a member without an earlier fit stays empty.
      OneDimensionArray<BestKNRegModel_ModelOutput>& earlier =
          testOut.cMultipleGroupKNResults.capBestKNRegModel_ModelOutput;
      earlier.initialize(m + 1, nullptr);
      OneDimensionArray<int32_t> memberNumbers(m);
      for (int32_t j = 0; j < m; ++j) {
        // A member's own fit is found under the number of its one-group cluster. With q = 4
        // ordered, cluster {2,3} is number 6, and its members are looked up as numbers 5 and 8.
        memberNumbers[j] = findIndexOfClusters(type, SingleGroup(cluster[j]), table, q);
        if (filled[memberNumbers[j] - 1]) earlier[j + 1] = fits[memberNumbers[j] - 1].capBestKNRegModel_ModelOutput[0];
      }
      if (m == 1) earlier[0] = earlier[1];

      MultipleGroupComparabilityTest test;
      test.fit_MultipleGroupComparabilityTest(testOut, testInfo, &lNumModelFits, nullptr, tracker);
      // Tested again before anything is stored, so that the output of a test during which a cancel
      // came is neither counted nor marked as filled.
      if (Cancelled(pTracker)) return;
      ++lNumClusterFits;
      // The next cluster starts where this one stopped drawing. The results therefore depend on
      // the order of the visits, and changing that order or the reuse of fits can change them.
      generator = testOut.cRandomZeroToOne;
      const MultipleGroupKNResults& result = testOut.cMultipleGroupKNResults;
      fits[number - 1] = result;
      // Set before the loop over the members: for a one-group cluster the member's number equals
      // this number, and the loop must skip it rather than overwrite the fit just stored.
      filled[number - 1] = true;

      // Members without a fit of their own get it from this one.
      for (int32_t j = 0; j < m; ++j) {
        const int32_t k = memberNumbers[j];
        if (filled[k - 1]) continue;
        const BestKNRegModel_ModelOutput& own = result.capBestKNRegModel_ModelOutput[j + 1];
        MultipleGroupKNResults& single = fits[k - 1];
        // For a single group the pooled data are the group's own data, so the same fit serves as
        // slot 0 and as slot 1.
        single.capBestKNRegModel_ModelOutput.initialize(2, nullptr);
        single.capBestKNRegModel_ModelOutput[0] = own;
        single.capBestKNRegModel_ModelOutput[1] = own;
        // The number of trendknots is the one selected for this member, not result.lKM, which was
        // selected for the pooled data. Slot 0, lKM and lKMin must all be set before PooledModel
        // is called below, as it uses the three of them to find the model.
        single.lKM = own.lFinalNumKN;
        single.lKMin = result.lKMin;
        single.lKMax = result.lKMax;
        single.cRandomZeroToOne = result.cRandomZeroToOne;
        const double rss = PooledModel(single).dSumSqErrors;
        single.cvRSSY0lKM.ReSize(2);
        single.cvRSSY0lKM(1) = rss;
        single.cvRSSY0lKM(2) = rss;
        filled[k - 1] = true;
      }
    }
  });
}

void MultipleGroupCluestering::find_bestpartitions(OneDimensionArray<PartitionInfo>& best,
                                                   const OneDimensionArray<MultipleGroupKNResults>& fits,
                                                   const BinomialTable& table, int32_t q, const KnString& type,
                                                   int32_t maxClusters) const {
  KnWithCallpath("MultipleGroupCluestering::find_bestpartitions()", kClass, [&] {
    best.initialize(std::max(maxClusters, 0), nullptr);
    // R(c) of every fitted candidate, by number; NaN where none was fitted.
    std::vector<double> rss(static_cast<size_t>(fits.Size.Dimension1), std::numeric_limits<double>::quiet_NaN());
    // R(c) is looked up once per candidate here, since the same cluster occurs in many partitions
    // and the search below would otherwise repeat the lookup for each of them.
    for (int32_t k = 0; k < fits.Size.Dimension1; ++k)
      if (fits[k].capBestKNRegModel_ModelOutput.Size.Dimension1 > 0) rss[static_cast<size_t>(k)] = ClusterRSS(fits[k]);
    // Raises an exception for a cluster without a fit before its rss entry is read. A NaN would
    // otherwise enter Q, and as comparisons with NaN are false, the partition would be passed over
    // silently.
    auto numberOf = [&](const Cluster& c) {
      const int32_t k = findIndexOfClusters(type, c, table, q);
      if (k < 1 || k > fits.Size.Dimension1 || fits[k - 1].capBestKNRegModel_ModelOutput.Size.Dimension1 == 0)
        KnException::Generatef("Cluster number %d has no fit.", kClass, static_cast<int>(k));
      return k;
    };

    for (int32_t M = 1; M <= maxClusters; ++M) {
      // The unordered enumeration keeps its place in state, so each M starts with a fresh state
      // and an empty partition. For q = 4 ordered and M = 2 the loop then sees {1}{2,3,4},
      // {1,2}{3,4} and {1,2,3}{4}.
      Partition_unordered state;
      Partition partition = get_partition(type, Partition(), state, q, M);
      Partition bestPartition;
      double bestQ = std::numeric_limits<double>::infinity();
      bool first = true;
      while (partition.Size.Dimension1 > 0) {
        // Q = sum of R(c) over the partition's clusters, in cluster order.
        double Q = 0.0;
        for (int32_t i = 0; i < partition.Size.Dimension1; ++i) Q += rss[static_cast<size_t>(numberOf(partition[i]) - 1)];
        // The flag accepts the first partition whatever its Q is, so an infinite Q still leaves a
        // partition to report. After that only a strictly smaller Q replaces it, which keeps the
        // earlier one on a tie.
        if (first || Q < bestQ) {
          bestQ = Q;
          bestPartition = partition;
          first = false;
        }
        partition = get_partition(type, partition, state, q, M);
      }
      PartitionInfo& info = best[M - 1];
      info.capcapClusters = bestPartition;
      auto holder = std::make_unique<MultipleGroupClusterFits>();
      holder->capFits.initialize(bestPartition.Size.Dimension1, nullptr);
      info.cvClusterRSS.ReSize(bestPartition.Size.Dimension1);
      for (int32_t i = 0; i < bestPartition.Size.Dimension1; ++i) {
        const int32_t k = numberOf(bestPartition[i]);
        holder->capFits[i] = fits[k - 1];
        info.cvClusterRSS(i + 1) = rss[static_cast<size_t>(k - 1)];
      }
      info.pClusterFits = std::move(holder);
      // When M exceeds q there is no partition: the cluster list and the fits are empty and Q
      // stays infinite, so the exact-fit rule cannot pick this M.
      info.dQ = bestQ;
    }
  });
}

int32_t MultipleGroupCluestering::find_bestclustnumber_bycheckingexactfit(
    bool& exact, const OneDimensionArray<PartitionInfo>& best) const {
  return KnWithCallpath("MultipleGroupCluestering::find_bestclustnumber_bycheckingexactfit()", kClass, [&] {
    exact = false;
    for (int32_t M = 1; M <= best.Size.Dimension1; ++M) {
      // The comparison has no tolerance on purpose of the rule: a tiny rounding remainder in Q
      // does not count as an exact fit, and the choice is then left to the BIC.
      if (best[M - 1].dQ == 0.0) {
        exact = true;
        return M;
      }
    }
    return -1;
  });
}

// Needs N > 0 and Q > 0 for finite values, which is why the caller applies the exact-fit rule
// first. Example: N = 40, M = 2, Q = 10, one cluster with 1 trendknot and slope position 3, the
// other with none and position 2. Then P = 1 + 5 + 2 = 8 and BIC = ln(0.25) + ln(40) * 8 / 40,
// about -1.386 + 0.738 = -0.649.
int32_t MultipleGroupCluestering::find_bestclustnumber_BIC(kn::ColumnVector& bic,
                                                          const OneDimensionArray<PartitionInfo>& best,
                                                          int32_t N) const {
  return KnWithCallpath("MultipleGroupCluestering::find_bestclustnumber_BIC()", kClass, [&] {
    const int32_t count = best.Size.Dimension1;
    bic.ReSize(count);
    const double n = N;
    int32_t bestM = 1;
    for (int32_t M = 1; M <= count; ++M) {
      const PartitionInfo& partition = best[M - 1];
      int32_t P = M - 1;
      if (partition.pClusterFits) {
        const MultipleGroupClusterFits& clusterFits = MultipleGroupClusterFits::Of(partition);
        for (int32_t i = 0; i < clusterFits.capFits.Size.Dimension1; ++i)
          P += ClusterParameterCount(clusterFits.capFits[i]);
      }
      // BIC(M) = ln(Q_M / N) + ln(N) P / N
      bic(M) = std::log(partition.dQ / n) + std::log(n) * P / n;
      if (M > 1 && bic(M) < bic(bestM)) bestM = M;
    }
    return bestM;
  });
}

void MultipleGroupCluestering::prepare_clusterdata(TrendKNActionData& clusterData, OneDimensionArray<Cluster>& rows,
                                                   const Cluster& members, const TrendKNActionData& all) const {
  KnWithCallpath("MultipleGroupCluestering::prepare_clusterdata()", kClass, [&] {
    const int32_t q = all.capcvX.Size.Dimension1;
    const int32_t m = members.Size.Dimension1;
    // First stacked row (1-based) of each group of all.
    std::vector<int32_t> start(static_cast<size_t>(q) + 1, 1);
    // Entry g - 1 holds the first row of group g, and the last entry is one past the end. Groups
    // of 3, 4 and 2 observations give 1, 4, 8, 10, so group 3 occupies rows 8 and 9.
    for (int32_t g = 1; g <= q; ++g) start[static_cast<size_t>(g)] = start[static_cast<size_t>(g - 1)] + all.capcvX[g - 1].Nrows();
    clusterData.set_ALLData_Default();
    clusterData.capstrGroupID.initialize(m, nullptr);
    clusterData.capcvX.initialize(m, nullptr);
    clusterData.capcvY.initialize(m, nullptr);
    rows.initialize(m, nullptr);
    int32_t total = 0;
    for (int32_t j = 0; j < m; ++j) {
      const int32_t g = members[j];
      if (g < 1 || g > q)
        KnException::Generatef("Group %d is not one of the %d groups of the cohort.", kClass, static_cast<int>(g),
                               static_cast<int>(q));
      // Labels are optional: a group beyond the end of the label list keeps the blank slot made
      // above instead of raising an index error.
      if (all.capstrGroupID.Size.Dimension1 >= g) clusterData.capstrGroupID[j] = all.capstrGroupID[g - 1];
      clusterData.capcvX[j] = all.capcvX[g - 1];
      clusterData.capcvY[j] = all.capcvY[g - 1];
      const int32_t n = all.capcvX[g - 1].Nrows();
      rows[j].initialize(n, nullptr);
      for (int32_t i = 0; i < n; ++i) rows[j][i] = start[static_cast<size_t>(g - 1)] + i;
      total += n;
    }
    // The variance matrix is optional too. The stacked list maps cluster rows to cohort rows: with
    // the sizes 3, 4, 2 and members {1,3} it is 1, 2, 3, 8, 9, so element (4, 2) of the cluster's
    // matrix is element (8, 2) of the cohort's. Only the lower triangle is written.
    if (all.smV.Nrows() > 0) {
      std::vector<int32_t> stacked;
      stacked.reserve(static_cast<size_t>(total));
      for (int32_t j = 0; j < m; ++j)
        for (int32_t i = 0; i < rows[j].Size.Dimension1; ++i) stacked.push_back(rows[j][i]);
      clusterData.smV.ReSize(total);
      for (int32_t a = 1; a <= total; ++a)
        for (int32_t b = 1; b <= a; ++b)
          clusterData.smV(a, b) = all.smV(stacked[static_cast<size_t>(a - 1)], stacked[static_cast<size_t>(b - 1)]);
    }
  });
}

void MultipleGroupCluestering::prepare_clustermodelinfo(TrendKNActionData& clusterData, kn::ColumnVector& phi,
                                                        OneDimensionArray<kn::Matrix>& capmSqrtW,
                                                        OneDimensionArray<kn::Matrix>& capmSqrtV,
                                                        OneDimensionArray<kn::Matrix>& capmW,
                                                        OneDimensionArray<kn::Matrix>& capmV, const Cluster& members,
                                                        const MultipleGroupCluestering_ModelInfo& info) const {
  KnWithCallpath("MultipleGroupCluestering::prepare_clustermodelinfo()", kClass, [&] {
    OneDimensionArray<Cluster> rows;
    prepare_clusterdata(clusterData, rows, members, info.cTrendKNActionData);
    const int32_t m = members.Size.Dimension1;
    int32_t total = 0;
    for (int32_t j = 0; j < m; ++j) total += clusterData.capcvX[j].Nrows();
    // Variances: the diagonal of the cluster's variance matrix (1 without one).
    kn::ColumnVector variances(total);
    for (int32_t i = 1; i <= total; ++i) variances(i) = clusterData.smV.Nrows() >= total ? clusterData.smV(i, i) : 1.0;
    const BaseKNRegModel_ModelInfo& base = info.cBestKNRegModel_ModelInfo.cBaseKNRegModel_ModelInfo;
    // The autocorrelation fit gets the caller's base model settings field by field. A setting
    // added to the base model has no effect on it until it is copied here as well.
    PhiFitSettings settings;
    settings.cvTauPredefined = base.cvTauPredefined;
    settings.bUseTauPredefined = base.bUseTauPredefined;
    settings.lIndicatorModelType = base.lIndicatorModelType;
    settings.lKNNum = base.lKNNum;
    settings.lSearchMethod = base.lSearchMethod;
    settings.lJumpModel = base.lJumpModel;
    settings.lNEnd = base.lNEnd;
    settings.lNBetwn = base.lNBetwn;
    settings.lNMidpt = base.lNMidpt;
    settings.lIndicatorLogModel = base.lIndicatorLogModel;
    settings.dJumpPoint = base.dJumpPoint;
    settings.dAlpha = base.dAlpha;
    // Must run after prepare_clusterdata, whose data it reads, and before the matrices are built
    // below, which take phi as input.
    phi = KNRegModelPreparation::prepare_Phi_MultipleGroups(clusterData, info.lIndicatorAutoCorr, info.dPhi, settings);
    // Positions of each member's observations in the cluster's stacked data.
    OneDimensionArray<Cluster> local(m);
    int32_t next = 1;
    for (int32_t j = 0; j < m; ++j) {
      const int32_t n = clusterData.capcvX[j].Nrows();
      local[j].initialize(n, nullptr);
      // These positions count within the cluster, unlike rows, which refers to the whole cohort.
      // For members {1,3} with 3 and 2 observations local is {1,2,3}, {4,5}, matching the indexes
      // of variances, while rows may hold {1,2,3}, {8,9}.
      for (int32_t i = 0; i < n; ++i) local[j][i] = next++;
    }
    KNRegModelPreparation::prepare_SqrtWSqrtVW_MultipleGroups(capmSqrtW, capmSqrtV, capmW, capmV, local, variances, phi,
                                                              info.lIndicatorAutoCorr);
  });
}
