/*
 * Checks the counting tables, the enumeration of combinations and subsets, the list edits and the
 * array conversions against small results that can be worked by hand. An enumeration is a loop in
 * which each returned array is fed back in: an empty array starts the run and an empty result ends
 * it. Elements and positions in these lists count from 1, while the C++ containers they are
 * compared with count from 0.
 */
#include "stats/CombinationTools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/KnException.h"
#include "core/KnMatrix.h"

namespace {

// An empty list is passed as size 0 with a null pointer, because data() of an empty vector points
// to no element.
OneDimensionArray<int32_t> arr(const std::vector<int32_t>& v) {
  return OneDimensionArray<int32_t>(static_cast<int32_t>(v.size()), v.empty() ? nullptr : v.data());
}

std::vector<int32_t> vec(const OneDimensionArray<int32_t>& a) {
  std::vector<int32_t> v;
  for (int32_t i = 0; i < a.Size.Dimension1; ++i) v.push_back(a[i]);
  return v;
}

// Row 0 is filler, not the Pascal row {1}: it holds as many zeros as the requested maximum, three
// for 3 and none for 0. A negative maximum yields no rows.
TEST(CombinationTools, BinomialTableHoldsZerosThenPascalRows) {
  BinomialTable t;
  getBinomialTable(t, 3);
  EXPECT_EQ(t, (BinomialTable{{0, 0, 0}, {1, 1}, {1, 2, 1}, {1, 3, 3, 1}}));
  BinomialTable zero;
  getBinomialTable(zero, 0);
  EXPECT_EQ(zero, (BinomialTable{{}}));
  BinomialTable none;
  getBinomialTable(none, -1);
  EXPECT_TRUE(none.empty());
}

TEST(CombinationTools, BinomialCountsPastThirtyTwoBitsAreExact) {
  // Reference values: Python math.comb.
  struct Case {
    int n, k;
    int64_t value;
  };
  // C(34,17) is the first value here above 2147483647, and C(66,33) still fits a signed 64-bit
  // integer.
  const Case cases[] = {{20, 10, 184756},
                        {33, 16, 1166803110},
                        {34, 17, 2333606220},
                        {40, 20, 137846528820},
                        {66, 33, 7219428434016265740}};
  BinomialTable t;
  getBinomialTable(t, 66);
  ASSERT_EQ(t.size(), 67u);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "C(" << c.n << "," << c.k << ")");
    EXPECT_EQ(t[c.n][c.k], c.value);
  }
}

TEST(CombinationTools, BinomialTableRefusesCountsBeyondSixtyFourBits) {
  // C(67,33) is about 1.42e19, above the signed limit of about 9.22e18, so 67 is the first size
  // refused. The table must be left empty after the throw.
  BinomialTable t;
  try {
    getBinomialTable(t, 67);
    FAIL() << "no exception";
  } catch (const KnException& e) {
    EXPECT_NE(std::strstr(e.GetErrorMessage(), "67 groups"), nullptr) << e.GetErrorMessage();
  }
  EXPECT_TRUE(t.empty());
}

TEST(CombinationTools, CombinationsRunInLexicographicOrder) {
  std::vector<std::vector<int32_t> > seen;
  OneDimensionArray<int32_t> c;
  while ((c = getNextCombination(c, 2, 4)).Size.Dimension1 > 0) seen.push_back(vec(c));
  EXPECT_EQ(seen, (std::vector<std::vector<int32_t> >{{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}}));
  // {3, 4} is the last pair from 4, so it has no successor; below, 3 out of 2 has not even a first
  // combination.
  EXPECT_EQ(getNextCombination(arr({3, 4}), 2, 4).Size.Dimension1, 0);
  EXPECT_EQ(getNextCombination(arr({}), 3, 2).Size.Dimension1, 0);
}

TEST(CombinationTools, SubsetsRunBySizeThenLexicographically) {
  std::vector<std::vector<int32_t> > seen;
  OneDimensionArray<int32_t> s;
  while ((s = getNextSubset(s, 2, 3)).Size.Dimension1 > 0) seen.push_back(vec(s));
  EXPECT_EQ(seen, (std::vector<std::vector<int32_t> >{{1}, {2}, {3}, {1, 2}, {1, 3}, {2, 3}}));
  // {3} is the last subset of size 1, so the run moves on to the first of size 2.
  EXPECT_EQ(vec(getNextSubset(arr({3}), 2, 3)), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(getNextSubset(arr({1, 2, 3}), 2, 3).Size.Dimension1, 0);
}

TEST(CombinationTools, SubsetCountMatchesTheBinomialTable) {
  BinomialTable t;
  getBinomialTable(t, 9);
  int64_t expected = 0;
  // Sizes 1 to 4 out of 9 give 9 + 36 + 84 + 126 = 255 subsets.
  for (int s = 1; s <= 4; ++s) expected += t[9][s];
  int64_t count = 0;
  OneDimensionArray<int32_t> s;
  while ((s = getNextSubset(s, 4, 9)).Size.Dimension1 > 0) ++count;
  EXPECT_EQ(count, expected);
}

TEST(CombinationTools, ListSurgery) {
  EXPECT_EQ(vec(removeElementsAt(arr({10, 20, 30, 40}), arr({2, 4}))), (std::vector<int32_t>{10, 30}));
  EXPECT_EQ(removeElementsAt(arr({10, 20}), arr({1, 2})).Size.Dimension1, 0);
  // The third argument leads the result, and the elements follow in the order of the index list:
  // position 3 gives 30, then position 1 gives 10.
  EXPECT_EQ(vec(selectElementsByIndex(arr({10, 20, 30}), arr({3, 1}), 0)), (std::vector<int32_t>{0, 30, 10}));
  EXPECT_EQ(vec(selectElementsByIndex(arr({10}), arr({}), 5)), (std::vector<int32_t>{5}));
  EXPECT_EQ(vec(removeEndPoints(arr({0, 2, 5, 7}))), (std::vector<int32_t>{2, 5}));
  EXPECT_EQ(removeEndPoints(arr({0, 7})).Size.Dimension1, 0);
  EXPECT_EQ(vec(addEndPoints(arr({2, 5}), 7)), (std::vector<int32_t>{0, 2, 5, 7}));
  EXPECT_EQ(vec(addEndPoints(arr({}), 4)), (std::vector<int32_t>{0, 4}));
}

TEST(CombinationTools, PositionPastTheArrayThrowsTheArrayText) {
  try {
    // This error arrives as a plain C string, so a handler for KnException would not catch it.
    selectElementsByIndex(arr({1, 2, 3}), arr({4}), 0);
    FAIL() << "no exception";
  } catch (const char* text) {
    EXPECT_STREQ(text, "Index Limit Exceeded! inside MyOwnArray:: operator[]() of OneDimensionArray");
  }
}

TEST(CombinationTools, ConversionsAndFlagReset) {
  OneDimensionArray<OneDimensionArray<int32_t> > arrays(2);
  arrays[0] = arr({1, 2});
  arrays[1] = arr({3});
  const IntegerList rows = toStdVectors(arrays);
  EXPECT_EQ(rows, (IntegerList{{1, 2}, {3}}));
  EXPECT_EQ(toStdVectorsSingle(arr({4, 9})), (IntegerList{{4, 9}}));
  // The longest row sets the width, and the shorter row is filled with 0, as element (2, 2) shows.
  kn::Matrix m = toMatrix(rows);
  ASSERT_EQ(m.Nrows(), 2);
  ASSERT_EQ(m.Ncols(), 2);
  EXPECT_EQ(m(1, 2), 2.0);
  EXPECT_EQ(m(2, 1), 3.0);
  EXPECT_EQ(m(2, 2), 0.0);
  EXPECT_EQ(toMatrix(IntegerList{}).Nrows(), 0);

  OneDimensionArray<bool> flags(2);
  flags[0] = true;
  resetBoolArray(flags, 3);
  ASSERT_EQ(flags.Size.Dimension1, 3);
  EXPECT_FALSE(flags[0]);
  resetBoolArray(flags, -2);
  EXPECT_EQ(flags.Size.Dimension1, 0);
}

}  // namespace
