/*
 * Manages the life cycle of a partition record, whose cluster fits sit behind an abstract holder.
 * Copying goes through assignment, and a reset is a release followed by the default criterion.
 */
#include "records/PartitionInfo.h"

#include <limits>

#include "core/KnCallpath.h"
#include "core/KnException.h"

PartitionInfo::PartitionInfo() { _initToDefault(); }

PartitionInfo::PartitionInfo(const PartitionInfo& other) : dQ(std::numeric_limits<double>::infinity()) {
  *this = other;
}

PartitionInfo::~PartitionInfo() { _release_AllocatedStorage(); }

PartitionInfo& PartitionInfo::operator=(const PartitionInfo& other) {
  return KnWithCallpath("PartitionInfo::operator=()", nullptr, [&]() -> PartitionInfo& {
    if (this == &other) return *this;
    capcapClusters = other.capcapClusters;
    // Cloning gives each partition its own holder, so releasing stored data in one leaves the
    // other's fits intact; a null holder stays null.
    pClusterFits = other.pClusterFits ? other.pClusterFits->Clone() : nullptr;
    cvClusterRSS = other.cvClusterRSS;
    dQ = other.dQ;
    return *this;
  });
}

PartitionInfo& PartitionInfo::operator=(int /*value*/) {
  set_ALLData_Default();
  return *this;
}

void PartitionInfo::_initToDefault() { dQ = std::numeric_limits<double>::infinity(); }

// dQ keeps its old value here, which is why set_ALLData_Default calls _initToDefault afterwards.
void PartitionInfo::_delete_Pointer() {
  capcapClusters._release_AllocatedStorage();
  pClusterFits.reset();
  cvClusterRSS.CleanUp();
}

void PartitionInfo::_release_AllocatedStorage() { _delete_Pointer(); }

void PartitionInfo::set_ALLData_Default() {
  _release_AllocatedStorage();
  _initToDefault();
}

void PartitionInfo::release_StorageDataInfo() {
  KnWithCallpath("PartitionInfo::release_StorageDataInfo()", nullptr, [&] {
    if (pClusterFits) pClusterFits->release_StorageDataInfo();
  });
}
