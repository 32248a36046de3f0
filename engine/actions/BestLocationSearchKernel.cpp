#include "engine/actions/BestLocationSearchKernel.h"

#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "core/KnAssistBoard.h"
#include "core/KnException.h"
#include "core/KnMatrix.h"
#include "core/KnProgressInterface.h"
#include "engine/actions/ForAllTrendKNAction.h"

namespace {

constexpr const char* kSource = "BestLocationSearchKernel";
constexpr double kNotExamined = 1e50;
constexpr double kPivotTolerance = 1e-8;
const double kInf = std::numeric_limits<double>::infinity();

using ArrayMap = Eigen::Map<Eigen::ArrayXd>;
using ConstArrayMap = Eigen::Map<const Eigen::ArrayXd>;

// best = min(best, sse) per response; a NaN SSE never replaces.
template <class Expr>
void KeepSmaller(ArrayMap& best, const Expr& sse) {
  best = best.binaryExpr(sse, Eigen::internal::scalar_min_op<double, double, Eigen::PropagateNumbers>());
}

void CheckInput(const BestLocationSearchInput& in) {
  if (in.lNumObs < 0 || in.lNumResponses < 1 || in.lNumFixed < 0 || in.lNumGrid < 0)
    KnException::Generatef("The search needs at least one response and no negative size (n = %d, R = %d, p = %d, G = %d).",
                           kSource, static_cast<int>(in.lNumObs), static_cast<int>(in.lNumResponses),
                           static_cast<int>(in.lNumFixed), static_cast<int>(in.lNumGrid));
  if (!in.pX || !in.pXtWX || !in.pXtWY || !in.pYtWY || !in.pY0 || !in.pW || (in.lNumGrid > 0 && !in.pNext))
    KnException::Generate("The search was given a missing buffer.", kSource);
}

// The next index of grid position g (0-based) as the lowest 0-based position
// of the following trendknot: max(next(g) - 1, g + 1). Not-a-number or a
// value past the grid means that no trendknot can follow.
int32_t LowestFollower(double next, int32_t g, int32_t G) {
  int32_t nx;
  if (std::isnan(next) || next > static_cast<double>(G) + 1.0)
    nx = G + 1;
  else if (next < 1.0)
    nx = 1;
  else
    nx = static_cast<int32_t>(next);
  const int32_t lo = nx - 1;
  return lo > g + 1 ? lo : g + 1;
}

// nextStart[len * (G + 1) + g]: the smallest h >= g from which a chain of len
// trendknots fits on the grid, -1 when none; len = 1 .. k, entry g = G is -1.
void BuildChains(const double* pNext, int32_t G, int32_t k, std::vector<int32_t>& lo,
                 std::vector<int32_t>& nextStart) {
  lo.assign(static_cast<size_t>(G), 0);
  for (int32_t g = 0; g < G; ++g) lo[g] = LowestFollower(pNext[g], g, G);
  const size_t stride = static_cast<size_t>(G) + 1;
  nextStart.assign(stride * (static_cast<size_t>(k) + 1), -1);
  for (int32_t len = 1; len <= k; ++len) {
    int32_t* row = &nextStart[len * stride];
    const int32_t* prev = &nextStart[(len - 1) * stride];
    row[G] = -1;
    for (int32_t g = G - 1; g >= 0; --g) {
      const bool starts = len == 1 || (lo[g] < G && prev[lo[g]] >= 0);
      row[g] = starts ? g : row[g + 1];
    }
  }
}

bool IsDiagonal(const double* W, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j)
      if (i != j && W[static_cast<size_t>(i) * n + j] != 0.0) return false;
  return true;
}

// e'We, the weighted residual sum of squares.
double WeightedSquares(const double* e, const double* W, int32_t n, bool diagonal) {
  double s = 0.0;
  if (diagonal) {
    for (int32_t i = 0; i < n; ++i) s += W[static_cast<size_t>(i) * n + i] * e[i] * e[i];
    return s;
  }
  for (int32_t i = 0; i < n; ++i) {
    const double* w = W + static_cast<size_t>(i) * n;
    double r = 0.0;
    for (int32_t j = 0; j < n; ++j) r += w[j] * e[j];
    s += e[i] * r;
  }
  return s;
}

// The data of response 0's residuals centred on their weighted means, with
// the weights u = W 1 (the diagonal of a diagonal W): xbar_c = u'x_c / u'1,
// ybar = u'y0 / u'1 (0 without positive total weight), Xc = X - 1 xbar',
// yc = y0 - ybar. Then e = y0 - X beta = (yc - Xc beta) + (ybar - xbar'beta):
// the same residuals without the large terms that cancel in y0 - X beta
// when x is far from 0 or the trend is strong against the errors (an error
// in the constant moves every residual alike, which changes e'We only in
// its square: 1'We = 0 at the least-squares fit).
void CentreResponse0(const BestLocationSearchInput& in, int32_t nc, bool diagonal, std::vector<double>& Xc,
                     std::vector<double>& xMean, std::vector<double>& yc, double& yMean) {
  const int32_t n = in.lNumObs;
  std::vector<double> u(static_cast<size_t>(n), 0.0);
  double total = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double* w = in.pW + static_cast<size_t>(i) * n;
    double s = 0.0;
    if (diagonal) {
      s = w[i];
    } else {
      for (int32_t j = 0; j < n; ++j) s += w[j];
    }
    u[i] = s;
    total += s;
  }
  xMean.assign(static_cast<size_t>(nc), 0.0);
  yMean = 0.0;
  if (total > 0.0) {
    for (int32_t i = 0; i < n; ++i) {
      const double* x = in.pX + static_cast<size_t>(i) * nc;
      for (int32_t c = 0; c < nc; ++c) xMean[c] += u[i] * x[c];
      yMean += u[i] * in.pY0[i];
    }
    for (double& m : xMean) m /= total;
    yMean /= total;
  }
  Xc.resize(static_cast<size_t>(n) * nc);
  yc.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const double* x = in.pX + static_cast<size_t>(i) * nc;
    double* xc = &Xc[static_cast<size_t>(i) * nc];
    for (int32_t c = 0; c < nc; ++c) xc[c] = x[c] - xMean[c];
    yc[i] = in.pY0[i] - yMean;
  }
}

void ResetOutcome(BestLocationSearchOutcome& out, int32_t R, int32_t G, int32_t k) {
  out.bAnyPlacement = false;
  out.bCancelled = false;
  out.bImproved = false;
  out.lNumPlacements = 0;
  out.viBestT.resize(static_cast<size_t>(k));
  for (int32_t j = 0; j < k; ++j) out.viBestT[j] = j + 1;
  out.vdSSE.assign(static_cast<size_t>(R), kInf);
  out.vdProfile.assign(static_cast<size_t>(G) * k, kNotExamined);
}

}  // namespace

int64_t BestLocationSearchKernel::CountPlacements(const double* pNext, int32_t G, int32_t k) {
  if (k <= 0) return 1;
  if (k > G) return 0;
  std::vector<int32_t> lo, nextStart;
  BuildChains(pNext, G, k, lo, nextStart);
  // count[len][g]: chains of len knots starting exactly at g.
  const size_t stride = static_cast<size_t>(G) + 1;
  std::vector<int64_t> from(stride * (k + 1), 0);  // chains of len starting at >= g
  for (int32_t len = 1; len <= k; ++len) {
    for (int32_t g = G - 1; g >= 0; --g) {
      int64_t here = len == 1 ? 1 : (lo[g] < G ? from[(len - 1) * stride + lo[g]] : 0);
      from[len * stride + g] = from[len * stride + g + 1] + here;
    }
  }
  return from[k * stride + 0];
}

// --- Fixed block and per-grid reductions ----------------------------------

void BestLocationSearchKernel::Prepare(const BestLocationSearchInput& in) {
  in_ = in;
  n_ = in.lNumObs;
  R_ = in.lNumResponses;
  p_ = in.lNumFixed;
  G_ = in.lNumGrid;
  k_ = in.lKNNum > 0 ? in.lKNNum : 0;
  nc_ = p_ + G_ + (in.bJump ? 1 : 0);
  bDiagonalW_ = IsDiagonal(in.pW, n_);
  const double* A = in.pXtWX;

  BuildChains(in.pNext, G_, k_, lo_, nextStart_);

  // Fixed columns in order, the jump column with them: every placement
  // shares them. Rows of L against the retained fixed columns.
  std::vector<int32_t> cols;
  for (int32_t c = 0; c < p_; ++c) cols.push_back(c);
  if (in.bJump) cols.push_back(p_ + G_);
  const int32_t f = static_cast<int32_t>(cols.size());
  fixedCols_.clear();
  Lf_.assign(static_cast<size_t>(f) * f, 0.0);
  bFixedFailed_ = false;
  fr_ = 0;
  std::vector<double> l(static_cast<size_t>(f), 0.0);
  for (int32_t ci = 0; ci < f && !bFixedFailed_; ++ci) {
    const int32_t c = cols[ci];
    double d = A[static_cast<size_t>(c) * nc_ + c];
    for (int32_t r = 0; r < fr_; ++r) {
      double v = A[static_cast<size_t>(c) * nc_ + fixedCols_[r]];
      for (int32_t s = 0; s < r; ++s) v -= l[s] * Lf_[static_cast<size_t>(r) * f + s];
      l[r] = v / Lf_[static_cast<size_t>(r) * f + r];
      d -= l[r] * l[r];
    }
    const double diag = A[static_cast<size_t>(c) * nc_ + c];
    if (kPivotTolerance * diag > std::fabs(d) || diag == 0.0) continue;  // dependent: dropped
    if (d < 0.0) {
      bFixedFailed_ = true;  // not positive semi-definite: every placement fails
      break;
    }
    for (int32_t r = 0; r < fr_; ++r) Lf_[static_cast<size_t>(fr_) * f + r] = l[r];
    Lf_[static_cast<size_t>(fr_) * f + fr_] = std::sqrt(d);
    fixedCols_.push_back(c);
    ++fr_;
  }
  // Compact Lf to fr x fr.
  {
    std::vector<double> L(static_cast<size_t>(fr_) * fr_, 0.0);
    for (int32_t i = 0; i < fr_; ++i)
      for (int32_t j = 0; j <= i; ++j) L[static_cast<size_t>(i) * fr_ + j] = Lf_[static_cast<size_t>(i) * f + j];
    Lf_.swap(L);
  }
  const int32_t fr = fr_;

  // Every grid column reduced by the fixed block.
  lfG_.assign(static_cast<size_t>(G_) * fr, 0.0);
  d0_.assign(static_cast<size_t>(G_), 0.0);
  for (int32_t g = 0; g < G_; ++g) {
    const int32_t c = p_ + g;
    double* lg = &lfG_[static_cast<size_t>(g) * fr];
    double d = A[static_cast<size_t>(c) * nc_ + c];
    for (int32_t r = 0; r < fr; ++r) {
      double v = A[static_cast<size_t>(c) * nc_ + fixedCols_[r]];
      for (int32_t s = 0; s < r; ++s) v -= lg[s] * Lf_[static_cast<size_t>(r) * fr + s];
      lg[r] = v / Lf_[static_cast<size_t>(r) * fr + r];
      d -= lg[r] * lg[r];
    }
    d0_[g] = d;
  }
  Bp_.assign(static_cast<size_t>(G_) * G_, 0.0);
  for (int32_t g = 0; g < G_; ++g) {
    const double* lg = &lfG_[static_cast<size_t>(g) * fr];
    for (int32_t h = 0; h < G_; ++h) {
      const double* lh = &lfG_[static_cast<size_t>(h) * fr];
      double v = A[static_cast<size_t>(p_ + g) * nc_ + (p_ + h)];
      for (int32_t r = 0; r < fr; ++r) v -= lg[r] * lh[r];
      Bp_[static_cast<size_t>(g) * G_ + h] = v;
    }
  }

  // Level buffers.
  SizeLevelBuffers();
  betaK_.assign(static_cast<size_t>(k_), 0.0);
  betaF_.assign(static_cast<size_t>(fr), 0.0);
  resid_.assign(static_cast<size_t>(n_), 0.0);
  CentreResponse0(in, nc_, bDiagonalW_, xc_, xMean_, yc_, yMean_);
  bBound_ = PrepareBound();
}

void BestLocationSearchKernel::Adopt(const BestLocationSearchKernel& source) {
  in_ = source.in_;
  n_ = source.n_;
  R_ = source.R_;
  p_ = source.p_;
  G_ = source.G_;
  k_ = source.k_;
  nc_ = source.nc_;
  bDiagonalW_ = source.bDiagonalW_;
  checkByFactors_ = source.checkByFactors_;
  lo_.assign(source.lo_.begin(), source.lo_.end());
  nextStart_.assign(source.nextStart_.begin(), source.nextStart_.end());
  counts_.assign(source.counts_.begin(), source.counts_.end());
  fixedCols_.assign(source.fixedCols_.begin(), source.fixedCols_.end());
  Lf_.assign(source.Lf_.begin(), source.Lf_.end());
  bFixedFailed_ = source.bFixedFailed_;
  fr_ = source.fr_;
  lfG_.assign(source.lfG_.begin(), source.lfG_.end());
  d0_.assign(source.d0_.begin(), source.d0_.end());
  Bp_.assign(source.Bp_.begin(), source.Bp_.end());
  bBound_ = source.bBound_;
  bounds_ = source.bounds_;
  exact_ = source.exact_;
  groupBegin_ = source.groupBegin_;
  xc_ = source.xc_;
  xMean_ = source.xMean_;
  yc_ = source.yc_;
  yMean_ = source.yMean_;
  betaK_.assign(static_cast<size_t>(k_), 0.0);
  betaF_.assign(static_cast<size_t>(fr_), 0.0);
  resid_.assign(static_cast<size_t>(n_), 0.0);
  SizeLevelBuffers();
}

void BestLocationSearchKernel::SizeLevelBuffers() {
  const size_t K = static_cast<size_t>(k_);
  T_.assign(K, 0);
  status_.assign(K, kRetained);
  lrow_.assign(K * K, 0.0);
  Ljj_.assign(K, 1.0);
  retained_.clear();
  retained_.reserve(K);
  leafRow_.assign(K, 0.0);
}

// zf = Lf^-1 C(fixed, .), Sf = q - sum_r zf(r,.)^2 and every grid column's
// cross-products reduced by the fixed block, for the responses [begin, end).
void BestLocationSearchKernel::PrepareResponses(int32_t begin, int32_t end) {
  rb_ = begin;
  rc_ = end - begin;
  primary_ = begin == 0;
  const int32_t m = rc_;
  const size_t Rc = static_cast<size_t>(m);
  const size_t ldC = static_cast<size_t>(R_);
  const double* C = in_.pXtWY + begin;
  const int32_t fr = fr_;
  zf_.assign(static_cast<size_t>(fr) * Rc, 0.0);
  Sf_.assign(Rc, 0.0);
  ArrayMap Sf(Sf_.data(), m);
  Sf = ConstArrayMap(in_.pYtWY + begin, m);
  for (int32_t r = 0; r < fr; ++r) {
    ArrayMap zr(&zf_[r * Rc], m);
    zr = ConstArrayMap(C + static_cast<size_t>(fixedCols_[r]) * ldC, m);
    for (int32_t s = 0; s < r; ++s) zr -= Lf_[static_cast<size_t>(r) * fr + s] * ConstArrayMap(&zf_[s * Rc], m);
    zr *= 1.0 / Lf_[static_cast<size_t>(r) * fr + r];
    Sf -= zr.square();
  }
  Cp_.assign(static_cast<size_t>(G_) * Rc, 0.0);
  for (int32_t g = 0; g < G_; ++g) {
    const double* lg = &lfG_[static_cast<size_t>(g) * fr];
    ArrayMap cp(&Cp_[g * Rc], m);
    cp = ConstArrayMap(C + static_cast<size_t>(p_ + g) * ldC, m);
    for (int32_t r = 0; r < fr; ++r) cp -= lg[r] * ConstArrayMap(&zf_[r * Rc], m);
  }
  const size_t inner = k_ > 1 ? static_cast<size_t>(k_) - 1 : 0;
  z_.assign(inner * Rc, 0.0);
  S_.assign(inner * Rc, 0.0);
  acc_.assign(Rc, 0.0);
}

// Level j < k - 1 takes grid position g: its Cholesky row against the kept
// levels, its pivot, its z row and the partial SSEs after it.
void BestLocationSearchKernel::ComputeLevel(int32_t j, int32_t g) {
  T_[j] = g;
  const int32_t m = rc_;
  const size_t R = static_cast<size_t>(m);
  const size_t K = static_cast<size_t>(k_);
  // The retained levels before j are exactly retained_ truncated to < j.
  while (!retained_.empty() && retained_.back() >= j) retained_.pop_back();
  const int8_t parent = bFixedFailed_ ? kFailed : (j > 0 ? (status_[j - 1] == kFailed ? kFailed : kRetained) : kRetained);
  double* row = &lrow_[j * K];
  double* Sj = &S_[j * R];
  const double* Sprev = j > 0 ? &S_[(j - 1) * R] : Sf_.data();
  if (parent == kFailed) {
    status_[j] = kFailed;
    return;
  }
  double d = d0_[g];
  for (int32_t i : retained_) {
    double v = Bp_[static_cast<size_t>(g) * G_ + T_[i]];
    const double* ri = &lrow_[i * K];
    for (int32_t s : retained_) {
      if (s >= i) break;
      v -= row[s] * ri[s];
    }
    row[i] = v / Ljj_[i];
    d -= row[i] * row[i];
  }
  const double diag = in_.pXtWX[static_cast<size_t>(p_ + g) * nc_ + (p_ + g)];
  ArrayMap S(Sj, m);
  if (kPivotTolerance * diag > std::fabs(d) || diag == 0.0) {
    status_[j] = kDropped;
    S = ConstArrayMap(Sprev, m);
    return;
  }
  if (d < 0.0) {
    status_[j] = kFailed;
    return;
  }
  status_[j] = kRetained;
  const double L = std::sqrt(d);
  Ljj_[j] = L;
  ArrayMap z(&z_[j * R], m);
  z = ConstArrayMap(&Cp_[static_cast<size_t>(g) * R], m);
  for (int32_t i : retained_) z -= row[i] * ConstArrayMap(&z_[i * R], m);
  z *= 1.0 / L;
  S = ConstArrayMap(Sprev, m) - z.square();
  retained_.push_back(j);
}

// Response 0 of the current placement: beta by back-substitution through the
// factor, then e = y0 - Xt beta and e'We.
double BestLocationSearchKernel::ResidualSSE0(int32_t leafStatus, double leafZ0, double leafInvL) {
  const int32_t k = k_;
  const size_t K = static_cast<size_t>(k);
  const size_t R = static_cast<size_t>(rc_);
  const int32_t fr = fr_;
  // Knot coefficients, last level first.
  for (int32_t j = k - 1; j >= 0; --j) {
    const bool leaf = j == k - 1;
    const int8_t st = leaf ? static_cast<int8_t>(leafStatus) : status_[j];
    if (st != kRetained) {
      betaK_[j] = 0.0;
      continue;
    }
    double v = leaf ? leafZ0 : z_[j * R];
    for (int32_t i = j + 1; i < k; ++i) {
      const bool iLeaf = i == k - 1;
      const int8_t si = iLeaf ? static_cast<int8_t>(leafStatus) : status_[i];
      if (si != kRetained) continue;
      const double lij = iLeaf ? leafRow_[j] : lrow_[i * K + j];
      v -= lij * betaK_[i];
    }
    betaK_[j] = leaf ? v * leafInvL : v / Ljj_[j];
  }
  for (int32_t r = fr - 1; r >= 0; --r) {
    double v = zf_[static_cast<size_t>(r) * R];
    for (int32_t i = 0; i < k; ++i)
      if (betaK_[i] != 0.0) v -= lfG_[static_cast<size_t>(T_[i]) * fr + r] * betaK_[i];
    for (int32_t s = r + 1; s < fr; ++s) v -= Lf_[static_cast<size_t>(s) * fr + r] * betaF_[s];
    betaF_[r] = v / Lf_[static_cast<size_t>(r) * fr + r];
  }
  // e = (yc - Xc beta) + (ybar - xbar'beta), see CentreResponse0.
  double shift = yMean_;
  for (int32_t r = 0; r < fr; ++r) shift -= xMean_[fixedCols_[r]] * betaF_[r];
  for (int32_t i = 0; i < k; ++i) shift -= xMean_[p_ + T_[i]] * betaK_[i];
  const double* X = xc_.data();
  for (int32_t t = 0; t < n_; ++t) {
    const double* xt = X + static_cast<size_t>(t) * nc_;
    double fit = 0.0;
    for (int32_t r = 0; r < fr; ++r) fit += xt[fixedCols_[r]] * betaF_[r];
    for (int32_t i = 0; i < k; ++i) fit += xt[p_ + T_[i]] * betaK_[i];
    resid_[t] = (yc_[t] - fit) + shift;
  }
  return WeightedSquares(resid_.data(), in_.pW, n_, bDiagonalW_);
}

// The last trendknot at grid position g: the SSEs of the sweep's responses
// in one pass.
void BestLocationSearchKernel::EvaluateLeaf(int32_t g, BestLocationSearchOutcome& out) {
  const int32_t k = k_;
  const size_t R = static_cast<size_t>(rc_);
  const size_t K = static_cast<size_t>(k);
  if (primary_) ++out.lNumPlacements;
  int8_t st = kRetained;
  double invD = 0.0, invL = 0.0, z0 = 0.0;
  const double* Sprev = Sf_.data();
  if (k > 0) {
    const int32_t j = k - 1;
    T_[j] = g;
    while (!retained_.empty() && retained_.back() >= j) retained_.pop_back();
    if (bFixedFailed_ || (j > 0 && status_[j - 1] == kFailed)) st = kFailed;
    if (j > 0) Sprev = &S_[(j - 1) * R];
    if (st != kFailed) {
      double d = d0_[g];
      for (int32_t i : retained_) {
        double v = Bp_[static_cast<size_t>(g) * G_ + T_[i]];
        const double* ri = &lrow_[i * K];
        for (int32_t s : retained_) {
          if (s >= i) break;
          v -= leafRow_[s] * ri[s];
        }
        leafRow_[i] = v / Ljj_[i];
        d -= leafRow_[i] * leafRow_[i];
      }
      const double diag = in_.pXtWX[static_cast<size_t>(p_ + g) * nc_ + (p_ + g)];
      if (kPivotTolerance * diag > std::fabs(d) || diag == 0.0)
        st = kDropped;
      else if (d < 0.0)
        st = kFailed;
      else {
        invD = 1.0 / d;
        invL = 1.0 / std::sqrt(d);
      }
    }
  } else if (bFixedFailed_) {
    st = kFailed;
  }

  // Responses but 0: SSE = S - t^2 / d, t the reduced cross-product.
  const int32_t first = primary_ ? 1 : 0;
  if (st != kFailed && rc_ > first) {
    const int32_t m = rc_ - first;
    ArrayMap best(out.vdSSE.data() + rb_ + first, m);
    ConstArrayMap S(Sprev + first, m);
    if (st == kDropped || k == 0) {
      KeepSmaller(best, S);
    } else {
      ConstArrayMap cp(&Cp_[static_cast<size_t>(g) * R + first], m);
      const int32_t nr = static_cast<int32_t>(retained_.size());
      auto zrow = [&](int32_t idx) {
        return ConstArrayMap(&z_[static_cast<size_t>(retained_[idx]) * R + first], m);
      };
      auto lv = [&](int32_t idx) { return leafRow_[retained_[idx]]; };
      // One fused pass per count of kept levels; the general case goes
      // through the accumulator.
      switch (nr) {
        case 0:
          KeepSmaller(best, S - cp.square() * invD);
          break;
        case 1: {
          const auto t = cp - lv(0) * zrow(0);
          KeepSmaller(best, S - t.square() * invD);
          break;
        }
        case 2: {
          const auto t = cp - lv(0) * zrow(0) - lv(1) * zrow(1);
          KeepSmaller(best, S - t.square() * invD);
          break;
        }
        case 3: {
          const auto t = cp - lv(0) * zrow(0) - lv(1) * zrow(1) - lv(2) * zrow(2);
          KeepSmaller(best, S - t.square() * invD);
          break;
        }
        default: {
          ArrayMap t(acc_.data(), m);
          t = cp - lv(0) * zrow(0);
          for (int32_t idx = 1; idx < nr; ++idx) t -= lv(idx) * zrow(idx);
          KeepSmaller(best, S - t.square() * invD);
          break;
        }
      }
    }
  }

  // Response 0: its residual-based SSE, best placement and profile.
  if (!primary_) return;
  double sse0 = kInf;
  if (st != kFailed) {
    if (k > 0 && st == kRetained) {
      double t0 = Cp_[static_cast<size_t>(g) * R];
      for (int32_t i : retained_) t0 -= leafRow_[i] * z_[static_cast<size_t>(i) * R];
      z0 = t0 * invL;
    }
    // The residuals only where they may lower the best SSE or a cell of the
    // profile: the factor form's SSE, less the margin of Exceeds (above its
    // rounding, as for the other responses), above the largest of them
    // leaves every one as it is.
    if (checkByFactors_) {
      const double q0 = k > 0 && st == kRetained ? Sprev[0] - z0 * z0 : Sprev[0];
      double worst = out.vdSSE[0];
      for (int32_t j = 0; j < k; ++j) worst = std::max(worst, out.vdProfile[static_cast<size_t>(T_[j]) * k + j]);
      if (TrendknotLowerBound::Exceeds(q0, worst, in_.pYtWY[0])) return;
    }
    sse0 = ResidualSSE0(st, z0, invL);
  }
  if (sse0 < out.vdSSE[0]) {
    out.vdSSE[0] = sse0;
    out.bImproved = true;
    for (int32_t j = 0; j < k; ++j) out.viBestT[j] = T_[j] + 1;
  }
  for (int32_t j = 0; j < k; ++j) {
    double& cell = out.vdProfile[static_cast<size_t>(T_[j]) * k + j];
    if (sse0 < cell) cell = sse0;
  }
}

void BestLocationSearchKernel::Sweep(int32_t begin, int32_t end, BestLocationSearchOutcome& out,
                                  std::atomic<bool>* stop) {
  if (stop && stop->load(std::memory_order_relaxed)) return;
  PrepareResponses(begin, end);
  if (k_ == 0) {
    EvaluateLeaf(0, out);
    return;
  }
  if (SweepPlacements(0, -1, out, stop, primary_ ? in_.pProgress : nullptr)) out.bCancelled = true;
}

bool BestLocationSearchKernel::SweepPlacements(int64_t first, int64_t last, BestLocationSearchOutcome& out,
                                               std::atomic<bool>* stop, KnProgressInterface* progress) {
  const size_t G = static_cast<size_t>(G_);
  const size_t stride = G + 1;
  auto startAt = [&](int32_t level, int32_t from) -> int32_t {
    if (from >= G_) return -1;
    return nextStart_[static_cast<size_t>(k_ - level) * stride + from];
  };
  // The placement of rank first: at each level the first position whose
  // completions reach past the rank left.
  int64_t r = first;
  int32_t from = 0;
  for (int32_t j = 0; j < k_; ++j) {
    int32_t h = startAt(j, from);
    while (r > 0 && h >= 0 && r >= counts_[j * G + h]) {
      r -= counts_[j * G + h];
      h = startAt(j, h + 1);
    }
    if (h < 0) return false;
    T_[j] = h;
    if (j + 1 < k_) {
      ComputeLevel(j, h);
      from = lo_[h];
    }
  }
  int32_t j = k_ - 1;
  for (int64_t left = last < 0 ? -1 : last - first;;) {
    if (j < k_ - 1) {
      ComputeLevel(j, T_[j]);
      ++j;
      T_[j] = startAt(j, lo_[T_[j - 1]]);
      continue;
    }
    if (stop && stop->load(std::memory_order_relaxed)) return false;
    EvaluateLeaf(T_[j], out);
    if (progress && progress->GetIsCancelled()) {
      if (stop) stop->store(true, std::memory_order_relaxed);
      return true;
    }
    if (--left == 0) return false;
    for (;;) {
      const int32_t nextG = startAt(j, T_[j] + 1);
      if (nextG >= 0) {
        T_[j] = nextG;
        break;
      }
      if (--j < 0) return false;
    }
  }
}

// --- Pruning ----------------------------------------------------------------

namespace {

// Whether column c of the row-major n x nc design is a line in x on the
// rows [begin, end) (x ascending there), to rounding.
bool LineInX(const double* X, int32_t nc, int32_t c, const double* x, int32_t begin, int32_t end) {
  const double x0 = x[begin], x1 = x[end - 1];
  const double c0 = X[static_cast<size_t>(begin) * nc + c], c1 = X[static_cast<size_t>(end - 1) * nc + c];
  const double slope = x1 > x0 ? (c1 - c0) / (x1 - x0) : 0.0;
  for (int32_t t = begin; t < end; ++t) {
    const double v = X[static_cast<size_t>(t) * nc + c];
    const double line = c0 + slope * (x[t] - x0);
    const double size = std::fabs(c0) + std::fabs(c1) + std::fabs(v) + std::fabs(slope * (x[t] - x0));
    if (!(std::fabs(v - line) <= 1e-12 * size)) return false;
  }
  return true;
}

}  // namespace

bool BestLocationSearchKernel::PrepareBound() {
  bounds_.clear();
  exactOwn_.clear();
  exact_ = nullptr;
  groupBegin_.clear();
  if (!in_.bPrune || in_.ppY == nullptr || in_.pAbscissa == nullptr || in_.pGrid == nullptr) return false;
  if (R_ < 2 || k_ < 2 || in_.bJump || !bDiagonalW_ || n_ < 1) return false;
  // Each response's tables cost about n^2 + k G^2; a search with few
  // placements per that is swept whole sooner than bounded.
  const double tableCost = static_cast<double>(n_) * n_ + static_cast<double>(k_) * G_ * G_;
  if (!pruneSmall_ && static_cast<double>(CountPlacements(in_.pNext, G_, k_)) < kPrunePlacementsPerCell * tableCost)
    return false;
  const double* x = in_.pAbscissa;
  const double* X = in_.pX;
  for (int32_t t = 0; t < n_; ++t) {
    if (!std::isfinite(x[t])) return false;
    if (t == 0 || x[t] < x[t - 1]) groupBegin_.push_back(t);
  }
  groupBegin_.push_back(n_);
  // Every hinge column as the search's designs form it.
  for (int32_t t = 0; t < n_; ++t)
    for (int32_t g = 0; g < G_; ++g) {
      const double d = x[t] - in_.pGrid[g];
      if (X[static_cast<size_t>(t) * nc_ + p_ + g] != (d > 0.0 ? d : 0.0)) return false;
    }
  const int32_t groups = static_cast<int32_t>(groupBegin_.size()) - 1;
  for (int32_t grp = 0; grp < groups; ++grp)
    for (int32_t c = 0; c < p_; ++c)
      if (!LineInX(X, nc_, c, x, groupBegin_[grp], groupBegin_[grp + 1])) return false;
  // The rule of the enumeration: T(j+1) >= max(next(T(j)), T(j) + 1).
  std::vector<int32_t> next(static_cast<size_t>(G_));
  for (int32_t g = 0; g < G_; ++g) next[g] = lo_[g] + 1;
  std::vector<double> w(static_cast<size_t>(n_));
  for (int32_t t = 0; t < n_; ++t) w[t] = in_.pW[static_cast<size_t>(t) * n_ + t];
  bounds_.resize(static_cast<size_t>(groups));
  exactOwn_.resize(static_cast<size_t>(groups));
  for (int32_t grp = 0; grp < groups; ++grp) {
    TrendknotLowerBound::Design d;
    d.lNumObs = groupBegin_[grp + 1] - groupBegin_[grp];
    d.pX = x + groupBegin_[grp];
    d.pW = w.data() + groupBegin_[grp];
    d.lNumGrid = G_;
    d.pGrid = in_.pGrid;
    d.pNext = next.data();
    d.lNumKN = k_;
    if (!bounds_[grp].SetDesign(d) || !exactOwn_[grp].SetDesign(d)) {
      bounds_.clear();
      exactOwn_.clear();
      return false;
    }
  }
  exact_ = &exactOwn_;
  return true;
}

void BestLocationSearchKernel::ChunkCandidates(std::vector<int32_t>& candidates) {
  candidates.clear();
  std::vector<int32_t> placement(static_cast<size_t>(k_));
  TrendknotLowerBound& b = bounds_[0];
  for (int32_t r = 0; r < rc_; ++r) {
    b.SetResponse(in_.ppY[rb_ + r] + groupBegin_[0]);
    // The first group's best relaxed placement.
    if (!b.RestPlacement(0, k_, placement.data())) continue;
    bool admissible = placement[0] >= 1 && placement[k_ - 1] <= G_;
    for (int32_t j = 0; j + 1 < k_ && admissible; ++j) admissible = placement[j + 1] - 1 >= lo_[placement[j] - 1];
    bool known = false;
    for (size_t c = 0; c < candidates.size() && !known; c += k_)
      known = std::equal(placement.begin(), placement.end(), candidates.begin() + static_cast<std::ptrdiff_t>(c));
    if (admissible && !known && candidates.size() < static_cast<size_t>(8 * k_))
      candidates.insert(candidates.end(), placement.begin(), placement.end());
  }
}

void BestLocationSearchKernel::FillChunkBounds(const BestLocationSearchOutcome& out) {
  const int32_t m = rc_;
  const size_t groups = exact_->size();
  programme_.resize(static_cast<size_t>(m) * groups);
  prefix_.assign(static_cast<size_t>(k_ + 1) * m * groups, TrendknotExactBound::Start());
  active_.resize(static_cast<size_t>(k_ + 1) * m);
  numActive_.assign(static_cast<size_t>(k_) + 1, 0);
  left_.resize(static_cast<size_t>(k_) * G_);
  for (int32_t r = 0; r < m; ++r) {
    // A completion above the cut Exceeds the best so far: its quadratics
    // are dropped while the programme runs (the bound is min(exact, cut)).
    const double best = out.vdSSE[rb_ + r];
    const double scale = std::fabs(in_.pYtWY[rb_ + r]);
    const double cut = best + 2.0 * TrendknotLowerBound::kRelativeMargin * std::fabs(best) +
                       2.0 * TrendknotLowerBound::kScaleMargin * scale;
    // Each group's relaxed bound of the observations left of each grid
    // point: the programme drops what no prefix can bring below the cut.
    for (size_t grp = 0; grp < groups; ++grp) {
      const double* y = in_.ppY[rb_ + r] + groupBegin_[grp];
      std::fill(left_.begin(), left_.end(), 0.0);
      if (std::isfinite(cut)) {
        bounds_[grp].SetResponse(y);
        bounds_[grp].LeftBounds(left_.data());
      }
      (*exact_)[grp].Fill(y, 1, programme_[r * groups + grp],
                          std::isfinite(cut) ? cut : std::numeric_limits<double>::infinity(), left_.data());
    }
    active_[r] = r;
  }
  numActive_[0] = m;
}

bool BestLocationSearchKernel::AnyMayGain(int32_t j, int32_t g, const BestLocationSearchOutcome& out) {
  const int32_t m = rc_;
  const size_t groups = exact_->size();
  const int32_t from = j > 0 ? T_[j - 1] + 1 : 0;  // 1-based grid index of the trendknot before
  const int32_t at = g + 1;
  const int32_t left = k_ - 1 - j;
  const TrendknotExactBound::Quad* before = &prefix_[static_cast<size_t>(j) * m * groups];
  TrendknotExactBound::Quad* here = &prefix_[static_cast<size_t>(j + 1) * m * groups];
  // Only the responses whose bound held above: fewer completions have no
  // smaller least SSE.
  const int32_t* act = &active_[static_cast<size_t>(j) * m];
  int32_t* kept = &active_[static_cast<size_t>(j + 1) * m];
  int32_t count = 0;
  for (int32_t a = 0; a < numActive_[j]; ++a) {
    const int32_t r = act[a];
    double bound = 0.0;
    bool ok = true;
    for (size_t grp = 0; grp < groups && ok; ++grp) {
      const TrendknotExactBound::Response& prog = programme_[r * groups + grp];
      ok = prog.ok;
      if (!ok) break;
      const TrendknotExactBound& eb = (*exact_)[grp];
      here[r * groups + grp] = eb.Extend(prog, before[r * groups + grp], from, at);
      bound += eb.Bound(prog, here[r * groups + grp], at, left);
    }
    if (!ok || !TrendknotLowerBound::Exceeds(bound, out.vdSSE[rb_ + r], in_.pYtWY[rb_ + r])) kept[count++] = r;
  }
  numActive_[j + 1] = count;
  return count > 0;
}

bool BestLocationSearchKernel::SweepPruned(int32_t begin, int32_t end, BestLocationSearchOutcome& out,
                                           std::atomic<bool>* stop, KnProgressInterface* progress) {
  if (stop && stop->load(std::memory_order_relaxed)) return false;
  PrepareResponses(begin, end);
  std::vector<int32_t> candidates;
  ChunkCandidates(candidates);
  evaluated_ = 0;
  // First bests: the placements that minimise the bounds, by the sweep's
  // own arithmetic (the minima do not depend on the order of the placements).
  for (size_t c = 0; c < candidates.size(); c += k_) {
    for (int32_t j = 0; j + 1 < k_; ++j) ComputeLevel(j, candidates[c + j] - 1);
    EvaluateLeaf(candidates[c + k_ - 1] - 1, out);
    evaluated_ += rc_;
  }
  FillChunkBounds(out);
  const size_t stride = static_cast<size_t>(G_) + 1;
  auto startAt = [&](int32_t level, int32_t from) -> int32_t {
    if (from >= G_) return -1;
    return nextStart_[static_cast<size_t>(k_ - level) * stride + from];
  };
  int32_t j = 0;
  T_[0] = startAt(0, 0);
  for (;;) {
    // A last trendknot is evaluated without a test: its bound costs more
    // than its SSE.
    if (j == k_ - 1 || AnyMayGain(j, T_[j], out)) {
      if (j < k_ - 1) {
        ComputeLevel(j, T_[j]);
        ++j;
        T_[j] = startAt(j, lo_[T_[j - 1]]);
        continue;
      }
      if (stop && stop->load(std::memory_order_relaxed)) return false;
      EvaluateLeaf(T_[j], out);
      evaluated_ += rc_;
      if (progress && progress->GetIsCancelled()) {
        if (stop) stop->store(true, std::memory_order_relaxed);
        return true;
      }
    }
    for (;;) {
      const int32_t nextG = startAt(j, T_[j] + 1);
      if (nextG >= 0) {
        T_[j] = nextG;
        break;
      }
      if (--j < 0) return false;
    }
  }
}

// counts_[j * G + g]: the placements of levels j..k-1 with level j at grid
// position g (0 where no chain of k - j trendknots starts at g).
void BestLocationSearchKernel::FillCounts() {
  const size_t G = static_cast<size_t>(G_);
  const size_t stride = G + 1;
  counts_.assign(static_cast<size_t>(k_) * G, 0);
  for (int32_t j = k_ - 1; j >= 0; --j) {
    const size_t len = static_cast<size_t>(k_ - j);
    for (int32_t g = 0; g < G_; ++g) {
      if (nextStart_[len * stride + g] != g) continue;
      if (j == k_ - 1) {
        counts_[j * G + g] = 1;
        continue;
      }
      int64_t c = 0;
      for (int32_t h = lo_[g] < G_ ? nextStart_[(len - 1) * stride + lo_[g]] : -1; h >= 0;
           h = h + 1 < G_ ? nextStart_[(len - 1) * stride + h + 1] : -1)
        c += counts_[(j + 1) * G + h];
      counts_[j * G + g] = c;
    }
  }
}

// Response 0 on a sweep of its own (on this object, as chunk 0 of the
// unpruned search), the others in pruned chunks; a pruned chunk reads the
// progress interface only on the calling thread.
void BestLocationSearchKernel::SearchPruned(BestLocationSearchOutcome& out) {
  const int32_t width = chunkResponses_ > 0 ? chunkResponses_ : kPruneChunkResponses;
  KnProgressInterface* progress = in_.pProgress;
  // A first chunk on this thread tells whether the bound pays: without
  // trends that stand out of the noise it skips little, and the sweep of
  // every response at once is faster (the minima are the same either way).
  const int32_t probeEnd = static_cast<int32_t>(std::min<int64_t>(R_, 1 + static_cast<int64_t>(width)));
  OnChunk(1);
  if (SweepPruned(1, probeEnd, out, nullptr, progress)) {
    out.bCancelled = true;
    return;
  }
  const int64_t placements = CountPlacements(in_.pNext, G_, k_);
  out.lResponsePlacements = evaluated_;
  const bool pays = 2 * evaluated_ <= placements * (probeEnd - 1);
  out.bPruned = pays;
  if (!pays && probeEnd < R_) {
    SearchAll(out);
    return;
  }
  if (probeEnd == R_) {
    OnChunk(0);
    std::atomic<bool> stop{false};
    Sweep(0, 1, out, &stop);
    return;
  }
  const int32_t chunks = 1 + static_cast<int32_t>((static_cast<int64_t>(R_) - probeEnd + width - 1) / width);
  auto range = [&](int32_t c, int32_t& begin, int32_t& end) {
    begin = c == 0 ? 0 : probeEnd + (c - 1) * width;
    end = c == 0 ? 1 : static_cast<int32_t>(std::min<int64_t>(R_, static_cast<int64_t>(begin) + width));
  };
  std::atomic<bool> stop{false};
  std::atomic<int64_t> evaluated{0};
  std::atomic<bool> cancelled{false};
  KnAssistBoard* board = KnAssistBoard::Current();
  const bool helpers = board != nullptr && board->IdleHelpers() > 0;
  if (!helpers) {
    for (int32_t c = 0; c < chunks && !stop.load(std::memory_order_relaxed); ++c) {
      int32_t begin = 0, end = 0;
      range(c, begin, end);
      OnChunk(c);
      if (c == 0) {
        Sweep(begin, end, out, &stop);
      } else {
        if (SweepPruned(begin, end, out, &stop, progress)) out.bCancelled = true;
        out.lResponsePlacements += evaluated_;
      }
    }
    return;
  }
  // With the others pruned, response 0's sweep is the longest part: when
  // long it is shared in pieces of placements, taken before the pruned
  // chunks.
  const int32_t pieces = Response0Pieces(placements, board);
  std::vector<BestLocationSearchOutcome> part(static_cast<size_t>(pieces - 1));
  const std::thread::id caller = std::this_thread::get_id();
  board->Share(pieces + chunks - 1, [&](int32_t u) {
    const int32_t c = u < pieces ? 0 : u - pieces + 1;
    int32_t begin = 0, end = 0;
    range(c, begin, end);
    const bool here = std::this_thread::get_id() == caller;
    try {
      if (u == 0) OnChunk(0);
      if (pieces == 1 && u == 0) {
        Sweep(begin, end, out, &stop);
        return;
      }
      thread_local BestLocationSearchKernel helper;
      helper.Adopt(*this);
      if (u < pieces) {
        if (helper.SweepResponse0Piece(u, pieces, placements, out, part, &stop, here ? progress : nullptr))
          cancelled.store(true, std::memory_order_relaxed);
        return;
      }
      OnChunk(c);
      if (helper.SweepPruned(begin, end, out, &stop, here ? progress : nullptr))
        cancelled.store(true, std::memory_order_relaxed);
      evaluated.fetch_add(helper.evaluated_, std::memory_order_relaxed);
    } catch (...) {
      stop.store(true, std::memory_order_relaxed);
      throw;
    }
  });
  MergeResponse0Pieces(part, out);
  out.lResponsePlacements += evaluated.load();
  if (cancelled.load()) out.bCancelled = true;
}

int32_t BestLocationSearchKernel::Response0Pieces(int64_t placements, KnAssistBoard* board) {
  if (board == nullptr || k_ < 1) return 1;
  const int32_t threads = board->IdleHelpers() + 1;
  const int32_t pieces = static_cast<int32_t>(
      std::clamp<int64_t>(placements / piecePlacements_, 1, static_cast<int64_t>(2) * threads));
  if (pieces > 1) FillCounts();
  return pieces;
}

bool BestLocationSearchKernel::SweepResponse0Piece(int32_t u, int32_t pieces, int64_t placements,
                                                   BestLocationSearchOutcome& out,
                                                   std::vector<BestLocationSearchOutcome>& part,
                                                   std::atomic<bool>* stop, KnProgressInterface* progress) {
  BestLocationSearchOutcome& o = u == 0 ? out : part[static_cast<size_t>(u - 1)];
  if (u > 0) ResetOutcome(o, 1, G_, k_);
  if (stop && stop->load(std::memory_order_relaxed)) return false;
  PrepareResponses(0, 1);
  return SweepPlacements(placements * u / pieces, placements * (u + 1) / pieces, o, stop, progress);
}

void BestLocationSearchKernel::MergeResponse0Pieces(const std::vector<BestLocationSearchOutcome>& part,
                                                    BestLocationSearchOutcome& out) {
  // In the order of their placements, by the sweep's own rules: a strictly
  // smaller SSE replaces the best, each profile cell keeps its smallest.
  for (const BestLocationSearchOutcome& o : part) {
    if (o.vdSSE[0] < out.vdSSE[0]) {
      out.vdSSE[0] = o.vdSSE[0];
      out.viBestT = o.viBestT;
    }
    for (size_t i = 0; i < out.vdProfile.size(); ++i)
      if (o.vdProfile[i] < out.vdProfile[i]) out.vdProfile[i] = o.vdProfile[i];
    out.lNumPlacements += o.lNumPlacements;
    out.bImproved = out.bImproved || o.bImproved;
  }
}

void BestLocationSearchKernel::Search(const BestLocationSearchInput& in, BestLocationSearchOutcome& out) {
  CheckInput(in);
  const int32_t k = in.lKNNum > 0 ? in.lKNNum : 0;
  ResetOutcome(out, in.lNumResponses, in.lNumGrid, k);
  if (k > in.lNumGrid) return;
  Prepare(in);
  if (k_ > 0 && nextStart_[static_cast<size_t>(k_) * (static_cast<size_t>(G_) + 1)] < 0) return;
  out.bAnyPlacement = true;
  if (bBound_)
    SearchPruned(out);
  else
    SearchAll(out);
}

void BestLocationSearchKernel::SearchAll(BestLocationSearchOutcome& out) {

  // Every chunk repeats the response-independent work of each placement:
  // without idle threads to take chunks, one sweep takes all responses.
  KnAssistBoard* board = KnAssistBoard::Current();
  const bool helpers = board != nullptr && board->IdleHelpers() > 0;
  const int32_t width = chunkResponses_ > 0 ? chunkResponses_ : (helpers ? kChunkResponses : R_);
  const int32_t chunks = static_cast<int32_t>((static_cast<int64_t>(R_) + width - 1) / width);
  auto range = [&](int32_t c, int32_t& begin, int32_t& end) {
    begin = c * width;
    end = static_cast<int32_t>(std::min<int64_t>(R_, static_cast<int64_t>(begin) + width));
  };
  std::atomic<bool> stop{false};
  // Response 0 alone (the observed data): its sweep in pieces of placements
  // when long and threads are idle.
  if (R_ == 1 && helpers) {
    const int64_t placements = CountPlacements(in_.pNext, G_, k_);
    const int32_t pieces = Response0Pieces(placements, board);
    if (pieces > 1) {
      std::vector<BestLocationSearchOutcome> part(static_cast<size_t>(pieces - 1));
      std::atomic<bool> cancelled{false};
      KnProgressInterface* progress = in_.pProgress;
      const std::thread::id caller = std::this_thread::get_id();
      board->Share(pieces, [&](int32_t u) {
        const bool here = std::this_thread::get_id() == caller;
        try {
          if (u == 0) OnChunk(0);
          thread_local BestLocationSearchKernel helper;
          helper.Adopt(*this);
          if (helper.SweepResponse0Piece(u, pieces, placements, out, part, &stop, here ? progress : nullptr))
            cancelled.store(true, std::memory_order_relaxed);
        } catch (...) {
          stop.store(true, std::memory_order_relaxed);
          throw;
        }
      });
      MergeResponse0Pieces(part, out);
      if (cancelled.load()) out.bCancelled = true;
      return;
    }
  }
  std::atomic<bool>* pStop = chunks > 1 ? &stop : nullptr;
  if (board == nullptr || chunks == 1) {
    for (int32_t c = 0; c < chunks; ++c) {
      int32_t begin = 0, end = 0;
      range(c, begin, end);
      OnChunk(c);
      Sweep(begin, end, out, pStop);
    }
    return;
  }
  // Chunk 0 (response 0 and the placement results) on this object, the
  // others on a kernel of the thread that takes them. A chunk that fails
  // stops the others at their next placement.
  board->Share(chunks, [&](int32_t c) {
    int32_t begin = 0, end = 0;
    range(c, begin, end);
    try {
      OnChunk(c);
      if (c == 0) {
        Sweep(begin, end, out, pStop);
        return;
      }
      thread_local BestLocationSearchKernel helper;
      helper.Adopt(*this);
      helper.Sweep(begin, end, out, pStop);
    } catch (...) {
      stop.store(true, std::memory_order_relaxed);
      throw;
    }
  });
}

// --- Oracle ----------------------------------------------------------------

void BestLocationSearchKernel::SearchReference(const BestLocationSearchInput& in, BestLocationSearchOutcome& out) {
  CheckInput(in);
  const int32_t n = in.lNumObs, R = in.lNumResponses, p = in.lNumFixed, G = in.lNumGrid;
  const int32_t k = in.lKNNum > 0 ? in.lKNNum : 0;
  const int32_t nc = p + G + (in.bJump ? 1 : 0);
  const int32_t q = p + k + (in.bJump ? 1 : 0);
  ResetOutcome(out, R, G, k);
  if (k > G) return;
  kn::ColumnVector T(k), next(G);
  for (int32_t g = 1; g <= G; ++g) next(g) = in.pNext[g - 1];
  if (!ForAllTrendKNAction::findFirstT(T, next)) return;
  out.bAnyPlacement = true;
  std::vector<int32_t> cols(static_cast<size_t>(q));
  std::vector<double> e(static_cast<size_t>(n));
  std::vector<double> Xc, xMean, yc;
  double yMean = 0.0;
  CentreResponse0(in, nc, IsDiagonal(in.pW, n), Xc, xMean, yc, yMean);
  kn::SymmetricMatrix Bt(q), Ainv(q);
  kn::Matrix beta(q, R);
  for (;;) {
    for (int32_t c = 0; c < p; ++c) cols[c] = c;
    for (int32_t j = 1; j <= k; ++j) cols[p + j - 1] = p + static_cast<int32_t>(T(j)) - 1;
    if (in.bJump) cols[q - 1] = p + G;
    for (int32_t a = 0; a < q; ++a)
      for (int32_t b = 0; b <= a; ++b)
        Bt(a + 1, b + 1) = in.pXtWX[static_cast<size_t>(cols[a]) * nc + cols[b]];
    int16_t pivots = 0;
    const bool ok = ForAllTrendKNAction::Invert(static_cast<int16_t>(q), Bt, Ainv, pivots);
    for (int32_t a = 0; a < q; ++a)
      for (int32_t i = 0; i < R; ++i) {
        double s = 0.0;
        for (int32_t b = 0; b < q; ++b) s += Ainv(a + 1, b + 1) * in.pXtWY[static_cast<size_t>(cols[b]) * R + i];
        beta(a + 1, i + 1) = s;
      }
    double sse0 = kInf;
    if (ok) {
      // e = (yc - Xc beta) + (ybar - xbar'beta), see CentreResponse0.
      double shift = yMean;
      for (int32_t a = 0; a < q; ++a) shift -= xMean[cols[a]] * beta(a + 1, 1);
      for (int32_t t = 0; t < n; ++t) {
        double fit = 0.0;
        for (int32_t a = 0; a < q; ++a) fit += Xc[static_cast<size_t>(t) * nc + cols[a]] * beta(a + 1, 1);
        e[t] = (yc[t] - fit) + shift;
      }
      sse0 = WeightedSquares(e.data(), in.pW, n, false);
    }
    ++out.lNumPlacements;
    if (sse0 < out.vdSSE[0]) {
      out.vdSSE[0] = sse0;
      out.bImproved = true;
      for (int32_t j = 1; j <= k; ++j) out.viBestT[j - 1] = static_cast<int32_t>(T(j));
    }
    for (int32_t j = 1; j <= k; ++j) {
      double& cell = out.vdProfile[static_cast<size_t>(T(j) - 1) * k + (j - 1)];
      if (sse0 < cell) cell = sse0;
    }
    for (int32_t i = 1; i < R; ++i) {
      double sse = kInf;
      if (ok) {
        double s = 0.0;
        for (int32_t a = 0; a < q; ++a) s += in.pXtWY[static_cast<size_t>(cols[a]) * R + i] * beta(a + 1, i + 1);
        sse = in.pYtWY[i] - s;
      }
      if (sse < out.vdSSE[i]) out.vdSSE[i] = sse;
    }
    if (in.pProgress && in.pProgress->GetIsCancelled()) {
      out.bCancelled = true;
      return;
    }
    if (!ForAllTrendKNAction::findNextT(T, next)) return;
  }
}
