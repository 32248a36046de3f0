#include "engine/regmodel/TrendknotExactBound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/regmodel/TrendknotPlacementOracle.h"

namespace {

using tk_test::Case;
using tk_test::Grid;

double CentredYWY(const std::vector<double>& y, const std::vector<double>& w) {
  double sw = 0.0, sy = 0.0, s = 0.0;
  for (size_t i = 0; i < y.size(); ++i) {
    sw += w[i];
    sy += w[i] * y[i];
  }
  for (size_t i = 0; i < y.size(); ++i) s += w[i] * (y[i] - sy / sw) * (y[i] - sy / sw);
  return s;
}

std::vector<double> Years(int n, double from) {
  std::vector<double> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) x[i] = from + i;
  return x;
}

// The shared cases and two more: weights from 1e-4 to 1e4 with grid points
// between years, and constant data whose mean is not a binary fraction.
std::vector<Case> Cases() {
  std::vector<Case> cases = tk_test::BoundCases();
  std::mt19937_64 rng(52);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  {
    Case c{"weights 1e-4 to 1e4, two grid points between years", Years(12, 2000), {}, {}, 2};
    for (int i = 0; i < 12; ++i) {
      c.y.push_back(std::exp(0.03 * i) + 0.2 * noise(rng));
      c.w.push_back(std::pow(10.0, -4.0 + 8.0 * unit(rng)));
    }
    cases.push_back(c);
  }
  cases.push_back(Case{"constant data", Years(13, 1), std::vector<double>(13, 0.1), std::vector<double>(13, 1.0), 1});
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
    // The window sums give the pair table's bits.
    const TrendknotExactBound::Quad w = b.ExtendByWindow(r, p, prev, g);
    p = b.Extend(r, p, prev, g);
    EXPECT_TRUE(std::memcmp(&w, &p, sizeof p) == 0) << prev << " to " << g;
    prev = g;
  }
  return b.Bound(r, p, prev, k - static_cast<int>(pre.size()));
}

// The least SSE of the completions of every prefix of every placement, by
// the plain solve of each placement.
std::map<std::vector<int32_t>, double> BestCompletions(const Case& c, const Grid& grid, int k) {
  std::map<std::vector<int32_t>, double> best;
  tk_test::ForPlacements(grid, k, [&](const std::vector<int32_t>& t) {
    std::vector<double> knots;
    for (const int32_t g : t) knots.push_back(grid.tau[g - 1]);
    const double sse = tk_test::HingeSSE(c.x, c.y, c.w, knots);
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
      const Grid grid = tk_test::MakeGrid(c.x, 2, 2, c.nMid);
      TrendknotExactBound bound;
      // Repeated years put two grid points at one x: no bound.
      const bool ascending = std::adjacent_find(grid.tau.begin(), grid.tau.end(), std::greater_equal<>()) == grid.tau.end();
      ASSERT_EQ(bound.SetDesign(MakeDesign(c, grid, k)), ascending);
      if (!ascending) continue;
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
  const Grid grid = tk_test::MakeGrid(x, 2, 2, 0);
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
