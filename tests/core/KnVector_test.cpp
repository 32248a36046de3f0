/*
 * Checks a vector with range-checked access: a bad position raises an exception and changes
 * nothing, copies share no elements, and held values are destroyed while pointees are left alone.
 * A helper fills vectors with numbers from 10 upward, so a value reveals the position it was added
 * at. Lifetimes are watched through a type with a static counter of live objects; the tests share
 * that counter, so each has to bring it back to zero.
 */
#include "core/KnVector.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/KnException.h"
#include "core/KnString.h"

namespace {

struct RangeCase {
  const char* name;
  uint32_t count;  // elements 10, 11, ... before the call
  // Takes the vector by reference, so the test can inspect the same object after the throw.
  std::function<void(KnVector<int>&)> call;
  const char* message;
};

KnVector<int> Numbers(uint32_t count) {
  KnVector<int> v;
  for (uint32_t i = 0; i < count; ++i) v.AddElement(10 + static_cast<int>(i));
  return v;
}

// Counts live instances, to see what the vector destroys.
struct Tracked {
  static int live;
  Tracked() { ++live; }
  // Copies must count as well, or destroying them would drive the counter below zero. Declaring
  // this constructor also suppresses the implicit move constructor, so a move counts as a copy.
  Tracked(const Tracked&) { ++live; }
  Tracked& operator=(const Tracked&) = default;
  ~Tracked() { --live; }
};
int Tracked::live = 0;

}  // namespace

TEST(KnVector, BadPositionRaisesLevelZeroExceptionAndLeavesVectorUnchanged) {
  // The message prints the position as signed and the upper bound as count minus one, which gives
  // "0 to -1" for an empty vector.
  const RangeCase cases[] = {
      {"GetElement on empty", 0, [](KnVector<int>& v) { v.GetElement(0); },
       "Index 0 out of range; vector is from 0 to -1"},
      {"const GetElement past end", 2,
       [](KnVector<int>& v) { static_cast<const KnVector<int>&>(v).GetElement(2); },
       "Index 2 out of range; vector is from 0 to 1"},
      {"PutElement at count", 3, [](KnVector<int>& v) { v.PutElement(7, 3); },
       "Index 3 out of range; vector is from 0 to 2"},
      {"position -1 as int", 3, [](KnVector<int>& v) { v.GetElement(static_cast<uint32_t>(int32_t{-1})); },
       "Index -1 out of range; vector is from 0 to 2"},
      {"RemoveElement past end", 3, [](KnVector<int>& v) { v.RemoveElement(5); },
       "Index 5 out of range; vector is from 0 to 2"},
      {"operator[] past end", 1, [](KnVector<int>& v) { v[1] = 4; },
       "Index 1 out of range; vector is from 0 to 0"},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    KnVector<int> v = Numbers(c.count);
    try {
      c.call(v);
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_STREQ(e.GetErrorMessage(), c.message);
      EXPECT_STREQ(e.GetSource(), "KnVector");
      EXPECT_EQ(e.GetLevel(), KnException::Normal);
      EXPECT_STREQ(e.GetCallpath(), "");
    }
    ASSERT_EQ(v.GetNumElements(), c.count);
    // PutElement and operator[] must fail before storing, so the values still run 10, 11 and so
    // on.
    for (uint32_t i = 0; i < c.count; ++i) EXPECT_EQ(v.GetElement(i), 10 + static_cast<int>(i));
  }
}

TEST(KnVector, AddElementAppendsAtTheEndWhereGetAndPutReachIt) {
  KnVector<int> v = Numbers(3);
  // The returned iterator points at the new element, here at position 3.
  KnVector<int>::iterator it = v.AddElement(42);
  EXPECT_EQ(*it, 42);
  ASSERT_EQ(v.GetNumElements(), 4u);
  EXPECT_EQ(v.GetElement(3), 42);
  v.PutElement(5, 3);
  EXPECT_EQ(v[3], 5);
}

TEST(KnVector, RemoveElementShiftsLaterElementsDownAndRemoveAllEmpties) {
  KnVector<KnString> v;
  v.AddElement("a");
  v.AddElement("b");
  v.AddElement("c");
  v.RemoveElement(0);
  ASSERT_EQ(v.GetNumElements(), 2u);
  EXPECT_TRUE(v.GetElement(0) == "b");
  EXPECT_TRUE(v.GetElement(1) == "c");
  v.RemoveAllElements();
  EXPECT_EQ(v.GetNumElements(), 0u);
  v.AddElement("d");
  EXPECT_TRUE(v.GetElement(0) == "d");
}

TEST(KnVector, FillConstructorIgnoresStartPosition) {
  // The arguments are count, start position and fill value. The 5 has no effect: the elements sit
  // at 0 to 2, and reading position 5 throws.
  KnVector<double> v(3, 5, 1.5);
  ASSERT_EQ(v.GetNumElements(), 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(v.GetElement(i), 1.5);
  EXPECT_THROW(v.GetElement(5), KnException);
}

TEST(KnVector, SelfAssignmentKeepsContents) {
  KnVector<KnString> v;
  v.AddElement("x");
  v.AddElement("y");
  KnVector<KnString>& same = v;
  // An assignment that cleared its target before copying would lose both elements here.
  v = same;
  ASSERT_EQ(v.GetNumElements(), 2u);
  EXPECT_TRUE(v.GetElement(0) == "x");
  EXPECT_TRUE(v.GetElement(1) == "y");
}

TEST(KnVector, CopiesOfVectorsOfVectorsShareNothing) {
  KnVector<KnVector<int>> rows;
  rows.AddElement(Numbers(2));
  rows.AddElement(Numbers(1));
  KnVector<KnVector<int>> copied(rows);
  KnVector<KnVector<int>> assigned;
  // The target already holds a row, which the assignment must replace and not extend.
  assigned.AddElement(Numbers(5));
  assigned = rows;
  // The source changes after the copying: its 11 becomes 99 and its second row grows to two. Both
  // copies must still show 11 and a length of 1.
  rows.GetElement(0).PutElement(99, 1);
  rows.GetElement(1).AddElement(7);
  for (const KnVector<KnVector<int>>* c : {&copied, &assigned}) {
    ASSERT_EQ(c->GetNumElements(), 2u);
    EXPECT_EQ(c->GetElement(0).GetElement(1), 11);
    EXPECT_EQ(c->GetElement(1).GetNumElements(), 1u);
  }
}

TEST(KnVector, VectorOfPointersNeverDeletesThePointees) {
  Tracked a, b;
  {
    KnVector<Tracked*> v;
    v.AddElement(&a);
    v.AddElement(&b);
    v.RemoveElement(0);
    v.RemoveAllElements();
    v.AddElement(&a);
  }
  // Both locals are still alive here, so 2 means that neither removal nor the vector's own end
  // destroyed a pointee.
  EXPECT_EQ(Tracked::live, 2);
}

TEST(KnVector, RemovalAndDestructionDestroyHeldElements) {
  {
    // The temporary fill value is counted too, but it is gone by the end of this statement, which
    // leaves the four elements.
    KnVector<Tracked> v(4, 0, Tracked());
    EXPECT_EQ(Tracked::live, 4);
    v.RemoveElement(1);
    EXPECT_EQ(Tracked::live, 3);
  }
  EXPECT_EQ(Tracked::live, 0);
}

TEST(KnVector, BoolVectorReadsAndWritesThroughCheckedAccess) {
  KnVector<bool> v(2, 0, false);
  v.PutElement(true, 1);
  // Writing position 1 must leave its neighbour at false.
  EXPECT_FALSE(v.GetElement(0));
  EXPECT_TRUE(v.GetElement(1));
  EXPECT_THROW(v.PutElement(true, 2), KnException);
}
