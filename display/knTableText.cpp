/*
 * Turns numbers into the text of table cells. FixedTrimmed and PValue both build on Fixed, so its
 * precision limits hold for them too. PValue reads its own printed text back as a number, so the
 * separator rewrite in RegionFormatValue has to come after it.
 */
#include "display/knTableText.h"

#include <cstdio>
#include <cstdlib>

#include "core/KnText.h"

std::string knTableText::Fixed(int iWidth, int iPrecision, double dValue) {
  if (iPrecision < 0) iPrecision = 0;
  if (iPrecision > 40) iPrecision = 40;
  // The largest double has 309 digits before the point; with 40 decimals, sign and point that
  // makes 351 characters, which fit.
  char text[512];
  std::snprintf(text, sizeof text, "%*.*f", iWidth, iPrecision, dValue);
  return text;
}

std::string knTableText::FixedTrimmed(int iWidth, int iPrecision, double dValue) {
  return KnTrim(Fixed(iWidth, iPrecision, dValue), kKnSpaceTab);
}

std::string knTableText::Integer(long long n) {
  char text[40];
  std::snprintf(text, sizeof text, "%14lld", n);
  return KnTrim(text, kKnSpaceTab);
}

std::string knTableText::RegionFormatValue(const std::string& text, int iSeparatorOption) {
  std::string out = text;
  for (char& c : out) {
    if (iSeparatorOption == 0 && c == ',') c = '.';
    if (iSeparatorOption == 1 && c == '.') c = ',';
  }
  return out;
}

std::string knTableText::PValue(double dValue, int iPrecision, bool bUpperLimit) {
  // The precisions Fixed prints (a stored option may hold any number).
  if (iPrecision < 0) iPrecision = 0;
  if (iPrecision > 40) iPrecision = 40;
  const std::string text = FixedTrimmed(14, iPrecision, dValue);
  // Tests the rounded text, not the value: at precision 4, 0.00004 prints 0.0000 and becomes "<
  // 0.0001", while 0.00006 stays 0.0001.
  const double printed = std::strtod(text.c_str(), nullptr);
  if (printed <= 0.0 && iPrecision > 0) return "< 0." + std::string(static_cast<size_t>(iPrecision - 1), '0') + "1";
  if (bUpperLimit && printed == 1.0 && iPrecision > 0) return "> 0." + std::string(static_cast<size_t>(iPrecision), '9');
  return text;
}

std::string knTableText::CompressBlanks(const std::string& text) {
  std::string out;
  bool blank = false;
  for (char c : KnTrim(text, kKnSpaceTab)) {
    if (c == ' ' || c == '\t') {
      blank = true;
      continue;
    }
    // A run of blanks is held back until the next visible character, so it yields one space.
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}
