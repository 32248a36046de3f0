/*
 * Turns one response into a triangular table of line-fit SSEs over runs of consecutive
 * observations, then into a dynamic programme over the grid that reads only that table. SetDesign
 * has to succeed first, since it sizes the tables; each SetResponse overwrites them, and
 * RestPlacement and LeftBounds read what the last one left. Grid indices reach the table through
 * count_, which turns a grid point into a number of observations.
 */
#include "engine/regmodel/TrendknotLowerBound.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

// The sizes are zeroed before the checks, so a rejected design leaves an object with no
// observations and no grid. Equal neighbours in x or in the grid pass.
bool TrendknotLowerBound::SetDesign(const Design& d) {
  n_ = 0;
  G_ = 0;
  k_ = 0;
  if (d.lNumObs < 0 || d.lNumGrid < 0 || d.lNumKN < 0 || d.pX == nullptr) return false;
  if (d.lNumGrid > 0 && d.pGrid == nullptr) return false;
  const int32_t n = d.lNumObs;
  const int32_t G = d.lNumGrid;
  for (int32_t i = 0; i < n; ++i) {
    if (!std::isfinite(d.pX[i]) || (i > 0 && d.pX[i] < d.pX[i - 1])) return false;
    if (d.pW != nullptr && !(std::isfinite(d.pW[i]) && d.pW[i] >= 0.0)) return false;
  }
  for (int32_t g = 0; g < G; ++g) {
    if (!std::isfinite(d.pGrid[g]) || (g > 0 && d.pGrid[g] < d.pGrid[g - 1])) return false;
    // g is 0-based here and next is 1-based, so this demands a successor strictly after the point
    // itself; the programme's loops rely on it to move forward.
    if (d.pNext != nullptr && d.pNext[g] <= g + 1) return false;
  }
  n_ = n;
  G_ = G;
  k_ = d.lNumKN;
  x_.assign(d.pX, d.pX + n);
  w_.assign(static_cast<size_t>(n), 1.0);
  if (d.pW != nullptr) w_.assign(d.pW, d.pW + n);
  next_.assign(static_cast<size_t>(G) + 1, 1);
  for (int32_t g = 1; g <= G; ++g) next_[g] = d.pNext != nullptr ? d.pNext[g - 1] : g + 1;
  count_.assign(static_cast<size_t>(G) + 2, 0);
  // With x = 1, 2, 2, 3 and a grid point at 2 the count is 3: ties go to the left segment.
  for (int32_t g = 1; g <= G; ++g)
    count_[g] = static_cast<int32_t>(std::upper_bound(x_.begin(), x_.end(), d.pGrid[g - 1]) - x_.begin());
  count_[G + 1] = n;
  seg_.assign(static_cast<size_t>(NumSegmentCells()), 0.0);
  rest_.assign(static_cast<size_t>(k_ + 1) * (G + 1), kInf);
  return true;
}

int32_t TrendknotLowerBound::Next(int32_t g) const { return next_[g]; }

void TrendknotLowerBound::SetResponse(const double* y, int64_t stride) {
  const int32_t n = n_;
  const int32_t G = G_;
  // Segment table: weighted running means and centred moments from each
  // first observation a on.
  for (int32_t a = 0; a <= n; ++a) {
    double W = 0.0, mx = 0.0, my = 0.0, sxx = 0.0, sxy = 0.0, syy = 0.0;
    int32_t len = 0;
    double* row = &seg_[SegIndex(a, a)];
    row[0] = 0.0;
    for (int32_t b = a + 1; b <= n; ++b) {
      const int32_t i = b - 1;
      const double w = w_[i];
      const double yi = y[static_cast<int64_t>(i) * stride];
      // A zero-weight observation is skipped, but not when its y is non-finite: that must still
      // turn the cell into NaN.
      if (w > 0.0 || !std::isfinite(yi)) {
        ++len;
        W += w;
        const double dx = x_[i] - mx;
        const double dy = yi - my;
        const double f = W > 0.0 ? w / W : 0.0;
        mx += f * dx;
        my += f * dy;
        // One deviation is from the old mean, the other from the new. For x = 1, 3 with unit
        // weights, dx = 2 and the new mean is 2, so sxx grows by 2 * 1 = 2, the exact sum of
        // squares.
        sxx += w * dx * (x_[i] - mx);
        sxy += w * dx * (yi - my);
        syy += w * dy * (yi - my);
        if (!std::isfinite(yi)) syy = yi - yi;  // NaN from here on
      }
      double s = sxx > 0.0 ? syy - sxy * (sxy / sxx) : syy;
      // Below the exact value, whatever the rounding of the moments.
      s -= 64.0 * (len + 2) * kEps * syy;
      // A NaN fails this test and stays in the table.
      if (s < 0.0) s = 0.0;
      row[b - a] = s;
    }
  }
  // Rest by the number of trendknots left.
  const size_t stride1 = static_cast<size_t>(G) + 1;
  for (int32_t g = 0; g <= G; ++g) rest_[g] = SegmentByCount(count_[g], n);
  for (int32_t r = 1; r <= k_; ++r) {
    const double* below = &rest_[(r - 1) * stride1];
    double* cur = &rest_[r * stride1];
    for (int32_t g = 0; g <= G; ++g) {
      double best = kInf;
      bool nan = false;
      const int32_t a = count_[g];
      for (int32_t h = Next(g); h <= G; ++h) {
        const double t = SegmentByCount(a, count_[h]) + below[h];
        // NaN loses every comparison with best, so without the flag such a path would vanish from
        // the minimum.
        if (t != t) nan = true;
        if (t < best) best = t;
      }
      cur[g] = nan ? std::numeric_limits<double>::quiet_NaN() : best;
    }
  }
}

// Walks forward from g, at each level taking the first h whose sum equals the stored minimum. The
// exact == works because SetResponse formed that minimum from the same operands.
bool TrendknotLowerBound::RestPlacement(int32_t g, int32_t r, int32_t* grid) const {
  const size_t stride1 = static_cast<size_t>(G_) + 1;
  for (int32_t left = r; left >= 1; --left) {
    const double* below = &rest_[(left - 1) * stride1];
    const double want = rest_[left * stride1 + g];
    if (!std::isfinite(want)) return false;
    const int32_t a = count_[g];
    int32_t arg = 0;
    for (int32_t h = Next(g); h <= G_; ++h)
      if (SegmentByCount(a, count_[h]) + below[h] == want) {
        arg = h;
        break;
      }
    if (arg == 0) return false;
    *grid++ = arg;
    g = arg;
  }
  return true;
}

void TrendknotLowerBound::LeftBounds(double* left) const {
  const int32_t G = G_, K = k_;
  thread_local std::vector<double> fwd;
  fwd.assign(static_cast<size_t>(K) * G, kInf);
  for (int32_t t = 1; t <= G && K > 0; ++t) fwd[static_cast<size_t>(t - 1)] = Segment(0, t);
  for (int32_t j = 2; j <= K; ++j) {
    const double* before = fwd.data() + static_cast<size_t>(j - 2) * G;
    double* cur = fwd.data() + static_cast<size_t>(j - 1) * G;
    for (int32_t h = 1; h <= G; ++h) {
      // Skips cells that no placement reaches, and NaN ones.
      if (!(before[h - 1] < kInf)) continue;
      for (int32_t t = Next(h); t <= G; ++t) {
        const double v = before[h - 1] + Segment(h, t);
        if (v < cur[t - 1]) cur[t - 1] = v;
      }
    }
  }
  // Cell (r, t): K - r trendknots up to t.
  for (int32_t r = 0; r < K; ++r)
    for (int32_t t = 1; t <= G; ++t) {
      // Row j - 1 of fwd holds j trendknots: with K = 3, r = 0 reads row 2 and r = 2 reads row 0.
      const double v = fwd[static_cast<size_t>(K - r - 1) * G + t - 1];
      left[static_cast<size_t>(r) * G + t - 1] = v >= 0.0 && v < kInf ? v : 0.0;
    }
}
