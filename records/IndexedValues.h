#pragma once
// IndexedValues: a value together with the position it came from, so that a
// sort by value can still report where each value stood. The sorting routines
// and the empirical quantiles of the statistical support, the grid
// preparation and the ordering of observations by x build arrays of them
// (OneDimensionArray<IndexedValues>).
//
// A plain value record: no storage of its own, copyable, safe for concurrent
// const use; one thread writes a record at a time.

#include <cstdint>

class IndexedValues {
 public:
  // A new record is (-1, 0.0).
  IndexedValues() = default;
  // Ignores its argument and also gives (-1, 0.0). Not explicit: the owned
  // arrays reset their elements by assigning the integer 0.
  IndexedValues(int32_t /*ignored*/) {}
  IndexedValues(const IndexedValues&) = default;
  IndexedValues& operator=(const IndexedValues&) = default;

  // Position of the value before sorting (0- or 1-based, as the caller
  // fills it); -1 when unset.
  int32_t lIndex = -1;
  // The value that is sorted on.
  double dValue = 0.0;
};
