#include "core/TwoDimensionSize.h"

#include <algorithm>
#include <iostream>

TwoDimensionSize::TwoDimensionSize(int32_t Initial_Dimension1, int32_t Initial_Dimension2)
    : Dimension1(std::max<int32_t>(0, Initial_Dimension1)),
      Dimension2(std::max<int32_t>(0, Initial_Dimension2)) {}

TwoDimensionSize& TwoDimensionSize::operator=(int32_t i) {
  Dimension1 = Dimension2 = std::max<int32_t>(0, i);
  return *this;
}

void TwoDimensionSize::Print() const {
  std::cout << "\nThis is a TwoDimensionSize object:\nThe first dimension is : " << Dimension1
            << "\nThe Second dimension is : " << Dimension2 << '\n';
}
