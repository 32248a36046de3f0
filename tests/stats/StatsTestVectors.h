// Builders shared by the stats tests: a ColumnVector from a list of values
// and the values of a ColumnVector, both in row order.
#pragma once

#include <vector>

#include "core/KnNewmat.h"

namespace statstest {

inline NEWMAT::ColumnVector cv(const std::vector<double>& v) {
  NEWMAT::ColumnVector x(static_cast<int>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) x(static_cast<int>(i) + 1) = v[i];
  return x;
}

inline std::vector<double> values(const NEWMAT::ColumnVector& x) {
  std::vector<double> v;
  for (int i = 1; i <= x.Nrows(); ++i) v.push_back(x(i));
  return v;
}

}  // namespace statstest
