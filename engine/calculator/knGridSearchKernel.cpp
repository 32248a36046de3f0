#include "engine/calculator/knGridSearchKernel.h"

#include <Eigen/Core>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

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

knGridSearchKernel& knGridSearchKernel::ThreadKernel() {
  thread_local knGridSearchKernel kernel;
  return kernel;
}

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
  if (SetUpBounds(in)) {
    RunPruned(in, out, board);
    return;
  }
  const int32_t idle = board == nullptr ? 0 : board->IdleHelpers();
  // With no thread to share them with, parts would only repeat the
  // factorisations.
  if (idle == 0 || m < 1) {
    RunUnsplit(in, out);
    return;
  }
  const int32_t threads = idle + 1;
  const int32_t chunks = (m + kChunkColumns - 1) / kChunkColumns;
  if (chunks < threads && in.lNumKN >= 1) {
    const int64_t total = FillCounts(in);
    if (total >= kSharePlacements && total < kCountCap) {
      Reset(out);
      RunPieces(in, out, *board, total, threads);
      return;
    }
  }
  if (chunks <= 1) {
    RunUnsplit(in, out);
    return;
  }
  Reset(out);
  // Chunk 0 (column 0 and the placement results) on this object, the others
  // on a kernel of the thread that takes them.
  std::atomic<bool> cancelled(false);
  KnAssistBoard::ForRange(m, kChunkColumns, [&](int32_t begin, int32_t end) {
    knGridSearchKernel& kernel = begin == 0 ? *this : ThreadKernel();
    if (kernel.Sweep(in, out, begin, end)) cancelled.store(true);
  });
  out.bCancelled = cancelled.load();
}

bool knGridSearchKernel::SetUpBounds(const knGridSearchInput& in) {
  const int32_t m = in.lNumY;
  const int32_t k = in.lNumKN;
  const int32_t G = in.lNumGrid;
  if (!in.bPrune || in.pX == nullptr || in.pGrid == nullptr || in.pY == nullptr || k < 1 || k + 2 > kMaxCols ||
      m - 1 < kPruneLeastColumns)
    return false;
  // The programmes cost about k G^2 steps per column: a small search is
  // faster whole.
  if (!pruneSmall_ && CountPlacements(in.pNext, G, k) < kPrunePlacementsPerCell * k * int64_t{G} * G) return false;
  Bounds& b = bounds_;
  TrendknotLowerBound::Design d;
  d.lNumObs = in.lNumObs;
  d.pX = in.pX;
  d.pW = in.pW;
  d.lNumGrid = G;
  d.pGrid = in.pGrid;
  d.pNext = in.pNext;
  d.lNumKN = k;
  if (!b.relaxed.SetDesign(d) || !b.exact.SetDesign(d)) return false;
  b.m = m;
  b.G = G;
  b.k = k;
  b.incumbent.assign(m, std::numeric_limits<double>::infinity());
  b.place.assign(static_cast<size_t>(m) * k, 0);
  if (b.response.size() < static_cast<size_t>(m)) b.response.resize(m);
  bool any = false;
  for (int32_t j = 1; j < m; ++j) {
    b.relaxed.SetResponse(in.pY + (j - 1) * in.lYColStride, in.lYRowStride);
    // The relaxed optimum, a good first threshold.
    any = b.relaxed.RestPlacement(0, k, &b.place[static_cast<size_t>(j) * k]) || any;
  }
  return any;
}

void knGridSearchKernel::RunPruned(const knGridSearchInput& in, knGridSearchOutput& out, KnAssistBoard* board) {
  const int32_t m = in.lNumY;
  const int32_t k = in.lNumKN;
  Reset(out);
  // Each column's SSE at its relaxed optimum, by the sweep's own operations
  // (the same bits as when the sweep reaches that placement): a threshold
  // only, never a result.
  {
    knGridSearchInput quiet = in;
    quiet.pProgress = nullptr;
    knGridSearchOutput first;
    first.pSSMin = bounds_.incumbent.data();
    single_ = true;
    for (int32_t j = 1; j < m; ++j) {
      const int32_t* p = &bounds_.place[static_cast<size_t>(j) * k];
      if (p[0] == 0) continue;
      Reset(first);
      Sweep(quiet, first, j, j + 1, p, nullptr);
    }
    single_ = false;
  }
  // Each column's programme, cut where every bound above the cut Exceeds
  // the threshold (Bound gives min(exact, cut)).
  const int32_t threads = board == nullptr ? 1 : board->IdleHelpers() + 1;
  auto fill = [&](int32_t j) {
    const double inc = bounds_.incumbent[j];
    const double scale = std::fabs(in.pYWY[j]);
    const double cut = inc + 2.0 * TrendknotLowerBound::kRelativeMargin * std::fabs(inc) +
                       2.0 * TrendknotLowerBound::kScaleMargin * scale;
    bounds_.exact.Fill(in.pY + (j - 1) * in.lYColStride, in.lYRowStride, bounds_.response[j],
                       std::isfinite(cut) ? cut : std::numeric_limits<double>::infinity());
  };
  if (board == nullptr || threads == 1) {
    for (int32_t j = 1; j < m; ++j) fill(j);
  } else {
    board->Share(m - 1, [&](int32_t u) { fill(u + 1); });
  }
  // Column 0 whole, the others in sweeps of a few columns.
  int32_t per = kPruneColumns;
  if ((m - 1 + per - 1) / per < 2 * threads) per = std::max<int32_t>(4, (m - 1 + 2 * threads - 1) / (2 * threads));
  const int32_t units = 1 + (m - 1 + per - 1) / per;
  std::atomic<bool> cancelled(false);
  std::atomic<int64_t> visited(0);
  auto unit = [&](knGridSearchKernel& kernel, int32_t u) {
    const int32_t begin = u == 0 ? 0 : 1 + (u - 1) * per;
    const int32_t end = u == 0 ? 1 : std::min(m, begin + per);
    kernel.prune_ = u == 0 ? nullptr : &bounds_;
    kernel.visited_ = 0;
    const bool stop = kernel.Sweep(in, out, begin, end);
    kernel.prune_ = nullptr;
    visited.fetch_add(kernel.visited_);
    if (stop) cancelled.store(true);
  };
  if (board == nullptr || threads == 1) {
    for (int32_t u = 0; u < units; ++u) unit(*this, u);
  } else {
    // Unit 0 (column 0 and the placement results) on this object.
    board->Share(units, [&](int32_t u) { unit(u == 0 ? *this : ThreadKernel(), u); });
  }
  out.bCancelled = cancelled.load();
  out.lNumPruned = visited.load();
}

bool knGridSearchKernel::Promising(int32_t level, int32_t g) {
  const Bounds& b = *prune_;
  const TrendknotExactBound& eb = b.exact;
  const int32_t from = level == 0 ? 0 : grid_[level - 1];
  const int32_t left = b.k - 1 - level;
  const TrendknotExactBound::Response* resp = &b.response[j0_];
  const double* inc = &b.incumbent[j0_];
  const TrendknotExactBound::Quad* pre = &pre_[static_cast<size_t>(level) * m_];
  TrendknotExactBound::Quad* below = &pre_[static_cast<size_t>(level + 1) * m_];
  // Only the columns whose bound held above: a subset of completions has
  // no smaller least SSE.
  const int32_t* act = &active_[static_cast<size_t>(level) * m_];
  int32_t* next = &active_[static_cast<size_t>(level + 1) * m_];
  int32_t kept = 0;
  for (int32_t a = 0; a < numActive_[level]; ++a) {
    const int32_t c = act[a];
    if (!resp[c].ok) {
      next[kept++] = c;
      continue;
    }
    below[c] = eb.Extend(resp[c], pre[c], from, g);
    const double best = ssMin_[c] < inc[c] ? ssMin_[c] : inc[c];
    if (!TrendknotLowerBound::Exceeds(eb.Bound(resp[c], below[c], g, left), best, ywy_[c])) next[kept++] = c;
  }
  numActive_[level + 1] = kept;
  return kept > 0;
}

int64_t knGridSearchKernel::FillCounts(const knGridSearchInput& in) {
  const int32_t G = in.lNumGrid;
  const int32_t k = in.lNumKN;
  const size_t row = static_cast<size_t>(G) + 1;
  if (count_.size() < row * static_cast<size_t>(k) + row + 1) count_.resize(row * static_cast<size_t>(k) + row + 1);
  // The last row holds the suffix sums of the level below: sum[h] for h
  // from 1 to G + 1.
  int64_t* sum = count_.data() + row * static_cast<size_t>(k);
  for (int32_t g = 1; g <= G; ++g) count_[(k - 1) * row + g] = 1;
  for (int32_t j = k - 2; j >= 0; --j) {
    const int64_t* below = count_.data() + (j + 1) * row;
    sum[G + 1] = 0;
    for (int32_t g = G; g >= 1; --g) sum[g] = std::min(kCountCap, sum[g + 1] + below[g]);
    int64_t* cur = count_.data() + j * row;
    for (int32_t g = 1; g <= G; ++g) {
      const int32_t first = in.pNext[g - 1] < 1 ? 1 : in.pNext[g - 1];
      cur[g] = first <= G ? sum[first] : 0;
    }
  }
  int64_t total = 0;
  for (int32_t g = 1; g <= G; ++g) total = std::min(kCountCap, total + count_[g]);
  return total;
}

void knGridSearchKernel::Unrank(const knGridSearchInput& in, int64_t r, int32_t* grid) const {
  const int32_t G = in.lNumGrid;
  const size_t row = static_cast<size_t>(G) + 1;
  for (int32_t j = 0; j < in.lNumKN; ++j) {
    int32_t g = j == 0 ? 1 : in.pNext[grid[j - 1] - 1];
    if (g < 1) g = 1;
    const int64_t* cur = count_.data() + j * row;
    // r < the placements left from g on, so some g <= G takes it.
    while (g < G && r >= cur[g]) r -= cur[g++];
    grid[j] = g;
  }
}

void knGridSearchKernel::RunPieces(const knGridSearchInput& in, knGridSearchOutput& out, KnAssistBoard& board,
                                   int64_t total, int32_t threads) {
  const int32_t m = in.lNumY;
  const int32_t k = in.lNumKN;
  const int64_t most = std::min<int64_t>(4 * int64_t{threads}, total / kPiecePlacements);
  const int64_t per = (total + most - 1) / most;
  const int32_t n = static_cast<int32_t>((total + per - 1) / per);
  if (pieces_.size() < static_cast<size_t>(n)) pieces_.resize(n);
  const bool profile = in.bTrackBest && out.pProfile != nullptr;
  const size_t cells = profile ? static_cast<size_t>(in.lNumGrid) * static_cast<size_t>(k) : 0;
  for (int32_t c = 0; c < n; ++c) {
    Piece& pc = pieces_[c];
    Unrank(in, c * per, pc.first);
    pc.ssMin.assign(out.pSSMin, out.pSSMin + m);
    pc.profile.assign(out.pProfile, out.pProfile + cells);
    pc.out.pSSMin = pc.ssMin.data();
    pc.out.pProfile = profile ? pc.profile.data() : nullptr;
  }
  const std::thread::id poster = std::this_thread::get_id();
  board.Share(n, [&](int32_t c) {
    knGridSearchKernel& kernel = std::this_thread::get_id() == poster ? *this : ThreadKernel();
    Piece& pc = pieces_[c];
    Reset(pc.out);
    pc.out.bCancelled = kernel.Sweep(in, pc.out, 0, m, pc.first, c + 1 < n ? pieces_[c + 1].first : nullptr);
  });
  // In placement order, by the rules of one sweep: a strictly smaller value
  // replaces. A cancelled piece is the last one merged.
  double* ssMin = out.pSSMin;
  for (int32_t c = 0; c < n; ++c) {
    const Piece& pc = pieces_[c];
    out.lNumPlacements += pc.out.lNumPlacements;
    if (pc.out.bFound && pc.ssMin[0] < ssMin[0]) {
      out.bFound = true;
      out.viBest = pc.out.viBest;
    }
    for (int32_t j = 0; j < m; ++j) ssMin[j] = pc.ssMin[j] < ssMin[j] ? pc.ssMin[j] : ssMin[j];
    for (size_t i = 0; i < cells; ++i)
      if (pc.profile[i] < out.pProfile[i]) out.pProfile[i] = pc.profile[i];
    if (pc.out.bCancelled) {
      out.bCancelled = true;
      break;
    }
  }
}

bool knGridSearchKernel::Sweep(const knGridSearchInput& in, knGridSearchOutput& out, int32_t jBegin, int32_t jEnd,
                               const int32_t* first, const int32_t* last) {
  in_ = &in;
  out_ = &out;
  nc_ = 2 + in.lNumGrid;
  m_ = jEnd - jBegin;
  ld_ = in.lNumY;
  p_ = in.lNumKN + 2;
  primary_ = jBegin == 0;
  cancelled_ = false;
  first_ = first;
  last_ = last;
  xwy_ = in.pXWY + jBegin;
  ywy_ = in.pYWY + jBegin;
  ssMin_ = out.pSSMin + jBegin;
  const size_t rows = static_cast<size_t>(p_) * static_cast<size_t>(m_);
  if (z_.size() < rows) z_.resize(rows);
  if (ps_.size() < rows) ps_.resize(rows);
  if (t_.size() < static_cast<size_t>(m_)) t_.resize(m_);
  if (sse_.size() < static_cast<size_t>(m_)) sse_.resize(m_);
  j0_ = jBegin;
  if (prune_ != nullptr) {
    const size_t pre = (static_cast<size_t>(p_) + 1) * static_cast<size_t>(m_);
    if (pre_.size() < pre) pre_.resize(pre);
    std::fill(pre_.begin(), pre_.begin() + m_, TrendknotExactBound::Start());
    if (active_.size() < pre) active_.resize(pre);
    for (int32_t c = 0; c < m_; ++c) active_[c] = c;
    numActive_[0] = m_;
  }

  // The two base columns are shared by every placement.
  cols_[0] = 0;
  cols_[1] = 1;
  if (!FactorColumn(0, 0)) return false;
  ExtendRows(0, 0);
  // Tables for the positions 1..p-2 (the leaf's rows come from the one
  // above it).
  int64_t cells = 0;
  for (int32_t q = 1; q <= p_ - 2; ++q) {
    tableAt_[q] = cells;
    cells += static_cast<int64_t>(q) * nc_;
  }
  tables_ = useTables_ && p_ >= 3 && cells <= kTableDoubles;
  if (tables_) {
    if (tu_.size() < static_cast<size_t>(cells)) {
      tu_.resize(cells);
      tl_.resize(cells);
    }
    // Position 1's rows (row 0) depend on column 0 alone: every column.
    BuildTable(1, 2);
  }
  if (!FactorColumn(1, 1)) return false;
  if (p_ == 2) {
    if (in.pProgress != nullptr && in.pProgress->GetIsCancelled()) return true;
    Evaluate(1, 1);
    return false;
  }
  ExtendRows(1, 1);
  Level(0, first != nullptr, last != nullptr);
  return cancelled_;
}

bool knGridSearchKernel::Level(int32_t level, bool onFirst, bool onLast) {
  const int32_t q = level + 2;
  const bool leaf = q == p_ - 1;
  int32_t from = level == 0 ? 1 : in_->pNext[grid_[level - 1] - 1];
  if (from < 1) from = 1;
  if (onFirst) from = first_[level];
  const int32_t to = onLast ? last_[level] : in_->lNumGrid;
  // The rows of this position for the columns of its loop and of the loops
  // below (which start after from, or extend the table down).
  if (tables_ && from <= to) {
    if (leaf) ExtendTable(q - 1, from + 1);
    else BuildTable(q, from + 1);
  }
  for (int32_t g = from; g <= to; ++g) {
    const bool atLast = onLast && g == to;
    // The placement after the range is the next piece's first.
    if (atLast && leaf) return true;
    if (in_->pProgress != nullptr && in_->pProgress->GetIsCancelled()) {
      cancelled_ = true;
      return true;
    }
    const int32_t col = g + 1;
    cols_[q] = col;
    grid_[level] = g;
    // Placements that no column of the sweep can win with are skipped: the
    // rows of the levels below are rebuilt by the next placement visited.
    // (A leaf costs about as much as its bound: leaves are evaluated.)
    if (prune_ != nullptr && !leaf && !Promising(level, g)) continue;
    // A negative pivot fails every placement that starts with these columns.
    if (leaf && tables_ && m_ == 1) {
      if (LeafOneColumn(q, col)) {
        Record();
        if (single_) return true;
      }
      continue;
    }
    if (!(tables_ ? FactorFromTable(q, col, leaf) : FactorColumn(q, col))) continue;
    if (leaf) {
      Evaluate(q, col);
      if (single_) return true;
    } else {
      ExtendRows(q, col);
      if (Level(level + 1, onFirst && g == from, atLast)) return true;
    }
  }
  return false;
}

bool knGridSearchKernel::FactorColumn(int32_t q, int32_t col) {
  for (int32_t i = 0; i < q; ++i) RowStep(i, col, u_[q], l_[q]);
  return Pivot(q, col);
}

void knGridSearchKernel::RowStep(int32_t i, int32_t col, double* u, double* l) const {
  // U(i, q) = A(i, q) - sum_{k<i} L(q, k) U(k, i); L(q, i) = U(i, q) / s_i.
  if (!kept_[i]) {
    u[i] = 0.0;
    l[i] = 0.0;
    return;
  }
  double v = in_->pXWX[cols_[i] * static_cast<int64_t>(nc_) + col];
  for (int32_t k = 0; k < i; ++k)
    if (kept_[k]) v -= l[k] * u_[i][k];
  u[i] = v;
  l[i] = v / s_[i];
}

void knGridSearchKernel::TableRow(int32_t q, int32_t col, double* u, double* l) const {
  const int32_t i = q - 1;
  if (i > 0) {
    const int64_t at = tableAt_[i] + static_cast<int64_t>(col) * i;
    for (int32_t k = 0; k < i; ++k) {
      u[k] = tu_[at + k];
      l[k] = tl_[at + k];
    }
  }
  RowStep(i, col, u, l);
}

void knGridSearchKernel::BuildTable(int32_t q, int32_t lo) {
  tableLo_[q] = nc_;  // the rows of the position above have changed
  ExtendTable(q, lo);
}

void knGridSearchKernel::ExtendTable(int32_t q, int32_t lo) {
  if (lo >= tableLo_[q]) return;
  if (q > 1) ExtendTable(q - 1, lo);
  for (int32_t col = lo; col < tableLo_[q]; ++col) {
    const int64_t at = tableAt_[q] + static_cast<int64_t>(col) * q;
    TableRow(q, col, &tu_[at], &tl_[at]);
  }
  tableLo_[q] = lo;
}

bool knGridSearchKernel::FactorFromTable(int32_t q, int32_t col, bool leaf) {
  if (leaf) {
    TableRow(q, col, u_[q], l_[q]);
  } else {
    const int64_t at = tableAt_[q] + static_cast<int64_t>(col) * q;
    for (int32_t k = 0; k < q; ++k) {
      u_[q][k] = tu_[at + k];
      l_[q][k] = tl_[at + k];
    }
  }
  return Pivot(q, col);
}

bool knGridSearchKernel::LeafOneColumn(int32_t q, int32_t col) {
  const int32_t i = q - 1;
  const int64_t nc = nc_;
  const double* A = in_->pXWX;
  const double* tu = &tu_[tableAt_[i] + col * static_cast<int64_t>(i)];
  const double* tl = &tl_[tableAt_[i] + col * static_cast<int64_t>(i)];
  // Row q - 1 of the factor (TableRow).
  double ui = 0.0, li = 0.0;
  if (kept_[i]) {
    double v = A[cols_[i] * nc + col];
    for (int32_t k = 0; k < i; ++k)
      if (kept_[k]) v -= tl[k] * u_[i][k];
    ui = v;
    li = v / s_[i];
  }
  // The pivot (Pivot).
  const double aqq = A[col * nc + col];
  double s = aqq;
  for (int32_t k = 0; k < i; ++k)
    if (kept_[k]) s -= tl[k] * tu[k];
  if (kept_[i]) s -= li * ui;
  const double prev = psRow_[i][0];
  if (aqq * 1e-8 > std::fabs(s) || aqq == 0.0) {
    kept_[q] = false;  // collinear with the earlier columns: dropped
    sse_[0] = prev;
    return true;
  }
  if (s < 0.0) return false;  // not positive semi-definite
  kept_[q] = true;
  const double inv = 1.0 / s;
  // The SSE (LeafSSE, one column).
  double v = xwy_[static_cast<int64_t>(col) * ld_];
  for (int32_t k = 0; k < i; ++k)
    if (kept_[k]) v -= tl[k] * z_[k];
  if (kept_[i]) v -= li * z_[i];
  sse_[0] = prev - v * v * inv;
  return true;
}

bool knGridSearchKernel::Pivot(int32_t q, int32_t col) {
  const double* u = u_[q];
  const double* l = l_[q];
  const double aqq = in_->pXWX[col * static_cast<int64_t>(nc_) + col];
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
  Record();
}

void knGridSearchKernel::Record() {
  double* sse = sse_.data();
  double* ssMin = ssMin_;
  int first = 0;
  if (primary_) {
    ++out_->lNumPlacements;
    const int32_t k = p_ - 2;
    // Column 0: a rounding-level negative SSE is an exact fit.
    double v = sse[0];
    if (v < 0.0 && std::fabs(v) < 1e-6) v = 0.0;
    // Strictly smaller replaces (a NaN never does), without branches.
    if (in_->bTrackBest) {
      double* prof = out_->pProfile;
      for (int32_t j = 0; j < k; ++j) {
        double& cell = prof[static_cast<int64_t>(grid_[j] - 1) * k + j];
        cell = v < cell ? v : cell;
      }
      if (v < ssMin[0]) {
        out_->bFound = true;
        out_->viBest.assign(grid_, grid_ + k);
      }
    }
    ssMin[0] = v < ssMin[0] ? v : ssMin[0];
    first = 1;
  }
  const int m = m_;
  if (prune_ != nullptr) visited_ += m - first;
  for (int c = first; c < m; ++c) ssMin[c] = sse[c] < ssMin[c] ? sse[c] : ssMin[c];
}
