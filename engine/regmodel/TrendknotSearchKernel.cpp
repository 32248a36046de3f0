#include "engine/regmodel/TrendknotSearchKernel.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstring>
#include <immintrin.h>
#include <limits>

#include "core/KnAssistBoard.h"
#include "engine/regmodel/TrendknotLowerBound.h"
#include "stats/MatrixHelpers.h"
#include "stats/TauIndices.h"

namespace {

constexpr double kUnsetProfile = 1e50;
constexpr size_t kPlanMultipliers = size_t{1} << 19;  // bound of a block's multipliers (4 MB)

using PlanStep = TrendknotSearchKernel::PlanStep;
using PlanRow = TrendknotSearchKernel::PlanRow;

void requireSize(bool ok, const char* what, const kn::Matrix& m, int64_t rows, int64_t cols) {
  if (!ok) kn::ThrowMatrixSizeError(what, m.Nrows(), m.Ncols(), rows, cols);
}

// One chunk of responses over one block of the plan. best, improved and
// yWy start at the chunk's first response; bestIdx at response 0.
struct ChunkJob {
  const PlanStep* steps = nullptr;
  int32_t nSteps = 0;
  const PlanRow* rows = nullptr;
  const double* L = nullptr;
  const int32_t* tau = nullptr;
  const double* ginv = nullptr;
  const int32_t* invCols = nullptr;
  int32_t P = 0, K = 0;
  bool resampling = false;
  bool lastBlock = false;  // no placement follows this block
  const double* xwy = nullptr;  // X0'WY, row-major, ldY columns
  int32_t ldY = 0;
  int32_t gBegin = 0, len = 0;  // the chunk's responses
  int32_t ld = 0;               // stride of the rows of Z and S (>= len)
  int32_t from0 = 0;            // rows of the first step below from0 are made already
  double* Z = nullptr;          // p' x ld
  double* S = nullptr;          // p' x ld
  const double* yWy = nullptr;
  double* best = nullptr;
  uint8_t* improved = nullptr;
  int32_t* bestIdx = nullptr;
  const int32_t* map = nullptr;  // gathered responses: the position of each (else gBegin + g)
  double* lmul = nullptr;       // p' scratch
  const double** zrow = nullptr;  // p' scratch
  double* B = nullptr;          // p' scratch
};

inline void Keep(const ChunkJob& c, int32_t g, double q, const int32_t* tau) {
  c.best[g] = q;
  c.improved[g] = 1;
  if (c.resampling) {
    const int32_t at = c.map != nullptr ? c.map[g] : c.gBegin + g;
    int32_t* dst = c.bestIdx + static_cast<int64_t>(at) * c.K;
    for (int32_t k = 0; k < c.K; ++k) dst[k] = tau[k];
  }
}

// A placement with numerically indefinite X'WX, as the plain method treats
// it: G what invertSymmetricMatrix writes for X'WX, b_g = G r_g and
// Q_g = y_g'Wy_g - b_g'r_g.
void EvaluateByInverse(const ChunkJob& c, const PlanStep& st, const int32_t* tau) {
  const int32_t P = c.P;
  const double* Gi = c.ginv + static_cast<int64_t>(st.inverse) * P * P;
  const int32_t* cols = c.invCols + static_cast<int64_t>(st.inverse) * P;
  const double* xy = c.xwy + c.gBegin;
  for (int32_t g = 0; g < c.len; ++g) {
    for (int32_t i = 0; i < P; ++i) {
      double s = 0.0;
      for (int32_t j = 0; j < P; ++j) s += Gi[static_cast<int64_t>(i) * P + j] * xy[static_cast<int64_t>(cols[j]) * c.ldY + g];
      c.B[i] = s;
    }
    double s = 0.0;
    for (int32_t j = 0; j < P; ++j) s += c.B[j] * xy[static_cast<int64_t>(cols[j]) * c.ldY + g];
    const double q = c.yWy[g] - s;
    if (c.best[g] > q) Keep(c, g, q, tau);
  }
}

namespace sse2 {
#define TK_LANES 2
#include "engine/regmodel/TrendknotSearchSweep.inc"
#undef TK_LANES
}  // namespace sse2

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
#define TK_LANES 4
#include "engine/regmodel/TrendknotSearchSweep.inc"
#undef TK_LANES
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif
namespace avx512 {
#define TK_LANES 8
#include "engine/regmodel/TrendknotSearchSweep.inc"
#undef TK_LANES
}  // namespace avx512
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

void SweepJob(TrendknotSearchKernel::VectorPath path, const ChunkJob& job) {
  switch (path) {
    case TrendknotSearchKernel::VectorPath::Avx512:
      avx512::SweepSteps(job);
      break;
    case TrendknotSearchKernel::VectorPath::Avx2:
      avx2::SweepSteps(job);
      break;
    default:
      sse2::SweepSteps(job);
      break;
  }
}

void StoredRowJob(TrendknotSearchKernel::VectorPath path, const ChunkJob& job, int32_t j, const PlanRow& row) {
  switch (path) {
    case TrendknotSearchKernel::VectorPath::Avx512:
      avx512::StoredRow(job, j, row, job.lmul, job.zrow);
      break;
    case TrendknotSearchKernel::VectorPath::Avx2:
      avx2::StoredRow(job, j, row, job.lmul, job.zrow);
      break;
    default:
      sse2::StoredRow(job, j, row, job.lmul, job.zrow);
      break;
  }
}

// The responses [lo, hi) of a chunk's job (its rows keep their stride).
ChunkJob SpanOf(const ChunkJob& job, int32_t lo, int32_t hi) {
  ChunkJob sub = job;
  sub.gBegin = job.gBegin + lo;
  sub.len = hi - lo;
  sub.Z = job.Z + lo;
  sub.S = job.S + lo;
  sub.yWy = job.yWy + lo;
  sub.best = job.best + lo;
  sub.improved = job.improved + lo;
  return sub;
}

// Span ends are rounded to whole vectors of the widest path.
constexpr int32_t kSpanAlign = 16;
// Columns of a continuous prefix (base columns and trendknots) at most.
constexpr int32_t kMaxPrefixCols = 16;

// L D L' of the columns c of the C x C matrix A (m of them) into L (rows of
// kMaxPrefixCols) and D; false when a pivot is not clearly positive
// (d_j <= 1e-8 a_jj, the kernel's rule for a dropped column): the
// projection would then not be the least-squares fit of the whole span.
bool FactorPrefix(const double* A, int32_t C, const int32_t* c, int32_t m, double* L, double* D) {
  for (int32_t j = 0; j < m; ++j) {
    const double* aj = A + static_cast<int64_t>(c[j]) * C;
    double* Lj = L + j * kMaxPrefixCols;
    for (int32_t i = 0; i < j; ++i) {
      double t = aj[c[i]];
      const double* Li = L + i * kMaxPrefixCols;
      for (int32_t k = 0; k < i; ++k) t -= Lj[k] * D[k] * Li[k];
      Lj[i] = t / D[i];
    }
    double d = aj[c[j]];
    for (int32_t k = 0; k < j; ++k) d -= Lj[k] * Lj[k] * D[k];
    if (!(d > 1e-8 * aj[c[j]])) return false;
    D[j] = d;
  }
  return true;
}

}  // namespace

bool TrendknotSearchKernel::Available(VectorPath path) {
  switch (path) {
    case VectorPath::Best:
    case VectorPath::Sse2:
      return true;
    case VectorPath::Avx2:
      return __builtin_cpu_supports("avx2") != 0;
    case VectorPath::Avx512:
      return __builtin_cpu_supports("avx512f") != 0;
  }
  return false;
}

TrendknotSearchKernel::VectorPath TrendknotSearchKernel::BestAvailable() {
  if (Available(VectorPath::Avx512)) return VectorPath::Avx512;
  if (Available(VectorPath::Avx2)) return VectorPath::Avx2;
  return VectorPath::Sse2;
}

TrendknotSearchKernel& TrendknotSearchKernel::ThreadKernel() {
  thread_local TrendknotSearchKernel kernel;
  return kernel;
}

void TrendknotSearchKernel::ColumnsOf(const int32_t* idx, int32_t* cols) const {
  const int32_t p0 = pr_.lMBETA;
  const int32_t K = pr_.K;
  int32_t pos = 0;
  for (int32_t c = 0; c < p0; ++c) cols[pos++] = c;
  for (int32_t k = 0; k < K; ++k) cols[pos++] = p0 - 1 + idx[k];
  if (pr_.bJump) cols[pos++] = p0 + nGrid_;
  if (pr_.bSpline) {
    const int32_t sq = p0 + nGrid_ + (pr_.bJump ? 1 : 0);
    const int32_t cube = sq + nGrid_ + 1;
    for (int32_t k = 0; k <= K; ++k) cols[pos++] = sq + (k == 0 ? 0 : idx[k - 1]);
    for (int32_t k = 0; k <= K; ++k) cols[pos++] = cube + (k == 0 ? 0 : idx[k - 1]);
  }
}

// Row j of L D L' from rows 0..j-1, in the operation order of
// invertSymmetricMatrix: t_ij = a_ij - sum_{k<i} L_jk t_ki, L_ji = t_ij / d_i,
// s_j = a_jj - sum_{k<j} L_jk t_kj. a_ij (i < j) is read from the lower
// triangle, X0WX0(c_j, c_i).
void TrendknotSearchKernel::FactorRow(int32_t j) {
  const int32_t P = p_;
  const double* arow = x0wx0_ + static_cast<int64_t>(cols_[j]) * C_;
  double* Lj = L_.data() + static_cast<int64_t>(j) * P;
  double* Tj = T_.data() + static_cast<int64_t>(j) * P;
  for (int32_t i = 0; i < j; ++i) {
    if (rinv_[i] == 0.0) {
      // Dropped pivot i: its row and column of the factors are zero.
      Lj[i] = 0.0;
      Tj[i] = 0.0;
      continue;
    }
    const double* Ti = T_.data() + static_cast<int64_t>(i) * P;
    double t = arow[cols_[i]];
    for (int32_t k = 0; k < i; ++k) t -= Lj[k] * Ti[k];
    Tj[i] = t;
    Lj[i] = rinv_[i] * t;
  }
  const double ajj = arow[cols_[j]];
  double s = ajj;
  for (int32_t k = 0; k < j; ++k) s -= Lj[k] * Tj[k];
  const bool before = j > 0 && neg_[j - 1] != 0;
  if (1e-8 * ajj > std::fabs(s) || ajj == 0.0) {
    // Negligible pivot: the column depends on earlier ones; drop it.
    std::fill(Lj, Lj + j, 0.0);
    std::fill(Tj, Tj + j, 0.0);
    rinv_[j] = 0.0;
    neg_[j] = before;
    return;
  }
  rinv_[j] = 1.0 / s;
  neg_[j] = before || s < 0.0;
}

// SSE of the first response from explicit residuals: e = y - X beta,
// Q = sum_r e_r (W e)_r. The residuals are formed on the data centred on
// their weighted means, e = (y - ybar) - (X - 1 xbar') beta + c with the
// constant c = ybar - xbar'beta: the same numbers, without the large terms
// that cancel in y - X beta when x is far from 0 or the trend is strong
// against the errors (an error in c moves every residual alike, which
// changes the SSE only in its square: 1'We = 0 at the least-squares fit).
double TrendknotSearchKernel::ExplicitSumSq(const int32_t* cols, const double* beta) {
  const int32_t n = n_;
  double c = yMean_;
  for (int32_t j = 0; j < p_; ++j) c -= xMean_[static_cast<size_t>(cols[j])] * beta[j];
  for (int32_t r = 0; r < n; ++r) {
    const double* xr = x0c_.data() + static_cast<int64_t>(r) * C_;
    double f = 0.0;
    for (int32_t j = 0; j < p_; ++j) f += xr[cols[j]] * beta[j];
    fitted_[r] = f;
    resid_[r] = (y1c_[static_cast<size_t>(r)] - f) + c;
  }
  double q = 0.0;
  if (diagonalW_) {
    // W e has the single term W_rr e_r per row: the dense sum exactly.
    for (int32_t r = 0; r < n; ++r) q += resid_[r] * (w_[static_cast<int64_t>(r) * n + r] * resid_[r]);
  } else {
    for (int32_t r = 0; r < n; ++r) {
      const double* wr = w_ + static_cast<int64_t>(r) * n;
      double we = 0.0;
      for (int32_t c = 0; c < n; ++c) we += wr[c] * resid_[c];
      q += resid_[r] * we;
    }
  }
  return q;
}

// Response 0 at the placement tau with SSE q1: the best so far (kept only
// when strictly smaller; a NaN never replaces) and the profile.
void TrendknotSearchKernel::KeepFirstResponse(const int32_t* tau, double q1, FirstBest& keep) const {
  const int32_t K = pr_.K;
  if (keep.sumSq > q1) {
    keep.sumSq = q1;
    keep.improved = true;
    std::copy(tau, tau + K, keep.idx);
    std::copy(beta_.begin(), beta_.end(), keep.beta);
  }
  for (int32_t k = 0; k < K; ++k) {
    double& cell = keep.profile[static_cast<int64_t>(tau[k] - 1) * K + k];
    if (cell > q1) cell = q1;
  }
}

void TrendknotSearchKernel::SetColumns(const double* tau) {
  for (int32_t k = 0; k < pr_.K; ++k) idxCur_[k] = static_cast<int32_t>(tau[k]);
  ColumnsOf(idxCur_.data(), cols_.data());
}

void TrendknotSearchKernel::Prepare(const Problem& problem) {
  pr_ = problem;
  const kn::Matrix& X0 = *pr_.mX0;
  const kn::Matrix& A = *pr_.mX0WX0;
  const kn::Matrix& XY = *pr_.mX0WY;
  const kn::Matrix& W = *pr_.mW;
  const int32_t K = pr_.K;
  const int32_t p0 = pr_.lMBETA;
  nGrid_ = pr_.cvGridIndex->Nrows();
  n_ = X0.Nrows();
  C_ = X0.Ncols();
  G_ = pr_.G;
  path_ = pr_.path == VectorPath::Best || !Available(pr_.path) ? BestAvailable() : pr_.path;
  p_ = p0 + K + (pr_.bJump ? 1 : 0) + (pr_.bSpline ? 2 * K + 2 : 0);
  const int32_t needCols = p0 + nGrid_ + (pr_.bJump ? 1 : 0) + (pr_.bSpline ? 2 * (nGrid_ + 1) : 0);
  requireSize(p0 >= 1 && C_ >= needCols, "Trendknot search design", X0, n_, needCols);
  requireSize(A.Nrows() == C_ && A.Ncols() == C_, "Trendknot search X0'WX0", A, C_, C_);
  requireSize(G_ >= 1 && XY.Nrows() == C_ && XY.Ncols() >= G_, "Trendknot search X0'WY", XY, C_, G_ < 1 ? 1 : G_);
  requireSize(W.Nrows() == n_ && W.Ncols() == n_, "Trendknot search weights", W, n_, n_);
  requireSize(pr_.cvY1->Nrows() == n_, "Trendknot search response", *pr_.cvY1, n_, 1);
  if (pr_.capdYWY->Size.Dimension1 < G_)
    kn::ThrowMatrixSizeError("Trendknot search y'Wy values", pr_.capdYWY->Size.Dimension1, 1, G_, 1);
  x0_ = X0.data();
  x0wx0_ = A.data();
  x0wy_ = XY.data();
  ldY_ = XY.Ncols();
  yWy_ = pr_.capdYWY->Pointer;
  w_ = W.data();
  y1_ = pr_.cvY1->data();
  diagonalW_ = true;
  for (int32_t r = 0; r < n_ && diagonalW_; ++r)
    for (int32_t c = 0; c < n_; ++c)
      if (r != c && w_[static_cast<int64_t>(r) * n_ + c] != 0.0) {
        diagonalW_ = false;
        break;
      }

  CentreFirstResponse();

  bFound = false;
  bImproved = false;
  lCandidates = 0;
  lPairs = 0;
  bPruned = false;
  dBestSumSq = std::numeric_limits<double>::infinity();
  bestIdx.resize(static_cast<size_t>(K));
  for (int32_t k = 0; k < K; ++k) bestIdx[k] = k + 1;
  bestBeta.assign(static_cast<size_t>(p_), 0.0);
  sumSq.assign(static_cast<size_t>(G_), std::numeric_limits<double>::infinity());
  improvedG.assign(static_cast<size_t>(G_), 0);
  profile.assign(static_cast<size_t>(nGrid_) * K, kUnsetProfile);
  bestIdxPerResponse.clear();
  if (pr_.bResampling) {
    bestIdxPerResponse.resize(static_cast<size_t>(G_) * K);
    for (int32_t g = 0; g < G_; ++g)
      for (int32_t k = 0; k < K; ++k) bestIdxPerResponse[static_cast<size_t>(g) * K + k] = k + 1;
  }
  SizeFactorBuffers();
}

// Weighted means with the weights u = W 1 (the diagonal of a diagonal W):
// xbar_c = u'x_c / u'1, ybar = u'y_1 / u'1 (0 without positive total
// weight), and the centred design and first response of ExplicitSumSq.
void TrendknotSearchKernel::CentreFirstResponse() {
  const int32_t n = n_;
  std::vector<double>& u = fitted_;  // scratch until the sweep
  u.assign(static_cast<size_t>(n), 0.0);
  double total = 0.0;
  for (int32_t r = 0; r < n; ++r) {
    const double* wr = w_ + static_cast<int64_t>(r) * n;
    double s = 0.0;
    if (diagonalW_) {
      s = wr[r];
    } else {
      for (int32_t c = 0; c < n; ++c) s += wr[c];
    }
    u[static_cast<size_t>(r)] = s;
    total += s;
  }
  xMean_.assign(static_cast<size_t>(C_), 0.0);
  yMean_ = 0.0;
  if (total > 0.0) {
    for (int32_t r = 0; r < n; ++r) {
      const double* xr = x0_ + static_cast<int64_t>(r) * C_;
      const double ur = u[static_cast<size_t>(r)];
      for (int32_t c = 0; c < C_; ++c) xMean_[static_cast<size_t>(c)] += ur * xr[c];
      yMean_ += ur * y1_[r];
    }
    for (double& m : xMean_) m /= total;
    yMean_ /= total;
  }
  x0c_.resize(static_cast<size_t>(n) * C_);
  y1c_.resize(static_cast<size_t>(n));
  for (int32_t r = 0; r < n; ++r) {
    const double* xr = x0_ + static_cast<int64_t>(r) * C_;
    double* xc = x0c_.data() + static_cast<int64_t>(r) * C_;
    for (int32_t c = 0; c < C_; ++c) xc[c] = xr[c] - xMean_[static_cast<size_t>(c)];
    y1c_[static_cast<size_t>(r)] = y1_[r] - yMean_;
  }
}

void TrendknotSearchKernel::SizeFactorBuffers() {
  const size_t P = static_cast<size_t>(p_);
  cols_.assign(P, 0);
  u_.assign(P, 0.0);
  L_.assign(P * P, 0.0);
  T_.assign(P * P, 0.0);
  rinv_.assign(P, 0.0);
  neg_.assign(P, 0);
  beta_.assign(P, 0.0);
  firstL_.assign(P * P, 0.0);
  firstRinv_.assign(P, 0.0);
  firstZ_.assign(P, 0.0);
  firstCols_.assign(P, 0);
}

void TrendknotSearchKernel::AdoptForFirstResponse(const TrendknotSearchKernel& source) {
  Adopt(source);
  x0c_ = source.x0c_;
  xMean_ = source.xMean_;
  y1c_ = source.y1c_;
  yMean_ = source.yMean_;
  fitted_.assign(static_cast<size_t>(n_), 0.0);
  resid_.assign(static_cast<size_t>(n_), 0.0);
}

void TrendknotSearchKernel::Adopt(const TrendknotSearchKernel& source) {
  pr_ = source.pr_;
  n_ = source.n_;
  C_ = source.C_;
  nGrid_ = source.nGrid_;
  p_ = source.p_;
  G_ = source.G_;
  ldY_ = source.ldY_;
  yWy_ = source.yWy_;
  diagonalW_ = source.diagonalW_;
  path_ = source.path_;
  x0_ = source.x0_;
  x0wx0_ = source.x0wx0_;
  x0wy_ = source.x0wy_;
  w_ = source.w_;
  y1_ = source.y1_;
  SizeFactorBuffers();
}

namespace {

// Grows v to at least n elements (never shrinks: the plan's buffers keep
// their largest size, so a block clears nothing it will overwrite).
template <typename T>
void GrowTo(std::vector<T>& v, size_t n) {
  if (v.size() < n) v.resize(std::max(n, v.size() + v.size() / 2));
}

}  // namespace

bool TrendknotSearchKernel::PlanBlock() {
  nSteps_ = 0;
  nRows_ = 0;
  nL_ = 0;
  planGinv_.clear();
  planCols_.clear();
  if (planDone_) return false;
  const int32_t K = pr_.K;
  const int32_t P = p_;
  const int32_t p0 = pr_.lMBETA;
  // The placements and their changed rows in order; the factors of each
  // row are filled in by FactorSteps.
  auto add = [&](int32_t firstRow) {
    GrowTo(steps_, nSteps_ + 1);
    GrowTo(planTau_, (nSteps_ + 1) * static_cast<size_t>(K));
    GrowTo(rows_, nRows_ + static_cast<size_t>(P - firstRow));
    PlanStep& st = steps_[nSteps_];
    st.firstRow = firstRow;
    st.rowBegin = static_cast<int32_t>(nRows_);
    st.tauBegin = static_cast<int32_t>(nSteps_ * static_cast<size_t>(K));
    st.inverse = -1;
    const double* tau = tauV_.data();
    for (int32_t k = 0; k < K; ++k) planTau_[st.tauBegin + k] = static_cast<int32_t>(tau[k]);
    for (int32_t j = firstRow; j < P; ++j) {
      rows_[nRows_++].lBegin = static_cast<int32_t>(nL_);
      nL_ += static_cast<size_t>(j);
    }
    ++nSteps_;
  };
  if (!planStarted_) {
    planStarted_ = true;
    // Room for a whole block at once (address space only until used): a
    // block grown by reallocation would copy and page in its buffers
    // several times over.
    const size_t bound = static_cast<size_t>(std::clamp(pr_.planSteps, 1, kPlanSteps));
    steps_.reserve(bound);
    planTau_.reserve(bound * static_cast<size_t>(K));
    rows_.reserve(bound * static_cast<size_t>(P));
    planL_.Reserve(kPlanMultipliers + static_cast<size_t>(P) * static_cast<size_t>(P));
    tauV_.ReSize(K);
    if (!getFirstTauIndices(tauV_, *pr_.cvGridIndex)) {
      planDone_ = true;
      return false;
    }
    bFound = true;
    add(0);
  }
  double* tau = tauV_.data();
  const size_t maxSteps = static_cast<size_t>(std::max(1, pr_.planSteps));
  while (nSteps_ < maxSteps && nL_ < kPlanMultipliers) {
    std::copy(tau, tau + K, prev_.begin());
    if (!advanceTauIndices(tau, K, pr_.cvGridIndex->data(), nGrid_)) {
      planDone_ = true;
      break;
    }
    int32_t k = 0;
    while (k < K && tau[k] == prev_[static_cast<size_t>(k)]) ++k;
    // Rows of the base columns and of trendknots 1..k are unchanged.
    add(p0 + k);
  }
  planL_.Reserve(nL_);
  return nSteps_ > 0;
}

// The factors of the planned steps [begin, end) on this kernel's buffers.
// The rows of a placement depend only on its leading columns, so the first
// step factorises all its rows afresh and writes the changed ones: any
// split of the steps gives the same plan. Steps with an indefinite X'WX are
// marked (inverse -2) for FinishPlan.
void TrendknotSearchKernel::FactorSteps(PlanStep* steps, PlanRow* rows, double* planL, const int32_t* planTau,
                                        int32_t begin, int32_t end) {
  const int32_t P = p_;
  for (int32_t s = begin; s < end; ++s) {
    PlanStep& st = steps[s];
    ColumnsOf(planTau + st.tauBegin, cols_.data());
    if (s == begin)
      for (int32_t j = 0; j < st.firstRow; ++j) FactorRow(j);
    PlanRow* row = rows + st.rowBegin;
    for (int32_t j = st.firstRow; j < P; ++j, ++row) {
      FactorRow(j);
      row->col = cols_[j];
      row->rinv = rinv_[j];
      const double* Lj = L_.data() + static_cast<int64_t>(j) * P;
      std::copy(Lj, Lj + j, planL + row->lBegin);
      row->zeros = static_cast<int32_t>(std::count(Lj, Lj + j, 0.0));
    }
    st.inverse = neg_[P - 1] != 0 ? -2 : -1;
  }
}

// Factors the planned block, shared on board when it is given, then gives
// each indefinite placement, in order, what invertSymmetricMatrix leaves
// for it.
void TrendknotSearchKernel::FactorBlock(KnAssistBoard* board) {
  const int32_t n = static_cast<int32_t>(nSteps_);
  PlanStep* steps = steps_.data();
  PlanRow* rows = rows_.data();
  double* planL = planL_.data();
  const int32_t* planTau = planTau_.data();
  const int32_t threads = board == nullptr ? 1 : board->IdleHelpers() + 1;
  const int32_t piece = std::max(1, pr_.pieceSteps);
  if (threads <= 1 || n < 2 * piece) {
    FactorSteps(steps, rows, planL, planTau, 0, n);
  } else {
    const int32_t pieces = std::min((n + piece - 1) / piece, 4 * threads);
    const int32_t per = (n + pieces - 1) / pieces;
    board->Share(pieces, [&](int32_t c) {
      TrendknotSearchKernel& k = ThreadKernel();
      k.Adopt(*this);
      k.FactorSteps(steps, rows, planL, planTau, c * per, std::min(n, (c + 1) * per));
    });
  }
  const int32_t P = p_;
  for (int32_t s = 0; s < n; ++s) {
    PlanStep& st = steps[s];
    if (st.inverse != -2) continue;
    ColumnsOf(planTau + st.tauBegin, cols_.data());
    const kn::SymmetricMatrix Ginv = InverseOfColumns();
    st.inverse = static_cast<int32_t>(planCols_.size()) / P;
    for (int32_t i = 0; i < P; ++i)
      for (int32_t j = 0; j < P; ++j) planGinv_.push_back(Ginv(i + 1, j + 1));
    planCols_.insert(planCols_.end(), cols_.begin(), cols_.end());
  }
}

// Response 0 replays the plan of src (this kernel or the one it adopted)
// over the steps [begin, end): z_0 as a chunk's lane computes it,
// b = L^-T D^+ z_0 with the full rows of L (a dropped column gets 0), and
// its SSE from explicit residuals. With rebuild, the rows that the first
// step keeps are formed afresh (factors and z of the leading columns: the
// same numbers as the steps before it left).
void TrendknotSearchKernel::SweepFirstSteps(const TrendknotSearchKernel& src, size_t begin, size_t end,
                                            FirstBest& keep, bool rebuild) {
  const int32_t P = p_;
  const int32_t K = pr_.K;
  const PlanStep* steps = src.steps_.data();
  const PlanRow* planRows = src.rows_.data();
  const double* planL = src.planL_.data();
  const int32_t* planTau = src.planTau_.data();
  const double* planGinv = src.planGinv_.data();
  for (size_t s = begin; s < end; ++s) {
    const PlanStep& st = steps[s];
    if (s == begin && rebuild) {
      ColumnsOf(planTau + st.tauBegin, cols_.data());
      for (int32_t j = 0; j < st.firstRow; ++j) {
        FactorRow(j);
        double* Lj = firstL_.data() + static_cast<int64_t>(j) * P;
        std::copy(L_.data() + static_cast<int64_t>(j) * P, L_.data() + static_cast<int64_t>(j) * P + j, Lj);
        firstRinv_[j] = rinv_[j];
        if (rinv_[j] == 0.0) {
          firstZ_[j] = 0.0;
          continue;
        }
        double z = x0wy_[static_cast<int64_t>(cols_[j]) * ldY_];
        for (int32_t k = 0; k < j; ++k)
          if (Lj[k] != 0.0) z -= Lj[k] * firstZ_[k];
        firstZ_[j] = z;
      }
    }
    const PlanRow* rows = planRows + st.rowBegin;
    for (int32_t j = st.firstRow; j < P; ++j) {
      const PlanRow& row = rows[j - st.firstRow];
      double* Lj = firstL_.data() + static_cast<int64_t>(j) * P;
      std::copy(planL + row.lBegin, planL + row.lBegin + j, Lj);
      firstRinv_[j] = row.rinv;
      if (row.rinv == 0.0) {
        firstZ_[j] = 0.0;
        continue;
      }
      double z = x0wy_[static_cast<int64_t>(row.col) * ldY_];
      for (int32_t k = 0; k < j; ++k)
        if (Lj[k] != 0.0) z -= Lj[k] * firstZ_[k];
      firstZ_[j] = z;
    }
    const int32_t* tau = planTau + st.tauBegin;
    // The explicit residuals only where they may lower the best SSE or a
    // cell of the profile: the factor form's SSE, less the margin of
    // Exceeds (above its rounding, as for the other responses), above the
    // largest of them leaves every one as it is.
    if (st.inverse < 0) {
      const double ywy = pr_.capdYWY->Pointer[0];
      double q = ywy;
      for (int32_t j = 0; j < P; ++j)
        if (firstRinv_[j] != 0.0) q -= firstZ_[j] * (firstZ_[j] * firstRinv_[j]);
      double worst = keep.sumSq;
      for (int32_t k = 0; k < K; ++k) worst = std::max(worst, keep.profile[static_cast<int64_t>(tau[k] - 1) * K + k]);
      if (TrendknotLowerBound::Exceeds(q, worst, ywy)) continue;
    }
    ColumnsOf(tau, firstCols_.data());
    if (st.inverse >= 0) {
      const double* Gi = planGinv + static_cast<int64_t>(st.inverse) * P * P;
      for (int32_t i = 0; i < P; ++i) {
        double s = 0.0;
        for (int32_t j = 0; j < P; ++j) s += Gi[static_cast<int64_t>(i) * P + j] * x0wy_[static_cast<int64_t>(firstCols_[j]) * ldY_];
        beta_[i] = s;
      }
    } else {
      for (int32_t j = P - 1; j >= 0; --j) {
        double b = firstRinv_[j] * firstZ_[j];
        for (int32_t i = j + 1; i < P; ++i) b -= firstL_[static_cast<int64_t>(i) * P + j] * beta_[i];
        beta_[j] = b;
      }
    }
    KeepFirstResponse(tau, ExplicitSumSq(firstCols_.data(), beta_.data()), keep);
  }
}

// Response 0 over the planned block. Shared on board (when given) in
// ranges of steps, each keeping its own best and profile, merged in order
// by the same strict rule: the placement and values kept are those of the
// plain sweep (the first placement with the smallest SSE).
void TrendknotSearchKernel::SweepFirstResponse(KnAssistBoard* board) {
  const int32_t K = pr_.K;
  lCandidates += static_cast<int64_t>(nSteps_);
  FirstBest mine{dBestSumSq, bImproved, bestIdx.data(), bestBeta.data(), profile.data()};
  const int32_t threads = board == nullptr ? 1 : board->IdleHelpers() + 1;
  const int32_t n = static_cast<int32_t>(nSteps_);
  const int32_t piece = std::max(1, pr_.pieceSteps);
  if (threads <= 1 || n < 2 * piece) {
    // The state of the block before is this kernel's unless that block was
    // swept in pieces.
    SweepFirstSteps(*this, 0, nSteps_, mine, !firstCarried_);
    firstCarried_ = true;
  } else {
    firstCarried_ = false;
    const int32_t pieces = std::min((n + piece - 1) / piece, 4 * threads);
    const int32_t per = (n + pieces - 1) / pieces;
    const size_t cells = static_cast<size_t>(nGrid_) * static_cast<size_t>(K);
    struct Piece {
      double sumSq = std::numeric_limits<double>::infinity();
      bool improved = false;
      std::vector<int32_t> idx;
      std::vector<double> beta, profile;
    };
    std::vector<Piece> part(static_cast<size_t>(pieces));
    board->Share(pieces, [&](int32_t c) {
      Piece& pc = part[static_cast<size_t>(c)];
      pc.idx.assign(static_cast<size_t>(K), 0);
      pc.beta.assign(static_cast<size_t>(p_), 0.0);
      pc.profile.assign(cells, kUnsetProfile);
      FirstBest keep{pc.sumSq, false, pc.idx.data(), pc.beta.data(), pc.profile.data()};
      const size_t b = static_cast<size_t>(c) * static_cast<size_t>(per);
      const size_t e = std::min(nSteps_, b + static_cast<size_t>(per));
      TrendknotSearchKernel& k = ThreadKernel();
      k.AdoptForFirstResponse(*this);
      k.SweepFirstSteps(*this, b, e, keep, true);
      pc.sumSq = keep.sumSq;
      pc.improved = keep.improved;
    });
    for (const Piece& pc : part) {
      if (pc.improved && mine.sumSq > pc.sumSq) {
        mine.sumSq = pc.sumSq;
        mine.improved = true;
        std::copy(pc.idx.begin(), pc.idx.end(), bestIdx.begin());
        std::copy(pc.beta.begin(), pc.beta.end(), bestBeta.begin());
      }
      for (size_t i = 0; i < cells; ++i)
        if (profile[i] > pc.profile[i]) profile[i] = pc.profile[i];
    }
  }
  dBestSumSq = mine.sumSq;
  bImproved = mine.improved;
  if (bImproved) {
    sumSq[0] = dBestSumSq;
    improvedG[0] = 1;
    if (pr_.bResampling) std::copy(bestIdx.begin(), bestIdx.end(), bestIdxPerResponse.begin());
  }
}

// The steps [s, e) of a subtree of level K - 1 for the responses i in
// [lo, hi) with active[i] (na of them), gathered into this thread's
// buffers: rows 0..rootMax-1 of z, row rootMax-1 of S, and the rows of
// X0'WY the steps read; their best SSEs go back after the sweep.
namespace {

void SweepGathered(TrendknotSearchKernel::VectorPath path, int32_t P, int32_t R, int32_t C_, const ChunkJob& job,
                   int32_t s, int32_t e, const uint8_t* active, int32_t lo, int32_t hi, int32_t na) {
  struct Gathered {
    std::vector<int32_t> idx, map;
    std::vector<double> Z, S, X, y, best;
    std::vector<uint8_t> improved, cols;
  };
  thread_local Gathered gb;
  gb.idx.clear();
  for (int32_t i = lo; i < hi; ++i)
    if (active[i] != 0) gb.idx.push_back(i);
  const size_t m = static_cast<size_t>(na);
  gb.Z.resize(static_cast<size_t>(P) * m);
  gb.S.resize(static_cast<size_t>(P) * m);
  gb.X.resize(static_cast<size_t>(C_) * m);
  gb.y.resize(m);
  gb.best.resize(m);
  gb.map.resize(m);
  gb.improved.assign(m, 0);
  const int32_t* idx = gb.idx.data();
  for (int32_t j = 0; j < R; ++j) {
    const double* src = job.Z + static_cast<int64_t>(j) * job.ld;
    double* dst = gb.Z.data() + static_cast<size_t>(j) * m;
    for (size_t q = 0; q < m; ++q) dst[q] = src[idx[q]];
  }
  {
    const double* src = job.S + static_cast<int64_t>(R - 1) * job.ld;
    double* dst = gb.S.data() + static_cast<size_t>(R - 1) * m;
    for (size_t q = 0; q < m; ++q) dst[q] = src[idx[q]];
  }
  gb.cols.assign(static_cast<size_t>(C_), 0);
  for (int32_t t = s; t < e; ++t) {
    const PlanStep& st = job.steps[t];
    for (int32_t j = t == s ? R : st.firstRow; j < P; ++j) gb.cols[static_cast<size_t>(job.rows[st.rowBegin + j - st.firstRow].col)] = 1;
  }
  for (int32_t col = 0; col < C_; ++col) {
    if (gb.cols[static_cast<size_t>(col)] == 0) continue;
    const double* src = job.xwy + static_cast<int64_t>(col) * job.ldY + job.gBegin;
    double* dst = gb.X.data() + static_cast<size_t>(col) * m;
    for (size_t q = 0; q < m; ++q) dst[q] = src[idx[q]];
  }
  for (size_t q = 0; q < m; ++q) {
    gb.y[q] = job.yWy[idx[q]];
    gb.best[q] = job.best[idx[q]];
    gb.map[q] = job.gBegin + idx[q];
  }
  ChunkJob sub = job;
  sub.steps = job.steps + s;
  sub.nSteps = e - s;
  sub.from0 = R;
  sub.lastBlock = true;  // a step that starts subtrees follows
  sub.xwy = gb.X.data();
  sub.ldY = na;
  sub.gBegin = 0;
  sub.len = na;
  sub.ld = na;
  sub.Z = gb.Z.data();
  sub.S = gb.S.data();
  sub.yWy = gb.y.data();
  sub.best = gb.best.data();
  sub.improved = gb.improved.data();
  sub.map = gb.map.data();
  SweepJob(path, sub);
  for (size_t q = 0; q < m; ++q) {
    job.best[idx[q]] = gb.best[q];
    if (gb.improved[q] != 0) job.improved[idx[q]] = 1;
  }
}

}  // namespace

void TrendknotSearchKernel::SweepChunk(int32_t c, const Outputs& out) {
  const int32_t P = p_;
  const int32_t begin = chunkBegin_[static_cast<size_t>(c)];
  const int32_t len = chunkBegin_[static_cast<size_t>(c) + 1] - begin;
  const int64_t state = static_cast<int64_t>(begin - 1) * P;
  std::vector<double> lmul(static_cast<size_t>(P)), B(static_cast<size_t>(P));
  std::vector<const double*> zrow(static_cast<size_t>(P));
  ChunkJob job;
  job.steps = steps_.data();
  job.nSteps = static_cast<int32_t>(nSteps_);
  job.rows = rows_.data();
  job.L = planL_.data();
  job.tau = planTau_.data();
  job.ginv = planGinv_.data();
  job.invCols = planCols_.data();
  job.P = P;
  job.K = pr_.K;
  job.resampling = pr_.bResampling;
  job.lastBlock = planDone_;
  job.xwy = x0wy_;
  job.ldY = ldY_;
  job.gBegin = begin;
  job.len = len;
  job.ld = len;
  job.Z = chunkZ_.data() + state;
  job.S = chunkS_.data() + state;
  job.yWy = yWy_ + begin;
  job.best = out.sumSq + begin;
  job.improved = out.improved + begin;
  job.bestIdx = out.bestIdx;
  job.lmul = lmul.data();
  job.zrow = zrow.data();
  job.B = B.data();
  if (!prune_) {
    SweepJob(path_, job);
    chunkPairs_[static_cast<size_t>(c)] += static_cast<int64_t>(nSteps_) * len;
    return;
  }
  if (chunkReady_[static_cast<size_t>(c)] == 0) {
    PrepareChunkBounds(c);
    chunkReady_[static_cast<size_t>(c)] = 1;
  }
  // A step whose firstRow is at most rootMax starts the subtrees of its
  // prefixes t_1..t_j, j = j0..K-1 (j0 = the first changed trendknot):
  // each is tested, its row made for the span of the responses that remain,
  // and the steps up to the next such step are swept on the deepest span.
  const int32_t K = pr_.K;
  const int32_t p0 = pr_.lMBETA;
  const int32_t rootMax = p0 + K - 2;
  const int64_t offset = static_cast<int64_t>(begin - 1);
  const int64_t segCells = SegCells(nGrid_);
  double* pref = exact_ ? nullptr : prunePref_.data() + offset * (K - 1);
  uint8_t* act = pruneActive_.data() + offset * (K - 1);
  const double* inc = pruneInc_.data() + begin;
  const uint8_t* live = pruneLive_.data() + begin;
  const double* err = pruneAbs_.data() + begin;
  const double* yWyC = yWy_ + begin;
  const double* const* tabs = pruneTabOf_.data() + begin;
  const TrendknotExactBound* eb = exact_ ? pr_.exact->Exact() : nullptr;
  const TrendknotExactBound::Response* resp = exact_ ? exactResp_.data() + begin : nullptr;
  TrendknotExactBound::Quad* quads = exact_ ? pruneQuad_.data() + offset * (K - 1) : nullptr;
  const double* best = job.best;
  int32_t& skip = chunkSkip_[static_cast<size_t>(c)];
  int32_t& lo = chunkLo_[static_cast<size_t>(c)];
  int32_t& hi = chunkHi_[static_cast<size_t>(c)];
  int64_t pairs = 0;
  const int32_t n = static_cast<int32_t>(nSteps_);
  int32_t s = 0;
  while (s < n) {
    const PlanStep& st = job.steps[s];
    if (skip >= 0) {
      if (st.firstRow > skip) {
        ++s;
        continue;
      }
      skip = -1;
    }
    int32_t from0 = 0;
    if (st.firstRow <= rootMax) {
      const int32_t* tau = job.tau + st.tauBegin;
      const PlanRow* rows = job.rows + st.rowBegin;
      for (int32_t j = st.firstRow; j < p0; ++j) StoredRowJob(path_, job, j, rows[j - st.firstRow]);
      const int32_t j0 = std::max(1, st.firstRow - p0 + 1);
      int32_t spanLo = 0, spanHi = len;
      for (int32_t lev = j0; lev <= K - 1; ++lev) {
        const uint8_t* up = lev == 1 ? nullptr : act + static_cast<int64_t>(lev - 2) * len;
        uint8_t* a = act + static_cast<int64_t>(lev - 1) * len;
        int32_t first = len, last = -1;
        if (exact_) {
          // The prefix quadratic of the responses still in play (a
          // response dropped above is not below) and the least SSE of its
          // completions.
          const int32_t from = lev == 1 ? 0 : tau[lev - 2];
          const int32_t t = tau[lev - 1];
          const TrendknotExactBound::Quad* qp = lev == 1 ? nullptr : quads + static_cast<int64_t>(lev - 2) * len;
          TrendknotExactBound::Quad* qv = quads + static_cast<int64_t>(lev - 1) * len;
          for (int32_t i = 0; i < len; ++i) {
            uint8_t on = up == nullptr ? live[i] : up[i];
            if (on != 0 && resp[i].ok) {
              const TrendknotExactBound::Quad q =
                  eb->ExtendByWindow(resp[i], qp == nullptr ? TrendknotExactBound::Start() : qp[i], from, t);
              qv[i] = q;
              const double thr = best[i] < inc[i] ? best[i] : inc[i];
              if (TrendknotLowerBound::Exceeds(eb->Bound(resp[i], q, t, K - lev), thr, yWyC[i])) on = 0;
            }
            a[i] = on;
            if (on != 0) {
              if (first == len) first = i;
              last = i;
            }
          }
        } else {
          const double* prevPref = lev == 1 ? nullptr : pref + static_cast<int64_t>(lev - 2) * len;
          double* pv = pref + static_cast<int64_t>(lev - 1) * len;
          const int32_t t = tau[lev - 1];
          const int64_t segAt = SegIndex(lev == 1 ? 0 : tau[lev - 2], t);
          const int64_t tailAt = segCells + TailIndex(t, K - lev + 1, K);
          // The continuous fit of the observations left of t_j with the
          // trendknots t_1..t_(j-1) (its factors shared by the responses;
          // none when a pivot is small: then the segments' sum alone).
          const int32_t m = p0 + lev - 1;
          bool cont = useMoments_ && lev >= 2 && m <= kMaxPrefixCols;
          double fL[kMaxPrefixCols * kMaxPrefixCols], fD[kMaxPrefixCols];
          int32_t fc[kMaxPrefixCols];
          if (cont) {
            for (int32_t q = 0; q < p0; ++q) fc[q] = q;
            for (int32_t q = 1; q < lev; ++q) fc[p0 + q - 1] = p0 - 1 + tau[q - 1];
            cont = FactorPrefix(cutA_.data() + static_cast<size_t>(t - 1) * C_ * C_, C_, fc, m, fL, fD);
          }
          const int64_t momAt = static_cast<int64_t>(t - 1) * (C_ + 1);
          const double* const* moms = pruneMomOf_.data() + begin;
          for (int32_t i = 0; i < len; ++i) {
            const double* ti = tabs[i];
            const double v = prevPref == nullptr ? ti[segAt] : prevPref[i] + ti[segAt];
            pv[i] = v;
            uint8_t on = up == nullptr ? live[i] : up[i];
            if (on != 0) {
              double left = v;
              if (cont) {
                const double* mo = moms[i] + momAt;
                double z[kMaxPrefixCols];
                double S = 0.0;
                for (int32_t q = 0; q < m; ++q) {
                  double u = mo[fc[q]];
                  for (int32_t k = 0; k < q; ++k) u -= fL[q * kMaxPrefixCols + k] * z[k];
                  z[q] = u;
                  S += u * u / fD[q];
                }
                const double pre = mo[C_] - S;
                if (pre > left) left = pre;
              }
              const double thr = best[i] < inc[i] ? best[i] : inc[i];
              // False for a NaN anywhere: the response stays.
              if (TrendknotLowerBound::Exceeds(left + ti[tailAt] - err[i], thr, yWyC[i])) on = 0;
            }
            a[i] = on;
            if (on != 0) {
              if (first == len) first = i;
              last = i;
            }
          }
        }
        if (last < 0) {
          skip = p0 + lev - 1;
          break;
        }
        spanLo = first / kSpanAlign * kSpanAlign;
        spanHi = std::min(len, (last + kSpanAlign) / kSpanAlign * kSpanAlign);
        if (lev <= K - 2) {
          const int32_t j = p0 + lev - 1;
          StoredRowJob(path_, SpanOf(job, spanLo, spanHi), j, rows[j - st.firstRow]);
        }
      }
      if (skip >= 0) {
        ++s;
        continue;
      }
      lo = spanLo;
      hi = spanHi;
      from0 = rootMax;
    }
    int32_t e = s + 1;
    while (e < n && job.steps[e].firstRow > rootMax) ++e;
    if (from0 == rootMax && e < n) {
      // A whole subtree of level K - 1: when few of its span's responses
      // remain, they are gathered (their rows below rootMax, and the X0'WY
      // rows the subtree reads) and swept alone.
      const uint8_t* aK = act + static_cast<int64_t>(K - 2) * len;
      int32_t na = 0;
      for (int32_t i = lo; i < hi; ++i) na += aK[i];
      bool plain = true;
      for (int32_t t = s; t < e && plain; ++t) plain = job.steps[t].inverse < 0;
      if (plain && 2 * na < hi - lo) {
        SweepGathered(path_, p_, rootMax, C_, job, s, e, aK, lo, hi, na);
        pairs += static_cast<int64_t>(e - s) * na;
        s = e;
        continue;
      }
    }
    ChunkJob sub = SpanOf(job, lo, hi);
    sub.steps = job.steps + s;
    sub.nSteps = e - s;
    sub.from0 = from0;
    // A step that starts subtrees follows (it makes the head row again).
    sub.lastBlock = e < n ? true : job.lastBlock;
    SweepJob(path_, sub);
    pairs += static_cast<int64_t>(e - s) * (hi - lo);
    s = e;
  }
  chunkPairs_[static_cast<size_t>(c)] += pairs;
}


void TrendknotSearchKernel::PrepareChunkBounds(int32_t c) {
  const int32_t begin = chunkBegin_[static_cast<size_t>(c)];
  const int32_t len = chunkBegin_[static_cast<size_t>(c) + 1] - begin;
  const int32_t K = pr_.K;
  TrendknotSearchKernel& own = ThreadKernel();
  own.Adopt(*this);
  for (int32_t i = 0; i < len; ++i) {
    // Position g of the ordered responses holds response perm_[g].
    const int32_t g = begin + i;
    const int32_t orig = perm_[static_cast<size_t>(g)];
    if (!exact_) pruneTabOf_[static_cast<size_t>(g)] = pruneTab_.data() + static_cast<int64_t>(orig - 1) * pruneCells_;
    if (useMoments_)
      pruneMomOf_[static_cast<size_t>(g)] = pruneMom_.data() + static_cast<int64_t>(orig - 1) * nGrid_ * (C_ + 1);
    pruneAbs_[static_cast<size_t>(g)] = pruneErr_[static_cast<size_t>(orig)];
    // y'Wy NaN or +infinity: no placement can give a smaller SSE than
    // +infinity (a NaN never replaces), so the response needs none.
    pruneLive_[static_cast<size_t>(g)] = yWy_[g] < std::numeric_limits<double>::infinity() ? 1 : 0;
    // Thresholds only: the SSE at the common start and at the response's
    // own (admissible placements: each is at least the response's minimum,
    // up to rounding that the margin covers).
    double inc = startValid_ ? SumSqAt(startL_.data(), startRinv_.data(), startCols_.data(), g)
                             : std::numeric_limits<double>::infinity();
    const int32_t* start = pruneStart_.data() + static_cast<int64_t>(orig) * K;
    if (start[0] != 0 && own.Admissible(start)) {
      own.ColumnsOf(start, own.cols_.data());
      for (int32_t j = 0; j < p_; ++j) own.FactorRow(j);
      if (own.neg_[static_cast<size_t>(p_ - 1)] == 0) {
        const double q = own.SumSqAt(own.L_.data(), own.rinv_.data(), own.cols_.data(), g);
        if (q < inc) inc = q;
      }
    }
    pruneInc_[static_cast<size_t>(g)] = inc;
    if (exact_) {
      // The programme, cut where every bound above the cut Exceeds the
      // threshold (Bound gives min(exact, cut)); kept without its pair
      // table. A response with no finite threshold gets none (no cut).
      thread_local TrendknotExactBound::Response full;
      TrendknotExactBound::Response& keep = exactResp_[static_cast<size_t>(g)];
      const double scale = std::fabs(yWy_[g]);
      const double cut = inc + 2.0 * TrendknotLowerBound::kRelativeMargin * std::fabs(inc) +
                         2.0 * TrendknotLowerBound::kScaleMargin * scale;
      keep.ok = pruneLive_[static_cast<size_t>(g)] != 0 &&
                pr_.exact->FillExact(orig, full, std::isfinite(cut) ? cut : std::numeric_limits<double>::infinity());
      if (keep.ok) {
        keep.scale = full.scale;
        keep.cut = full.cut;
        keep.yc.assign(full.yc.begin(), full.yc.end());
        keep.env.assign(full.env.begin(), full.env.end());
        keep.at.assign(full.at.begin(), full.at.end());
      }
    }
  }
  std::fill(pruneActive_.begin() + static_cast<int64_t>(begin - 1) * (K - 1),
            pruneActive_.begin() + static_cast<int64_t>(begin - 1 + len) * (K - 1), uint8_t{1});
  chunkSkip_[static_cast<size_t>(c)] = -1;
  chunkLo_[static_cast<size_t>(c)] = 0;
  chunkHi_[static_cast<size_t>(c)] = len;
}

// The bound's tables and start placements of every further response
// (shared on board when given), and the order of the sweep: by start
// placement, so that the responses of a chunk that a prefix can help lie
// together. Responses keep their arithmetic in any order; the results are
// put back in the order of the responses after the sweep.
void TrendknotSearchKernel::OrderResponses(KnAssistBoard* board) {
  const int32_t K = pr_.K;
  const int64_t segCells = SegCells(nGrid_);
  if (!exact_) pruneTab_.Reserve(static_cast<size_t>(G_ - 1) * static_cast<size_t>(pruneCells_));
  if (useMoments_) pruneMom_.Reserve(static_cast<size_t>(G_ - 1) * static_cast<size_t>(nGrid_) * (C_ + 1));
  pruneMomOf_.assign(static_cast<size_t>(G_), nullptr);
  pruneStart_.assign(static_cast<size_t>(G_) * K, 0);
  pruneErr_.assign(static_cast<size_t>(G_), 0.0);
  auto fill = [&](int32_t b, int32_t e) {
    for (int32_t g = b; g < e; ++g) {
      if (exact_) {
        pr_.exact->StartOf(g, pruneStart_.data() + static_cast<int64_t>(g) * K);
        continue;
      }
      double* t = pruneTab_.data() + static_cast<int64_t>(g - 1) * pruneCells_;
      double* mom = useMoments_ ? pruneMom_.data() + static_cast<int64_t>(g - 1) * nGrid_ * (C_ + 1) : nullptr;
      pruneErr_[static_cast<size_t>(g)] =
          (*pr_.bound)(g, t, t + segCells, pruneStart_.data() + static_cast<int64_t>(g) * K, mom);
    }
  };
  constexpr int32_t kPiece = 64;
  const int32_t pieces = (G_ - 1 + kPiece - 1) / kPiece;
  if (board != nullptr && pieces > 1)
    board->Share(pieces, [&](int32_t p) { fill(1 + p * kPiece, std::min(G_, 1 + (p + 1) * kPiece)); });
  else
    fill(1, G_);
  perm_.resize(static_cast<size_t>(G_));
  for (int32_t g = 0; g < G_; ++g) perm_[static_cast<size_t>(g)] = g;
  const int32_t* st = pruneStart_.data();
  std::stable_sort(perm_.begin() + 1, perm_.end(), [st, K](int32_t a, int32_t b) {
    const int32_t* x = st + static_cast<int64_t>(a) * K;
    const int32_t* y = st + static_cast<int64_t>(b) * K;
    // None (0) last.
    if ((x[0] == 0) != (y[0] == 0)) return y[0] == 0;
    return std::lexicographical_compare(x, x + K, y, y + K);
  });
  permXwy_.resize(static_cast<size_t>(C_) * static_cast<size_t>(G_));
  for (int32_t r = 0; r < C_; ++r) {
    const double* src = x0wy_ + static_cast<int64_t>(r) * ldY_;
    double* dst = permXwy_.data() + static_cast<int64_t>(r) * G_;
    for (int32_t g = 0; g < G_; ++g) dst[g] = src[perm_[static_cast<size_t>(g)]];
  }
  permYwy_.resize(static_cast<size_t>(G_));
  for (int32_t g = 0; g < G_; ++g) permYwy_[static_cast<size_t>(g)] = yWy_[perm_[static_cast<size_t>(g)]];
  x0wy_ = permXwy_.data();
  ldY_ = G_;
  yWy_ = permYwy_.data();
  pruneTabOf_.assign(static_cast<size_t>(G_), nullptr);
}

// The per-response results back in the order of the responses, and the
// inputs of SolveResponse as given.
void TrendknotSearchKernel::RestoreOrder() {
  const int32_t K = pr_.K;
  const std::vector<double> s = sumSq;
  const std::vector<uint8_t> imp = improvedG;
  for (int32_t g = 1; g < G_; ++g) {
    const size_t o = static_cast<size_t>(perm_[static_cast<size_t>(g)]);
    sumSq[o] = s[static_cast<size_t>(g)];
    improvedG[o] = imp[static_cast<size_t>(g)];
  }
  if (pr_.bResampling) {
    const std::vector<int32_t> idx = bestIdxPerResponse;
    for (int32_t g = 1; g < G_; ++g)
      std::copy(idx.begin() + static_cast<int64_t>(g) * K, idx.begin() + static_cast<int64_t>(g + 1) * K,
                bestIdxPerResponse.begin() + static_cast<int64_t>(perm_[static_cast<size_t>(g)]) * K);
  }
  x0wy_ = pr_.mX0WY->data();
  ldY_ = pr_.mX0WY->Ncols();
  yWy_ = pr_.capdYWY->Pointer;
}

// y'Wy - sum z_j^2 / d_j of response g with the factors L, rinv of the
// columns cols (dropped pivots left out).
double TrendknotSearchKernel::SumSqAt(const double* L, const double* rinv, const int32_t* cols, int32_t g) const {
  const int32_t P = p_;
  thread_local std::vector<double> zs;
  zs.resize(static_cast<size_t>(P));
  double* z = zs.data();
  double S = 0.0;
  for (int32_t j = 0; j < P; ++j) {
    if (rinv[j] == 0.0) {
      z[j] = 0.0;
      continue;
    }
    double v = x0wy_[static_cast<int64_t>(cols[j]) * ldY_ + g];
    const double* Lj = L + static_cast<int64_t>(j) * P;
    for (int32_t k = 0; k < j; ++k)
      if (Lj[k] != 0.0) v -= Lj[k] * z[k];
    z[j] = v;
    S += v * v * rinv[j];
  }
  return yWy_[g] - S;
}

// The plan and the chunk state of the calling thread's runs, kept between
// them: a model's buffers are megabytes, whose fresh pages would cost more
// than the sweep of a small model. A thread runs one Run at a time (it
// waits in Share for its own tasks only).
struct TrendknotSearchKernel::Storage {
  std::vector<PlanStep> steps;
  std::vector<PlanRow> rows;
  std::vector<double> planGinv;
  RawDoubles planL, chunkZ, chunkS;
  std::vector<int32_t> planTau, planCols;
  void SwapWith(TrendknotSearchKernel& k) {
    steps.swap(k.steps_);
    rows.swap(k.rows_);
    planL.swap(k.planL_);
    planGinv.swap(k.planGinv_);
    chunkZ.swap(k.chunkZ_);
    chunkS.swap(k.chunkS_);
    planTau.swap(k.planTau_);
    planCols.swap(k.planCols_);
  }
};

void TrendknotSearchKernel::Run(const Problem& problem) {
  thread_local Storage storage;
  struct Lend {
    Storage& s;
    TrendknotSearchKernel& k;
    Lend(Storage& st, TrendknotSearchKernel& kernel) : s(st), k(kernel) { s.SwapWith(k); }
    ~Lend() { s.SwapWith(k); }
  } lend(storage, *this);
  Prepare(problem);
  const Outputs out{sumSq.data(), improvedG.data(), pr_.bResampling ? bestIdxPerResponse.data() : nullptr};
  fitted_.assign(static_cast<size_t>(n_), 0.0);
  resid_.assign(static_cast<size_t>(n_), 0.0);
  idxCur_.assign(static_cast<size_t>(pr_.K), 0);
  prev_.assign(static_cast<size_t>(pr_.K), 0.0);
  planStarted_ = false;
  planDone_ = false;
  firstCarried_ = true;
  if (!PlanBlock()) return;
  // A small search is not shared: waking the pool's threads would cost more
  // than its sweep.
  KnAssistBoard* board = KnAssistBoard::Current();
  const double cells = static_cast<double>(nSteps_) * static_cast<double>(G_ - 1);
  if (board != nullptr && (G_ <= 1 || cells < pr_.shareCells)) board = nullptr;
  FactorBlock(board);
  const int32_t threads = board == nullptr ? 1 : board->IdleHelpers() + 1;
  // The chunks of the further responses (the chunking does not change a
  // response's arithmetic). On one thread, kChunkResponses each; shared,
  // shrinking from about a (2 x threads)th of what is left down to
  // kMinChunkResponses, so that threads slowed by other work end at about
  // the same time as the rest.
  chunkBegin_.clear();
  for (int32_t g = 1; g < G_;) {
    chunkBegin_.push_back(g);
    int32_t len = kChunkResponses;
    if (threads > 1) {
      len = (G_ - g + 2 * threads - 1) / (2 * threads);
      len = std::clamp((len + 31) / 32 * 32, kMinChunkResponses, 2 * kChunkResponses);
    }
    g += std::min(len, G_ - g);
  }
  chunks_ = static_cast<int32_t>(chunkBegin_.size());
  chunkBegin_.push_back(G_);
  const size_t cellsZ = static_cast<size_t>(G_ - 1) * static_cast<size_t>(p_);
  // Every cell is written before it is read: no need to clear.
  chunkZ_.Reserve(cellsZ);
  chunkS_.Reserve(cellsZ);
  chunkPairs_.assign(static_cast<size_t>(chunks_), 0);
  SetUpPruning();
  if (prune_) OrderResponses(board);
  const int32_t tasks = 1 + chunks_;
  auto task = [&](int32_t t) {
    if (t == 0)
      SweepFirstResponse(tasks == 1 ? KnAssistBoard::Current() : nullptr);
    else
      SweepChunk(t - 1, out);
  };
  for (;;) {
    if (board == nullptr || tasks == 1) {
      for (int32_t t = 0; t < tasks; ++t) task(t);
    } else {
      board->Share(tasks, task);
    }
    if (!PlanBlock()) break;
    FactorBlock(board);
  }
  for (int64_t v : chunkPairs_) lPairs += v;
  if (prune_) RestoreOrder();
}

// The admissible placements, level by level from the last trendknot:
// ways[g] those of the trendknots from level j on with trendknot j at g.
double TrendknotSearchKernel::NumPlacements() const {
  const int32_t G = nGrid_;
  const double* next = pr_.cvGridIndex->data();
  std::vector<double> ways(static_cast<size_t>(G) + 2, 1.0), tail(static_cast<size_t>(G) + 2, 0.0);
  ways[0] = ways[static_cast<size_t>(G) + 1] = 0.0;
  for (int32_t j = 1; j < pr_.K; ++j) {
    for (int32_t g = G; g >= 1; --g) tail[static_cast<size_t>(g)] = tail[static_cast<size_t>(g) + 1] + ways[static_cast<size_t>(g)];
    for (int32_t g = 1; g <= G; ++g) {
      const double first = std::max(static_cast<double>(g + 1), std::ceil(next[g - 1]));
      ways[static_cast<size_t>(g)] = first <= G ? tail[static_cast<size_t>(first)] : 0.0;
    }
  }
  double total = 0.0;
  for (int32_t g = 1; g <= G; ++g) total += ways[static_cast<size_t>(g)];
  return total;
}

bool TrendknotSearchKernel::Admissible(const int32_t* t) const {
  const int32_t K = pr_.K;
  if (t == nullptr) return false;
  const double* next = pr_.cvGridIndex->data();
  for (int32_t k = 0; k < K; ++k) {
    if (t[k] < 1 || t[k] > nGrid_) return false;
    if (k > 0 && (t[k] <= t[k - 1] || static_cast<double>(t[k]) < next[t[k - 1] - 1])) return false;
  }
  return true;
}

void TrendknotSearchKernel::SetUpPruning() {
  const int32_t K = pr_.K;
  exact_ = pr_.exact != nullptr && pr_.exact->Exact() != nullptr;
  prune_ = pr_.bPrune && (pr_.bound != nullptr || exact_) && K >= 2 && chunks_ > 0;
  // The exact bound's programmes cost about K nGrid^2 steps per response:
  // a small search is faster whole.
  if (prune_ && exact_ && NumPlacements() < pr_.prunePlacementsPerCell * K * static_cast<double>(nGrid_) * nGrid_)
    prune_ = false;
  bPruned = prune_;
  if (!prune_) return;
  const size_t responses = static_cast<size_t>(G_ - 1);
  if (exact_) {
    pruneCells_ = 0;
    exactResp_.resize(static_cast<size_t>(G_));
    pruneQuad_.resize(responses * static_cast<size_t>(K - 1));
  } else {
    pruneCells_ = SegCells(nGrid_) + static_cast<int64_t>(nGrid_) * K;
    prunePref_.Reserve(responses * static_cast<size_t>(K - 1));
  }
  pruneActive_.assign(responses * static_cast<size_t>(K - 1), 1);
  pruneInc_.assign(static_cast<size_t>(G_), std::numeric_limits<double>::infinity());
  pruneAbs_.assign(static_cast<size_t>(G_), 0.0);
  pruneLive_.assign(static_cast<size_t>(G_), 1);
  chunkSkip_.assign(static_cast<size_t>(chunks_), -1);
  chunkLo_.assign(static_cast<size_t>(chunks_), 0);
  chunkHi_.assign(static_cast<size_t>(chunks_), 0);
  chunkReady_.assign(static_cast<size_t>(chunks_), 0);
  useMoments_ = !exact_ && pr_.boundMoments && diagonalW_;
  if (useMoments_) {
    const int32_t p0 = pr_.lMBETA;
    const size_t CC = static_cast<size_t>(C_) * static_cast<size_t>(C_);
    cutA_.assign(static_cast<size_t>(nGrid_) * CC, 0.0);
    for (int32_t c = 1; c <= nGrid_; ++c) {
      double* A = cutA_.data() + static_cast<size_t>(c - 1) * CC;
      for (int32_t r = 0; r < n_; ++r) {
        const double* xr = x0_ + static_cast<int64_t>(r) * C_;
        if (xr[p0 - 1 + c] != 0.0) continue;  // right of grid point c
        const double w = w_[static_cast<int64_t>(r) * n_ + r];
        for (int32_t i = 0; i < C_; ++i)
          for (int32_t k = 0; k < C_; ++k) A[static_cast<size_t>(i) * C_ + k] += w * xr[i] * xr[k];
      }
    }
  }
  // The start placement's factors (not one with an indefinite X'WX).
  startValid_ = Admissible(pr_.startIdx);
  if (startValid_) {
    const int32_t P = p_;
    ColumnsOf(pr_.startIdx, cols_.data());
    for (int32_t j = 0; j < P; ++j) FactorRow(j);
    startValid_ = neg_[static_cast<size_t>(P - 1)] == 0;
    startL_ = L_;
    startRinv_ = rinv_;
    startCols_ = cols_;
  }
}

void TrendknotSearchKernel::ForEachBestBeta(int32_t gBegin, int32_t gEnd,
                                            const std::function<void(int32_t, const double*)>& fn) const {
  TrendknotSearchKernel& solver = ThreadKernel();
  solver.Adopt(*this);
  std::vector<double>& beta = solver.solved_;
  beta.assign(static_cast<size_t>(p_), 0.0);
  const int32_t K = pr_.K;
  for (int32_t g = gBegin; g < gEnd; ++g) {
    if (g == 0) {
      fn(0, bestBeta.data());
      continue;
    }
    solver.SolveResponse(g, bestIdxPerResponse.data() + static_cast<size_t>(g) * K, beta.data());
    fn(g, beta.data());
  }
}

kn::SymmetricMatrix TrendknotSearchKernel::InverseOfColumns() const {
  const int32_t P = p_;
  kn::SymmetricMatrix A(P);
  for (int32_t i = 1; i <= P; ++i)
    for (int32_t j = 1; j <= i; ++j) A(i, j) = x0wx0_[static_cast<int64_t>(cols_[i - 1]) * C_ + cols_[j - 1]];
  kn::SymmetricMatrix Ginv;
  int16_t pivots = 0;
  invertSymmetricMatrix(A, Ginv, &pivots);
  return Ginv;
}

void TrendknotSearchKernel::SolveResponse(int32_t g, const int32_t* idx, double* beta) {
  ColumnsOf(idx, cols_.data());
  for (int32_t j = 0; j < p_; ++j) FactorRow(j);
  const int32_t P = p_;
  if (neg_[P - 1] != 0) {
    const kn::SymmetricMatrix Ginv = InverseOfColumns();
    for (int32_t i = 0; i < P; ++i) {
      double s = 0.0;
      for (int32_t j = 0; j < P; ++j) s += Ginv(i + 1, j + 1) * x0wy_[static_cast<int64_t>(cols_[j]) * ldY_ + g];
      beta[i] = s;
    }
    return;
  }
  for (int32_t j = 0; j < P; ++j) {
    if (rinv_[j] == 0.0) {
      u_[j] = 0.0;
      continue;
    }
    double z = x0wy_[static_cast<int64_t>(cols_[j]) * ldY_ + g];
    const double* Lj = L_.data() + static_cast<int64_t>(j) * P;
    for (int32_t k = 0; k < j; ++k) z -= Lj[k] * u_[k];
    u_[j] = z;
  }
  for (int32_t j = P - 1; j >= 0; --j) {
    double b = rinv_[j] * u_[j];
    for (int32_t i = j + 1; i < P; ++i) b -= L_[static_cast<int64_t>(i) * P + j] * beta[i];
    beta[j] = b;
  }
}

namespace {

uint64_t NextBoundKey() {
  static std::atomic<uint64_t> key{0};
  return ++key;
}

}  // namespace

TrendknotSearchKernel::LineBound::LineBound(const kn::Matrix& mX0, int32_t lMBETA, const kn::Matrix& mW,
                                            const kn::ColumnVector& cvGrid, const kn::ColumnVector& cvGridIndex,
                                            int32_t K, bool jump, bool spline, const double* y, int64_t gStride,
                                            int64_t stride)
    : key_(NextBoundKey()), K_(K), nGrid_(cvGridIndex.Nrows()), n_(mX0.Nrows()) {
  if (lMBETA != 2 || jump || spline || K < 2 || y == nullptr || mW.Nrows() != n_ || mW.Ncols() != n_ ||
      cvGrid.Nrows() != nGrid_ || mX0.Ncols() < lMBETA + nGrid_)
    return;
  const int32_t n = n_;
  x_.resize(static_cast<size_t>(n));
  w_.resize(static_cast<size_t>(n));
  for (int32_t r = 0; r < n; ++r) {
    for (int32_t c = 0; c < n; ++c)
      if (c != r && mW.element(r, c) != 0.0) return;
    x_[static_cast<size_t>(r)] = mX0.element(r, lMBETA - 1);
    w_[static_cast<size_t>(r)] = mW.element(r, r);
  }
  grid_.assign(cvGrid.data(), cvGrid.data() + nGrid_);
  // The search's rule: t_(j+1) >= next(t_j) and t_(j+1) > t_j.
  next_.resize(static_cast<size_t>(nGrid_));
  for (int32_t g = 1; g <= nGrid_; ++g) {
    const double v = cvGridIndex(g);
    next_[static_cast<size_t>(g - 1)] = v > g + 1 ? static_cast<int32_t>(std::min<double>(v, nGrid_ + 1.0)) : g + 1;
  }
  TrendknotLowerBound::Design d;
  d.lNumObs = n;
  d.pX = x_.data();
  d.pW = w_.data();
  d.lNumGrid = nGrid_;
  d.pGrid = grid_.data();
  d.pNext = next_.data();
  d.lNumKN = K;
  TrendknotLowerBound probe;
  if (!probe.SetDesign(d)) return;
  ok_ = true;
  // The observations left of each grid point (hinge 0) must come first.
  x0_ = &mX0;
  left_.resize(static_cast<size_t>(nGrid_));
  moments_ = true;
  for (int32_t c = 1; c <= nGrid_ && moments_; ++c) {
    int32_t r = 0;
    while (r < n && mX0.element(r, lMBETA - 1 + c) == 0.0) ++r;
    left_[static_cast<size_t>(c - 1)] = r;
    for (int32_t q = r; q < n && moments_; ++q) moments_ = mX0.element(q, lMBETA - 1 + c) != 0.0;
  }
  design_ = d;
  y_ = y;
  gStride_ = gStride;
  stride_ = stride;
  exactOk_ = exact_.SetDesign(d);
  tables_ = [this, y, gStride, stride](int32_t g, double* seg, double* tail, int32_t* start, double* moments) {
    const TrendknotLowerBound& lb = Relaxed(g);
    const int32_t G = nGrid_, K = K_;
    for (int32_t b = 1; b <= G; ++b)
      for (int32_t a = 0; a < b; ++a) seg[SegIndex(a, b)] = lb.Segment(a, b);
    for (int32_t t = 1; t <= G; ++t)
      for (int32_t m = 1; m <= K; ++m) tail[TailIndex(t, m, K)] = lb.Rest(t, m - 1);
    if (!lb.RestPlacement(0, K, start)) start[0] = 0;
    if (moments != nullptr) {
      const int32_t C = x0_->Ncols();
      thread_local std::vector<double> sums;
      sums.assign(static_cast<size_t>(C) + 1, 0.0);
      const double* yg = y + g * gStride;
      int32_t r = 0;
      for (int32_t c = 1; c <= G; ++c) {
        for (; r < left_[static_cast<size_t>(c - 1)]; ++r) {
          const double wy = w_[static_cast<size_t>(r)] * yg[r * stride];
          const double* xr = x0_->data() + static_cast<int64_t>(r) * C;
          for (int32_t q = 0; q < C; ++q) sums[static_cast<size_t>(q)] += xr[q] * wy;
          sums[static_cast<size_t>(C)] += wy * yg[r * stride];
        }
        std::copy(sums.begin(), sums.end(), moments + static_cast<int64_t>(c - 1) * (C + 1));
      }
    }
    return 0.0;
  };
}

const TrendknotLowerBound& TrendknotSearchKernel::LineBound::Relaxed(int32_t g) const {
  thread_local TrendknotLowerBound lb;
  thread_local uint64_t key = 0;
  if (key != key_) {
    lb.SetDesign(design_);
    key = key_;
  }
  lb.SetResponse(y_ + g * gStride_, stride_);
  return lb;
}

void TrendknotSearchKernel::LineBound::StartOf(int32_t g, int32_t* start) const {
  if (!Relaxed(g).RestPlacement(0, K_, start)) start[0] = 0;
}

bool TrendknotSearchKernel::LineBound::FillExact(int32_t g, TrendknotExactBound::Response& out, double cut) const {
  if (!exactOk_) return false;
  // The relaxed bound of the observations left of each grid point, so that
  // the programme drops what no prefix can bring below the cut.
  thread_local std::vector<double> left;
  left.assign(static_cast<size_t>(K_) * nGrid_, 0.0);
  if (std::isfinite(cut)) Relaxed(g).LeftBounds(left.data());
  return exact_.Fill(y_ + g * gStride_, stride_, out, cut, left.data());
}
