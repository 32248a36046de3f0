/*
 * Runs the clustering of one cohort's groups and then an ordinary model selection for each
 * resulting cluster. ExampleMultipleGroupClustering2 fills the engine's model info from the fit
 * settings, lets the engine find the best partition for each number of clusters, settles the
 * number M, pools the rates of the member groups and calls SelMod once per cluster. The records
 * filed in the holder are labelled afterwards. The calculator c_ is shared working state: its
 * cluster points, cluster data and the gpm matrices are replaced on the way, so the order of the
 * steps matters. The other methods turn partitions into labels and merged rates.
 */
#include "engine/clustering/knCalculatorClustering.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/knBackgroundProgressTrackerWithBar.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knCalculatorGuard.h"
#include "engine/calculator/knFitSettings.h"
#include "engine/clustering/ClusterLabels.h"
#include "engine/clustering/MultipleGroupCluestering.h"
#include "engine/clustering/MultipleGroupCluestering_ModelInfo.h"
#include "engine/clustering/MultipleGroupCluestering_ModelOutput.h"
#include "engine/clustering/knCalculateRates.h"
#include "records/GroupDataFromFile.h"
#include "results/knCalcData.h"
#include "results/knCalcDataHandler.h"
#include "results/knCalcHandler.h"
#include "results/knClusterMADWD.h"
#include "session/knSession.h"
#include "stats/CombinationTools.h"
#include "stats/KNRegModelPreparation.h"

namespace {

constexpr const char* kClass = "knCalculator";
constexpr const char* kRunSource = "knCalculator::ExampleMultipleGroupClustering";

// A run without a tracker cannot be cancelled. Unlike Stopped, this ignores a tracker that reports
// a failure, so the steps guarded by it alone still run after one.
bool CancelFlag(const knBackgroundProgressTrackerWithBar* p) { return p != nullptr && p->IsCancelRequested(); }

// The cancel flag, or the tracker reporting a cancel or a failure.
bool Stopped(knBackgroundProgressTrackerWithBar* p) { return p != nullptr && (p->IsCancelRequested() || !p->ShouldContinue()); }

// Keeps the order, which matters because group g of a partition is looked up as element g - 1.
KnVector<knAdjustVarFormat> FormatsOf(const std::vector<knAdjustVarFormat>& groups) {
  KnVector<knAdjustVarFormat> formats;
  for (const knAdjustVarFormat& g : groups) formats.AddElement(g);
  return formats;
}

std::vector<int32_t> MembersOf(const OneDimensionArray<int32_t>& cluster) {
  std::vector<int32_t> members;
  for (int32_t i = 0; i < cluster.Size.Dimension1; ++i) members.push_back(cluster[i]);
  return members;
}

// Partitions are stored by size, the one with M clusters at index M - 1. The reference points into
// out, so out must outlive it.
const PartitionInfo& BestPartition(const MultipleGroupCluestering_ModelOutput& out, int32_t M) {
  if (M < 1 || M > out.capBestPartitions.Size.Dimension1)
    KnException::Generatef("The clustering has no best partition with %d clusters.", kClass, static_cast<int>(M));
  return out.capBestPartitions[M - 1];
}

// The engine's fitting data of a flat table of group rows (x, response,
// standard error in columns 1 to 3).
TrendKNActionData FittingDataOf(const std::vector<KnString>& names, const kn::Matrix& data, bool logModel,
                                int32_t heteroscedasticity) {
  // There must be one name per data row, in row order. Standard errors are asked for with option 2
  // only; every other heteroscedasticity option is passed on as 0.
  GroupDataFromFile input;
  std::vector<std::string> rowNames;
  rowNames.reserve(names.size());
  for (const KnString& name : names) rowNames.emplace_back(name.GetCString());
  input.set_Names(std::move(rowNames));
  input.set_Data(data);
  return KNRegModelPreparation::prepare_TrendKNActionData_MultipleGroups(input, logModel ? 1 : 0,
                                                                         heteroscedasticity == 2 ? 2 : 0);
}

}  // namespace

void knCalculatorClustering::GetClusterLabels(int32_t M, const MultipleGroupCluestering_ModelOutput& out,
                                              KnVector<KnString>& labels) const {
  knCalculatorGuard("GetClusterLabels()", "knCalculator::GetClusterLabels()", [&] {
    const KnVector<knAdjustVarFormat> formats = FormatsOf(c_.GetAdjGroups());
    const PartitionInfo& partition = BestPartition(out, M);
    // Labels are appended in partition order; whatever the caller's vector already holds stays in
    // front.
    for (int32_t i = 0; i < partition.capcapClusters.Size.Dimension1; ++i)
      labels.AddElement(GetClusterMembersLabel(formats, MembersOf(partition.capcapClusters[i])));
  });
}

void knCalculatorClustering::UpdateMADWDClusterAgeGrpLabels(knClusterMADWD* pResults,
                                                            const MultipleGroupCluestering_ModelOutput& out) const {
  knCalculatorGuard("UpdateMADWDClusterAgeGrpLabels()", "knCalculator::UpdateMADWDClusterAgeGrpLabels()", [&] {
    if (pResults == nullptr) return;
    const KnVector<knAdjustVarFormat> formats = FormatsOf(c_.GetAdjGroups());
    for (int entry = 0; entry < pResults->GetNumberClusterComparisons(); ++entry) {
      int clusterNumber = 0;
      KnVector<knClusterMADWDResult> comparisons;
      // The number read here is the size of the partition compared, and it selects the best
      // partition of that size. An entry with a negative number is skipped.
      pResults->GetClusterResults(entry, clusterNumber, comparisons);
      if (clusterNumber < 0) continue;
      const PartitionInfo& partition = BestPartition(out, clusterNumber);
      for (uint32_t c = 0; c < comparisons.GetNumElements(); ++c) {
        const knClusterMADWDResult& comparison = comparisons[c];
        const int32_t a = comparison.GetFirstGroup();
        const int32_t b = comparison.GetSecondGroup();
        // The compared clusters are 0-based indices into the partition, so in a partition of 3
        // only 0, 1 and 2 pass. The check comes before either index is used.
        if (a < 0 || b < 0 || a >= partition.capcapClusters.Size.Dimension1 ||
            b >= partition.capcapClusters.Size.Dimension1)
          KnException::Generatef("A MADWD comparison names clusters %d and %d of a partition of %d.", kClass,
                                 static_cast<int>(a), static_cast<int>(b),
                                 static_cast<int>(partition.capcapClusters.Size.Dimension1));
        const KnString label =
            GetMADWDComparisonLabel(GetClusterMembersLabel(formats, MembersOf(partition.capcapClusters[a])),
                                    GetClusterMembersLabel(formats, MembersOf(partition.capcapClusters[b])));
        pResults->SetAgeGrpLabel(clusterNumber, static_cast<int>(c), label);
      }
    }
  });
}

KnString knCalculatorClustering::ComputeRatesForClusters(const ClusterRows& vRateRows,
                                                         const std::vector<std::vector<int32_t>>& clusters,
                                                         kn::Matrix& merged, int16_t wYears) {
  return knCalculatorGuard("ComputeRatesForClusters()", "knCalculator::ComputeRatesForClusters()", [&] {
    knCalculateRates rates(&c_.Session());
    KnVector<KnString> names;
    rates.ComputeRatesForClusters(vRateRows, clusters, FormatsOf(c_.GetAdjGroups()), merged, wYears, names);
    std::vector<KnString> points;
    for (uint32_t i = 0; i < names.GetNumElements(); ++i) points.push_back(names[i]);
    // Besides filling merged, the call replaces the calculator's cluster points with one name per
    // merged row. Later code that pairs points with data relies on this.
    c_.SetClusterPoints(std::move(points));
    return rates.GetCohortErrorText();
  });
}

void knCalculatorClustering::ExampleMultipleGroupClustering2(knCalcData* pData,
                                                             knBackgroundProgressTrackerWithBar* pTracker,
                                                             knCalcDataHandler* pHolder, int32_t iCohort, int32_t iTask,
                                                             ClusterRows /*vGroupedRows*/, ClusterRows vRateRows) {
  constexpr const char* kEntry = "knCalculator::ExampleMultipleGroupClustering2()";
  knCalculatorGuard(kEntry, kEntry, [&] {
    if (pData == nullptr || pHolder == nullptr)
      KnException::Generate("The clustering run needs the cohort's record and its holder.", kRunSource);
    // The engine input is built from the cluster data and points, and the later fits reuse gpmX
    // and the number of years, so all four must be set before this call.
    if (c_.GetClusterData() == nullptr || c_.GetClusterPoints().empty() || c_.gwNObs < 1 || !c_.gpmX)
      KnException::Generate("The cohort's cluster data have not been handed to the calculator.", kRunSource);
    if (pTracker != nullptr) pTracker->SetStarted(true);
    MultipleGroupCluestering_ModelOutput out;
    const knFitSettings f = c_.Settings();

    const char* method = nullptr;
    switch (f.iClusterSelection) {
      case 0:
        method = "KPerm-CBIC";
        break;
      case 1:
        method = "KBIC-CBIC";
        break;
      case 2:
        // Not among the engine's codes: the cluster fits keep BIC method 2.
        method = "kwbic-cbic";
        break;
      default:
        KnException::Generate("Invalid Cluster Method Found.", kRunSource);
    }
    const char* type = f.iClusterOrder == 0 ? "ordered" : "unordered";

    const bool logModel = f.bLogModel;
    const int32_t hetero = f.iHeteroscedasticity;
    MultipleGroupCluestering_ModelInfo info;
    info.cTrendKNActionData = FittingDataOf(c_.GetClusterPoints(), *c_.GetClusterData(), logModel, hetero);
    // Error models other than 0 are refused, which is why autocorrelation is simply switched off
    // below.
    if (f.iErrorModel != 0)
      KnException::Generate("The only Errors Model to Fit Option that can be used for Clustering is Uncorrelated.",
                            kRunSource);

    info.lIndicatorAutoCorr = 0;
    info.dPhi = f.dPhi;
    BestKNRegModel_ModelInfo& best = info.cBestKNRegModel_ModelInfo;
    best.lMaxNumKN = f.wMaxK;
    best.lMinNumKN = f.wMinK;
    // The selection of the number of knots stays on BIC whatever the cluster selection setting
    // says; that setting travels separately in strMethod.
    best.lKNBICMethod = KNSelectionMethod::BIC;
    best.strKNBICMethod = "NotkDeltaStar";
    best.lNumPerm = f.iNumPermutations + 1;
    BaseKNRegModel_ModelInfo& base = best.cBaseKNRegModel_ModelInfo;
    base.lIndicatorModelType = f.iComparisonType == 1 ? 1 : 2;
    // The engine gets only 0 or 1 here: every nonzero fit method becomes 1.
    base.lSearchMethod = f.iFitMethod != 0 ? 1 : 0;
    base.lJumpModel = 0;
    base.lFittingMethods = 0;
    base.dJumpPoint = -1.0;
    base.lNEnd = f.wMinObsEnd;
    base.lNBetwn = f.lMinObsBetween;
    base.lNMidpt = f.wGridPointsBetween;
    base.lIndicatorLogModel = logModel ? 1 : 0;
    base.cvTauPredefined.CleanUp();
    base.bUseTauPredefined = false;
    best.dAlpha = f.dAlpha;
    base.dAlpha = best.dAlpha;
    base.dKNSigLevel = f.dKnotSigLevel;
    base.dAPCSigLevel = f.dAPCSigLevel;
    base.dAAPCSigLevel = f.dAAPCSigLevel;
    best.cRandomZeroToOne.setSeed(static_cast<uint32_t>(f.iPermSeed));
    info.strMethod = method;
    info.strPartitionType = type;
    info.lNumClusters = f.lNumClusters;
    info.dAlpha = f.dAlpha;
    info.dAlpha2 = 0.05;
    // A vector of one eta, indexed from 1. The same value is read back below for the MADWD step
    // and stored in the records.
    info.cvEta.ReSize(1);
    info.cvEta(1) = f.dClusterEta;

    if (CancelFlag(pTracker)) return;
    MultipleGroupCluestering engine;
    engine.fit_MultipleGroupCluestering(out, info, pTracker);
    // Puts the generator held by the output back into info, because info is passed on to
    // getNclustersbyMDWDPembly and would otherwise still carry the freshly seeded one.
    best.cRandomZeroToOne = out.cRandomZeroToOne;
    if (CancelFlag(pTracker)) return;

    // Half the smallest spacing reported for the x values: 0.5 when they lie one unit apart.
    const double tolerance = 0.5 * engine.minDistBetweenPoints(info.cTrendKNActionData.capcvX);
    const double eta = info.cvEta(1);

    // Number of clusters and their member groups.
    std::unique_ptr<knClusterMADWD> madwd;
    int32_t M = out.lBestNumClusters;
    // Without the MADWD option, or with an eta that is not positive, the engine's own best number
    // stands and madwd stays null, which later code tests.
    if (f.bClusterMADWD && eta > 0.0) {
      madwd = std::make_unique<knClusterMADWD>();
      madwd->SetValue(eta);
      M = engine.getNclustersbyMDWDPembly(out, info, tolerance, madwd.get(), *c_.gpmX, eta);
      // Written back so that the output agrees with the M used from here on; the comparison labels
      // are then built from the same output.
      out.lBestNumClusters = M;
      UpdateMADWDClusterAgeGrpLabels(madwd.get(), out);
    }
    // Copied into plain vectors of 1-based group numbers, the form in which
    // ComputeRatesForClusters takes its clusters.
    const IntegerList members = toStdVectors(BestPartition(out, M).capcapClusters);

    // The merged series of the chosen clusters.
    const int16_t years = c_.gwNObs;
    kn::Matrix merged(static_cast<int32_t>(years) * M, 6);
    const KnString rateError = ComputeRatesForClusters(vRateRows, members, merged, years);
    if (!rateError.GetIsEmpty()) {
      // A cluster whose rates cannot be computed cannot be fitted: the
      // cohort is reported, not analysed.
      auto bad = std::make_unique<knCalcData>(*pData);
      KnString text(bad->GetCohortBadDescriptionRaw());
      text << rateError;
      bad->SetCohortBadDescription(text);
      bad->SetIsThisAGoodCohort(false);
      c_.AddBadCohort(bad.release(), pHolder);
      return;
    }
    c_.SetClusterData(merged);
    // Must come after ComputeRatesForClusters: the points now name the rows of merged, whereas the
    // ones used for the first fitting data named the original groups.
    out.cTrendKNActionData = FittingDataOf(c_.GetClusterPoints(), merged, logModel, hetero);
    const TrendKNActionData& clusterData = out.cTrendKNActionData;

    // One ordinary model selection per cluster. SelMod shifts column 2 of
    // gpmX by the whole part of its minimum, in place; adding that shift
    // back before every later fit gives every cluster the same x.
    const int32_t n = years;
    int32_t shift = 0;
    // The holder may already contain records, so this cohort's own are counted from here.
    const int32_t firstRecord = pHolder->GetNumCalcData();
    for (int32_t c = 0; c < M && !Stopped(pTracker); ++c) {
      c_.gpmY = std::make_unique<kn::Matrix>(n, 1);
      c_.gpmSE = std::make_unique<kn::Matrix>(n, 1);
      c_.gpcvWgt = std::make_unique<kn::ColumnVector>(n);
      auto record = std::make_unique<knCalcData>(*pData);
      // The loop below reads n responses of this cluster, so a missing or shorter series has to be
      // caught first.
      if (c >= clusterData.capcvY.Size.Dimension1 || clusterData.capcvY[c].Nrows() != n)
        KnException::Generatef("The merged series of cluster %d does not hold %d years.", kRunSource,
                               static_cast<int>(c + 1), static_cast<int>(n));
      for (int32_t j = 1; j <= n; ++j) {
        // The same layout as in the merged matrix: with n = 10, the first year of cluster 2 is row
        // 2 * 10 + 1 = 21. The response comes from the prepared data, which may be on the log
        // scale, while the standard error is that of the rate itself; GetClusterFitWeight expects
        // this pairing.
        const int32_t r = c * n + j;
        const double y = clusterData.capcvY[c](j);
        const double se = merged(r, 3);
        (*c_.gpmY)(j, 1) = y;
        (*c_.gpmSE)(j, 1) = se;
        (*c_.gpcvWgt)(j) = knCalculateRates::GetClusterFitWeight(hetero, y, se, logModel);
      }
      kn::Matrix& X = *c_.gpmX;
      if (c == 0) {
        double xmin = X(1, 2);
        for (int32_t i = 2; i <= X.Nrows(); ++i)
          if (X(i, 2) < xmin) xmin = X(i, 2);
        // Taken before the first fit, while column 2 still has its original values. If it starts
        // at 2000, the shift is 2000, the first fit leaves it starting at 0, and adding 2000
        // restores it for the next cluster.
        shift = static_cast<int32_t>(std::trunc(xmin));
      } else {
        for (int32_t i = 1; i <= X.Nrows(); ++i) X(i, 2) = X(i, 2) + shift;
      }
      // The holder owns the record once SelMod has filed it.
      knCalcData* pRecord = record.get();
      // If the filed record sits at this index, the holder owns it. The unique_ptr must then let
      // go, also when SelMod throws after filing, or the record would be deleted twice. A record
      // that was not filed is freed here as usual.
      const int32_t before = pHolder->GetNumCalcData();
      try {
        c_.SelMod(pRecord, pTracker, iCohort, iTask, pHolder);
      } catch (...) {
        if (pHolder->GetNumCalcData() > before && pHolder->GetCalcData(before) == pRecord) (void)record.release();
        throw;
      }
      if (pHolder->GetNumCalcData() > before && pHolder->GetCalcData(before) == pRecord) (void)record.release();
    }
    if (CancelFlag(pTracker)) return;

    // Can be smaller than M when the tracker stopped the loop by a failure instead of a cancel, so
    // the loops below are bounded by it.
    const int32_t numRecords = pHolder->GetNumCalcData() - firstRecord;
    KnVector<KnString> rangeLabels;
    GetClusterLabels(M, out, rangeLabels);
    for (int32_t i = 0; i < numRecords; ++i) {
      knCalcData& record = *pHolder->GetCalcData(firstRecord + i);
      record.SetClusterFlag(out.bExactFit);
      record.SetBestNumClusters(M);
      if (madwd) {
        record.SetMADWDValue(eta);
        record.SetClusterMDWD(madwd.get());
      }
      record.SetOriginalNumClustersGrpLabels(rangeLabels);
    }

    const KnVector<knAdjustVarFormat> formats = FormatsOf(c_.GetAdjGroups());
    const PartitionInfo& chosen = BestPartition(out, M);
    KnVector<double> qValues;
    KnVector<KnVector<int32_t>> ranges;
    // Read, extended and written back, so the labels that the holder already has are kept.
    KnVector<KnVector<KnString>> holderLabels = pHolder->GetAllClusterAgeGroupLabels();
    KnVector<KnVector<KnString>> cohortLabels;
    for (int32_t i = 0; i < M && i < numRecords; ++i) {
      if (CancelFlag(pTracker)) return;
      knCalcData& record = *pHolder->GetCalcData(firstRecord + i);
      const std::vector<int32_t> group = MembersOf(chosen.capcapClusters[i]);
      // The smallest and largest member only: an unordered cluster {1, 3} gets the range 1 to 3
      // although group 2 is not in it. The cluster must have at least one member for front().
      int32_t g0 = group.front();
      int32_t g1 = group.front();
      for (int32_t g : group) {
        g0 = std::min(g0, g);
        g1 = std::max(g1, g);
      }
      // This belongs to the best partition with i + 1 clusters, not to cluster i of the chosen
      // one: record 0 gets the value for one cluster, record 1 the value for two.
      const double Q = BestPartition(out, i + 1).dQ;
      record.SetClusterInt1(g0);
      record.SetClusterInt2(g1);
      record.SetClusterQValue(Q);
      qValues.AddElement(Q);
      const KnString label = GetClusterLabel(i + 1, GetClusterMembersLabel(formats, group));
      KnVector<KnString> parts = pData->GetCohortLabel();
      parts.AddElement(label);
      record.SetCohortLabel(parts);
      record.SetClusterLabel(label);
      KnVector<KnString> own;
      own.AddElement(label);
      holderLabels.AddElement(own);
      cohortLabels.AddElement(parts);
      KnVector<int32_t> pair;
      pair.AddElement(g0);
      pair.AddElement(g1);
      ranges.AddElement(pair);
    }
    pHolder->SetAllClusterAgeGroupLabels(holderLabels);
    if (c_.GetCalcHandler() != nullptr) c_.GetCalcHandler()->AddClusterCohortLabels(iCohort, cohortLabels);

    // A second pass is needed because each record receives the ranges and Q values of all
    // clusters, and these are complete only after the loop above.
    for (int32_t i = 0; i < numRecords; ++i) {
      if (CancelFlag(pTracker)) return;
      knCalcData& record = *pHolder->GetCalcData(firstRecord + i);
      record.SetClusterPairs(ranges);
      record.GetClusterDoubles() = qValues;
    }
    // Covers every record in the holder, including those that were there before this cohort.
    for (int32_t i = 0; i < pHolder->GetNumCalcData(); ++i)
      pHolder->GetCalcData(i)->SetInitialClusterCompression(pHolder->GetInitialClusterCompression());
    pHolder->StoreBestFitEachCluster(iCohort);
    pHolder->StoreAllClusterAgeGroupLabels();
  });
}
