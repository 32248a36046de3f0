#pragma once
// knGridSearchKernel: the placement loop of the calculator's grid search on
// plain 0-based buffers.
//
// A placement g_1, ..., g_k (1-based grid indices) uses the columns
// (0, 1, g_1 + 1, ..., g_k + 1) of the full cross products (0-based); the
// placements are visited in lexicographic order, g_1 from 1 and
// g_(j+1) from next(g_j) up to G (the next-index table as given, nothing
// else). For each placement with p = k + 2 columns, A its p x p block of
// X0'WX0 and C its p x m block of X0'WY:
//   SSE_j = YWY_j - C_j' A^- C_j
// A^- the generalised inverse of an LDL' factorisation that drops a column
// whose reduced pivot s has A_ii * 1e-8 > |s| or A_ii = 0. A negative pivot
// beyond that means A is not positive semi-definite: the placement does not
// compete (its SSE counts as +infinity).
//
// With L D L' the factorisation of the kept columns and z = L^-1 C,
// C' A^- C = sum_i z_i^2 / d_i. Row i of L and of z depends only on the
// columns up to i, so placements that share their leading trendknots share
// those rows: each level of the enumeration keeps its factor row, its z row
// (m values) and its partial SSE (m values), and a placement that changes
// only its last trendknot costs one new factor row and one pass over the m
// responses. The factor rows are computed with the same operations, in the
// same order, as the one-placement inversion (knCalculator::Invert), so
// the kept and dropped columns are the same; the SSEs agree with the
// one-placement solve to rounding.
//
// Per response column j: SSE_j strictly below ssMin[j] replaces it (a NaN
// never does). Column 0 alone: an SSE in (-1e-6, 0) is taken as 0 first;
// with bTrackBest the profile entry (g_j, j) keeps the smallest SSE of the
// placements with trendknot j at g_j, and the first placement whose SSE is
// strictly below ssMin[0] becomes the best one.
//
// Sharing: on a thread of a worker pool (KnAssistBoard::Current() set)
// whose board has an idle thread, the response columns are swept in chunks
// of kChunkColumns, shared with the pool's idle threads, each on a kernel of
// its own. Each chunk visits every placement on its own, with the same
// arithmetic for each column as one sweep of all of them, so the results do
// not depend on the chunking or on who runs it. The chunk holding column 0
// runs on this object and keeps column 0's rules, the best placement, the
// profile and the placement count; the others only lower their own ssMin
// entries. Otherwise (no board, no idle thread, one chunk) all the columns
// are swept at once on this thread: chunks would only repeat the
// factorisations.
//
// Cancellation: every sweep makes the cancel query before every grid index
// of every level (once, before the one placement, when k = 0) and stops on
// it; the search is cancelled when any chunk was. The chunk of column 0
// makes the queries of one sweep of all the columns, so its results are
// those of that sweep cancelled at the same query; the other columns may be
// partly lowered.
//
// Ownership: the input buffers are borrowed for the call; the work buffers
// (of this object and of each thread's chunk kernel) are kept between calls
// and grow only when a larger search comes (no allocation inside the
// placement loop).
// Thread safety: one kernel per thread; the cancel query may be made from
// several threads at once (the pool's threads running chunks) and answered
// by another thread.

#include <cstdint>
#include <vector>

class KnProgressInterface;

struct knGridSearchInput {
  int32_t lNumGrid = 0;         // G
  int32_t lNumKN = 0;           // k, 0..9
  int32_t lNumY = 0;            // m >= 1
  const double* pXWX = nullptr; // (2 + G) x (2 + G), dense row-major, symmetric
  const double* pXWY = nullptr; // (2 + G) x m, row-major
  const double* pYWY = nullptr; // m
  const int32_t* pNext = nullptr;  // G entries: next(g) for g = 1..G at [g - 1]
  bool bTrackBest = false;         // column 0 keeps the best placement and the profile
  KnProgressInterface* pProgress = nullptr;  // may be null
};

struct knGridSearchOutput {
  double* pSSMin = nullptr;    // m values, lowered in place
  double* pProfile = nullptr;  // G x k row-major, lowered in place (bTrackBest)
  bool bFound = false;          // some placement beat ssMin[0] (bTrackBest)
  std::vector<int32_t> viBest; // k grid indices of the best placement (1-based)
  bool bCancelled = false;
  int64_t lNumPlacements = 0;  // placements evaluated
};

class knGridSearchKernel {
 public:
  // Response columns per shared chunk.
  static constexpr int32_t kChunkColumns = 256;

  void Run(const knGridSearchInput& in, knGridSearchOutput& out);
  // The same search in one sweep of all the columns on this thread: the
  // reference of Run.
  void RunUnsplit(const knGridSearchInput& in, knGridSearchOutput& out);

  // Number of placements of k trendknots the enumeration visits.
  static int64_t CountPlacements(const int32_t* pNext, int32_t G, int32_t k);

 private:
  static constexpr int kMaxCols = 11;  // 2 base columns + 9 trendknots

  // Sets the outputs to their values before any placement.
  static void Reset(knGridSearchOutput& out);
  // Visits every placement for the columns [jBegin, jEnd); column 0's rules
  // and the count only when jBegin is 0. True when cancelled.
  bool Sweep(const knGridSearchInput& in, knGridSearchOutput& out, int32_t jBegin, int32_t jEnd);
  void Level(int32_t level);
  // Factor row of position q (X0 column col): false when the pivot fails.
  bool FactorColumn(int32_t q, int32_t col);
  // z row of position q into Z(q) and its partial SSE (non-leaf).
  void ExtendRows(int32_t q, int32_t col);
  // SSEs of the placement ending at position q into sse_.
  void LeafSSE(int32_t q, int32_t col);
  void Evaluate(int32_t q, int32_t col);

  const knGridSearchInput* in_ = nullptr;
  knGridSearchOutput* out_ = nullptr;
  int32_t nc_ = 0;  // 2 + G
  int32_t m_ = 0;   // columns of the sweep
  int32_t ld_ = 0;  // columns of the inputs (row stride of pXWY)
  bool primary_ = false;    // the sweep holds column 0
  bool cancelled_ = false;
  const double* xwy_ = nullptr;  // pXWY + first column of the sweep
  const double* ywy_ = nullptr;  // pYWY + first column
  double* ssMin_ = nullptr;      // pSSMin + first column
  int32_t p_ = 0;
  int32_t cols_[kMaxCols] = {};
  int32_t grid_[kMaxCols] = {};  // grid index of trendknot j at [j]
  // Factor of position q: upper entries U(i, q) and multipliers L(q, i) for
  // i < q, the pivot and its reciprocal, and whether the column is kept.
  double u_[kMaxCols][kMaxCols] = {};
  double l_[kMaxCols][kMaxCols] = {};
  double s_[kMaxCols] = {};
  double inv_[kMaxCols] = {};
  bool kept_[kMaxCols] = {};
  // Z row and partial SSE row of each position (m_ values each); ps_ row q
  // is YWY minus the contributions of positions 0..q.
  std::vector<double> z_;
  std::vector<double> ps_;
  std::vector<double> t_;
  std::vector<double> sse_;
  const double* psRow_[kMaxCols] = {};  // partial SSE after position q (aliases a row or YWY)
};
