#pragma once
// Shared helpers of the test executables: tolerance comparisons, reference
// data paths and a temporary-folder fixture.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tktest {

// |actual - expected| <= relTol * max(|expected|, tiny) ; exact when relTol == 0.
::testing::AssertionResult IsRelClose(double actual, double expected, double relTol);

// |actual - expected| <= absTol.
::testing::AssertionResult IsAbsClose(double actual, double expected, double absTol);

// Path of a file under tests/data/<rel>.
std::string DataPath(const std::string& rel);

// Reads a whole file into a byte string; fails the test when it cannot.
std::string ReadFileBytes(const std::string& path);

// Writes bytes to a file, replacing it.
void WriteFileBytes(const std::string& path, const std::string& bytes);

// A fresh private folder under $TMPDIR or /tmp, removed with everything in it
// when the test ends (with TK_TEST_KEEP set, after a copy into that folder).
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Full path of a file name inside the folder.
  std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

}  // namespace tktest

#define EXPECT_REL_NEAR(actual, expected, tol) \
  EXPECT_TRUE(::tktest::IsRelClose((actual), (expected), (tol)))
#define ASSERT_REL_NEAR(actual, expected, tol) \
  ASSERT_TRUE(::tktest::IsRelClose((actual), (expected), (tol)))
