#pragma once
// MultipleGroupClusterFits: the fits of the clusters of one partition, one
// MultipleGroupKNResults per cluster in partition order (the pooled
// model-selection fit of the cluster's data in slot 0 of each). The concrete
// ClusterFitsHolder of a PartitionInfo.
//
// Ownership: owns its fits; Clone is a deep copy.
// Thread safety: one thread at a time; concurrent const use is safe.

#include <cstdint>
#include <memory>

#include "core/OneDimensionArray.h"
#include "engine/actions/MultipleGroupKNResults.h"
#include "records/ClusterFitsHolder.h"

class PartitionInfo;

class MultipleGroupClusterFits : public ClusterFitsHolder {
 public:
  MultipleGroupClusterFits() = default;
  explicit MultipleGroupClusterFits(const OneDimensionArray<MultipleGroupKNResults>& fits) : capFits(fits) {}

  std::unique_ptr<ClusterFitsHolder> Clone() const override;
  int32_t GetNumFits() const override { return capFits.Size.Dimension1; }
  void release_StorageDataInfo() override;

  // The fits held by a partition; a KnException when it holds none or holds
  // fits of another kind.
  static const MultipleGroupClusterFits& Of(const PartitionInfo& partition);

  OneDimensionArray<MultipleGroupKNResults> capFits;  // element i: the fit of cluster i
};
