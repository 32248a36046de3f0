#pragma once
// XSVariable: one column of an exported data file as its dictionary
// describes it: the column heading and, for table variables, the value-label
// format of the column. A variable is "calculated" when its name is one of
// the statistics the exporting session computes (IsCalculatedVariable), else
// it is a table variable (a dimension of the exported table).
//
// Ownership: the variable owns its format; copying a variable copies the
// format, destroying it frees it.
// Errors are KnExceptions of level 0 with the source "XSVariable".
// Thread safety: a plain value; concurrent const use is safe.

#include <cstdint>
#include <memory>

#include "core/KnString.h"

class KnFormat;
class KnIO_File;

class XSVariable {
 public:
  // Empty name, no format.
  XSVariable();
  // Stores a copy of the format; null gives none.
  XSVariable(const char* name, const KnFormat* format);
  XSVariable(const XSVariable& other);
  XSVariable& operator=(const XSVariable& other);
  virtual ~XSVariable();

  const char* GetName() const { return name_.GetCString(); }
  bool HasFormat() const { return format_ != nullptr; }
  // The format; a variable without one raises
  // "Variable \"%s\" does not have a format.".
  KnFormat& GetFormat();
  const KnFormat& GetFormat() const;
  // Frees the old format and stores a copy of the given one.
  void SetFormat(const KnFormat& format);
  // Frees the format and empties the name.
  void Clear();

  // The label of a data value: the value's decimal text is looked up in the
  // format (first matching line). The label is copied into label and its text
  // returned. Raises "No format exists for %s." without a format and
  // "Requesting label for value %d and variable %s format." when no line
  // holds the value.
  const char* GetLabel(int16_t value, KnString& label) const;

  // True when the name is one of the calculated statistics of the session
  // kind (exact comparison): lists for the codes 0 (rate), 1 (life page),
  // 2 (survival variable list), 4 (frequency) and 7 (prevalence); codes 3, 5,
  // 6 and any code above 7 raise "Session type is unknown. Dictionary is out
  // of date.".
  bool IsCalculatedVariable(int32_t sessionType) const;

  // Binary form: CString name, Bool has-format, and with a format its
  // whole-format text as a CString. Read uses the file's checked reads, so a
  // record cut short raises a "Corrupt file" KnException naming the file.
  // A null stream raises "Null pointer.".
  void Write(KnIO_File* pIO) const;
  void Read(KnIO_File* pIO);

 private:
  KnString name_;
  std::unique_ptr<KnFormat> format_;
};
