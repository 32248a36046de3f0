/*
 * Handles the lifetime of a clustering result: empty start, deep copy, reset and release. The two
 * scalars are set by _initToDefault and the storage is freed by _delete_Pointer, so only the two
 * together, as in the assignment from int, return a used record to its initial state.
 */
#include "engine/clustering/MultipleGroupCluestering_ModelOutput.h"

#include "core/KnCallpath.h"

MultipleGroupCluestering_ModelOutput::MultipleGroupCluestering_ModelOutput() { _initToDefault(); }

MultipleGroupCluestering_ModelOutput::MultipleGroupCluestering_ModelOutput(
    const MultipleGroupCluestering_ModelOutput& other) {
  _initToDefault();
  *this = other;
}

MultipleGroupCluestering_ModelOutput::~MultipleGroupCluestering_ModelOutput() { _delete_Pointer(); }

MultipleGroupCluestering_ModelOutput& MultipleGroupCluestering_ModelOutput::operator=(
    const MultipleGroupCluestering_ModelOutput& other) {
  return KnWithCallpath("MultipleGroupCluestering_ModelOutput::operator=()", "MultipleGroupCluestering_ModelOutput",
                        [&]() -> MultipleGroupCluestering_ModelOutput& {
                          // Self-assignment leaves before any member is touched. As the copy
                          // constructor also relies on this list, a new member has to be added to
                          // it.
                          if (this == &other) return *this;
                          capBestPartitions = other.capBestPartitions;
                          lBestNumClusters = other.lBestNumClusters;
                          cvBIC = other.cvBIC;
                          capPermutationResults = other.capPermutationResults;
                          bExactFit = other.bExactFit;
                          capAllClusterFits = other.capAllClusterFits;
                          cMDWDInfo = other.cMDWDInfo;
                          cRandomZeroToOne = other.cRandomZeroToOne;
                          cTrendKNActionData = other.cTrendKNActionData;
                          return *this;
                        });
}

MultipleGroupCluestering_ModelOutput& MultipleGroupCluestering_ModelOutput::operator=(int /*value*/) {
  _delete_Pointer();
  _initToDefault();
  return *this;
}

void MultipleGroupCluestering_ModelOutput::_initToDefault() {
  lBestNumClusters = 0;
  bExactFit = false;
}

// Does not touch lBestNumClusters or bExactFit, so after a release the record can still name a
// cluster number whose partitions are gone. Assign an int to reset both parts.
void MultipleGroupCluestering_ModelOutput::_delete_Pointer() {
  capBestPartitions._release_AllocatedStorage();
  cvBIC.CleanUp();
  capPermutationResults._release_AllocatedStorage();
  capAllClusterFits._release_AllocatedStorage();
  cMDWDInfo._delete_Pointer();
  cRandomZeroToOne._delete_Pointer();
  cTrendKNActionData._delete_Pointer();
}

void MultipleGroupCluestering_ModelOutput::_release_AllocatedStorage() { _delete_Pointer(); }
