/*
 * Compares the export's number formatting with printf-style text, first on chosen values, then on
 * many random ones, and last under a locale with a decimal comma. The expected text comes from the
 * C library or the table formatter, so any difference in rounding, sign or digits shows up as a
 * plain string mismatch.
 */
#include "export/knExportContext.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "display/knTableText.h"

namespace {

// The fast number text equals printf's "%20.<p>f" with its blanks removed.
TEST(knExportContextTest, FixedTextEqualsPrintf) {
  const double values[] = {0.0,     -0.0,    0.5,      1.5,      2.5,     -0.001,   0.125,  1e-7,  123456.789,
                           -64.075, 1e15,    1.23e22,  -9999.0,  -1e30,   2.675,    1.005,  1e-300, 59.125};
  for (double v : values)
    for (int p = 0; p <= 8; ++p) {
      const std::string expected = knTableText::FixedTrimmed(20, p, v);
      EXPECT_EQ(knExportContext::FixedText(p, v), expected) << v << " " << p;
    }
  // A negative precision is treated as 0 decimals.
  EXPECT_EQ(knExportContext::FixedText(-1, 2.5), knTableText::FixedTrimmed(20, 0, 2.5));
}

// The same over many values of every magnitude, ties and near-ties
// included (decimal halves such as x.xx5 and their neighbours).
TEST(knExportContextTest, FixedTextEqualsPrintfOverManyValues) {
  std::mt19937_64 random(20261227);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-12, 18);
  int mismatches = 0;
  // Stops after five mismatches so that a systematic error does not flood the log.
  for (int i = 0; i < 200000 && mismatches < 5; ++i) {
    double v = mantissa(random) * std::pow(10.0, exponent(random));
    const int p = i % 11;
    // For p = 2, 1.234 becomes (123 + 0.5) / 100 = 1.235, halfway between two results up to the
    // double's own error.
    if (i % 3 == 0) v = (std::round(v * std::pow(10.0, p)) + 0.5) / std::pow(10.0, p);  // a decimal tie
    // Moves to the adjacent double, up for odd i and down for even i, to land just beside a tie.
    if (i % 7 == 0) v = std::nextafter(v, i % 2 ? 1e300 : -1e300);
    char expected[400];
    std::snprintf(expected, sizeof expected, "%.*f", p, v);
    if (knExportContext::FixedText(p, v) != expected) {
      ++mismatches;
      ADD_FAILURE() << expected << " p=" << p << " got " << knExportContext::FixedText(p, v);
    }
  }
}

// Export numbers use "." whatever the user's locale.
TEST(knExportContextTest, PointUnderACommaLocale) {
  const char* const locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "C.UTF-8"};
  // A null locale only queries. The name is copied because later setlocale calls may overwrite the
  // returned text.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  bool comma = false;
  for (const char* l : locales)
    if (std::setlocale(LC_NUMERIC, l) != nullptr) {
      char text[16];
      std::snprintf(text, sizeof text, "%.1f", 1.5);
      if (std::string(text) == "1,5") {
        comma = true;
        break;
      }
    }
  EXPECT_EQ(knExportContext::FixedText(2, -12.345), "-12.35");
  // Restored before the skip, which leaves the test at once. The check above has run either way.
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!comma) GTEST_SKIP() << "no comma-decimal locale installed";
}

}  // namespace
