/*
 * Checks the start values of a new F-test, its fixed-size binary record and the refusal of a null
 * or short file. The record test gives nearly every field its own value, builds the expected bytes
 * by hand and compares them before reading back, so two swapped fields cannot cancel out.
 */
#include "results/knFTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "support/KnMessageOf.h"
#include "support/TkTestSupport.h"

namespace {

class knFTestFile : public tktest::TempDir {};

// Copies a value's bytes as they lie in memory. The type fixes the width: Le<int16_t>(1) is two
// bytes, while Le(1) would be as wide as an int.
template <class T>
std::string Le(T v) {
  std::string s(sizeof(T), '\0');
  std::memcpy(&s[0], &v, sizeof(T));
  return s;
}

using tktest::MessageOf;

TEST(knFTest, NewTestHasZerosAndUnitParametricPValues) {
  const knFTest t(1, 3);
  EXPECT_EQ(t.GetNullNumKN(), 1);
  EXPECT_EQ(t.GetAltNumKN(), 3);
  EXPECT_FALSE(t.GetHasAltDegFdm());
  EXPECT_EQ(t.GetAlpha(), 0.0);
  EXPECT_EQ(t.GetFStat(), 0.0);
  EXPECT_EQ(t.GetAltFStat(), 0.0);
  EXPECT_EQ(t.GetFPVal(), 1.0);
  EXPECT_EQ(t.GetAltFPVal(), 1.0);
  EXPECT_EQ(t.GetPermPVal(), 0.0);
  EXPECT_EQ(t.GetDegFdmDenom(), 0);
  EXPECT_EQ(t.GetStandardDegFdmNum(0), 0);
  EXPECT_EQ(t.GetStandardDegFdmNum(1), 0);
  EXPECT_EQ(t.GetNumPerm(), 0);
}

TEST_F(knFTestFile, RecordIsWrittenFieldByFieldAndReadsBack) {
  knFTest t(0, 1);
  t.SetHasAltDegFdm(true);
  t.SetAlpha(0.05);
  t.SetFStat(7.5);
  t.SetAltFStat(5.0);
  t.SetFPVal(0.01);
  t.SetAltFPVal(0.02);
  t.SetPermPVal(0.004);
  t.SetDegFdmDenom(16);
  t.SetStandardDegFdmNum(0, 2);
  t.SetStandardDegFdmNum(1, 3);
  t.SetNumPerm(4499);
  const std::string path = PathOf("ftest.bin");
  {
    KnIO_File out(path.c_str(), KnIO_File::ModeWrite);
    t.Write(&out);
    out.Close();
  }
  // 1 flag byte + 6 doubles (48) + 4 int32 (16) + 2 int16 (4) = 69 bytes. The knot counts come
  // last, the alternative's 1 before the null's 0.
  const std::string expected = Le<char>(1) + Le(0.05) + Le(7.5) + Le(5.0) + Le(0.01) + Le(0.02) + Le(0.004) +
                               Le<int32_t>(16) + Le<int32_t>(2) + Le<int32_t>(3) + Le<int32_t>(4499) +
                               Le<int16_t>(1) + Le<int16_t>(0);
  EXPECT_EQ(expected.size(), static_cast<size_t>(knFTest::kRecordBytes));
  EXPECT_EQ(tktest::ReadFileBytes(path), expected);

  KnIO_File in(path.c_str(), KnIO_File::ModeRead);
  knFTest back;
  back.Read(&in);
  EXPECT_TRUE(back == t);
}

TEST_F(knFTestFile, NullOrShortFileIsRefused) {
  knFTest t(0, 1);
  EXPECT_EQ(MessageOf([&] { t.Write(nullptr); }), "Invalid KnIO_File.");
  EXPECT_EQ(MessageOf([&] { t.Read(nullptr); }), "Invalid KnIO_File.");
  const std::string path = PathOf("short.bin");
  // One byte short of the 69, so only the last knot count is cut.
  tktest::WriteFileBytes(path, std::string(68, '\0'));
  KnIO_File in(path.c_str(), KnIO_File::ModeRead);
  EXPECT_NE(MessageOf([&] { t.Read(&in); }).find("Corrupt file"), std::string::npos);
}

}  // namespace
