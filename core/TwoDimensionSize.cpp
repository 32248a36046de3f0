/*
 * Holds each dimension at 0 or above on construction and on assignment from a number, which
 * CheckZeroDim and the row allocation of TwoDimensionArray rely on.
 */
#include "core/TwoDimensionSize.h"

#include <algorithm>
#include <string>

#include "core/KnDebugSink.h"

TwoDimensionSize::TwoDimensionSize(int32_t Initial_Dimension1, int32_t Initial_Dimension2)
    : Dimension1(std::max<int32_t>(0, Initial_Dimension1)),
      Dimension2(std::max<int32_t>(0, Initial_Dimension2)) {}

TwoDimensionSize& TwoDimensionSize::operator=(int32_t i) {
  Dimension1 = Dimension2 = std::max<int32_t>(0, i);
  return *this;
}

void TwoDimensionSize::Print() const {
  // Tested first so that no text is built while the sink is off.
  if (!KnDebugSinkEnabled()) return;
  KnDebugSinkWrite("\nThis is a TwoDimensionSize object:\nThe first dimension is : " + std::to_string(Dimension1) +
                   "\nThe Second dimension is : " + std::to_string(Dimension2) + "\n");
}
