#pragma once
// Helpers shared by the partition-table and Hudson's-method files of the
// calculator: the cut rule and its odometer on plain arrays, the segment
// records of a configuration, and a 2 x 2 quadratic form.

#include <Eigen/Core>
#include <cstdint>

#include "engine/calculator/knUpperTriangularMatrix.h"

class knSession;

namespace knhudson {

// Room of the nine-digit join-type enumeration.
constexpr int32_t kMaxK = 9;

struct CutRule {
  int32_t n = 0;      // observations
  int32_t first = 0;  // NV_MIN_OBS_END + 1
  int32_t step = 0;   // NV_MIN_OBS_BETWEEN + 2
};

CutRule CutRuleOf(const knSession& s, int32_t n);
void FirstCut(const CutRule& r, int32_t K, int32_t* J);
bool NextCut(const CutRule& r, int32_t K, int32_t* J);

// seg[s] = the record of segment s + 1 of cut J: observations a .. b with
// a = J_s + 1 (1 for the first), b = J_(s+1) (n for the last).
inline void Segments(const knUpperTriangularMatrix& table, int32_t n, int32_t K, const int32_t* J,
                     const knPartition** seg) {
  int32_t a = 1;
  for (int32_t s = 0; s <= K; ++s) {
    const int32_t b = s < K ? J[s] : n;
    seg[s] = &table.GetPartition(a, b);
    a = b + 1;
  }
}

// (u1, u2) A (v1, v2)'.
inline double QuadForm(const Eigen::Matrix2d& A, double u1, double u2, double v1, double v2) {
  return u1 * (A(0, 0) * v1 + A(0, 1) * v2) + u2 * (A(1, 0) * v1 + A(1, 1) * v2);
}

}  // namespace knhudson

namespace knhudson {

// The constrained adjustment of one join-type combination on plain arrays
// (the fast form of knCalculator::AdjustBetas, which is its reference).
// K trendknots; seg the K + 1 segment records; tri the Q record's
// tridiagonal C S C' (diagonal, then sub-diagonal); xStar the join
// locations; t the join types (1 free, 2 at x_Ji, 3 at x_(Ji+1)); theta the
// 2K + 2 stacked segment lines (intercept, slope per segment).
// Writes thetaOut = theta - S Cr' D^-1 Cr theta (theta itself when the rise
// is 0) and returns the rise Cr theta' D^-1 Cr theta.
double AdjustFast(int32_t K, const knPartition* const* seg, const double* tri, const double* xStar,
                  const int32_t* t, const double* theta, double* thetaOut);

}  // namespace knhudson
