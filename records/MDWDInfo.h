#pragma once
// MDWDInfo: the MADWD values of a clustering, filled at its end: the eta
// column, four matrices (two left empty; a 3-column matrix with one row per
// eta value holding the eta value in column 1 and the chosen number of
// clusters in column 2; a copy of it) and, per number of clusters and per
// cluster, the group numbers (left empty by the clustering).
// Record protocol of the model records (see core/OneDimensionArray.h).
//
// Ownership: owns every member. Thread safety: one thread at a time;
// concurrent const use is safe.

#include <cstdint>

#include "core/KnMatrix.h"
#include "core/OneDimensionArray.h"

class MDWDInfo {
 public:
  MDWDInfo();
  MDWDInfo(const MDWDInfo& other);
  ~MDWDInfo();

  // Deep copy of every member; r = r keeps r.
  MDWDInfo& operator=(const MDWDInfo& other);

  // The eta column becomes one element, 0.0.
  void _initToDefault();
  // Frees every vector, matrix and array; leaves them empty.
  void _delete_Pointer();
  void _release_AllocatedStorage();

  kn::ColumnVector cvEta;               // eta values
  kn::Matrix mMDWD1;                    // left empty
  kn::Matrix mMDWD2;                    // left empty
  kn::Matrix mEtaNumClusters;           // col 1 eta, col 2 chosen number of clusters, col 3 unused
  kn::Matrix mEtaNumClustersCopy;       // copy of mEtaNumClusters
  // Per number of clusters, per cluster, the group numbers; left empty.
  OneDimensionArray<OneDimensionArray<OneDimensionArray<int32_t>>> capcapcapClusters;
};
