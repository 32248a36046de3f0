#pragma once
// knVariable: one column of the input file as the session knows it: its name,
// its 1-based column position and, optionally, the value-label format of the
// column. The variable owns its format: copying a variable copies the format,
// clearing or destroying it deletes the format.
//
// Stored form (one entry of the session record's variable section):
//   CString name, Short position, Bool has-format; with a format, one raw
//   byte holding the format's data type letter (from record version 4.32
//   on) and a CString with the format's whole text.
//
// Errors are KnExceptions of level 0 with the source "knVariable".
// Thread safety: a plain value; concurrent const use is safe.

#include <cstdint>
#include <memory>

#include "core/KnString.h"

class KnFormat;
class KnIO_File;

class knVariable {
 public:
  // Empty name, position -1, no format.
  knVariable();
  // Copies the format when one is given.
  knVariable(const char* name, int16_t position, const KnFormat* format);
  knVariable(const knVariable& other);
  virtual ~knVariable();
  knVariable& operator=(const knVariable& other);

  // Equal names, equal positions, and either no format on both sides or
  // equal formats.
  bool operator==(const knVariable& other) const;
  bool operator!=(const knVariable& other) const { return !(*this == other); }

  // Deletes the format, empties the name, position -1.
  void Clear();
  // Deletes the format only.
  void Free();
  void ClearFormat() { Free(); }

  const char* GetName() const { return name_.GetCString(); }
  void SetName(const KnString& name) { name_ = name; }
  int16_t GetPosition() const { return position_; }

  bool HasFormat() const { return format_ != nullptr; }
  // The format; raises "No Format found for variable %s." when there is none.
  KnFormat* GetFormat();
  const KnFormat* GetFormat() const;
  // Replaces the format by a copy of the given one (none for null).
  void SetFormat(const KnFormat* format);

  // The label of a data value: with data type "A" the value is the line
  // index, otherwise the line is found by the value's decimal text. With
  // asIndex the output gets the line index in decimal instead of the label.
  // Returns the output's text.
  const char* GetLabel(int32_t value, KnString& label, bool asIndex = false) const;
  // The label of the line with that index, without a lookup.
  KnString GetLabel(int32_t lineIndex) const;

  // The stored form above; version is the record version of the file.
  // Reading uses the checked reads of the file: a record cut short raises a
  // "Corrupt file" KnException naming the file.
  void Read(KnIO_File* pIO, double version);
  void Write(KnIO_File* pIO) const;

 private:
  KnString name_;
  int16_t position_ = -1;
  std::unique_ptr<KnFormat> format_;
};
