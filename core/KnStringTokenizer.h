#pragma once
// KnStringTokenizer: splits one line of text into tokens at delimiter
// characters. Tokens are read by index (GetToken, GetNumTokens) or in order
// with a cursor (GetNextToken, HasMoreTokens). Two optional quote modes:
// - ignored sections (ParseStringWithIgnoredSections): delimiters inside a
//   pair of marks do not count and the marks stay in the token; an unclosed
//   mark makes the rest of the line one token;
// - groups (SetGroupDelimiter): a group is recognised only when its opening
//   mark is the token's second character; without the keep flag the token is
//   returned without its marks, and the closing mark, the character after it
//   and a following delimiter are skipped.
// Adjacent delimiters give empty tokens, an empty text has one empty token,
// and every token loses its leading spaces (trailing ones stay).
//
// Every token is cut out afresh from the start of the line (no token list),
// so reading all tokens by index costs time quadratic in their number.
// All texts are used as character sets.
// Thread safety: concurrent const use is safe; a cursor belongs to one thread.

#include <cstdint>

#include "core/KnString.h"

class KnStringTokenizer {
 public:
  KnStringTokenizer();
  KnStringTokenizer(const char* text, const char* delimiters);

  // Replaces the text; the cursor is not reset.
  void SetString(const char* text);
  void SetDelimiter(const char* delimiters);
  void SetDelimeter(const char* delimiters) { SetDelimiter(delimiters); }
  void SetGroupDelimiter(const char* openingMarks, bool keepMarks, const char* closingMarks);
  // Sets the ignored-section marks, then the text (the cursor is not reset).
  KnStringTokenizer& ParseStringWithIgnoredSections(const char* text, const char* marks);

  uint32_t GetNumTokens() const;
  // Token index (0-based); a negative index or one not below the count gives
  // the empty string. The cursor does not move.
  KnString GetToken(int32_t index) const;
  // Moves the cursor one on and returns that token (the first call gives 0).
  KnString GetNextToken();
  // True while the cursor is below GetNumTokens() - 1.
  bool HasMoreTokens() const;
  const char* GetString() const { return text_.GetCString(); }

 private:
  // Walks the tokens; returns the number passed and, unless countOnly, puts
  // token n into *token.
  int32_t GetTokenInternal(int32_t n, bool countOnly, KnString* token) const;

  KnString text_;
  KnString delimiters_;
  int32_t cursor_;  // index of the token last returned by GetNextToken; -1 at first
  KnString groupOpen_;  // empty: no group mode
  KnString groupClose_;
  bool keepGroupMarks_;
  KnString ignoredMarks_;  // empty: no ignored sections
};
