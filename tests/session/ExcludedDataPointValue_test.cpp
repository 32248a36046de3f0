/*
 * Checks the stored form of one excluded data point: three null-terminated texts with no count or
 * length before them. The response comes first in the file, although the tests fill in the x value
 * first. Since only the terminators separate the texts, a missing last one has to be reported as
 * damage.
 */
#include "session/ExcludedDataPointValue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "support/TkTestSupport.h"

namespace {

class ExcludedDataPointValueTest : public tktest::TempDir {};

TEST_F(ExcludedDataPointValueTest, IsStoredAsResponseThenXThenThirdValue) {
  ExcludedDataPointValue v;
  v.xValue = "1999";
  v.yValue = "12.5";
  v.thirdValue = "0.3";
  const std::string path = PathOf("v.bin");
  {
    // The inner block ends the writer's life before the same path is opened for reading.
    KnIO_File file(path.c_str(), KnIO_File::ModeWrite);
    v.Write(&file);
    file.Close();
  }
  const std::string bytes = tktest::ReadFileBytes(path);
  // The literal is split because "\01" would be read as one octal escape. The length 14 (5 + 5 +
  // 4) is given because a std::string built from the bare literal would stop at the first null.
  EXPECT_EQ(bytes, std::string("12.5\0" "1999\0" "0.3\0", 14));
  KnIO_File file(path.c_str(), KnIO_File::ModeRead);
  ExcludedDataPointValue read;
  read.Read(&file);
  EXPECT_STREQ(read.xValue.GetCString(), "1999");
  EXPECT_STREQ(read.yValue.GetCString(), "12.5");
  EXPECT_STREQ(read.thirdValue.GetCString(), "0.3");
}

TEST_F(ExcludedDataPointValueTest, AValueWithoutItsLastTerminatorRaisesTheCorruptFileException) {
  const std::string path = PathOf("v.bin");
  // Thirteen bytes leave out just the null after "0.3"; all the visible characters are there.
  tktest::WriteFileBytes(path, std::string("12.5\0" "1999\0" "0.3", 13));
  KnIO_File file(path.c_str(), KnIO_File::ModeRead);
  ExcludedDataPointValue read;
  try {
    read.Read(&file);
    FAIL() << "no exception";
  } catch (const KnException& e) {
    EXPECT_NE(std::strstr(e.GetErrorMessage(), "Corrupt file"), nullptr) << e.GetErrorMessage();
    EXPECT_NE(std::strstr(e.GetErrorMessage(), "v.bin"), nullptr);
  }
}

}  // namespace
