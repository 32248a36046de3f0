/*
 * Keeps an element count that construction from a number and integer assignment both clamp at 0,
 * so -3 becomes 0.
 */
#include "core/OneDimensionSize.h"

#include <algorithm>
#include <string>

#include "core/KnDebugSink.h"

OneDimensionSize::OneDimensionSize(int32_t Initial_Dimension_Size1)
    : Dimension1(std::max<int32_t>(0, Initial_Dimension_Size1)) {}

OneDimensionSize& OneDimensionSize::operator=(int32_t i) {
  Dimension1 = std::max<int32_t>(0, i);
  return *this;
}

// The argument is ignored: the one dimension is the answer for every index.
int32_t OneDimensionSize::GetDimension(int32_t /*iDimension*/) const { return Dimension1; }

void OneDimensionSize::Print() const {
  if (!KnDebugSinkEnabled()) return;
  KnDebugSinkWrite("\nThis is an OneDimensionSize object:\nThe dimension is : " + std::to_string(Dimension1) + "\n");
}
