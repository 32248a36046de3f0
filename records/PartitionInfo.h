#pragma once
// PartitionInfo: one candidate partition of the by-groups of a cohort into
// clusters, with the fit of each cluster and the partition's criterion Q.
// Record protocol of the model records (see core/OneDimensionArray.h): the
// default constructor calls _initToDefault, copies are deep, assigning any
// integer resets the record, the destructor releases everything.
//
// Ownership: owns every member, the cluster-fits holder included.
// Thread safety: one thread at a time; concurrent const use is safe.

#include <cstdint>
#include <memory>

#include "core/KnMatrix.h"
#include "core/OneDimensionArray.h"
#include "records/ClusterFitsHolder.h"

class PartitionInfo {
 public:
  PartitionInfo();
  PartitionInfo(const PartitionInfo& other);
  ~PartitionInfo();

  // Deep copy of every member; r = r keeps r.
  PartitionInfo& operator=(const PartitionInfo& other);
  // Ignores the value: set_ALLData_Default.
  PartitionInfo& operator=(int value);

  // Q = +infinity; frees nothing.
  void _initToDefault();
  // Frees the clusters, the fits and the residual column; leaves them empty.
  void _delete_Pointer();
  void _release_AllocatedStorage();
  // _release_AllocatedStorage, then _initToDefault.
  void set_ALLData_Default();
  // Releases the stored data of the cluster fits, keeping their results.
  void release_StorageDataInfo();

  // Element i lists the group numbers (1-based) of cluster i, ascending.
  OneDimensionArray<OneDimensionArray<int32_t>> capcapClusters;
  // The fit of each cluster, or null when none has been stored.
  std::unique_ptr<ClusterFitsHolder> pClusterFits;
  // Residual sum of squares of each cluster's pooled fit; element i+1 for
  // cluster i.
  kn::ColumnVector cvClusterRSS;
  // Criterion of the partition (smaller is better); +infinity when unfitted.
  double dQ;
};
