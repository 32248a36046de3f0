/*
 * Checks that the relaxed lower bound stays at or below the true optimum, so that a search may
 * skip what the bound excludes. Each case becomes a Design, SetDesign accepts or refuses it, and
 * SetResponse follows before Segment, Rest or SegmentByCount are read. The truth comes from the
 * oracle's least-squares fits over the admissible placements, or over single runs of observations.
 * The last two tests pin the comparison margin of Exceeds and the treatment of NaN responses and
 * refused designs.
 */
#include "engine/regmodel/TrendknotLowerBound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/regmodel/TrendknotPlacementOracle.h"

namespace {

using tk_test::Case;
using tk_test::ForPlacements;
using tk_test::Grid;
using tk_test::HingeSSE;
using tk_test::MakeGrid;



// The case's design on the grid (none: segments only).
TrendknotLowerBound::Design MakeDesign(const Case& c, const Grid* grid, int k) {
  TrendknotLowerBound::Design d;
  d.lNumObs = static_cast<int32_t>(c.x.size());
  // The design holds pointers into the case and the grid, not copies, so both have to stay alive
  // while it is in use.
  d.pX = c.x.data();
  d.pW = c.w.data();
  if (grid != nullptr) {
    d.lNumGrid = static_cast<int32_t>(grid->tau.size());
    d.pGrid = grid->tau.data();
    d.pNext = grid->next.data();
  }
  d.lNumKN = k;
  return d;
}

// The bound of every prefix (levels 0..k) never exceeds the least exact SSE
// of its completions, on every placement of 1 to 4 trendknots.
TEST(TrendknotLowerBound, NeverExceedsTheBestCompletionByBruteForce) {
  for (const Case& c : tk_test::BoundCases()) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.x.size());
    for (int k = 1; k <= 4; ++k) {
      // For 14 observations without midpoints the grid is x_3 to x_12, 10 points, and a trendknot
      // at index g sends the next to g + 3 or later. Four trendknots then fit in one way only: 1,
      // 4, 7, 10.
      const Grid grid = MakeGrid(c.x, 2, 2, c.nMid);
      const int G = static_cast<int>(grid.tau.size());
      TrendknotLowerBound bound;
      ASSERT_TRUE(bound.SetDesign(MakeDesign(c, &grid, k)));
      bound.SetResponse(c.y.data());
      double ywy = 0.0;
      for (int i = 0; i < n; ++i) ywy += c.w[i] * c.y[i] * c.y[i];
      // Least exact SSE of the completions of each prefix, by prefix.
      std::vector<std::vector<int32_t>> prefixes;
      std::vector<double> best;
      // Finds a prefix's minimum, adding it as infinity when new. The reference points into best,
      // which a later push_back may move, so it has to be used before the next call.
      auto slot = [&](const std::vector<int32_t>& pre) -> double& {
        for (size_t i = 0; i < prefixes.size(); ++i)
          if (prefixes[i] == pre) return best[i];
        prefixes.push_back(pre);
        best.push_back(std::numeric_limits<double>::infinity());
        return best.back();
      };
      int placements = 0;
      ForPlacements(grid, k, [&](const std::vector<int32_t>& t) {
        std::vector<double> knots;
        for (const int32_t g : t) knots.push_back(grid.tau[g - 1]);
        const double sse = HingeSSE(c.x, c.y, c.w, knots);
        ++placements;
        for (int j = 0; j <= k; ++j) {
          double& b = slot(std::vector<int32_t>(t.begin(), t.begin() + j));
          b = std::min(b, sse);
        }
      });
      ASSERT_GT(placements, 0);
      for (size_t i = 0; i < prefixes.size(); ++i) {
        const std::vector<int32_t>& pre = prefixes[i];
        double lb = 0.0;
        int32_t prev = 0;
        // A prefix's bound is its closed segments plus the best remainder: (1, 4) of three
        // trendknots gives Segment(0, 1) + Segment(1, 4) + Rest(4, 1), where index 0 stands for
        // the start of the data.
        for (const int32_t g : pre) {
          lb += bound.Segment(prev, g);
          prev = g;
        }
        lb += bound.Rest(prev, k - static_cast<int>(pre.size()));
        // The QR's own rounding, far below any margin of Exceeds.
        EXPECT_LE(lb, best[i] + 1e-12 * best[i] + 1e-13 * ywy) << "k " << k << " prefix of " << pre.size();
        EXPECT_GE(lb, 0.0);
      }
      // The relaxed optimum is a placement of the search.
      std::vector<int32_t> arg(static_cast<size_t>(k));
      ASSERT_TRUE(bound.RestPlacement(0, k, arg.data()));
      for (int j = 0; j < k; ++j) {
        // arg holds 1-based grid indices and grid.next is a 0-based array, hence the - 1.
        EXPECT_GE(arg[j], j == 0 ? 1 : grid.next[arg[j - 1] - 1]);
        EXPECT_LE(arg[j], G);
      }
    }
  }
}

// One segment's bound against the line fit of its observations: never
// above, and below only by the rounding allowance.
TEST(TrendknotLowerBound, SegmentsAreTheLineFitsOfTheirObservations) {
  for (const Case& c : tk_test::BoundCases()) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.x.size());
    TrendknotLowerBound bound;
    ASSERT_TRUE(bound.SetDesign(MakeDesign(c, nullptr, 0)));
    bound.SetResponse(c.y.data());
    for (int a = 0; a <= n; ++a)
      for (int b = a; b <= n; ++b) {
        const std::vector<double> x(c.x.begin() + a, c.x.begin() + b), y(c.y.begin() + a, c.y.begin() + b),
            w(c.w.begin() + a, c.w.begin() + b);
        // An empty run has nothing to fit and is kept from HingeSSE, whose matrix would have no
        // rows.
        const double exact = b - a == 0 ? 0.0 : HingeSSE(x, y, w, {});
        double syy = 0.0, sw = 0.0, mean = 0.0, ywy = 0.0;
        for (int i = a; i < b; ++i) {
          sw += c.w[i];
          mean += c.w[i] * c.y[i];
        }
        if (sw > 0.0) mean /= sw;
        for (int i = a; i < b; ++i) {
          syy += c.w[i] * (c.y[i] - mean) * (c.y[i] - mean);
          ywy += c.w[i] * c.y[i] * c.y[i];
        }
        const double s = bound.SegmentByCount(a, b);
        // The upper side is scaled by the centred sum alone, so a large offset such as rates near
        // 1e6 cannot hide a bound that is too high; the lower side also allows for the rounding of
        // y'Wy.
        EXPECT_LE(s, exact + 1e-12 * syy) << a << ".." << b;
        EXPECT_GE(s, exact - 1e-11 * syy - 1e-13 * ywy) << a << ".." << b;
      }
  }
}

TEST(TrendknotLowerBound, ExceedsKeepsItsMarginAndNeverHoldsForNaN) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    double bound, best, scale;
    bool exceeds;
  } rows[] = {
      {2.0, 1.0, 1.0, true},
      {1.0, 1.0, 0.0, false},                    // a tie is never skipped
      {1.0 + 1e-10, 1.0, 0.0, false},            // within the relative margin
      {1.0 + 1e-8, 1.0, 0.0, true},
      {1.0 + 1e-8, 1.0, 1e3, false},             // within the absolute margin
      {1e-10, 0.0, 1e-3, false},                  // exact fits: the margin of y'Wy
      {nan, 1.0, 1.0, false},
      {2.0, nan, 1.0, false},
      {2.0, 1.0, nan, false},
      {inf, 1.0, 1.0, false},                    // no completion: nothing to skip
  };
  // With a best of 1 and scale 0, an excess of 1e-10 is within the margin and 1e-8 is not; scale
  // 1e3 widens it to cover 1e-8 as well.
  for (const Row& r : rows)
    EXPECT_EQ(TrendknotLowerBound::Exceeds(r.bound, r.best, r.scale), r.exceeds) << r.bound << " " << r.best;
}

TEST(TrendknotLowerBound, NaNResponsesGiveNoBoundAndDesignsWithoutOneAreRefused) {
  const std::vector<double> x = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::vector<double> y = {1, 3, 2, 5, 4, 6, 8, 7, 9, 12};
  const Grid grid = MakeGrid(x, 2, 2, 0);
  TrendknotLowerBound bound;
  TrendknotLowerBound::Design d;
  d.lNumObs = 10;
  d.pX = x.data();
  d.lNumGrid = static_cast<int32_t>(grid.tau.size());
  d.pGrid = grid.tau.data();
  d.pNext = grid.next.data();
  d.lNumKN = 2;
  ASSERT_TRUE(bound.SetDesign(d));
  // The NaN sits at x = 7, right of grid point 1 at x = 3, so the whole range and the remainder
  // after that trendknot both contain it.
  y[6] = std::numeric_limits<double>::quiet_NaN();
  bound.SetResponse(y.data());
  // Every placement's segments cover the NaN: no bound skips anything.
  EXPECT_TRUE(std::isnan(bound.Rest(0, 2)));
  EXPECT_FALSE(TrendknotLowerBound::Exceeds(bound.Rest(0, 2), 0.0, 1.0));
  EXPECT_FALSE(TrendknotLowerBound::Exceeds(bound.Rest(1, 1), 0.0, 1.0));

  std::vector<double> unordered = x;
  std::swap(unordered[3], unordered[4]);
  d.pX = unordered.data();
  EXPECT_FALSE(bound.SetDesign(d));
  // Each defect is undone before the next is planted, so a refusal has a single cause.
  d.pX = x.data();
  const std::vector<double> w = {1, 1, 1, -1, 1, 1, 1, 1, 1, 1};
  d.pW = w.data();
  EXPECT_FALSE(bound.SetDesign(d));
  d.pW = nullptr;
  std::vector<int32_t> same = grid.next;
  same[1] = 2;  // next(2) = 2: trendknots could repeat
  d.pNext = same.data();
  EXPECT_FALSE(bound.SetDesign(d));
}

}  // namespace
