#include "records/PartitionInfo.h"

#include <limits>

#include "core/KnException.h"

PartitionInfo::PartitionInfo() { _initToDefault(); }

PartitionInfo::PartitionInfo(const PartitionInfo& other) : dQ(std::numeric_limits<double>::infinity()) {
  *this = other;
}

PartitionInfo::~PartitionInfo() { _release_AllocatedStorage(); }

PartitionInfo& PartitionInfo::operator=(const PartitionInfo& other) {
  try {
    if (this == &other) return *this;
    capcapClusters = other.capcapClusters;
    pClusterFits = other.pClusterFits ? other.pClusterFits->Clone() : nullptr;
    cvClusterRSS = other.cvClusterRSS;
    dQ = other.dQ;
    return *this;
  } catch (KnException& e) {
    e.AddCallpath("PartitionInfo::operator=()", nullptr);
    throw;
  }
}

PartitionInfo& PartitionInfo::operator=(int /*value*/) {
  set_ALLData_Default();
  return *this;
}

void PartitionInfo::_initToDefault() { dQ = std::numeric_limits<double>::infinity(); }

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
  try {
    if (pClusterFits) pClusterFits->release_StorageDataInfo();
  } catch (KnException& e) {
    e.AddCallpath("PartitionInfo::release_StorageDataInfo()", nullptr);
    throw;
  }
}
