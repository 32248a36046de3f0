#pragma once
// The placements of the calculator's grid and the plain least-squares SSE of
// each, the oracle of the lower-bound tests.

#include <Eigen/QR>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tk_test {

// A grid as the calculator lays it: nMid points between consecutive x from
// x_nEnd to x_(n-nEnd), x_nEnd itself left out; a trendknot in
// [x_i, x_(i+1)) forces the next one past x_(i+nBetween).
struct Grid {
  std::vector<double> tau;
  std::vector<int32_t> next;
};

inline Grid MakeGrid(const std::vector<double>& x, int nEnd, int nBetween, int nMid) {
  Grid g;
  const int n = static_cast<int>(x.size());
  const int q = nMid + 1;
  for (int i = nEnd; i <= n - nEnd; ++i) {
    const double xi = x[i - 1];
    const double step = (x[i] - xi) / q;
    for (int j = 0; j <= nMid; ++j) {
      if (i == nEnd && j == 0) continue;
      g.tau.push_back(xi + j * step);
      g.next.push_back(q * (i - nEnd + nBetween) + 1);
    }
  }
  return g;
}

// SSE of the continuous hinge fit with trendknots at the given values, by
// column-pivoted QR of the weighted design on x and y centred by their
// weighted means (the plain solve; the constant absorbs the shifts).
inline double HingeSSE(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& w,
                       const std::vector<double>& knots) {
  const int n = static_cast<int>(x.size());
  const int p = 2 + static_cast<int>(knots.size());
  double sw = 0.0, sx = 0.0, sy = 0.0;
  for (int i = 0; i < n; ++i) {
    sw += w[i];
    sx += w[i] * x[i];
    sy += w[i] * y[i];
  }
  const double mx = sw > 0.0 ? sx / sw : 0.0, my = sw > 0.0 ? sy / sw : 0.0;
  Eigen::MatrixXd X(n, p);
  Eigen::VectorXd Y(n);
  for (int i = 0; i < n; ++i) {
    const double s = std::sqrt(w[i]);
    X(i, 0) = s;
    X(i, 1) = s * (x[i] - mx);
    for (size_t j = 0; j < knots.size(); ++j) X(i, 2 + j) = s * std::max(0.0, x[i] - knots[j]);
    Y(i) = s * (y[i] - my);
  }
  const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(X);
  const Eigen::VectorXd r = Y - X * qr.solve(Y);
  return r.squaredNorm();
}

struct Case {
  std::string name;
  std::vector<double> x, y, w;
  int nMid = 0;
};

// Every placement of k trendknots (1-based grid indices) the calculator's
// enumeration visits.
inline void ForPlacements(const Grid& grid, int k, const std::function<void(const std::vector<int32_t>&)>& f) {
  const int G = static_cast<int>(grid.tau.size());
  std::vector<int32_t> t(static_cast<size_t>(k));
  std::function<void(int, int)> rec = [&](int level, int from) {
    if (level == k) {
      f(t);
      return;
    }
    for (int g = from; g <= G; ++g) {
      t[level] = g;
      rec(level + 1, grid.next[g - 1]);
    }
  };
  rec(0, 1);
}

// Small cohorts that stress the bounds: noise, weights, offsets, exact fits,
// ties and repeated years.
inline std::vector<Case> BoundCases() {
  std::vector<Case> cases;
  std::mt19937_64 rng(51);
  std::normal_distribution<double> noise(0.0, 1.0);
  auto years = [](int n, double from) {
    std::vector<double> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) x[i] = from + i;
    return x;
  };
  {
    Case c{"noisy trend with two changes", years(14, 1990), {}, {}, 0};
    for (int i = 0; i < 14; ++i) c.y.push_back(10 + 0.5 * i - 1.5 * std::max(0, i - 5) + 2.0 * std::max(0, i - 9) + noise(rng));
    c.w.assign(14, 1.0);
    cases.push_back(c);
  }
  {
    Case c{"weighted, zero weights, grid between years", years(14, 2000), {}, {}, 1};
    for (int i = 0; i < 14; ++i) {
      c.y.push_back(std::exp(0.03 * i) + 0.2 * noise(rng));
      c.w.push_back(i % 5 == 3 ? 0.0 : 0.5 + (i % 3));
    }
    cases.push_back(c);
  }
  {
    Case c{"rates near 1e6 with tiny noise", years(16, 1975), {}, {}, 0};
    for (int i = 0; i < 16; ++i) c.y.push_back(1e6 + 300.0 * i - 500.0 * std::max(0, i - 7) + 1e-3 * noise(rng));
    c.w.assign(16, 1.0);
    cases.push_back(c);
  }
  {
    Case c{"exact piecewise-linear fit", years(14, 1), {}, {}, 0};
    for (int i = 0; i < 14; ++i) c.y.push_back(3.0 - 2.0 * i + 4.0 * std::max(0, i - 6));
    c.w.assign(14, 1.0);
    cases.push_back(c);
  }
  {
    Case c{"flat data with ties", years(14, 1), {}, {}, 0};
    for (int i = 0; i < 14; ++i) c.y.push_back(i % 4 == 0 ? 5.0 : 4.0);
    c.w.assign(14, 1.0);
    cases.push_back(c);
  }
  {
    // Repeated x: two observations a year.
    Case c{"repeated years", {}, {}, {}, 0};
    for (int i = 0; i < 14; ++i) {
      c.x.push_back(1990 + i / 2);
      c.y.push_back(0.1 * i * i + noise(rng));
      c.w.push_back(1.0);
    }
    cases.push_back(c);
  }
  return cases;
}

}  // namespace tk_test
