#pragma once
// The matrix types of the model code: dense matrices and vectors stored row by
// row in an Eigen matrix, with 1-based element access and sub-matrices that
// check their indices, and a packed symmetric matrix that keeps (i,j) and (j,i)
// as one value.
//
// An index outside the matrix raises a KnException "<operation>: index (r, c)
// is outside the r x c matrix." (source "KnMatrix"); callers rely on that
// error, so the texts are stable. Arithmetic is Eigen's (products, LU,
// Cholesky, log-determinant). Sums whose order matters are hand-written loops
// in the callers, never Eigen reductions (which reorder terms).
//
// Hot code indexes from 0 on plain Eigen types (eigen(), data()) or on raw
// row-major buffers.
//
// Thread safety: no process-wide state; distinct objects may be used on
// distinct threads, and concurrent const use of one object is safe.

#include <Eigen/Core>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

// Results must not change with the machine's FMA: Eigen emits its own fused
// multiply-add intrinsics under -mfma, which -ffp-contract=off does not stop.
#if defined(EIGEN_VECTORIZE_FMA)
#error "Eigen is built with fused multiply-adds (EIGEN_VECTORIZE_FMA); build without -mfma/-march=native"
#endif

namespace kn {

using EigenRowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Raises the index error of an access to (row, col) of a rows x cols matrix.
[[noreturn]] void ThrowMatrixIndexError(const char* operation, int64_t row, int64_t col,
                                        int64_t rows, int64_t cols);
// Raises "<operation>: a r1 x c1 and a r2 x c2 matrix do not conform."
[[noreturn]] void ThrowMatrixSizeError(const char* operation, int64_t rows1, int64_t cols1,
                                       int64_t rows2, int64_t cols2);

class Matrix {
 public:
  Matrix() = default;
  // A rows x cols matrix of zeros; negative sizes raise.
  Matrix(int32_t rows, int32_t cols);
  explicit Matrix(EigenRowMatrix m) : m_(std::move(m)) {}
  template <class Derived>
  static Matrix FromEigen(const Eigen::MatrixBase<Derived>& e) {
    return Matrix(EigenRowMatrix(e));
  }

  int32_t Nrows() const { return static_cast<int32_t>(m_.rows()); }
  int32_t Ncols() const { return static_cast<int32_t>(m_.cols()); }
  int64_t Storage() const { return static_cast<int64_t>(m_.size()); }
  bool IsEmpty() const { return m_.size() == 0; }

  // New size; every element becomes 0.
  void ReSize(int32_t rows, int32_t cols);
  // Back to 0 x 0, storage freed.
  void CleanUp() { m_.resize(0, 0); }
  // Every element set to value; the size is kept (the "= 0" reset).
  Matrix& operator=(double value) {
    m_.setConstant(value);
    return *this;
  }

  // 1-based, checked.
  double& operator()(int32_t row, int32_t col) {
    Check("Matrix element", row, col);
    return m_(row - 1, col - 1);
  }
  double operator()(int32_t row, int32_t col) const {
    Check("Matrix element", row, col);
    return m_(row - 1, col - 1);
  }
  // 0-based, checked.
  double& element(int32_t row, int32_t col) {
    Check("Matrix element", row + 1, col + 1);
    return m_(row, col);
  }
  double element(int32_t row, int32_t col) const {
    Check("Matrix element", row + 1, col + 1);
    return m_(row, col);
  }

  // Rows first..last and columns first..last (1-based, inclusive) as a copy;
  // an empty range (last = first - 1) gives an empty matrix.
  Matrix SubMatrix(int32_t firstRow, int32_t lastRow, int32_t firstCol, int32_t lastCol) const;
  // Writes m with its (1,1) element at (row, col) (1-based).
  void SetSubMatrix(int32_t row, int32_t col, const Matrix& m);
  // Row r (1 x Ncols) and column c (Nrows x 1), 1-based, as copies.
  Matrix Row(int32_t row) const { return SubMatrix(row, row, 1, Ncols()); }
  Matrix Column(int32_t col) const { return SubMatrix(1, Nrows(), col, col); }
  Matrix t() const { return Matrix(EigenRowMatrix(m_.transpose())); }

  // Row-major storage: element (i, j), 0-based, at data()[i * Ncols() + j].
  double* data() { return m_.data(); }
  const double* data() const { return m_.data(); }
  EigenRowMatrix& eigen() { return m_; }
  const EigenRowMatrix& eigen() const { return m_; }

  // Sums in row-major order, one term after another.
  double Sum() const;
  double SumSquare() const;
  // The smallest and largest element, the first found in row-major order
  // (a NaN first element is kept); an empty matrix raises.
  double Minimum() const;
  double Maximum() const;
  // Every element from values, row by row; a count other than Storage()
  // raises.
  Matrix& Fill(std::initializer_list<double> values);

  Matrix operator*(const Matrix& other) const;
  Matrix operator+(const Matrix& other) const;
  Matrix operator-(const Matrix& other) const;
  Matrix operator*(double s) const { return Matrix(EigenRowMatrix(m_ * s)); }
  Matrix operator-() const { return Matrix(EigenRowMatrix(-m_)); }
  bool operator==(const Matrix& other) const {
    return m_.rows() == other.m_.rows() && m_.cols() == other.m_.cols() && m_ == other.m_;
  }

 protected:
  void Check(const char* operation, int64_t row, int64_t col) const {
    if (row < 1 || col < 1 || row > m_.rows() || col > m_.cols())
      ThrowMatrixIndexError(operation, row, col, m_.rows(), m_.cols());
  }
  EigenRowMatrix m_;
};

inline Matrix operator*(double s, const Matrix& m) { return m * s; }

// An n x 1 matrix with 1-based single-index access.
class ColumnVector : public Matrix {
 public:
  ColumnVector() : Matrix(0, 1) {}
  explicit ColumnVector(int32_t n) : Matrix(n, 1) {}
  // From an n x 1 matrix (or 0 x 0); any other shape raises.
  ColumnVector(const Matrix& m);  // NOLINT: converting, as the arithmetic returns Matrix
  ColumnVector& operator=(const Matrix& m);
  ColumnVector& operator=(double value) {
    Matrix::operator=(value);
    return *this;
  }
  using Matrix::operator();
  double& operator()(int32_t i) {
    Check("ColumnVector element", i, 1);
    return m_(i - 1, 0);
  }
  double operator()(int32_t i) const {
    Check("ColumnVector element", i, 1);
    return m_(i - 1, 0);
  }
  using Matrix::element;
  double& element(int32_t i) {
    Check("ColumnVector element", i + 1, 1);
    return m_(i, 0);
  }
  double element(int32_t i) const {
    Check("ColumnVector element", i + 1, 1);
    return m_(i, 0);
  }
  using Matrix::ReSize;
  void ReSize(int32_t n) { Matrix::ReSize(n, 1); }
  void CleanUp() { m_.resize(0, 1); }
  // The vector of the given values, in order.
  static ColumnVector FromList(std::initializer_list<double> values);
};

// A 1 x n matrix with 1-based single-index access.
class RowVector : public Matrix {
 public:
  RowVector() : Matrix(1, 0) {}
  explicit RowVector(int32_t n) : Matrix(1, n) {}
  RowVector(const Matrix& m);  // NOLINT: converting, from a 1 x n matrix (or 0 x 0)
  RowVector& operator=(const Matrix& m);
  RowVector& operator=(double value) {
    Matrix::operator=(value);
    return *this;
  }
  using Matrix::operator();
  double& operator()(int32_t i) {
    Check("RowVector element", 1, i);
    return m_(0, i - 1);
  }
  double operator()(int32_t i) const {
    Check("RowVector element", 1, i);
    return m_(0, i - 1);
  }
  using Matrix::ReSize;
  void ReSize(int32_t n) { Matrix::ReSize(1, n); }
  void CleanUp() { m_.resize(1, 0); }
};

// An n x n symmetric matrix stored once: (i,j) and (j,i) are one value
// (packed lower triangle, row by row).
class SymmetricMatrix {
 public:
  SymmetricMatrix() = default;
  explicit SymmetricMatrix(int32_t n) { ReSize(n); }
  // The lower triangle of a square matrix; a non-square matrix raises.
  static SymmetricMatrix FromLower(const Matrix& m);

  int32_t Nrows() const { return n_; }
  int32_t Ncols() const { return n_; }
  void ReSize(int32_t n);  // every element 0
  void CleanUp() {
    n_ = 0;
    v_.clear();
    v_.shrink_to_fit();
  }
  SymmetricMatrix& operator=(double value);

  double& operator()(int32_t row, int32_t col) { return v_[Index(row, col)]; }
  double operator()(int32_t row, int32_t col) const { return v_[Index(row, col)]; }
  double& element(int32_t row, int32_t col) { return v_[Index(row + 1, col + 1)]; }
  double element(int32_t row, int32_t col) const { return v_[Index(row + 1, col + 1)]; }

  // The full n x n matrix.
  Matrix ToMatrix() const;
  // Packed lower triangle, row by row: (i, j) with i >= j (1-based) at
  // data()[(i - 1) * i / 2 + (j - 1)].
  double* data() { return v_.data(); }
  const double* data() const { return v_.data(); }
  bool operator==(const SymmetricMatrix& o) const { return n_ == o.n_ && v_ == o.v_; }

 private:
  size_t Index(int64_t row, int64_t col) const {
    if (row < 1 || col < 1 || row > n_ || col > n_)
      ThrowMatrixIndexError("SymmetricMatrix element", row, col, n_, n_);
    if (row < col) std::swap(row, col);
    return static_cast<size_t>((row - 1) * row / 2 + (col - 1));
  }
  int32_t n_ = 0;
  std::vector<double> v_;
};

// The inverse of a square matrix by LU with full pivoting; a singular (or
// non-square) matrix raises a KnException naming the operation.
Matrix Inverse(const Matrix& m);
// log |det m| of a square matrix, by LU; a singular matrix raises.
double LogDeterminant(const Matrix& m);
// The lower Cholesky factor L (m = L L'); a matrix that is not positive
// definite raises.
Matrix CholeskyLower(const SymmetricMatrix& m);
Matrix CholeskyLower(const Matrix& m);
// The n x n identity.
Matrix Identity(int32_t n);

}  // namespace kn
