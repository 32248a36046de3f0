/*
 * Checks an estimate record from construction to disk: its setters, the two different "not
 * computed" markers, and the binary layout. The file tests write through KnIO_File into a
 * temporary folder, close the file, and then compare raw bytes or read them back, so a field order
 * that is wrong in both Write and Read still shows. The version number given to Read decides
 * whether a p-value and a statistic are expected after the CI flag.
 */
#include "results/knEstValue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "support/TkTestSupport.h"

namespace {

class knEstValueTest : public tktest::TempDir {};

// Appends the bytes of each double as they lie in memory, so expected records follow the byte
// order of the machine running the test. Three values give 24 bytes.
std::string Doubles(std::initializer_list<double> values) {
  std::string out;
  for (double d : values) out.append(reinterpret_cast<const char*>(&d), 8);
  return out;
}

TEST_F(knEstValueTest, ConstructorsSetTheirOwnNotComputedMarkers) {
  const knEstValue fresh;
  EXPECT_EQ(fresh.GetLower(), 0.0);
  EXPECT_EQ(fresh.GetUpper(), 0.0);
  EXPECT_EQ(fresh.GetValue(), 0.0);
  EXPECT_FALSE(fresh.HasValidCI());
  EXPECT_EQ(fresh.GetPValue(), -1e30);
  EXPECT_EQ(fresh.GetTestStat(), -1e30);

  // This constructor marks p-value and statistic with 9999, the default one with -1e30, so a check
  // for one marker misses the other.
  const knEstValue knot(1995.5, 1993.0, 1998.0, true);
  EXPECT_EQ(knot.GetValue(), 1995.5);
  EXPECT_EQ(knot.GetLower(), 1993.0);
  EXPECT_EQ(knot.GetUpper(), 1998.0);
  EXPECT_TRUE(knot.HasValidCI());
  EXPECT_EQ(knot.GetPValue(), 9999.0);
  EXPECT_EQ(knot.GetTestStat(), 9999.0);
}

TEST_F(knEstValueTest, SetWritesAllFieldsAndSetCIOnlyTheInterval) {
  knEstValue e;
  e.Set(2.5, 1.0, 4.0, true, 0.03, 2.1);
  EXPECT_EQ(e.GetValue(), 2.5);
  EXPECT_EQ(e.GetPValue(), 0.03);
  EXPECT_EQ(e.GetTestStat(), 2.1);
  e.SetCI(-1.0, 6.0, false);
  EXPECT_EQ(e.GetLower(), -1.0);
  EXPECT_EQ(e.GetUpper(), 6.0);
  EXPECT_FALSE(e.HasValidCI());
  EXPECT_EQ(e.GetValue(), 2.5);
  EXPECT_EQ(e.GetPValue(), 0.03);
}

TEST_F(knEstValueTest, WritesFieldsInStoredOrderAndReadsThemBack) {
  knEstValue e;
  e.Set(2.5, 1.0, 4.0, true, 0.03, 2.1);
  {
    KnIO_File out(PathOf("e.bin").c_str(), KnIO_File::ModeWrite);
    e.Write(&out);
    out.Close();
  }
  const std::string bytes = tktest::ReadFileBytes(PathOf("e.bin"));
  // The limits come before the value: three doubles, one flag byte, then p-value and statistic, 24
  // + 1 + 16 = 41 bytes.
  EXPECT_EQ(bytes, Doubles({1.0, 4.0, 2.5}) + std::string(1, '\1') + Doubles({0.03, 2.1}));

  KnIO_File in(PathOf("e.bin").c_str(), KnIO_File::ModeRead);
  knEstValue back;
  back.Read(&in, 5.4);
  EXPECT_EQ(back, e);
}

// Before 4.05 the record has no p-value and statistic; they keep -1e30 and
// are written out as such by the current layout.
TEST_F(knEstValueTest, OldRecordKeepsNotComputedTestAndWritesItAgain) {
  tktest::WriteFileBytes(PathOf("old.bin"), Doubles({1.0, 4.0, 2.5}) + std::string(1, '\0'));
  knEstValue e;
  {
    KnIO_File in(PathOf("old.bin").c_str(), KnIO_File::ModeRead);
    e.Read(&in, 4.04);
    // Three doubles and the flag are 24 + 1 = 25 bytes: an old record ends at the flag.
    EXPECT_EQ(in.Tell(), 25u);
  }
  EXPECT_EQ(e.GetValue(), 2.5);
  EXPECT_EQ(e.GetPValue(), -1e30);
  EXPECT_EQ(e.GetTestStat(), -1e30);
  {
    KnIO_File out(PathOf("new.bin").c_str(), KnIO_File::ModeWrite);
    e.Write(&out);
    out.Close();
  }
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("new.bin")),
            Doubles({1.0, 4.0, 2.5}) + std::string(1, '\0') + Doubles({-1e30, -1e30}));
}

TEST_F(knEstValueTest, NullFileAndShortRecordRaise) {
  knEstValue e;
  try {
    e.Write(nullptr);
    FAIL() << "no exception";
  } catch (const KnException& x) {
    EXPECT_STREQ(x.GetErrorMessage(), "Invalid KnIO_File.");
    EXPECT_STREQ(x.GetSource(), "knEstValue");
    EXPECT_NE(std::strstr(x.GetCallpath(), "Write()"), nullptr);
  }
  EXPECT_THROW(e.Read(nullptr, 5.4), KnException);

  // A 5.4 record cut after the CI flag: the test fields are missing.
  tktest::WriteFileBytes(PathOf("short.bin"), Doubles({1.0, 4.0, 2.5}) + std::string(1, '\1'));
  KnIO_File in(PathOf("short.bin").c_str(), KnIO_File::ModeRead);
  try {
    e.Read(&in, 5.4);
    FAIL() << "no exception";
  } catch (const KnException& x) {
    EXPECT_NE(std::strstr(x.GetCallpath(), "Read() of knEstValue"), nullptr) << x.GetCallpath();
  }
  // Read turns checked reads on for its own use; the setting must be back to off even when an
  // exception ends the read.
  EXPECT_FALSE(in.GetCheckedReads());
}

}  // namespace
