/*
 * Checks the dense matrix types and the linear algebra on them against small matrices whose
 * results can be worked out by hand. Elements are addressed from 1 through checked calls, while
 * data() exposes the storage from 0. Failures are compared by their message text; where the
 * wording does not matter, a test only asks that the text is not empty.
 */
#include "core/KnMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "core/KnException.h"
#include "support/KnMessageOf.h"

namespace {

using tktest::MessageOf;

TEST(KnMatrix, OneBasedAccessIsCheckedWithAStableText) {
  kn::Matrix m(2, 3);
  m(2, 3) = 7.0;
  // With 3 columns, element (2, 3) lies at (2 - 1) * 3 + (3 - 1) = 5.
  EXPECT_EQ(m.data()[5], 7.0);  // row-major
  EXPECT_EQ(MessageOf([&] { m(0, 1) = 1.0; }), "Matrix element: index (0, 1) is outside the 2 x 3 matrix.");
  EXPECT_EQ(MessageOf([&] { (void)m(3, 1); }), "Matrix element: index (3, 1) is outside the 2 x 3 matrix.");
  EXPECT_EQ(MessageOf([&] { (void)m(1, 4); }), "Matrix element: index (1, 4) is outside the 2 x 3 matrix.");
  kn::ColumnVector v(3);
  EXPECT_EQ(MessageOf([&] { v(4) = 1.0; }), "ColumnVector element: index (4, 1) is outside the 3 x 1 matrix.");
}

TEST(KnMatrix, SubMatricesRowsAndColumnsMatchAHandBuiltMatrix) {
  kn::Matrix m(3, 4);
  // Each value encodes its place, row in the tens and column in the units, so a wrong offset shows
  // at once.
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 4; ++j) m(i, j) = 10 * i + j;
  // The arguments are first and last row, then first and last column.
  kn::Matrix s = m.SubMatrix(2, 3, 2, 4);
  ASSERT_EQ(s.Nrows(), 2);
  ASSERT_EQ(s.Ncols(), 3);
  EXPECT_EQ(s(1, 1), 22);
  EXPECT_EQ(s(2, 3), 34);
  kn::ColumnVector c = m.Column(3);
  EXPECT_EQ(c(3), 33);
  EXPECT_EQ(m.Row(2)(1, 4), 24);
  // A last row one below the first gives an empty matrix, not an error.
  EXPECT_EQ(m.SubMatrix(2, 1, 1, 4).Nrows(), 0);
  EXPECT_NE(MessageOf([&] { (void)m.SubMatrix(1, 4, 1, 1); }), "");
  // The zero block has its upper left corner at (2, 3), so it clears (3, 4) and leaves (3, 2)
  // alone.
  m.SetSubMatrix(2, 3, kn::Matrix(2, 2));
  EXPECT_EQ(m(3, 4), 0.0);
  EXPECT_EQ(m(3, 2), 32.0);
  // Assigning a scalar fills the elements and keeps the shape.
  m = 0;
  EXPECT_EQ(m.SumSquare(), 0.0);
  EXPECT_EQ(m.Nrows(), 3);
}

TEST(KnMatrix, SymmetricStorageKeepsOneValueForBothTriangles) {
  kn::SymmetricMatrix s(3);
  s(1, 3) = 5.0;
  EXPECT_EQ(s(3, 1), 5.0);
  s(3, 1) = 6.0;
  EXPECT_EQ(s(1, 3), 6.0);
  EXPECT_EQ(s.ToMatrix()(1, 3), 6.0);
  EXPECT_EQ(MessageOf([&] { (void)s(4, 1); }), "SymmetricMatrix element: index (4, 1) is outside the 3 x 3 matrix.");
}

TEST(KnMatrix, InverseLogDeterminantAndCholesky) {
  kn::Matrix a(2, 2);
  a(1, 1) = 4;
  a(1, 2) = 2;
  a(2, 1) = 2;
  a(2, 2) = 3;
  kn::Matrix inv = kn::Inverse(a);
  // The determinant is 4 * 3 - 2 * 2 = 8, hence 3 / 8 here and -2 / 8 next to it.
  EXPECT_NEAR(inv(1, 1), 0.375, 1e-15);
  EXPECT_NEAR(inv(1, 2), -0.25, 1e-15);
  EXPECT_NEAR(kn::LogDeterminant(a), std::log(8.0), 1e-14);
  kn::Matrix l = kn::CholeskyLower(a);
  EXPECT_NEAR(l(1, 1), 2.0, 1e-15);
  EXPECT_EQ(l(1, 2), 0.0);
  kn::Matrix sing(2, 2);
  sing = 1.0;
  EXPECT_EQ(MessageOf([&] { (void)kn::Inverse(sing); }), "Inverse: the 2 x 2 matrix is singular.");
  // The negated matrix has -1 as its first pivot, which has no real square root.
  EXPECT_NE(MessageOf([&] { (void)kn::CholeskyLower(sing * -1.0); }), "");
  EXPECT_NE(MessageOf([&] { (void)(a * kn::Matrix(3, 1)); }), "");
}

TEST(KnMatrix, FillListsExtremesAndPackedSymmetricStorage) {
  kn::Matrix m(2, 3);
  m.Fill({1, 2, 3, 4, 5, 6});
  EXPECT_EQ(m(2, 1), 4.0);  // row by row
  EXPECT_EQ(MessageOf([&] { m.Fill({1, 2}); }), "Fill: a 2 x 3 and a 1 x 2 matrix do not conform.");
  kn::ColumnVector v = kn::ColumnVector::FromList({3, -1, 7, -1});
  ASSERT_EQ(v.Nrows(), 4);
  EXPECT_EQ(v(3), 7.0);
  EXPECT_EQ(v.Minimum(), -1.0);
  EXPECT_EQ(v.Maximum(), 7.0);
  EXPECT_TRUE(std::isnan(kn::ColumnVector::FromList({NAN, 1}).Minimum()));  // a NaN first element is kept
  // A later NaN is passed over, because comparisons with it are false, and the 0 after it still
  // wins.
  EXPECT_EQ(kn::ColumnVector::FromList({1, NAN, 0}).Minimum(), 0.0);
  EXPECT_EQ(MessageOf([] { (void)kn::ColumnVector().Maximum(); }),
            "Maximum: index (1, 1) is outside the 0 x 1 matrix.");
  kn::SymmetricMatrix s(3);
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= i; ++j) s(i, j) = 10 * i + j;
  const double packed[6] = {11, 21, 22, 31, 32, 33};
  // The lower triangle is stored row by row: (i, j) with j <= i lies at i * (i - 1) / 2 + j - 1,
  // so (3, 2) is at 3 + 1 = 4.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(s.data()[k], packed[k]) << k;
}

}  // namespace
