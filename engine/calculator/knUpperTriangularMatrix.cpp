/*
 * Ranges are stored in rows that shrink by one record as the start index grows, and lookups turn
 * (i, j) into a row and an offset. Both GetPartition overloads go through the checked Find, while
 * HoldsRanges is the one-time test that must succeed before At is used unchecked.
 */
#include "engine/calculator/knUpperTriangularMatrix.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnString.h"

namespace {
constexpr const char* kClass = "knUpperTriangularMatrix";
}  // namespace

knUpperTriangularMatrix::knUpperTriangularMatrix(int32_t R, int32_t C) {
  KnWithCallpath("knUpperTriangularMatrix()", kClass, [&] {
    for (int32_t r = 0; r < R - 1; ++r) {
      // Built with (4, 4), the three rows hold 4, 3 and 2 records, so range (2, 4) is record 1 of
      // row 1.
      const int32_t size = C - r > 0 ? C - r : 0;
      rows_.AddElement(KnVector<knPartition>(static_cast<uint32_t>(size), 0, knPartition()));
    }
  });
}

const knPartition& knUpperTriangularMatrix::Find(int32_t i, int32_t j) const {
  return KnWithCallpath("GetPartition()", kClass, [&]() -> const knPartition& {
    const int32_t rows = GetNumRows();
    const int32_t rowZero = rows > 0 ? static_cast<int32_t>(rows_[0].GetNumElements()) : 0;
    // This must precede the unsigned casts below, where i = 0 or j = i would wrap round.
    if (i < 1 || i > rows + 1 || j <= i || j > rowZero + 1) {
      KnString msg("Partition(");
      msg << i << "," << j << ") is out of bounds.";
      KnException::Generate(msg.GetCString(), "");
    }
    return rows_[static_cast<uint32_t>(i - 1)][static_cast<uint32_t>(j - i - 1)];
  });
}

bool knUpperTriangularMatrix::HoldsRanges(int32_t n) const {
  // The row count is tested first so that the loop never indexes past the last row; n below 2
  // needs no ranges and yields true.
  if (n >= 2 && GetNumRows() < n - 1) return false;
  for (int32_t i = 1; i <= n - 1; ++i)
    if (static_cast<int32_t>(rows_[static_cast<uint32_t>(i - 1)].GetNumElements()) < n - i) return false;
  return true;
}

knPartition& knUpperTriangularMatrix::GetPartition(int32_t i, int32_t j) {
  return const_cast<knPartition&>(Find(i, j));
}

const knPartition& knUpperTriangularMatrix::GetPartition(int32_t i, int32_t j) const { return Find(i, j); }
