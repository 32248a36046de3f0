/*
 * Keeps a section's entries in two parallel vectors, keys and values, joined only by their index.
 * Lines from a file go through AddLine, which splits them and hands the parts to SetString; there
 * FindKey decides between replacing an entry and appending one. The readers look up by key through
 * FindKey or go by index, and GetLine turns an entry back into file text.
 */
#include "core/KnIniSection.h"

#include <cstdlib>
#include <cstring>

#include "core/KnCallpath.h"
#include "core/KnConvert.h"
#include "core/KnException.h"

namespace {

constexpr const char* kClass = "KnIniSection";

}  // namespace

KnIniSection::KnIniSection(const char* name) {
  if (name != nullptr) name_ = GetBracketedName(name);
}

// Only the first character decides: "Main" becomes "[Main]", while "[Main" is returned without a
// closing bracket.
KnString KnIniSection::GetBracketedName(const char* name) {
  KnString given(name);
  // The first character is tested, so an empty name raises the index error.
  if (given[0] == '[') return given;
  KnString bracketed("[");
  bracketed << given << "]";
  return bracketed;
}

void KnIniSection::SetName(const char* name) { name_ = GetBracketedName(name); }

// "Font = Arial" is stored as key "Font" and value "Arial". A later "font=Times" overwrites that
// same entry, so repeated keys in a file leave the last value.
void KnIniSection::AddLine(const char* line) {
  KnWithCallpath("AddLine()", kClass, [&] {
    KnString text(line);
    KnString key;
    KnString value;
    const int32_t equals = text.Find("=");
    if (equals < 0) {
      key = text;
    } else {
      key = text.GetSubstring(0, equals);
      // Starts just after the first "=", so "a=b=c" keeps "b=c" as its value.
      value = text.GetSubstring(static_cast<uint32_t>(equals) + 1, -1);
    }
    key.TrimOnlySpace();
    value.TrimOnlySpace();
    SetString(key.GetCString(), value.GetCString());
  });
}

void KnIniSection::SetString(const char* key, const char* value) {
  KnWithCallpath("SetString()", kClass, [&] {
    const int32_t index = FindKey(key);
    if (index >= 0) {
      keys_[static_cast<size_t>(index)] = key;
      values_[static_cast<size_t>(index)] = value;
    } else {
      // Both vectors must grow together, or every later index would pair a key with the wrong
      // value.
      keys_.emplace_back(key);
      values_.emplace_back(value);
    }
  });
}

int32_t KnIniSection::FindKey(const char* key) const {
  // Null is searched as the empty key, which a line such as "=x" creates.
  const char* wanted = key != nullptr ? key : "";
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (KnEqualsIgnoringCase(keys_[i].GetCString(), wanted)) return static_cast<int32_t>(i);
  }
  return -1;
}

// A miss empties out, so no earlier text remains in it. The caller cannot tell a missing key from
// an empty value; FindKey can.
KnString& KnIniSection::GetString(KnString& out, const char* key) const {
  return KnWithCallpath("GetString(Keyname)", kClass, [&]() -> KnString& {
    const int32_t index = FindKey(key);
    out = index >= 0 ? values_[static_cast<size_t>(index)] : KnString();
    return out;
  });
}

KnString& KnIniSection::GetString(KnString& out, const char* key, const char* defaultValue) const {
  return KnWithCallpath("GetString()", kClass, [&]() -> KnString& {
    GetString(out, key);
    if (out.GetIsEmpty()) out = defaultValue;
    else out.TrimOnlySpace();
    return out;
  });
}

bool KnIniSection::GetBool(const char* key, bool defaultValue) const {
  return KnWithCallpath("GetBool()", kClass, [&]() -> bool {
    KnString value;
    GetString(value, key);
    if (value.GetIsEmpty()) return defaultValue;
    value.TrimOnlySpace();
    const char* text = value.GetCString();
    // atoi reads leading digits only, so "1 x" is true, while "on" and "2" are false even when
    // defaultValue is true.
    return KnEqualsIgnoringCase(text, "true") || KnEqualsIgnoringCase(text, "yes") || std::atoi(text) == 1;
  });
}

KnString& KnIniSection::GetKeyByIndex(KnString& out, int32_t index) const {
  return KnWithCallpath("GetKeyByIndex()", kClass, [&]() -> KnString& {
    out = (index >= 0 && index < GetNumLines()) ? keys_[static_cast<size_t>(index)] : KnString();
    return out;
  });
}

KnString& KnIniSection::GetValueByIndex(KnString& out, int32_t index) const {
  return KnWithCallpath("GetValueByIndex()", kClass, [&]() -> KnString& {
    out = (index >= 0 && index < GetNumLines()) ? values_[static_cast<size_t>(index)] : KnString();
    return out;
  });
}

// A line "key=" is therefore written back as "key", which AddLine reads as the same entry.
KnString& KnIniSection::GetLine(KnString& out, int32_t index) const {
  return KnWithCallpath("GetLine()", kClass, [&]() -> KnString& {
    out.Clear();
    if (index < 0 || index >= GetNumLines()) return out;
    out = keys_[static_cast<size_t>(index)];
    const KnString& value = values_[static_cast<size_t>(index)];
    if (!value.GetIsEmpty()) out << "=" << value;
    return out;
  });
}

void KnIniSection::ClearSection() {
  keys_.clear();
  values_.clear();
}
