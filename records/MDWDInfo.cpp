#include "records/MDWDInfo.h"

#include "core/KnException.h"

MDWDInfo::MDWDInfo() { _initToDefault(); }

MDWDInfo::MDWDInfo(const MDWDInfo& other) { *this = other; }

MDWDInfo::~MDWDInfo() { _release_AllocatedStorage(); }

MDWDInfo& MDWDInfo::operator=(const MDWDInfo& other) {
  try {
    if (this == &other) return *this;
    cvEta = other.cvEta;
    mMDWD1 = other.mMDWD1;
    mMDWD2 = other.mMDWD2;
    mEtaNumClusters = other.mEtaNumClusters;
    mEtaNumClustersCopy = other.mEtaNumClustersCopy;
    capcapcapClusters = other.capcapcapClusters;
    return *this;
  } catch (KnException& e) {
    e.AddCallpath("MDWDInfo::operator=()", nullptr);
    throw;
  }
}

void MDWDInfo::_initToDefault() {
  try {
    cvEta.ReSize(1);
    cvEta = 0.0;
  } catch (KnException& e) {
    e.AddCallpath("MDWDInfo::_initToDefault()", nullptr);
    throw;
  }
}

void MDWDInfo::_delete_Pointer() {
  cvEta.CleanUp();
  mMDWD1.CleanUp();
  mMDWD2.CleanUp();
  mEtaNumClusters.CleanUp();
  mEtaNumClustersCopy.CleanUp();
  capcapcapClusters._release_AllocatedStorage();
}

void MDWDInfo::_release_AllocatedStorage() { _delete_Pointer(); }
