#pragma once
// knCalculatorClustering: the clustering run of the by-groups of one cohort
// on a calculator: the clustering engine on the groups' series, the merged
// series of the chosen clusters, one ordinary model selection per cluster
// (knCalculator::SelMod) and the labels and clustering results of the
// cluster records.
//
// Ownership: borrows the calculator, which must outlive it; the calculator
// holds the cohort's cluster data (GetClusterPoints, GetClusterData,
// GetAdjGroups, gwNObs years). Errors: as the calculator's operations
// (knCalculatorGuard). Thread safety: as the calculator, one per task.

#include <cstdint>
#include <vector>

#include "core/KnMatrix.h"
#include "core/KnString.h"
#include "core/KnVector.h"

class MultipleGroupCluestering_ModelOutput;
class knBackgroundProgressTrackerWithBar;
class knCalcData;
class knCalcDataHandler;
class knCalculator;
class knClusterMADWD;

class knCalculatorClustering {
 public:
  // Per year, per adjustment category, a value list {value, count,
  // population, standard population}; grouped rows: per group, its rows.
  using ClusterRows = std::vector<std::vector<std::vector<double>>>;

  explicit knCalculatorClustering(knCalculator& calculator) : c_(calculator) {}

  // Clusters the cohort's by-groups, fits every chosen cluster with SelMod
  // into a copy of pData and files the cluster records in the holder,
  // labelled and with the clustering results. The tracker may be null.
  // Afterwards the calculator's cluster data members hold the merged data of
  // the chosen clusters.
  void ExampleMultipleGroupClustering2(knCalcData* pData, knBackgroundProgressTrackerWithBar* pTracker,
                                       knCalcDataHandler* pHolder, int32_t iCohort, int32_t iTask,
                                       ClusterRows vGroupedRows, ClusterRows vRateRows);
  // Appends the label of each cluster of the best partition with M clusters.
  void GetClusterLabels(int32_t M, const MultipleGroupCluestering_ModelOutput& out, KnVector<KnString>& labels) const;
  // Labels every comparison of the MADWD results with the two compared
  // clusters of the partition with that entry's number of clusters.
  void UpdateMADWDClusterAgeGrpLabels(knClusterMADWD* pResults, const MultipleGroupCluestering_ModelOutput& out) const;
  // The merged rows of the clusters (knCalculateRates::ComputeRatesForClusters
  // over GetAdjGroups) into merged; their row names become the cluster points.
  // Returns the cohort error text (empty when every rate was computed).
  KnString ComputeRatesForClusters(const ClusterRows& vRateRows, const std::vector<std::vector<int32_t>>& clusters,
                                   kn::Matrix& merged, int16_t wYears);

 private:
  knCalculator& c_;
};
