#pragma once
// Helpers shared by the source files of the fitting action's stand-alone
// procedures: the error rule of the action's operations and copies between
// the data record's vectors and the matrix layer's.
//
// Thread safety: stateless.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "core/KnException.h"
#include "core/KnMatrix.h"
#include "core/OneDimensionArray.h"

namespace tk_action_detail {

// A matrix error (a KnException of the matrix layer) gets the source
// "<className>::<function>()"; every other exception passes unchanged.
template <class F>
decltype(auto) RunConvertingMatrixErrors(const char* className, const char* function, F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (KnException& e) {
    if (e.GetSource() != nullptr && std::strcmp(e.GetSource(), "KnMatrix") == 0)
      e.SetSource((std::string(className) + "::" + function + "()").c_str());
    throw;
  }
}

template <class F>
decltype(auto) RunAction(const char* function, F&& f) {
  return RunConvertingMatrixErrors("ForAllTrendKNAction", function, std::forward<F>(f));
}

// A copy of any 1-based vector (Nrows, operator()) as a matrix-layer vector.
template <class V>
kn::ColumnVector ToKn(const V& v) {
  kn::ColumnVector out(v.Nrows());
  for (int32_t i = 1; i <= v.Nrows(); ++i) out(i) = v(i);
  return out;
}

template <class V>
OneDimensionArray<kn::ColumnVector> ToKnArray(const OneDimensionArray<V>& a) {
  OneDimensionArray<kn::ColumnVector> out(a.Size.Dimension1);
  for (int32_t g = 0; g < a.Size.Dimension1; ++g) out[g] = ToKn(a[g]);
  return out;
}

// The vectors of a one below the other.
inline kn::ColumnVector Stack(const OneDimensionArray<kn::ColumnVector>& a) {
  int32_t n = 0;
  for (int32_t g = 0; g < a.Size.Dimension1; ++g) n += a[g].Nrows();
  kn::ColumnVector out(n);
  int32_t r = 1;
  for (int32_t g = 0; g < a.Size.Dimension1; ++g)
    for (int32_t i = 1; i <= a[g].Nrows(); ++i) out(r++) = a[g](i);
  return out;
}

// y' M y for an n x n M (M diagonal when diagonal is true: only its
// diagonal is read).
inline double QuadraticForm(const kn::ColumnVector& y, const kn::Matrix& M, bool diagonal) {
  const int32_t n = y.Nrows();
  double s = 0.0;
  if (diagonal) {
    for (int32_t i = 1; i <= n; ++i) s += y(i) * M(i, i) * y(i);
    return s;
  }
  for (int32_t i = 1; i <= n; ++i) {
    double r = 0.0;
    for (int32_t j = 1; j <= n; ++j) r += M(i, j) * y(j);
    s += y(i) * r;
  }
  return s;
}

}  // namespace tk_action_detail
