/*
 * Checks how a knAAPCValue holds an estimate with its limits, a year range, two flags and a
 * significance level, first in memory and then as a stored record. The file tests write a record
 * with Write, inspect, alter or shorten its raw bytes, and load the result with Read, so they
 * depend on the exact byte offsets of the layout.
 */
#include "results/knAAPCValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "support/TkTestSupport.h"

namespace {

class knAAPCValueTest : public tktest::TempDir {};

TEST_F(knAAPCValueTest, StartsUnsetWith9999Markers) {
  const knAAPCValue a;
  EXPECT_FALSE(a.IsRangeSet());
  EXPECT_FALSE(a.HasValidRange());
  EXPECT_EQ(a.GetSigLevel(), 0.0);
  EXPECT_EQ(a.GetRangeStart(), 0.0);
  EXPECT_EQ(a.GetRangeEnd(), 0.0);
  EXPECT_EQ(a.GetAAPC().GetValue(), 0.0);
  EXPECT_FALSE(a.GetAAPC().HasValidCI());
  EXPECT_EQ(a.GetAAPC().GetPValue(), 9999.0);
  EXPECT_EQ(a.GetAAPC().GetTestStat(), 9999.0);
}

TEST_F(knAAPCValueTest, SetRangeMarksTheRangeSet) {
  knAAPCValue a;
  a.SetRange(1990.0, 2000.0);
  EXPECT_TRUE(a.IsRangeSet());
  EXPECT_EQ(a.GetRangeStart(), 1990.0);
  EXPECT_EQ(a.GetRangeEnd(), 2000.0);
}

TEST_F(knAAPCValueTest, UpperLimitAbove1e49IsStoredAsInfinity) {
  knAAPCValue a;
  a.SetAAPC(1.5, -1e50, 1e50, true, 2.0, 0.04);
  EXPECT_EQ(a.GetAAPC().GetUpper(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(a.GetAAPC().GetLower(), -1e50);
  EXPECT_EQ(a.GetAAPC().GetTestStat(), 2.0);
  EXPECT_EQ(a.GetAAPC().GetPValue(), 0.04);
  // The bound is exclusive: 1e49 itself is kept, while 1e50 above became infinity. The lower limit
  // gets no such treatment, as -1e50 was stored unchanged.
  a.SetAAPC(1.5, 0.5, 1e49, true, 2.0, 0.04);
  EXPECT_EQ(a.GetAAPC().GetUpper(), 1e49);
}

// The p-value is 0.0 in all three calls, yet the first is not significant: the interval decides,
// and a limit of exactly 0 counts as touching zero. An upper limit stored as infinity does not
// stop the third from being significant.
TEST_F(knAAPCValueTest, SignificanceIsStrictOnBothSides) {
  knAAPCValue a;
  a.SetAAPC(1.0, 0.0, 5.0, true, 0.0, 0.0);
  EXPECT_FALSE(a.IsAAPCSignificant());
  a.SetAAPC(-1.0, -2.0, -0.1, true, 0.0, 0.0);
  EXPECT_TRUE(a.IsAAPCSignificant());
  a.SetAAPC(1.0, 0.2, 1e50, true, 0.0, 0.0);
  EXPECT_TRUE(a.IsAAPCSignificant());
}

TEST_F(knAAPCValueTest, LabelUsesTheRequestedPrecision) {
  knAAPCValue a;
  a.SetRange(1990.0, 2000.0);
  EXPECT_STREQ(a.GetLabel(2).GetCString(), "1990.00-2000.00");
  EXPECT_STREQ(a.GetLabel(0).GetCString(), "1990-2000");
  // 1e300 prints with 301 digits before the point, so the label has 5 + 301 + 2 = 308 characters,
  // far more than an ordinary year range needs.
  a.SetRange(-0.5, 1e300);
  EXPECT_EQ(a.GetLabel(1).GetLength(), std::strlen("-0.5-") + 301 + 2);
}

// Stored files hold the two flags as 2-byte shorts.
TEST_F(knAAPCValueTest, FlagsAreStoredAsTwoByteShorts) {
  knAAPCValue a;
  a.SetRange(1990.0, 2000.0);
  a.SetAAPC(1.2, 0.3, 2.1, true, 2.5, 0.01);
  a.SetSigLevel(0.05);
  {
    KnIO_File out(PathOf("a.bin").c_str(), KnIO_File::ModeWrite);
    a.Write(&out);
    out.Close();
  }
  const std::string bytes = tktest::ReadFileBytes(PathOf("a.bin"));
  // The first 57 bytes precede the flags; the range-set flag is at 57, the valid-range flag at 59
  // and the 8-byte level at 61, which makes 69 bytes.
  ASSERT_EQ(bytes.size(), 41u + 16 + 2 + 2 + 8);
  EXPECT_EQ(bytes.substr(57, 4), std::string("\x01\x00\x00\x00", 4));
  double level = 0.0;
  std::memcpy(&level, bytes.data() + 61, 8);
  EXPECT_EQ(level, 0.05);

  KnIO_File in(PathOf("a.bin").c_str(), KnIO_File::ModeRead);
  knAAPCValue back;
  back.Read(&in, 5.4);
  EXPECT_EQ(back, a);
  EXPECT_TRUE(back.IsRangeSet());
  // SetRange raises only the range-set flag; the valid-range flag has its own setter and stays
  // false.
  EXPECT_FALSE(back.HasValidRange());
}

TEST_F(knAAPCValueTest, AnyNonZeroShortReadsAsTrue) {
  knAAPCValue a;
  a.SetHasValidRange(true);
  {
    KnIO_File out(PathOf("a.bin").c_str(), KnIO_File::ModeWrite);
    a.Write(&out);
    out.Close();
  }
  std::string bytes = tktest::ReadFileBytes(PathOf("a.bin"));
  // The low byte is 0 and the high byte 2, so a reader that looked at the first byte alone would
  // take this flag for false.
  bytes[57] = '\x00';
  bytes[58] = '\x02';  // RangeSet = 512
  tktest::WriteFileBytes(PathOf("b.bin"), bytes);
  KnIO_File in(PathOf("b.bin").c_str(), KnIO_File::ModeRead);
  knAAPCValue back;
  back.Read(&in, 5.4);
  EXPECT_TRUE(back.IsRangeSet());
  EXPECT_TRUE(back.HasValidRange());
}

TEST_F(knAAPCValueTest, NullFileAndShortRecordRaise) {
  knAAPCValue a;
  EXPECT_THROW(a.Write(nullptr), KnException);
  EXPECT_THROW(a.Read(nullptr, 5.4), KnException);
  {
    KnIO_File out(PathOf("a.bin").c_str(), KnIO_File::ModeWrite);
    a.Write(&out);
    out.Close();
  }
  const std::string bytes = tktest::ReadFileBytes(PathOf("a.bin"));
  // One byte less than a full record, so the data runs out inside the significance level at the
  // end.
  tktest::WriteFileBytes(PathOf("short.bin"), bytes.substr(0, bytes.size() - 1));
  KnIO_File in(PathOf("short.bin").c_str(), KnIO_File::ModeRead);
  try {
    a.Read(&in, 5.4);
    FAIL() << "no exception";
  } catch (const KnException& x) {
    EXPECT_NE(std::strstr(x.GetCallpath(), "Read() of knAAPCValue"), nullptr) << x.GetCallpath();
  }
}

}  // namespace
