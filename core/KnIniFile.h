#pragma once
// KnIniFile: a whole INI file in memory as an ordered list of sections (the
// preferences file, dictionary files). The constructor reads the file; the
// caller looks sections and keys up and changes them; Write writes the whole
// content back.
//
// Reading: CR LF and LF line ends alike, a UTF-8 byte-order mark dropped;
// each line deblanked; empty lines and lines beginning with ";" skipped; a
// line beginning with "[" opens a section named by the whole line; other
// lines are key lines of the current section. Key lines before the first
// section header have no section and are ignored. A missing file gives no
// sections; a file that exists but cannot be read raises a KnException.
// Writing: each section's name, its lines ("key=value" or the key alone) and
// an empty line, every line ending in CR LF; comments are not kept. The file
// is written beside the target and renamed onto it, so a failed Write (which
// raises a KnException naming the file) leaves the earlier file intact.
//
// Section names need not be unique; lookups find the first. A pointer to a
// section stays valid until the next section is added.
// Thread safety: one thread at a time; concurrent const use is safe.

#include <cstdint>
#include <vector>

#include "core/KnIniSection.h"
#include "core/KnString.h"

class KnIniFile {
 public:
  KnIniFile();
  // The name becomes the full path of path (KnFileName); then the file is read.
  explicit KnIniFile(const char* path);

  const char* GetName() const { return name_.GetCString(); }
  int32_t GetNumSections() const { return static_cast<int32_t>(sections_.size()); }
  // The index must be below GetNumSections.
  KnIniSection* GetSection(int32_t index) { return &sections_[static_cast<size_t>(index)]; }
  const KnIniSection* GetSection(int32_t index) const { return &sections_[static_cast<size_t>(index)]; }
  // The first section of that name (brackets optional, any letter case); null
  // when none.
  KnIniSection* GetSection(const char* name);
  int32_t GetSectionIndex(const char* name) const;
  // Appends a new empty section, or a copy of the given one.
  KnIniSection* AddSection(const char* name);
  KnIniSection* AddSection(KnIniSection* section);
  KnIniSection* AddSection(const KnIniSection* section);
  void Write();

 private:
  void ReadFile();

  KnString name_;
  std::vector<KnIniSection> sections_;
};
