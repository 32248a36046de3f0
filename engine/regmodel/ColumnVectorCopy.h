#pragma once
// Copies of column vectors of any matrix type with 1-based Nrows()/(i)
// access into the engine's kn::ColumnVector, so the engine reads the data
// records whatever vector type they hold.

#include <cstdint>

#include "core/KnMatrix.h"
#include "core/OneDimensionArray.h"

template <class V>
kn::ColumnVector toKnColumnVector(const V& v) {
  const int32_t n = v.Nrows();
  kn::ColumnVector out(n);
  double* o = out.data();
  for (int32_t i = 1; i <= n; ++i) o[i - 1] = v(i);
  return out;
}

template <class V>
OneDimensionArray<kn::ColumnVector> toKnColumnVectors(const OneDimensionArray<V>& a) {
  OneDimensionArray<kn::ColumnVector> out(a.Size.Dimension1);
  for (int32_t g = 0; g < a.Size.Dimension1; ++g) out[g] = toKnColumnVector(a[g]);
  return out;
}
