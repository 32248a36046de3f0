#pragma once
// TwoDimensionSize: the size record of TwoDimensionArray<T>: a first (rows)
// and a second (elements per row) signed 32-bit dimension, never negative.
// The model code reads Dimension1 and Dimension2 directly; set them through
// the constructors or operator= so they stay non-negative.
// Thread safety: a plain value; one thread at a time.

#include <cstdint>

class TwoDimensionSize {
 public:
  TwoDimensionSize() = default;
  // Each dimension the larger of 0 and its value.
  TwoDimensionSize(int32_t Initial_Dimension1, int32_t Initial_Dimension2);

  TwoDimensionSize& operator=(const TwoDimensionSize& b) = default;
  // Sets both dimensions to the larger of 0 and i.
  TwoDimensionSize& operator=(int32_t i);
  bool operator==(const TwoDimensionSize& b) const {
    return Dimension1 == b.Dimension1 && Dimension2 == b.Dimension2;
  }

  void _initToDefault() { Dimension1 = Dimension2 = 0; }
  // True when the product of the dimensions is below 1, that is when either
  // is 0 (tested per dimension, so large sizes cannot overflow the product).
  bool CheckZeroDim() const { return Dimension1 < 1 || Dimension2 < 1; }
  // 2 gives the second dimension; 1 and every other number the first.
  int32_t GetDimension(int32_t iDimension) const { return iDimension == 2 ? Dimension2 : Dimension1; }
  // Sends the record to the debug sink (core/KnDebugSink.h).
  void Print() const;

  int32_t Dimension1 = 0;  // rows, >= 0
  int32_t Dimension2 = 0;  // elements per row, >= 0
};
