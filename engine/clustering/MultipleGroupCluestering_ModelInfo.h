#pragma once
// MultipleGroupCluestering_ModelInfo: the inputs of a clustering of the
// by-groups of one cohort: the fitting data (one group per by-group), the
// error-model settings, the model-selection settings of every cluster fit,
// the method code, the partition type, the largest number of clusters, the
// MADWD eta column and two significance levels.
//
// Record protocol of the model records (see core/OneDimensionArray.h).
// Ownership: owns every member. Thread safety: one thread at a time;
// concurrent const use is safe.

#include <cstdint>

#include "core/KnMatrix.h"
#include "core/KnString.h"
#include "core/OneDimensionArray.h"
#include "engine/regmodel/BestKNRegModel_ModelInfo.h"
#include "records/TrendKNActionData.h"

class MultipleGroupCluestering_ModelInfo {
 public:
  MultipleGroupCluestering_ModelInfo();
  MultipleGroupCluestering_ModelInfo(const MultipleGroupCluestering_ModelInfo& other);
  ~MultipleGroupCluestering_ModelInfo();
  // Deep copy of every member; r = r keeps r.
  MultipleGroupCluestering_ModelInfo& operator=(const MultipleGroupCluestering_ModelInfo& other);
  // Ignores the value: releases everything and resets to the defaults.
  MultipleGroupCluestering_ModelInfo& operator=(int value);

  // Method "KPerm-CBIC", type "ordered", 1 cluster, eta {0.0}, both levels
  // 0.05, no autocorrelation (indicator 0, phi 0.0).
  void _initToDefault();
  // Frees the data, the matrices, the arrays, the settings and eta.
  void _delete_Pointer();
  void _release_AllocatedStorage();
  // Frees the data-sized members (data, matrices, arrays and the settings'
  // data); the scalars, texts and eta stay.
  void release_StorageDataInfo();

  TrendKNActionData cTrendKNActionData;  // one group per by-group
  // Error-model matrices of all observations and per slot (slot 0 the
  // pooled group); left empty by the clustering run, which builds its own
  // for every candidate cluster.
  kn::Matrix mW;
  kn::Matrix mV;
  kn::Matrix mSqrtW;
  kn::Matrix mSqrtV;
  OneDimensionArray<kn::Matrix> capmW;
  OneDimensionArray<kn::Matrix> capmV;
  OneDimensionArray<kn::Matrix> capmSqrtW;
  OneDimensionArray<kn::Matrix> capmSqrtV;
  int32_t lIndicatorAutoCorr;  // error model: 0 uncorrelated (the only one clustering takes)
  double dPhi;                 // autocorrelation value
  BestKNRegModel_ModelInfo cBestKNRegModel_ModelInfo;  // settings of each cluster fit, with the generator
  KnString strMethod;          // cluster-selection code, compared in lower case
  KnString strPartitionType;   // "ordered" or "unordered", compared in lower case
  int32_t lNumClusters;        // largest number of clusters considered
  kn::ColumnVector cvEta;      // MADWD minimum differences (percentage points); element 1 used
  double dAlpha;               // significance level of the cluster fits (fraction)
  double dAlpha2;              // second significance level (fraction)
};
