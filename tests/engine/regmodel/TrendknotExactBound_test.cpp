#include "engine/regmodel/TrendknotExactBound.h"

#include <gtest/gtest.h>

#include <Eigen/QR>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// A grid as the calculator lays it: nMid points between consecutive x from
// x_nEnd to x_(n-nEnd), x_nEnd itself left out; a trendknot in
// [x_i, x_(i+1)) forces the next one past x_(i+nBetween).
struct Grid {
  std::vector<double> tau;
  std::vector<int32_t> next;
};

Grid MakeGrid(const std::vector<double>& x, int nEnd, int nBetween, int nMid) {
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
// column-pivoted QR of the weighted design on centred x and y (the plain
// solve; the constant absorbs the shifts).
double HingeSSE(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& w,
                const std::vector<double>& knots) {
  const int n = static_cast<int>(x.size());
  const int p = 2 + static_cast<int>(knots.size());
  double sw = 0.0, sx = 0.0, sy = 0.0;
  for (int i = 0; i < n; ++i) {
    sw += w[i];
    sx += w[i] * x[i];
    sy += w[i] * y[i];
  }
  const double mx = sx / sw, my = sy / sw;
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

double CentredYWY(const std::vector<double>& y, const std::vector<double>& w) {
  double sw = 0.0, sy = 0.0, s = 0.0;
  for (size_t i = 0; i < y.size(); ++i) {
    sw += w[i];
    sy += w[i] * y[i];
  }
  for (size_t i = 0; i < y.size(); ++i) s += w[i] * (y[i] - sy / sw) * (y[i] - sy / sw);
  return s;
}

struct Case {
  std::string name;
  std::vector<double> x, y, w;
  int nMid = 0;
};

// Every placement of k trendknots (1-based grid indices) the calculator's
// enumeration visits.
void ForPlacements(const Grid& grid, int k, const std::function<void(const std::vector<int32_t>&)>& f) {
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

std::vector<double> Years(int n, double from) {
  std::vector<double> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) x[i] = from + i;
  return x;
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  std::mt19937_64 rng(51);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  {
    Case c{"noisy trend with two changes", Years(14, 1990), {}, {}, 0};
    for (int i = 0; i < 14; ++i) c.y.push_back(10 + 0.5 * i - 1.5 * std::max(0, i - 5) + 2.0 * std::max(0, i - 9) + noise(rng));
    c.w.assign(14, 1.0);
    cases.push_back(c);
  }
  {
    Case c{"weights 1e-4 to 1e4, two grid points between years", Years(12, 2000), {}, {}, 2};
    for (int i = 0; i < 12; ++i) {
      c.y.push_back(std::exp(0.03 * i) + 0.2 * noise(rng));
      c.w.push_back(std::pow(10.0, -4.0 + 8.0 * unit(rng)));
    }
    cases.push_back(c);
  }
  {
    Case c{"zero weights, a grid point between years", Years(13, 2000), {}, {}, 1};
    for (int i = 0; i < 13; ++i) {
      c.y.push_back(std::sin(0.5 * i) + 0.1 * noise(rng));
      c.w.push_back(i % 5 == 3 ? 0.0 : 0.5 + (i % 3));
    }
    cases.push_back(c);
  }
  {
    Case c{"rates near 1e6 with tiny noise", Years(16, 1975), {}, {}, 0};
    for (int i = 0; i < 16; ++i) c.y.push_back(1e6 + 300.0 * i - 500.0 * std::max(0, i - 7) + 1e-3 * noise(rng));
    c.w.assign(16, 1.0);
    cases.push_back(c);
  }
  {
    Case c{"exact piecewise-linear fit", Years(14, 1), {}, {}, 0};
    for (int i = 0; i < 14; ++i) c.y.push_back(3.0 - 2.0 * i + 4.0 * std::max(0, i - 6) - 3.0 * std::max(0, i - 10));
    c.w.assign(14, 1.0);
    cases.push_back(c);
  }
  {
    Case c{"flat data", Years(13, 1), std::vector<double>(13, 0.1), std::vector<double>(13, 1.0), 1};
    cases.push_back(c);
  }
  {
    Case c{"ties", Years(14, 1), {}, {}, 0};
    for (int i = 0; i < 14; ++i) c.y.push_back(i % 4 == 0 ? 5.0 : 4.0);
    c.w.assign(14, 1.0);
    cases.push_back(c);
  }
  return cases;
}

TrendknotExactBound::Design MakeDesign(const Case& c, const Grid& grid, int k) {
  TrendknotExactBound::Design d;
  d.lNumObs = static_cast<int32_t>(c.x.size());
  d.pX = c.x.data();
  d.pW = c.w.data();
  d.lNumGrid = static_cast<int32_t>(grid.tau.size());
  d.pGrid = grid.tau.data();
  d.pNext = grid.next.data();
  d.lNumKN = k;
  return d;
}

// The bound of a prefix (empty: the least over the first trendknot).
double PrefixBound(const TrendknotExactBound& b, const TrendknotExactBound::Response& r,
                   const std::vector<int32_t>& pre, int k) {
  if (pre.empty()) {
    double best = std::numeric_limits<double>::infinity();
    for (int32_t g = 1; g <= b.NumGrid(); ++g)
      best = std::min(best, b.Bound(r, b.Extend(r, TrendknotExactBound::Start(), 0, g), g, k - 1));
    return std::min(best, r.cut);
  }
  TrendknotExactBound::Quad p = TrendknotExactBound::Start();
  int32_t prev = 0;
  for (const int32_t g : pre) {
    p = b.Extend(r, p, prev, g);
    prev = g;
  }
  return b.Bound(r, p, prev, k - static_cast<int>(pre.size()));
}

// The least SSE of the completions of every prefix of every placement, by
// the plain solve of each placement.
std::map<std::vector<int32_t>, double> BestCompletions(const Case& c, const Grid& grid, int k) {
  std::map<std::vector<int32_t>, double> best;
  ForPlacements(grid, k, [&](const std::vector<int32_t>& t) {
    std::vector<double> knots;
    for (const int32_t g : t) knots.push_back(grid.tau[g - 1]);
    const double sse = HingeSSE(c.x, c.y, c.w, knots);
    for (int j = 0; j <= k; ++j) {
      auto [it, fresh] = best.emplace(std::vector<int32_t>(t.begin(), t.begin() + j), sse);
      if (!fresh) it->second = std::min(it->second, sse);
    }
  });
  return best;
}

// For every prefix of every placement of 1 to 4 trendknots, the bound is
// the least SSE of the completions (to 1e-9 of it plus rounding of the
// centred y'Wy), so never above it by more than the search's margin; with
// a cut, the least of that and the cut.
TEST(TrendknotExactBound, EqualsTheBestCompletionByBruteForce) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const double scale = CentredYWY(c.y, c.w);
    for (int k = 1; k <= 4; ++k) {
      SCOPED_TRACE("k " + std::to_string(k));
      const Grid grid = MakeGrid(c.x, 2, 2, c.nMid);
      TrendknotExactBound bound;
      ASSERT_TRUE(bound.SetDesign(MakeDesign(c, grid, k)));
      const auto best = BestCompletions(c, grid, k);
      ASSERT_FALSE(best.empty());
      // A cut at the median of the prefixes' values.
      std::vector<double> values;
      for (const auto& [pre, v] : best) values.push_back(v);
      std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
      for (const double cut : {std::numeric_limits<double>::infinity(), values[values.size() / 2]}) {
        TrendknotExactBound::Response r;
        ASSERT_TRUE(bound.Fill(c.y.data(), 1, r, cut));
        for (const auto& [pre, v] : best) {
          const double want = std::min(v, cut);
          const double lb = PrefixBound(bound, r, pre, k);
          EXPECT_NEAR(lb, want, 1e-9 * want + 1e-11 * scale) << "prefix of " << pre.size() << ", cut " << cut;
          EXPECT_FALSE(TrendknotLowerBound::Exceeds(lb, v, scale)) << "prefix of " << pre.size();
        }
      }
    }
  }
}

// Designs out of its reach give no bound, and a response with a NaN or an
// infinity none either.
TEST(TrendknotExactBound, RefusesWhatItDoesNotCover) {
  const std::vector<double> x = Years(10, 1), w(10, 1.0);
  const Grid grid = MakeGrid(x, 2, 2, 0);
  Case c{"", x, std::vector<double>(10, 1.0), w, 0};
  TrendknotExactBound b;
  ASSERT_TRUE(b.SetDesign(MakeDesign(c, grid, 2)));
  struct Bad {
    const char* name;
    std::function<void(std::vector<double>&, std::vector<double>&, std::vector<double>&, std::vector<int32_t>&)> f;
  };
  const std::vector<Bad> bad = {
      {"x out of order", [](auto& xs, auto&, auto&, auto&) { std::swap(xs[3], xs[4]); }},
      {"negative weight", [](auto&, auto& ws, auto&, auto&) { ws[2] = -1.0; }},
      {"NaN weight", [](auto&, auto& ws, auto&, auto&) { ws[2] = std::nan(""); }},
      {"grid not ascending", [](auto&, auto&, auto& t, auto&) { t[2] = t[1]; }},
      {"grid below the first x", [](auto&, auto&, auto& t, auto&) { t[0] = 0.5; }},
      {"next(g) <= g", [](auto&, auto&, auto&, auto& nx) { nx[1] = 2; }},
  };
  for (const Bad& e : bad) {
    Case d = c;
    Grid g = grid;
    e.f(d.x, d.w, g.tau, g.next);
    EXPECT_FALSE(b.SetDesign(MakeDesign(d, g, 2))) << e.name;
  }
  ASSERT_TRUE(b.SetDesign(MakeDesign(c, grid, 2)));
  TrendknotExactBound::Response r;
  for (const double v : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    std::vector<double> y(10, 1.0);
    y[5] = v;
    EXPECT_FALSE(b.Fill(y.data(), 1, r));
    EXPECT_FALSE(r.ok);
  }
}

}  // namespace
