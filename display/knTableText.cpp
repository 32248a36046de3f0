#include "display/knTableText.h"

#include <cstdio>
#include <cstdlib>

std::string knTableText::Fixed(int iWidth, int iPrecision, double dValue) {
  if (iPrecision < 0) iPrecision = 0;
  if (iPrecision > 40) iPrecision = 40;
  char text[512];
  std::snprintf(text, sizeof text, "%*.*f", iWidth, iPrecision, dValue);
  return text;
}

std::string knTableText::FixedTrimmed(int iWidth, int iPrecision, double dValue) {
  return Trim(Fixed(iWidth, iPrecision, dValue));
}

std::string knTableText::Integer(long long n) {
  char text[40];
  std::snprintf(text, sizeof text, "%14lld", n);
  return Trim(text);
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
  const double printed = std::strtod(text.c_str(), nullptr);
  if (printed <= 0.0 && iPrecision > 0) return "< 0." + std::string(static_cast<size_t>(iPrecision - 1), '0') + "1";
  if (bUpperLimit && printed == 1.0 && iPrecision > 0) return "> 0." + std::string(static_cast<size_t>(iPrecision), '9');
  return text;
}

std::string knTableText::Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string knTableText::CompressBlanks(const std::string& text) {
  std::string out;
  bool blank = false;
  for (char c : Trim(text)) {
    if (c == ' ' || c == '\t') {
      blank = true;
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}
