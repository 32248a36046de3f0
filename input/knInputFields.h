#pragma once
// knInputFields: the line and field rules of input data files, shared by the
// run-side reader, the input verification and the structure check.
//
// - knSplitFields splits a line at one delimiter character. With
//   protectQuotes a section between two double quotes is never split (the
//   quotes stay in the field); an unclosed quote makes the rest of the line
//   one field. Every field loses its leading spaces; adjacent delimiters give
//   empty fields; the empty line is one empty field. These are the tokens of
//   KnStringTokenizer (ParseStringWithIgnoredSections with the quote, or
//   plain), found in one pass over the line, with one addition: a doubled
//   quote inside a quoted section does not end it (the quoting the
//   spreadsheet conversion writes).
// - knRemoveUnnecessaryQuotes is RemoveUnnecessaryQuotes of the session tools
//   in one pass: quotes around a field (but the last) that holds no delimiter
//   go, and an empty field (but the last) becomes the missing-value marker.
// - knInputFieldRules holds the session's delimiter, missing-value marker and
//   separators and applies the field rules to one line.
//
// Thread safety: plain values and functions; no state is shared.

#include <string>
#include <vector>

#include "core/KnString.h"
#include "core/KnVector.h"

class knSession;

// One record: the field texts of one input line, in column order.
using knInputRecord = KnVector<KnString>;
using knInputRecords = KnVector<knInputRecord>;

void knSplitFields(const std::string& line, char delimiter, bool protectQuotes, std::vector<std::string>& fields);
void knRemoveUnnecessaryQuotes(std::string& line, char delimiter, const std::string& missing);

// True when the line holds only delimiter characters and spaces (the empty
// line included).
bool knIsBlankDataLine(const std::string& line, char delimiter);
// A copy of text without leading and trailing white space.
KnString knTrimmed(const KnString& text);
// value as "%20.10f" text, or the missing-value marker for the missing
// value -1e30: computed rates reach the fit through this text, as every
// other input number does.
KnString knRateText(double value, const std::string& missing);

class knInputFieldRules {
 public:
  knInputFieldRules() = default;
  // Takes delimiter, marker and separators from the session's options.
  explicit knInputFieldRules(const knSession& session);

  char GetDelimiter() const { return delimiter_; }
  const std::string& GetMissing() const { return missing_; }
  bool MissingIsSpace() const { return missing_ == " "; }
  // The thousands separator removed from every field ("," or ".").
  char GetThousands() const { return thousands_; }
  // The decimal separator of the numbers ("," or ".").
  char GetDecimal() const { return decimal_; }

  // The field rules: blank test, unneeded quotes, trimming of the line when
  // the marker is not a space (whiteSpace: space, tab, CR and LF, and only
  // when the delimiter is not the tab; otherwise spaces only), split with
  // quoted sections kept whole, thousands separator removed, marker for an
  // empty field. A field enclosed in double quotes loses them (a doubled
  // quote inside becomes one), so "1,234" reads as 1234. False (record
  // emptied) for a blank line.
  bool SplitLine(std::string line, bool whiteSpace, knInputRecord& record) const;

  // A field text with the decimal separator written as "." (the thousands
  // separator is already gone by the field rules).
  KnString NormaliseNumber(const KnString& text) const;
  // IsANumber of the session tools with these separators.
  bool IsNumber(const KnString& text, double& value) const;

 private:
  char delimiter_ = ',';
  std::string missing_ = " ";
  char thousands_ = ',';
  char decimal_ = '.';
};
