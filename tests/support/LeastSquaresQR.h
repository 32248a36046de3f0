#pragma once
// The reference of the searches' sums of squares: weighted least squares by
// Householder QR, written plainly and independent of the engine's
// cross-product solves, and two data sets on which cross products of the raw
// data lose most of their digits.

#include <algorithm>
#include <cmath>
#include <vector>

#include "stats/RandomZeroToOne.h"

namespace tktest {

// min_b sum_i w_i (y_i - x_i'b)^2 for the n x p design X (row-major, full
// column rank): Householder QR of sqrt(W) X applied to sqrt(W) y; the SSE is
// the sum of squares of the rotated response below row p, so it is formed
// from residual-sized numbers only.
inline double WeightedSSEByQR(std::vector<double> X, int n, int p, const std::vector<double>& y,
                              const std::vector<double>& w) {
  std::vector<double> b(n);
  for (int i = 0; i < n; ++i) {
    const double s = std::sqrt(w[i]);
    b[i] = s * y[i];
    for (int j = 0; j < p; ++j) X[i * p + j] *= s;
  }
  std::vector<double> v(n);
  for (int j = 0; j < p; ++j) {
    double norm = 0.0;
    for (int i = j; i < n; ++i) norm += X[i * p + j] * X[i * p + j];
    norm = std::sqrt(norm);
    const double alpha = X[j * p + j] > 0.0 ? -norm : norm;
    // v = a - alpha e_1; H = I - 2 v v' / v'v maps a to alpha e_1.
    double vv = 0.0;
    for (int i = j; i < n; ++i) {
      v[i] = X[i * p + j] - (i == j ? alpha : 0.0);
      vv += v[i] * v[i];
    }
    if (vv == 0.0) continue;
    for (int c = j; c < p; ++c) {
      double d = 0.0;
      for (int i = j; i < n; ++i) d += v[i] * X[i * p + c];
      const double f = 2.0 * d / vv;
      for (int i = j; i < n; ++i) X[i * p + c] -= f * v[i];
    }
    double d = 0.0;
    for (int i = j; i < n; ++i) d += v[i] * b[i];
    const double f = 2.0 * d / vv;
    for (int i = j; i < n; ++i) b[i] -= f * v[i];
  }
  double sse = 0.0;
  for (int i = p; i < n; ++i) sse += b[i] * b[i];
  return sse;
}

// The hinge design of the searches: columns 1, x, max(x - tau_j, 0).
inline std::vector<double> HingeDesign(const std::vector<double>& x, const std::vector<double>& knots) {
  const int n = static_cast<int>(x.size());
  const int p = 2 + static_cast<int>(knots.size());
  std::vector<double> X(static_cast<size_t>(n) * p);
  for (int i = 0; i < n; ++i) {
    X[i * p] = 1.0;
    X[i * p + 1] = x[i];
    for (size_t j = 0; j < knots.size(); ++j) X[i * p + 2 + j] = std::max(x[i] - knots[j], 0.0);
  }
  return X;
}

// One cohort on the model scale: x (years), response y and weights w.
struct SmallErrorData {
  const char* name;
  std::vector<double> x, y, w;
};

// 30 years of rates near 75 with standard errors near 0.005 (weights
// (rate / se)^2 near 3e8 on the log scale), a bent trend and noise of the
// size of the standard errors: y = log(rate).
inline SmallErrorData LogRatesNear75() {
  ClassesRandomFuns::RandomZeroToOne rng;
  rng.setSeed(75);
  SmallErrorData d{"LogRatesNear75", {}, {}, {}};
  for (int i = 0; i < 30; ++i) {
    const double t = i;
    const double trend = 0.004 * t - 0.012 * std::max(t - 11.0, 0.0) + 0.009 * std::max(t - 21.0, 0.0);
    const double se = 0.0045 + 0.001 * rng.getRandom();
    const double rate = 75.0 * std::exp(trend) + 2.0 * se * (rng.getRandom() - 0.5);
    d.x.push_back(1990.0 + t);
    d.y.push_back(std::log(rate));
    d.w.push_back((rate / se) * (rate / se));
  }
  return d;
}

// 30 years on the linear scale with a very strong bent trend (y from 500 to
// about 2000) and errors near 0.05 (weights near 400).
inline SmallErrorData SteepLinear() {
  ClassesRandomFuns::RandomZeroToOne rng;
  rng.setSeed(2000);
  SmallErrorData d{"SteepLinear", {}, {}, {}};
  for (int i = 0; i < 30; ++i) {
    const double t = i;
    const double se = 0.04 + 0.02 * rng.getRandom();
    d.x.push_back(1990.0 + t);
    d.y.push_back(500.0 + 80.0 * t - 50.0 * std::max(t - 14.0, 0.0) - 45.0 * std::max(t - 22.0, 0.0) +
                  2.0 * se * (rng.getRandom() - 0.5));
    d.w.push_back(1.0 / (se * se));
  }
  return d;
}

}  // namespace tktest
