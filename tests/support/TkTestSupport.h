#pragma once
// Shared helpers of the test executables: tolerance comparisons, reference
// data paths, a temporary-folder fixture and a scoped environment variable.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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

// Sets an environment variable for the life of the object; the earlier
// value (or its absence) comes back with its end.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (hadOld_)
      setenv(name_.c_str(), old_.c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool hadOld_ = false;
};

}  // namespace tktest

#define EXPECT_REL_NEAR(actual, expected, tol) \
  EXPECT_TRUE(::tktest::IsRelClose((actual), (expected), (tol)))
#define ASSERT_REL_NEAR(actual, expected, tol) \
  ASSERT_TRUE(::tktest::IsRelClose((actual), (expected), (tol)))
