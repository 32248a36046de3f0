/*
 * Implements dense matrices, vectors and a packed symmetric matrix on top of Eigen, with row and
 * column numbers that start at 1. Operations check sizes first and raise a KnException through the
 * helpers below, since Eigen's own size checks are assertions that a release build may drop.
 * Results are new matrices with their own storage, so operands stay unchanged. The symmetric type
 * stores one triangle and is expanded with ToMatrix before a factorization.
 */
#include "core/KnMatrix.h"

#include <Eigen/Cholesky>
#include <Eigen/LU>
#include <cmath>

#include "core/KnException.h"

namespace kn {

namespace {
constexpr const char* kSource = "KnMatrix";

void CheckSize(const char* operation, int64_t rows, int64_t cols) {
  if (rows < 0 || cols < 0)
    KnException::Generatef("%s: a matrix cannot have %lld rows and %lld columns.", kSource, operation,
                           static_cast<long long>(rows), static_cast<long long>(cols));
}

void CheckSquare(const char* operation, const Matrix& m) {
  if (m.Nrows() != m.Ncols())
    KnException::Generatef("%s: the %d x %d matrix is not square.", kSource, operation,
                           static_cast<int>(m.Nrows()), static_cast<int>(m.Ncols()));
}
}  // namespace

// The arguments are 64 bits wide so that a computed corner beyond the 32-bit range is still
// reported correctly.
void ThrowMatrixIndexError(const char* operation, int64_t row, int64_t col, int64_t rows,
                           int64_t cols) {
  KnException::Generatef("%s: index (%lld, %lld) is outside the %lld x %lld matrix.", kSource, operation,
                         static_cast<long long>(row), static_cast<long long>(col),
                         static_cast<long long>(rows), static_cast<long long>(cols));
}

void ThrowMatrixSizeError(const char* operation, int64_t rows1, int64_t cols1, int64_t rows2,
                          int64_t cols2) {
  KnException::Generatef("%s: a %lld x %lld and a %lld x %lld matrix do not conform.", kSource, operation,
                         static_cast<long long>(rows1), static_cast<long long>(cols1),
                         static_cast<long long>(rows2), static_cast<long long>(cols2));
}

Matrix::Matrix(int32_t rows, int32_t cols) {
  CheckSize("Matrix", rows, cols);
  m_.setZero(rows, cols);
}

// The old contents are lost even when the size stays the same: every element becomes 0.
void Matrix::ReSize(int32_t rows, int32_t cols) {
  CheckSize("ReSize", rows, cols);
  m_.setZero(rows, cols);
}

// Both ends are inclusive, and a count of 0 is allowed: on a 3 x 3 matrix, rows 4 to 3 with
// columns 1 to 3 give a 0 x 3 result. The counts are computed in 64 bits so that extreme indexes
// cannot overflow.
Matrix Matrix::SubMatrix(int32_t firstRow, int32_t lastRow, int32_t firstCol, int32_t lastCol) const {
  const int64_t nr = static_cast<int64_t>(lastRow) - firstRow + 1;
  const int64_t nc = static_cast<int64_t>(lastCol) - firstCol + 1;
  if (nr < 0 || nc < 0 || firstRow < 1 || firstCol < 1 || lastRow > m_.rows() || lastCol > m_.cols()) {
    // Name the corner that lies outside.
    const bool firstOutside = firstRow < 1 || firstCol < 1 || firstRow > m_.rows() + 1 ||
                              firstCol > m_.cols() + 1 || nr < 0 || nc < 0;
    // On a 3 x 3 matrix, rows 2 to 5 with columns 1 to 3 have a valid first corner, so (5, 3) is
    // reported; rows 5 to 3 have a negative count, so the first corner is reported.
    ThrowMatrixIndexError("SubMatrix", firstOutside ? firstRow : lastRow, firstOutside ? firstCol : lastCol,
                          m_.rows(), m_.cols());
  }
  return Matrix(EigenRowMatrix(m_.block(firstRow - 1, firstCol - 1, nr, nc)));
}

void Matrix::SetSubMatrix(int32_t row, int32_t col, const Matrix& m) {
  // Must come before the checks: with no rows or columns, the last corner would lie before the
  // first. An empty m is thus accepted at any position.
  if (m.IsEmpty()) return;
  Check("SetSubMatrix", row, col);
  // With both corners inside, the whole block is inside: a 2 x 2 block at (3, 3) ends at (4, 4)
  // and needs at least a 4 x 4 matrix.
  Check("SetSubMatrix", static_cast<int64_t>(row) + m.Nrows() - 1, static_cast<int64_t>(col) + m.Ncols() - 1);
  m_.block(row - 1, col - 1, m.Nrows(), m.Ncols()) = m.m_;
}

double Matrix::Sum() const {
  double s = 0.0;
  const double* p = m_.data();
  for (Eigen::Index i = 0; i < m_.size(); ++i) s += p[i];
  return s;
}

double Matrix::SumSquare() const {
  double s = 0.0;
  const double* p = m_.data();
  for (Eigen::Index i = 0; i < m_.size(); ++i) s += p[i] * p[i];
  return s;
}

double Matrix::Minimum() const {
  // An empty matrix has no smallest element and p[0] would not exist, so it is reported as a
  // missing element (1, 1).
  if (m_.size() == 0) ThrowMatrixIndexError("Minimum", 1, 1, m_.rows(), m_.cols());
  const double* p = m_.data();
  double best = p[0];
  for (Eigen::Index i = 1; i < m_.size(); ++i)
    if (p[i] < best) best = p[i];
  return best;
}

double Matrix::Maximum() const {
  if (m_.size() == 0) ThrowMatrixIndexError("Maximum", 1, 1, m_.rows(), m_.cols());
  const double* p = m_.data();
  double best = p[0];
  for (Eigen::Index i = 1; i < m_.size(); ++i)
    if (p[i] > best) best = p[i];
  return best;
}

// The count is compared before the first write, so a wrong list leaves the matrix as it was.
// Values go in storage order.
Matrix& Matrix::Fill(std::initializer_list<double> values) {
  if (static_cast<int64_t>(values.size()) != m_.size())
    ThrowMatrixSizeError("Fill", m_.rows(), m_.cols(), 1, static_cast<int64_t>(values.size()));
  double* p = m_.data();
  for (double v : values) *p++ = v;
  return *this;
}

// A 2 x 3 times a 3 x 4 matrix gives 2 x 4; only the inner sizes must agree.
Matrix Matrix::operator*(const Matrix& other) const {
  if (m_.cols() != other.m_.rows())
    ThrowMatrixSizeError("Matrix product", m_.rows(), m_.cols(), other.m_.rows(), other.m_.cols());
  return Matrix(EigenRowMatrix(m_ * other.m_));
}

Matrix Matrix::operator+(const Matrix& other) const {
  if (m_.rows() != other.m_.rows() || m_.cols() != other.m_.cols())
    ThrowMatrixSizeError("Matrix sum", m_.rows(), m_.cols(), other.m_.rows(), other.m_.cols());
  return Matrix(EigenRowMatrix(m_ + other.m_));
}

Matrix Matrix::operator-(const Matrix& other) const {
  if (m_.rows() != other.m_.rows() || m_.cols() != other.m_.cols())
    ThrowMatrixSizeError("Matrix difference", m_.rows(), m_.cols(), other.m_.rows(), other.m_.cols());
  return Matrix(EigenRowMatrix(m_ - other.m_));
}

ColumnVector::ColumnVector(const Matrix& m) : Matrix(0, 1) { *this = m; }

// A 0 x 0 matrix is accepted as an empty vector and reshaped to 0 x 1, which keeps the rule that a
// column vector has exactly one column. The check comes first, so a refused matrix leaves the
// vector unchanged.
ColumnVector& ColumnVector::operator=(const Matrix& m) {
  if (m.Ncols() != 1 && !(m.Nrows() == 0 && m.Ncols() == 0))
    ThrowMatrixSizeError("ColumnVector from a matrix", m.Nrows(), m.Ncols(), m.Nrows(), 1);
  m_ = m.eigen();
  if (m_.cols() == 0) m_.resize(0, 1);
  return *this;
}

ColumnVector ColumnVector::FromList(std::initializer_list<double> values) {
  ColumnVector v(static_cast<int32_t>(values.size()));
  v.Fill(values);
  return v;
}

RowVector::RowVector(const Matrix& m) : Matrix(1, 0) { *this = m; }

// Mirrors the column case: 0 x 0 becomes 1 x 0, so there is still one row.
RowVector& RowVector::operator=(const Matrix& m) {
  if (m.Nrows() != 1 && !(m.Nrows() == 0 && m.Ncols() == 0))
    ThrowMatrixSizeError("RowVector from a matrix", m.Nrows(), m.Ncols(), 1, m.Ncols());
  m_ = m.eigen();
  if (m_.rows() == 0) m_.resize(1, 0);
  return *this;
}

// Elements above the diagonal are never read, so an unsymmetric input raises nothing: rows (1, 9)
// and (2, 3) give a matrix with 2 in both off-diagonal places.
SymmetricMatrix SymmetricMatrix::FromLower(const Matrix& m) {
  CheckSquare("SymmetricMatrix from a matrix", m);
  SymmetricMatrix s(m.Nrows());
  for (int32_t i = 1; i <= m.Nrows(); ++i)
    for (int32_t j = 1; j <= i; ++j) s(i, j) = m(i, j);
  return s;
}

void SymmetricMatrix::ReSize(int32_t n) {
  CheckSize("SymmetricMatrix ReSize", n, n);
  n_ = n;
  // One triangle with its diagonal holds n(n + 1) / 2 values, 6 for n = 3. The factors are widened
  // before multiplying, because the product passes 32 bits from n = 65536.
  v_.assign(static_cast<size_t>(n) * (static_cast<size_t>(n) + 1) / 2, 0.0);
}

// Sets the off-diagonal elements as well as the diagonal; the size stays.
SymmetricMatrix& SymmetricMatrix::operator=(double value) {
  for (double& v : v_) v = value;
  return *this;
}

Matrix SymmetricMatrix::ToMatrix() const {
  Matrix m(n_, n_);
  for (int32_t i = 1; i <= n_; ++i)
    for (int32_t j = 1; j <= i; ++j) {
      const double v = (*this)(i, j);
      m(i, j) = v;
      m(j, i) = v;
    }
  return m;
}

// Full pivoting is slower than partial pivoting but reveals the rank. isInvertible applies a
// tolerance, so a nearly singular matrix can be refused too, and it must be asked first because
// Eigen's inverse is undefined for a singular matrix.
Matrix Inverse(const Matrix& m) {
  CheckSquare("Inverse", m);
  if (m.IsEmpty()) return Matrix(0, 0);
  Eigen::FullPivLU<EigenRowMatrix> lu(m.eigen());
  if (!lu.isInvertible())
    KnException::Generatef("Inverse: the %d x %d matrix is singular.", kSource, static_cast<int>(m.Nrows()),
                           static_cast<int>(m.Ncols()));
  return Matrix(EigenRowMatrix(lu.inverse()));
}

// Gives the logarithm of the determinant's absolute value; the sign is lost. L has a unit diagonal
// and row swaps change only the sign, so the diagonal of U is enough: diag(2, -3) gives ln 2 + ln
// 3 = ln 6, about 1.79. Adding logarithms avoids the overflow or underflow of a long product. An
// empty matrix has determinant 1, hence 0.
double LogDeterminant(const Matrix& m) {
  CheckSquare("LogDeterminant", m);
  if (m.IsEmpty()) return 0.0;
  Eigen::PartialPivLU<EigenRowMatrix> lu(m.eigen());
  const auto& u = lu.matrixLU();
  double s = 0.0;
  for (Eigen::Index i = 0; i < u.rows(); ++i) {
    const double d = u(i, i);
    // An exact test without tolerance, unlike Inverse: a tiny pivot still counts. An infinite or
    // NaN pivot gets the same error.
    if (d == 0.0 || !std::isfinite(d))
      KnException::Generatef("LogDeterminant: the %d x %d matrix is singular.", kSource,
                             static_cast<int>(m.Nrows()), static_cast<int>(m.Ncols()));
    s += std::log(std::fabs(d));
  }
  return s;
}

// Returns L with L times its transpose equal to m: rows (4, 2) and (2, 5) give rows (2, 0) and (1,
// 2). Eigen's LLT reads only the lower triangle here, so symmetry is the caller's duty.
Matrix CholeskyLower(const Matrix& m) {
  CheckSquare("Cholesky", m);
  Eigen::LLT<EigenRowMatrix> llt(m.eigen());
  if (llt.info() != Eigen::Success)
    KnException::Generatef("Cholesky: the %d x %d matrix is not positive definite.", kSource,
                           static_cast<int>(m.Nrows()), static_cast<int>(m.Ncols()));
  return Matrix(EigenRowMatrix(llt.matrixL()));
}

Matrix CholeskyLower(const SymmetricMatrix& m) { return CholeskyLower(m.ToMatrix()); }

// n = 0 gives an empty matrix; a negative n raises the size error.
Matrix Identity(int32_t n) {
  CheckSize("Identity", n, n);
  return Matrix(EigenRowMatrix(EigenRowMatrix::Identity(n, n)));
}

}  // namespace kn
