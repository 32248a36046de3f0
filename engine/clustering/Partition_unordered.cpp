/*
 * Gives the enumeration state its copy, reset and release operations: the copy constructor goes
 * through operator=, while the destructor and assignment from an int both free the four arrays by
 * way of _release_AllocatedStorage and _delete_Pointer.
 */
#include "engine/clustering/Partition_unordered.h"

#include "core/KnCallpath.h"

Partition_unordered::Partition_unordered() { _initToDefault(); }

// The members are default-constructed before the body runs, so the assignment already has valid
// arrays to copy into.
Partition_unordered::Partition_unordered(const Partition_unordered& other) { *this = other; }

Partition_unordered::~Partition_unordered() { _release_AllocatedStorage(); }

Partition_unordered& Partition_unordered::operator=(const Partition_unordered& other) {
  return KnWithCallpath("Partition_unordered::operator=()", nullptr, [&]() -> Partition_unordered& {
    if (this == &other) return *this;
    capcapRemaining = other.capcapRemaining;
    capcapSubsetPositions = other.capcapSubsetPositions;
    capcapClusters = other.capcapClusters;
    cabExhausted = other.cabExhausted;
    return *this;
  });
}

Partition_unordered& Partition_unordered::operator=(int /*value*/) {
  _release_AllocatedStorage();
  _initToDefault();
  return *this;
}

void Partition_unordered::_initToDefault() {}

void Partition_unordered::_delete_Pointer() {
  capcapRemaining._release_AllocatedStorage();
  capcapSubsetPositions._release_AllocatedStorage();
  capcapClusters._release_AllocatedStorage();
  cabExhausted._release_AllocatedStorage();
}

void Partition_unordered::_release_AllocatedStorage() { _delete_Pointer(); }
