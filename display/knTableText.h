#pragma once
// knTableText: how the result tables write numbers. Every numeric cell is a
// text: the value printed with a fixed-width printf pattern ("%20.<p>f" on
// the Data tab, "%14.<p>f" elsewhere), as a rule with the surrounding
// blanks removed, then passed through the decimal-separator rewrite of the
// output option "Decimal Separator" (RegionFormatValue). Marks ("*", "#")
// are appended by the callers after that rewrite.
// Thread safety: stateless.

#include <string>

class knTableText {
 public:
  // "%<width>.<precision>f" of the value, untrimmed (a negative precision
  // counts as 0).
  static std::string Fixed(int iWidth, int iPrecision, double dValue);
  // The same with the surrounding blanks removed.
  static std::string FixedTrimmed(int iWidth, int iPrecision, double dValue);
  // "%14d" of n, blanks removed.
  static std::string Integer(long long n);
  // Separator option 0: every ',' becomes '.'; 1: every '.' becomes ',';
  // any other value leaves the text alone.
  static std::string RegionFormatValue(const std::string& text, int iSeparatorOption);
  // A p-value printed "%14.<p>f" and trimmed (p held to 0..40); a text that is not above 0
  // becomes "< 0." + (p - 1) zeros + "1"; with bUpperLimit, one that prints
  // as 1 becomes "> 0." + p nines.
  static std::string PValue(double dValue, int iPrecision, bool bUpperLimit);
  // Blanks and tabs inside the text compressed to single blanks, ends trimmed.
  static std::string CompressBlanks(const std::string& text);
};
