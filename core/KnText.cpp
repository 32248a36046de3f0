/*
 * Both trims cut a text down to its first through last non-blank character, or to nothing when all
 * are blanks.
 */
#include "core/KnText.h"

std::string KnTrim(const std::string& text, const char* blanks) {
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

void KnTrimInPlace(std::string& text, const char* blanks) {
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  // Tail first, so the front erase has fewer characters to move.
  text.erase(text.find_last_not_of(blanks) + 1);
  text.erase(0, first);
}
