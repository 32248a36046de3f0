#pragma once
// BestLocationSearchKernel: the exhaustive search for the best trendknot
// placement on a grid, on plain 0-based row-major buffers: the placement
// loop of the fitting actions' best trendknot location search
// (ForAllTrendKNAction::findTheBestTau), for the observed data, the
// permuted data of its permutation tests and several response sets.
//
// The design has nc = p + G (+1) columns: p fixed columns, one hinge column
// per grid position g (column p + g, 0-based) and, with bJump, the jump
// column p + G. A placement T(1) < ... < T(k) (1-based grid positions) is
// admissible when T(j+1) >= max(next(T(j)), T(j) + 1) and T(k) <= G; the
// placements are visited in increasing lexicographic order.
//
// For every placement with design Xt and Bt = Xt'W Xt, Ct = Xt'W Y:
//   response 0:      SSE = e'W e,  e = y0 - Xt beta,  beta = Bt^- Ct(.,0)
//                    (e formed on the data centred on their weighted means)
//   response i >= 1: SSE = y_i'W y_i - Ct(.,i)' Bt^- Ct(.,i)
// and each response keeps its smallest SSE (strictly smaller replaces, so
// the first of equal SSEs stays; NaN never replaces). Response 0 also keeps
// its best placement and the profile: entry (g, j) the smallest SSE of
// response 0 over the placements with T(j) = g (1e50 where none).
//
// Generalised inverse: a column whose reduced pivot d satisfies
// 1e-8 * Bt(c,c) > |d| or Bt(c,c) = 0 is dropped (it adds nothing to the
// fit); a negative pivot beyond that means Bt is not positive semi-definite
// and the placement counts as SSE +inf.
//
// Search() shares work along the enumeration: the fixed columns (and the jump
// column) are factorised once, and every knot level of the placement keeps
// its Cholesky row and its batch of solved cross-products z (R values), so a
// placement that changes only its last trendknot costs one new row against
// the k - 1 kept rows, one pass over the R responses and the residual of
// response 0. SearchReference() is the plain per-placement solve with the
// symmetric inverse of the fitting action; it is the test oracle.
//
// On a thread of a worker pool (KnAssistBoard::Current() set) with idle
// threads waiting on the board, the responses are swept in chunks of
// kChunkResponses columns shared with those threads: chunk 0 on this object,
// every other one on a kernel of the thread that takes it. Each chunk visits
// every placement on its own, with the same arithmetic for each of its
// responses as one sweep of all of them, so the results do not depend on the
// chunking or on the threads. Chunk 0 holds response 0 and its results (best
// placement, profile, counts, flags); the other chunks only record the
// smallest SSEs of their own responses. Without idle threads one sweep takes
// every response (each chunk repeats the response-independent work of every
// placement); chunks set by SetChunkResponses run one after another there.
//
// Pruning: responses 1..R-1 give only their smallest SSE, which does not
// depend on the order in which the placements are met. When the caller
// gives the responses, the x and the grid, W is diagonal, there is no jump
// column, every hinge column is max(x - grid_g, 0) and every fixed column
// is a line in x on each run of ascending x (a group of observations), the
// fitted values of a group are a continuous piecewise line with breaks at
// the trendknots, and TrendknotExactBound gives the least SSE of the
// completions of a prefix of the placement in each group (their sum bounds
// the completions' SSE); a search of fewer than kPrunePlacementsPerCell
// (n^2 + k G^2) placements is swept whole (the tables would cost more than
// they save). Responses 1..R-1 are then swept in chunks of
// kPruneChunkResponses, the first on the calling thread; when it has
// evaluated more than half of its (response, placement) pairs the search
// goes on as without the bound (every response, the first chunk's again),
// else response 0 has a sweep of its own (all its results as above) and
// the other chunks follow, pruned. Each chunk first evaluates the
// placements that minimise its responses' relaxed bounds
// (TrendknotLowerBound: a first best to compare with, which also cuts the
// exact bound's programmes), then skips every prefix (the placements that
// share trendknots 1..j, j < k) whose bound exceeds the best SSE so far of
// each of its responses by TrendknotLowerBound::Exceeds; below a level
// only the responses whose bound held above are bounded (a last trendknot
// is not tested: the test costs more than its SSE; a search of one
// trendknot has no bound). A skipped placement's SSE could not have
// replaced any of those minima, so they keep their bits.
//
// Cancellation: only chunk 0 reads the progress interface (once per
// placement, on the calling thread); when it stops, the other chunks stop
// before their next placement and those not yet begun do not begin, so the
// SSEs of responses outside chunk 0 then cover an unspecified part of the
// placements (+inf where none). A chunk that raises stops the others the
// same way, and Search rethrows its exception; the outcome is then
// unspecified.
//
// Ownership: the input buffers are borrowed for the call; the kernel keeps
// its work buffers between calls (sized once per search, no allocation in
// the placement loop), and so do the per-thread kernels of shared chunks.
// Thread safety: one kernel object per thread.

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/regmodel/TrendknotExactBound.h"
#include "engine/regmodel/TrendknotLowerBound.h"

class KnAssistBoard;
class KnProgressInterface;

struct BestLocationSearchInput {
  int32_t lNumObs = 0;        // n
  int32_t lNumResponses = 0;  // R (>= 1)
  int32_t lNumFixed = 0;      // p
  int32_t lNumGrid = 0;       // G
  bool bJump = false;         // column p + G is the jump column
  int32_t lKNNum = 0;         // k (negative counts as 0)
  const double* pX = nullptr;      // n x nc design, row-major
  const double* pXtWX = nullptr;   // nc x nc, X'WX, row-major
  const double* pXtWY = nullptr;   // nc x R, X'WY, row-major
  const double* pYtWY = nullptr;   // R values y_i'W y_i
  const double* pY0 = nullptr;     // n values, response 0
  const double* pW = nullptr;      // n x n weight matrix, row-major
  const double* pNext = nullptr;   // G next indices (1-based, held as doubles)
  KnProgressInterface* pProgress = nullptr;  // cancellation, read once per placement; may be null
  // For skipping placements that cannot lower the SSE of responses 1..R-1
  // (see Pruning above): every response's n values, the x of each
  // observation and the G grid values; any null: every placement is visited.
  const double* const* ppY = nullptr;
  const double* pAbscissa = nullptr;
  const double* pGrid = nullptr;
  bool bPrune = true;  // false: the exhaustive sweep of every response
};

struct BestLocationSearchOutcome {
  bool bAnyPlacement = false;      // at least one admissible placement exists
  bool bCancelled = false;         // stopped by the progress interface
  bool bImproved = false;          // some placement replaced the initial +inf of response 0
  int64_t lNumPlacements = 0;      // placements examined
  std::vector<int32_t> viBestT;    // k best grid positions of response 0, 1-based
  std::vector<double> vdSSE;       // R smallest SSEs
  std::vector<double> vdProfile;   // G x k, row-major, 1e50 where never examined
  bool bPruned = false;            // the bound served responses 1..R-1
  int64_t lResponsePlacements = 0; // with bPruned: (response, placement) pairs of 1..R-1 evaluated
};

class BestLocationSearchKernel {
 public:
  // Responses per chunk of the sweep.
  static constexpr int32_t kChunkResponses = 256;
  // Responses per chunk of a pruned sweep (a chunk skips a placement only
  // when none of its responses can gain from it).
  static constexpr int32_t kPruneChunkResponses = 64;
  // A search with fewer placements than this many times a response's bound
  // tables (n^2 + k G^2 cells) is swept whole: the tables would cost more
  // than they save.
  static constexpr double kPrunePlacementsPerCell = 32.0;
  // Placements per piece (at least) of response 0's sweep when a pruned
  // search shares it with idle threads.
  static constexpr int64_t kPiecePlacements = 1 << 16;

  virtual ~BestLocationSearchKernel() = default;

  // The shared-factorisation search. Raises a KnException when the input is
  // inconsistent (sizes, missing buffers).
  void Search(const BestLocationSearchInput& in, BestLocationSearchOutcome& out);
  // The per-placement oracle (enumeration and inverse of the fitting action).
  static void SearchReference(const BestLocationSearchInput& in, BestLocationSearchOutcome& out);

  // Number of admissible placements of k trendknots under next (1-based, G
  // values), by the same rule as the search.
  static int64_t CountPlacements(const double* pNext, int32_t G, int32_t k);

  // Responses per chunk of this object's later searches, whether or not
  // threads are idle (for measurements and tests; the results do not depend
  // on it); 0 or less restores the choice above.
  void SetChunkResponses(int32_t count) { chunkResponses_ = count > 0 ? count : 0; }
  // Bounds small searches too (for tests: the rule of kPrunePlacementsPerCell
  // is off).
  void PruneSmallSearches(bool on) { pruneSmall_ = on; }
  // Placements per piece of response 0's shared sweep (for tests; 0 or less
  // restores kPiecePlacements).
  void SetPiecePlacements(int64_t count) { piecePlacements_ = count > 0 ? count : kPiecePlacements; }
  // Whether response 0's residual-based SSE is formed only at placements
  // whose factor-form SSE may lower its best SSE or a cell of its profile
  // (the same results; off for tests: every placement's). Default on.
  void CheckResponse0ByFactors(bool on) { checkByFactors_ = on; }

 protected:
  // Called on the thread that runs chunk c, before its sweep (a seam for
  // tests); an exception raised here fails the search like one of the sweep.
  virtual void OnChunk(int32_t /*c*/) {}

 private:
  // The response-independent part: sizes, chains, fixed block, grid
  // reductions, level buffers.
  void Prepare(const BestLocationSearchInput& in);
  // Takes the response-independent part of a prepared kernel (for a chunk
  // run on another thread).
  void Adopt(const BestLocationSearchKernel& source);
  // The per-level buffers of the enumeration, sized for k trendknots.
  void SizeLevelBuffers();
  // The per-response part of the responses [begin, end).
  void PrepareResponses(int32_t begin, int32_t end);
  // Visits every placement for the responses [begin, end); response 0's own
  // results only when begin is 0. stop (null for a one-chunk search) is
  // raised by a chunk that ends early and read before every placement.
  void Sweep(int32_t begin, int32_t end, BestLocationSearchOutcome& out, std::atomic<bool>* stop);
  // The placements of ranks [first, last) (last < 0: to the end; first > 0
  // needs FillCounts) for the prepared responses; true when progress
  // cancelled it (stop raised).
  bool SweepPlacements(int64_t first, int64_t last, BestLocationSearchOutcome& out, std::atomic<bool>* stop,
                       KnProgressInterface* progress);
  // Whether the design admits the bound (see Pruning); sets up the groups.
  bool PrepareBound();
  // The relaxed optima of the responses of the current chunk (first
  // placements to evaluate, k values each).
  void ChunkCandidates(std::vector<int32_t>& candidates);
  // The exact bound's programmes of the current chunk's responses, cut just
  // above their best SSEs so far.
  void FillChunkBounds(const BestLocationSearchOutcome& out);
  // Sweep of a chunk of responses 1..R-1 with the bound; true when it
  // stopped on the progress interface.
  bool SweepPruned(int32_t begin, int32_t end, BestLocationSearchOutcome& out, std::atomic<bool>* stop,
                   KnProgressInterface* progress);
  // The search with the bound: a first pruned chunk, then response 0's
  // sweep and the pruned chunks, or SearchAll when the bound skipped little.
  void SearchPruned(BestLocationSearchOutcome& out);
  // Rank counts of the placements (SweepPlacements from a rank > 0).
  void FillCounts();
  // Response 0's sweep shared with idle threads: the number of pieces of a
  // search of `placements` (1: not shared; counts filled when more), piece
  // u's sweep (piece 0 into out, the others into part[u - 1]; true when
  // cancelled), and the merge of the pieces in order.
  int32_t Response0Pieces(int64_t placements, KnAssistBoard* board);
  bool SweepResponse0Piece(int32_t u, int32_t pieces, int64_t placements, BestLocationSearchOutcome& out,
                           std::vector<BestLocationSearchOutcome>& part, std::atomic<bool>* stop,
                           KnProgressInterface* progress);
  static void MergeResponse0Pieces(const std::vector<BestLocationSearchOutcome>& part,
                                   BestLocationSearchOutcome& out);
  // Every response over every placement (the chunking above).
  void SearchAll(BestLocationSearchOutcome& out);
  // Whether some response of the chunk may gain from the placements whose
  // level j < k - 1 is grid position g (0-based) after the current levels
  // < j; keeps the prefix quadratics and the responses in play at level j.
  bool AnyMayGain(int32_t j, int32_t g, const BestLocationSearchOutcome& out);
  void ComputeLevel(int32_t j, int32_t g);
  void EvaluateLeaf(int32_t g, BestLocationSearchOutcome& out);
  double ResidualSSE0(int32_t leafStatus, double leafZ0, double leafInvL);

  int32_t chunkResponses_ = 0;  // 0: the choice of Search
  bool pruneSmall_ = false;     // PruneSmallSearches
  int64_t piecePlacements_ = kPiecePlacements;  // SetPiecePlacements
  bool checkByFactors_ = true;                    // CheckResponse0ByFactors

  // The bound (see Pruning): one design per group (the relaxed one for the
  // first placements, its own copy per thread; the exact one shared with
  // the chunks of other threads, read only), the groups' first rows; per
  // response of the chunk and group its programme, per level the prefix
  // quadratics ((k + 1) x rc x groups, level 0 the empty prefix) and the
  // responses still in play ((k + 1) x rc).
  bool bBound_ = false;
  std::vector<TrendknotLowerBound> bounds_;
  std::vector<TrendknotExactBound> exactOwn_;
  const std::vector<TrendknotExactBound>* exact_ = nullptr;
  std::vector<int32_t> groupBegin_;   // first row of each group, then n
  std::vector<TrendknotExactBound::Response> programme_;  // rc x groups
  std::vector<TrendknotExactBound::Quad> prefix_;
  std::vector<int32_t> active_;
  std::vector<int32_t> numActive_;
  std::vector<double> left_;          // k x G, TrendknotLowerBound::LeftBounds
  int64_t evaluated_ = 0;             // (response, placement) pairs of this chunk

  // Sizes and borrowed input.
  BestLocationSearchInput in_;
  int32_t n_ = 0, R_ = 0, p_ = 0, G_ = 0, k_ = 0, nc_ = 0;
  bool bDiagonalW_ = true;

  // The responses of the current sweep: rb_ .. rb_ + rc_ - 1; the per-
  // response buffers below hold rc_ columns. primary_: rb_ is 0.
  int32_t rb_ = 0, rc_ = 0;
  bool primary_ = false;

  // Enumeration: lowest follower lo_[g] (0-based), nextStart_[len*(G+1)+g]
  // the smallest h >= g that starts a chain of len knots (-1 when none).
  std::vector<int32_t> lo_;
  std::vector<int32_t> nextStart_;
  std::vector<int64_t> counts_;  // FillCounts: k x G

  // Fixed block: retained columns, their Cholesky factor (fr x fr,
  // row-major), solved cross-products zf (fr x rc) and the base Sf (rc).
  std::vector<int32_t> fixedCols_;
  std::vector<double> Lf_;
  std::vector<double> zf_;
  std::vector<double> Sf_;
  bool bFixedFailed_ = false;
  int32_t fr_ = 0;

  // Per grid point, against the fixed block: row lfG_ (G x fr), reduced
  // diagonal d0_ (G), reduced cross-products Cp_ (G x rc), and the reduced
  // Gram matrix Bp_ (G x G).
  std::vector<double> lfG_;
  std::vector<double> d0_;
  std::vector<double> Cp_;
  std::vector<double> Bp_;

  // Knot levels 0 .. k-1 of the current placement.
  enum : int8_t { kRetained = 0, kDropped = 1, kFailed = 2 };
  std::vector<int32_t> T_;        // grid positions, 0-based
  std::vector<int8_t> status_;    // per level
  std::vector<double> lrow_;      // k x k: row j against level i < j
  std::vector<double> Ljj_;       // diagonal of each level
  std::vector<double> z_;         // (k-1) x rc solved cross-products
  std::vector<double> S_;         // (k-1) x rc partial SSEs after each level
  std::vector<int32_t> retained_; // retained levels of the current prefix, in order

  // Scratch of the leaf and of response 0.
  std::vector<double> acc_;       // rc
  std::vector<double> leafRow_;   // k
  std::vector<double> betaK_;     // k
  std::vector<double> betaF_;     // fr
  std::vector<double> resid_;     // n

  // Response 0's data centred on their weighted means (residuals of
  // ResidualSSE0): Xc (n x nc), xbar (nc), yc (n), ybar.
  std::vector<double> xc_;
  std::vector<double> xMean_;
  std::vector<double> yc_;
  double yMean_ = 0.0;
};
