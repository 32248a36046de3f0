#pragma once
// OneDimensionSize: the size record of OneDimensionArray<T>: one signed 32-bit
// dimension, never negative (a negative value is stored as 0). The model code
// reads Dimension1 directly; write it only through the constructor or
// operator= so it stays non-negative.
// Thread safety: a plain value; one thread at a time.

#include <cstdint>

class OneDimensionSize {
 public:
  OneDimensionSize() = default;
  // The larger of 0 and the value. Implicit, so a count can be passed where
  // a size record is asked for (_allocate_Storage_To_Pointer(n)).
  OneDimensionSize(int32_t Initial_Dimension_Size1);  // NOLINT(google-explicit-constructor)

  OneDimensionSize& operator=(const OneDimensionSize& b) = default;
  OneDimensionSize& operator=(int32_t i);
  bool operator==(const OneDimensionSize& b) const { return Dimension1 == b.Dimension1; }

  void _initToDefault() { Dimension1 = 0; }
  // True when the dimension is below 1, that is 0.
  bool CheckZeroDim() const { return Dimension1 < 1; }
  // The dimension, whatever the number asked for.
  int32_t GetDimension(int32_t iDimension) const;
  // Sends the record to the debug sink (core/KnDebugSink.h).
  void Print() const;

  int32_t Dimension1 = 0;  // number of elements, >= 0
};
