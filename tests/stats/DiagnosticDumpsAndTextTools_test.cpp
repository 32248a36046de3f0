/*
 * Compares the text dumps of matrices and arrays byte for byte and checks the small string helpers
 * beside them. Each dump is written to a path from the fixture and read back whole, so separators
 * and line ends count as well as digits. Dumps append, so a test that reuses a file clears it
 * before the next write. The locale test changes state shared by the whole process and restores it
 * before comparing.
 */
#include "stats/DiagnosticDumpsAndTextTools.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "core/KnMatrix.h"
#include "core/TwoDimensionArray.h"
#include "support/TkTestSupport.h"

namespace {

class DiagnosticDumpsAndTextTools : public tktest::TempDir {};

// Both values are exact in binary, so the expected digits contain no rounding.
kn::Matrix Cov() {
  kn::Matrix m(1, 2);
  m.Fill({0.5, 2});
  return m;
}

TEST_F(DiagnosticDumpsAndTextTools, WriteMatrixAppendsTitleDimensionsAndRows) {
  const KnString name = PathOf("dump.txt").c_str();
  tktest::WriteFileBytes(PathOf("dump.txt"), "old");
  // The matrix dump opens with a line break, which keeps the title apart from existing text that
  // has no line end of its own. Every element, the last of a row included, is followed by a comma.
  writeMatrixToFile(name, "Cov", Cov(), "%.10f");
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("dump.txt")), "old\nCov\nDinmenstions:(1,2)\n0.5000000000,2.0000000000,\n");

  clearOutputFile(name);
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("dump.txt")), "");
  writeMatrixToFile(name, "Cov", Cov(), "%.10f");
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("dump.txt")), "\nCov\nDinmenstions:(1,2)\n0.5000000000,2.0000000000,\n");

  // Clearing also creates a file that did not exist.
  clearOutputFile(PathOf("fresh.txt").c_str());
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("fresh.txt")), "");
}

TEST_F(DiagnosticDumpsAndTextTools, WriteArrayHasNoTitle) {
  TwoDimensionArray<double> array;
  array._allocate_Storage_To_Pointer(TwoDimensionSize(2, 1));
  array[0][0] = 1234.5;
  array[1][0] = -0.1;
  // Unlike the matrix dump, this one begins directly with the dimensions. 1234.5 lies halfway
  // between 1.234e+03 and 1.235e+03 and rounds to the even digit; width 10 then adds one space in
  // front.
  writeArrayToFile(PathOf("a.txt").c_str(), array, "%10.3e");
  // Python: '%10.3e,' % 1234.5 and '%10.3e,' % -0.1
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("a.txt")), "Dinmenstions:(2,1)\n 1.234e+03,\n-1.000e-01,\n");

  TwoDimensionArray<double> empty;
  writeArrayToFile(PathOf("e.txt").c_str(), empty, "%f");
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("e.txt")), "Dinmenstions:(0,0)\n");
}

TEST_F(DiagnosticDumpsAndTextTools, ElementFormatMustTakeExactlyOneDouble) {
  // Rows as C's printf writes them (glibc), each element followed by ",".
  const std::vector<std::pair<const char*, const char*>> good = {
      {"%g", "0.5,2,"},
      {"%10.3e", " 5.000e-01, 2.000e+00,"},
      {"%%%f", "%0.500000,%2.000000,"},
      {"%lf", "0.500000,2.000000,"},
      {"x=%+.2f", "x=+0.50,x=+2.00,"},
      {"%-8.1G", "0.5     ,2       ,"},
      {"%a", "0x1p-1,0x1p+1,"},
  };
  for (const auto& [format, row] : good) {
    SCOPED_TRACE(format);
    // The same file serves all formats, so without clearing, each row would be appended to the
    // earlier ones.
    clearOutputFile(PathOf("g.txt").c_str());
    writeMatrixToFile(PathOf("g.txt").c_str(), "t", Cov(), format);
    EXPECT_EQ(tktest::ReadFileBytes(PathOf("g.txt")), std::string("\nt\nDinmenstions:(1,2)\n") + row + "\n");
  }

  // Each of these would make printf read something other than one double: another type, a second
  // argument, a width from the argument list, no argument, or an incomplete conversion.
  const std::vector<const char*> bad = {"%s", "%d", "%f %f", "no conversion", "%.10Lf", "%n", "%*f", "%", "%f%"};
  for (const char* format : bad) {
    SCOPED_TRACE(format);
    EXPECT_THROW(writeMatrixToFile(PathOf("b.txt").c_str(), "t", Cov(), format), KnException);
    // This array has no elements, so the exception shows that the format is checked even when
    // nothing would be printed with it.
    TwoDimensionArray<double> array;
    EXPECT_THROW(writeArrayToFile(PathOf("b.txt").c_str(), array, format), KnException);
  }
  EXPECT_FALSE(std::ifstream(PathOf("b.txt")).good());  // refused before anything is written
}

// The notation stays fixed for large values such as 1e15, and the last decimal is rounded:
// 123.456789012345678 ends in 568.
TEST(DiagnosticDumpsAndTextToolsText, DoubleWithFourteenDecimals) {
  // Python: '%.14f' % x
  const std::vector<std::pair<double, const char*>> cases = {
      {0.5, "0.50000000000000"},
      {1.0 / 3.0, "0.33333333333333"},
      {-2.675, "-2.67500000000000"},
      {1e15, "1000000000000000.00000000000000"},
      {123.456789012345678, "123.45678901234568"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(getDoubleFormat(value), text);
}

TEST(DiagnosticDumpsAndTextToolsText, ReplaceFirstOccurrence) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* replacement;
    bool replaced;
    const char* result;
  };
  // The leftmost match wins and only one is replaced: in "aaa" the pattern "aa" matches at the
  // start, giving "ba". Without a match the text stays as it was and the result is false.
  const std::vector<Case> cases = {
      {"a-b-c", "-", "+", true, "a+b-c"},
      {"a-b-c", "x", "+", false, "a-b-c"},
      {"a-b-c", "", "#", true, "#a-b-c"},
      {"ab", "abc", "", false, "ab"},
      {"abc", "abc", "", true, ""},
      {"", "", "z", true, "z"},
      {"aaa", "aa", "b", true, "ba"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
    // The function edits its argument in place, so each case works on its own copy.
    std::string text = c.text;
    EXPECT_EQ(replaceFirstOccurrence(text, c.pattern, c.replacement), c.replaced);
    EXPECT_EQ(text, c.result);
  }
}

TEST(DiagnosticDumpsAndTextToolsText, TrimSpacesRemovesOnlySpaces) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  ab c  ", "ab c"}, {"    ", ""}, {"", ""}, {"\tx ", "\tx"}, {" y\n", "y\n"}, {"z", "z"},
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(trimSpaces(text), trimmed) << "[" << text << "]";
}

// Stops at the first name the system accepts. On success the locale of the whole process has
// changed, and the caller must set it back.
bool SetCommaLocale() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"})
    if (std::setlocale(LC_ALL, name) != nullptr) return true;
  return false;
}

TEST_F(DiagnosticDumpsAndTextTools, NumbersKeepThePointUnderACommaDecimalLocale) {
  if (!SetCommaLocale()) GTEST_SKIP() << "no comma-decimal locale on this system (run scripts/install-deps)";
  // Both texts have to be produced while the comma locale is active. With a decimal comma the row
  // would read 0,500,2,000, and could not be told from four elements.
  writeMatrixToFile(PathOf("l.txt").c_str(), "Cov", Cov(), "%.3f");
  const std::string text = getDoubleFormat(0.5);
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("l.txt")), "\nCov\nDinmenstions:(1,2)\n0.500,2.000,\n");
  EXPECT_EQ(text, "0.50000000000000");
}

}  // namespace
