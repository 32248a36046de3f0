/*
 * Splits a path into drive, directory, name and extension, and joins these parts again on request.
 * SetFullPath does the main work: it decides whether the text is a Windows path to keep or a
 * native one to make absolute, then cuts the extension, the name and the directory off the end in
 * that order. The parts are stored through the setters, which add a missing ":", "/" or ".", so
 * the joining getters can simply concatenate. Those getters share one work text. The static
 * helpers work on plain strings and touch no object.
 */
#include "core/KnFileName.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/KnCallpath.h"
#include "core/KnConvert.h"
#include "core/KnException.h"

namespace {

constexpr const char* kSource = "KnFileName";

// A path written by the Windows program: a drive letter with ":" or a share
// ("\\server\share"). It is absolute in its own system and kept as it is.
bool IsWindowsStoredPath(const std::string& path) {
  // The first two characters decide: "C:" and "\\srv" match, while "\dir" does not and is treated
  // as a relative native path.
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') return true;
  const char c = path.empty() ? '\0' : path[0];
  return path.size() >= 2 && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':';
}

// Makes a native path absolute against the current folder and resolves ".",
// ".." and repeated "/" lexically (links are not followed). A trailing "/"
// is kept, so a folder path keeps an empty file name. False when the current
// folder cannot be read.
bool MakeFullPath(const std::string& path, std::string& full) {
  std::string absolute;
  if (!path.empty() && path[0] == '/') {
    absolute = path;
  } else {
    // With a null buffer getcwd allocates the text itself, so it must be released with free once
    // it has been copied.
    char* cwd = getcwd(nullptr, 0);  // no length limit
    if (cwd == nullptr) return false;
    absolute = std::string(cwd) + "/" + path;
    std::free(cwd);
  }
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= absolute.size()) {
    size_t next = absolute.find('/', pos);
    if (next == std::string::npos) next = absolute.size();
    const std::string part = absolute.substr(pos, next - pos);
    if (part == "..") {
      // A ".." with nothing left to remove is dropped, so the path cannot climb above the root. In
      // "/home/u", "../b/./c.txt" becomes "/home/u/../b/./c.txt" and ends as "/home/b/c.txt".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = next + 1;
  }
  full.clear();
  for (const std::string& part : parts) full += "/" + part;
  // The loop loses a trailing "/", "/." or "/..", yet each of them names a folder. Without the "/"
  // put back, "/a/b/.." would become "/a" and "a" would be split off as a file name. The text is
  // not empty here, so back() is valid.
  const bool endsAsFolder = absolute.back() == '/' ||
                            (absolute.size() >= 2 && absolute.compare(absolute.size() - 2, 2, "/.") == 0) ||
                            (absolute.size() >= 3 && absolute.compare(absolute.size() - 3, 3, "/..") == 0);
  if (full.empty() || endsAsFolder) full += "/";
  return true;
}

}  // namespace

KnFileName::KnFileName(const char* path) {
  KnWithCallpath("Constructor", kSource, [&] { if (path != nullptr) SetFullPath(path); });
}

KnFileName::KnFileName(const KnFileName& other) {
  // The other object's parts already have their ":", "/" and ".", so passing them through the
  // setters leaves them unchanged. The work text is not taken over.
  KnWithCallpath("Constructor", kSource, [&] {
    SetDrive(other.GetDrive());
    SetDirectory(other.GetDirectory());
    SetFileName(other.GetFileName());
    SetExtension(other.GetExtension());
  });
}

KnFileName& KnFileName::operator=(const KnFileName& other) {
  drive_ = other.drive_;
  directory_ = other.directory_;
  fileName_ = other.fileName_;
  extension_ = other.extension_;
  work_ = other.work_;
  return *this;
}

KnFileName::~KnFileName() = default;

const char* KnFileName::GetFullPath() {
  // The shared work text is overwritten here, so a caller that needs the results of two of these
  // getters must copy the first before asking for the second.
  work_ = drive_;
  work_ << directory_ << fileName_ << extension_;
  return work_.GetCString();
}

const char* KnFileName::GetLocation() {
  work_ = drive_;
  work_ << directory_;
  return work_.GetCString();
}

const char* KnFileName::GetCompleteFileName() {
  work_ = fileName_;
  work_ << extension_;
  return work_.GetCString();
}

void KnFileName::SetDrive(const char* text) {
  KnWithCallpath("Constructor", kSource, [&] {
    if (text == nullptr) KnException::Generate("Null parameter", kSource);
    drive_ = text;
    // "C" is stored as "C:", while "C:", "\\server\share" and the empty text stay as they are.
    if (!drive_.GetIsEmpty() && !drive_.BeginsWith("\\\\") && !drive_.EndsWith(':')) drive_ << ':';
  });
}

void KnFileName::SetDirectory(const char* text) {
  KnWithCallpath("Constructor", kSource, [&] {
    if (text == nullptr) KnException::Generate("Null parameter", kSource);
    directory_ = text;
    const uint32_t n = directory_.GetLength();
    if (n > 0 && !IsSeparator(directory_.GetCString()[n - 1])) directory_ << '/';
  });
}

void KnFileName::SetFileName(const char* text) {
  KnWithCallpath("Constructor", kSource, [&] {
    if (text == nullptr) KnException::Generate("Null parameter", kSource);
    fileName_ = text;
  });
}

void KnFileName::SetExtension(const char* text) {
  KnWithCallpath("Constructor", kSource, [&] {
    if (text == nullptr) KnException::Generate("Null parameter", kSource);
    extension_.Clear();
    if (*text != '\0' && *text != '.') extension_ << '.';
    extension_ << text;
  });
}

void KnFileName::SetFullPath(const char* path) {
  KnWithCallpath("Constructor", kSource, [&] {
    // Both errors are raised before any setter runs, so a failed call leaves the old parts in
    // place.
    if (path == nullptr) KnException::Generate("Null pointer", kSource);
    std::string text;
    // An empty path skips the current folder and ends with all four parts empty.
    if (*path != '\0') {
      const std::string given(path);
      if (IsWindowsStoredPath(given)) {
        text = given;
      } else if (!MakeFullPath(given, text)) {
        KnException::Generatef("Could not get full path name -- %s", kSource, path);
      }
    }
    KnString rest(text);
    rest.Deblank();
    std::string s(rest.GetCString(), rest.GetLength());

    // Extension: from the last "." when no reserved character follows it,
    // so a dot inside a folder name gives none.
    std::string extension;
    // "/data/v1.2/run.tar.gz" gives ".gz" and leaves "run.tar" as the name. In "/data/v1.2/run"
    // the last dot is followed by "/", so there is no extension. A ":" behind the dot also
    // prevents one here, unlike in ExtensionDot, which looks at the separators alone.
    const size_t dot = s.rfind('.');
    if (dot != std::string::npos) {
      bool reserved = false;
      for (size_t i = dot; i < s.size() && !reserved; ++i) reserved = IsReservedCharacter(s[i]);
      if (!reserved) {
        extension = s.substr(dot);
        s.erase(dot);
      }
    }
    SetExtension(extension.c_str());

    // File name: behind the last separator, else behind the last ":".
    size_t cut = s.find_last_of("/\\");
    if (cut == std::string::npos) cut = s.rfind(':');
    if (cut == std::string::npos) {
      SetFileName(s.c_str());
      s.clear();
    } else {
      // The name is taken before the erase shortens the text. The separator stays with the
      // directory, so drive, directory, name and extension join without a gap.
      SetFileName(s.substr(cut + 1).c_str());
      s.erase(cut + 1);
    }

    // No drive part on this system: a stored drive or share stays at the
    // front of the directory.
    SetDrive("");
    SetDirectory(s.c_str());
  });
}

bool KnFileName::IsReservedCharacter(char c) {
  return c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|';
}

bool KnFileName::IsSameExtension(const char* ext1, const char* ext2) {
  const char* a = ext1 != nullptr ? ext1 : "";
  const char* b = ext2 != nullptr ? ext2 : "";
  // One dot is skipped on each side, so ".txt" equals "txt" but "..txt" does not. Null, "" and "."
  // are all equal.
  if (*a == '.') ++a;
  if (*b == '.') ++b;
  return KnEqualsIgnoringCase(a, b);
}

size_t KnFileName::ExtensionDot(const std::string& path, const char* separators) {
  const size_t slash = path.find_last_of(separators);
  const size_t dot = path.rfind('.');
  // A dot before the last separator belongs to a folder: in "/a.b/c" the dot is at 2 and the
  // separator at 4, so the result is npos.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
  return dot;
}

std::string KnFileName::ExtensionOf(const std::string& path, const char* separators) {
  const size_t dot = ExtensionDot(path, separators);
  return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string KnFileName::NameOf(const std::string& path, const char* separators) {
  const size_t slash = path.find_last_of(separators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string KnFileName::WithoutExtension(const std::string& path, const char* separators) {
  // Without an extension the count is npos, and substr then returns the whole path.
  return path.substr(0, ExtensionDot(path, separators));
}
