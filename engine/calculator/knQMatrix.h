#pragma once
// knQMatrix: the Q table of Hudson's method. For every number of trendknots
// K and every cut configuration c (numbered from 1 in the order of the
// calculator's IncrementGrid) it holds the continuity constraints of that
// configuration: C (K x (2K + 2)), row i holding 1, x_Ji, -1, -x_Ji in
// columns 2i - 1 .. 2i + 2 (lines i and i + 1 meet at x_Ji), and C S C',
// S the block-diagonal matrix of the segments' (X'WX)^-1.
//
// Storage: a row per K holds exactly the configurations that PrecomputeQ
// produced (64-bit count). C is not stored: it follows from the cut and
// the x values, which the table keeps a copy of. C S C' is tridiagonal
// (rows i and i' share a segment only when |i - i'| <= 1), so a record
// keeps its K cut indices and the 2K - 1 diagonal and sub-diagonal entries:
// for n = 100 and four trendknots, about 2.1 million records in 135 MB.
//
// Errors: GetQ(K, c) with K < 1 raises "Q(K,c) is out of bounds." (empty
// source); a K beyond the rows or a c beyond the configurations of row K
// raises KnVector's range error. Both carry the call-path entry "GetQ()".
//
// A row also lists the placements of the distance rule that no cut
// represents (segments too short for lines of their own); Hudsons fits
// those directly.
//
// Ownership: owns its records. Thread safety: one thread at a time;
// concurrent const use is safe.

#include <cstdint>
#include <vector>

#include "core/KnMatrix.h"

// One record of the table, as GetQ hands it out (a copy).
struct knQ {
  kn::ColumnVector cvCut;  // K cut indices J_i (1-based observation numbers)
  kn::Matrix mC;           // K x (2K + 2)
  kn::Matrix mCSCt;        // K x K
};

class knQMatrix {
 public:
  // One row for K = 0 .. M (row M + 1 never used, kept for the layout).
  explicit knQMatrix(int16_t M);

  // Record (K, c), K and c from 1.
  knQ GetQ(int16_t K, int64_t c) const;

  // ---- filling and the fast path of Hudson's method ------------------------
  struct Row {
    int16_t K = 0;
    int64_t lCount = 0;            // configurations stored
    std::vector<int16_t> viCut;    // K per configuration
    std::vector<double> vdTri;     // 2K - 1 per configuration: diag 1..K, then sub-diagonal 1..K-1
    // Placements no cut represents (knhudson::ShortPlacements): K site
    // codes each, fitted directly.
    std::vector<int16_t> viShort;
  };
  // Empties row K (from 1) and reserves room for n configurations; x is the
  // x column (shifted) the cuts refer to.
  Row& StartRow(int16_t K, int64_t n, const std::vector<double>& x);
  // Row K, range-checked like GetQ.
  const Row& GetRow(int16_t K) const;
  int16_t GetMaxK() const { return static_cast<int16_t>(rows_.size()) - 1; }

 private:
  std::vector<Row> rows_;   // index K - 1
  std::vector<double> x_;   // x_r at [r - 1]
};
