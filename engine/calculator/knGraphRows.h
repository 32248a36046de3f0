#pragma once
// The graph matrix of a fitted model from its rows collected flat, four
// values a row (x, observed, fitted, standard error), in row order.

#include <cstdint>
#include <vector>

#include "core/KnMatrix.h"

inline kn::Matrix knGraphMatrixFromRows(const std::vector<double>& rows) {
  const int32_t nRows = static_cast<int32_t>(rows.size() / 4);
  kn::Matrix g(nRows, 4);
  for (int32_t r = 0; r < nRows; ++r)
    for (int32_t c = 0; c < 4; ++c) g.element(r, c) = rows[static_cast<size_t>(r) * 4 + c];
  return g;
}
