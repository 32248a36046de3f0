#pragma once
// MultipleGroupCluestering_ModelOutput: the result of a clustering: the best
// partition for every number of clusters M (element M-1), the chosen number
// of clusters, the criterion of each best partition, the exact-fit flag, the
// fits of all candidate clusters (by cluster number, element number-1), the
// MADWD values, the generator state after the fits, and the merged data of
// the chosen clusters (set by the clustering run).
//
// Record protocol of the model records (see core/OneDimensionArray.h).
// Ownership: owns every member. Thread safety: one thread at a time;
// concurrent const use is safe.

#include <cstdint>

#include "core/KnMatrix.h"
#include "core/OneDimensionArray.h"
#include "engine/actions/MultipleGroupKNResults.h"
#include "records/MDWDInfo.h"
#include "records/PartitionInfo.h"
#include "records/PermutationResults.h"
#include "records/TrendKNActionData.h"
#include "stats/RandomZeroToOne.h"

class MultipleGroupCluestering_ModelOutput {
 public:
  MultipleGroupCluestering_ModelOutput();
  MultipleGroupCluestering_ModelOutput(const MultipleGroupCluestering_ModelOutput& other);
  ~MultipleGroupCluestering_ModelOutput();
  // Deep copy of every member; r = r keeps r.
  MultipleGroupCluestering_ModelOutput& operator=(const MultipleGroupCluestering_ModelOutput& other);
  // Ignores the value: releases everything and resets to the defaults.
  MultipleGroupCluestering_ModelOutput& operator=(int value);

  // No clusters chosen (0), no exact fit.
  void _initToDefault();
  // Frees every array, vector, record and the generator's state.
  void _delete_Pointer();
  void _release_AllocatedStorage();

  OneDimensionArray<PartitionInfo> capBestPartitions;  // element M-1: best partition with M clusters
  int32_t lBestNumClusters;                            // chosen M; 0 until chosen
  kn::ColumnVector cvBIC;                              // element M: BIC of the best partition; empty after an exact fit
  OneDimensionArray<PermutationResults> capPermutationResults;  // left empty
  bool bExactFit;                                      // some best partition has Q exactly 0
  OneDimensionArray<MultipleGroupKNResults> capAllClusterFits;  // element k-1: fit of cluster number k
  MDWDInfo cMDWDInfo;
  ClassesRandomFuns::RandomZeroToOne cRandomZeroToOne;  // generator after the cluster fits
  TrendKNActionData cTrendKNActionData;                 // merged data of the chosen clusters
};
