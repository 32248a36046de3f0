#pragma once
// KnFormatLine: one line of a value format: a value text, its label and an
// optional display label. The value text is parsed into ranges
// (KnFormatRange) whenever it is set:
//   - "..." (quoted, longer than 2 characters): one single value, the text
//     inside the quotes; commas and dashes in it mean nothing;
//   - empty: the blank value of the type (-2147483648 for "I", -32768 for
//     "S", 0 for "U" and "W", -1e30 for "N", the empty text for "A");
//   - otherwise one item per comma: the first item is the whole text, each
//     further item starts behind the next comma and runs to the end (so a
//     text value with commas is a value of its own, and a numeric value text
//     with a comma fails to convert). Within an item the first "-" makes a
//     range ("<" right before it opens the low end, right after it the high
//     end); a "-" at the start makes an item that no value belongs to (the
//     line is then reachable only by index and label).
//
// The data type letter of the line is set by its constructor and used by
// SetValue(text); SetValue(text, letter) parses with the given letter and
// leaves the line's own letter as it is.
//
// Errors are KnExceptions of level 0 ("Invalid character type" from the
// source "KnFormatLine", "Invalid format range", and the conversion messages
// of KnConvertValue); each operation adds its call-path entry.
// Ownership: the line owns its ranges by value; CreateRange and
// CreateBlankRange hand a new range to the caller.
// Thread safety: no lock; concurrent const use is safe.

#include <cstdint>
#include <memory>
#include <string>

#include "core/KnFormatRange.h"
#include "core/KnString.h"
#include "core/KnVector.h"

class KnFormatLine {
 public:
  // Null texts count as empty.
  explicit KnFormatLine(const char* sValue = nullptr, const char* sLabel = nullptr, char cDataType = 'A',
                        const char* sDisplayLabel = nullptr);
  KnFormatLine(const KnFormatLine& other);
  KnFormatLine& operator=(const KnFormatLine& other);
  virtual ~KnFormatLine();

  // Value texts and labels equal byte for byte and equal ranges; display
  // labels and letters are not compared.
  bool operator==(const KnFormatLine& other) const;
  bool operator!=(const KnFormatLine& other) const { return !(*this == other); }

  // Empties the value text and the label; display label and ranges stay.
  void Init();

  void SetValue(const char* sValue);
  void SetValue(const char* sValue, char cDataType);
  void SetLabel(const char* sLabel);
  void SetDisplayLabel(const char* sDisplayLabel);
  KnString GetValue() const { return KnString(value_); }
  KnString GetLabel() const { return KnString(label_); }
  KnString GetDisplayLabel() const { return KnString(displayLabel_); }
  char GetDataType() const { return dataType_; }

  void AddRange(const KnFormatRange& range);
  // Position checked against GetNumRanges.
  void DeleteRange(int32_t index);
  void DeleteAllRanges();
  int32_t GetNumRanges() const { return static_cast<int32_t>(ranges_.GetNumElements()); }
  // Null when index is negative or not below the count.
  KnFormatRange* GetRange(int32_t index);
  const KnFormatRange* GetRange(int32_t index) const;
  // Exactly one range, of kind 0.
  bool GetIsUniqueValue() const;

  // True when some range holds the value. value points to a text
  // (valueIsText, or always for "A") or to a binary value of the type.
  // A numeric text is converted once when the line has a range; a text that
  // does not convert raises the conversion error. Without
  // whiteSpacePermitted a numeric text that begins with a space is no
  // member.
  bool GetIsInFormatLine(const void* value, char cDataType, bool valueIsText, bool whiteSpacePermitted,
                         bool caseSensitive) const;
  // True when some range holds the binary value of the numeric type that
  // number points to (2, 4 or 8 bytes); false for another letter.
  bool GetHoldsNumber(const void* number, char cDataType) const;
  // The numeric value of a lookup, read as GetIsInFormatLine reads it (the
  // text converted, a binary value copied) into buffer (8 bytes, aligned),
  // with the same errors and call-path entry, so that a format converts a
  // text once for all its lines.
  static void ReadLookupNumber(void* buffer, const void* value, char cDataType, bool valueIsText,
                               bool whiteSpacePermitted);

  // Replaces the ranges by those parsed from the value text with the letter.
  void SetAllRanges(char cDataType);

  // One range from one item of a value text.
  static std::unique_ptr<KnFormatRange> CreateRange(const char* sRange, char cDataType);
  // The two texts converted to the type (the high text 0 when empty).
  static std::unique_ptr<KnFormatRange> CreateRange(const char* sLow, const char* sHigh, char cDataType,
                                                    int32_t kind);
  static std::unique_ptr<KnFormatRange> CreateBlankRange(char cDataType);

 private:
  std::string value_;
  std::string label_;
  std::string displayLabel_;
  KnVector<KnFormatRange> ranges_;
  char dataType_;
};
