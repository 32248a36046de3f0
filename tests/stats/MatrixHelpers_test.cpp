#include "stats/MatrixHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "support/TkTestSupport.h"

namespace {

NEWMAT::SymmetricMatrix sym(int n, const std::vector<double>& rowMajor) {
  NEWMAT::SymmetricMatrix s(n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) s(i, j) = rowMajor[static_cast<size_t>(i - 1) * n + (j - 1)];
  return s;
}

void expectMatrixNear(const NEWMAT::Matrix& actual, const NEWMAT::Matrix& expected, double tol) {
  ASSERT_EQ(actual.Nrows(), expected.Nrows());
  ASSERT_EQ(actual.Ncols(), expected.Ncols());
  for (int i = 1; i <= actual.Nrows(); ++i)
    for (int j = 1; j <= actual.Ncols(); ++j) {
      SCOPED_TRACE(::testing::Message() << "entry (" << i << "," << j << ")");
      EXPECT_TRUE(tktest::IsAbsClose(actual(i, j), expected(i, j), tol));
    }
}

NEWMAT::Matrix full(const NEWMAT::SymmetricMatrix& s) {
  NEWMAT::Matrix m = s;
  return m;
}

TEST(MatrixHelpers, InvertsAPositiveDefiniteMatrixWithTwoPivots) {
  NEWMAT::SymmetricMatrix G;
  int16_t pivots = -1;
  ASSERT_TRUE(invertSymmetricMatrix(sym(2, {4, 2, 2, 3}), G, &pivots));
  EXPECT_EQ(pivots, 2);
  NEWMAT::Matrix expected(2, 2);
  expected << 0.375 << -0.25 << -0.25 << 0.5;
  expectMatrixNear(full(G), expected, 1e-15);
}

TEST(MatrixHelpers, InverseOfAFiveByFiveMatrixTimesTheMatrixIsTheIdentity) {
  // A = B'B + I for a fixed B: positive definite, entries of mixed sign.
  const double b[5][5] = {{1, 2, 0, -1, 3},
                          {0.5, -1, 2, 1, 0},
                          {2, 0, 1, 0, -1},
                          {-1, 1, 1, 2, 0.5},
                          {0, 3, -2, 1, 1}};
  NEWMAT::SymmetricMatrix A(5);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j <= i; ++j) {
      double s = i == j ? 1.0 : 0.0;
      for (int k = 0; k < 5; ++k) s += b[k][i] * b[k][j];
      A(i + 1, j + 1) = s;
    }
  NEWMAT::SymmetricMatrix G;
  int16_t pivots = 0;
  ASSERT_TRUE(invertSymmetricMatrix(A, G, &pivots));
  EXPECT_EQ(pivots, 5);
  NEWMAT::Matrix product = full(A) * full(G);
  expectMatrixNear(product, getIdentityMatrix(5), 1e-12);
}

TEST(MatrixHelpers, ZeroRowGivesAZeroRowInTheInverse) {
  NEWMAT::SymmetricMatrix G;
  int16_t pivots = 0;
  ASSERT_TRUE(invertSymmetricMatrix(sym(2, {0, 0, 0, 2}), G, &pivots));
  EXPECT_EQ(pivots, 1);
  NEWMAT::Matrix expected(2, 2);
  expected << 0 << 0 << 0 << 0.5;
  expectMatrixNear(full(G), expected, 0.0);
}

TEST(MatrixHelpers, DuplicatedRegressorGivesAGeneralisedInverse) {
  // X'X of the columns (1, x, x) for x = 1..4: column 3 repeats column 2.
  NEWMAT::Matrix X(4, 3);
  X << 1 << 1 << 1 << 1 << 2 << 2 << 1 << 3 << 3 << 1 << 4 << 4;
  NEWMAT::SymmetricMatrix A;
  A << X.t() * X;
  NEWMAT::SymmetricMatrix G;
  int16_t pivots = 0;
  ASSERT_TRUE(invertSymmetricMatrix(A, G, &pivots));
  EXPECT_EQ(pivots, 2);
  for (int j = 1; j <= 3; ++j) {
    EXPECT_EQ(G(3, j), 0.0);
    EXPECT_EQ(G(j, 3), 0.0);
  }
  expectMatrixNear(full(A) * full(G) * full(A), full(A), 1e-12);
}

TEST(MatrixHelpers, DependentMiddleRowIsDroppedAndTheLaterRowsStillInvert) {
  // X'X of the columns (1, x, 2x, x^2) for x = 1..6: row 3 depends on row 2,
  // and row 4 is factorised after the dropped row was zeroed.
  const NEWMAT::SymmetricMatrix A =
      sym(4, {6, 21, 42, 91, 21, 91, 182, 441, 42, 182, 364, 882, 91, 441, 882, 2275});
  NEWMAT::SymmetricMatrix G;
  int16_t pivots = 0;
  ASSERT_TRUE(invertSymmetricMatrix(A, G, &pivots));
  EXPECT_EQ(pivots, 3);
  // numpy.linalg.inv of A without row and column 3, placed back around a zero
  // row and column 3.
  NEWMAT::Matrix expected(4, 4);
  expected << 3.2 << -1.95 << 0 << 0.25                                  //
           << -1.95 << 1.3696428571428572 << 0 << -0.1875                //
           << 0 << 0 << 0 << 0                                           //
           << 0.25 << -0.1875 << 0 << 0.026785714285714284;
  expectMatrixNear(full(G), expected, 1e-12);
  expectMatrixNear(full(A) * full(G) * full(A), full(A), 1e-9);
}

TEST(MatrixHelpers, IndefiniteMatrixFailsAndLeavesThePartialFactors) {
  NEWMAT::SymmetricMatrix G;
  int16_t pivots = 0;
  EXPECT_FALSE(invertSymmetricMatrix(sym(2, {1, 2, 2, 1}), G, &pivots));
  EXPECT_EQ(pivots, 1);
  NEWMAT::Matrix expected(2, 2);
  expected << 1 << 2 << 2 << 0;
  expectMatrixNear(full(G), expected, 0.0);
}

TEST(MatrixHelpers, NegativeDiagonalFailsAtOnce) {
  NEWMAT::SymmetricMatrix G;
  int16_t pivots = 7;
  EXPECT_FALSE(invertSymmetricMatrix(sym(2, {-1, 0, 0, 1}), G, &pivots));
  EXPECT_EQ(pivots, 0);
}

TEST(MatrixHelpers, SplitsAndJoinsGroupVectors) {
  NEWMAT::ColumnVector x(7);
  x << 1 << 2 << 3 << 4 << 5 << 6 << 7;
  OneDimensionArray<NEWMAT::ColumnVector> pieces = splitVectorEqually(x, 3);
  ASSERT_EQ(pieces.Size.Dimension1, 3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(pieces[i].Nrows(), 2);
    EXPECT_EQ(pieces[i](1), 2 * i + 1);
    EXPECT_EQ(pieces[i](2), 2 * i + 2);
  }
  EXPECT_EQ(splitVectorEqually(x, 0).Size.Dimension1, 0);

  OneDimensionArray<NEWMAT::ColumnVector> templ(2);
  templ[0].ReSize(2);
  templ[1].ReSize(3);
  NEWMAT::ColumnVector stacked(5);
  stacked << 1 << 2 << 3 << 4 << 5;
  OneDimensionArray<NEWMAT::ColumnVector> split;
  splitVectorBySizes(split, templ, stacked);
  ASSERT_EQ(split.Size.Dimension1, 2);
  EXPECT_EQ(split[0].Nrows(), 2);
  EXPECT_EQ(split[1](1), 3);
  EXPECT_EQ(split[1](3), 5);

  NEWMAT::ColumnVector joined = concatenateCVs(split);
  ASSERT_EQ(joined.Nrows(), 5);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(joined(i), i);
  EXPECT_EQ(getTotalNrows(split), 5);
  EXPECT_EQ(concatenateCVs(OneDimensionArray<NEWMAT::ColumnVector>()).Nrows(), 0);
}

TEST(MatrixHelpers, PicksAndReordersRowsAndColumnsByIndexLists) {
  NEWMAT::Matrix M(3, 3);
  M << 11 << 12 << 13 << 21 << 22 << 23 << 31 << 32 << 33;
  const int32_t rowList[] = {2, 2};
  const int32_t colList[] = {3, 1};
  NEWMAT::Matrix sub = getSubMatrixByIndices(OneDimensionArray<int32_t>(2, rowList),
                                             OneDimensionArray<int32_t>(2, colList), M);
  NEWMAT::Matrix expectedSub(2, 2);
  expectedSub << 23 << 21 << 23 << 21;
  expectMatrixNear(sub, expectedSub, 0.0);

  OneDimensionArray<OneDimensionArray<int32_t> > groups(2);
  const int32_t first[] = {3};
  const int32_t second[] = {1, 2};
  groups[0].initialize(1, first);
  groups[1].initialize(2, second);
  EXPECT_EQ(getTotalNumberOfIndices(groups), 3);
  NEWMAT::Matrix expected(3, 3);
  expected << 33 << 31 << 32 << 13 << 11 << 12 << 23 << 21 << 22;
  expectMatrixNear(reorderMatrixByGroups(groups, M), expected, 0.0);
}

TEST(MatrixHelpers, PositionOutsideTheMatrixRaisesTheMatrixLibraryError) {
  NEWMAT::Matrix M(2, 2);
  M = 1.0;
  const int32_t bad[] = {3};
  const int32_t good[] = {1};
  EXPECT_THROW(getSubMatrixByIndices(OneDimensionArray<int32_t>(1, bad), OneDimensionArray<int32_t>(1, good), M),
               RBD_COMMON::BaseException);
  NEWMAT::ColumnVector x(3), y(2);
  x = 1.0;
  y = 1.0;
  EXPECT_THROW(subtractCVs(x, y), RBD_COMMON::BaseException);
}

TEST(MatrixHelpers, ElementwiseHelpersAndIdentity) {
  NEWMAT::ColumnVector x(3), y(4);
  x << 1 << 4 << 9;
  y << 1 << 1 << 1 << 100;
  NEWMAT::ColumnVector d = subtractCVs(x, y);
  ASSERT_EQ(d.Nrows(), 3);
  EXPECT_EQ(d(3), 8);
  NEWMAT::ColumnVector r = powerCV(x, 0.5);
  EXPECT_EQ(r(2), 2.0);
  EXPECT_EQ(getIdentityMatrix(0).Nrows(), 0);
  NEWMAT::Matrix I = getIdentityMatrix(3);
  EXPECT_EQ(I(2, 2), 1.0);
  EXPECT_EQ(I(1, 2), 0.0);
}

// The inversion and the matrix building blocks keep no state: eight threads
// using them at once get exact results.
TEST(MatrixHelpersThreads, EightThreadsInvertingAtOnceGetExactResults) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        NEWMAT::SymmetricMatrix A(2), G;
        A(1, 1) = 4;
        A(2, 1) = 2;
        A(2, 2) = 3;
        int16_t pivots = 0;
        if (!invertSymmetricMatrix(A, G, &pivots) || pivots != 2 || G(1, 1) != 0.375 || G(2, 1) != -0.25)
          wrong.fetch_add(1);
        NEWMAT::SymmetricMatrix B(2);
        B(1, 1) = 1;
        B(2, 1) = 2;
        B(2, 2) = 1;
        if (invertSymmetricMatrix(B, G, &pivots) || pivots != 1) wrong.fetch_add(1);
        OneDimensionArray<NEWMAT::ColumnVector> parts(2);
        parts[0] = getIdentityMatrix(2).Column(1);
        parts[1] = getIdentityMatrix(3).Column(3);
        if (concatenateCVs(parts).Nrows() != 5) wrong.fetch_add(1);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

// newmat keeps its exception text and tracer chain in process-wide state, so
// matrix code on worker threads runs under KnNewmatGuard (KnRunMatrixCode).
// Eight threads raising and catching matrix-library exceptions at once must
// each get their own exception and a readable text.
TEST(MatrixHelpersThreads, EightThreadsRaisingMatrixLibraryExceptionsAllCatchTheirOwn) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  std::atomic<int> caught{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        try {
          KnRunMatrixCode("MatrixHelpersThreads", [&] {
            if ((round + t) % 2 == 0) {
              NEWMAT::Matrix singular(3, 3);
              singular = 1.0;
              NEWMAT::Matrix inverse = singular.i();
              (void)inverse;
            } else {
              NEWMAT::ColumnVector v(2);
              v = 0.0;
              v(3 + t) = 1.0;
            }
          });
          wrong.fetch_add(1);
        } catch (const KnException& e) {
          const bool singular = (round + t) % 2 == 0;
          const char* expected = singular ? "matrix is singular" : "index error";
          if (std::strstr(e.GetErrorMessage(), expected) == nullptr) wrong.fetch_add(1);
          if (std::strcmp(e.GetSource(), "MatrixHelpersThreads") != 0) wrong.fetch_add(1);
          caught.fetch_add(1);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(caught.load(), kThreads * kRounds);
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
