#include "engine/calculator/knGridSearchKernel.h"

#include <Eigen/Core>
#include <atomic>
#include <cmath>
#include <cstring>

#include "core/KnAssistBoard.h"
#include "core/KnProgressInterface.h"

namespace {

using Arr = Eigen::Map<Eigen::ArrayXd>;
using CArr = Eigen::Map<const Eigen::ArrayXd>;

// dst = src - c[0] z[0] - ... - c[n-1] z[n-1], subtracted left to right;
// n 1..4. dst may be src.
void SubtractTerms(double* dst, const double* src, const double* c, const double* const* z, int n, int m) {
  Arr d(dst, m);
  CArr s(src, m);
  switch (n) {
    case 1:
      d = s - c[0] * CArr(z[0], m);
      break;
    case 2:
      d = s - c[0] * CArr(z[0], m) - c[1] * CArr(z[1], m);
      break;
    case 3:
      d = s - c[0] * CArr(z[0], m) - c[1] * CArr(z[1], m) - c[2] * CArr(z[2], m);
      break;
    default:
      d = s - c[0] * CArr(z[0], m) - c[1] * CArr(z[1], m) - c[2] * CArr(z[2], m) - c[3] * CArr(z[3], m);
      break;
  }
}

// sse = ps - (src - c[0] z[0] - ... - c[n-1] z[n-1])^2 * inv; n 0..4.
void LeafTerms(double* sse, const double* ps, const double* src, const double* c, const double* const* z, int n,
               double inv, int m) {
  Arr out(sse, m);
  CArr p(ps, m);
  CArr s(src, m);
  switch (n) {
    case 0:
      out = p - s.square() * inv;
      break;
    case 1:
      out = p - (s - c[0] * CArr(z[0], m)).square() * inv;
      break;
    case 2:
      out = p - (s - c[0] * CArr(z[0], m) - c[1] * CArr(z[1], m)).square() * inv;
      break;
    case 3:
      out = p - (s - c[0] * CArr(z[0], m) - c[1] * CArr(z[1], m) - c[2] * CArr(z[2], m)).square() * inv;
      break;
    default:
      out = p - (s - c[0] * CArr(z[0], m) - c[1] * CArr(z[1], m) - c[2] * CArr(z[2], m) -
                 c[3] * CArr(z[3], m))
                    .square() *
                    inv;
      break;
  }
}

}  // namespace

int64_t knGridSearchKernel::CountPlacements(const int32_t* pNext, int32_t G, int32_t k) {
  if (k <= 0) return 1;
  // count[j][g]: placements of trendknots j..k-1 with trendknot j at g.
  std::vector<int64_t> below(static_cast<size_t>(G) + 2, 0), cur(static_cast<size_t>(G) + 2, 0);
  for (int32_t g = 1; g <= G; ++g) below[g] = 1;
  for (int32_t j = k - 2; j >= 0; --j) {
    // suffix sums of the level below
    std::vector<int64_t> suffix(static_cast<size_t>(G) + 2, 0);
    for (int32_t g = G; g >= 1; --g) suffix[g] = suffix[g + 1] + below[g];
    for (int32_t g = 1; g <= G; ++g) {
      const int32_t first = pNext[g - 1] < 1 ? 1 : pNext[g - 1];
      cur[g] = first <= G ? suffix[first] : 0;
    }
    below.swap(cur);
  }
  int64_t total = 0;
  for (int32_t g = 1; g <= G; ++g) total += below[g];
  return total;
}

void knGridSearchKernel::Reset(knGridSearchOutput& out) {
  out.viBest.clear();
  out.viBest.reserve(kMaxCols);
  out.bFound = false;
  out.bCancelled = false;
  out.lNumPlacements = 0;
}

void knGridSearchKernel::RunUnsplit(const knGridSearchInput& in, knGridSearchOutput& out) {
  Reset(out);
  if (in.lNumY >= 1) out.bCancelled = Sweep(in, out, 0, in.lNumY);
}

void knGridSearchKernel::Run(const knGridSearchInput& in, knGridSearchOutput& out) {
  const int32_t m = in.lNumY;
  KnAssistBoard* board = KnAssistBoard::Current();
  // With no thread to share them with, chunks would only repeat the
  // factorisations.
  if (board == nullptr || m <= kChunkColumns || board->IdleHelpers() == 0) {
    RunUnsplit(in, out);
    return;
  }
  Reset(out);
  // Chunk 0 (column 0 and the placement results) on this object, the others
  // on a kernel of the thread that takes them.
  std::atomic<bool> cancelled(false);
  KnAssistBoard::ForRange(m, kChunkColumns, [&](int32_t begin, int32_t end) {
    thread_local knGridSearchKernel helper;
    knGridSearchKernel& kernel = begin == 0 ? *this : helper;
    if (kernel.Sweep(in, out, begin, end)) cancelled.store(true);
  });
  out.bCancelled = cancelled.load();
}

bool knGridSearchKernel::Sweep(const knGridSearchInput& in, knGridSearchOutput& out, int32_t jBegin,
                               int32_t jEnd) {
  in_ = &in;
  out_ = &out;
  nc_ = 2 + in.lNumGrid;
  m_ = jEnd - jBegin;
  ld_ = in.lNumY;
  p_ = in.lNumKN + 2;
  primary_ = jBegin == 0;
  cancelled_ = false;
  xwy_ = in.pXWY + jBegin;
  ywy_ = in.pYWY + jBegin;
  ssMin_ = out.pSSMin + jBegin;
  const size_t rows = static_cast<size_t>(p_) * static_cast<size_t>(m_);
  if (z_.size() < rows) z_.resize(rows);
  if (ps_.size() < rows) ps_.resize(rows);
  if (t_.size() < static_cast<size_t>(m_)) t_.resize(m_);
  if (sse_.size() < static_cast<size_t>(m_)) sse_.resize(m_);

  // The two base columns are shared by every placement.
  cols_[0] = 0;
  cols_[1] = 1;
  if (!FactorColumn(0, 0)) return false;
  ExtendRows(0, 0);
  if (!FactorColumn(1, 1)) return false;
  if (p_ == 2) {
    if (in.pProgress != nullptr && in.pProgress->GetIsCancelled()) return true;
    Evaluate(1, 1);
    return false;
  }
  ExtendRows(1, 1);
  Level(0);
  return cancelled_;
}

void knGridSearchKernel::Level(int32_t level) {
  const int32_t q = level + 2;
  const int32_t G = in_->lNumGrid;
  const int32_t first = level == 0 ? 1 : in_->pNext[grid_[level - 1] - 1];
  for (int32_t g = first < 1 ? 1 : first; g <= G; ++g) {
    if (in_->pProgress != nullptr && in_->pProgress->GetIsCancelled()) {
      cancelled_ = true;
      return;
    }
    const int32_t col = g + 1;
    cols_[q] = col;
    grid_[level] = g;
    // A negative pivot fails every placement that starts with these columns.
    if (!FactorColumn(q, col)) continue;
    if (q == p_ - 1) {
      Evaluate(q, col);
    } else {
      ExtendRows(q, col);
      Level(level + 1);
      if (cancelled_) return;
    }
  }
}

bool knGridSearchKernel::FactorColumn(int32_t q, int32_t col) {
  const double* A = in_->pXWX;
  const int64_t nc = nc_;
  double* u = u_[q];
  double* l = l_[q];
  // U(i, q) = A(i, q) - sum_{k<i} L(q, k) U(k, i); L(q, i) = U(i, q) / s_i.
  for (int32_t i = 0; i < q; ++i) {
    if (!kept_[i]) {
      u[i] = 0.0;
      l[i] = 0.0;
      continue;
    }
    double v = A[cols_[i] * nc + col];
    for (int32_t k = 0; k < i; ++k)
      if (kept_[k]) v -= l[k] * u_[i][k];
    u[i] = v;
    l[i] = v / s_[i];
  }
  // s_q = A(q, q) - sum_{k<q} L(q, k) U(k, q).
  const double aqq = A[col * nc + col];
  double s = aqq;
  for (int32_t k = 0; k < q; ++k)
    if (kept_[k]) s -= l[k] * u[k];
  if (aqq * 1e-8 > std::fabs(s) || aqq == 0.0) {
    kept_[q] = false;  // collinear with the earlier columns: dropped
    return true;
  }
  if (s < 0.0) return false;  // not positive semi-definite
  kept_[q] = true;
  s_[q] = s;
  inv_[q] = 1.0 / s;
  return true;
}

void knGridSearchKernel::ExtendRows(int32_t q, int32_t col) {
  const double* prev = q == 0 ? ywy_ : psRow_[q - 1];
  if (!kept_[q]) {
    psRow_[q] = prev;
    return;
  }
  const int m = m_;
  double* z = &z_[static_cast<size_t>(q) * m];
  double* ps = &ps_[static_cast<size_t>(q) * m];
  const double* c = xwy_ + static_cast<int64_t>(col) * ld_;
  double coef[kMaxCols];
  const double* rows[kMaxCols];
  int n = 0;
  for (int32_t i = 0; i < q; ++i)
    if (kept_[i]) {
      coef[n] = l_[q][i];
      rows[n] = &z_[static_cast<size_t>(i) * m];
      ++n;
    }
  const double inv = inv_[q];
  if (m == 1) {
    double v = c[0];
    for (int a = 0; a < n; ++a) v -= coef[a] * rows[a][0];
    z[0] = v;
    ps[0] = prev[0] - v * v * inv;
  } else {
    if (n == 0) {
      std::memcpy(z, c, sizeof(double) * m);
    } else {
      const double* src = c;
      for (int a = 0; a < n; a += 4) {
        SubtractTerms(z, src, coef + a, rows + a, n - a < 4 ? n - a : 4, m);
        src = z;
      }
    }
    Arr(ps, m) = CArr(prev, m) - CArr(z, m).square() * inv;
  }
  psRow_[q] = ps;
}

void knGridSearchKernel::LeafSSE(int32_t q, int32_t col) {
  const int m = m_;
  const double* prev = psRow_[q - 1];
  double* sse = sse_.data();
  if (!kept_[q]) {
    std::memcpy(sse, prev, sizeof(double) * m);
    return;
  }
  const double* c = xwy_ + static_cast<int64_t>(col) * ld_;
  double coef[kMaxCols];
  const double* rows[kMaxCols];
  int n = 0;
  for (int32_t i = 0; i < q; ++i)
    if (kept_[i]) {
      coef[n] = l_[q][i];
      rows[n] = &z_[static_cast<size_t>(i) * m];
      ++n;
    }
  const double inv = inv_[q];
  if (m == 1) {
    double v = c[0];
    for (int a = 0; a < n; ++a) v -= coef[a] * rows[a][0];
    sse[0] = prev[0] - v * v * inv;
    return;
  }
  // All chunks but the last go through t_; the last is fused with the SSE.
  const double* src = c;
  int a = 0;
  while (n - a > 4) {
    SubtractTerms(t_.data(), src, coef + a, rows + a, 4, m);
    src = t_.data();
    a += 4;
  }
  LeafTerms(sse, prev, src, coef + a, rows + a, n - a, inv, m);
}

void knGridSearchKernel::Evaluate(int32_t q, int32_t col) {
  LeafSSE(q, col);
  double* sse = sse_.data();
  double* ssMin = ssMin_;
  int first = 0;
  if (primary_) {
    ++out_->lNumPlacements;
    const int32_t k = p_ - 2;
    // Column 0: a rounding-level negative SSE is an exact fit.
    if (sse[0] < 0.0 && std::fabs(sse[0]) < 1e-6) sse[0] = 0.0;
    if (in_->bTrackBest) {
      double* prof = out_->pProfile;
      for (int32_t j = 0; j < k; ++j) {
        double& cell = prof[static_cast<int64_t>(grid_[j] - 1) * k + j];
        if (sse[0] < cell) cell = sse[0];
      }
      if (sse[0] < ssMin[0]) {
        out_->bFound = true;
        out_->viBest.assign(grid_, grid_ + k);
      }
    }
    if (sse[0] < ssMin[0]) ssMin[0] = sse[0];
    first = 1;
  }
  const int m = m_;
  // Strictly smaller replaces; a NaN never does.
  for (int c = first; c < m; ++c) ssMin[c] = sse[c] < ssMin[c] ? sse[c] : ssMin[c];
}
