#pragma once
// TrendknotSearchKernel: the inner loop of the trendknot search. Every
// admissible placement t_1 < ... < t_K of K trendknots on the grid (in the
// order of getFirstTauIndices / getNextTauIndices: lexicographic, the last
// trendknot moving fastest) is fitted by generalised least squares from the
// prepared cross-products of the full design, for all response vectors at
// once.
//
// Candidate columns, in this order (positions 0..p'-1): the p0 base columns;
// the hinge columns p0 + t_k; with a jump the jump column; with the cubic
// spline the square block at 1, 1 + t_1, ..., 1 + t_K, then the same of the
// cube block (layout of BaseKNRegModel_FittingData).
//
// Method. X'WX of a candidate is factorised as L D L' one row per column
// (square-root-free Cholesky without pivoting, a pivot dropped when
// 1e-8 a_ii > |s| or a_ii = 0: the factors of invertSymmetricMatrix, with its
// sums in its order). Consecutive placements share their leading columns, so
// only the rows from the first changed trendknot on are refactorised. With
// r_g = X'W y_g and z_g = L^-1 r_g (shared rows kept as well),
//   b_g' r_g = sum_j z_gj^2 / d_j     (dropped pivots left out),
// so each response costs O(p') per placement:
//   Q_g = y_g'W y_g - sum_j z_gj^2 / d_j.
// The first response also gets b_1 = L^-T D^+ z_1 and its SSE from explicit
// residuals, e'We with e = y_1 - X b_1 (formed on the data centred on their
// weighted means, see ExplicitSumSq). A placement whose factorisation
// meets a negative reduced pivot (X'WX numerically not non-negative
// definite) is evaluated with what invertSymmetricMatrix leaves for it (its
// partial factors) times X'WY; this is the only path that allocates.
//
// Plan. The factors depend on the placements only: Run computes them once
// per model, on the calling thread, as a plan of plain arrays (per placement
// the rows that change, each with its X0 column, its multipliers L_jk and
// 1 / d_j; the placement; with an indefinite X'WX the matrix that
// invertSymmetricMatrix leaves and the columns), in blocks of at most
// kPlanSteps placements. Every block is then swept by a task for response 0
// (its coefficients, explicit SSE, profile and count, from the plan's
// factors) and by one task per chunk of kChunkResponses further responses.
// A chunk keeps its z and S rows between placements and blocks, and does
// the last row and the comparison with each response's best in one pass
// (z and S of the last row are not stored). Placements that change only the
// last row follow one another in runs (the last trendknot moving): a run is
// swept a block of responses at a time, their earlier z rows, S, y'Wy and
// best SSEs held in registers while each placement of the run is evaluated.
// The arithmetic of a response, and the order in which it meets the
// placements, are the same whatever the chunking, the blocks, the runs, the
// thread or the vector path.
//
// Vector paths: the chunk sweep is compiled for SSE2, AVX2 and AVX-512
// (without fused multiply-adds) and chosen at run time from the machine's
// features (Problem::path; a path the machine lacks falls back to the best
// one it has). Lane-wise IEEE operations only, so every path gives the same
// bits.
//
// Threads: on a thread of a worker pool (KnAssistBoard::Current() set) the
// tasks of a block are shared with the pool's idle threads (unless the
// search is small: Problem::shareCells); they read the plan and write
// disjoint responses. Otherwise they run one after another.
//
// Pruning (Problem::bound given, K >= 2): the responses 1..G-1, whose
// minimum alone is kept, skip the placements that cannot beat it. Every
// placement of a prefix t_1..t_j (j < K) is bounded below by
//   L + tail(t_j, K - j + 1),
// L = seg(0, t_1) + seg(t_1, t_2) + ... + seg(t_{j-1}, t_j) (the bound's
// tables of the response) or, with moments, the larger of that and the SSE
// of the continuous fit of the observations left of t_j with t_1..t_{j-1}.
// A chunk skips the prefix's subtree for a response when that bound, less
// the margin of TrendknotLowerBound::Exceeds, exceeds the response's best
// SSE so far (or its SSE at Problem::startIdx or at the start placement its
// bound gives: thresholds only); it sweeps the span of the responses that
// remain, or those alone (gathered) when few do, and jumps over a subtree
// none needs. The responses are swept in the order of their start
// placements (so that those a prefix can help lie together) and their
// results put back in their own order. A response that the bound keeps
// sees its placements in the same order and with the same arithmetic as
// the exhaustive sweep, so its smallest SSE and first best placement are
// the exhaustive ones; response 0 is never pruned.
//
// With Problem::exact (TrendknotExactBound, which keeps the joins) in
// place of the tables, each response gets its backward programme, cut just
// above its first threshold, when its chunk starts; a prefix's bound is
// then the least SSE of its completions, Bound of its prefix quadratic
// (one ExtendByWindow per trendknot of the prefix, kept per level), and the
// rest is as above. A search of fewer than prunePlacementsPerCell K nGrid^2
// placements is swept whole: the programmes would cost more than the
// sweep they save.
//
// Ownership: borrows every input matrix for the length of Run; owns its work
// buffers, sized once per Run; the plan and chunk buffers are the calling
// thread's, lent to the object for the length of Run and kept for the
// thread's next Run. Thread safety: one object per thread; inputs may be
// shared read-only.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/KnMatrix.h"
#include "core/OneDimensionArray.h"
#include "engine/regmodel/TrendknotExactBound.h"
#include "engine/regmodel/TrendknotLowerBound.h"

class KnAssistBoard;

class TrendknotSearchKernel {
 public:
  // Placements per block of the plan.
  static constexpr int32_t kPlanSteps = 1 << 15;
  // A search of fewer placements x responses runs on its own thread: waking
  // the pool's threads would cost more than its sweep.
  static constexpr double kShareCells = 5e5;
  // The exact bound's programmes cost about K nGrid^2 envelope steps per
  // response: a search of fewer placements than this times that is swept
  // whole.
  static constexpr double kPrunePlacementsPerCell = 80.0;
  // Placements per piece (at least) of the shared parts of a block's work
  // that are not per response: the factorisation of the plan, and the
  // sweep of response 0 when it is the only one.
  static constexpr int32_t kPieceSteps = 1024;

  // The instructions of the response sweep.
  enum class VectorPath : int8_t { Best, Sse2, Avx2, Avx512 };
  // Whether this machine runs path (Best and Sse2 always).
  static bool Available(VectorPath path);
  // The widest path of this machine.
  static VectorPath BestAvailable();

  // Fills the bound's tables of response g (seg: SegCells(nGrid) values at
  // SegIndex(a, b), 0 <= a < b <= nGrid, the observations between
  // trendknots at grid points a and b, a = 0 none before; tail: nGrid x K
  // values at TailIndex(t, m), the observations right of t with m - 1 more
  // trendknots) and start with an admissible placement of the response
  // worth trying first (start[0] = 0: none), and returns the absolute error
  // the tables may carry. With moments (not null: Problem::boundMoments) it
  // also fills, for each grid point c = 1..nGrid at (c - 1) (C + 1), the
  // sums over the observations left of c (x <= grid_c) of w x_col y for
  // the C columns of X0 and then of w y^2: the continuous fit of a prefix
  // bounds the observations left of its last trendknot more tightly. Called
  // from several threads at once.
  using BoundTables = std::function<double(int32_t g, double* seg, double* tail, int32_t* start, double* moments)>;
  static int64_t SegCells(int32_t nGrid) { return static_cast<int64_t>(nGrid) * (nGrid + 1) / 2; }
  static int64_t SegIndex(int32_t a, int32_t b) { return static_cast<int64_t>(b) * (b - 1) / 2 + a; }
  static int64_t TailIndex(int32_t t, int32_t m, int32_t K) { return static_cast<int64_t>(t - 1) * K + (m - 1); }
  // The tables of TrendknotLowerBound for a search of one group's line
  // (lMBETA 2, no jump, no spline, a diagonal W, x and grid ascending);
  // response g is y[g * gStride + i * stride], i = 0..n-1. Tables() is null
  // when the design has no bound.
  class LineBound {
   public:
    LineBound(const kn::Matrix& mX0, int32_t lMBETA, const kn::Matrix& mW, const kn::ColumnVector& cvGrid,
              const kn::ColumnVector& cvGridIndex, int32_t K, bool jump, bool spline, const double* y,
              int64_t gStride, int64_t stride);
    const BoundTables* Tables() const { return ok_ ? &tables_ : nullptr; }
    LineBound(const LineBound&) = delete;
    LineBound& operator=(const LineBound&) = delete;

    // The bound fills moments (x ascending: the observations left of a grid
    // point come first).
    bool Moments() const { return ok_ && moments_; }

    // The exact bound of the same design (null when the design has none),
    // the programme of response g with the cut, and the placement at the
    // relaxed bound's optimum (start[0] = 0: none). Called from several
    // threads at once.
    const TrendknotExactBound* Exact() const { return exactOk_ ? &exact_ : nullptr; }
    bool FillExact(int32_t g, TrendknotExactBound::Response& out, double cut) const;
    void StartOf(int32_t g, int32_t* start) const;

   private:
    // The relaxed bound of response g on the calling thread's object.
    const TrendknotLowerBound& Relaxed(int32_t g) const;

    bool ok_ = false, moments_ = false, exactOk_ = false;
    TrendknotLowerBound::Design design_;
    TrendknotExactBound exact_;
    const double* y_ = nullptr;
    int64_t gStride_ = 0, stride_ = 0;
    uint64_t key_ = 0;
    const kn::Matrix* x0_ = nullptr;
    std::vector<int32_t> left_;  // observations left of grid point c, at c - 1
    int32_t K_ = 0, nGrid_ = 0, n_ = 0;
    std::vector<double> x_, w_, grid_;
    std::vector<int32_t> next_;
    BoundTables tables_;
  };

  struct Problem {
    int32_t K = 0;            // trendknots (>= 0, <= grid size)
    int32_t lMBETA = 0;       // base columns p0
    bool bJump = false;       // the jump column follows the hinges
    bool bSpline = false;     // square and cube columns follow
    bool bResampling = false; // keep each response's best placement
    const kn::ColumnVector* cvGridIndex = nullptr;  // next-index table (nGrid)
    const kn::Matrix* mX0 = nullptr;                // n x C full design
    const kn::Matrix* mX0WX0 = nullptr;             // C x C
    const kn::Matrix* mX0WY = nullptr;              // C x (>= G)
    const kn::Matrix* mW = nullptr;                 // n x n
    const kn::ColumnVector* cvY1 = nullptr;         // first response (n)
    const OneDimensionArray<double>* capdYWY = nullptr;  // y'Wy (>= G)
    int32_t G = 0;                                  // response vectors
    VectorPath path = VectorPath::Best;             // the sweep's instructions
    int32_t planSteps = kPlanSteps;                 // placements per block of the plan (>= 1)
    double shareCells = kShareCells;                // placements x responses of the first block
                                                    // below which nothing is shared
    int32_t pieceSteps = kPieceSteps;               // placements per shared piece (>= 1)
    bool bPrune = true;                             // prune responses 1..G-1 when bound is given
    const BoundTables* bound = nullptr;             // lower bounds (none: the exhaustive sweep)
    const int32_t* startIdx = nullptr;              // an admissible placement (K grid indices): each
                                                    // pruned response's first threshold
    bool boundMoments = false;                      // the bound fills moments (diagonal W only)
    const LineBound* exact = nullptr;               // the exact bound (in place of bound)
    double prunePlacementsPerCell = kPrunePlacementsPerCell;  // with exact: fewer placements than
                                                    // this times K nGrid^2 are swept whole
  };

  // Responses per chunk of the sweep (response 0 has a task of its own);
  // with idle threads on the board, chunks as long as a whole number of
  // rounds of those threads needs.
  static constexpr int32_t kChunkResponses = 256;
  // The smallest chunk of a shared sweep.
  static constexpr int32_t kMinChunkResponses = 64;


  // The plan's records (see Plan above), read by the sweep of every path.
  struct PlanStep {
    int32_t firstRow = 0;  // rows firstRow..p'-1 are refactorised
    int32_t rowBegin = 0;  // index of row firstRow in the plan's rows
    int32_t tauBegin = 0;  // index of the placement (K values) in the plan's placements
    int32_t inverse = -1;  // indefinite X'WX: index of its inverse and columns; -1 otherwise
  };
  struct PlanRow {
    int32_t col = 0;      // X0 column (row of X0'WY)
    int32_t lBegin = 0;   // index of L_j0 .. L_j,j-1 in the plan's multipliers
    double rinv = 0.0;    // 1 / d_j, 0 for a dropped pivot
    int32_t zeros = 0;    // multipliers that are 0 (skipped by the sweep)
  };

  // Visits every admissible placement. Inconsistent sizes (or no response)
  // raise the matrix size error (KnException, source "KnMatrix").
  void Run(const Problem& problem);

  int32_t NumCoefficients() const { return p_; }
  // 0-based X0 columns of the placement idx (K 1-based grid indices).
  void ColumnsOf(const int32_t* idx, int32_t* cols) const;
  // Coefficients of response g (0-based) at the placement idx, by the same
  // factorisation; beta receives p' values.
  void SolveResponse(int32_t g, const int32_t* idx, double* beta);

  // After a resampling Run: fn(g, beta) for the responses g in [gBegin,
  // gEnd), beta the coefficients at the response's best placement (response
  // 0: bestBeta; the others as SolveResponse gives them). Calls for
  // disjoint ranges may run at once on different threads: each solves on a
  // kernel of its thread's own.
  void ForEachBestBeta(int32_t gBegin, int32_t gEnd, const std::function<void(int32_t, const double*)>& fn) const;

  // Results of Run.
  bool bFound = false;           // at least one admissible placement
  int64_t lCandidates = 0;       // placements visited
  bool bImproved = false;        // the first response's SSE beat +infinity
  double dBestSumSq = 0.0;       // smallest SSE of the first response
  std::vector<int32_t> bestIdx;  // its placement (K grid indices, 1-based; 1..K before any)
  std::vector<double> bestBeta;  // its coefficients (p')
  std::vector<double> sumSq;     // per response its smallest SSE (+infinity before any)
  std::vector<uint8_t> improvedG;       // per response: its SSE beat +infinity
  std::vector<double> profile;          // nGrid x K row-major; 1e50 where never set
  std::vector<int32_t> bestIdxPerResponse;  // resampling: G x K placements
  int64_t lPairs = 0;            // (response, placement) pairs swept for responses 1..G-1
  bool bPruned = false;          // the run pruned

 private:
  struct Storage;
  // The calling thread's kernel for chunks and solves of other kernels.
  static TrendknotSearchKernel& ThreadKernel();
  // Per-response results written by a sweep (indexed by global response).
  struct Outputs {
    double* sumSq = nullptr;
    uint8_t* improved = nullptr;
    int32_t* bestIdx = nullptr;  // resampling only
  };
  // Checks the sizes, takes the input pointers and sets every result to its
  // value before any placement.
  void Prepare(const Problem& problem);
  // Takes the inputs of a prepared kernel (for a chunk run on another
  // thread); the results stay those of the source.
  void Adopt(const TrendknotSearchKernel& source);
  // The per-coefficient work buffers, sized for p'.
  void SizeFactorBuffers();
  // Lists the next block of placements and their changed rows (false when
  // none is left); FactorBlock then gives the rows their factors.
  bool PlanBlock();
  void FactorBlock(KnAssistBoard* board);
  // What invertSymmetricMatrix writes for the X0'WX0 block of the columns
  // cols_ (the placement of an indefinite X'WX).
  kn::SymmetricMatrix InverseOfColumns() const;
  void FactorSteps(PlanStep* steps, PlanRow* rows, double* planL, const int32_t* planTau, int32_t begin,
                   int32_t end);
  // Response 0's best so far and its profile, written by a sweep of it.
  struct FirstBest {
    double sumSq;
    bool improved;
    int32_t* idx;     // K
    double* beta;     // p'
    double* profile;  // nGrid x K
  };
  // Response 0 over the planned block (shared on board when given).
  void SweepFirstResponse(KnAssistBoard* board);
  void SweepFirstSteps(const TrendknotSearchKernel& src, size_t begin, size_t end, FirstBest& keep, bool rebuild);
  // Adopt, and the centred data of ExplicitSumSq.
  void AdoptForFirstResponse(const TrendknotSearchKernel& source);
  // Chunk c of the further responses over the planned block.
  void SweepChunk(int32_t c, const Outputs& out);
  // The bound's tables and the thresholds of chunk c's responses.
  void PrepareChunkBounds(int32_t c);
  // Sizes the pruning's state for the chunks of the Run (prune_ when it
  // applies); the start placement's factors when it is admissible.
  void SetUpPruning();
  bool Admissible(const int32_t* t) const;
  double NumPlacements() const;
  void OrderResponses(KnAssistBoard* board);
  void RestoreOrder();
  // y'Wy - sum z^2 / d of response g with the factors of the columns cols.
  double SumSqAt(const double* L, const double* rinv, const int32_t* cols, int32_t g) const;
  void FactorRow(int32_t j);
  void SetColumns(const double* tau);
  void KeepFirstResponse(const int32_t* tau, double q1, FirstBest& keep) const;
  double ExplicitSumSq(const int32_t* cols, const double* beta);
  // The weighted means and centred data of ExplicitSumSq (once per Run).
  void CentreFirstResponse();

  Problem pr_;
  int32_t n_ = 0, C_ = 0, nGrid_ = 0, p_ = 0, G_ = 0, ldY_ = 0;
  bool diagonalW_ = false;
  VectorPath path_ = VectorPath::Sse2;
  const double* x0_ = nullptr;
  const double* x0wx0_ = nullptr;
  const double* x0wy_ = nullptr;
  const double* yWy_ = nullptr;  // y'Wy of the responses in the sweep's order
  const double* w_ = nullptr;
  const double* y1_ = nullptr;
  std::vector<int32_t> cols_;    // X0 column of every position
  std::vector<int32_t> idxCur_;  // current placement as integers
  std::vector<double> L_;        // p' x p': multipliers L_jk (k < j)
  std::vector<double> T_;        // p' x p': unscaled entries t_kj (k < j)
  std::vector<double> rinv_;     // 1 / d_j, 0 for a dropped pivot
  std::vector<uint8_t> neg_;     // up to row j a negative pivot was met
  std::vector<double> prev_;     // K: the placement before
  // The plan of the current block.
  bool planStarted_ = false, planDone_ = false;
  size_t nSteps_ = 0, nRows_ = 0, nL_ = 0;  // used part of steps_, rows_, planL_
  std::vector<PlanStep> steps_;
  std::vector<PlanRow> rows_;
  // Doubles left uninitialised (every cell is written before it is read),
  // so that their pages are first touched by the threads that write them;
  // grown without keeping the contents.
  struct RawDoubles {
    std::unique_ptr<double[]> p;
    size_t n = 0;
    void Reserve(size_t m) {
      if (m > n) {
        p.reset(new double[m]);
        n = m;
      }
    }
    double* data() const { return p.get(); }
    void swap(RawDoubles& o) {
      p.swap(o.p);
      std::swap(n, o.n);
    }
  };
  RawDoubles planL_;                // multipliers
  std::vector<int32_t> planTau_;    // placements
  std::vector<double> planGinv_;    // p' x p' per indefinite placement
  std::vector<int32_t> planCols_;   // p' per indefinite placement
  // Chunk state kept across blocks: the z and S rows of the chunk of
  // responses [b, e) at (b - 1) p' (p' x (e - b) each).
  int32_t chunks_ = 0;
  std::vector<int32_t> chunkBegin_;  // first response of each chunk, then G
  RawDoubles chunkZ_, chunkS_;
  // Response 0: the factors of the current placement, its z and columns;
  // whether they are those of the last step of the block before.
  bool firstCarried_ = true;
  std::vector<double> firstL_;      // p' x p'
  std::vector<double> firstRinv_;   // p'
  std::vector<double> firstZ_;      // p'
  std::vector<int32_t> firstCols_;  // p'
  std::vector<double> solved_;   // p': coefficients of ForEachBestBeta
  std::vector<double> u_;        // p': back-substitution work
  std::vector<double> beta_;     // p': coefficients of the first response
  std::vector<double> fitted_;   // n: residual work
  std::vector<double> resid_;    // n
  std::vector<double> x0c_;      // n x C: X0 - 1 xbar', weighted column means xbar
  std::vector<double> xMean_;    // C: xbar
  std::vector<double> y1c_;      // n: y_1 - ybar
  double yMean_ = 0.0;           // ybar, the weighted mean of the first response
  // Pruning: the bound's tables of every further response (by response,
  // at (g - 1) x pruneCells_); per position of the sweep's order (chunk c's
  // at (begin_c - 1) x (K - 1)) the prefix sums and active masks [level
  // 1..K-1][position], and its threshold, the tables' error and whether it
  // can improve at all; per chunk the level whose subtree it skips (-1
  // none: the steps with firstRow above it are skipped), its swept span
  // [lo, hi), its pairs.
  bool prune_ = false;
  int64_t pruneCells_ = 0;
  RawDoubles pruneTab_, prunePref_;
  std::vector<uint8_t> pruneActive_, pruneLive_;
  std::vector<double> pruneInc_, pruneAbs_, pruneErr_;
  std::vector<int32_t> pruneStart_;          // G x K, by response
  std::vector<const double*> pruneTabOf_;    // tables of the response at each position
  // The moments of the continuous prefixes: X0'WX0 over the observations
  // left of each grid point (nGrid x C x C), and the responses' moments
  // (by response, at (g - 1) nGrid (C + 1)).
  bool useMoments_ = false;
  std::vector<double> cutA_;
  RawDoubles pruneMom_;
  std::vector<const double*> pruneMomOf_;
  std::vector<int32_t> perm_;                // position -> response
  std::vector<double> permXwy_, permYwy_;    // X0'WY and y'Wy in the positions' order
  std::vector<int32_t> chunkSkip_, chunkLo_, chunkHi_;
  std::vector<uint8_t> chunkReady_;
  std::vector<int64_t> chunkPairs_;
  // The exact bound: each position's programme (without its pair table)
  // and its prefix quadratics [level 1..K-1][position] (chunk c's at
  // (begin_c - 1) x (K - 1)).
  bool exact_ = false;
  std::vector<TrendknotExactBound::Response> exactResp_;
  std::vector<TrendknotExactBound::Quad> pruneQuad_;
  bool startValid_ = false;
  std::vector<double> startL_, startRinv_;
  std::vector<int32_t> startCols_;
  kn::ColumnVector tauV_;        // placement for the enumeration functions
};
