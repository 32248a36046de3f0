/*
 * StartRow empties a row and hands it back for flat records to be appended, and GetQ expands one
 * such record into full matrices. Both reach the row through GetRow, which checks K. The x values
 * are shared by the whole table, so each StartRow call also changes the x entries that GetQ puts
 * into C for rows filled earlier.
 */
#include "engine/calculator/knQMatrix.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnString.h"
#include "core/KnVector.h"

namespace {
constexpr const char* kClass = "knQMatrix";
}  // namespace

knQMatrix::knQMatrix(int16_t M) {
  KnWithCallpath("knQMatrix()", kClass, [&] {
    // M = 3 gives four rows with K = 1..4; a negative M gives an empty table.
    const int32_t rows = M + 1 > 0 ? M + 1 : 0;
    rows_.resize(static_cast<size_t>(rows));
    for (int32_t r = 0; r < rows; ++r) rows_[static_cast<size_t>(r)].K = static_cast<int16_t>(r + 1);
  });
}

knQMatrix::Row& knQMatrix::StartRow(int16_t K, int64_t n, const std::vector<double>& x) {
  Row& row = const_cast<Row&>(GetRow(K));
  x_ = x;
  row.lCount = 0;
  row.viCut.clear();
  row.vdTri.clear();
  row.viShort.clear();
  // Reserving leaves both arrays empty, so lCount must be raised along with the appended records:
  // GetQ checks c against lCount alone.
  row.viCut.reserve(static_cast<size_t>(n) * static_cast<size_t>(K));
  row.vdTri.reserve(static_cast<size_t>(n) * static_cast<size_t>(2 * K - 1));
  return row;
}

const knQMatrix::Row& knQMatrix::GetRow(int16_t K) const {
  return KnWithCallpath("GetQ()", kClass, [&]() -> const Row& {
    if (K < 1) {
      KnString msg("Q(");
      msg << K << ",1) is out of bounds.";
      KnException::Generate(msg.GetCString(), "");
    }
    if (static_cast<size_t>(K - 1) >= rows_.size())
      KnVectorThrowRangeError(static_cast<uint32_t>(K - 1), rows_.size());
    return rows_[static_cast<size_t>(K - 1)];
  });
}

knQ knQMatrix::GetQ(int16_t K, int64_t c) const {
  return KnWithCallpath("GetQ()", kClass, [&]() -> knQ {
    // GetRow would also reject this K, but its message always shows 1 in place of c.
    if (K < 1) {
      KnString msg("Q(");
      msg << K << "," << static_cast<long>(c) << ") is out of bounds.";
      KnException::Generate(msg.GetCString(), "");
    }
    const Row& row = GetRow(K);
    if (c < 1 || c > row.lCount) KnVectorThrowRangeError(static_cast<uint32_t>(c - 1), static_cast<size_t>(row.lCount));
    knQ q;
    q.cvCut.ReSize(K);
    q.mC.ReSize(K, 2 * K + 2);
    q.mCSCt.ReSize(K, K);
    // For K = 2 and c = 3 the cuts start at offset 4 and the C S C' entries at offset 6: two
    // diagonal values, then one sub-diagonal value at tri[2].
    const int16_t* cut = row.viCut.data() + (c - 1) * K;
    const double* tri = row.vdTri.data() + (c - 1) * (2 * K - 1);
    for (int32_t i = 1; i <= K; ++i) {
      const int32_t J = cut[i - 1];
      q.cvCut(i) = J;
      const double xJ = J >= 1 && static_cast<size_t>(J) <= x_.size() ? x_[static_cast<size_t>(J - 1)] : 0.0;
      q.mC(i, 2 * i - 1) = 1.0;
      q.mC(i, 2 * i) = xJ;
      q.mC(i, 2 * i + 1) = -1.0;
      q.mC(i, 2 * i + 2) = -xJ;
      q.mCSCt(i, i) = tri[i - 1];
      if (i < K) {
        q.mCSCt(i + 1, i) = tri[K + i - 1];
        q.mCSCt(i, i + 1) = tri[K + i - 1];
      }
    }
    return q;
  });
}
