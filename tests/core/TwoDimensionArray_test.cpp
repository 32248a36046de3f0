/*
 * Checks the owned table of rows: row index errors, empty dimensions, deep copies, self-assignment
 * and repeated release. Table builds the filled arrays that the copy and release tests start from,
 * and a cell's value tells its row and column, so a misplaced element shows up. Storage is made by
 * passing a TwoDimensionSize to _allocate_Storage_To_Pointer, which also sets Size.
 */
#include "core/TwoDimensionArray.h"

#include <gtest/gtest.h>

#include <string>

#include "core/KnString.h"

namespace {

const char* const kIndexText = "Index Limit Exceeded! inside MyOwnArray:: operator[]() of TwoDimensionArray";

std::string RowErrorOf(TwoDimensionArray<double>& a, int32_t i) {
  try {
    a[i];
  } catch (const char* text) {
    return text;
  }
  return "";
}

TwoDimensionArray<double> Table(int32_t rows, int32_t cols) {
  TwoDimensionArray<double> a;
  a._allocate_Storage_To_Pointer(TwoDimensionSize(rows, cols));
  // The loops use the stored Size, not the arguments. A cell holds 10 times its row plus its
  // column, so row 1, column 2 holds 12.
  for (int32_t r = 0; r < a.Size.Dimension1; ++r)
    for (int32_t c = 0; c < a.Size.Dimension2; ++c) a[r][c] = 10.0 * r + c;
  return a;
}

}  // namespace

TEST(TwoDimensionArray, RowIndexIsCheckedAgainstFirstDimension) {
  TwoDimensionArray<double> a;
  a._allocate_Storage_To_Pointer(TwoDimensionSize(2, 3));
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(a[r][c], 0.0);
  a[1][2] = 4.5;
  EXPECT_EQ(a.Pointer[1][2], 4.5);
  // With 2 rows the first bad index is 2, although there are 3 columns: the check must use the
  // first dimension.
  for (int32_t i : {2, -1, INT32_MAX}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(RowErrorOf(a, i), kIndexText);
  }
}

TEST(TwoDimensionArray, ZeroOrNegativeDimensionHoldsNoStorage) {
  for (auto [rows, cols] : {std::pair{3, 0}, std::pair{0, 4}, std::pair{-2, -3}}) {
    SCOPED_TRACE(testing::Message() << rows << " x " << cols);
    // Starts with a filled 4 by 4 table, so the call below must also give up existing storage.
    TwoDimensionArray<double> a = Table(4, 4);
    TwoDimensionSize s;
    s.Dimension1 = rows;  // written directly, as the model code may
    s.Dimension2 = cols;
    // Writing the fields directly skips the clamping of the constructor, so -2 and -3 reach this
    // call as they are and must be raised to at least 0 here.
    a._allocate_Storage_To_Pointer(s);
    EXPECT_TRUE(a.Size.CheckZeroDim());
    EXPECT_EQ(a.Pointer, nullptr);
    EXPECT_GE(a.Size.Dimension1, 0);
    EXPECT_GE(a.Size.Dimension2, 0);
  }
}

TEST(TwoDimensionArray, NewTextElementsReadZero) {
  TwoDimensionArray<KnString> a;
  a._allocate_Storage_To_Pointer(TwoDimensionSize(1, 2));
  EXPECT_TRUE(a[0][0] == "0");
  EXPECT_TRUE(a[0][1] == "0");
}

TEST(TwoDimensionArray, AssignmentAndCopyAreDeep) {
  TwoDimensionArray<double> src = Table(2, 3);
  TwoDimensionArray<double> assigned = Table(5, 1);
  assigned = src;
  TwoDimensionArray<double> copied(src);
  // Changed after both copies were made; they must still hold 12.0 from 10 * 1 + 2.
  src[1][2] = -1.0;
  for (TwoDimensionArray<double>* c : {&assigned, &copied}) {
    EXPECT_TRUE(c->Size == TwoDimensionSize(2, 3));
    EXPECT_NE(c->Pointer, src.Pointer);
    EXPECT_EQ((*c)[1][2], 12.0);
    EXPECT_EQ((*c)[0][1], 1.0);
  }
  TwoDimensionArray<double> empty;
  // Assigning an empty table must drop the old rows and not keep the 2 by 3 storage.
  assigned = empty;
  EXPECT_EQ(assigned.Pointer, nullptr);
}

TEST(TwoDimensionArray, CopyConstructorDoesNotShareRows) {
  TwoDimensionArray<double>* src = new TwoDimensionArray<double>(Table(2, 2));
  TwoDimensionArray<double> copy(*src);
  delete src;  // a shared row table would now be freed
  EXPECT_EQ(copy[1][1], 11.0);
}

TEST(TwoDimensionArray, SelfAssignmentKeepsContents) {
  TwoDimensionArray<double> a = Table(2, 2);
  TwoDimensionArray<double>& same = a;
  a = same;
  EXPECT_TRUE(a.Size == TwoDimensionSize(2, 2));
  EXPECT_EQ(a[1][0], 10.0);
}

TEST(TwoDimensionArray, DeletePointerLeavesEmptyAndCanRepeat) {
  TwoDimensionArray<double> a = Table(2, 2);
  a._delete_Pointer();
  EXPECT_EQ(a.Pointer, nullptr);
  EXPECT_TRUE(a.Size == TwoDimensionSize());
  // The storage is already gone, so this second release must find a null pointer and do nothing.
  a._release_AllocatedStorage();
  EXPECT_EQ(a.Pointer, nullptr);
}
