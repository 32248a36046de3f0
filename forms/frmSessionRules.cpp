// frmSession: the key filters of the boxes.
#include <string>

#include "forms/frmSession.h"

// ---- key filters --------------------------------------------------------------------

bool frmSession::AcceptsDigitKey(char c) { return c == '\b' || (c >= '0' && c <= '9'); }

// Lets through single characters only; whether the finished text is a number is left to the checks
// that read the box.
bool frmSession::AcceptsSignedNumberKey(char c) { return AcceptsDigitKey(c) || c == '.' || c == '-'; }

bool frmSession::AcceptsCorrelationKey(const std::string& text, char c) {
  // Only a repeated "." or "-" is refused here: "-0.5" can be typed in full, and a further "."
  // after it is dropped.
  if ((c == '.' || c == '-') && text.find(c) != std::string::npos) return false;
  return AcceptsSignedNumberKey(c);
}

bool frmSession::AcceptsRatioKey(const std::string& text, char c) {
  if (c == '-') return false;
  if (c == '.' && text.find('.') != std::string::npos) return false;
  return AcceptsSignedNumberKey(c);
}
