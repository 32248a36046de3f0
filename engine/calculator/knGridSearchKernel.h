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
// whose board has an idle thread, the search is shared with the pool's idle
// threads, each part on a kernel of its own:
//  - in chunks of kChunkColumns response columns, when there are at least as
//    many chunks as threads to run them. Each chunk visits every placement
//    on its own, with the same arithmetic for each column as one sweep of
//    all of them. The chunk holding column 0 runs on this object and keeps
//    column 0's rules, the best placement, the profile and the placement
//    count; the others only lower their own ssMin entries;
//  - otherwise, in pieces of placements (ranges of the lexicographic
//    enumeration: up to 4 per thread, of at least kPiecePlacements each but
//    the last), when the enumeration has at least kSharePlacements. Each piece sweeps every
//    column over its range, from the first placement of the range with its
//    own factor rows of the leading trendknots (row q depends on the
//    columns up to q only: the same operations give the same bits), and
//    keeps its own minima, profile, first best placement and count, starting
//    from the values given; the pieces are merged in placement order by the
//    same strict rule (a piece's minimum replaces only a larger one), which
//    gives the first placement with the smallest SSE, as the one sweep;
//  - in column chunks as above when there are fewer chunks than threads but
//    too few placements for pieces.
// Either way the results do not depend on the sharing or on who runs a
// part. Otherwise (no board, no idle thread, a small search) all the columns
// are swept at once on this thread.
//
// Cancellation: every sweep makes the cancel query before every grid index
// of every level it visits (once, before the one placement, when k = 0) and
// stops on it; the search is cancelled when any part was.
//  - Unshared: the outputs are those of the sweep up to that query.
//  - Column chunks: the chunk of column 0 makes the queries of one sweep of
//    all the columns, so its results are those of that sweep cancelled at
//    the same query; the other columns may be partly lowered.
//  - Pieces: a piece's first queries are those of its own path to its first
//    placement, so the queries are not those of the one sweep. Only the
//    pieces up to the first cancelled one (in placement order) are merged:
//    the outputs (minima, profile, best placement, count) are those of the
//    one sweep over a leading run of the enumeration, stopped at some
//    query. bCancelled is set, so that they are never taken for the
//    finished search's (knCalculator::GridSearch then reports no placement).
// On an exception from a shared part (the cancel query may raise), Run
// rethrows it; pieces then leave the minima and the profile as given.
//
// Factor rows by column: row i of a column's factor depends only on the
// columns at positions 0..i and on the column itself, so at each level the
// rows up to the level's position are kept for every column the level and
// the levels below may visit (a table per position, built when the level's
// loop starts from the table of the position above and one new row per
// column). A placement then costs one new factor row instead of q. The
// entries are computed by the same operations as FactorColumn, so the bits
// are the same; UseColumnTables(false), or a grid whose tables would not
// fit in kTableDoubles, gives the plain per-placement factorisation (the
// oracle of the tables).
//
// Pruning (bPrune with pX, pGrid and pY given, k >= 1, at least
// kPruneLeastColumns minimum-only columns, at least kPrunePlacementsPerCell
// k G^2 placements, a design TrendknotExactBound accepts): columns 1..m-1 are searched for their minima only. Column 0 is
// swept whole as above (its minimum, profile, best placement and count are
// the unpruned sweep's); the others in sweeps of up to kPruneColumns
// columns, shared as units on the board. Each column first gets a
// threshold: its SSE at its relaxed optimum (TrendknotLowerBound::
// RestPlacement), computed by a sweep of that one placement, so with the
// bits the whole sweep gives it; then its exact programme
// (TrendknotExactBound, cut just above the threshold). Before descending
// below trendknot j at g, every column's prefix quadratic is extended to g
// and its least SSE of the completions compared with min(threshold, minimum
// so far); when TrendknotLowerBound::Exceeds holds for every column of the
// sweep, the placements below are skipped (their SSEs, as computed, exceed
// a value some placement attains, so no minimum changes; a skipped level
// leaves nothing that the next placement visited does not rebuild: its
// factor rows come from the tables by the same operations). A column with
// no bound (a non-finite value) is never skipped. Leaves are always
// evaluated.
// The minima are then the exhaustive sweep's bit for bit, on any sharing;
// lNumPruned counts the pruned columns' (column, placement) pairs
// evaluated. A cancelled pruned search's minima of columns 1..m-1 are not
// those of a leading run of the enumeration (only column 0's are).
// Otherwise (no bound), the search above.
//
// Ownership: the input buffers are borrowed for the call; the work buffers
// (of this object, its pieces' outputs and each thread's kernel for the
// parts it takes) are kept between calls
// and grow only when a larger search comes (no allocation inside the
// placement loop).
// Thread safety: one kernel per thread; the cancel query may be made from
// several threads at once (the pool's threads running parts) and answered
// by another thread.

#include <cstdint>
#include <vector>

#include "engine/regmodel/TrendknotExactBound.h"
#include "engine/regmodel/TrendknotLowerBound.h"

class KnAssistBoard;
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
  // The data of the pruned search of the minimum-only columns 1..m-1 (see
  // Pruning above); pruning is on when bPrune holds and pX, pGrid and pY
  // are given. Column 0 is always swept whole.
  bool bPrune = true;
  int32_t lNumObs = 0;             // n
  const double* pX = nullptr;      // n ascending values of the design's second column (the first is all ones)
  const double* pW = nullptr;      // n weights, the diagonal of W (null: all 1)
  const double* pGrid = nullptr;   // G grid values (column g + 1 is max(x - grid_g, 0))
  const double* pY = nullptr;      // y of column j >= 1 at pY[(j - 1) * lYColStride + i * lYRowStride]
  int64_t lYRowStride = 1;
  int64_t lYColStride = 0;
};

struct knGridSearchOutput {
  double* pSSMin = nullptr;    // m values, lowered in place
  double* pProfile = nullptr;  // G x k row-major, lowered in place (bTrackBest)
  bool bFound = false;          // some placement beat ssMin[0] (bTrackBest)
  std::vector<int32_t> viBest; // k grid indices of the best placement (1-based)
  bool bCancelled = false;
  int64_t lNumPlacements = 0;  // placements evaluated
  int64_t lNumPruned = 0;      // pruned columns' (column, placement) pairs evaluated (0 when not pruned)
};

class knGridSearchKernel {
 public:
  // Response columns per shared chunk.
  static constexpr int32_t kChunkColumns = 256;
  // Least placements of a search shared in pieces (a smaller one is not
  // worth waking threads for) and of a piece.
  static constexpr int32_t kSharePlacements = 4096;
  static constexpr int32_t kPiecePlacements = 256;

  // Most doubles of the factor-row tables of one sweep (each of the two).
  static constexpr int64_t kTableDoubles = int64_t{1} << 20;

  void Run(const knGridSearchInput& in, knGridSearchOutput& out);
  // Factor-row tables on (the default) or off, for this kernel's sweeps
  // (the parts that other threads' kernels take keep the default).
  void UseColumnTables(bool on) { useTables_ = on; }
  // The same search in one sweep of all the columns on this thread: the
  // reference of Run.
  void RunUnsplit(const knGridSearchInput& in, knGridSearchOutput& out);

  // Least minimum-only columns of a pruned search (fewer: the exhaustive
  // sweep, shared in pieces, is as fast) and most per pruned sweep.
  static constexpr int32_t kPruneLeastColumns = 8;
  static constexpr int32_t kPruneColumns = 32;
  // Least placements per cell of the bound's programme (k G^2 cells) of a
  // pruned search; PruneSmallSearches(true) prunes any size (for tests).
  static constexpr int64_t kPrunePlacementsPerCell = 32;
  void PruneSmallSearches(bool on) { pruneSmall_ = on; }

  // Number of placements of k trendknots the enumeration visits.
  static int64_t CountPlacements(const int32_t* pNext, int32_t G, int32_t k);

 private:
  static constexpr int kMaxCols = 11;  // 2 base columns + 9 trendknots

  // One piece of placements: its outputs, started from the given ones.
  struct Piece {
    std::vector<double> ssMin, profile;
    knGridSearchOutput out;
    int32_t first[kMaxCols] = {};  // its first placement (grid indices)
  };

  // Bounds of the minimum-only columns (read by every part of a pruned
  // search).
  struct Bounds {
    int32_t m = 0, G = 0, k = 0;
    TrendknotLowerBound relaxed;               // its optimum gives the first thresholds
    TrendknotExactBound exact;                 // the design
    std::vector<TrendknotExactBound::Response> response;  // column j's programme at [j]
    std::vector<double> incumbent;             // an SSE of some placement, computed as the sweep does
    std::vector<int32_t> place;                // column j's first placement at [j k]
  };

  // Bound tables and incumbents for in (true), or false when the search
  // is not pruned.
  bool SetUpBounds(const knGridSearchInput& in);
  // The pruned search (Run's first way).
  void RunPruned(const knGridSearchInput& in, knGridSearchOutput& out, KnAssistBoard* board);
  // False when the placements below trendknot `level` at g cannot beat
  // any column's best; sets the prefix bounds of the level below.
  bool Promising(int32_t level, int32_t g);
  // The kernel of the calling thread for the parts it takes.
  static knGridSearchKernel& ThreadKernel();
  // Sets the outputs to their values before any placement.
  static void Reset(knGridSearchOutput& out);
  // Fills count_ (placements below each level and grid index); the number
  // of placements, saturated at kCountCap.
  int64_t FillCounts(const knGridSearchInput& in);
  // Grid indices of placement r (0-based, lexicographic order) into grid.
  void Unrank(const knGridSearchInput& in, int64_t r, int32_t* grid) const;
  // The search in pieces of placements on board (Run's second way).
  void RunPieces(const knGridSearchInput& in, knGridSearchOutput& out, KnAssistBoard& board, int64_t total,
                 int32_t threads);
  // Visits every placement for the columns [jBegin, jEnd); column 0's rules
  // and the count only when jBegin is 0. With first (and last) given, only
  // the placements from first up to, not including, last. True when
  // cancelled.
  bool Sweep(const knGridSearchInput& in, knGridSearchOutput& out, int32_t jBegin, int32_t jEnd,
             const int32_t* first = nullptr, const int32_t* last = nullptr);
  // The grid indices of trendknot `level` on; onFirst / onLast: the
  // placement so far leads to first_ / last_. True to stop (cancelled, or
  // last_ reached).
  bool Level(int32_t level, bool onFirst, bool onLast);
  // Factor row of position q (X0 column col): false when the pivot fails.
  bool FactorColumn(int32_t q, int32_t col);
  // Row i of column col's factor into u[i], l[i] from its rows before i
  // (one step of FactorColumn).
  void RowStep(int32_t i, int32_t col, double* u, double* l) const;
  // The same from the tables: the rows i < q from position q's table (a
  // non-leaf position) or from position q - 1's table and one new row.
  bool FactorFromTable(int32_t q, int32_t col, bool leaf);
  // Rows i < q of column col into u, l: rows i < q - 1 from position
  // q - 1's table, row q - 1 computed (q >= 2; q = 1: row 0 computed).
  void TableRow(int32_t q, int32_t col, double* u, double* l) const;
  // A leaf of a one-column sweep from the tables: its factor row, pivot
  // and SSE into sse_[0] in one pass, by the operations of TableRow, Pivot
  // and LeafSSE. False when the pivot fails.
  bool LeafOneColumn(int32_t q, int32_t col);
  // Pivot of position q from its rows u_[q], l_[q] (FactorColumn's test).
  bool Pivot(int32_t q, int32_t col);
  // Position q's table for the columns from lo on, built anew (at the start
  // of its level's loop) / extended down to lo (q >= 1).
  void BuildTable(int32_t q, int32_t lo);
  void ExtendTable(int32_t q, int32_t lo);
  // z row of position q into Z(q) and its partial SSE (non-leaf).
  void ExtendRows(int32_t q, int32_t col);
  // SSEs of the placement ending at position q into sse_.
  void LeafSSE(int32_t q, int32_t col);
  void Evaluate(int32_t q, int32_t col);
  // The SSEs in sse_ against the minima, the profile and the best placement.
  void Record();

  static constexpr int64_t kCountCap = int64_t{1} << 60;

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
  // Tables: position q (1..p-2) holds rows i < q of every column col from
  // tableLo_[q] on, u at tu_[tableAt_[q] + col q + i], l likewise in tl_.
  bool useTables_ = true;
  bool pruneSmall_ = false;
  bool tables_ = false;  // this sweep uses them
  std::vector<double> tu_, tl_;
  int64_t tableAt_[kMaxCols] = {};
  int32_t tableLo_[kMaxCols] = {};
  // The range of a piece: grid indices of its first placement and of the
  // first one after it.
  const int32_t* first_ = nullptr;
  const int32_t* last_ = nullptr;
  // count_[j (G + 1) + g]: placements of trendknots j..k-1 with trendknot j
  // at grid index g (1-based; saturated at kCountCap).
  std::vector<int64_t> count_;
  std::vector<Piece> pieces_;  // kept between calls
  // Pruned sweeps: the tables (null: not pruned), the sweep's first column,
  // the prefix quadratics of each level (m_ of them each) and the pairs
  // evaluated; single_: stop after the first placement evaluated.
  Bounds bounds_;
  const Bounds* prune_ = nullptr;
  int32_t j0_ = 0;
  std::vector<TrendknotExactBound::Quad> pre_;
  // Columns still in play at each level (m_ slots each) and their number.
  std::vector<int32_t> active_;
  int32_t numActive_[kMaxCols + 1] = {};
  int64_t visited_ = 0;
  bool single_ = false;
};
