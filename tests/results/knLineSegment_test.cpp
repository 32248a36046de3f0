/*
 * Checks a line segment, which joins intercept, slope, APC and range: its defaults, its
 * significance rules and its stored form. MakeSegment supplies the filled segment for the setter
 * and round-trip tests, and the same bytes are read under two versions to show how the version
 * changes the APC's size.
 */
#include "results/knLineSegment.h"

#include <gtest/gtest.h>

#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "support/TkTestSupport.h"

namespace {

class knLineSegmentTest : public tktest::TempDir {};

knLineSegment MakeSegment() {
  knLineSegment s;
  s.SetIntercept(-20.0, 2.0, -10.0, 1e-6, true);
  s.SetSlope(0.01, 0.002, 5.0, 0.0004, true);
  // The statistic 4.8 precedes the p-value 0.0002 here, the reverse of knEstValue::Set; swapping
  // them would compile without complaint.
  s.SetAPC(1.005, 0.6, 1.4, true, 4.8, 0.0002);
  s.SetRange(1990.0, 2001.0);
  return s;
}

TEST_F(knLineSegmentTest, DefaultsCarryTheEstimateMarkers) {
  const knLineSegment s;
  EXPECT_EQ(s.GetAPC().GetPValue(), -1e30);
  EXPECT_EQ(s.GetAPC().GetTestStat(), -1e30);
  EXPECT_EQ(s.GetSlope(), knBetaCoefficient());
  EXPECT_EQ(s.GetRange(), knRange());
}

TEST_F(knLineSegmentTest, SetAPCTakesTheStatisticBeforeThePValue) {
  const knLineSegment s = MakeSegment();
  EXPECT_EQ(s.GetAPC().GetValue(), 1.005);
  EXPECT_EQ(s.GetAPC().GetTestStat(), 4.8);
  EXPECT_EQ(s.GetAPC().GetPValue(), 0.0002);
  EXPECT_EQ(s.GetRange().GetEnd(), 2001.0);
}

TEST_F(knLineSegmentTest, SignificanceNeedsAStrictlySignedIntervalAndAStrictAlpha) {
  struct Case {
    double lower, upper;
    bool significant;
  };
  // The interval must lie strictly on one side of zero: 0 to 5 touches it and fails, 0.1 to 5
  // passes. The CI flag is false throughout, so it has no part in the answer.
  const Case cases[] = {{0.0, 5.0, false}, {-2.0, -0.1, true}, {0.1, 5.0, true},
                        {-1.0, 1.0, false}, {-3.0, 0.0, false}, {0.0, 0.0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lower << " .. " << c.upper);
    knLineSegment s;
    s.SetAPC(1.0, c.lower, c.upper, false, 0.0, 0.0);
    EXPECT_EQ(s.IsAPCSignificant(), c.significant);
  }
  knLineSegment s;
  // A p-value equal to alpha does not count as significant; alpha must be larger.
  s.SetSlope(0.01, 0.002, 5.0, 0.05, true);
  EXPECT_FALSE(s.IsSlopeSignificant(0.05));
  EXPECT_TRUE(s.IsSlopeSignificant(0.050001));
}

TEST_F(knLineSegmentTest, RoundTripsAtCurrentAndOldVersions) {
  const knLineSegment s = MakeSegment();
  {
    KnIO_File out(PathOf("s.bin").c_str(), KnIO_File::ModeWrite);
    s.Write(&out);
    out.Close();
  }
  // Intercept and slope take 33 bytes each (four doubles and a flag), the APC 41 and the range 16,
  // 123 in all.
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("s.bin")).size(), 2u * 33 + 41 + 16);
  KnIO_File in(PathOf("s.bin").c_str(), KnIO_File::ModeRead);
  knLineSegment back;
  back.Read(&in, 5.4);
  EXPECT_EQ(back, s);

  // The same bytes read as a 4.04 record take 16 bytes less for the APC,
  // so the range comes from the p-value and statistic fields.
  KnIO_File old(PathOf("s.bin").c_str(), KnIO_File::ModeRead);
  knLineSegment fromOld;
  fromOld.Read(&old, 4.04);
  // 66 + 25 + 16 = 107 of the 123 bytes are used; the real range stays unread.
  EXPECT_EQ(old.Tell(), 2u * 33 + 25 + 16);
  EXPECT_EQ(fromOld.GetAPC().GetPValue(), -1e30);
  EXPECT_EQ(fromOld.GetRange().GetStart(), 0.0002);
  EXPECT_EQ(fromOld.GetRange().GetEnd(), 4.8);
}

TEST_F(knLineSegmentTest, NullFileRaisesWithClassSource) {
  knLineSegment s;
  try {
    s.Read(nullptr, 5.4);
    FAIL() << "no exception";
  } catch (const KnException& x) {
    EXPECT_STREQ(x.GetErrorMessage(), "Invalid KnIO_File.");
    EXPECT_STREQ(x.GetSource(), "knLineSegment");
  }
  EXPECT_THROW(s.Write(nullptr), KnException);
}

}  // namespace
