#pragma once
// TrendknotSearchReference: the trendknot search as TrendknotSearchKernel
// did it before its shared factor plan and wide vectors: kept as the oracle
// that the kernel's results are compared with bit for bit (tests) and as the
// baseline of its speed (bench). Same problem, same results. Every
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
// The responses are swept in chunks of kChunkResponses columns (each chunk
// visits every placement on its own, with the same arithmetic for each
// response as one sweep of all of them, so the results do not depend on the
// chunking). On a thread of a worker pool (KnAssistBoard::Current() set) the
// chunks are shared with the pool's idle threads, each on a kernel of its
// own; otherwise they run one after another on this object.
//
// Ownership: borrows every input matrix for the length of Run; owns its work
// buffers, sized once per Run. Thread safety: one object per thread; inputs
// may be shared read-only.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/KnMatrix.h"
#include "core/OneDimensionArray.h"
#include "engine/regmodel/TrendknotSearchKernel.h"

class TrendknotSearchReference {
 public:
  using Problem = TrendknotSearchKernel::Problem;

  // Responses per chunk of the sweep.
  static constexpr int32_t kChunkResponses = 256;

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

 private:
  // The calling thread's kernel for chunks and solves of other kernels.
  static TrendknotSearchReference& ThreadKernel();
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
  void Adopt(const TrendknotSearchReference& source);
  // The per-coefficient work buffers, sized for p'.
  void SizeFactorBuffers();
  // Visits every placement for the responses [gBegin, gEnd); the first
  // response's own results (best placement, coefficients, profile, count)
  // only when gBegin is 0.
  void Sweep(int32_t gBegin, int32_t gEnd, const Outputs& out);
  void FactorRow(int32_t j);
  void ZRow(int32_t j);
  void SetColumns(const double* tau);
  void EvaluateCandidate(const double* tau, const Outputs& out);
  void EvaluateByInverse(const double* tau, const Outputs& out);
  void KeepFirstResponse(const double* tau, double q1);
  double ExplicitSumSq(const double* beta);
  // The weighted means and centred data of ExplicitSumSq (once per Run).
  void CentreFirstResponse();

  Problem pr_;
  int32_t n_ = 0, C_ = 0, nGrid_ = 0, p_ = 0, G_ = 0, ldY_ = 0;
  int32_t gBegin_ = 0, gCount_ = 0;  // the responses of the current sweep
  bool primary_ = false;              // the sweep holds response 0
  bool diagonalW_ = false;
  const double* x0_ = nullptr;
  const double* x0wx0_ = nullptr;
  const double* x0wy_ = nullptr;
  const double* w_ = nullptr;
  const double* y1_ = nullptr;
  std::vector<int32_t> cols_;    // X0 column of every position
  std::vector<int32_t> idxCur_;  // current placement as integers
  std::vector<double> L_;        // p' x p': multipliers L_jk (k < j)
  std::vector<double> T_;        // p' x p': unscaled entries t_kj (k < j)
  std::vector<double> rinv_;     // 1 / d_j, 0 for a dropped pivot
  std::vector<uint8_t> neg_;     // up to row j a negative pivot was met
  std::vector<double> Z_;        // p' x chunk: z_gj
  std::vector<double> S_;        // p' x chunk: sum_{k <= j} z_gk^2 / d_k
  std::vector<double> prev_;     // K: the placement before
  std::vector<double> lmul_;     // p': the nonzero L_jk of the row being made
  std::vector<const double*> zrow_;  // p': their z rows
  std::vector<double> solved_;   // p': coefficients of ForEachBestBeta
  std::vector<double> u_;        // p': back-substitution work
  std::vector<double> beta_;     // p': coefficients of the first response
  std::vector<double> fitted_;   // n: residual work
  std::vector<double> resid_;    // n
  std::vector<double> x0c_;      // n x C: X0 - 1 xbar', weighted column means xbar
  std::vector<double> xMean_;    // C: xbar
  std::vector<double> y1c_;      // n: y_1 - ybar
  double yMean_ = 0.0;           // ybar, the weighted mean of the first response
  kn::ColumnVector tauV_;        // placement for the enumeration functions
};
