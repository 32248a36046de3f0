/*
 * Checks that a knBetaCoefficient keeps its values through construction and through a write and
 * read, and that a null file or a cut-off record raises KnException. Doubles builds the expected
 * and the shortened records independently of Write, which pins the stored layout itself.
 */
#include "results/knBetaCoefficient.h"

#include <gtest/gtest.h>

#include <string>

#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "support/TkTestSupport.h"

namespace {

class knBetaCoefficientTest : public tktest::TempDir {};

std::string Doubles(std::initializer_list<double> values) {
  std::string out;
  // Copies the bytes as they lie in memory, so the expected records use the byte order of the
  // machine running the test.
  for (double d : values) out.append(reinterpret_cast<const char*>(&d), 8);
  return out;
}

TEST_F(knBetaCoefficientTest, SetTakesSEAndZBeforePZ) {
  const knBetaCoefficient fresh;
  EXPECT_EQ(fresh, knBetaCoefficient(0.0, 0.0, 0.0, 0.0, false));

  const knBetaCoefficient b(0.5, 0.1, 5.0, 0.001, true);
  EXPECT_EQ(b.GetBHat(), 0.5);
  EXPECT_EQ(b.GetSE(), 0.1);
  EXPECT_EQ(b.GetZ(), 5.0);
  EXPECT_EQ(b.GetPZ(), 0.001);
  EXPECT_TRUE(b.HasValidSE());
}

// The stored order differs from Set's: BHat, PZ, SE, Z, flag.
TEST_F(knBetaCoefficientTest, RecordStoresPZBeforeSEAndReadsBack) {
  const knBetaCoefficient b(0.5, 0.1, 5.0, 0.001, true);
  {
    KnIO_File out(PathOf("b.bin").c_str(), KnIO_File::ModeWrite);
    b.Write(&out);
    out.Close();
  }
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("b.bin")), Doubles({0.5, 0.001, 0.1, 5.0}) + std::string(1, '\1'));
  KnIO_File in(PathOf("b.bin").c_str(), KnIO_File::ModeRead);
  knBetaCoefficient back;
  back.Read(&in);
  EXPECT_EQ(back, b);
}

TEST_F(knBetaCoefficientTest, NullFileAndShortRecordRaise) {
  knBetaCoefficient b;
  EXPECT_THROW(b.Write(nullptr), KnException);
  EXPECT_THROW(b.Read(nullptr), KnException);
  // Four doubles make 32 bytes; the flag byte that ends a full 33-byte record is absent.
  tktest::WriteFileBytes(PathOf("short.bin"), Doubles({0.5, 0.001, 0.1, 5.0}));
  KnIO_File in(PathOf("short.bin").c_str(), KnIO_File::ModeRead);
  EXPECT_THROW(b.Read(&in), KnException);
}

}  // namespace
