#pragma once
// The fitted line and the empirical-CDF error draws of the resampling, shared
// by the per-response generator (BaseKNRegModel::calc_dY_singleGXValues) and
// the compact resampling (BaseKNRegModel::resample_new_compact), so that both
// draw the same numbers in the same order.

#include <cmath>
#include <cstdint>

#include "core/KnMatrix.h"
#include "stats/RandomZeroToOne.h"

namespace resampled_errors {

// y = a + b x + sum_{k: x > tau_k} d_k (x - tau_k).
inline double FittedValue(const kn::ColumnVector& tau, const kn::ColumnVector& d, double b, double x, double a) {
  double y = a + b * x;
  for (int32_t k = 1; k <= tau.Nrows(); ++k)
    if (x > tau(k)) y += d(k) * (x - tau(k));
  return y;
}

// The support of the draws: the n_r residuals r (ascending) with one point
// added below and above: m -/+ D, D = 5.189 MAD, when that lies beyond the
// extreme residual, else the extreme residual -/+ (2 / n_r)(upper - lower
// quartile). n_r + 2 values.
kn::ColumnVector EmpiricalSupport(const kn::ColumnVector& r, double dUpperQuadra, double dLowerQuadra);

// One whitened error from the support V (V[0..nr+1], 0-based), uniforms
// taken from next(): u, pos = u (n_r + 1), j = floor(pos) + 1; variant 1
// interpolates between V(j) and V(j + 1) at a second uniform, the others at
// pos - j (in [-1, 0), back from V(j) along the step to V(j + 1)); the
// connected lines at pos - floor(pos).
template <class NextUniform>
inline double DrawEmpiricalCDF(NextUniform&& next, const double* V, int32_t nr, int32_t lEmpiricalQuantileMethod,
                               bool bConnected) {
  const double u = next();
  const double pos = u * (nr + 1);
  // pos lies in [0, n_r + 1): its truncation is its floor, exactly.
  const int32_t whole = static_cast<int32_t>(pos);
  const double f = whole;
  const int32_t j = whole + 1;
  double t;
  if (bConnected)
    t = pos - f;
  else if (lEmpiricalQuantileMethod == 1)
    t = next();
  else
    t = pos - j;
  return V[j - 1] + (V[j] - V[j - 1]) * t;
}

}  // namespace resampled_errors
