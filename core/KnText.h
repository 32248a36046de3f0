#pragma once
// KnTrim: a text without the blanks at either end, the one trim of the
// program. The blank sets differ by where a text comes from: a box or a
// line of a settings or data file (kKnBlanks, the default), a number or a
// field of a table (kKnSpaceTab), a line of a batch file (kKnWhiteSpace).
// Thread safety: stateless.

#include <string>

inline constexpr const char* kKnSpaceTab = " \t";
inline constexpr const char* kKnBlanks = " \t\r\n";
inline constexpr const char* kKnWhiteSpace = " \t\r\n\f\v";

std::string KnTrim(const std::string& text, const char* blanks = kKnBlanks);
// The same in place (a text without blanks at its ends is not copied).
void KnTrimInPlace(std::string& text, const char* blanks = kKnBlanks);
