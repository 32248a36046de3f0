#pragma once
// TrendknotLowerBound: lower bounds of the weighted SSE of the continuous
// piecewise-linear fits of one response with trendknots on a grid, for the
// searches that skip placements which cannot beat the best SSE so far.
//
// The fit with trendknots tau_1 < ... < tau_k is a line on each segment
// (tau_s, tau_(s+1)] (tau_0 = -inf, tau_(k+1) = +inf) with the lines joined
// at the trendknots. Dropping the joins can only lower the SSE, and the
// continuous fit restricted to a segment's observations is one line, so
//   SSE(tau) >= sum_s S(tau_s, tau_(s+1))
// with S(a, b) the weighted SSE of the least-squares line through the
// observations with a < x <= b (0 with two points or fewer; the mean's SSE
// when they share one x). An observation at x = tau_s lies on both lines
// (they meet there), so which side takes it does not matter. For a prefix
// tau_1..tau_j fixed, every completion with r = k - j more trendknots, each
// from next(previous) on, has
//   SSE >= sum_(s<j) S(tau_s, tau_(s+1)) + Rest(g_j, r),
// Rest(g, 0) = S(grid_g, +inf),
// Rest(g, r) = min over h >= next(g) of S(grid_g, grid_h) + Rest(h, r - 1)
// (+inf when no such h). Rest is a dynamic programme over the grid,
// O(G^2 r) per response after the O(n^2) segment table.
//
// Rounding: S is formed from moments centred by the weighted running means
// (no cancellation of large offsets) and then lowered by 64 (len + 2) eps
// times the segment's centred sum of squares and clamped at 0, which covers
// the rounding of the moments and of Syy - Sxy^2 / Sxx, so each stored S is
// at most the exact one. A sum of k + 1 such terms has a relative rounding of
// at most (k + 1) eps. Exceeds() keeps a relative 1e-9 of the bound and an
// absolute kScaleMargin * scale (scale: the response's y'Wy, centred, as the
// search forms it) on top, for the rounding of the search's own SSE; a
// placement is skipped only when Exceeds(bound, best, scale).
//
// Not covered (no bound: SetDesign returns false, the callers sweep every
// placement): x not ascending, a grid not ascending, negative or non-finite
// weights or x, a next(g) <= g (a search that allows such a placement has
// trendknots out of order; a caller whose rule is h >= max(g + 1, next(g))
// passes that maximum). A NaN or infinite response gives NaN or infinite tables;
// Exceeds is false for them, so nothing is skipped.
//
// Grid indices are 1-based (g = 1..G, as the search kernels); g = 0 stands
// for no trendknot before (the first segment starts at the first
// observation) and g = G + 1 for none after.
//
// Thread safety: an object is used by one thread; const members may be read
// from several once SetResponse has returned.

#include <cstddef>
#include <cstdint>
#include <vector>

class TrendknotLowerBound {
 public:
  struct Design {
    int32_t lNumObs = 0;
    const double* pX = nullptr;       // n values, ascending
    const double* pW = nullptr;       // n weights >= 0 (null: all 1)
    int32_t lNumGrid = 0;             // G
    const double* pGrid = nullptr;    // G values, ascending
    const int32_t* pNext = nullptr;   // next(g) > g at [g - 1], 1-based (null: g + 1)
    int32_t lNumKN = 0;               // most trendknots of a placement (Rest up to r = k)
  };

  // Relative part of the margin of Exceeds.
  static constexpr double kRelativeMargin = 1e-9;
  // Absolute part, per unit of the response's y'Wy: the search's SSE is
  // y'Wy - z'D^-1 z with every kept pivot at least 1e-8 of its diagonal,
  // so its rounding stays below p eps / 1e-8 (p <= 11) of y'Wy; four times
  // that.
  static constexpr double kScaleMargin = 1e-6;

  // False when the design has no bound (see above).
  bool SetDesign(const Design& d);
  // The tables of one response: y[i * stride], i = 0..n-1.
  void SetResponse(const double* y, int64_t stride = 1);

  int32_t NumObs() const { return n_; }
  int32_t NumGrid() const { return G_; }
  // Observations with x <= grid_g (g = 0: none, g = G + 1: all).
  int32_t Count(int32_t g) const { return count_[g]; }
  // Lower bound of the SSE of one line through the observations a..b-1
  // (0-based counts, 0 <= a <= b <= n).
  double SegmentByCount(int32_t a, int32_t b) const { return seg_[SegIndex(a, b)]; }
  // The same for the observations with grid_a < x <= grid_b (0 <= a <= b <= G + 1).
  double Segment(int32_t a, int32_t b) const { return SegmentByCount(count_[a], count_[b]); }
  // Rest(g, r) above (0 <= g <= G, 0 <= r <= k); g = 0 with r trendknots
  // from grid index 1 on is the bound of every placement of r.
  double Rest(int32_t g, int32_t r) const { return rest_[static_cast<std::size_t>(r) * (G_ + 1) + g]; }
  // The placement of r trendknots after g (r grid indices into grid) that
  // attains Rest(g, r); false when there is none.
  bool RestPlacement(int32_t g, int32_t r, int32_t* grid) const;
  // For TrendknotExactBound::Fill: left[r G + t - 1] (r = 0..k-1, t = 1..G)
  // the least sum of the segments' bounds of the observations with
  // x <= grid_t over the placements of k - r trendknots up to t, the last
  // at t (forward over the grid); 0 where there is none or it is not
  // finite. left holds k G values.
  void LeftBounds(double* left) const;

  // True when a lower bound `bound` of some placements' SSE exceeds `best`
  // by the margin above (false for NaN).
  static bool Exceeds(double bound, double best, double scale) {
    const double ab = bound < 0.0 ? -bound : bound;
    const double as = scale < 0.0 ? -scale : scale;
    return bound - kRelativeMargin * ab - kScaleMargin * as > best;
  }

  // Cells of the segment table (for callers that keep tables of many responses).
  int32_t NumSegmentCells() const { return SegIndex(n_, n_) + 1; }
  int32_t SegIndex(int32_t a, int32_t b) const { return a * (n_ + 1) - a * (a - 1) / 2 + (b - a); }

 private:
  int32_t Next(int32_t g) const;

  int32_t n_ = 0, G_ = 0, k_ = 0;
  std::vector<double> x_, w_;
  std::vector<int32_t> next_;   // next(g) for g = 0..G
  std::vector<int32_t> count_;  // g = 0..G + 1
  std::vector<double> seg_;     // a <= b, by SegIndex
  std::vector<double> rest_;    // (k + 1) x (G + 1)
};
