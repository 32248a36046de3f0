#pragma once
// KnFormat: the value format of one input variable: an ordered list of lines
// (KnFormatLine), each pairing a value text (one value, a range, or several)
// with a label and an optional display label. Readers look up the line of a
// data value (GetIndexFromValue) or of a label (GetIndexFromLabel).
//
// Every value of a format has the format's data type letter ("S", "U", "I",
// "W", "N" or "A"; "I" after construction). Set the type before filling the
// format: SetDataType does not re-parse existing lines. Lines that the format
// creates carry the letter "A" themselves but are parsed with the format's
// letter.
// The case-sensitive flag (true after construction) makes label lookups and
// text ranges compare byte by byte; when clear they compare case-insensitively
// in ASCII. A second flag is carried by Read, copying and assignment and used
// by nothing here.
//
// Whole-format text: one line per format line, "value=label" and, from the
// first line with a display label on, "=display" as a third field, each line
// ended by a line feed.
//
// Errors are KnExceptions of level 0 ("Invalid line - ...", "Null buffer"
// from the source "KnFormat", and those of the lines and conversions); each
// operation adds its call-path entry. A failing AddLine adds nothing; a
// failing SetWholeFormat or Read keeps the lines added before the bad one.
// Ownership: the format owns its lines by value; Clone and the buffer form of
// GetWholeFormat hand new objects to the caller.
// Value lookups go through an index of the single values of the lines, and
// label lookups through an index of the labels; the first lookup of each
// kind builds its index (under a lock) and every change of the lines, the
// data type or the case flag drops both (an appended line is added to
// them). The mutable GetLine drops them too: change a line through that
// pointer before the next lookup, never after it.
// Thread safety: lookups and getters only read (each index is built once,
// under the lock), so several threads may look up one format while nobody
// changes it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/KnFormatLine.h"
#include "core/KnString.h"

class KnIniSection;

class KnFormat {
 public:
  KnFormat();
  KnFormat(const KnFormat& other);
  virtual ~KnFormat();
  // A copy made by the copy constructor.
  virtual std::unique_ptr<KnFormat> Clone() const;

  // Lines become copies of the other's lines, then Copy. Nothing on
  // self-assignment.
  KnFormat& operator=(const KnFormat& other);
  // SetName with the other's name, then the data type and both flags; the
  // lines are untouched.
  void Copy(const KnFormat& other);
  // Equal names (byte for byte), data types and lines; the flags are not
  // compared.
  bool operator==(const KnFormat& other) const;
  bool operator!=(const KnFormat& other) const { return !(*this == other); }

  // Data type "I", both flags true; name and lines untouched.
  void Init();

  // A trailing "]" is dropped.
  void SetName(const char* name);
  KnString GetName() const { return name_; }
  char GetDataType() const { return dataType_; }
  void SetDataType(char cDataType);
  bool GetIsCaseSensitive() const { return caseSensitive_; }
  bool GetSecondFlag() const { return secondFlag_; }

  int32_t GetNumLines() const { return static_cast<int32_t>(lines_.size()); }
  // The index operations take an index below GetNumLines; another index
  // raises the vector's range error.
  KnFormatLine* GetLine(int32_t index);
  const KnFormatLine* GetLine(int32_t index) const;
  KnString GetLabel(int32_t index) const;
  KnString GetDisplayLabel(int32_t index) const;
  KnString GetValue(int32_t index) const;
  // The value text of the line with that label; empty when no line has it.
  KnString GetValue(const char* label) const;

  // First line whose label equals the text under the case-sensitive flag;
  // -1 when none. A null label is the empty text.
  int32_t GetIndexFromLabel(const char* label) const;
  // The same answer by comparing every line's label in turn, without the
  // index.
  int32_t GetIndexFromLabelByScan(const char* label) const;
  // First line that contains the value (see KnFormatLine::GetIsInFormatLine);
  // -1 when none. A null value raises "Null buffer". A numeric text is
  // converted once, and only when some line has a range.
  int32_t GetIndexFromValue(const void* value, bool valueIsText, bool whiteSpacePermitted) const;
  // The same answer and errors by asking every line in turn, without the
  // index.
  int32_t GetIndexFromValueByScan(const void* value, bool valueIsText, bool whiteSpacePermitted) const;
  // The display label of the line with that label (even when empty); the
  // label itself when no line has it.
  KnString GetDisplayLabelFromLabel(const char* label) const;

  // In every AddLine a negative index (or one at or beyond the count)
  // appends; another index inserts before the line that has it.
  // Line text: with tokenize, split at every "=" into two or three texts
  // (value, label, display label); without it, split at the first "=" into
  // value and label.
  void AddLine(const char* sLine, int32_t lIndex, bool tokenize);
  void AddLine(const char* sValue, const char* sLabel, const char* sDisplayLabel, int32_t lIndex);
  void AddLine(const char* sValue, const char* sLabel, int32_t lIndex);
  // The texts of the given line; the ranges are parsed anew.
  void AddLine(const KnFormatLine& line, int32_t lIndex);
  void RemoveLine(int32_t index);
  void DeleteAllLines();

  void GetWholeFormat(KnString& text) const;
  // The same text in a new buffer from KnAllocate; the caller releases it
  // with delete[].
  void GetWholeFormat(char** text) const;
  // Replaces all lines by the lines of the text (each ended by a line feed;
  // text after the last one is ignored; an empty line is an error). A null
  // text gives no lines.
  void SetWholeFormat(const char* text, bool tokenize);

  // Fills the format from an INI section: name = the section's name without
  // its closing bracket, data type = the first character of the type
  // section's value for that name (the default letter without a type
  // section), case flag and second flag from the two optional sections
  // (default true), then one line per key (value text = key, label = value).
  void Read(const KnIniSection* section, char defaultDataType, const KnIniSection* caseSection = nullptr,
            const KnIniSection* secondFlagSection = nullptr, const KnIniSection* typeSection = nullptr);

 private:
  struct ValueIndex;
  struct LabelIndex;

  void InsertLine(const KnFormatLine& line, int32_t lIndex);
  // The index for the current lines, built on first use.
  const ValueIndex* GetValueIndex() const;
  const LabelIndex* GetLabelIndex() const;
  // Drops the value and the label index.
  void DropIndexes();
  // Raises the vector range error for an index outside the lines.
  const KnFormatLine& LineAt(int32_t index) const;

  KnString name_;
  std::vector<KnFormatLine> lines_;
  char dataType_;
  bool caseSensitive_;
  bool secondFlag_;
  // Built lazily by const lookups: each published through its atomic, owned
  // by its pointer, built under the one mutex.
  mutable std::mutex indexMutex_;
  mutable std::unique_ptr<ValueIndex> indexOwner_;
  mutable std::atomic<const ValueIndex*> index_{nullptr};
  mutable std::unique_ptr<LabelIndex> labelIndexOwner_;
  mutable std::atomic<const LabelIndex*> labelIndex_{nullptr};
};
