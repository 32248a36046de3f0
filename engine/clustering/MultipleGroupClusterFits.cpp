/*
 * Copies, releases and looks up the per-cluster fits that a partition holds through its base-class
 * pointer, with Of turning that pointer back into the concrete type.
 */
#include "engine/clustering/MultipleGroupClusterFits.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "records/PartitionInfo.h"

std::unique_ptr<ClusterFitsHolder> MultipleGroupClusterFits::Clone() const {
  return std::make_unique<MultipleGroupClusterFits>(capFits);
}

void MultipleGroupClusterFits::release_StorageDataInfo() {
  KnWithCallpath("release_StorageDataInfo()", "MultipleGroupClusterFits", [&] {
    for (int32_t i = 0; i < capFits.Size.Dimension1; ++i) capFits[i].release_StorageDataInfo();
  });
}

const MultipleGroupClusterFits& MultipleGroupClusterFits::Of(const PartitionInfo& partition) {
  // The cast gives null both for an empty pClusterFits and for a holder of another class, so one
  // test covers both cases.
  const auto* fits = dynamic_cast<const MultipleGroupClusterFits*>(partition.pClusterFits.get());
  if (fits == nullptr)
    KnException::Generate("The partition holds no fits of its clusters.", "MultipleGroupClusterFits");
  return *fits;
}
