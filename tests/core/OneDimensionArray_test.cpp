/*
 * Checks the owned one-dimensional array: its sizes, index errors, element resets, deep copies,
 * assignment and printing. The tests build an array, change it through one operation and compare
 * Size and the elements behind Pointer, with Contents for whole arrays and IndexErrorOf for the
 * thrown text. Record counts constructions, destructions, copies and resets in the shared calls
 * object, so a test that reads the counts must clear it first. FillVector and nested arrays put
 * the same operations on elements that own storage themselves.
 */
#include "core/OneDimensionArray.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "core/KnString.h"
#include "support/OutputCapture.h"

namespace {

const char* const kIndexText = "Index Limit Exceeded! inside MyOwnArray:: operator[]() of OneDimensionArray";

// Calls of the element protocol, counted across all Record objects.
struct Calls {
  int constructed = 0, destroyed = 0, copied = 0, reset = 0;
};
// Shared by the tests here and never cleared on its own. A test that reads the counts assigns
// Calls() first, or it would also see what earlier tests left.
Calls calls;

// A stand-in model record: owns one heap value and follows the member
// convention of the owned arrays.
struct Record {
  int* value;
  Record() {
    ++calls.constructed;
    _initToDefault();
  }
  ~Record() {
    ++calls.destroyed;
    _delete_Pointer();
  }
  void _initToDefault() { value = new int(-1); }
  // Setting the pointer to null makes a second call harmless, since deleting null does nothing.
  void _delete_Pointer() {
    delete value;
    value = nullptr;
  }
  // Writes into the heap value this record already owns, so the two records never share a pointer.
  // The call is counted even for a self-assignment, which copies nothing.
  Record& operator=(const Record& b) {
    ++calls.copied;
    if (this != &b) *value = *b.value;
    return *this;
  }
  // Frees the old value before making a new one, so the record always goes back to -1 whatever it
  // held. The argument is ignored.
  Record& operator=(int) {
    ++calls.reset;
    _delete_Pointer();
    _initToDefault();
    return *this;
  }
};

// Stand-in for a matrix-library vector: assigning a scalar fills every entry,
// so a new (empty) vector stays empty after its reset.
struct FillVector {
  std::vector<double> entries;
  FillVector& operator=(double v) {
    for (double& e : entries) e = v;
    return *this;
  }
};

// Returns the text an index error throws, or "" when none is thrown.
template <class A>
std::string IndexErrorOf(A& a, int32_t i) {
  // For a const array A is deduced as const, so one helper covers both kinds of access. Only a
  // thrown const char* is turned into text; another exception type goes on to the test.
  try {
    a[i];
  } catch (const char* text) {
    return text;
  }
  return "";
}

template <class T>
std::vector<T> Contents(const OneDimensionArray<T>& a) {
  // For an empty array both ends are null, which is a valid empty range and gives an empty vector.
  return std::vector<T>(a.Pointer, a.Pointer + a.Size.Dimension1);
}

}  // namespace

TEST(OneDimensionArray, NegativeOrZeroSizeGivesEmptyArrayWithNullPointer) {
  for (int32_t n : {-3, 0}) {
    SCOPED_TRACE(n);
    OneDimensionArray<double> a(n, nullptr);
    EXPECT_EQ(a.Size.Dimension1, 0);
    EXPECT_EQ(a.Pointer, nullptr);
    EXPECT_EQ(IndexErrorOf(a, 0), kIndexText);
  }
  OneDimensionArray<double> d;
  EXPECT_EQ(d.Pointer, nullptr);
  EXPECT_EQ(d.Size.Dimension1, 0);
}

TEST(OneDimensionArray, IndexOutsideSizeThrowsPlainTextNotKnException) {
  OneDimensionArray<double> a(3, nullptr);
  EXPECT_EQ(Contents(a), (std::vector<double>{0.0, 0.0, 0.0}));
  // With size 3 the valid indexes are 0 to 2, so 3 is the first one past the end. The two extreme
  // values would expose a check whose arithmetic overflows.
  for (int32_t i : {3, -1, 4, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(IndexErrorOf(a, i), kIndexText);
  }
  a[2] = 7.5;
  EXPECT_EQ(a[2], 7.5);
  EXPECT_EQ(&a[2], a.Pointer + 2);
  const OneDimensionArray<double>& ca = a;
  EXPECT_EQ(IndexErrorOf(ca, 3), kIndexText);
  // A KnException handler does not see it; only a catch-all does.
  bool caughtAll = false;
  try {
    try {
      a[3] = 1.0;
    } catch (const KnException&) {
      ADD_FAILURE() << "caught as KnException";
    }
  } catch (...) {
    caughtAll = true;
  }
  EXPECT_TRUE(caughtAll);
  // The failed a[3] = 1.0 throws before anything is stored, so only the earlier write to index 2
  // shows.
  EXPECT_EQ(Contents(a), (std::vector<double>{0.0, 0.0, 7.5}));
}

TEST(OneDimensionArray, NewElementsAreResetByType) {
  OneDimensionArray<KnString> texts(2);
  // A new text element reads as the text "0", not as an empty string.
  EXPECT_TRUE(texts[0] == "0");
  EXPECT_TRUE(texts[1] == "0");
  OneDimensionArray<int32_t> longs(2);
  EXPECT_EQ(Contents(longs), (std::vector<int32_t>{0, 0}));
  OneDimensionArray<bool> flags(2);
  EXPECT_FALSE(flags[0] || flags[1]);
  OneDimensionArray<FillVector> vectors(2);
  EXPECT_TRUE(vectors[0].entries.empty());
  EXPECT_TRUE(vectors[1].entries.empty());
}

TEST(OneDimensionArray, InitializeCopiesFromPointerOrResets) {
  const int32_t values[] = {4, 9};
  OneDimensionArray<int32_t> a(5);
  // The array shrinks from 5 to 2 here: the new size replaces the old one and does not just limit
  // the copy.
  a.initialize(2, values);
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{4, 9}));
  a.initialize(2, nullptr);
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{0, 0}));
  // A negative size wins over a valid source pointer: the array becomes empty.
  a.initialize(-1, values);
  EXPECT_EQ(a.Pointer, nullptr);
  EXPECT_EQ(a.Size.Dimension1, 0);
}

TEST(OneDimensionArray, ElementProtocolCallsAreCountedAndCopiesAreDeep) {
  calls = Calls();
  {
    OneDimensionArray<Record> src(3);
    EXPECT_EQ(calls.constructed, 3);
    EXPECT_EQ(calls.reset, 3);  // every new element is reset once
    for (int32_t i = 0; i < 3; ++i) *src[i].value = 10 + i;

    OneDimensionArray<Record> copy(src);
    OneDimensionArray<Record> assigned(5);
    // Cleared after the arrays are built, so the counts below belong to the assignment alone.
    calls = Calls();
    assigned = src;
    EXPECT_EQ(calls.destroyed, 5);  // old elements destroyed first
    EXPECT_EQ(calls.constructed, 3);
    EXPECT_EQ(calls.reset, 3);
    // The 3 new elements are first constructed, then reset, then copied over, which is why the
    // three counts agree.
    EXPECT_EQ(calls.copied, 3);
    EXPECT_EQ(assigned.Size.Dimension1, 3);

    *src[1].value = 99;
    // Element 1 held 11 when it was copied and became 99 in src afterwards. Both copies must still
    // read 11, so neither shares a heap value with src.
    for (OneDimensionArray<Record>* c : {&copy, &assigned}) {
      EXPECT_NE(c->Pointer, src.Pointer);
      EXPECT_EQ(*(*c)[1].value, 11);
    }
    calls = Calls();
  }
  // Three arrays of 3 elements go out of scope: src, copy and assigned, which shrank from 5 to 3.
  // That makes 9 destructions with none missed or repeated.
  EXPECT_EQ(calls.destroyed, 9);
}

TEST(OneDimensionArray, AssigningSmallerArrayLeavesItsSize) {
  OneDimensionArray<double> five(5), two(2);
  two[1] = 3.0;
  five = two;
  EXPECT_EQ(Contents(five), (std::vector<double>{0.0, 3.0}));
  EXPECT_EQ(IndexErrorOf(five, 2), kIndexText);
  OneDimensionArray<double> empty;
  five = empty;
  EXPECT_EQ(five.Pointer, nullptr);
  EXPECT_EQ(five.Size.Dimension1, 0);
}

TEST(OneDimensionArray, ResetFromZeroResetsEveryLevelAndKeepsSizes) {
  calls = Calls();
  OneDimensionArray<Record> records(2);
  *records[0].value = 5;
  records = 0;
  // Two resets come from building the array and two from the assignment of 0.
  EXPECT_EQ(calls.reset, 4);
  EXPECT_EQ(*records[0].value, -1);
  EXPECT_EQ(records.Size.Dimension1, 2);

  OneDimensionArray<OneDimensionArray<double>> nested(2);
  // Only the second inner array gets storage; the first stays empty, so the reset below also meets
  // an inner array without elements.
  nested[1].initialize(3, nullptr);
  nested[1][2] = 8.0;
  // The outer array hands the 0 to its inner arrays, which pass it on to their numbers. The inner
  // size stays 3 while 8.0 becomes 0.0.
  nested = 0;
  ASSERT_EQ(nested[1].Size.Dimension1, 3);
  EXPECT_EQ(nested[1][2], 0.0);
}

TEST(OneDimensionArray, NestedAndVectorCopiesShareNothing) {
  OneDimensionArray<OneDimensionArray<OneDimensionArray<int32_t>>> src(1);
  src[0].initialize(2, nullptr);
  src[0][1].initialize(2, nullptr);
  src[0][1][1] = 4;
  OneDimensionArray<OneDimensionArray<OneDimensionArray<int32_t>>> copy;
  copy = src;
  src[0][1][1] = 6;
  // Resizing an inner array of the source after the copy must not change the copy, whose first
  // inner array stays at size 0.
  src[0][0].initialize(3, nullptr);
  EXPECT_EQ(copy[0][1][1], 4);
  EXPECT_EQ(copy[0][0].Size.Dimension1, 0);

  OneDimensionArray<FillVector> m(1);
  m[0].entries = {1.5, 1.5};
  OneDimensionArray<FillVector> mc(m);
  m[0].entries[1] = -1.0;
  // The reset fills the two existing entries with zero and does not drop them, while the earlier
  // copy keeps 1.5.
  m = 0;
  EXPECT_EQ(m[0].entries, (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(mc[0].entries, (std::vector<double>{1.5, 1.5}));
}

TEST(OneDimensionArray, SelfAssignmentKeepsContents) {
  OneDimensionArray<Record> a(2);
  *a[0].value = 3;
  *a[1].value = 4;
  OneDimensionArray<Record>& same = a;
  // An assignment that destroyed the old elements before checking for itself would read freed
  // values here.
  a = same;
  ASSERT_EQ(a.Size.Dimension1, 2);
  EXPECT_EQ(*a[0].value, 3);
  EXPECT_EQ(*a[1].value, 4);
}

TEST(OneDimensionArray, InitializeFromItsOwnElementsKeepsTheValues) {
  OneDimensionArray<KnString> a(3);
  a[0] = "p";
  a[1] = "q";
  a[2] = "r";
  // The source lies inside the array's own storage, so the values must be read before the old
  // elements are destroyed. Starting at index 1 with size 2 gives "q" and "r".
  a.initialize(2, a.Pointer + 1);
  ASSERT_EQ(a.Size.Dimension1, 2);
  EXPECT_TRUE(a[0] == "q");
  EXPECT_TRUE(a[1] == "r");
}

TEST(OneDimensionArray, FailingElementResetPassesThroughAndFreesTheNewElements) {
  // Construction succeeds and only the reset throws, so the failure comes after the new storage
  // exists.
  struct Refusing {
    Refusing& operator=(int) { throw std::runtime_error("reset refused"); }
  };
  OneDimensionArray<Refusing> a;
  EXPECT_THROW(a._allocate_Storage_To_Pointer(3), std::runtime_error);
  // The array is left empty, so its destructor has no half-built elements to free.
  EXPECT_EQ(a.Pointer, nullptr);
  EXPECT_EQ(a.Size.Dimension1, 0);
}

TEST(OneDimensionArray, PrintSendsHeaderAndOneLinePerElementAsOneSinkMessage) {
  const int32_t values[] = {4, 9};
  OneDimensionArray<int32_t> a(2, values);
  const tktest::CapturedOutput got = tktest::CaptureOutput(true, [&] { a.Print(); });
  // The sink list holds a single string: header and element lines are joined before they are sent.
  EXPECT_EQ(got.sink, std::vector<std::string>({"Data stored in the Pointer:\nPointer[0]=4\nPointer[1]=9\n"}));
  EXPECT_EQ(got.out, "");
}
