#pragma once
// ClusterFitsHolder: the interface through which a PartitionInfo owns the
// fits of its clusters (one model-selection fit of each cluster's pooled
// data). The fit records belong to the model fitting actions, which are
// built after this folder and after the result records that copy partitions;
// they provide the concrete holder, and the partition keeps and copies it
// without knowing its type.
//
// Ownership: a PartitionInfo owns its holder; Clone makes an independent
// deep copy. Thread safety: one thread at a time.

#include <cstdint>
#include <memory>

class ClusterFitsHolder {
 public:
  virtual ~ClusterFitsHolder() = default;
  // A deep copy of the holder and every fit in it.
  virtual std::unique_ptr<ClusterFitsHolder> Clone() const = 0;
  // Number of cluster fits held.
  virtual int32_t GetNumFits() const = 0;
  // Releases the large stored data of every fit and keeps its results.
  virtual void release_StorageDataInfo() = 0;
};
