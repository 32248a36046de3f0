/*
 * Checks the symmetric inversion, the splitting, joining and reordering of vectors and matrices,
 * and the errors raised for positions out of range. Inverses are compared with known values or
 * tested through products, since a matrix with dependent rows has no ordinary inverse and A * G *
 * A = A is the property left to check. The pivot count tells how many rows were independent, or
 * how far a failed inversion got. Two further tests run the same calls from eight threads to show
 * that they share no state.
 */
#include "stats/MatrixHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/KnException.h"
#include "core/KnMatrix.h"
#include "stats/StatsTestVectors.h"
#include "support/TkTestSupport.h"

namespace {

using statstest::errorText;

kn::SymmetricMatrix sym(int n, const std::vector<double>& rowMajor) {
  kn::SymmetricMatrix s(n);
  // Reads the lower triangle of the row-major list and skips the upper one, so a list that is not
  // symmetric would go unnoticed.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) s(i, j) = rowMajor[static_cast<size_t>(i - 1) * n + (j - 1)];
  return s;
}

void expectMatrixNear(const kn::Matrix& actual, const kn::Matrix& expected, double tol) {
  ASSERT_EQ(actual.Nrows(), expected.Nrows());
  ASSERT_EQ(actual.Ncols(), expected.Ncols());
  for (int i = 1; i <= actual.Nrows(); ++i)
    for (int j = 1; j <= actual.Ncols(); ++j) {
      SCOPED_TRACE(::testing::Message() << "entry (" << i << "," << j << ")");
      EXPECT_TRUE(tktest::IsAbsClose(actual(i, j), expected(i, j), tol));
    }
}

kn::Matrix full(const kn::SymmetricMatrix& s) {
  kn::Matrix m = s.ToMatrix();
  return m;
}

TEST(MatrixHelpers, InvertsAPositiveDefiniteMatrixWithTwoPivots) {
  kn::SymmetricMatrix G;
  int16_t pivots = -1;
  // The determinant is 4 * 3 - 2 * 2 = 8, so the inverse is (3, -2, -2, 4) / 8. Starting pivots at
  // -1 shows that the call writes it.
  ASSERT_TRUE(invertSymmetricMatrix(sym(2, {4, 2, 2, 3}), G, &pivots));
  EXPECT_EQ(pivots, 2);
  kn::Matrix expected(2, 2);
  expected.Fill({0.375, -0.25, -0.25, 0.5});
  expectMatrixNear(full(G), expected, 1e-15);
}

TEST(MatrixHelpers, InverseOfAFiveByFiveMatrixTimesTheMatrixIsTheIdentity) {
  // A = B'B + I for a fixed B: positive definite, entries of mixed sign.
  const double b[5][5] = {{1, 2, 0, -1, 3},
                          {0.5, -1, 2, 1, 0},
                          {2, 0, 1, 0, -1},
                          {-1, 1, 1, 2, 0.5},
                          {0, 3, -2, 1, 1}};
  kn::SymmetricMatrix A(5);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j <= i; ++j) {
      double s = i == j ? 1.0 : 0.0;
      for (int k = 0; k < 5; ++k) s += b[k][i] * b[k][j];
      A(i + 1, j + 1) = s;
    }
  kn::SymmetricMatrix G;
  int16_t pivots = 0;
  ASSERT_TRUE(invertSymmetricMatrix(A, G, &pivots));
  EXPECT_EQ(pivots, 5);
  kn::Matrix product = full(A) * full(G);
  expectMatrixNear(product, getIdentityMatrix(5), 1e-12);
}

TEST(MatrixHelpers, ZeroRowGivesAZeroRowInTheInverse) {
  kn::SymmetricMatrix G;
  int16_t pivots = 0;
  // A zero row counts as dependent and not as a failure: the call succeeds with one pivot, and the
  // other row is inverted alone.
  ASSERT_TRUE(invertSymmetricMatrix(sym(2, {0, 0, 0, 2}), G, &pivots));
  EXPECT_EQ(pivots, 1);
  kn::Matrix expected(2, 2);
  expected.Fill({0, 0, 0, 0.5});
  expectMatrixNear(full(G), expected, 0.0);
}

TEST(MatrixHelpers, DuplicatedRegressorGivesAGeneralisedInverse) {
  // X'X of the columns (1, x, x) for x = 1..4: column 3 repeats column 2.
  kn::Matrix X(4, 3);
  X.Fill({1, 1, 1, 1, 2, 2, 1, 3, 3, 1, 4, 4});
  kn::SymmetricMatrix A;
  A = kn::SymmetricMatrix::FromLower(X.t() * X);
  kn::SymmetricMatrix G;
  int16_t pivots = 0;
  ASSERT_TRUE(invertSymmetricMatrix(A, G, &pivots));
  EXPECT_EQ(pivots, 2);
  for (int j = 1; j <= 3; ++j) {
    // Of two equal columns the later one is dropped, which leaves its row and column in the result
    // at exactly zero.
    EXPECT_EQ(G(3, j), 0.0);
    EXPECT_EQ(G(j, 3), 0.0);
  }
  // G is singular here, so A * G cannot be the identity. A * G * A = A is what makes it usable for
  // solving the normal equations.
  expectMatrixNear(full(A) * full(G) * full(A), full(A), 1e-12);
}

TEST(MatrixHelpers, DependentMiddleRowIsDroppedAndTheLaterRowsStillInvert) {
  // X'X of the columns (1, x, 2x, x^2) for x = 1..6: row 3 depends on row 2,
  // and row 4 is factorised after the dropped row was zeroed.
  const kn::SymmetricMatrix A =
      sym(4, {6, 21, 42, 91, 21, 91, 182, 441, 42, 182, 364, 882, 91, 441, 882, 2275});
  kn::SymmetricMatrix G;
  int16_t pivots = 0;
  ASSERT_TRUE(invertSymmetricMatrix(A, G, &pivots));
  EXPECT_EQ(pivots, 3);
  // numpy.linalg.inv of A without row and column 3, placed back around a zero
  // row and column 3.
  kn::Matrix expected(4, 4);
  expected.Fill({3.2, -1.95, 0, 0.25,                              //
                 -1.95, 1.3696428571428572, 0, -0.1875,            //
                 0, 0, 0, 0,                                       //
                 0.25, -0.1875, 0, 0.026785714285714284});
  expectMatrixNear(full(G), expected, 1e-12);
  expectMatrixNear(full(A) * full(G) * full(A), full(A), 1e-9);
}

TEST(MatrixHelpers, IndefiniteMatrixFailsAndLeavesThePartialFactors) {
  kn::SymmetricMatrix G;
  int16_t pivots = 0;
  // The first pivot is 1; the second becomes 1 - 2 * 2 / 1 = -3, which is negative and ends the
  // call. G then holds unfinished factors and no inverse, so callers must test the return value
  // before using it.
  EXPECT_FALSE(invertSymmetricMatrix(sym(2, {1, 2, 2, 1}), G, &pivots));
  EXPECT_EQ(pivots, 1);
  kn::Matrix expected(2, 2);
  expected.Fill({1, 2, 2, 0});
  expectMatrixNear(full(G), expected, 0.0);
}

TEST(MatrixHelpers, NegativeDiagonalFailsAtOnce) {
  kn::SymmetricMatrix G;
  // The start value 7 shows that the count is reset even when the first row already fails.
  int16_t pivots = 7;
  EXPECT_FALSE(invertSymmetricMatrix(sym(2, {-1, 0, 0, 1}), G, &pivots));
  EXPECT_EQ(pivots, 0);
}

TEST(MatrixHelpers, SplitsAndJoinsGroupVectors) {
  kn::ColumnVector x(7);
  x.Fill({1, 2, 3, 4, 5, 6, 7});
  // The piece length is 7 / 3 = 2 in whole numbers, so piece i holds 2i + 1 and 2i + 2, and the
  // seventh value is dropped.
  OneDimensionArray<kn::ColumnVector> pieces = splitVectorEqually(x, 3);
  ASSERT_EQ(pieces.Size.Dimension1, 3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(pieces[i].Nrows(), 2);
    EXPECT_EQ(pieces[i](1), 2 * i + 1);
    EXPECT_EQ(pieces[i](2), 2 * i + 2);
  }
  EXPECT_EQ(splitVectorEqually(x, 0).Size.Dimension1, 0);

  // The template vectors lend their lengths and nothing else, so their entries stay unfilled.
  OneDimensionArray<kn::ColumnVector> templ(2);
  templ[0].ReSize(2);
  templ[1].ReSize(3);
  kn::ColumnVector stacked(5);
  stacked.Fill({1, 2, 3, 4, 5});
  OneDimensionArray<kn::ColumnVector> split;
  splitVectorBySizes(split, templ, stacked);
  ASSERT_EQ(split.Size.Dimension1, 2);
  EXPECT_EQ(split[0].Nrows(), 2);
  EXPECT_EQ(split[1](1), 3);
  EXPECT_EQ(split[1](3), 5);

  kn::ColumnVector joined = concatenateCVs(split);
  ASSERT_EQ(joined.Nrows(), 5);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(joined(i), i);
  EXPECT_EQ(getTotalNrows(split), 5);
  EXPECT_EQ(concatenateCVs(OneDimensionArray<kn::ColumnVector>()).Nrows(), 0);
}

TEST(MatrixHelpers, PicksAndReordersRowsAndColumnsByIndexLists) {
  kn::Matrix M(3, 3);
  M.Fill({11, 12, 13, 21, 22, 23, 31, 32, 33});
  // Positions count from 1 and may repeat or run backwards. Row 2 taken twice with columns 3 and 1
  // gives 23, 21 two times.
  const int32_t rowList[] = {2, 2};
  const int32_t colList[] = {3, 1};
  kn::Matrix sub = getSubMatrixByIndices(OneDimensionArray<int32_t>(2, rowList),
                                         OneDimensionArray<int32_t>(2, colList), M);
  kn::Matrix expectedSub(2, 2);
  expectedSub.Fill({23, 21, 23, 21});
  expectMatrixNear(sub, expectedSub, 0.0);

  OneDimensionArray<OneDimensionArray<int32_t> > groups(2);
  const int32_t first[] = {3};
  const int32_t second[] = {1, 2};
  groups[0].initialize(1, first);
  groups[1].initialize(2, second);
  EXPECT_EQ(getTotalNumberOfIndices(groups), 3);
  kn::Matrix expected(3, 3);
  // The lists are joined to the order 3, 1, 2, which applies to rows and columns alike: entry (1,
  // 2) of the result is M(3, 1) = 31.
  expected.Fill({33, 31, 32, 13, 11, 12, 23, 21, 22});
  expectMatrixNear(reorderMatrixByGroups(groups, M), expected, 0.0);
}

TEST(MatrixHelpers, PositionOutsideTheMatrixRaisesTheMatrixLibraryError) {
  kn::Matrix M(2, 2);
  M = 1.0;
  const int32_t bad[] = {3};
  const int32_t good[] = {1};
  // The message speaks of a 2 x 1 matrix although M is 2 x 2, because the row is looked up after
  // the single requested column has been taken out.
  EXPECT_EQ(errorText([&] {
              getSubMatrixByIndices(OneDimensionArray<int32_t>(1, bad), OneDimensionArray<int32_t>(1, good), M);
            }),
            "Matrix element: index (3, 1) is outside the 2 x 1 matrix.");
  // The first argument sets the length, so a shorter second one is read past its end.
  kn::ColumnVector x(3), y(2);
  x = 1.0;
  y = 1.0;
  EXPECT_EQ(errorText([&] { subtractCVs(x, y); }), "ColumnVector element: index (3, 1) is outside the 2 x 1 matrix.");
}

TEST(MatrixHelpers, ElementwiseHelpersAndIdentity) {
  kn::ColumnVector x(3), y(4);
  x.Fill({1, 4, 9});
  // The fourth value has no partner in x and must be ignored, which leaves a result of three
  // entries.
  y.Fill({1, 1, 1, 100});
  kn::ColumnVector d = subtractCVs(x, y);
  ASSERT_EQ(d.Nrows(), 3);
  EXPECT_EQ(d(3), 8);
  kn::ColumnVector r = powerCV(x, 0.5);
  EXPECT_EQ(r(2), 2.0);
  EXPECT_EQ(getIdentityMatrix(0).Nrows(), 0);
  kn::Matrix I = getIdentityMatrix(3);
  EXPECT_EQ(I(2, 2), 1.0);
  EXPECT_EQ(I(1, 2), 0.0);
}

// The inversion and the matrix building blocks keep no state: eight threads
// using them at once get exact results.
TEST(MatrixHelpersThreads, EightThreadsInvertingAtOnceGetExactResults) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  // The threads just count mismatches here, and the one assertion follows after they have been
  // joined.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        kn::SymmetricMatrix A(2), G;
        A(1, 1) = 4;
        A(2, 1) = 2;
        A(2, 2) = 3;
        int16_t pivots = 0;
        if (!invertSymmetricMatrix(A, G, &pivots) || pivots != 2 || G(1, 1) != 0.375 || G(2, 1) != -0.25)
          wrong.fetch_add(1);
        kn::SymmetricMatrix B(2);
        B(1, 1) = 1;
        B(2, 1) = 2;
        B(2, 2) = 1;
        // The same pivots variable held 2 from the call before, so a count of 1 also proves it was
        // rewritten on failure.
        if (invertSymmetricMatrix(B, G, &pivots) || pivots != 1) wrong.fetch_add(1);
        OneDimensionArray<kn::ColumnVector> parts(2);
        parts[0] = getIdentityMatrix(2).Column(1);
        parts[1] = getIdentityMatrix(3).Column(3);
        if (concatenateCVs(parts).Nrows() != 5) wrong.fetch_add(1);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

// The matrix layer keeps no process-wide state: eight threads raising and
// catching matrix errors at once, with no lock, each get their own exception
// and its own text.
TEST(MatrixHelpersThreads, EightThreadsRaisingMatrixErrorsAllCatchTheirOwn) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  std::atomic<int> caught{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        // Neighbouring threads take opposite branches in the same round, so two different errors
        // are likely to be in flight together.
        const bool singular = (round + t) % 2 == 0;
        try {
          if (singular) {
            kn::Matrix m(3, 3);
            m = 1.0;
            kn::Matrix inverse = kn::Inverse(m);
            (void)inverse;
          } else {
            kn::ColumnVector v(2);
            v = 0.0;
            // The index depends on the thread, so a text mixed up between threads would not match.
            v(3 + t) = 1.0;
          }
          wrong.fetch_add(1);
        } catch (const KnException& e) {
          const std::string expected =
              singular ? std::string("Inverse: the 3 x 3 matrix is singular.")
                       : "ColumnVector element: index (" + std::to_string(3 + t) + ", 1) is outside the 2 x 1 matrix.";
          if (e.GetErrorMessage() != expected) wrong.fetch_add(1);
          caught.fetch_add(1);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  // Each round has to end in the handler, which makes 8 * 200 = 1600 exceptions.
  EXPECT_EQ(caught.load(), kThreads * kRounds);
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
