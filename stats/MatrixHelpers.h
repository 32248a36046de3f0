#pragma once
// Matrix helpers of the model code: a generalised inverse of symmetric
// non-negative definite matrices that tolerates linearly dependent rows,
// stacking and splitting of per-group vectors, picking and reordering rows
// and columns by index lists, counts, element-wise operations and the
// identity matrix.
//
// kn:: matrices and vectors are addressed from 1, the owned arrays from 0;
// index lists hold positions counted from 1 and may repeat positions.
// Results are new objects owned by the caller.
//
// Failures: an invalid position raises the matrix index error (KnException)
// or the owned array's index text; a standard exception is written to standard output as
// "Standard exception: <text>" and thrown on.
// Thread safety: no state; threads may call these on their own matrices.

#include <cstdint>

#include "core/OneDimensionArray.h"

namespace kn {
class Matrix;
class ColumnVector;
class SymmetricMatrix;
}  // namespace kn

// Generalised inverse of a symmetric matrix by a square-root-free Cholesky
// (LDL') factorisation without pivoting. A pivot is negligible when
// 1e-8 * A(i,i) > |s| or A(i,i) == 0 (s the reduced pivot); its row and column
// of the result are zero, so that A * G * A = A for dependent rows. *pivots
// receives the number of accepted pivots (the rank found). Returns false when
// a reduced pivot is negative (A is not non-negative definite); the output
// then holds the partial factors (multipliers and reciprocal pivots of the
// accepted rows in its lower triangle), no inverse.
bool invertSymmetricMatrix(const kn::SymmetricMatrix& A, kn::SymmetricMatrix& out, int16_t* pivots);
bool invertSymmetricMatrixOfSize(int16_t n, const kn::SymmetricMatrix& A, kn::SymmetricMatrix& out,
                                 int16_t* pivots);

// n x n identity (n <= 0: an empty matrix).
kn::Matrix getIdentityMatrix(int32_t n);

// The vectors stacked in array order (an empty array gives an empty vector).
kn::ColumnVector concatenateCVs(const OneDimensionArray<kn::ColumnVector>& parts);
// The same into `out`, which is emptied first.
void concatenateCVsInto(kn::ColumnVector& out, const OneDimensionArray<kn::ColumnVector>& parts);

// k pieces of m = n / k entries each (integer division); entries after k*m
// are not used. k < 1 gives an empty array.
OneDimensionArray<kn::ColumnVector> splitVectorEqually(const kn::ColumnVector& x, int32_t k);
// out gets one vector per template vector; vector i takes the next
// template[i].Nrows() entries of the stacked vector.
void splitVectorBySizes(OneDimensionArray<kn::ColumnVector>& out,
                        const OneDimensionArray<kn::ColumnVector>& templ, const kn::ColumnVector& stacked);

// x(i) - y(i) for the n entries of x; y needs at least n entries.
kn::ColumnVector subtractCVs(const kn::ColumnVector& x, const kn::ColumnVector& y);
// pow(x(i), exponent) for every entry.
kn::ColumnVector powerCV(const kn::ColumnVector& x, double exponent);

// Entry (i, j) = M(rows[i-1], cols[j-1]).
kn::Matrix getSubMatrixByIndices(const OneDimensionArray<int32_t>& rows, const OneDimensionArray<int32_t>& cols,
                                 const kn::Matrix& M);
// With idx the groups' lists joined in order: entry (r, c) = M(idx(r), idx(c)).
kn::Matrix reorderMatrixByGroups(const OneDimensionArray<OneDimensionArray<int32_t> >& groups,
                                 const kn::Matrix& M);

// Sum of the sizes of the inner arrays.
int32_t getTotalNumberOfIndices(const OneDimensionArray<OneDimensionArray<int32_t> >& groups);
// Sum of the row counts of the vectors.
int32_t getTotalNrows(const OneDimensionArray<kn::ColumnVector>& parts);
