/*
 * Converts between the text of an entry box and a number, and gives the range of decimal places
 * for an output option. Both readers step over blanks and sign through one helper, take the
 * characters that form a number and ignore whatever follows.
 */
#include "forms/knDisplayOptionRules.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>

#include "session/OutputDisplayOptions.h"

namespace {

// Start of the number after blanks and sign; sign is -1 or 1.
size_t SkipBlanksAndSign(const std::string& text, int& sign) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  sign = 1;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') sign = -1;
    ++i;
  }
  return i;
}

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

knPrecisionLimits knOutputPrecisionLimits(int32_t id) {
  using O = OutputDisplayOptions;
  switch (id) {
    case O::OO_MODEL_FSTAT_PREC:
    case O::OO_COMPARISON_PVALUE_PREC:
    case O::OO_TREND_T_PVALUE_PREC:
    case O::OO_TREND_PVALUE_PREC: return {3, 10};
    default: return {0, 10};
  }
}

int32_t knLeadingInt(const std::string& text) {
  int sign = 1;
  size_t i = SkipBlanksAndSign(text, sign);
  int64_t value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    // Leaving as soon as the limit is passed keeps the 64-bit sum from overflowing on long digit
    // strings. "-2147483648" leaves here too, with the exact value.
    if (value > INT32_MAX) return sign > 0 ? INT32_MAX : INT32_MIN;
  }
  return static_cast<int32_t>(sign * value);
}

double knLeadingDouble(const std::string& text) {
  int sign = 1;
  const size_t start = SkipBlanksAndSign(text, sign);
  size_t i = start;
  while (i < text.size() && IsDigit(text[i])) ++i;
  // At least one digit is needed on either side of the full stop: "5." and ".5" are numbers, "."
  // is not.
  bool digits = i > start;
  if (i < text.size() && text[i] == '.') {
    const size_t fraction = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    digits = digits || i > fraction;
  }
  if (!digits) return 0.0;
  double value = 0.0;
  // from_chars accepts no leading plus, so the sign stays outside: "-2.50 cm" passes on "2.50" and
  // gives -2.5.
  const std::string number = text.substr(start, i - start);
  std::from_chars(number.data(), number.data() + number.size(), value);
  return sign * value;
}

std::string knNumberText(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}
