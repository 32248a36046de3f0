#pragma once
// ToolInputProblem: what stops a command-line tool from reading the input
// file it was given, in plain words ("the file X does not exist", "X is a
// folder, not an output file", "the file X cannot be read: <reason>"); empty
// when the file can be opened for reading. The tools say it instead of the
// reader's own message.
// Thread safety: stateless.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

inline std::string ToolInputProblem(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return "the file " + path + " does not exist";
    return "the file " + path + " cannot be read: " + std::strerror(errno);
  }
  if (S_ISDIR(info.st_mode)) return path + " is a folder, not an output file";
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return "the file " + path + " cannot be read: " + std::strerror(errno);
  std::fclose(f);
  return "";
}
