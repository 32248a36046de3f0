/*
 * Round-trips one labelled comparison through a temporary binary file, pinning its byte layout,
 * then checks the exceptions raised by a truncated record and a null file.
 */
#include "results/knClusterMADWDResult.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "support/TkTestSupport.h"

namespace {

class knClusterMADWDResultTest : public tktest::TempDir {};

TEST_F(knClusterMADWDResultTest, StoresTerminatedLabelThenNumbersAndReadsBack) {
  const knClusterMADWDResult r("Age Group 1 vs Age Group 2", 1, 2, 0.375, true);
  {
    KnIO_File out(PathOf("r.bin").c_str(), KnIO_File::ModeWrite);
    r.Write(&out);
    out.Close();
  }
  const std::string bytes = tktest::ReadFileBytes(PathOf("r.bin"));
  // The label takes 26 characters plus its NUL, then come two 4-byte group numbers, an 8-byte
  // double and a 1-byte flag, 44 bytes in all.
  ASSERT_EQ(bytes.size(), 27u + 4 + 4 + 8 + 1);
  EXPECT_EQ(bytes.substr(0, 31), std::string("Age Group 1 vs Age Group 2\0\x01\0\0\0", 31));
  KnIO_File in(PathOf("r.bin").c_str(), KnIO_File::ModeRead);
  knClusterMADWDResult back;
  back.Read(&in);
  EXPECT_EQ(back, r);
}

TEST_F(knClusterMADWDResultTest, FailedReadRaisesTheResultReadErrorWithItsCause) {
  // The label is complete but only two of the first group number's four bytes follow, so the read
  // fails inside a number. The explicit length keeps the embedded NULs.
  tktest::WriteFileBytes(PathOf("short.bin"), std::string("Age\0\x01\0", 6));
  KnIO_File in(PathOf("short.bin").c_str(), KnIO_File::ModeRead);
  knClusterMADWDResult r;
  try {
    r.Read(&in);
    FAIL() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Error thrown from knClusterMADWDResult Read function.");
    EXPECT_STREQ(e.GetSource(), "void knClusterMADWDResult::Read(KnIO_File *pIO)");
    EXPECT_NE(std::strstr(e.GetCallpath(), "short.bin"), nullptr) << e.GetCallpath();
  }
  // A failed read must also leave checked reads switched off on the still open file.
  EXPECT_FALSE(in.GetCheckedReads());
  try {
    r.Write(nullptr);
    FAIL() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Invalid KnIO_File.");
    EXPECT_STREQ(e.GetSource(), "knClusterMADWDResult");
  }
}

}  // namespace
