/*
 * Checks the session tools against fixed expected results: comparing versions, reading numbers
 * with configurable separators, cleaning text lines and labels, relating trendknots to observation
 * counts, and loading a variance-covariance matrix. The table-driven tests loop over a local array
 * under SCOPED_TRACE, so a failure names its case. Tests that change LC_ALL save it first and put
 * it back, because the environment is shared by the whole process. The matrix tests write small
 * files into a temporary directory, load them through a fixture that empties the shared rows and
 * message beforehand, and then compare the exact message text.
 */
#include "session/knSessionTools.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "core/KnException.h"
#include "core/KnIO_FileTools.h"
#include "support/TkTestSupport.h"

namespace {

// ------------------------------------------------------------------ versions

TEST(knSessionTools, CompareVersionNumbersCountsVersionsEqualToThreeDecimals) {
  // The result is 1 when the second version is the greater, -1 when the first is, and 0 when they
  // agree to three decimals. The last two rows fix the limit: 5.0306 against 5.03 still differs,
  // though cutting both to 5.030 would make them equal, while 4.0004 and 4.0 count as equal.
  struct Case {
    double first, second;
    int expected;
  } cases[] = {{4.12, 4.1200004, 0}, {3.1, 4.9, 1}, {5.0, 4.9, -1}, {5.4, 5.400, 0},
               {5.4, 5.401, 1},      {5.0306, 5.03, -1}, {4.0004, 4.0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " vs " << c.second);
    EXPECT_EQ(CompareVersionNumbers(c.first, c.second), c.expected);
  }
}

TEST(knSessionTools, CompareVersionNumbersRaisesForNotANumber) {
  try {
    // NaN is neither less than, greater than nor equal to 5.4, so none of the three results fits
    // and the function has to raise.
    CompareVersionNumbers(std::nan(""), 5.4);
    FAIL() << "no exception";
  } catch (const KnException& e) {
    // Both versions are printed five characters wide with three decimals. 5.400 fills that width,
    // and nan gets two blanks in front, which is why three blanks follow the first equals sign.
    EXPECT_STREQ(e.GetErrorMessage(),
                 "Unknown error occurred while comparing file versions: Version 1 =   nan, Version 2 = 5.400\n");
    EXPECT_STREQ(e.GetSource(), "knTools");
    // The call path is searched, not compared whole, so the test holds if the path carries more
    // than this one function.
    EXPECT_NE(std::string(e.GetCallpath()).find("CompareVersionNumbers()"), std::string::npos);
  }
}

// ------------------------------------------------------------------ numbers

struct NumberCase {
  // One row for IsANumber, shared by the accepting and the refusing table below.
  const char* text;
  char thousands, decimal;
  // Covers a blank in front of the number. The rows below show that a blank after it is refused
  // even with the flag set.
  bool allowLeadingBlank;
  bool expected;
  double value;  // checked when expected, or when the conversion still runs
};

TEST(knSessionTools, IsANumberChecksSeparatorsAndConvertsTheValue) {
  // Refused rows carry a value too: " 5" leaves 5.0 and "abc" leaves 0.0 in the output. A caller
  // must therefore go by the return value and not by whether the output changed.
  const NumberCase cases[] = {
      {"1,234.5", ',', '.', false, true, 1234.5},
      {"12,345,678", ',', '.', false, true, 12345678.0},
      {"1234,567", ',', '.', false, true, 1234567.0},  // nothing is required before the first separator
      {"", ',', '.', false, true, 0.0},
      {"-0.25", ',', '.', false, true, -0.25},
      {"1.234,5", '.', ',', false, true, 1234.5},
      {"3,5", '.', ',', false, true, 3.5},
      {" 5", ',', '.', true, true, 5.0},
      {" 5", ',', '.', false, false, 5.0},  // refused, but the value is still written
      {"\t5", ',', '.', false, false, 5.0},
      {"5 ", ',', '.', true, false, 5.0},
      {"abc", ',', '.', true, false, 0.0},
      {"1e3", ',', '.', false, true, 1000.0},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.text << "' thousands '" << c.thousands << "' decimal '" << c.decimal
                                    << "'");
    // No row expects -7.0, so a call that left the output untouched would fail the value check.
    // This matters for the empty text, which is accepted and must write 0.0.
    double value = -7.0;
    EXPECT_EQ(IsANumber(value, c.text, c.thousands, c.decimal, c.allowLeadingBlank), c.expected);
    EXPECT_DOUBLE_EQ(value, c.value);
  }
}

TEST(knSessionTools, IsANumberRefusesMisplacedSeparatorsWithoutConverting) {
  // Here the groups have the wrong length: two digits between comma and point, four after the
  // comma, four between two commas. The last row has a second decimal separator. The final 0 in a
  // row is filler that the loop does not read.
  const NumberCase cases[] = {
      {"1,23.5", ',', '.', false, false, 0},
      {"12,3456", ',', '.', false, false, 0},
      {"1,2345,678", ',', '.', false, false, 0},
      {"1.5.3", ',', '.', false, false, 0},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    double value = -7.0;
    EXPECT_FALSE(IsANumber(value, c.text, c.thousands, c.decimal, false));
    // The separator check comes before the conversion, so the starting value must survive. An
    // exact comparison is right because nothing may have been computed.
    EXPECT_EQ(value, -7.0);
  }
}

TEST(knSessionTools, IsANumberRefusesNonFiniteValues) {
  // The C library's conversion reads the words nan and inf in either letter case, and 1e400
  // exceeds the largest double, about 1.8e308, so it turns into infinity. Refusing them takes a
  // check on the converted value, since the conversion itself consumes the whole text.
  for (const char* text : {"nan", "NaN", "inf", "-Infinity", "1e400"}) {
    SCOPED_TRACE(text);
    double value = 0.0;
    EXPECT_FALSE(IsANumber(value, text, ',', '.', true));
  }
}

TEST(knSessionTools, RemoveNumberSeparatorsRewritesTheDecimalAndKeepsBadTextUnchanged) {
  KnString text = "1.234.567,25";
  // The text is rewritten in place: both dots go, and the decimal comma becomes the point that C
  // number conversion expects, giving 1234567.25.
  EXPECT_TRUE(RemoveNumberSeparators(text, '.', ','));
  EXPECT_STREQ(text.GetCString(), "1234567.25");
  // Two digits between the dot and the comma make a broken group. The call must not leave a
  // half-rewritten text behind, so the caller can still show what was typed.
  KnString bad = "1.23,4";
  EXPECT_FALSE(RemoveNumberSeparators(bad, '.', ','));
  EXPECT_STREQ(bad.GetCString(), "1.23,4");
}

TEST(knSessionTools, GetPrecisionCountsWrittenDecimalPlaces) {
  // Counting stops at the first character after the point that is not a digit, and trailing zeros
  // do not count. So "2.5000  " gives 1, "3.14abc" gives 2 and "1.0" gives 0. A missing fraction
  // or an empty text gives 0 as well.
  struct Case {
    const char* text;
    int expected;
  } cases[] = {{"2.5000  ", 1}, {"2.50\t", 1}, {"100", 0}, {"3.14abc", 2}, {"0.125", 3}, {"7.", 0}, {"", 0}, {"1.0", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(GetPrecision(c.text), c.expected);
  }
}

TEST(knSessionTools, SystemSeparatorsUnderTheCLocaleAreTheDefaults) {
  const char* saved = std::getenv("LC_ALL");
  // The text is copied before setenv runs, because setenv may invalidate the pointer that getenv
  // returned.
  const std::string savedText = saved ? saved : "";
  // LC_ALL outranks LC_NUMERIC and LANG, so setting it alone decides the result whatever the
  // machine's own settings are.
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(GetSystemDecimalSeparator(), '.');
  // The C locale defines no thousands separator, so the comma is the function's own fallback and
  // not a value taken from the locale.
  EXPECT_EQ(GetSystemThousandsSeparator(), ',');
  // An unset variable is removed again and not restored as an empty string, since the two are
  // different states for later tests.
  if (saved) setenv("LC_ALL", savedText.c_str(), 1);
  else unsetenv("LC_ALL");
}

TEST(knSessionTools, SystemSeparatorsComeFromTheUserLocaleWithoutChangingTheGlobalOne) {
  // Opened just to learn whether the locale is installed; newlocale gives null if it is not. The
  // handle is freed straight away because the functions under test read the environment
  // themselves.
  locale_t probe = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
  // The skip comes before LC_ALL is touched, so there is nothing to restore on this path.
  if (probe == static_cast<locale_t>(nullptr)) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  freelocale(probe);
  const char* saved = std::getenv("LC_ALL");
  const std::string savedText = saved ? saved : "";
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  EXPECT_EQ(GetSystemDecimalSeparator(), ',');
  EXPECT_EQ(GetSystemThousandsSeparator(), '.');
  // Passing null asks for the current locale without setting one. A program starts in the C
  // locale, and a lasting change here would alter how printf and strtod treat the decimal point
  // elsewhere in the process.
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  // Numbers typed with those separators still read right.
  double value = 0.0;
  // Feeds the two detected separators directly into the parser: the dot is taken as grouping and
  // the comma as the decimal mark, so the text reads as 1234.5.
  EXPECT_TRUE(IsANumber(value, "1.234,5", GetSystemThousandsSeparator(), GetSystemDecimalSeparator(), false));
  EXPECT_DOUBLE_EQ(value, 1234.5);
  if (saved) setenv("LC_ALL", savedText.c_str(), 1);
  else unsetenv("LC_ALL");
}

// ------------------------------------------------------------------ lines and labels

TEST(knSessionTools, RemoveUnnecessaryQuotesCleansEveryFieldButTheLast) {
  // Fields before the last delimiter lose needless quotes, and an empty one becomes the
  // replacement text. What follows the last delimiter is left alone, so "1,," gives 1, NA and a
  // still empty third field. A line without a delimiter is a last field as a whole.
  struct Case {
    const char* line;
    const char* delimiter;
    const char* expected;
  } cases[] = {
      {"\"a\",\"b\",\"c\"", ",", "a,b,\"c\""},
      {"\"x,y\",2,3", ",", "\"x,y\",2,3"},  // a quoted field holding the delimiter keeps its quotes
      {",2,3", ",", "NA,2,3"},
      {"1,,", ",", "1,NA,"},                // the last field is never replaced
      {"\"\"\"a\"\"\",b", ",", "a,b"},      // nested quotes all go
      {"\"abc\"", ",", "\"abc\""},          // no delimiter: unchanged
      {"\"a\"\t\"b\"", "\t", "a\t\"b\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    KnString line = c.line;
    RemoveUnnecessaryQuotes(line, c.delimiter, "NA");
    EXPECT_STREQ(line.GetCString(), c.expected);
  }
}

TEST(knSessionTools, ParseQuarnelAgeLabelSplitsTheThreeForms) {
  // In "01-04 years" the dash is at index 2 and the blank at index 5, so the end takes 5 - 2 = 3
  // characters from index 3, "04 ", and the suffix starts at the blank. A single age such as 00
  // serves as both start and end, and its suffix has no leading blank. A second dash makes the
  // label invalid.
  struct Case {
    const char* label;
    bool ok;
    const char *start, *end, *suffix;
  } cases[] = {
      {"00 years", true, "00", "00", "years"},
      {"01-04 years", true, "01", "04 ", " years"},  // the end keeps b - 2 characters, blank included
      {"85+ years", true, "85", "+", " years"},
      {"All ages", false, "keep", "keep", ""},
      {"01-04-09 years", false, "keep", "keep", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The marker text shows what a refused label does to the outputs: start and end stay as they
    // were, but the suffix is emptied. A caller cannot count on the old suffix after a false
    // result.
    KnString start = "keep", end = "keep", suffix = "keep";
    EXPECT_EQ(ParseQuarnelAgeLabel(c.label, start, end, suffix), c.ok);
    EXPECT_STREQ(start.GetCString(), c.start);
    EXPECT_STREQ(end.GetCString(), c.end);
    EXPECT_STREQ(suffix.GetCString(), c.suffix);
  }
}

// ------------------------------------------------------------------ counts and display

TEST(knSessionTools, GetEstimatedMaxKNsFollowsItsTableAtEveryBorder) {
  // The rows sit on both sides of the table's steps. The first trendknot comes at 7 observations
  // and another at each further 5, up to 7 trendknots at 37. The extended form goes on to 8 at 42
  // and 9 at 47, and even the largest 16-bit count adds no more.
  struct Case {
    int16_t n;
    bool extended;
    int16_t expected;
  } cases[] = {{-5, false, 0}, {0, false, 0},  {6, false, 0},  {7, false, 1},  {11, false, 1}, {12, false, 2},
               {16, false, 2}, {17, false, 3}, {21, false, 3}, {22, false, 4}, {26, false, 4}, {27, false, 5},
               {31, false, 5}, {32, false, 6}, {36, false, 6}, {37, false, 7}, {41, true, 7},  {42, false, 7},
               {42, true, 8},  {46, false, 7}, {46, true, 8},  {47, false, 7}, {47, true, 9},  {32767, true, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << (c.extended ? " extended" : ""));
    EXPECT_EQ(GetEstimatedMaxKNs(c.n, c.extended), c.expected);
  }
}

TEST(knSessionTools, HasEnoughObservationsComparesTheNeededCount) {
  // The count needed is (K - 1) x B + K + 2 x E. Rows come in pairs, one observation short and
  // exactly enough, so the comparison has to accept equality.
  struct Case {
    int32_t N;
    int16_t K;
    int32_t E, B;
    bool expected;
  } cases[] = {
      {10, 3, 2, 2, false},  // 2 x 2 + 3 + 4 = 11
      {11, 3, 2, 2, true},
      {2, 0, 2, 2, true},    // K = 0 needs 2E - B = 2
      {1, 0, 2, 2, false},
      {4, 1, 2, 5, false},   // one trendknot needs 0 x B + 1 + 2 x 2 = 5
      {5, 1, 2, 5, true},
      {31029, 1000, 30, 30, false},  // 30 x 999 + 1000 + 60 = 31030
      {31030, 1000, 30, 30, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "N " << c.N << " K " << c.K << " E " << c.E << " B " << c.B);
    EXPECT_EQ(HasEnoughObservations(c.N, c.K, c.E, c.B), c.expected);
  }
}

// Regression: (K - 1) B overflowed a 32-bit int (undefined) for a huge B,
// and a count taken as 16 bits wrapped round: 2^31 + 7 needed observations
// read as 7, and 40007 as a negative count that any cohort met.
TEST(knSessionTools, HasEnoughObservationsComparesAHugeCountExactly) {
  EXPECT_FALSE(HasEnoughObservations(10, 3, 2, 1073741824));  // 2 x 2^30 + 3 + 4
  EXPECT_FALSE(HasEnoughObservations(6, 3, 2, 20000));        // 40007
  // The count is 2147483655, which is 8 above the largest 32-bit int, so the function has to
  // return a wider type for this to hold.
  EXPECT_EQ(ObservationsForTrendknots(3, 2, 1073741824), 2147483655);
  // The LL suffixes make the expected side compute in 64 bits too; the product alone is about 7 x
  // 10^13.
  EXPECT_EQ(ObservationsForTrendknots(32767, 2147483647, 2147483647), 32766LL * 2147483647 + 32767 + 2LL * 2147483647);
}

// The rule of the fitter and of the session: the largest K from maxK down
// to the floor whose observation count fits, checked against a brute force.
TEST(knSessionTools, LargestTrendknotsThatFitIsTheLargestAllowedAboveTheFloor) {
  // One more trendknot costs B + 1 observations, so the need grows with K even for B = 0. The last
  // K that fits in the loop is therefore the largest. With n = 11, e = 2 and b = 2, K = 3 needs 11
  // and fits, while K = 4 needs 14.
  for (int32_t floorK : {0, 1})
    for (int32_t e : {1, 2, 3})
      for (int32_t b : {0, 2, 4})
        for (int32_t n = 0; n <= 30; ++n) {
          // The floor is the answer even if its own count does not fit, so the search starts one
          // above it. With floor 1 and n = 0 the result is still 1.
          int32_t expected = floorK;
          for (int32_t k = floorK + 1; k <= 5; ++k)
            if ((k - 1) * b + k + 2 * e <= n) expected = k;
          EXPECT_EQ(LargestTrendknotsThatFit(n, 5, floorK, e, b), expected)
              << "n " << n << " e " << e << " b " << b << " floor " << floorK;
        }
  EXPECT_EQ(LargestTrendknotsThatFit(100, -1, 0, 2, 2), -1);  // a maximum below the floor is kept
  // K = 1 multiplies B by zero and needs 0 + 1 + 4 = 5 observations, but K = 2 needs more than
  // 2^30, so the search must come down to 1 without overflowing on the way.
  EXPECT_EQ(LargestTrendknotsThatFit(100, 3, 0, 2, 1073741824), 1);
}

TEST(knSessionTools, EstimatedMaxTrendknotsTakesAnyCount) {
  EXPECT_EQ(EstimatedMaxTrendknots(-5), 0);
  EXPECT_EQ(EstimatedMaxTrendknots(22), GetEstimatedMaxKNs(22, false));
  // Counts above the 16-bit maximum are held at 32767 before the table is used, instead of being
  // narrowed.
  EXPECT_EQ(EstimatedMaxTrendknots(40000), GetEstimatedMaxKNs(32767, false));
  EXPECT_EQ(EstimatedMaxTrendknots(65541), 7);  // not 65541 taken as 16 bits (5: no trendknot)
}

TEST(knSessionTools, IsDigitCharacterAcceptsOnlyTheTenDigits) {
  // The range takes in digits of other scripts, such as the Arabic-Indic ones from 0x0660, which
  // must be refused.
  for (char16_t c = 0; c < 0x3000; ++c) {
    const bool digit = c >= u'0' && c <= u'9';
    // A fatal assertion stops at the first wrong character; the loop has 12288 of them and would
    // otherwise flood the output.
    ASSERT_EQ(IsDigitCharacter(c), digit) << static_cast<int>(c);
  }
}

TEST(knSessionTools, GetErrorMessageGivesTheTooFewObservationsText) {
  // The $$ mark comes back as it stands, so the function itself does not put the required number
  // into the text.
  EXPECT_STREQ(GetErrorMessage(TOO_FEW_OBSERVATIONS).GetCString(),
               "Too few observations to fit the specified model. Minimum observations required: $$. Adjust "
               "settings for Number of Observations on the Method and Parameters Tab of the Session Window, "
               "otherwise Trendknot will not process this cohort.");
}

TEST(knSessionTools, DetermineIntervalRoundsToTheNearerWholeStep) {
  // A tenth of the range is rounded to a whole step with halves going up: 25 gives 2.5 and so 3,
  // 24 gives 2.4 and so 2. Tiny ranges go another way: 0.2 gives 1 and not 0, while 0.05 keeps its
  // unrounded tenth, 0.005.
  struct Case {
    double minimum, maximum, expected;
  } cases[] = {{0, 25, 3}, {0, 24, 2}, {0, 26, 3}, {0, 5, 1}, {0, 0.2, 1}, {0, 0.05, 0.005}, {1990, 2020, 3},
               {0, 10.000001, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.minimum << " .. " << c.maximum);
    EXPECT_DOUBLE_EQ(DetermineInterval(c.minimum, c.maximum), c.expected);
  }
}

TEST(knSessionTools, GetElapsedTimeTextNamesTheNonZeroParts) {
  // Parts that are zero vanish together with their comma, and a part equal to one is singular.
  // 172920 is 2 x 86400 + 120, hence days and minutes with no hours between. Zero seconds gives an
  // empty text, so a caller that needs something to show must handle that itself.
  struct Case {
    int32_t seconds;
    const char* expected;
  } cases[] = {{0, ""},
               {1, "1 second"},
               {59, "59 seconds"},
               {61, "1 minute, 1 second"},
               {3600, "1 hour"},
               {7200, "2 hours"},
               {90061, "1 day, 1 hour, 1 minute, 1 second"},
               {172920, "2 days, 2 minutes"},
               {86400 + 7200 + 180 + 4, "1 day, 2 hours, 3 minutes, 4 seconds"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_STREQ(GetElapsedTimeText(c.seconds).GetCString(), c.expected);
  }
}

// ------------------------------------------------------------------ files

class knSessionToolsFiles : public tktest::TempDir {
 protected:
  // Writes a gzip-compressed file.
  void WriteGzip(const std::string& path, const std::string& bytes) {
    gzFile file = gzopen(path.c_str(), "wb");
    // A fatal assertion leaves this helper but not the test that called it, which then runs on
    // without a usable file.
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
    // Closing writes out the remaining compressed data and the gzip trailer, so the file is not
    // readable in full until this has succeeded.
    ASSERT_EQ(gzclose(file), Z_OK);
  }

  // Fixes the comma as thousands separator and the point as decimal; a test that needs them the
  // other way round calls the loader directly. The count n is the number of observations, which
  // the matrix must match without its headers.
  bool Load(const std::string& path, char delimiter, int32_t n, bool headerRow = false, bool headerColumn = false) {
    // Emptying both outputs first lets one test load several files without rows or messages of an
    // earlier load showing up in a later check.
    rows_.RemoveAllElements();
    message_ = "";
    return LoadVarianceCovarianceMatrix(rows_, message_, path.c_str(), delimiter, n, headerRow, headerColumn, ',',
                                        '.');
  }

  // Cells as text in the order read, with header row and column still in place.
  KnTextTable rows_;
  // Stays empty after a successful load and otherwise holds the full explanation for the user.
  KnString message_;
};

TEST_F(knSessionToolsFiles, DeleteTmpFileRemovesATrimmedNameAndIgnoresAMissingOne) {
  const std::string path = PathOf("tmp.txt");
  tktest::WriteFileBytes(path, "x");
  // The blanks around the name are not part of it; the file goes only if they are trimmed first.
  DeleteTmpFile(("  " + path + " ").c_str());
  EXPECT_FALSE(KnIO_FileExists(path.c_str()));
  // The file is already gone here, so this second call meets a missing file and must return
  // quietly. The blank name in the next call trims to nothing and must be just as harmless.
  EXPECT_NO_THROW(DeleteTmpFile(path.c_str()));
  EXPECT_NO_THROW(DeleteTmpFile("   "));
}

TEST_F(knSessionToolsFiles, AMissingMatrixFileIsReportedByName) {
  const std::string path = PathOf("none.txt");
  EXPECT_FALSE(Load(path, ',', 3));
  EXPECT_EQ(std::string(message_.GetCString()),
            "The Variance-Covariance Matrix file: " + path + " does not exist.\n");
}

TEST_F(knSessionToolsFiles, AsymmetryIsFoundByComparingCellsAsText) {
  const std::string path = PathOf("vcv.csv");
  // 0.5 and 0.50 are the same number but different texts, and that is enough for a refusal.
  // Whoever writes such a file has to spell mirrored cells alike. The message counts rows and
  // columns from 1.
  tktest::WriteFileBytes(path, "1,0.5,0.1\n0.50,2,0.2\n0.1,0.2,3\n");
  EXPECT_FALSE(Load(path, ',', 3));
  EXPECT_STREQ(message_.GetCString(),
               "The Variance-Covariance Matrix is not symmetrical.\nCell (1, 2) does not equal cell (2, 1)\n");
}

TEST_F(knSessionToolsFiles, ASpaceDelimitedMatrixReadsWithRunsOfBlanks) {
  // Regression: removing every space before the split made a space-delimited
  // file one cell per line.
  const std::string path = PathOf("vcv.txt");
  // Mixes leading and trailing blanks, a tab, CRLF endings and an empty line. With a blank as
  // delimiter, a run of blanks or tabs parts two cells, and the empty line must not become a row.
  tktest::WriteFileBytes(path, "  1.5   0.25  0.1\r\n0.25 2\t0.2\r\n\r\n0.1  0.2    3  \r\n");
  ASSERT_TRUE(Load(path, ' ', 3)) << message_.GetCString();
  ASSERT_EQ(rows_.GetNumElements(), 3u);
  const char* expected[3][3] = {{"1.5", "0.25", "0.1"}, {"0.25", "2", "0.2"}, {"0.1", "0.2", "3"}};
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(rows_[i].GetNumElements(), 3u);
    for (uint32_t j = 0; j < 3; ++j) EXPECT_STREQ(rows_[i][j].GetCString(), expected[i][j]);
  }
  EXPECT_TRUE(message_.GetIsEmpty());
}

TEST_F(knSessionToolsFiles, AGzipMatrixReadsLikeThePlainFile) {
  const std::string text = "Obs;A;B\nA;4;1,5\nB;1,5;9\n";
  const std::string plain = PathOf("vcv.txt");
  // The upper-case ending checks that reading does not hang on the letter case of the extension.
  const std::string packed = PathOf("vcv.TXT.GZ");
  tktest::WriteFileBytes(plain, text);
  WriteGzip(packed, text);
  KnTextTable plainRows, packedRows;
  KnString message;
  // This step splits the file into cells and leaves dimensions and numbers unchecked, so the
  // heading texts come through as ordinary cells and the 2 x 2 matrix has three rows here.
  ASSERT_TRUE(ReadVarianceCovarianceMatrix(plain.c_str(), ';', plainRows, message));
  ASSERT_TRUE(ReadVarianceCovarianceMatrix(packed.c_str(), ';', packedRows, message));
  ASSERT_EQ(packedRows.GetNumElements(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(packedRows[i].GetNumElements(), plainRows[i].GetNumElements());
    for (uint32_t j = 0; j < packedRows[i].GetNumElements(); ++j)
      EXPECT_EQ(packedRows[i][j], plainRows[i][j]);
  }
  // With both headers and the decimal comma the matrix checks out.
  rows_.RemoveAllElements();
  // Without headers the cells 4, 1,5, 1,5 and 9 remain: symmetrical, with a positive diagonal, and
  // two rows for the two observations.
  EXPECT_TRUE(LoadVarianceCovarianceMatrix(rows_, message_, packed.c_str(), ';', 2, true, true, '.', ','))
      << message_.GetCString();
}

TEST_F(knSessionToolsFiles, AGzipLineLongerThanOneReadChunkStaysOneRow) {
  // Regression: lines were cut into 8192-byte chunks, each taken as a row.
  const int columns = 3000;
  std::string text;
  for (int i = 0; i < 3; ++i) {
    // A row is 4 + 2999 x 5 = 14999 characters plus the line feed, well past one chunk of 8192.
    for (int j = 0; j < columns; ++j) text += (j > 0 ? ",0.25" : "0.25");
    text += "\n";
  }
  // Guards the test itself: with fewer or shorter cells the rows would fit one chunk and the test
  // would pass without proving anything.
  ASSERT_GT(text.size() / 3, 8192u);
  const std::string path = PathOf("wide.gz");
  WriteGzip(path, text);
  KnTextTable rows;
  KnString message;
  ASSERT_TRUE(ReadVarianceCovarianceMatrix(path.c_str(), ',', rows, message));
  ASSERT_EQ(rows.GetNumElements(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(rows[i].GetNumElements(), static_cast<uint32_t>(columns));
    // The last cell shows that the tail of the line landed in the same row as its start.
    EXPECT_STREQ(rows[i][columns - 1].GetCString(), "0.25");
  }
}

TEST_F(knSessionToolsFiles, ANonNumericCellIsReportedByRowAndColumn) {
  // Bad cells off the diagonal are mirrored, so asymmetry cannot be the reason for the refusal.
  // Cells are checked row by row and the first bad one is named: with x in both (1, 2) and (2, 1),
  // the message gives (1, 2). A text that is no number is quoted as read, while a diagonal value
  // that is not positive is printed as a converted number.
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"1,x,0\nx,2,0\n0,0,3\n",
       "The Variance-Covariance Matrix file contains a value in cell (1, 2) that is not a number.  Value: x\n"},
      // Regression: an empty cell converted to 0 and went through.
      {"1,,0\n,2,0\n0,0,3\n",
       "The Variance-Covariance Matrix file contains a value in cell (1, 2) that is not a number.  Value: \n"},
      {"1,0,0\n0,2,0\n0,0,3abc\n",
       "The Variance-Covariance Matrix file contains a value in cell (3, 3) that is not a number.  Value: 3abc\n"},
      // Regression: "nan" and "inf" passed as numbers.
      {"nan,0,0\n0,2,0\n0,0,3\n",
       "The Variance-Covariance Matrix file contains a value in cell (1, 1) that is not a number.  Value: nan\n"},
      {"1,0,0\n0,2,inf\n0,inf,3\n",
       "The Variance-Covariance Matrix file contains a value in cell (2, 3) that is not a number.  Value: inf\n"},
      {"1,0,0\n0,-2,0\n0,0,3\n",
       "The Variance-Covariance Matrix file conatins a value in cell (2, 2) that is not positive.  All values "
       "along the diagonal must be positive numbers. Value: -2.000000\n"},
  };
  const std::string path = PathOf("vcv.csv");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    tktest::WriteFileBytes(path, c.text);
    EXPECT_FALSE(Load(path, ',', 3));
    EXPECT_STREQ(message_.GetCString(), c.expected);
  }
}

TEST_F(knSessionToolsFiles, WrongDimensionsGiveBothMessages) {
  const std::string path = PathOf("vcv.csv");
  // A 2 x 2 file for three observations fails on both counts. The loader goes on after the column
  // message and appends the row message, so the user learns of both at once.
  tktest::WriteFileBytes(path, "1,0\n0,2\n");
  EXPECT_FALSE(Load(path, ',', 3));
  EXPECT_STREQ(message_.GetCString(),
               "The Variance-Covariance Matrix file does not have 3 columns.\n\nThere are 3 observations in the "
               "data file.  The Variance-Covariance Matrix file must contain 3 rows  and 3 columns.\n"
               "The Variance-Covariance Matrix file does not have 3 rows.\n\nThere are 3 observations in the "
               "data file.  The Variance-Covariance Matrix file must contain 3 rows  and 3 columns.\n");
  // A header row and column are not counted.
  tktest::WriteFileBytes(path, ",a,b\na,1,0\nb,0,2\n");
  EXPECT_TRUE(Load(path, ',', 2, true, true)) << message_.GetCString();
  EXPECT_EQ(rows_.GetNumElements(), 3u);  // the rows as read, headers included
}

TEST(knSessionTools, RemoveMatrixHeadersDropsTheFirstRowAndColumn) {
  KnNumberTable table;
  for (int r = 0; r < 3; ++r) {
    KnVector<double> row;
    // The value encodes its place, ten times the row plus the column, so 22 can only come from row
    // 2, column 2.
    for (int c = 0; c < 3; ++c) row.AddElement(10.0 * r + c);
    table.AddElement(row);
  }
  const KnNumberTable both = RemoveMatrixHeaders(table, true, true);
  ASSERT_EQ(both.GetNumElements(), 2u);
  EXPECT_EQ(both[0].GetNumElements(), 2u);
  EXPECT_EQ(both[0][0], 11.0);
  EXPECT_EQ(both[1][1], 22.0);
  // The first flag drops the column and the second the row: this call keeps three rows and starts
  // at row 0, column 1. The source table is reused in all three calls, so they must leave it
  // unchanged.
  const KnNumberTable columnOnly = RemoveMatrixHeaders(table, true, false);
  ASSERT_EQ(columnOnly.GetNumElements(), 3u);
  EXPECT_EQ(columnOnly[0][0], 1.0);
  const KnNumberTable rowOnly = RemoveMatrixHeaders(table, false, true);
  EXPECT_EQ(rowOnly[0][0], 10.0);
}

}  // namespace
