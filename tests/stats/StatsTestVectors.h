// Builders shared by the stats tests: a ColumnVector from a list of values
// and the values of a ColumnVector, both in row order, and the text of a
// raised KnException.
#pragma once

#include <string>
#include <vector>

#include "core/KnException.h"
#include "core/KnMatrix.h"

namespace statstest {

inline kn::ColumnVector cv(const std::vector<double>& v) {
  kn::ColumnVector x(static_cast<int>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) x(static_cast<int>(i) + 1) = v[i];
  return x;
}

inline std::vector<double> values(const kn::ColumnVector& x) {
  std::vector<double> v;
  for (int i = 1; i <= x.Nrows(); ++i) v.push_back(x(i));
  return v;
}

// The message of the KnException f raises ("" when it raises none).
template <class F>
std::string errorText(F&& f) {
  try {
    f();
  } catch (const KnException& e) {
    return e.GetErrorMessage();
  }
  return "";
}

}  // namespace statstest
