/*
 * Compares doubles within a tolerance, reads and writes whole files, and gives a test its own
 * folder. Failed comparisons print 17 significant digits, so two different doubles never look
 * alike. SetUp puts the folder's path in dir_, and TearDown works from that same field.
 */
#include "support/TkTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace tktest {

::testing::AssertionResult IsRelClose(double actual, double expected, double relTol) {
  // Equal infinities must pass here: their difference is NaN, which would fail the test below.
  if (actual == expected) return ::testing::AssertionSuccess();
  double scale = std::fabs(expected);
  // Dividing by zero or a subnormal is avoided by taking the error as absolute: expected 0 and
  // actual 1e-12 pass with relTol 1e-10.
  if (scale < std::numeric_limits<double>::min()) scale = 1.0;
  double err = std::fabs(actual - expected) / scale;
  if (err <= relTol) return ::testing::AssertionSuccess();
  std::ostringstream os;
  os.precision(17);
  os << "actual " << actual << " expected " << expected << " relative error " << err
     << " > " << relTol;
  return ::testing::AssertionFailure() << os.str();
}

::testing::AssertionResult IsAbsClose(double actual, double expected, double absTol) {
  double err = std::fabs(actual - expected);
  if (err <= absTol) return ::testing::AssertionSuccess();
  std::ostringstream os;
  os.precision(17);
  os << "actual " << actual << " expected " << expected << " absolute error " << err
     << " > " << absTol;
  return ::testing::AssertionFailure() << os.str();
}

std::string DataPath(const std::string& rel) {
  const char* root = std::getenv("TK_TEST_DATA");
  std::string base = root ? root : "tests/data";
  return base + "/" + rel;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A function that returns a value cannot use ASSERT, so after a failed open the caller goes on
  // with an empty string.
  EXPECT_TRUE(in.good()) << "cannot open " << path;
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

void TempDir::SetUp() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tktest.XXXXXX";
  // mkdtemp overwrites the X's in place; the copy keeps the pattern intact for the failure
  // message.
  std::string buf = pattern;
  char* made = mkdtemp(buf.data());
  ASSERT_NE(made, nullptr) << "mkdtemp failed for " << pattern;
  dir_ = made;
}

void TempDir::TearDown() {
  if (!dir_.empty()) {
    std::error_code ec;
    // TK_TEST_KEEP=folder: a copy of the test's folder is kept there as
    // <suite>.<test>, for comparing the outputs of two builds.
    const char* keep = std::getenv("TK_TEST_KEEP");
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (keep != nullptr && *keep != '\0' && test != nullptr) {
      std::string name = std::string(test->test_suite_name()) + "." + test->name();
      // A slash would name a subfolder: "A/Fit.Case/0" becomes "A_Fit.Case_0".
      for (char& c : name)
        if (c == '/') c = '_';
      // With ec an error does not throw, so the folder is removed even after a failed copy.
      std::filesystem::copy(dir_, std::string(keep) + "/" + name,
                            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                            ec);
    }
    std::filesystem::remove_all(dir_, ec);
  }
}

}  // namespace tktest
