#pragma once
// Partition_unordered: the state of the enumeration of the unordered
// partitions of the groups 1..q into M clusters, one slot per cluster
// position 0..M-1. Cluster i always holds the smallest group not used by
// clusters 0..i-1 plus a subset of the other remaining groups; the last
// cluster takes every group left.
// Record protocol of the model records (see core/OneDimensionArray.h).
//
// Ownership: owns every member. Thread safety: one thread at a time.

#include <cstdint>

#include "core/OneDimensionArray.h"

class Partition_unordered {
 public:
  Partition_unordered();
  Partition_unordered(const Partition_unordered& other);
  ~Partition_unordered();

  // Deep copy of every member; r = r keeps r.
  Partition_unordered& operator=(const Partition_unordered& other);
  // Ignores the value: releases everything.
  Partition_unordered& operator=(int value);

  // Frees nothing; the record has no scalar fields.
  void _initToDefault();
  // Frees the four arrays; leaves them empty.
  void _delete_Pointer();
  void _release_AllocatedStorage();

  // Slot i: the groups not used by clusters 0..i-1, ascending.
  OneDimensionArray<OneDimensionArray<int32_t>> capcapRemaining;
  // Slot i: the chosen positions (1-based) among slot i's remaining groups
  // after the first; empty for the first choice.
  OneDimensionArray<OneDimensionArray<int32_t>> capcapSubsetPositions;
  // Slot i: cluster i of the current partition, ascending.
  OneDimensionArray<OneDimensionArray<int32_t>> capcapClusters;
  // Slot i: true once the choices of slot i are used up.
  OneDimensionArray<bool> cabExhausted;
};
