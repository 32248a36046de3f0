#pragma once
// knDisplayOptionRules: what the tab option panels and the display options
// dialog share: reading the number at the start of a box's text, the
// precision limits of every output option (one table: a value the dialog
// accepts is never refused by a panel), and the message a check gives.
// Thread safety: pure functions and constant tables.

#include <cstdint>
#include <string>

// A message box a check asks for: its text and title.
struct knOptionMessage {
  std::string text;
  std::string title;
};

// The inclusive range of numbers of decimal places an option may take.
struct knPrecisionLimits {
  int32_t lo = 0;
  int32_t hi = 10;
  bool Holds(int32_t value) const { return value >= lo && value <= hi; }
};

// Limits of output display option id: p-values (31, 41, 43) and the test
// for the number of trendknots (5) from 3 to 10, all other precisions from
// 0 to 10. The graph page's precisions use kGraphPrecisionLimits.
knPrecisionLimits knOutputPrecisionLimits(int32_t id);
inline constexpr knPrecisionLimits kGraphPrecisionLimits{0, 10};

// The kinds of NV_JUMP_CR_MODEL that hold a jump model (1, 3, 4, 6) and a
// comparability ratio (2, 3, 5, 6).
inline bool knIsJumpRun(int32_t jumpCrModel) {
  return jumpCrModel == 1 || jumpCrModel == 3 || jumpCrModel == 4 || jumpCrModel == 6;
}
inline bool knIsCrRun(int32_t jumpCrModel) {
  return jumpCrModel == 2 || jumpCrModel == 3 || jumpCrModel == 5 || jumpCrModel == 6;
}

// The whole number at the start of text: leading blanks, an optional sign,
// digits; 0 when the text does not begin with a number. Saturates at the
// int32 range.
int32_t knLeadingInt(const std::string& text);
// The decimal number at the start of text: leading blanks, an optional
// sign, digits with an optional "." and fraction (always a full stop);
// 0 when the text does not begin with a number.
double knLeadingDouble(const std::string& text);
// A number as a box shows it: the shortest text that reads back exactly.
std::string knNumberText(double value);
