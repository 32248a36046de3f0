#include "engine/regmodel/TrendknotSearchReference.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/KnAssistBoard.h"
#include "stats/MatrixHelpers.h"
#include "stats/TauIndices.h"

namespace {

constexpr double kUnsetProfile = 1e50;

// Two doubles in one register (SSE2, the baseline of x86-64); arithmetic on
// them rounds each lane as the scalar operation does.
using V2 = double __attribute__((vector_size(16)));

inline V2 Load2(const double* p) {
  V2 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Store2(double* p, V2 v) { std::memcpy(p, &v, sizeof v); }

void requireSize(bool ok, const char* what, const kn::Matrix& m, int64_t rows, int64_t cols) {
  if (!ok) kn::ThrowMatrixSizeError(what, m.Nrows(), m.Ncols(), rows, cols);
}

}  // namespace

TrendknotSearchReference& TrendknotSearchReference::ThreadKernel() {
  thread_local TrendknotSearchReference kernel;
  return kernel;
}

void TrendknotSearchReference::ColumnsOf(const int32_t* idx, int32_t* cols) const {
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
void TrendknotSearchReference::FactorRow(int32_t j) {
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

// z_j = r_j - sum_{k<j} L_jk z_k and S_j = S_{j-1} + z_j^2 / d_j for the
// responses of the sweep. One pass: each z_gj is kept in a register while
// the earlier rows are subtracted, in order of k and skipping L_jk = 0, so
// every value gets the operations of one subtraction per row.
void TrendknotSearchReference::ZRow(int32_t j) {
  const int32_t G = gCount_;
  const double* r = x0wy_ + static_cast<int64_t>(cols_[j]) * ldY_ + gBegin_;
  double* zj = Z_.data() + static_cast<int64_t>(j) * G;
  double* Sj = S_.data() + static_cast<int64_t>(j) * G;
  const double* Lj = L_.data() + static_cast<int64_t>(j) * p_;
  const double d = rinv_[j];
  if (d == 0.0) {
    // A dropped column adds nothing: z_j does not enter later rows.
    if (j == 0)
      std::fill(Sj, Sj + G, 0.0);
    else
      std::copy(Sj - G, Sj, Sj);
    std::fill(zj, zj + G, 0.0);
    return;
  }
  int32_t m = 0;
  for (int32_t k = 0; k < j; ++k) {
    if (Lj[k] == 0.0) continue;
    lmul_[m] = Lj[k];
    zrow_[m] = Z_.data() + static_cast<int64_t>(k) * G;
    ++m;
  }
  const double* Sp = j == 0 ? nullptr : Sj - G;
  const V2 dv = {d, d};
  int32_t g = 0;
  for (; g + 8 <= G; g += 8) {
    V2 a0 = Load2(r + g), a1 = Load2(r + g + 2), a2 = Load2(r + g + 4), a3 = Load2(r + g + 6);
    for (int32_t t = 0; t < m; ++t) {
      const V2 l = {lmul_[t], lmul_[t]};
      const double* zk = zrow_[t] + g;
      a0 -= l * Load2(zk);
      a1 -= l * Load2(zk + 2);
      a2 -= l * Load2(zk + 4);
      a3 -= l * Load2(zk + 6);
    }
    Store2(zj + g, a0);
    Store2(zj + g + 2, a1);
    Store2(zj + g + 4, a2);
    Store2(zj + g + 6, a3);
    V2 s0 = a0 * a0 * dv, s1 = a1 * a1 * dv, s2 = a2 * a2 * dv, s3 = a3 * a3 * dv;
    if (Sp != nullptr) {
      s0 = Load2(Sp + g) + s0;
      s1 = Load2(Sp + g + 2) + s1;
      s2 = Load2(Sp + g + 4) + s2;
      s3 = Load2(Sp + g + 6) + s3;
    }
    Store2(Sj + g, s0);
    Store2(Sj + g + 2, s1);
    Store2(Sj + g + 4, s2);
    Store2(Sj + g + 6, s3);
  }
  for (; g < G; ++g) {
    double z = r[g];
    for (int32_t t = 0; t < m; ++t) z -= lmul_[t] * zrow_[t][g];
    zj[g] = z;
    Sj[g] = Sp == nullptr ? z * z * d : Sp[g] + z * z * d;
  }
}

// SSE of the first response from explicit residuals: e = y - X beta,
// Q = sum_r e_r (W e)_r. The residuals are formed on the data centred on
// their weighted means, e = (y - ybar) - (X - 1 xbar') beta + c with the
// constant c = ybar - xbar'beta: the same numbers, without the large terms
// that cancel in y - X beta when x is far from 0 or the trend is strong
// against the errors (an error in c moves every residual alike, which
// changes the SSE only in its square: 1'We = 0 at the least-squares fit).
double TrendknotSearchReference::ExplicitSumSq(const double* beta) {
  const int32_t n = n_;
  double c = yMean_;
  for (int32_t j = 0; j < p_; ++j) c -= xMean_[static_cast<size_t>(cols_[j])] * beta[j];
  for (int32_t r = 0; r < n; ++r) {
    const double* xr = x0c_.data() + static_cast<int64_t>(r) * C_;
    double f = 0.0;
    for (int32_t j = 0; j < p_; ++j) f += xr[cols_[j]] * beta[j];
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

// Response 0 at the placement tau with SSE q1: the best so far and the
// profile.
void TrendknotSearchReference::KeepFirstResponse(const double* tau, double q1) {
  const int32_t K = pr_.K;
  if (dBestSumSq > q1) {
    dBestSumSq = q1;
    bImproved = true;
    sumSq[0] = q1;
    improvedG[0] = 1;
    for (int32_t k = 0; k < K; ++k) bestIdx[k] = static_cast<int32_t>(tau[k]);
    std::copy(beta_.begin(), beta_.end(), bestBeta.begin());
    if (pr_.bResampling) std::copy(bestIdx.begin(), bestIdx.end(), bestIdxPerResponse.begin());
  }
  for (int32_t k = 0; k < K; ++k) {
    double& cell = profile[static_cast<int64_t>(static_cast<int32_t>(tau[k]) - 1) * K + k];
    if (cell > q1) cell = q1;
  }
}

void TrendknotSearchReference::EvaluateCandidate(const double* tau, const Outputs& out) {
  if (primary_) ++lCandidates;
  const int32_t K = pr_.K;
  if (neg_[p_ - 1] != 0) {
    EvaluateByInverse(tau, out);
    return;
  }
  const int32_t G = gCount_;
  if (primary_) {
    // b_1 = L^-T D^+ z_1 (a dropped column gets 0).
    for (int32_t j = p_ - 1; j >= 0; --j) {
      double b = rinv_[j] * Z_[static_cast<int64_t>(j) * G];
      for (int32_t i = j + 1; i < p_; ++i) b -= L_[static_cast<int64_t>(i) * p_ + j] * beta_[i];
      beta_[j] = b;
    }
    KeepFirstResponse(tau, ExplicitSumSq(beta_.data()));
  }
  // Further responses: Q_g = y_g'Wy_g - sum_j z_gj^2 / d_j.
  const double* Sl = S_.data() + static_cast<int64_t>(p_ - 1) * G;
  const double* yWy = pr_.capdYWY->Pointer + gBegin_;
  double* best = out.sumSq + gBegin_;
  uint8_t* improved = out.improved + gBegin_;
  auto keep = [&](int32_t g, double q) {
    best[g] = q;
    improved[g] = 1;
    if (pr_.bResampling) {
      int32_t* dst = out.bestIdx + static_cast<int64_t>(gBegin_ + g) * K;
      for (int32_t k = 0; k < K; ++k) dst[k] = static_cast<int32_t>(tau[k]);
    }
  };
  int32_t g = primary_ ? 1 : 0;
  // Eight responses at a time: most placements improve none of them, which
  // one comparison of the eight tells (a NaN compares false, as below).
  for (; g + 8 <= G; g += 8) {
    const V2 q0 = Load2(yWy + g) - Load2(Sl + g), q1 = Load2(yWy + g + 2) - Load2(Sl + g + 2);
    const V2 q2 = Load2(yWy + g + 4) - Load2(Sl + g + 4), q3 = Load2(yWy + g + 6) - Load2(Sl + g + 6);
    const auto m = (Load2(best + g) > q0) | (Load2(best + g + 2) > q1) | (Load2(best + g + 4) > q2) |
                   (Load2(best + g + 6) > q3);
    if ((m[0] | m[1]) == 0) continue;
    for (int32_t i = g; i < g + 8; ++i) {
      const double q = yWy[i] - Sl[i];
      if (best[i] > q) keep(i, q);
    }
  }
  for (; g < G; ++g) {
    const double q = yWy[g] - Sl[g];
    if (best[g] > q) keep(g, q);
  }
}

// The placement as the plain method treats it: G = what invertSymmetricMatrix
// writes for X'WX (the partial factors when it meets a negative pivot),
// B = G X'WY. Reached only for numerically indefinite X'WX.
void TrendknotSearchReference::EvaluateByInverse(const double* tau, const Outputs& out) {
  const int32_t P = p_;
  const int32_t G = gCount_;
  const int32_t K = pr_.K;
  kn::SymmetricMatrix A(P);
  for (int32_t i = 1; i <= P; ++i)
    for (int32_t j = 1; j <= i; ++j) A(i, j) = x0wx0_[static_cast<int64_t>(cols_[i - 1]) * C_ + cols_[j - 1]];
  kn::SymmetricMatrix Ginv;
  int16_t pivots = 0;
  invertSymmetricMatrix(A, Ginv, &pivots);
  const double* xy = x0wy_ + gBegin_;
  std::vector<double> B(static_cast<size_t>(P) * G, 0.0);
  for (int32_t i = 0; i < P; ++i)
    for (int32_t g = 0; g < G; ++g) {
      double s = 0.0;
      for (int32_t j = 0; j < P; ++j) s += Ginv(i + 1, j + 1) * xy[static_cast<int64_t>(cols_[j]) * ldY_ + g];
      B[static_cast<size_t>(i) * G + g] = s;
    }
  if (primary_) {
    for (int32_t j = 0; j < P; ++j) beta_[j] = B[static_cast<size_t>(j) * G];
    KeepFirstResponse(tau, ExplicitSumSq(beta_.data()));
  }
  const double* yWy = pr_.capdYWY->Pointer + gBegin_;
  double* best = out.sumSq + gBegin_;
  uint8_t* improved = out.improved + gBegin_;
  for (int32_t g = primary_ ? 1 : 0; g < G; ++g) {
    double s = 0.0;
    for (int32_t j = 0; j < P; ++j) s += B[static_cast<size_t>(j) * G + g] * xy[static_cast<int64_t>(cols_[j]) * ldY_ + g];
    const double q = yWy[g] - s;
    if (best[g] > q) {
      best[g] = q;
      improved[g] = 1;
      if (pr_.bResampling) {
        int32_t* dst = out.bestIdx + static_cast<int64_t>(gBegin_ + g) * K;
        for (int32_t k = 0; k < K; ++k) dst[k] = static_cast<int32_t>(tau[k]);
      }
    }
  }
}

void TrendknotSearchReference::SetColumns(const double* tau) {
  for (int32_t k = 0; k < pr_.K; ++k) idxCur_[k] = static_cast<int32_t>(tau[k]);
  ColumnsOf(idxCur_.data(), cols_.data());
}

void TrendknotSearchReference::Prepare(const Problem& problem) {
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
void TrendknotSearchReference::CentreFirstResponse() {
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

void TrendknotSearchReference::SizeFactorBuffers() {
  const size_t P = static_cast<size_t>(p_);
  cols_.assign(P, 0);
  u_.assign(P, 0.0);
  L_.assign(P * P, 0.0);
  T_.assign(P * P, 0.0);
  rinv_.assign(P, 0.0);
  neg_.assign(P, 0);
  beta_.assign(P, 0.0);
  lmul_.assign(P, 0.0);
  zrow_.assign(P, nullptr);
}

void TrendknotSearchReference::Adopt(const TrendknotSearchReference& source) {
  pr_ = source.pr_;
  n_ = source.n_;
  C_ = source.C_;
  nGrid_ = source.nGrid_;
  p_ = source.p_;
  G_ = source.G_;
  ldY_ = source.ldY_;
  diagonalW_ = source.diagonalW_;
  x0_ = source.x0_;
  x0wx0_ = source.x0wx0_;
  x0wy_ = source.x0wy_;
  w_ = source.w_;
  y1_ = source.y1_;
  SizeFactorBuffers();
}

void TrendknotSearchReference::Sweep(int32_t gBegin, int32_t gEnd, const Outputs& out) {
  const int32_t K = pr_.K;
  const int32_t p0 = pr_.lMBETA;
  gBegin_ = gBegin;
  gCount_ = gEnd - gBegin;
  primary_ = gBegin == 0;
  const size_t cells = static_cast<size_t>(p_) * static_cast<size_t>(gCount_);
  // Every cell is written before it is read: no need to clear.
  if (Z_.size() < cells) Z_.resize(cells);
  if (S_.size() < cells) S_.resize(cells);
  if (primary_) {
    fitted_.assign(static_cast<size_t>(n_), 0.0);
    resid_.assign(static_cast<size_t>(n_), 0.0);
  }
  idxCur_.assign(static_cast<size_t>(K), 0);
  prev_.assign(static_cast<size_t>(K), 0.0);

  tauV_.ReSize(K);
  if (!getFirstTauIndices(tauV_, *pr_.cvGridIndex)) return;
  if (primary_) bFound = true;
  double* tau = tauV_.data();
  SetColumns(tau);
  for (int32_t j = 0; j < p_; ++j) {
    FactorRow(j);
    ZRow(j);
  }
  EvaluateCandidate(tau, out);
  while (true) {
    std::copy(tau, tau + K, prev_.begin());
    if (!getNextTauIndices(tauV_, *pr_.cvGridIndex)) break;
    int32_t k = 0;
    while (k < K && tau[k] == prev_[static_cast<size_t>(k)]) ++k;
    // Rows of the base columns and of trendknots 1..k are unchanged.
    SetColumns(tau);
    for (int32_t j = p0 + k; j < p_; ++j) {
      FactorRow(j);
      ZRow(j);
    }
    EvaluateCandidate(tau, out);
  }
}

void TrendknotSearchReference::Run(const Problem& problem) {
  Prepare(problem);
  const Outputs out{sumSq.data(), improvedG.data(), pr_.bResampling ? bestIdxPerResponse.data() : nullptr};
  const int32_t chunks = (G_ + kChunkResponses - 1) / kChunkResponses;
  auto range = [this](int32_t c, int32_t& begin, int32_t& end) {
    begin = c * kChunkResponses;
    end = std::min(G_, begin + kChunkResponses);
  };
  KnAssistBoard* board = KnAssistBoard::Current();
  if (board == nullptr || chunks == 1) {
    for (int32_t c = 0; c < chunks; ++c) {
      int32_t begin = 0, end = 0;
      range(c, begin, end);
      Sweep(begin, end, out);
    }
    return;
  }
  // Chunk 0 (response 0 and the placement results) on this object, the
  // others on a kernel of the thread that takes them.
  board->Share(chunks, [&](int32_t c) {
    int32_t begin = 0, end = 0;
    range(c, begin, end);
    if (c == 0) {
      Sweep(begin, end, out);
      return;
    }
    TrendknotSearchReference& helper = ThreadKernel();
    helper.Adopt(*this);
    helper.Sweep(begin, end, out);
  });
}

void TrendknotSearchReference::ForEachBestBeta(int32_t gBegin, int32_t gEnd,
                                            const std::function<void(int32_t, const double*)>& fn) const {
  TrendknotSearchReference& solver = ThreadKernel();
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

void TrendknotSearchReference::SolveResponse(int32_t g, const int32_t* idx, double* beta) {
  ColumnsOf(idx, cols_.data());
  for (int32_t j = 0; j < p_; ++j) FactorRow(j);
  const int32_t P = p_;
  if (neg_[P - 1] != 0) {
    kn::SymmetricMatrix A(P);
    for (int32_t i = 1; i <= P; ++i)
      for (int32_t j = 1; j <= i; ++j) A(i, j) = x0wx0_[static_cast<int64_t>(cols_[i - 1]) * C_ + cols_[j - 1]];
    kn::SymmetricMatrix Ginv;
    int16_t pivots = 0;
    invertSymmetricMatrix(A, Ginv, &pivots);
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
