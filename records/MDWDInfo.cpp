/*
 * Manages the life cycle of a record of matrices and nested arrays: construction sets up the eta
 * column, assignment copies member by member, and release empties everything.
 */
#include "records/MDWDInfo.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"

MDWDInfo::MDWDInfo() { _initToDefault(); }

MDWDInfo::MDWDInfo(const MDWDInfo& other) { *this = other; }

MDWDInfo::~MDWDInfo() { _release_AllocatedStorage(); }

MDWDInfo& MDWDInfo::operator=(const MDWDInfo& other) {
  return KnWithCallpath("MDWDInfo::operator=()", nullptr, [&]() -> MDWDInfo& {
    if (this == &other) return *this;
    cvEta = other.cvEta;
    mMDWD1 = other.mMDWD1;
    mMDWD2 = other.mMDWD2;
    mEtaNumClusters = other.mEtaNumClusters;
    mEtaNumClustersCopy = other.mEtaNumClustersCopy;
    capcapcapClusters = other.capcapcapClusters;
    return *this;
  });
}

void MDWDInfo::_initToDefault() {
  KnWithCallpath("MDWDInfo::_initToDefault()", nullptr, [&] {
    cvEta.ReSize(1);
    cvEta = 0.0;
  });
}

void MDWDInfo::_delete_Pointer() {
  // This leaves the eta column with no elements, unlike a newly constructed record, which has one;
  // _initToDefault brings that element back.
  cvEta.CleanUp();
  mMDWD1.CleanUp();
  mMDWD2.CleanUp();
  mEtaNumClusters.CleanUp();
  mEtaNumClustersCopy.CleanUp();
  capcapcapClusters._release_AllocatedStorage();
}

void MDWDInfo::_release_AllocatedStorage() { _delete_Pointer(); }
