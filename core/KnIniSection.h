#pragma once
// KnIniSection: one section of an INI file: its name with brackets, exactly
// as written in the header line, and its keys and values in order. Keys are
// unique under ASCII case-insensitive comparison; a key set again replaces
// the value at its first position and takes the later letter case.
// Texts are 8-bit bytes, stored and written as read.
//
// The text results fill a KnString that the caller passes and return it.
// Errors of KnString pass through as KnExceptions with the operation's
// call-path entry (class "KnIniSection"); an empty (not null) name raises the
// index error of KnString, since its first character is tested for "[".
// Thread safety: one thread at a time; concurrent const use is safe.

#include <cstdint>
#include <vector>

#include "core/KnString.h"

class KnIniSection {
 public:
  // Stores the bracketed form of the name; null gives an empty name.
  explicit KnIniSection(const char* name = nullptr);

  const char* GetName() const { return name_.GetCString(); }
  void SetName(const char* name);
  // The name itself when it begins with "[", else "[" + name + "]".
  static KnString GetBracketedName(const char* name);

  // Splits at the first "=" into key and value (spaces at both ends of each
  // removed; a line without "=" is a key with an empty value) and stores them
  // with SetString.
  void AddLine(const char* line);
  void SetString(const char* key, const char* value);
  // Index of the key (ASCII case-insensitive); -1 when none.
  int32_t FindKey(const char* key) const;
  // The value exactly as stored; empty when the key is missing.
  KnString& GetString(KnString& out, const char* key) const;
  // The value without spaces at both ends; the default when the key is
  // missing or its value is empty.
  KnString& GetString(KnString& out, const char* key, const char* defaultValue) const;
  // True for "true" or "yes" (any case) or a value atoi reads as 1; the
  // default when the key is missing or its value empty.
  bool GetBool(const char* key, bool defaultValue) const;
  // Empty for an index outside [0, GetNumLines() - 1].
  KnString& GetKeyByIndex(KnString& out, int32_t index) const;
  KnString& GetValueByIndex(KnString& out, int32_t index) const;
  // "key=value", or the key alone when the value is empty.
  KnString& GetLine(KnString& out, int32_t index) const;
  int32_t GetNumLines() const { return static_cast<int32_t>(keys_.size()); }
  // Removes every key and value; the name stays.
  void ClearSection();

 private:
  KnString name_;
  std::vector<KnString> keys_;
  std::vector<KnString> values_;  // values_[i] belongs to keys_[i]
};
