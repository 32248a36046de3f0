#pragma once
// KnFileName: a file path split into drive, directory, file name (without
// extension) and extension, and the texts rebuilt from them. The full path
// is always drive + directory + file name + extension.
//
// Paths use "/". A path stored by the Windows program ("C:\dir\x.txt",
// "\\server\share\x.txt") is split at either separator and kept as it is
// (it is not made absolute against the current folder); callers that do not
// find it try its complete file name beside their own file. SetFullPath
// makes a native path absolute against the current folder and resolves ".",
// ".." and repeated separators without reading the file system. The drive is
// empty for every path SetFullPath splits; SetDrive still stores one.
// The letter case of a path is never changed; extensions are compared
// without regard to case by IsSameExtension, the one helper for it.
//
// The C texts of GetFullPath, GetLocation and GetCompleteFileName point into
// one work text and stay valid until one of the three is called again.
// Errors are KnExceptions of level 0 with the source "KnFileName".
// Thread safety: no locks; even those getters need the object to themselves.

#include <cstddef>
#include <string>

#include "core/KnString.h"

class KnFileName {
 public:
  // Null leaves all parts empty; otherwise SetFullPath.
  explicit KnFileName(const char* path = nullptr);
  KnFileName(const KnFileName& other);
  KnFileName& operator=(const KnFileName& other);
  virtual ~KnFileName();

  const char* GetDrive() const { return drive_.GetCString(); }
  const char* GetDirectory() const { return directory_.GetCString(); }
  const char* GetFileName() const { return fileName_.GetCString(); }
  const char* GetExtension() const { return extension_.GetCString(); }
  const char* GetFullPath();          // drive + directory + file name + extension
  const char* GetLocation();          // drive + directory
  const char* GetCompleteFileName();  // file name + extension

  // A null text raises "Null parameter".
  void SetDrive(const char* text);      // appends ":" unless empty, "\\..." or ending in ":"
  void SetDirectory(const char* text);  // appends "/" unless empty or ending in a separator
  void SetFileName(const char* text);
  void SetExtension(const char* text);  // puts "." in front unless empty or there
  // Makes the path absolute and splits it. A null path raises "Null pointer";
  // a relative path when the current folder cannot be read raises "Could not
  // get full path name -- <path>".
  void SetFullPath(const char* path);

  // True when the extension equals ext without regard to ASCII case; a
  // leading "." on either side is ignored.
  bool HasExtension(const char* ext) const { return IsSameExtension(GetExtension(), ext); }

  // "<", ">", ":", the double quote, "/", the backslash and "|".
  static bool IsReservedCharacter(char c);
  // True for "/" and the backslash.
  static bool IsSeparator(char c) { return c == '/' || c == '\\'; }
  // The extension comparison of the whole program: ASCII case-insensitive,
  // a leading "." ignored on either side (".TXT" equals "txt"); null counts as
  // empty.
  static bool IsSameExtension(const char* ext1, const char* ext2);

  // The extension of a path as text, without reading the file system: from
  // the last "." of its last part (behind the last of the separators), npos
  // or "" when that part has no "."; a hidden file's name (".profile") is
  // all extension. ExtensionOf keeps the "."; WithoutExtension is the rest.
  static size_t ExtensionDot(const std::string& path, const char* separators = "/\\");
  static std::string ExtensionOf(const std::string& path, const char* separators = "/\\");
  static std::string WithoutExtension(const std::string& path, const char* separators = "/\\");
  // The last part of a path (behind the last of the separators), the whole
  // path when it has none; "" for a path that ends in a separator.
  static std::string NameOf(const std::string& path, const char* separators = "/\\");

 private:
  KnString drive_;
  KnString directory_;
  KnString fileName_;
  KnString extension_;
  KnString work_;
};
