#pragma once
// Search problems for the tests and benchmarks of the trendknot search: one
// group with x = 1..n shifted, the grid of the distinct x values with e
// points kept from each end and next(i) = i + b + 1, responses with a true
// trendknot plus seeded noise, and diagonal or AR(1) weights.

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/actions/ForAllTrendKNAction.h"
#include "engine/actions/BestLocationSearchKernel.h"
#include "stats/RandomZeroToOne.h"

namespace tktest {

struct SearchProblem {
  int32_t n = 0, R = 0, p = 2, G = 0, k = 0;
  bool jump = false;
  std::vector<double> x;      // n
  std::vector<double> grid;   // G
  std::vector<double> next;   // G, 1-based
  std::vector<double> X;      // n x nc
  std::vector<double> W;      // n x n
  std::vector<double> Y;      // R x n, response r at r * n
  std::vector<double> G0;     // nc x nc
  std::vector<double> C;      // nc x R
  std::vector<double> q;      // R
  int32_t nc() const { return p + G + (jump ? 1 : 0); }
  BestLocationSearchInput Input(KnProgressInterface* progress = nullptr) const {
    BestLocationSearchInput in;
    in.lNumObs = n;
    in.lNumResponses = R;
    in.lNumFixed = p;
    in.lNumGrid = G;
    in.bJump = jump;
    in.lKNNum = k;
    in.pX = X.data();
    in.pXtWX = G0.data();
    in.pXtWY = C.data();
    in.pYtWY = q.data();
    in.pY0 = Y.data();
    in.pW = W.data();
    in.pNext = next.data();
    in.pProgress = progress;
    return in;
  }
};

// Fills G0, C, q from X, W and Y.
inline void FinishCrossProducts(SearchProblem& s);

// Fills X, G0, C, q from x, grid, W and Y.
inline void FinishProblem(SearchProblem& s) {
  const int32_t n = s.n, nc = s.nc();
  s.X.assign(static_cast<size_t>(n) * nc, 0.0);
  const double jumpPoint = s.x[n / 2];
  for (int32_t t = 0; t < n; ++t) {
    double* row = &s.X[static_cast<size_t>(t) * nc];
    row[0] = 1.0;
    if (s.p > 1) row[1] = s.x[t];
    for (int32_t g = 0; g < s.G; ++g) row[s.p + g] = s.x[t] > s.grid[g] ? s.x[t] - s.grid[g] : 0.0;
    if (s.jump) row[nc - 1] = s.x[t] >= jumpPoint ? 1.0 : 0.0;
  }
  FinishCrossProducts(s);
}

inline void FinishCrossProducts(SearchProblem& s) {
  const int32_t n = s.n, nc = s.nc();
  std::vector<double> WX(static_cast<size_t>(n) * nc, 0.0);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t c = 0; c < nc; ++c) {
      double v = 0.0;
      for (int32_t j = 0; j < n; ++j) v += s.W[static_cast<size_t>(i) * n + j] * s.X[static_cast<size_t>(j) * nc + c];
      WX[static_cast<size_t>(i) * nc + c] = v;
    }
  s.G0.assign(static_cast<size_t>(nc) * nc, 0.0);
  for (int32_t a = 0; a < nc; ++a)
    for (int32_t b = 0; b < nc; ++b) {
      double v = 0.0;
      for (int32_t i = 0; i < n; ++i) v += s.X[static_cast<size_t>(i) * nc + a] * WX[static_cast<size_t>(i) * nc + b];
      s.G0[static_cast<size_t>(a) * nc + b] = v;
    }
  s.C.assign(static_cast<size_t>(nc) * s.R, 0.0);
  s.q.assign(static_cast<size_t>(s.R), 0.0);
  for (int32_t r = 0; r < s.R; ++r) {
    const double* y = &s.Y[static_cast<size_t>(r) * n];
    for (int32_t a = 0; a < nc; ++a) {
      double v = 0.0;
      for (int32_t i = 0; i < n; ++i) v += WX[static_cast<size_t>(i) * nc + a] * y[i];
      s.C[static_cast<size_t>(a) * s.R + r] = v;
    }
    double v = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      double w = 0.0;
      for (int32_t j = 0; j < n; ++j) w += s.W[static_cast<size_t>(i) * n + j] * y[j];
      v += y[i] * w;
    }
    s.q[r] = v;
  }
}

// n observations at x = 1..n (minus the centre), e grid points left out at
// each end, next(i) = i + b + 1, R responses, k trendknots; dense AR(1)
// weights with phi when autoCorr, else diagonal weights in [0.5, 2).
inline SearchProblem MakeProblem(int32_t n, int32_t e, int32_t b, int32_t R, int32_t k, bool autoCorr, bool jump,
                                 uint32_t seed, double phi = 0.4) {
  SearchProblem s;
  s.n = n;
  s.R = R;
  s.k = k;
  s.jump = jump;
  ClassesRandomFuns::RandomZeroToOne rng;
  rng.setSeed(seed);
  const double centre = (n + 1) / 2.0;
  for (int32_t i = 1; i <= n; ++i) s.x.push_back(i - centre);
  for (int32_t i = e + 1; i <= n - e; ++i) s.grid.push_back(s.x[i - 1]);
  s.G = static_cast<int32_t>(s.grid.size());
  for (int32_t g = 1; g <= s.G; ++g) s.next.push_back(g + b + 1);
  kn::ColumnVector v(n);
  for (int32_t i = 1; i <= n; ++i) v(i) = autoCorr ? 0.01 : 0.005 + 0.015 * rng.getRandom();
  kn::Matrix sw, sv, W, V;
  ForAllTrendKNAction::getSqrtWSqrtVW(sw, sv, W, V, v, phi, autoCorr ? 1 : 0);
  s.W.assign(W.data(), W.data() + static_cast<size_t>(n) * n);
  // Response 0: level 0.5, slope 0.02, a change of -0.05 at the middle, noise sd 0.1;
  // the others: the same trend with fresh noise.
  const double knot = s.x[n / 2];
  s.Y.assign(static_cast<size_t>(R) * n, 0.0);
  for (int32_t r = 0; r < R; ++r)
    for (int32_t i = 0; i < n; ++i) {
      const double u1 = rng.getRandom(), u2 = rng.getRandom();
      const double z = std::sqrt(-2.0 * std::log(1.0 - u1)) * std::cos(6.283185307179586 * u2);
      const double trend = 0.5 + 0.02 * s.x[i] - 0.05 * (s.x[i] > knot ? s.x[i] - knot : 0.0);
      s.Y[static_cast<size_t>(r) * n + i] = trend + 0.1 * z;
    }
  FinishProblem(s);
  return s;
}

}  // namespace tktest
