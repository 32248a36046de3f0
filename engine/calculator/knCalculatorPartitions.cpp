// knCalculator: cut configurations of Hudson's method and the tables that
// make them cheap: the partition table (one weighted line per observation
// range) and the Q table (continuity constraints per configuration).

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knCalculatorGuard.h"
#include "engine/calculator/knCalculatorHudsonDetail.h"
#include "engine/calculator/knQMatrix.h"
#include "engine/calculator/knUpperTriangularMatrix.h"
#include "session/knSession.h"

namespace {

constexpr const char* kClass = "knCalculator";

// The 2 x 2 inverse by the adjugate; a singular matrix raises.
Eigen::Matrix2d Inverse2(double a11, double a21, double a22) {
  const double det = a11 * a22 - a21 * a21;
  if (det == 0.0) KnException::Generate("Inverse: the 2 x 2 matrix is singular.", "KnMatrix");
  Eigen::Matrix2d inv;
  inv(0, 0) = a22 / det;
  inv(0, 1) = -a21 / det;
  inv(1, 0) = -a21 / det;
  inv(1, 1) = a11 / det;
  return inv;
}

}  // namespace

namespace knhudson {

CutRule CutRuleOf(const knFitSettings& fs, int32_t n) {
  CutRule r;
  r.n = n;
  r.nEnd = fs.wMinObsEnd;
  r.first = std::max(r.nEnd + 1, 2);
  r.lowest = std::max(r.nEnd, 2);
  r.step = fs.lMinObsBetween + 2;
  r.minStep = std::max(fs.lMinObsBetween, 2);
  return r;
}

namespace {

// The odometer: component i (from the last) steps by one; when it still
// leaves room for the components after it, those restart at their smallest
// values. A component that overran keeps its value until an earlier one
// resets it.
bool StepCut(const CutRule& r, int32_t K, int32_t* J) {
  for (int32_t i = K; i >= 1; --i) {
    J[i - 1] += 1;
    if (J[i - 1] + (K - i) * r.minStep <= r.n - r.lowest) {
      for (int32_t j = i + 1; j <= K; ++j) J[j - 1] = J[i - 1] + (j - i) * r.minStep;
      return true;
    }
  }
  return false;
}

}  // namespace

bool FirstCut(const CutRule& r, int32_t K, int32_t* J) {
  for (int32_t i = 0; i < K; ++i) J[i] = r.lowest + i * r.minStep;
  if (K > 0 && J[K - 1] > r.n - r.lowest) return false;
  return !CutAddsNoPlacement(r, K, J) || NextCut(r, K, J);
}

// The next cut that can add a placement.
bool NextCut(const CutRule& r, int32_t K, int32_t* J) {
  while (StepCut(r, K, J))
    if (!CutAddsNoPlacement(r, K, J)) return true;
  return false;
}

namespace {

// Depth-first search over the sites of ShortPlacements. The state after a
// prefix of trendknots: the last site, the smallest end J of a cut for the
// prefix whose segments each own two observations (g: 0 for SiteHi - 1, 1
// for SiteHi, 2 when there is none) and whether a trendknot lies in a gap.
// A memo of whether a state has a completion in the set keeps the search
// to the placements it writes.
struct ShortSearch {
  const CutRule& r;
  int32_t K;
  std::vector<int8_t> memo;  // 0 unknown, 1 yes, 2 no
  int32_t site[kMaxK] = {};
  std::vector<int16_t>* out = nullptr;

  ShortSearch(const CutRule& rule, int32_t k) : r(rule), K(k), memo(static_cast<size_t>(k) * (2 * rule.n + 1) * 6, 0) {}

  // The end J after site `code` given the end before it (-1: none).
  static int32_t Step(int32_t prevJ, int32_t code) {
    if (prevJ < 0) return -1;
    const int32_t hi = SiteHi(code);
    const int32_t lo = code % 2 == 0 ? hi - 1 : hi;
    for (int32_t J = lo; J <= hi; ++J)
      if (J - prevJ >= 2) return J;
    return -1;
  }
  static int32_t State(int32_t code, int32_t J) { return J < 0 ? 2 : J - SiteHi(code) + 1; }
  static int32_t EndOf(int32_t code, int32_t g) { return g == 2 ? -1 : SiteHi(code) - 1 + g; }

  // First site code the trendknot after `code` may take (the first
  // trendknot: prev 0).
  int32_t FirstNext(int32_t code) const {
    for (int32_t c = code + 1; c <= 2 * r.n; ++c)
      if (code == 0 ? SiteHi(c) >= r.nEnd + 1 : SiteHi(c) - SiteLo(code) + 1 >= r.step) return c;
    return 2 * r.n + 1;
  }

  // Whether sites i.. can complete the prefix ending at `code` (state g,
  // gap) into a placement of the set.
  bool Completes(int32_t i, int32_t code, int32_t g, bool gap) {
    if (i == K) {
      if (!gap || r.n - SiteLo(code) + 1 < r.nEnd + 1) return false;
      return g == 2 || r.n - EndOf(code, g) < 2;
    }
    int8_t& m = memo[((static_cast<size_t>(i) * (2 * r.n + 1) + code) * 3 + g) * 2 + (gap ? 1 : 0)];
    if (m != 0) return m == 1;
    bool any = false;
    const int32_t prevJ = i == 0 ? 0 : EndOf(code, g);
    for (int32_t c = FirstNext(i == 0 ? 0 : code); c <= 2 * r.n && !any; ++c)
      any = Completes(i + 1, c, State(c, Step(prevJ, c)), gap || c % 2 == 1);
    m = any ? 1 : 2;
    return any;
  }

  void Emit(int32_t i, int32_t code, int32_t g, bool gap) {
    if (i == K) {
      for (int32_t k = 0; k < K; ++k) out->push_back(static_cast<int16_t>(site[k]));
      return;
    }
    const int32_t prevJ = i == 0 ? 0 : EndOf(code, g);
    for (int32_t c = FirstNext(i == 0 ? 0 : code); c <= 2 * r.n; ++c) {
      const int32_t g2 = State(c, Step(prevJ, c));
      const bool gap2 = gap || c % 2 == 1;
      if (!Completes(i + 1, c, g2, gap2)) continue;
      site[i] = c;
      Emit(i + 1, c, g2, gap2);
    }
  }
};

}  // namespace

void ShortPlacements(const CutRule& r, int32_t K, std::vector<int16_t>& out) {
  if (K < 1 || K > kMaxK || r.n < 2) return;
  ShortSearch s(r, K);
  s.out = &out;
  s.Emit(0, 0, 1, false);
}

}  // namespace knhudson

int64_t knCalculator::Combinations(int16_t n, int16_t K) {
  if (K <= 0) return 1;
  if (K > n) return 0;
  // C(n, i) = C(n, i - 1) (n - i + 1) / i: every step is an exact division
  // and the intermediate never exceeds C(n, K) (n - K + 1).
  int64_t c = 1;
  for (int32_t i = 1; i <= K; ++i) {
    int64_t p = 0;
    if (__builtin_mul_overflow(c, static_cast<int64_t>(n - i + 1), &p))
      KnException::Generatef("C(%d, %d) does not fit in 64 bits.", kClass, static_cast<int>(n), static_cast<int>(K));
    c = p / i;
  }
  return c;
}

void knCalculator::FirstCut(int16_t K, kn::ColumnVector& J) {
  const knhudson::CutRule r = knhudson::CutRuleOf(Settings(), gwNObs);
  J.ReSize(K);
  std::vector<int32_t> j(static_cast<size_t>(K > 0 ? K : 0));
  knhudson::FirstCut(r, K, j.data());
  for (int32_t i = 1; i <= K; ++i) J(i) = j[static_cast<size_t>(i - 1)];
}

bool knCalculator::IncrementGrid(int16_t K, kn::ColumnVector& J) {
  return KnWithCallpath("IncrementGrid()", kClass, [&]() -> bool {
    const knhudson::CutRule r = knhudson::CutRuleOf(Settings(), gwNObs);
    std::vector<int32_t> j(static_cast<size_t>(K > 0 ? K : 0));
    for (int32_t i = 1; i <= K; ++i) j[static_cast<size_t>(i - 1)] = static_cast<int32_t>(J(i));
    const bool more = knhudson::NextCut(r, K, j.data());
    for (int32_t i = 1; i <= K; ++i) J(i) = j[static_cast<size_t>(i - 1)];
    return more;
  });
}

int64_t knCalculator::CountConfigurations(int16_t K) {
  if (K <= 0) return 1;
  const knhudson::CutRule r = knhudson::CutRuleOf(Settings(), gwNObs);
  int32_t J[knhudson::kMaxK];
  if (!knhudson::FirstCut(r, K, J)) return 0;
  int64_t count = 1;
  while (knhudson::NextCut(r, K, J)) ++count;
  return count;
}

void knCalculator::Partitions(knUpperTriangularMatrix& table) {
  knCalculatorGuard("Partitions()", "knCalculator::Partitions()", [&] {
    const int32_t n = gwNObs;
    const kn::Matrix& X = *gpmX;
    const kn::Matrix& W = *gpmWgt;
    const kn::Matrix& Y = *gpmY;
    table.vdY.resize(static_cast<size_t>(n > 0 ? n : 0));
    for (int32_t r = 1; r <= n; ++r) table.vdY[static_cast<size_t>(r - 1)] = Y(r, 1);
    for (int32_t i = 1; i <= n - 1; ++i) {
      for (int32_t j = i + 1; j <= n; ++j) {
        // X'WX and X'Wy over rows i..j, rows in order.
        double a11 = 0.0, a21 = 0.0, a22 = 0.0, b1 = 0.0, b2 = 0.0;
        for (int32_t r = i; r <= j; ++r) {
          const double w = W(r, r), x1 = X(r, 1), x2 = X(r, 2), y = Y(r, 1);
          a11 += x1 * w * x1;
          a21 += x2 * w * x1;
          a22 += x2 * w * x2;
          b1 += x1 * w * y;
          b2 += x2 * w * y;
        }
        knPartition& p = table.GetPartition(i, j);
        p.mInvXWX = Inverse2(a11, a21, a22);
        p.mBeta(0) = p.mInvXWX(0, 0) * b1 + p.mInvXWX(0, 1) * b2;
        p.mBeta(1) = p.mInvXWX(1, 0) * b1 + p.mInvXWX(1, 1) * b2;
        double sse = 0.0, scale = 0.0;
        for (int32_t r = i; r <= j; ++r) {
          const double e = Y(r, 1) - (X(r, 1) * p.mBeta(0) + X(r, 2) * p.mBeta(1));
          sse += W(r, r) * e * e;
          scale += W(r, r) * Y(r, 1) * Y(r, 1);
        }
        // A range the line fits to rounding (two observations always) is an
        // exact fit: an SSE at the rounding level of the range's own sum of
        // squares. A fixed threshold would also clear the true SSEs of
        // responses that vary little (logarithms of levels near one value),
        // lowering a fit's SSE below that of its own trendknots.
        if (sse <= 1e-20 * scale) sse = 0.0;
        p.mSSE(0) = sse;
      }
    }
  });
}

void knCalculator::PartitionSSEs(knUpperTriangularMatrix& table, int32_t d) {
  knCalculatorGuard("PartitionSSEs()", "knCalculator::PartitionSSEs()", [&] {
    const int32_t n = gwNObs;
    const int32_t c = d <= 1 ? d : 2;
    const kn::Matrix& Ym = *gpmY;
    if (n > gpmX->Nrows() || n > gpmWgt->Nrows() || n > Ym.Nrows() || c < 1 || c > Ym.Ncols())
      KnException::Generatef("Data set %d needs response column %d of %d rows; the cohort holds %d x %d.", kClass,
                             static_cast<int>(d), static_cast<int>(c), static_cast<int>(n),
                             static_cast<int>(Ym.Nrows()), static_cast<int>(Ym.Ncols()));
    std::vector<double> y(n);
    const int32_t ny = Ym.Ncols();
    for (int32_t r = 0; r < n; ++r) y[r] = Ym.data()[static_cast<int64_t>(r) * ny + (c - 1)];
    PartitionSSEsOf(table, y.data(), d);
  });
}

void knCalculator::PartitionSSEsOf(knUpperTriangularMatrix& table, const double* y, int32_t d) const {
  knCalculatorGuard("PartitionSSEs()", "knCalculator::PartitionSSEs()", [&] {
    const int32_t n = gwNObs;
    const kn::Matrix& Xm = *gpmX;
    const kn::Matrix& Wm = *gpmWgt;
    if (n > Xm.Nrows() || n > Wm.Nrows())
      KnException::Generatef("Data set %d needs %d rows of x values and weights; the cohort holds %d and %d.",
                             kClass, static_cast<int>(d), static_cast<int>(n), static_cast<int>(Xm.Nrows()),
                             static_cast<int>(Wm.Nrows()));
    // Row-major buffers: x and weights once.
    std::vector<double> x1(n), x2(n), w(n);
    for (int32_t r = 0; r < n; ++r) {
      x1[r] = Xm.data()[2 * r];
      x2[r] = Xm.data()[2 * r + 1];
      w[r] = Wm.data()[static_cast<int64_t>(r) * Wm.Ncols() + r];
    }
    table.vdY.assign(y, y + n);
    for (int32_t i = 1; i <= n - 1; ++i) {
      // X'Wy grows by one row as j does: the same terms in the same order as
      // a sum over i..j from scratch.
      double b1 = x1[i - 1] * w[i - 1] * y[i - 1];
      double b2 = x2[i - 1] * w[i - 1] * y[i - 1];
      for (int32_t j = i + 1; j <= n; ++j) {
        b1 += x1[j - 1] * w[j - 1] * y[j - 1];
        b2 += x2[j - 1] * w[j - 1] * y[j - 1];
        knPartition& p = table.GetPartition(i, j);
        const double beta0 = p.mInvXWX(0, 0) * b1 + p.mInvXWX(0, 1) * b2;
        const double beta1 = p.mInvXWX(1, 0) * b1 + p.mInvXWX(1, 1) * b2;
        double sse = 0.0;
        for (int32_t r = i - 1; r < j; ++r) {
          const double e = y[r] - (x1[r] * beta0 + x2[r] * beta1);
          sse += e * w[r] * e;
        }
        p.mBeta(0) = beta0;
        p.mBeta(1) = beta1;
        p.mSSE(0) = sse;
      }
    }
  });
}

void knCalculator::PrecomputeQ(int16_t K, const knUpperTriangularMatrix& table, knQMatrix& Q) {
  knCalculatorGuard("PrecomputeQ()", "knCalculator::PrecomputeQ()", [&] {
    if (K < 1) return;
    if (K > knhudson::kMaxK)
      KnException::Generatef("Hudson's method places at most %d trendknots; %d were asked for.", kClass,
                             static_cast<int>(knhudson::kMaxK), static_cast<int>(K));
    const knhudson::CutRule r = knhudson::CutRuleOf(Settings(), gwNObs);
    const int32_t n = gwNObs;
    std::vector<double> x(static_cast<size_t>(n));
    for (int32_t i = 1; i <= n; ++i) x[static_cast<size_t>(i - 1)] = (*gpmX)(i, 2);
    knQMatrix::Row& row = Q.StartRow(K, CountConfigurations(K), x);
    knhudson::ShortPlacements(r, K, row.viShort);
    int32_t J[knhudson::kMaxK];
    if (!knhudson::FirstCut(r, K, J)) return;  // too few observations: no configuration
    const knPartition* seg[knhudson::kMaxK + 1];
    do {
      knhudson::Segments(table, r.n, K, J, seg);
      for (int32_t i = 0; i < K; ++i) row.viCut.push_back(static_cast<int16_t>(J[i]));
      // C S C' is tridiagonal; row i of C is (1, x) on segment i and (-1, -x)
      // on segment i + 1, x = x_Ji.
      double tri[2 * knhudson::kMaxK];
      for (int32_t i = 0; i < K; ++i) {
        const double xi = x[static_cast<size_t>(J[i] - 1)];
        tri[i] = knhudson::QuadForm(seg[i]->mInvXWX, 1.0, xi, 1.0, xi) +
                 knhudson::QuadForm(seg[i + 1]->mInvXWX, -1.0, -xi, -1.0, -xi);
        if (i + 1 < K) {
          const double xn = x[static_cast<size_t>(J[i + 1] - 1)];
          tri[K + i] = knhudson::QuadForm(seg[i + 1]->mInvXWX, -1.0, -xi, 1.0, xn);
        }
      }
      row.vdTri.insert(row.vdTri.end(), tri, tri + (2 * K - 1));
      ++row.lCount;
    } while (knhudson::NextCut(r, K, J));
  });
}

void knCalculator::Type1SSmin(int16_t K, const knUpperTriangularMatrix& table, int32_t d,
                              kn::ColumnVector& pcvSSMin) {
  knCalculatorGuard("Type1SSmin()", "knCalculator::Type1SSmin()", [&] {
    if (K > knhudson::kMaxK)
      KnException::Generatef("Hudson's method places at most %d trendknots; %d were asked for.", kClass,
                             static_cast<int>(knhudson::kMaxK), static_cast<int>(K));
    const knhudson::CutRule r = knhudson::CutRuleOf(Settings(), gwNObs);
    const kn::Matrix& X = *gpmX;
    pcvSSMin(d) = kNoFitSSE;
    int32_t J[knhudson::kMaxK];
    if (!knhudson::FirstCut(r, K, J)) return;  // too few observations: no configuration
    const knPartition* seg[knhudson::kMaxK + 1];
    do {
      // Free joins only: a segment shorter than the rule needs a trendknot
      // on an observation.
      if (!knhudson::CutAdmitsEveryJoin(r, K, J)) continue;
      knhudson::Segments(table, r.n, K, J, seg);
      double sum = 0.0;
      for (int32_t s = 0; s <= K; ++s) sum += seg[s]->mSSE(0);
      if (K == 0) {
        pcvSSMin(d) = sum;
        break;
      }
      // Lines of segments i and i + 1 meet at xi = (a_(i+1) - a_i) / (b_i - b_(i+1));
      // equal slopes give no point, so the comparisons fail.
      bool allFree = true;
      for (int32_t i = 0; i < K && allFree; ++i) {
        const double xi = (seg[i + 1]->mBeta(0) - seg[i]->mBeta(0)) / (seg[i]->mBeta(1) - seg[i + 1]->mBeta(1));
        allFree = X(J[i], 2) <= xi && xi < X(J[i] + 1, 2);
      }
      if (allFree && pcvSSMin(d) >= sum) pcvSSMin(d) = sum;
    } while (knhudson::NextCut(r, K, J));
  });
}
