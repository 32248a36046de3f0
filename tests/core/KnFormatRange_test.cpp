/*
 * Checks a format range, a low and a high value with a kind number that says which ends belong to
 * it. The type of the constructor arguments picks the overload and with it the data letter, which
 * is why the integers are written with an explicit type. Further tests cover text bounds, copying
 * the low value out, and equality.
 */
#include "core/KnFormatRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/KnException.h"

namespace {

// Kinds 1 to 4 differ only in which ends they include, so values on, between and just outside the
// ends tell them apart.
TEST(KnFormatRange, KindsDecideMembershipAtTheEnds) {
  // kind, value, member of [10, 20] in that kind
  struct Case {
    int32_t kind;
    int32_t value;
    bool member;
  };
  const std::vector<Case> cases = {
      {0, 10, true},  {0, 20, false}, {0, 15, false},                  // single value: the low one
      {1, 10, true},  {1, 20, true},  {1, 9, false},  {1, 21, false},  // low <= v <= high
      {2, 10, true},  {2, 20, false},                                  // low <= v < high
      {3, 10, false}, {3, 20, true},                                   // low < v <= high
      {4, 10, false}, {4, 20, false}, {4, 15, true},                   // low < v < high
      {5, 15, false}, {-1, 10, false},                                 // other kinds hold nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " value " + std::to_string(c.value));
    EXPECT_EQ(KnFormatRange(int32_t{10}, int32_t{20}, c.kind).GetIsInRange(c.value), c.member);
  }
}

TEST(KnFormatRange, EachTypeComparesAsItself) {
  // Unsigned types must not compare as signed ones, nor shorts as longs.
  EXPECT_TRUE(KnFormatRange(uint16_t{40000}, uint16_t{65535}, 1).GetIsInRange(uint16_t{50000}));
  EXPECT_TRUE(KnFormatRange(uint32_t{3000000000u}, uint32_t{4294967295u}, 1).GetIsInRange(uint32_t{4000000000u}));
  EXPECT_TRUE(KnFormatRange(int16_t{-32768}, int16_t{-1}, 1).GetIsInRange(int16_t{-200}));
  EXPECT_FALSE(KnFormatRange(int16_t{-32768}, int16_t{-1}, 1).GetIsInRange(int16_t{0}));
  EXPECT_TRUE(KnFormatRange(-0.5, 0.5, 4).GetIsInRange(0.0));
  EXPECT_FALSE(KnFormatRange(-0.5, 0.5, 4).GetIsInRange(0.5));
  // A comparison with NaN is false, so NaN lies in no range, not even in one whose ends are NaN.
  // Membership written as a negated test, such as !(v < low), would let it in.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int32_t kind = 0; kind <= 4; ++kind) EXPECT_FALSE(KnFormatRange(nan, nan, kind).GetIsInRange(nan)) << kind;
  EXPECT_FALSE(KnFormatRange(-1e300, 1e300, 1).GetIsInRange(nan));
}

// The flag asks for exact case when true. Texts are ordered as whole strings, so "dd" sorts after
// "d" and falls outside "b" to "d".
TEST(KnFormatRange, TextsCompareByteWiseOrIgnoringAsciiCase) {
  const KnFormatRange range("b", "d", 1);
  EXPECT_TRUE(range.GetIsInRange("c", true));
  EXPECT_TRUE(range.GetIsInRange("d", true));
  EXPECT_FALSE(range.GetIsInRange("dd", true));
  EXPECT_FALSE(range.GetIsInRange("C", true));  // "C" sorts before "b" byte-wise
  EXPECT_TRUE(range.GetIsInRange("C", false));
  EXPECT_FALSE(range.GetIsInRange("\xE9", true));  // bytes compare unsigned: 0xE9 > "d"
  const KnFormatRange single("Abc", "", 0);
  EXPECT_TRUE(single.GetIsInRange("aBC", false));
  EXPECT_FALSE(single.GetIsInRange("aBC", true));
  // "_" lies between the capitals and the small letters: case-insensitive
  // order lower-cases first.
  const KnFormatRange underscore("_", "z", 1);
  // Lower-cased, "A" becomes "a", code 97, which lies above "_" at 95. Folding to capitals would
  // leave it at 65 and fail this line.
  EXPECT_TRUE(underscore.GetIsInRange("A", false));
  EXPECT_FALSE(underscore.GetIsInRange("A", true));
}

// The limit does not count the closing zero: 32 characters pass and 33 raise. Null is refused with
// the same message. In the bad pairs one bound is acceptable, so a check of just the low or just
// the high one would be noticed.
TEST(KnFormatRange, TextBoundsAreLimitedTo32Characters) {
  const std::string longest(32, 'x');
  const std::string tooLong(33, 'x');
  EXPECT_NO_THROW(KnFormatRange(longest.c_str(), longest.c_str(), 0));
  const std::vector<std::pair<const char*, const char*>> bad = {
      {tooLong.c_str(), "a"}, {"a", tooLong.c_str()}, {nullptr, "a"}, {"a", nullptr}};
  for (const auto& [low, high] : bad) {
    try {
      KnFormatRange r(low, high, 1);
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_STREQ(e.GetErrorMessage(), "Invalid format range");
      EXPECT_STREQ(e.GetSource(), "KnFormatRange");
      EXPECT_STREQ(e.GetCallpath(), "Constructor(char *sLow) of KnFormatRange");
    }
  }
}

TEST(KnFormatRange, GetLowCopiesTheValueAsTheType) {
  char text[KnFormatRange::kCellSize];
  // Filled with 'z' so that the text comparison holds only if GetLow() writes the closing zero
  // itself.
  std::memset(text, 'z', sizeof text);
  KnFormatRange("abc", "x", 0).GetLow(text, 'A');
  EXPECT_STREQ(text, "abc");
  int32_t i = 0;
  KnFormatRange(int32_t{-5}, int32_t{0}, 1).GetLow(&i, 'I');
  EXPECT_EQ(i, -5);
  double d = 0;
  KnFormatRange(-1e30, 0.0, 0).GetLow(&d, 'N');
  EXPECT_EQ(d, -1e30);
  // A short copies 2 bytes only.
  int32_t wide = 0x7F7F7F7F;
  // On a little-endian machine the value becomes 0x7F7F0001. The mask then checks that the upper
  // two bytes were left alone, as a caller may pass a buffer of just the type's size.
  KnFormatRange(int16_t{1}, int16_t{1}, 0).GetLow(&wide, 'S');
  EXPECT_EQ(wide & 0xFFFF0000, 0x7F7F0000);
  try {
    KnFormatRange(int16_t{1}, int16_t{1}, 0).GetLow(&wide, 'Z');
    ADD_FAILURE() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Invalid character type");
    EXPECT_STREQ(e.GetSource(), "KnFormatRange");
    EXPECT_STREQ(e.GetCallpath(), "GetLow() of KnFormatRange");
  }
}

// A signed and an unsigned short holding 1 have the same bytes, so ranges of different types can
// be equal. Code that needs the type to match has to compare GetDataType() as well.
TEST(KnFormatRange, EqualityComparesKindAndCellBytesNotLetters) {
  EXPECT_TRUE(KnFormatRange(int16_t{1}, int16_t{2}, 1) == KnFormatRange(uint16_t{1}, uint16_t{2}, 1));
  EXPECT_FALSE(KnFormatRange(int32_t{1}, int32_t{2}, 1) == KnFormatRange(int32_t{1}, int32_t{2}, 2));
  EXPECT_FALSE(KnFormatRange(int32_t{1}, int32_t{2}, 1) == KnFormatRange(int32_t{1}, int32_t{3}, 1));
  EXPECT_TRUE(KnFormatRange("ab", "ab", 0) == KnFormatRange("ab", "ab", 0));
  // Built from a letter alone, a range has kind 0 and zero in both ends.
  KnFormatRange cleared('N');
  EXPECT_TRUE(cleared == KnFormatRange(0.0, 0.0, 0));
  KnFormatRange r(int32_t{4}, int32_t{9}, 3);
  // Init() resets the kind and both ends but keeps the letter, so the range remains one of longs.
  r.Init();
  EXPECT_EQ(r.GetRangeType(), 0);
  EXPECT_TRUE(r == KnFormatRange(int32_t{0}, int32_t{0}, 0));
  EXPECT_EQ(r.GetDataType(), 'I');
}

}  // namespace
