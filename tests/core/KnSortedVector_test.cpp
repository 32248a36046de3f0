/*
 * Checks a vector that InsertElement keeps sorted and BFind searches. Both take a flag that
 * settles what happens among equal elements: true means the front of the run, false its back. The
 * order comes from a less and an equal functor, which must agree with each other. Doubles cover
 * positions and misses through tables, while tagged elements with equal keys make the order inside
 * a run visible.
 */
#include "core/KnSortedVector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Stand-ins for the callers' comparison functors on doubles.
struct LessDouble {
  bool operator()(double a, double b) const { return a < b; }
};
struct EqualDouble {
  bool operator()(double a, double b) const { return a == b; }
};
using SortedDoubles = KnSortedVector<double, KnVector<double>, LessDouble, EqualDouble>;

// An element whose order uses the key only, so equal keys can be told apart.
struct Tagged {
  int key;
  char tag;
};
struct LessKey {
  bool operator()(const Tagged& a, const Tagged& b) const { return a.key < b.key; }
};
struct EqualKey {
  bool operator()(const Tagged& a, const Tagged& b) const { return a.key == b.key; }
};
using SortedTagged = KnSortedVector<Tagged, KnVector<Tagged>, LessKey, EqualKey>;

SortedDoubles Build(std::initializer_list<double> values) {
  SortedDoubles v;
  // Inserting one by one allows unsorted input: 3, 2, 1, 2 ends up as 1, 2, 2, 3.
  for (double x : values) v.InsertElement(x, true);
  return v;
}

// Position of an iterator, or -1 for the end iterator.
long PositionOf(SortedDoubles& v, SortedDoubles::iterator it) {
  // The end iterator is mapped apart, because its distance from begin is the element count and
  // would look like a position.
  return it == v.end() ? -1 : static_cast<long>(it - v.begin());
}

std::vector<double> Contents(const SortedDoubles& v) {
  std::vector<double> out;
  for (uint32_t i = 0; i < v.GetNumElements(); ++i) out.push_back(v.GetElement(i));
  return out;
}

}  // namespace

TEST(KnSortedVector, BFindGivesFirstOrLastEqualElementOrEnd) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The vector holds 1, 2, 2, 3, so only the value 2 tells the two flags apart. The misses lie
  // between, below and above the elements, and a NaN compares false with each of them; a miss
  // gives end whatever the flag.
  struct Case {
    double value;
    bool bFirst;
    long position;  // -1: end
  } const cases[] = {
      {2.0, true, 1}, {2.0, false, 2}, {1.0, true, 0}, {1.0, false, 0}, {3.0, true, 3},
      {3.0, false, 3}, {2.5, true, -1}, {2.5, false, -1}, {0.5, true, -1}, {0.5, false, -1},
      {4.0, true, -1}, {4.0, false, -1}, {nan, true, -1}, {nan, false, -1},
  };
  SortedDoubles v = Build({3.0, 2.0, 1.0, 2.0});
  ASSERT_EQ(Contents(v), (std::vector<double>{1.0, 2.0, 2.0, 3.0}));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value << " bFirst " << c.bFirst);
    EXPECT_EQ(PositionOf(v, v.BFind(c.value, c.bFirst)), c.position);
  }
}

TEST(KnSortedVector, BFindOnEmptyVectorGivesEnd) {
  // There is no element to compare with, so the search has to give its answer without reading one.
  SortedDoubles v;
  EXPECT_TRUE(v.BFind(1.0, true) == v.end());
  EXPECT_TRUE(v.BFind(1.0, false) == v.end());
}

TEST(KnSortedVector, InsertElementPlacesValueByFlag) {
  // Each value goes into 1, 2, 3. A second 2 lands at position 1, ahead of the old one, or at 2,
  // behind it; 0 and 4 have no equals, so the flag changes nothing.
  struct Case {
    double value;
    bool bFirst;
    long position;
  } const cases[] = {
      {2.0, true, 1}, {2.0, false, 2}, {0.0, true, 0}, {0.0, false, 0}, {4.0, true, 3}, {4.0, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value << " bFirst " << c.bFirst);
    SortedDoubles v = Build({1.0, 2.0, 3.0});
    SortedDoubles::iterator it = v.InsertElement(c.value, c.bFirst);
    EXPECT_EQ(PositionOf(v, it), c.position);
    // The returned iterator must lead to the new element in the grown vector.
    EXPECT_EQ(*it, c.value);
    EXPECT_EQ(v.GetNumElements(), 4u);
    std::vector<double> got = Contents(v);
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
  }
}

TEST(KnSortedVector, TiesGoBeforeEqualsWithFirstAndAfterThemWithoutAndBFindHonoursTheSame) {
  SortedTagged v;
  v.InsertElement({1, 'x'}, true);
  v.InsertElement({3, 'y'}, true);
  v.InsertElement({2, 'a'}, true);
  v.InsertElement({2, 'b'}, true);   // before 'a'
  v.InsertElement({2, 'c'}, false);  // after every 2
  v.InsertElement({2, 'd'}, true);   // before every 2
  // The run of 2s grows from a to b a, then b a c, then d b a c, between x with key 1 and y with
  // key 3.
  const char expected[] = {'x', 'd', 'b', 'a', 'c', 'y'};
  ASSERT_EQ(v.GetNumElements(), 6u);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(v.GetElement(i).tag, expected[i]) << "position " << i;
  // The tag of the sought value plays no part, as the functors look at the key alone.
  EXPECT_EQ(v.BFind({2, '?'}, true)->tag, 'd');
  EXPECT_EQ(v.BFind({2, '?'}, false)->tag, 'c');
}

TEST(KnSortedVector, DefaultComparisonsOrderPlainValues) {
  // Without functors in the template arguments, the defaults must order doubles in ascending
  // order.
  KnSortedVector<double> v;
  v.InsertElement(2.5, true);
  v.InsertElement(-1.0, true);
  EXPECT_EQ(v.GetElement(0), -1.0);
  EXPECT_TRUE(v.BFind(2.5, true) == v.begin() + 1);
}
