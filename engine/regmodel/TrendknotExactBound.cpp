#include "engine/regmodel/TrendknotExactBound.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

using Quad = TrendknotExactBound::Quad;

double Value(const Quad& q, double v) { return (q.a * v + 2.0 * q.b) * v + q.c; }

// Least value of a PSD quadratic.
double Least(const Quad& q) { return q.a > 0.0 ? q.c - q.b * (q.b / q.a) : q.c; }

// The first v' >= v where A v'^2 + 2 B v' + C < 0 (+inf: none).
double Entry(double A, double B, double C, double v) {
  if (A == 0.0) {
    if (B > 0.0) return v < -C / (2.0 * B) ? v : kInf;
    if (B < 0.0) return std::max(v, -C / (2.0 * B));
    return C < 0.0 ? v : kInf;
  }
  const double disc = B * B - A * C;
  if (disc <= 0.0) return A < 0.0 ? v : kInf;
  const double s = std::sqrt(disc);
  const double t = -(B + std::copysign(s, B));
  double lo = t / A, hi = t != 0.0 ? C / t : lo;
  if (lo > hi) std::swap(lo, hi);
  if (A > 0.0) return hi <= v ? kInf : std::max(lo, v);
  if (v < lo) return v;
  return v < hi ? hi : v;
}

// min over the eliminated value e of the form of (kept, e, 1)
//   [[kk, ke, -ky], [ke, ee + q.a, q.b - ey], [-ky, q.b - ey, yy + q.c]]
// as a quadratic in the kept value (a Schur complement).
Quad Eliminate(double kk, double ky, double ee, double ey, double ke, double yy, const Quad& q) {
  const double D = ee + q.a;
  const double e = q.b - ey;
  Quad out;
  if (D > 0.0) {
    out.a = kk - ke * (ke / D);
    out.b = -ky - ke * (e / D);
    out.c = yy + q.c - e * (e / D);
  } else {
    out.a = kk;
    out.b = -ky;
    out.c = yy + q.c;
  }
  if (out.a < 0.0) out.a = 0.0;
  return out;
}

// Three sums over the window of each pair of positions a < b (at
// (a (G + 2) + b) 3): term(i, alpha_i, beta_i, acc) with alpha, beta the
// weights of the values at t_a and t_b in the line at x_i.
template <class Term>
void SumPairs(const std::vector<double>& t, const std::vector<int32_t>& count, const std::vector<double>& xc,
              std::vector<double>& out, Term term) {
  const int32_t P = static_cast<int32_t>(t.size());
  out.assign(static_cast<size_t>(P) * P * 3, 0.0);
  for (int32_t a = 0; a + 1 < P; ++a)
    for (int32_t b = a + 1; b < P; ++b) {
      const double L = t[b] - t[a];
      double* acc = &out[(static_cast<size_t>(a) * P + b) * 3];
      for (int32_t i = count[a]; i < count[b]; ++i) {
        // An empty span (L = 0) holds observations only at its end.
        const double al = L > 0.0 ? (t[b] - xc[i]) / L : 0.0;
        const double be = L > 0.0 ? (xc[i] - t[a]) / L : 1.0;
        term(i, al, be, acc);
      }
    }
}

}  // namespace

bool TrendknotExactBound::SetDesign(const Design& d) {
  n_ = G_ = k_ = 0;
  const int32_t n = d.lNumObs;
  const int32_t G = d.lNumGrid;
  if (n < 1 || G < 0 || d.lNumKN < 0 || d.pX == nullptr || (G > 0 && d.pGrid == nullptr)) return false;
  double sw = 0.0, swx = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    if (!std::isfinite(d.pX[i]) || (i > 0 && d.pX[i] < d.pX[i - 1])) return false;
    const double w = d.pW != nullptr ? d.pW[i] : 1.0;
    if (!(std::isfinite(w) && w >= 0.0)) return false;
    sw += w;
    swx += w * d.pX[i];
  }
  for (int32_t g = 0; g < G; ++g) {
    const double t = d.pGrid[g];
    if (!std::isfinite(t) || t < d.pX[0] || t > d.pX[n - 1] || (g > 0 && t <= d.pGrid[g - 1])) return false;
    if (d.pNext != nullptr && d.pNext[g] <= g + 1) return false;
  }
  n_ = n;
  G_ = G;
  k_ = d.lNumKN;
  wSum_ = sw;
  xMean_ = sw > 0.0 ? swx / sw : 0.0;
  xc_.resize(n);
  w_.resize(n);
  for (int32_t i = 0; i < n; ++i) {
    xc_[i] = d.pX[i] - xMean_;
    w_[i] = d.pW != nullptr ? d.pW[i] : 1.0;
  }
  t_.resize(static_cast<size_t>(G) + 2);
  count_.resize(static_cast<size_t>(G) + 2);
  next_.assign(static_cast<size_t>(G) + 1, 0);
  t_[0] = xc_[0];
  t_[G + 1] = xc_[n - 1];
  count_[0] = 0;
  count_[G + 1] = n;
  for (int32_t g = 1; g <= G; ++g) {
    t_[g] = d.pGrid[g - 1] - xMean_;
    count_[g] = static_cast<int32_t>(std::upper_bound(d.pX, d.pX + n, d.pGrid[g - 1]) - d.pX);
    next_[g] = d.pNext != nullptr ? d.pNext[g - 1] : g + 1;
  }
  // Suu, Svv, Suv of every pair a < b.
  SumPairs(t_, count_, xc_, design_, [&](int32_t i, double al, double be, double* acc) {
    acc[0] += w_[i] * al * al;
    acc[1] += w_[i] * be * be;
    acc[2] += w_[i] * al * be;
  });
  return true;
}

bool TrendknotExactBound::Fill(const double* y, int64_t stride, Response& out, double cut, const double* left) const {
  const int32_t n = n_;
  const int32_t G = G_;
  out.ok = false;
  out.cut = cut;
  std::vector<double>& yc = out.yc;
  yc.resize(n);
  double swy = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double v = y[static_cast<int64_t>(i) * stride];
    if (!std::isfinite(v)) return false;
    yc[i] = v;
    swy += w_[i] * v;
  }
  const double ym = wSum_ > 0.0 ? swy / wSum_ : 0.0;
  double scale = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    yc[i] -= ym;
    scale += w_[i] * yc[i] * yc[i];
  }
  out.scale = scale;
  // Suy, Svy, Syy of every pair.
  SumPairs(t_, count_, xc_, out.pair, [&](int32_t i, double al, double be, double* acc) {
    const double wy = w_[i] * yc[i];
    acc[0] += wy * al;
    acc[1] += wy * be;
    acc[2] += wy * yc[i];
  });
  // B_r(g) for r = 0..k-1, cells in the order r, g.
  const double tol = kEnvelopeTol * scale;
  out.env.clear();
  out.at.assign(static_cast<size_t>(k_) * G + 1, 0);
  std::vector<Quad> cand;
  std::vector<char> keep;
  for (int32_t r = 0; r < k_; ++r)
    for (int32_t g = 1; g <= G; ++g) {
      cand.clear();
      // Quadratics above this cannot be reached below the cut.
      const double below = left != nullptr ? cut - left[static_cast<size_t>(r) * G + g - 1] : cut;
      if (r == 0) {
        const Quad q = Backward(out, g, G + 1, Quad{});
        if (!(Least(q) > below)) cand.push_back(q);
      } else {
        for (int32_t h = next_[g]; h <= G; ++h) {
          const int32_t cell = (r - 1) * G + h - 1;
          for (int32_t e = out.at[cell]; e < out.at[cell + 1]; ++e) {
            const Quad q = Backward(out, g, h, out.env[e]);
            if (!(Least(q) > below)) cand.push_back(q);
          }
        }
      }
      // A quadratic at or above a kept one (less half the tolerance)
      // everywhere is not on the envelope: dropped by a test without roots
      // before the march, which gets the other half.
      Dominated(cand, 0.5 * tol);
      Envelope(cand, 0.5 * tol, keep);
      for (size_t c = 0; c < cand.size(); ++c)
        if (keep[c]) out.env.push_back(cand[c]);
      out.at[static_cast<size_t>(r) * G + g] = static_cast<int32_t>(out.env.size());
    }
  out.ok = true;
  return true;
}


Quad TrendknotExactBound::Backward(const Response& r, int32_t a, int32_t b, const Quad& q) const {
  const size_t at = static_cast<size_t>(PairIndex(a, b)) * 3;
  return Eliminate(design_[at], r.pair[at], design_[at + 1], r.pair[at + 1], design_[at + 2], r.pair[at + 2], q);
}

Quad TrendknotExactBound::Extend(const Response& r, const Quad& p, int32_t from, int32_t to) const {
  const size_t at = static_cast<size_t>(PairIndex(from, to)) * 3;
  return Eliminate(design_[at + 1], r.pair[at + 1], design_[at], r.pair[at], design_[at + 2], r.pair[at + 2], p);
}

Quad TrendknotExactBound::ExtendByWindow(const Response& r, const Quad& p, int32_t from, int32_t to) const {
  const size_t at = static_cast<size_t>(PairIndex(from, to)) * 3;
  const double L = t_[to] - t_[from];
  double acc[3] = {0.0, 0.0, 0.0};
  for (int32_t i = count_[from]; i < count_[to]; ++i) {
    const double al = L > 0.0 ? (t_[to] - xc_[i]) / L : 0.0;
    const double be = L > 0.0 ? (xc_[i] - t_[from]) / L : 1.0;
    const double wy = w_[i] * r.yc[i];
    acc[0] += wy * al;
    acc[1] += wy * be;
    acc[2] += wy * r.yc[i];
  }
  return Eliminate(design_[at + 1], acc[1], design_[at], acc[0], design_[at + 2], acc[2], p);
}

double TrendknotExactBound::Bound(const Response& r, const Quad& p, int32_t g, int32_t left) const {
  const int32_t cell = left * G_ + g - 1;
  double best = kInf;
  for (int32_t e = r.at[cell]; e < r.at[cell + 1]; ++e) {
    const Quad& q = r.env[e];
    const Quad s{p.a + q.a, p.b + q.b, p.c + q.c};
    const double v = Least(s);
    best = v < best ? v : best;
  }
  return best < r.cut ? best : r.cut;
}

void TrendknotExactBound::Dominated(std::vector<Quad>& cand, double tol) {
  const size_t K = cand.size();
  if (K <= 1) return;
  // The one with the least minimum first: it dominates the most.
  size_t lead = 0;
  double leadMin = Least(cand[0]);
  for (size_t j = 1; j < K; ++j) {
    const double m = Least(cand[j]);
    if (m < leadMin) {
      leadMin = m;
      lead = j;
    }
  }
  std::swap(cand[0], cand[lead]);
  size_t kept = 1;
  for (size_t j = 1; j < K; ++j) {
    const Quad& q = cand[j];
    bool above = false;
    for (size_t i = 0; i < kept && !above; ++i) {
      // q - s + tol >= 0 everywhere: a PSD form (false for a NaN).
      const double a = q.a - cand[i].a, b = q.b - cand[i].b, c = q.c - cand[i].c + tol;
      above = a >= 0.0 && c >= 0.0 && b * b <= a * c;
    }
    if (!above) cand[kept++] = q;
  }
  cand.resize(kept);
}

void TrendknotExactBound::Envelope(const std::vector<Quad>& cand, double tol, std::vector<char>& keep) {
  const size_t K = cand.size();
  keep.assign(K, 0);
  if (K <= 1) {
    if (K == 1) keep[0] = 1;
    return;
  }
  // The least at -inf: smallest a, then largest b, then smallest c.
  size_t cur = 0;
  for (size_t j = 1; j < K; ++j) {
    const Quad& q = cand[j];
    const Quad& c = cand[cur];
    if (q.a < c.a || (q.a == c.a && (q.b > c.b || (q.b == c.b && q.c < c.c)))) cur = j;
  }
  keep[cur] = 1;
  // March right: switch to the first quadratic that drops below the
  // current one by more than tol. An entry at the current point must be
  // confirmed by the values there, else it is taken one step to the right
  // (the quadratic is kept either way), so no switch repeats.
  double v = -kInf;
  const size_t cap = 4 * K + 16;
  for (size_t step = 0; step < cap; ++step) {
    const Quad& c = cand[cur];
    const double vc = std::isfinite(v) ? Value(c, v) : 0.0;
    double first = kInf;
    size_t pick = K;
    for (size_t j = 0; j < K; ++j) {
      if (j == cur) continue;
      const Quad& q = cand[j];
      double e = Entry(q.a - c.a, q.b - c.b, q.c - c.c + tol, v);
      if (e <= v && std::isfinite(v) && !(Value(q, v) < vc - tol)) e = std::nextafter(v, kInf);
      if (e < first) {
        first = e;
        pick = j;
      }
    }
    if (pick == K || !(first < kInf)) return;
    cur = pick;
    keep[cur] = 1;
    v = first;
  }
  // No end reached: keep them all.
  keep.assign(K, 1);
}
