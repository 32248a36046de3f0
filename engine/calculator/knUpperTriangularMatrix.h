#pragma once
// knUpperTriangularMatrix: the partition table of Hudson's method. For every
// range (i, j), 1 <= i < j, of a cohort's ordered observations it holds the
// weighted straight-line fit of that range (knPartition), so that a cut
// configuration costs only look-ups.
//
// Layout: built with (R, C) it has R - 1 rows, row r (0-based) holding C - r
// records; range (i, j) is record j - i - 1 of row i - 1, so row i - 1 serves
// j = i + 1 .. C + 1. The fitter builds it with (n, n), leaving the last
// record of every row unused.
//
// Errors: GetPartition(i, j) with i < 1, i > rows + 1, j <= i or
// j > (size of row 0) + 1 raises "Partition(i,j) is out of bounds." (empty
// source); any other position outside the table raises KnVector's range
// error. Both carry the call-path entry "GetPartition()".
//
// Ownership: owns its records; holds no reference to the calculator.
// Thread safety: one thread at a time; concurrent const use is safe.

#include <Eigen/Core>
#include <cstdint>
#include <vector>

#include "core/KnVector.h"

// One range's line: y = mBeta(0) + mBeta(1) x, fitted by weighted least
// squares on the shifted x scale.
struct knPartition {
  Eigen::Matrix<double, 1, 1> mSSE = Eigen::Matrix<double, 1, 1>::Zero();  // sum_r w_r e_r^2
  Eigen::Vector2d mBeta = Eigen::Vector2d::Zero();                         // intercept, slope
  Eigen::Matrix2d mInvXWX = Eigen::Matrix2d::Zero();                       // (X'WX)^-1 of the range
};

class knUpperTriangularMatrix {
 public:
  knUpperTriangularMatrix(int32_t R, int32_t C);

  knPartition& GetPartition(int32_t i, int32_t j);
  const knPartition& GetPartition(int32_t i, int32_t j) const;

  int32_t GetNumRows() const { return static_cast<int32_t>(rows_.GetNumElements()); }

  // Whether the table holds every range (i, j), 1 <= i < j <= n.
  bool HoldsRanges(int32_t n) const;
  // Range (i, j) without checks or call path, for hot loops over ranges
  // that HoldsRanges vouches for.
  const knPartition& At(int32_t i, int32_t j) const {
    return *((rows_.begin() + (i - 1))->begin() + (j - i - 1));
  }

  // The responses the lines were fitted to (one per observation, in order;
  // empty until the calculator fills the table). Hudson's method fits the
  // placements no cut represents from them.
  std::vector<double> vdY;

 private:
  const knPartition& Find(int32_t i, int32_t j) const;

  KnVector<KnVector<knPartition>> rows_;
};
