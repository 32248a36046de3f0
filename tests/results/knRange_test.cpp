/*
 * Checks that a range starts as 0 to 0, survives copying and assignment, and is stored as two
 * doubles with the start first. The raw bytes are examined before the read-back, since a swapped
 * order in both directions would pass a round trip.
 */
#include "results/knRange.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "support/TkTestSupport.h"

namespace {

class knRangeTest : public tktest::TempDir {};

TEST_F(knRangeTest, CopiesAndRoundTripsStartThenEnd) {
  knRange r;
  EXPECT_EQ(r.GetStart(), 0.0);
  EXPECT_EQ(r.GetEnd(), 0.0);
  r.Set(1990.0, 2000.0);
  knRange copy(r);
  knRange assigned;
  assigned = r;
  EXPECT_EQ(copy, r);
  EXPECT_EQ(assigned, r);
  {
    KnIO_File out(PathOf("r.bin").c_str(), KnIO_File::ModeWrite);
    r.Write(&out);
    out.Close();
  }
  const std::string bytes = tktest::ReadFileBytes(PathOf("r.bin"));
  ASSERT_EQ(bytes.size(), 16u);
  double first = 0.0;
  std::memcpy(&first, bytes.data(), 8);
  EXPECT_EQ(first, 1990.0);
  KnIO_File in(PathOf("r.bin").c_str(), KnIO_File::ModeRead);
  knRange back;
  back.Read(&in);
  EXPECT_EQ(back, r);
}

TEST_F(knRangeTest, NullFileAndShortRecordRaise) {
  knRange r;
  EXPECT_THROW(r.Write(nullptr), KnException);
  EXPECT_THROW(r.Read(nullptr), KnException);
  // 12 bytes hold the start and half of the end, so the second double is the one that fails.
  tktest::WriteFileBytes(PathOf("short.bin"), std::string(12, '\0'));
  KnIO_File in(PathOf("short.bin").c_str(), KnIO_File::ModeRead);
  EXPECT_THROW(r.Read(&in), KnException);
}

}  // namespace
