/*
 * Parses section and key text into one vector of sections and saves that vector as a whole new
 * file. Parsing runs once, from the constructor that takes a path; a default-constructed object
 * has an empty name and no sections. Lookups, additions and Write share the vector, so a change
 * made through a returned section pointer is part of the next Write. Splitting and formatting key
 * lines is left to the section objects.
 */
#include "core/KnIniFile.h"

#include "core/KnCallpath.h"
#include "core/KnConvert.h"
#include "core/KnException.h"
#include "core/KnFileName.h"
#include "core/KnFileOpenFailedException.h"
#include "core/KnIO_File.h"
#include "core/KnIO_FileTools.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr const char* kClass = "KnIniFile";

}  // namespace

KnIniFile::KnIniFile() = default;

KnIniFile::KnIniFile(const char* path) {
  KnWithCallpath("Constructor()", kClass, [&] {
    KnFileName fileName(path);
    name_ = fileName.GetFullPath();
    ReadFile();
  });
}

void KnIniFile::ReadFile() {
  // A missing file is no error: name_ is already set, so a later Write can create the file.
  if (!KnIO_FileExists(name_.GetCString())) return;
  KnIO_File file(name_.GetCString(), KnIO_File::ModeRead | KnIO_File::ModeText);
  if (!file.GetIsOpen()) {
    // An existing file that cannot be read must not look empty: a later
    // Write would replace it with nothing.
    const std::string message = std::string("Error in opening file '") + name_.GetCString() + "'.  " +
                                std::strerror(errno != 0 ? errno : EACCES) + ".";
    throw KnFileOpenFailedException(message.c_str());
  }
  bool haveSection = false;
  // A working copy, stored in sections_ only when the next header arrives or the loop ends.
  KnIniSection current;
  KnString line;
  while (!file.GetIsEOF()) {
    file.ReadLine(line);
    line.Deblank();
    if (line.GetIsEmpty()) continue;
    const char first = line.GetCString()[0];
    if (first == ';') continue;
    if (first == '[') {
      if (haveSection) sections_.push_back(current);
      line.TrimOnlySpace();
      current = KnIniSection(line.GetCString());
      haveSection = true;
      continue;
    }
    // A key line before the first header has no section to go to.
    if (haveSection) current.AddLine(line.GetCString());
  }
  // No header follows the last section, so without this line it would be lost.
  if (haveSection) sections_.push_back(current);
  file.Close();
}

KnIniSection* KnIniFile::GetSection(const char* name) {
  return KnWithCallpath("GetSection()", kClass, [&]() -> KnIniSection* {
    const int32_t index = GetSectionIndex(name);
    return index >= 0 ? &sections_[static_cast<size_t>(index)] : nullptr;
  });
}

// Both sides are compared with their brackets: "main" becomes "[main]" and matches the header
// "[Main]", but not "[Main] x", since the whole line is the name.
int32_t KnIniFile::GetSectionIndex(const char* name) const {
  return KnWithCallpath("GetSectionIndex()", kClass, [&]() -> int32_t {
    const KnString wanted = KnIniSection::GetBracketedName(name);
    for (size_t i = 0; i < sections_.size(); ++i) {
      if (KnEqualsIgnoringCase(sections_[i].GetName(), wanted.GetCString())) return static_cast<int32_t>(i);
    }
    return -1;
  });
}

KnIniSection* KnIniFile::AddSection(const char* name) {
  return KnWithCallpath("AddSection()", kClass, [&]() -> KnIniSection* {
    sections_.emplace_back(name);
    return &sections_.back();
  });
}

// The list holds a copy. Later changes must go through the returned pointer; section itself stays
// the caller's.
KnIniSection* KnIniFile::AddSection(KnIniSection* section) {
  return KnWithCallpath("AddSection(KnIniSection*)", kClass, [&]() -> KnIniSection* {
    sections_.push_back(*section);
    return &sections_.back();
  });
}

KnIniSection* KnIniFile::AddSection(const KnIniSection* section) {
  return KnWithCallpath("AddSection(const KnIniSection*)", kClass, [&]() -> KnIniSection* {
    sections_.push_back(*section);
    return &sections_.back();
  });
}

void KnIniFile::Write() {
  KnWithCallpath("Write()", kClass, [&] {
    // Written beside the file and renamed onto it: a failed write leaves the
    // earlier file as it was.
    const KnString temporary = KnIO_CreateFileBeside(name_.GetCString());
    try {
      KnIO_File file(temporary.GetCString(), KnIO_File::ModeWrite | KnIO_File::ModeText);
      KnString line;
      for (const KnIniSection& section : sections_) {
        file.WriteLine(section.GetName());
        for (int32_t i = 0; i < section.GetNumLines(); ++i) file.WriteLine(section.GetLine(line, i).GetCString());
        file.WriteLine("");
      }
      // Closed before the rename, so no write follows once the file has its final name.
      file.Close();
      KnIO_ReplaceFile(name_.GetCString(), temporary.GetCString());
    } catch (...) {
      // KnIO_ReplaceFile leaves the temporary file behind when it fails. The KnIO_File object is
      // already destroyed here, because leaving the try block ends its life.
      KnIO_DeleteFile(temporary.GetCString());
      throw;
    }
  });
}
