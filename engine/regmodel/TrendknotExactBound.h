#pragma once
// TrendknotExactBound: the least weighted SSE of the continuous
// piecewise-linear fits whose trendknots start with a given prefix, by a
// dynamic programme that keeps the joins, for the searches that skip
// placements which cannot beat the best SSE so far.
//
// The fit with trendknots t_1 < ... < t_k is the linear interpolation of
// its values v_0..v_(k+1) at t_0 = the first x, t_1..t_k, t_(k+1) = the
// last x (the space of the hinge design [1, x, (x - t_j)+]), so
//   SSE = sum_s Q_s(v_s, v_(s+1)),
// Q_s the weighted squares of the observations in (t_s, t_(s+1)] (the first
// segment also takes those at t_0) against the line through (t_s, v_s) and
// (t_(s+1), v_(s+1)): a PSD quadratic form in (v_s, v_(s+1), 1).
// Backward, per response:
//   B_0(g, v) = min_w Q(g, end; v, w),
//   B_r(g, v) = min over h >= next(g) and w of Q(g, h; v, w) + B_(r-1)(h, w),
// each B_r(g, .) the minimum of quadratics in v, one per path; only those
// that are the minimum somewhere are kept (the lower envelope). Forward, a
// prefix t_1..t_j gives one quadratic P(v) in v = f(t_j) (Extend: one
// elimination per trendknot), and the least SSE of its completions with r
// more trendknots is min_v P(v) + B_r(t_j, v) (Bound): a closed form per
// kept quadratic. Every elimination is the Schur complement of a PSD form.
//
// Cut: quadratics whose least value is above `cut` are dropped while the
// programme runs (P >= 0, so no prefix reaches below them); Bound then gives
// min(exact, cut) (to rounding): the exact value when it is at most cut.
//
// Rounding: x and y are centred by their weighted means first (the model
// holds a constant and x, so the SSEs do not change), the windows' moments
// are summed directly over their observations, and every step is a Schur
// complement of a PSD form, whose rounding is a few eps of the magnitudes
// of the forms' entries, all below a small multiple of the centred y'Wy. The
// envelope keeps a quadratic unless it stays above the others minus
// kEnvelopeTol of the centred y'Wy (half for one that stays above a single
// other, half for the rest), so each level adds at most that. Both
// are far below TrendknotLowerBound::Exceeds' margin (1e-9 relative plus
// 1e-6 y'Wy).
//
// Not covered (SetDesign false): x not ascending or not finite, weights
// negative or not finite, a grid not strictly ascending or outside
// [first x, last x], next(g) <= g. A response with a non-finite value gets
// no bound (Fill false). Grid points at an observation's x or between
// observations, and segments without observations, are covered.
//
// Positions: 0 is the first x, 1..G the grid (1-based, as the search
// kernels), G + 1 the last x.
//
// Thread safety: Fill, Extend and Bound are const and may run on several
// threads once SetDesign has returned.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/regmodel/TrendknotLowerBound.h"

class TrendknotExactBound {
 public:
  using Design = TrendknotLowerBound::Design;

  // q(v) = a v^2 + 2 b v + c.
  struct Quad {
    double a = 0.0, b = 0.0, c = 0.0;
  };

  // The tables of one response.
  struct Response {
    bool ok = false;                 // false: no bound
    double scale = 0.0;              // centred y'Wy
    double cut = 0.0;                // the cut it was filled with
    std::vector<double> yc;          // centred y
    std::vector<double> pair;        // Suy, Svy, Syy of each pair of positions
    std::vector<Quad> env;           // kept quadratics of B_r(g), by cell
    std::vector<int32_t> at;         // cell (r G + g - 1) at env[at[cell]..at[cell + 1])
  };

  // Envelope tolerance, per unit of the centred y'Wy.
  static constexpr double kEnvelopeTol = 1e-12;

  bool SetDesign(const Design& d);
  // The programme of one response y[i * stride] (B_r for r = 0..k-1);
  // false when it has no bound. left (k G values at r G + g - 1, or null:
  // zeros): a lower bound of the SSE of the observations left of grid
  // point g (x <= grid_g) of every fit with k - r trendknots up to g, the
  // last at g; a quadratic of cell (r, g) whose least value plus that is
  // above the cut is dropped as well.
  bool Fill(const double* y, int64_t stride, Response& out,
            double cut = std::numeric_limits<double>::infinity(), const double* left = nullptr) const;

  // The prefix with no trendknot (the SSE so far, 0, whatever f(first x)).
  static Quad Start() { return Quad{}; }
  // P'(w) = min_v P(v) + Q(from, to; v, w) (0 <= from < to <= G).
  Quad Extend(const Response& r, const Quad& p, int32_t from, int32_t to) const;
  // Extend from the response's centred values (yc) alone, summed over the
  // window as Fill sums the pair table: the same bits, for a response kept
  // without its pair table (O(G^2) memory each).
  Quad ExtendByWindow(const Response& r, const Quad& p, int32_t from, int32_t to) const;
  // min_v P(v) + B_left(g, v) (1 <= g <= G, 0 <= left < k): the least SSE
  // of the completions (min with the cut); +inf (or the cut) when none.
  double Bound(const Response& r, const Quad& p, int32_t g, int32_t left) const;

  int32_t NumGrid() const { return G_; }
  int32_t NumKN() const { return k_; }

 private:
  int32_t PairIndex(int32_t a, int32_t b) const { return a * (G_ + 2) + b; }
  // min_w Q(a, b; v, w) + q(w) as a quadratic in v.
  Quad Backward(const Response& r, int32_t a, int32_t b, const Quad& q) const;
  // Indices of the candidates that make the lower envelope into keep.
  static void Envelope(const std::vector<Quad>& cand, double tol, std::vector<char>& keep);
  // Drops the candidates that lie above a kept one less tol everywhere.
  static void Dominated(std::vector<Quad>& cand, double tol);

  int32_t n_ = 0, G_ = 0, k_ = 0;
  std::vector<double> xc_, w_;     // centred x, weights
  std::vector<double> t_;          // centred positions 0..G + 1
  std::vector<int32_t> count_;     // observations before position p's window ends
  std::vector<int32_t> next_;      // next(g), g = 1..G at [g]
  std::vector<double> design_;     // Suu, Svv, Suv of each pair
  double xMean_ = 0.0, wSum_ = 0.0;
};
