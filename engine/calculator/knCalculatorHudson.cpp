// knCalculator: Hudson's method. The grid search puts trendknots on observed
// x values; Hudsons then looks at every cut of the observations into K + 1
// consecutive segments, starts from the segments' own lines (partition
// table) and, for every choice of join types, forces the non-free joins onto
// an observation by least squares under continuity constraints:
//   theta' = theta - S Cr' (Cr S Cr')^-1 Cr theta,
//   SSE' = SSE_unc + (Cr theta)' (Cr S Cr')^-1 (Cr theta),
// S the block-diagonal (X'WX)^-1 of the segments. A free join lies where
// the adjusted lines of its two segments meet, which must be inside its gap.
// The placements of the distance rule that no cut represents (segments too
// short for lines of their own) are fitted directly afterwards.

#include <Eigen/QR>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "core/KnException.h"
#include "core/KnProgressInterface.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knCalculatorGuard.h"
#include "engine/calculator/knCalculatorHudsonDetail.h"
#include "engine/calculator/knQMatrix.h"
#include "engine/calculator/knUpperTriangularMatrix.h"
#include "session/knSession.h"

namespace {

constexpr const char* kClass = "knCalculator";
constexpr double kLoses = 1e30;  // increment of a combination that cannot be used
constexpr double kTieLevel = 1e-12;  // relative SSE gap a directly fitted placement must beat
constexpr double kPrefixMargin = 1e-9;  // relative rounding room of a prefix bound

// w = D^-1 u for a small m x m system (row-major, overwritten) by Gaussian
// elimination with partial pivoting; an exactly singular D raises. With
// entries well inside the range the elimination stays finite (the pivoting
// keeps the multipliers at most 1), so a row with a zero below the pivot
// would only subtract zeros and is passed over (D of Hudsons is banded).
void SolveSmall(int32_t m, double* D, double* u) {
  bool tame = true;
  for (int32_t a = 0; a < m * m; ++a) tame = tame && std::fabs(D[a]) < 1e300;
  for (int32_t a = 0; a < m; ++a) tame = tame && std::fabs(u[a]) < 1e300;
  for (int32_t c = 0; c < m; ++c) {
    int32_t p = c;
    for (int32_t r = c + 1; r < m; ++r)
      if (std::fabs(D[r * m + c]) > std::fabs(D[p * m + c])) p = r;
    if (D[p * m + c] == 0.0)
      KnException::Generatef("Inverse: the %d x %d matrix is singular.", "KnMatrix", static_cast<int>(m),
                             static_cast<int>(m));
    if (p != c) {
      for (int32_t j = 0; j < m; ++j) std::swap(D[c * m + j], D[p * m + j]);
      std::swap(u[c], u[p]);
    }
    for (int32_t r = c + 1; r < m; ++r) {
      if (tame && D[r * m + c] == 0.0) continue;
      const double f = D[r * m + c] / D[c * m + c];
      for (int32_t j = c; j < m; ++j) D[r * m + j] -= f * D[c * m + j];
      u[r] -= f * u[c];
    }
  }
  for (int32_t c = m - 1; c >= 0; --c) {
    double s = u[c];
    for (int32_t j = c + 1; j < m; ++j) s -= D[c * m + j] * u[j];
    u[c] = s / D[c * m + c];
  }
}

// Six decimals, half up: floor(v 1e6 + 0.5) / 1e6.
double Round6(double v) { return std::floor(v * 1e6 + 0.5) / 1e6; }

// Meeting point of the lines of segments i and i + 1 (0-based knot i).
double Meet(const double* th, int32_t i) {
  return (th[2 * i + 2] - th[2 * i]) / (th[2 * i + 1] - th[2 * i + 3]);
}

// The direct fit of a placement no cut represents. Columns: 1, x, a hinge
// (x - x_a)+ per trendknot on observation a, and per trendknot in gap j a
// step 1[r > j] and a slope step (x - x_j) 1[r > j], so that its two lines
// may meet anywhere (at x_j - step / slope step, which must lie in the
// gap). Weighted least squares by Householder QR of the sqrt(w)-scaled
// rows, responses less their weighted mean. Buffers sized once per call.
class DirectFit {
 public:
  DirectFit(int32_t n, const double* x, const double* w, const double* y, int32_t K)
      : n_(n), x_(x), sw_(n), yc_(n), a_(static_cast<size_t>(n) * (2 * K + 3)), v_(n) {
    double sw = 0.0, swy = 0.0;
    for (int32_t r = 0; r < n; ++r) {
      sw += w[r];
      swy += w[r] * y[r];
    }
    mean_ = sw > 0.0 ? swy / sw : 0.0;
    for (int32_t r = 0; r < n; ++r) {
      sw_[r] = std::sqrt(w[r]);
      yc_[r] = y[r] - mean_;
    }
  }

  // False when the design is singular or a gap's lines meet outside it.
  // Writes the SSE, the K + 1 segment lines (intercept, slope) and the
  // trendknots (gap ones rounded to six decimals).
  bool Run(int32_t K, const int16_t* site, double* sse, double* theta, double* joins) {
    int32_t p = 2;
    for (int32_t i = 0; i < K; ++i) p += site[i] % 2 == 0 ? 1 : 2;
    if (p > n_) return false;
    double* A = a_.data();
    for (int32_t r = 0; r < n_; ++r) {
      A[r] = sw_[r];
      A[n_ + r] = sw_[r] * x_[r];
    }
    int32_t col = 2;
    for (int32_t i = 0; i < K; ++i) {
      const int32_t h = knhudson::SiteHi(site[i]);  // observation a, or j of the gap
      const double xh = x_[h - 1];
      for (int32_t r = 0; r < n_; ++r) {
        const bool after = r + 1 > h;
        if (site[i] % 2 == 0) {
          A[col * n_ + r] = after ? sw_[r] * (x_[r] - xh) : 0.0;
        } else {
          A[col * n_ + r] = after ? sw_[r] : 0.0;
          A[(col + 1) * n_ + r] = after ? sw_[r] * (x_[r] - xh) : 0.0;
        }
      }
      col += site[i] % 2 == 0 ? 1 : 2;
    }
    for (int32_t r = 0; r < n_; ++r) A[p * n_ + r] = sw_[r] * yc_[r];
    // Householder reflections column by column, applied to the columns
    // after it and the response.
    double R[2 * (knhudson::kMaxK + 1)][2 * (knhudson::kMaxK + 1)];
    double qy[2 * (knhudson::kMaxK + 1)];
    for (int32_t k = 0; k < p; ++k) {
      double* ak = A + static_cast<size_t>(k) * n_;
      double norm0 = 0.0;
      for (int32_t r = 0; r < n_; ++r) norm0 += ak[r] * ak[r];
      double norm = 0.0;
      for (int32_t r = k; r < n_; ++r) norm += ak[r] * ak[r];
      norm = std::sqrt(norm);
      // A column that the earlier ones (nearly) span: no unique fit.
      if (!(norm > 1e-9 * std::sqrt(norm0))) return false;
      const double alpha = ak[k] > 0.0 ? -norm : norm;
      double vv = 0.0;
      for (int32_t r = k; r < n_; ++r) {
        v_[r] = ak[r] - (r == k ? alpha : 0.0);
        vv += v_[r] * v_[r];
      }
      for (int32_t j = k + 1; j <= p; ++j) {
        double* aj = A + static_cast<size_t>(j) * n_;
        double dot = 0.0;
        for (int32_t r = k; r < n_; ++r) dot += v_[r] * aj[r];
        const double f = 2.0 * dot / vv;
        for (int32_t r = k; r < n_; ++r) aj[r] -= f * v_[r];
      }
      R[k][k] = alpha;
      for (int32_t j = k + 1; j < p; ++j) R[k][j] = A[static_cast<size_t>(j) * n_ + k];
      qy[k] = A[static_cast<size_t>(p) * n_ + k];
    }
    double e = 0.0;
    for (int32_t r = p; r < n_; ++r) e += A[static_cast<size_t>(p) * n_ + r] * A[static_cast<size_t>(p) * n_ + r];
    double beta[2 * (knhudson::kMaxK + 1)];
    for (int32_t k = p - 1; k >= 0; --k) {
      double v = qy[k];
      for (int32_t j = k + 1; j < p; ++j) v -= R[k][j] * beta[j];
      beta[k] = v / R[k][k];
    }
    // Segment lines from the first one on, each trendknot adding its terms.
    double a0 = beta[0] + mean_, b0 = beta[1];
    theta[0] = a0;
    theta[1] = b0;
    col = 2;
    for (int32_t i = 0; i < K; ++i) {
      const int32_t h = knhudson::SiteHi(site[i]);
      const double xh = x_[h - 1];
      if (site[i] % 2 == 0) {
        a0 -= beta[col] * xh;
        b0 += beta[col];
        joins[i] = xh;
        ++col;
      } else {
        const double s0 = beta[col], s1 = beta[col + 1];
        a0 += s0 - s1 * xh;
        b0 += s1;
        const double xi = xh - s0 / s1;
        // Both ends allowed; NaN (parallel lines) fails.
        if (!(xh <= xi && xi <= x_[h])) return false;
        joins[i] = Round6(xi);
        col += 2;
      }
      theta[2 * i + 2] = a0;
      theta[2 * i + 3] = b0;
    }
    *sse = e;
    return true;
  }

 private:
  int32_t n_;
  const double* x_;
  std::vector<double> sw_, yc_, a_, v_;
  double mean_ = 0.0;
};

// A lower bound of a placement's SSE: every continuous fit is a line on
// each range between the ends J of a cut (a trendknot on observation a
// ending one at a, or at a - 1 when `before`; one in gap j at j), so the
// SSE is at least the sum of the ranges' own line SSEs (ranges of fewer
// than two observations add nothing).
double ShortBound(const knUpperTriangularMatrix& table, int32_t n, int32_t K, const int16_t* site, bool before) {
  double sum = 0.0;
  int32_t a = 1;
  for (int32_t s = 0; s <= K; ++s) {
    const int32_t b = s < K ? knhudson::SiteHi(site[s]) - (before && site[s] % 2 == 0 ? 1 : 0) : n;
    if (b > a) sum += table.GetPartition(a, b).mSSE(0);
    if (b + 1 > a) a = b + 1;
  }
  return sum;
}

// rest[r (n + 1) + a], r = 0 .. K - 1: the least sum of the line SSEs of
// the r + 1 segments of observations a + 1 .. n cut by r more ends, over
// the cuts that keep minStep from end to end and `lowest` after the last
// (every enumerated completion among them); +inf where there is none.
// False when an SSE is negative or NaN: no bound then.
bool RestBounds(const knUpperTriangularMatrix& table, const knhudson::CutRule& r, int32_t K,
                std::vector<double>& rest) {
  const int32_t n = r.n;
  for (int32_t i = 1; i < n; ++i)
    for (int32_t j = i + 1; j <= n; ++j)
      if (!(table.At(i, j).mSSE(0) >= 0.0)) return false;
  const size_t stride = static_cast<size_t>(n) + 1;
  rest.assign(static_cast<size_t>(K) * stride, std::numeric_limits<double>::infinity());
  for (int32_t a = 0; a <= n - r.lowest; ++a) rest[static_cast<size_t>(a)] = table.At(a + 1, n).mSSE(0);
  for (int32_t q = 1; q < K; ++q) {
    const double* next = rest.data() + static_cast<size_t>(q - 1) * stride;
    double* row = rest.data() + static_cast<size_t>(q) * stride;
    for (int32_t a = 0; a + r.minStep <= n - r.lowest; ++a) {
      double least = row[a];
      for (int32_t b = a + r.minStep; b <= n - r.lowest; ++b) {
        const double v = table.At(a + 1, b).mSSE(0) + next[b];
        if (v < least) least = v;
      }
      row[a] = least;
    }
  }
  return true;
}

// The 0-based position after the run of cuts from `pos` on that begin with
// J_1 .. J_j (the row lists its cuts in lexicographic order, so the run is
// contiguous): doubling steps, then halving.
int64_t EndOfPrefixRun(const knQMatrix::Row& row, int64_t pos, const int32_t* J, int32_t j) {
  const int32_t K = row.K;
  auto same = [&](int64_t p) {
    const int16_t* cut = row.viCut.data() + p * K;
    for (int32_t i = 0; i < j; ++i)
      if (cut[i] != J[i]) return false;
    return true;
  };
  int64_t lo = pos, step = 1;  // lo in the run
  while (lo + step < row.lCount && same(lo + step)) {
    lo += step;
    step *= 2;
  }
  int64_t hi = std::min(lo + step, row.lCount);  // hi past the run
  while (hi - lo > 1) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (same(mid)) lo = mid;
    else hi = mid;
  }
  return hi;
}

}  // namespace

namespace knhudson {

double AdjustFast(int32_t K, const knPartition* const* seg, const double* tri, const double* xStar,
                  const int32_t* t, const double* theta, double* thetaOut) {
  const int32_t P = 2 * K + 2;
  int32_t R[kMaxK];
  int32_t m = 0;
  bool any3 = false;
  for (int32_t i = 0; i < K; ++i)
    if (t[i] >= 2) {
      R[m++] = i;
      any3 = any3 || t[i] == 3;
    }
  for (int32_t j = 0; j < P; ++j) thetaOut[j] = theta[j];
  if (m == 0) return 0.0;
  // Row r of Cr: (1, x*) on segment R[r], (-1, -x*) on segment R[r] + 1;
  // rows of joins that share no segment are orthogonal under S, so D is
  // zero but for its diagonal and the entries of neighbouring joins.
  double D[kMaxK * kMaxK];
  double u[kMaxK];
  for (int32_t a = 0; a < m * m; ++a) D[a] = 0.0;
  for (int32_t a = 0; a < m; ++a) {
    const int32_t i = R[a];
    const double x = xStar[i];
    u[a] = theta[2 * i] + x * theta[2 * i + 1] - theta[2 * i + 2] - x * theta[2 * i + 3];
    const bool next = a + 1 < m && R[a + 1] == i + 1;
    if (!any3) {
      // The Q record's C S C' (every constrained join at x_Ji).
      D[a * m + a] = tri[i];
      if (next) D[a * m + a + 1] = D[(a + 1) * m + a] = tri[K + i];
    } else {
      D[a * m + a] = QuadForm(seg[i]->mInvXWX, 1.0, x, 1.0, x) + QuadForm(seg[i + 1]->mInvXWX, -1.0, -x, -1.0, -x);
      if (next) D[a * m + a + 1] = D[(a + 1) * m + a] = QuadForm(seg[i + 1]->mInvXWX, -1.0, -x, 1.0, xStar[i + 1]);
    }
  }
  double w[kMaxK];
  for (int32_t a = 0; a < m; ++a) w[a] = u[a];
  SolveSmall(m, D, w);
  double rise = 0.0;
  for (int32_t a = 0; a < m; ++a) rise += u[a] * w[a];
  if (rise == 0.0) return rise;
  // Cr' w by segment, then S block by block.
  double g[2 * (kMaxK + 1)] = {};
  for (int32_t a = 0; a < m; ++a) {
    const int32_t i = R[a];
    const double x = xStar[i];
    g[2 * i] += w[a];
    g[2 * i + 1] += x * w[a];
    g[2 * i + 2] -= w[a];
    g[2 * i + 3] -= x * w[a];
  }
  for (int32_t s = 0; s <= K; ++s) {
    const Eigen::Matrix2d& A = seg[s]->mInvXWX;
    thetaOut[2 * s] = theta[2 * s] - (A(0, 0) * g[2 * s] + A(0, 1) * g[2 * s + 1]);
    thetaOut[2 * s + 1] = theta[2 * s + 1] - (A(1, 0) * g[2 * s] + A(1, 1) * g[2 * s + 1]);
  }
  return rise;
}

}  // namespace knhudson

double knCalculator::AdjustBetas(const kn::Matrix& S, const kn::Matrix& C, const kn::Matrix& DQ,
                                 const kn::ColumnVector& theta, kn::ColumnVector& correction,
                                 const kn::ColumnVector& xStar, const std::vector<int32_t>& t, int16_t K) {
  return knCalculatorGuard("AdjustBetas()", "knCalculator::AdjustBetas()", [&]() -> double {
    std::vector<int32_t> R;
    bool any3 = false;
    for (int32_t i = 1; i <= K; ++i)
      if (t[static_cast<size_t>(i - 1)] >= 2) {
        R.push_back(i);
        any3 = any3 || t[static_cast<size_t>(i - 1)] == 3;
      }
    const int32_t m = static_cast<int32_t>(R.size());
    if (m == 0) return 0.0;
    const int32_t P = 2 * K + 2;
    kn::Matrix Cr(m, P);
    kn::Matrix D(m, m);
    if (!any3) {
      for (int32_t a = 1; a <= m; ++a) {
        for (int32_t j = 1; j <= P; ++j) Cr(a, j) = C(R[static_cast<size_t>(a - 1)], j);
        for (int32_t b = 1; b <= m; ++b) D(a, b) = DQ(R[static_cast<size_t>(a - 1)], R[static_cast<size_t>(b - 1)]);
      }
    } else {
      for (int32_t a = 1; a <= m; ++a) {
        const int32_t i = R[static_cast<size_t>(a - 1)];
        Cr(a, 2 * i - 1) = 1.0;
        Cr(a, 2 * i) = xStar(i);
        Cr(a, 2 * i + 1) = -1.0;
        Cr(a, 2 * i + 2) = -xStar(i);
      }
      D = Cr * S * Cr.t();
    }
    const kn::Matrix u = Cr * theta;
    const kn::Matrix w = kn::Inverse(D) * u;
    correction = S * Cr.t() * w;
    return (u.t() * w)(1, 1);
  });
}

void knCalculator::Hudsons(int32_t d, int16_t K, const knUpperTriangularMatrix& table, const knQMatrix& Q,
                           kn::ColumnVector& pcvKNs, kn::ColumnVector& pcvParam, kn::ColumnVector& pcvSSMin) {
  HudsonsCounted(d, K, table, Q, pcvKNs, pcvParam, pcvSSMin, &glHudsonConfigurations, &glHudsonCutsVisited);
}

void knCalculator::HudsonsCounted(int32_t d, int16_t K, const knUpperTriangularMatrix& table, const knQMatrix& Q,
                                  kn::ColumnVector& pcvKNs, kn::ColumnVector& pcvParam, kn::ColumnVector& pcvSSMin,
                                  int64_t* configurations, int64_t* cutsVisited) const {
  knCalculatorGuard("Hudsons()", "knCalculator::Hudsons()", [&] {
    if (K < 0 || K > knhudson::kMaxK)
      KnException::Generatef("Hudson's method places 0 to %d trendknots; %d were asked for.", kClass,
                             static_cast<int>(knhudson::kMaxK), static_cast<int>(K));
    const knhudson::CutRule r = knhudson::CutRuleOf(Settings(), gwNObs);
    const int32_t n = r.n;
    const int32_t P = 2 * K + 2;
    std::vector<double> x(static_cast<size_t>(n) + 1, 0.0);  // x[r], r from 1
    for (int32_t i = 1; i <= n; ++i) x[static_cast<size_t>(i)] = (*gpmX)(i, 2);

    const double sseEntry = pcvSSMin(d);
    double bestJoin[knhudson::kMaxK] = {};
    for (int32_t i = 0; i < K && i < pcvKNs.Nrows(); ++i) bestJoin[i] = pcvKNs.element(i);
    double bestTheta[2 * (knhudson::kMaxK + 1)] = {};

    const knQMatrix::Row* qRow = K > 0 ? &Q.GetRow(K) : nullptr;
    int32_t J[knhudson::kMaxK];
    // Too few observations for any cut: the grid search's result stands.
    bool more = knhudson::FirstCut(r, K, J);
    const knPartition* seg[knhudson::kMaxK + 1];
    double theta[2 * (knhudson::kMaxK + 1)];
    double cand[2 * (knhudson::kMaxK + 1)];
    double candBest[2 * (knhudson::kMaxK + 1)];
    double xStar[knhudson::kMaxK], joinBest[knhudson::kMaxK];
    int32_t t[knhudson::kMaxK], mTypes[knhudson::kMaxK];
    double single[knhudson::kMaxK][3];  // rise of forcing join i alone, by type
    bool freeInGap[knhudson::kMaxK];    // the segments' own lines meet inside gap i
    // Segments are looked up without checks when the table holds every
    // range and the cut leaves each segment two observations (else the
    // checked look-up raises as it should); only the segments from the
    // first end that changed are looked up again. pre[q] = the sum of the
    // SSEs of segments 0 .. q - 1, added in the order of sseUnc.
    const bool direct = table.HoldsRanges(n);
    std::vector<double> rest;
    const bool prune = gbPruneHudsonCuts && direct && K >= 2 && qRow != nullptr && RestBounds(table, r, K, rest);
    const size_t restStride = static_cast<size_t>(n) + 1;
    int32_t loaded[knhudson::kMaxK];
    bool haveLoaded = false;
    double pre[knhudson::kMaxK + 2];
    pre[0] = 0.0;
    bool lowered = true;  // the minimum fell since the prefixes were last tested
    int64_t c = 1;
    while (more) {
      const double* tri = nullptr;
      if (K > 0) {
        if (c > qRow->lCount) KnVectorThrowRangeError(static_cast<uint32_t>(c - 1), static_cast<size_t>(qRow->lCount));
        const int16_t* cut = qRow->viCut.data() + (c - 1) * K;
        for (int32_t i = 0; i < K; ++i) J[i] = cut[i];
        tri = qRow->vdTri.data() + (c - 1) * (2 * K - 1);
      }
      int32_t from = 0;  // first segment to look up
      if (haveLoaded)
        while (from < K && J[from] == loaded[from]) ++from;
      bool valid = direct && (K > 0 ? J[K - 1] <= n - 2 : n >= 2);
      for (int32_t i = from; valid && i < K; ++i) valid = J[i] - (i > 0 ? J[i - 1] : 0) >= 2;
      if (valid) {
        for (int32_t q = from; q <= K; ++q) seg[q] = &table.At(q > 0 ? J[q - 1] + 1 : 1, q < K ? J[q] : n);
      } else {
        knhudson::Segments(table, n, K, J, seg);
        from = 0;
      }
      for (int32_t q = from; q <= K; ++q) {
        theta[2 * q] = seg[q]->mBeta(0);
        theta[2 * q + 1] = seg[q]->mBeta(1);
        pre[q + 1] = pre[q] + seg[q]->mSSE(0);
      }
      for (int32_t i = from; i < K; ++i) loaded[i] = J[i];
      haveLoaded = true;
      if (cutsVisited != nullptr) ++*cutsVisited;
      const double sseUnc = pre[K + 1];
      // The prefixes of j ends that changed (all after the minimum fell),
      // shortest first: when even the least completion of a prefix leaves
      // the segments' SSEs above the minimum, every cut that begins with it
      // fails the test below (the minimum only falls), so the run of them
      // is skipped. The margin covers the other order of the sums.
      if (prune) {
        int64_t skipTo = 0;  // 0-based position of the first cut after the run
        for (int32_t j = lowered ? 1 : from + 1; j < K; ++j) {
          const double bound = pre[j] + rest[static_cast<size_t>(K - j) * restStride + static_cast<size_t>(J[j - 1])];
          if (bound * (1.0 - kPrefixMargin) > pcvSSMin(d)) {
            skipTo = EndOfPrefixRun(*qRow, c - 1, J, j);
            break;
          }
        }
        lowered = false;
        if (skipTo > 0) {
          c = skipTo + 1;
          if (c > qRow->lCount) {
            // As the enumeration would go on from the run's last cut.
            const int16_t* last = qRow->viCut.data() + (qRow->lCount - 1) * K;
            for (int32_t i = 0; i < K; ++i) J[i] = last[i];
            more = knhudson::NextCut(r, K, J);
          }
          continue;
        }
      }
      // The constraints only raise the SSE: a cut whose separate lines are
      // already worse than the minimum cannot improve it.
      if (K > 0 && pcvSSMin(d) >= sseUnc) {
        ++*configurations;
        // Join at the next observation (type 3) only where the following
        // segment is too short to be cut one observation later.
        for (int32_t i = 0; i < K; ++i) mTypes[i] = knhudson::JoinTypesAt(r, K, J, i);
        double bestRise = kLoses;
        for (int32_t i = 0; i < K; ++i) joinBest[i] = 0.0;
        for (int32_t j = 0; j < P; ++j) candBest[j] = theta[j];
        // Forcing more joins only raises the SSE, so the rise of a
        // combination is at least that of any subset of its forced joins; a
        // join forced alone rises by u_i^2 / (c_i S c_i'). A combination
        // whose bound exceeds the room left (minimum - SSE_unc) cannot lower
        // the minimum and is not solved; the small slack keeps every
        // combination that could tie. Results are unchanged.
        const double room = pcvSSMin(d) - sseUnc;
        const double slack = room + 1e-12 * std::fabs(pcvSSMin(d));
        for (int32_t i = 0; i < K; ++i) {
          single[i][0] = 0.0;
          for (int32_t type = 2; type <= mTypes[i]; ++type) {
            const double xs = x[static_cast<size_t>(type == 2 ? J[i] : J[i] + 1)];
            const double u = theta[2 * i] + xs * theta[2 * i + 1] - theta[2 * i + 2] - xs * theta[2 * i + 3];
            const double dd = knhudson::QuadForm(seg[i]->mInvXWX, 1.0, xs, 1.0, xs) +
                              knhudson::QuadForm(seg[i + 1]->mInvXWX, -1.0, -xs, -1.0, -xs);
            single[i][type - 1] = u * u / dd;
          }
        }
        // A free join whose neighbours are free too keeps the segments' own
        // lines, so whether it lies in its gap is known before any solve.
        for (int32_t i = 0; i < K; ++i) {
          const double xi = Meet(theta, i);
          freeInGap[i] = x[static_cast<size_t>(J[i])] <= xi && xi <= x[static_cast<size_t>(J[i] + 1)];
        }
        // Depth-first over the join types, t_1 slowest (the enumeration
        // order): a partial combination is dropped with all its completions
        // when its bound already exceeds the room, or when a free join
        // between two free neighbours lies outside its gap. The lower bound
        // is the best sum of rises over forced joins no two of them adjacent
        // (joins that share no segment add their rises exactly), kept as
        // the keep/skip pair of a path.
        double keepAt[knhudson::kMaxK + 1], skipAt[knhudson::kMaxK + 1];
        keepAt[0] = skipAt[0] = 0.0;
        for (int32_t i = 0; i < K; ++i) t[i] = 0;
        int32_t depth = 0;
        while (depth >= 0) {
          if (++t[depth] > mTypes[depth]) {
            t[depth] = 0;
            --depth;
            continue;
          }
          const double withI = skipAt[depth] + single[depth][t[depth] - 1];
          const double skipN = keepAt[depth] > skipAt[depth] ? keepAt[depth] : skipAt[depth];
          if ((withI > skipN ? withI : skipN) > slack) continue;
          // A middle segment shorter than the rule needs a trendknot on a
          // neighbouring observation.
          if (depth >= 1 && !knhudson::SegmentLongEnough(r, J, t, depth)) continue;
          if (depth == 0 && !knhudson::FirstJoinAdmitted(r, J, t)) continue;
          if (depth + 1 == K && !knhudson::LastJoinAdmitted(r, K, J, t)) continue;
          const bool freeHere = t[depth] == 1;
          if (depth >= 1 && freeHere && t[depth - 1] == 1 && !freeInGap[depth - 1] && (depth == 1 || t[depth - 2] == 1))
            continue;
          if (depth + 1 < K) {
            keepAt[depth + 1] = withI;
            skipAt[depth + 1] = skipN;
            ++depth;
            continue;
          }
          if (freeHere && !freeInGap[depth] && (depth == 0 || t[depth - 1] == 1)) continue;
          // Forced joins sit on an observation; a free join's place comes
          // from the adjusted lines below.
          for (int32_t i = 0; i < K; ++i)
            if (t[i] != 1) xStar[i] = x[static_cast<size_t>(t[i] == 2 ? J[i] : J[i] + 1)];
          double rise = knhudson::AdjustFast(K, seg, tri, xStar, t, theta, cand);
          bool admissible = true;
          for (int32_t i = 0; i < K; ++i) {
            if (t[i] != 1) continue;
            const double xi = Meet(cand, i);
            xStar[i] = Round6(xi);
            // Both ends allowed; NaN (parallel lines) fails.
            if (!(x[static_cast<size_t>(J[i])] <= xi && xi <= x[static_cast<size_t>(J[i] + 1)])) admissible = false;
          }
          if (!admissible) rise = kLoses;
          // Equal increments: the later combination wins.
          if (rise <= bestRise) {
            bestRise = rise;
            for (int32_t i = 0; i < K; ++i) joinBest[i] = admissible ? xStar[i] : 0.0;
            for (int32_t j = 0; j < P; ++j) candBest[j] = cand[j];
          }
        }
        const double sseCand = sseUnc + bestRise;
        if (pcvSSMin(d) >= sseCand) {
          lowered = lowered || pcvSSMin(d) != sseCand;
          pcvSSMin(d) = sseCand;
          for (int32_t j = 0; j < P; ++j) bestTheta[j] = candBest[j];
          for (int32_t i = 0; i < K; ++i) bestJoin[i] = joinBest[i];
        }
      }
      ++c;
      more = K > 0 && knhudson::NextCut(r, K, J);
    }

    // The placements no cut represents, fitted directly: one replaces the
    // minimum only when lower by more than rounding (1e-12 relative). Such
    // placements can span the same fits as others (two trendknots around
    // a single observation fit it exactly wherever they lie), and their
    // equal SSEs must not be told apart by the last digits.
    const std::vector<int16_t>* shorts = K > 0 ? &qRow->viShort : nullptr;
    if (shorts != nullptr && !shorts->empty()) {
      if (static_cast<int32_t>(table.vdY.size()) != n)
        KnException::Generatef("The partition table holds %d responses; the cohort has %d observations.", kClass,
                               static_cast<int>(table.vdY.size()), static_cast<int>(n));
      std::vector<double> xs(static_cast<size_t>(n)), ws(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) {
        xs[static_cast<size_t>(i)] = x[static_cast<size_t>(i) + 1];
        ws[static_cast<size_t>(i)] = (*gpmWgt)(i + 1, i + 1);
      }
      DirectFit fit(n, xs.data(), ws.data(), table.vdY.data(), K);
      const size_t count = shorts->size() / static_cast<size_t>(K);
      for (size_t q = 0; q < count; ++q) {
        const int16_t* site = shorts->data() + q * static_cast<size_t>(K);
        const double bound = std::max(ShortBound(table, n, K, site, false), ShortBound(table, n, K, site, true));
        if (!(pcvSSMin(d) > bound)) continue;
        ++*configurations;
        double sse = 0.0;
        if (!fit.Run(K, site, &sse, cand, xStar)) continue;
        if (sse < pcvSSMin(d) - kTieLevel * pcvSSMin(d)) {
          pcvSSMin(d) = sse;
          for (int32_t j = 0; j < P; ++j) bestTheta[j] = cand[j];
          for (int32_t i = 0; i < K; ++i) bestJoin[i] = xStar[i];
        }
      }
    }

    if (d == 1 && sseEntry > pcvSSMin(1)) {
      pcvKNs.ReSize(K);
      for (int32_t i = 0; i < K; ++i) pcvKNs.element(i) = bestJoin[i];
      pcvParam.ReSize(3 * K + 2);
      for (int32_t q = 0; q <= K; ++q) {
        pcvParam.element(q) = bestTheta[2 * q];
        pcvParam.element(K + 1 + q) = bestTheta[2 * q + 1];
      }
      for (int32_t i = 0; i < K; ++i) pcvParam.element(2 * K + 2 + i) = bestTheta[2 * i + 3] - bestTheta[2 * i + 1];
    }
  });
}

namespace {

// State of the plain recursive search of GridSearchForHudsonsReference.
struct HudsonSearch {
  knCalculator* calc = nullptr;
  int32_t G = 0, K = 0, P = 0;
  std::vector<int32_t> cols;  // 1-based columns of gpmX0
  kn::SymmetricMatrix A, Ainv;
  kn::Matrix XWYsub, XWY;
  kn::ColumnVector YWY, beta, sse;
  double* ssMin = nullptr;
  KnProgressInterface* progress = nullptr;
};

bool Stop(KnProgressInterface* p) { return p != nullptr && p->GetIsCancelled(); }

// Levels 0..8; levels at or beyond K run once with g = G.
void Search_Hudsons(HudsonSearch& st, int32_t level, int32_t first) {
  for (int32_t g = first; g <= st.G; ++g) {
    if (Stop(st.progress)) return;
    if (st.K > level) st.cols[static_cast<size_t>(level + 2)] = g + 2;
    if (level <= 7) {
      const int32_t next = st.K > level + 1 ? static_cast<int32_t>((*st.calc->gpcvNextGrid)(g)) : st.G;
      Search_Hudsons(st, level + 1, next);
      (void)Stop(st.progress);
      continue;
    }
    for (int32_t i = 3; i <= st.P; ++i) {
      for (int32_t j = 1; j <= i; ++j)
        st.A(i, j) = (*st.calc->gpsmXWX0)(st.cols[static_cast<size_t>(i - 1)], st.cols[static_cast<size_t>(j - 1)]);
      for (int32_t c = 1; c <= 2; ++c) st.XWYsub(i, c) = st.XWY(st.cols[static_cast<size_t>(i - 1)], c);
    }
    int16_t rank = 0;
    // A placement whose X'WX is not positive semi-definite has no SSE.
    if (!st.calc->Invert(static_cast<int16_t>(st.P), st.A, st.Ainv, &rank)) continue;
    st.calc->WLS(2, st.XWYsub, st.A, st.Ainv, st.YWY, st.beta, st.sse, &rank);
    if (*st.ssMin > st.sse(2)) *st.ssMin = st.sse(2);
    (void)Stop(st.progress);
  }
}

}  // namespace

// The set-up every Hudson grid search shares: the cross products checked,
// the progress range, the best X'WX's intercept block and the dense copies of
// X'WX and the next-grid table; the caller adds its responses.
knGridSearchInput knCalculator::HudsonSearchInput(int32_t K, int16_t wNGrid, KnProgressInterface* pProgress) {
  const int32_t nc = 2 + wNGrid;
  if (gpsmXWX0->Nrows() < nc || gpcvNextGrid->Nrows() < wNGrid)
    KnException::Generatef("The cross products hold %d columns; the grid of %d points needs %d.", kClass,
                           static_cast<int>(gpsmXWX0->Nrows()), static_cast<int>(wNGrid), static_cast<int>(nc));
  const int32_t first = K != 0 ? 1 : wNGrid;
  if (pProgress != nullptr) {
    pProgress->SetRange(first, wNGrid);
    pProgress->SetPosition(pProgress->GetMinimum());
  }
  gsmBestXWX.ReSize(K + 2);
  for (int32_t c = 1; c <= 2; ++c)
    for (int32_t r = 1; r <= c; ++r) gsmBestXWX(c, r) = (*gpsmXWX0)(c, r);
  // Dense copies of the search inputs (the buffers keep their storage
  // between data sets).
  hudsonXWX_.resize(static_cast<size_t>(nc) * nc);
  for (int32_t r = 0; r < nc; ++r)
    for (int32_t c = 0; c < nc; ++c) hudsonXWX_[static_cast<size_t>(r) * nc + c] = gpsmXWX0->element(r, c);
  hudsonNext_.resize(static_cast<size_t>(wNGrid));
  for (int32_t g = 0; g < wNGrid; ++g)
    hudsonNext_[static_cast<size_t>(g)] = static_cast<int32_t>(gpcvNextGrid->element(g));
  knGridSearchInput in;
  in.lNumGrid = wNGrid;
  in.lNumKN = K;
  in.pXWX = hudsonXWX_.data();
  in.pNext = hudsonNext_.data();
  in.bTrackBest = false;
  in.pProgress = pProgress;
  return in;
}

void knCalculator::GridSearchForHudsons(int16_t /*wUnused*/, int32_t d, int16_t wNKN, kn::ColumnVector& /*pcvKNs*/,
                                        kn::ColumnVector& pcvParam, kn::ColumnVector& pcvSSMin, int16_t wNGrid,
                                        kn::Matrix& /*pmSSGrd*/, KnProgressInterface* pProgress) {
  knCalculatorGuard("GridSearchForHudson()", "knCalculator::GridSearchForHudsons()", [&] {
    if (wNKN < 0 || wNKN > kMaxGridSearchTrendknots)
      KnException::Generatef("The grid search places 0 to %d trendknots; %d were asked for.", kClass,
                             static_cast<int>(kMaxGridSearchTrendknots), static_cast<int>(wNKN));
    const int32_t K = wNKN;
    const int32_t nc = 2 + wNGrid;
    pcvParam.ReSize(3 * K + 2);
    pcvSSMin(d) = kNoFitSSE;
    // Cross products of the responses less their weighted means, as the
    // grid search takes them: the SSEs keep their digits when the responses
    // vary little about a large level.
    kn::ColumnVector means;
    PreCalcXWYCentred(2, hudsonXWY_, hudsonYWY_, means);
    if (hudsonXWY_.Nrows() != nc)
      KnException::Generatef("The cross products hold %d columns; the grid of %d points needs %d.", kClass,
                             static_cast<int>(gpsmXWX0->Nrows()), static_cast<int>(wNGrid), static_cast<int>(nc));
    knGridSearchInput in = HudsonSearchInput(K, wNGrid, pProgress);
    in.lNumY = 2;
    in.pXWY = hudsonXWY_.data();
    in.pYWY = hudsonYWY_.data();
    double ss[2] = {kNoFitSSE, kNoFitSSE};
    knGridSearchOutput out;
    out.pSSMin = ss;
    searchKernel_.Run(in, out);
    // Only the permuted data set (column 2) counts.
    if (pcvSSMin(d) > ss[1]) pcvSSMin(d) = ss[1];
  });
}

void knCalculator::GridSearchForHudsonsReference(int32_t d, int16_t wNKN, kn::ColumnVector& pcvSSMin,
                                                 int16_t wNGrid, KnProgressInterface* pProgress) {
  knCalculatorGuard("GridSearchForHudson()", "knCalculator::GridSearchForHudsons()", [&] {
    HudsonSearch st;
    st.calc = this;
    st.G = wNGrid;
    st.K = wNKN;
    st.P = wNKN + 2;
    st.cols.assign(static_cast<size_t>(st.P), 0);
    st.cols[0] = 1;
    st.cols[1] = 2;
    kn::ColumnVector means;
    PreCalcXWYCentred(2, st.XWY, st.YWY, means);
    st.A.ReSize(st.P);
    st.XWYsub.ReSize(st.P, 2);
    for (int32_t c = 1; c <= 2; ++c) {
      for (int32_t r = 1; r <= c; ++r) st.A(c, r) = (*gpsmXWX0)(c, r);
      for (int32_t j = 1; j <= 2; ++j) st.XWYsub(c, j) = st.XWY(c, j);
    }
    st.sse.ReSize(2);
    pcvSSMin(d) = kNoFitSSE;
    st.ssMin = &pcvSSMin(d);
    st.progress = pProgress;
    Search_Hudsons(st, 0, wNKN != 0 ? 1 : wNGrid);
  });
}

void knCalculator::HudsonsReference(int32_t d, int16_t K, const knUpperTriangularMatrix& table, const knQMatrix& Q,
                                    kn::ColumnVector& pcvKNs, kn::ColumnVector& pcvParam,
                                    kn::ColumnVector& pcvSSMin) {
  knCalculatorGuard("Hudsons()", "knCalculator::Hudsons()", [&] {
    const knFitSettings& fs = Settings();
    const int32_t nEnd = fs.wMinObsEnd;
    const int32_t nBetween = fs.lMinObsBetween;
    const int32_t n = gwNObs;
    const int32_t P = 2 * K + 2;
    const int32_t combos = static_cast<int32_t>(std::pow(3.0, K));
    auto xAt = [&](int32_t r) { return (*gpmX)(r, 2); };
    const double sseEntry = pcvSSMin(d);
    kn::ColumnVector bestJoin(K), bestTheta(P);
    for (int32_t i = 1; i <= K && i <= pcvKNs.Nrows(); ++i) bestJoin(i) = pcvKNs(i);
    kn::RowVector delta(combos);
    kn::Matrix joins(K > 0 ? K : 1, combos), params(P, combos);
    kn::ColumnVector J;
    FirstCut(K, J);
    const knhudson::CutRule rule = knhudson::CutRuleOf(fs, n);
    int32_t Jfirst[knhudson::kMaxK];
    bool more = knhudson::FirstCut(rule, K, Jfirst);
    int64_t c = 1;
    while (more) {
      kn::Matrix S(P, P), C, DQ;
      if (K > 0) {
        const knQ q = Q.GetQ(K, c);
        J = q.cvCut;
        C = q.mC;
        DQ = q.mCSCt;
      }
      kn::ColumnVector theta(P);
      double sseUnc = 0.0;
      int32_t a = 1;
      for (int32_t sg = 1; sg <= K + 1; ++sg) {
        const int32_t b = sg <= K ? static_cast<int32_t>(J(sg)) : n;
        const knPartition& p = table.GetPartition(a, b);
        for (int32_t u = 0; u < 2; ++u)
          for (int32_t v = 0; v < 2; ++v) S(2 * sg - 1 + u, 2 * sg - 1 + v) = p.mInvXWX(u, v);
        theta(2 * sg - 1) = p.mBeta(0);
        theta(2 * sg) = p.mBeta(1);
        sseUnc += p.mSSE(0);
        a = b + 1;
      }
      auto meet = [&](const kn::ColumnVector& th, int32_t i) {
        return (th(2 * i + 1) - th(2 * i - 1)) / (th(2 * i) - th(2 * i + 2));
      };
      if (K > 0 && pcvSSMin(d) >= sseUnc) {
        delta = kLoses;
        std::vector<int32_t> m(K), t(K, 1);
        for (int32_t i = 1; i <= K; ++i) {
          const int32_t lo = static_cast<int32_t>(J(i)) + 1;
          const int32_t hi = i < K ? static_cast<int32_t>(J(i + 1)) : n;
          m[i - 1] = (i < K ? hi - lo <= nBetween + 2 : n - lo <= nEnd + 1) ? 3 : 2;
        }
        int32_t k = 0;
        while (true) {
          ++k;
          kn::ColumnVector xs(K), th = theta, corr(P);
          for (int32_t i = 1; i <= K; ++i)
            xs(i) = t[i - 1] == 1 ? meet(theta, i) : t[i - 1] == 2 ? xAt(static_cast<int32_t>(J(i)))
                                                                 : xAt(static_cast<int32_t>(J(i)) + 1);
          double rise = AdjustBetas(S, C, DQ, th, corr, xs, t, K);
          if (rise != 0.0) th = theta - corr;
          for (int32_t j = 1; j <= P; ++j) params(j, k) = th(j);
          bool ok = true;
          for (int32_t i = 1; i <= K; ++i) {
            if (t[i - 1] != 1) continue;
            const double xi = meet(th, i);
            xs(i) = Round6(xi);
            if (!(xAt(static_cast<int32_t>(J(i))) <= xi && xi <= xAt(static_cast<int32_t>(J(i)) + 1))) ok = false;
          }
          std::vector<int32_t> Ji(K);
          for (int32_t i = 1; i <= K; ++i) Ji[i - 1] = static_cast<int32_t>(J(i));
          for (int32_t i = 1; i < K; ++i)
            if (!knhudson::SegmentLongEnough(rule, Ji.data(), t.data(), i)) ok = false;
          if (!knhudson::FirstJoinAdmitted(rule, Ji.data(), t.data()) ||
              !knhudson::LastJoinAdmitted(rule, K, Ji.data(), t.data()))
            ok = false;
          for (int32_t i = 1; i <= K; ++i) joins(i, k) = ok ? xs(i) : 0.0;
          delta(k) = ok ? rise : kLoses;
          int32_t i = K - 1;
          while (i >= 0 && t[i] == m[i]) t[i--] = 1;
          if (i < 0) break;
          ++t[i];
        }
        int32_t best = 1;
        for (int32_t j = 2; j <= combos; ++j)
          if (delta(j) <= delta(best)) best = j;
        // Only enumerated combinations compete (the rest hold no values).
        if (best > k) {
          best = 1;
          for (int32_t j = 2; j <= k; ++j)
            if (delta(j) <= delta(best)) best = j;
        }
        const double cand = sseUnc + delta(best);
        if (pcvSSMin(d) >= cand) {
          pcvSSMin(d) = cand;
          for (int32_t j = 1; j <= P; ++j) bestTheta(j) = params(j, best);
          for (int32_t i = 1; i <= K; ++i) bestJoin(i) = joins(i, best);
        }
      }
      ++c;
      more = K > 0 && IncrementGrid(K, J);
    }
    // The placements no cut represents: the design with a step and a slope
    // step per gap, by column-pivoted QR.
    const std::vector<int16_t> shorts = K > 0 ? Q.GetRow(K).viShort : std::vector<int16_t>();
    for (size_t q = 0; K > 0 && q < shorts.size() / static_cast<size_t>(K); ++q) {
      const int16_t* site = shorts.data() + q * static_cast<size_t>(K);
      int32_t p = 2;
      for (int32_t i = 0; i < K; ++i) p += site[i] % 2 == 0 ? 1 : 2;
      Eigen::MatrixXd D = Eigen::MatrixXd::Zero(n, p);
      Eigen::VectorXd Y(n);
      for (int32_t r = 1; r <= n; ++r) {
        const double sw = std::sqrt((*gpmWgt)(r, r));
        D(r - 1, 0) = sw;
        D(r - 1, 1) = sw * xAt(r);
        Y(r - 1) = sw * table.vdY[static_cast<size_t>(r - 1)];
        int32_t col = 2;
        for (int32_t i = 0; i < K; ++i) {
          const int32_t h = knhudson::SiteHi(site[i]);
          if (r > h) {
            if (site[i] % 2 == 1) D(r - 1, col++) = sw;
            D(r - 1, col++) = sw * (xAt(r) - xAt(h));
          } else {
            col += site[i] % 2 == 0 ? 1 : 2;
          }
        }
      }
      const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(D);
      if (qr.rank() < p) continue;
      const Eigen::VectorXd beta = qr.solve(Y);
      const double sse = (Y - D * beta).squaredNorm();
      kn::ColumnVector th(P), xs(K);
      double a0 = beta(0), b0 = beta(1);
      th(1) = a0;
      th(2) = b0;
      bool ok = true;
      for (int32_t i = 0, col = 2; i < K; ++i) {
        const int32_t h = knhudson::SiteHi(site[i]);
        if (site[i] % 2 == 0) {
          a0 -= beta(col) * xAt(h);
          b0 += beta(col);
          xs(i + 1) = xAt(h);
          col += 1;
        } else {
          a0 += beta(col) - beta(col + 1) * xAt(h);
          b0 += beta(col + 1);
          const double xi = xAt(h) - beta(col) / beta(col + 1);
          if (!(xAt(h) <= xi && xi <= xAt(h + 1))) ok = false;
          xs(i + 1) = Round6(xi);
          col += 2;
        }
        th(2 * i + 3) = a0;
        th(2 * i + 4) = b0;
      }
      if (ok && sse < pcvSSMin(d) - kTieLevel * pcvSSMin(d)) {
        pcvSSMin(d) = sse;
        bestTheta = th;
        bestJoin = xs;
      }
    }
    if (d == 1 && sseEntry > pcvSSMin(1)) {
      pcvKNs = bestJoin;
      pcvParam.ReSize(3 * K + 2);
      for (int32_t q = 1; q <= K + 1; ++q) {
        pcvParam(q) = bestTheta(2 * q - 1);
        pcvParam(K + 1 + q) = bestTheta(2 * q);
      }
      for (int32_t i = 1; i <= K; ++i) pcvParam(2 * K + 2 + i) = bestTheta(2 * i + 2) - bestTheta(2 * i);
    }
  });
}
