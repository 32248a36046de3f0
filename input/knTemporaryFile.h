#pragma once
// knTemporaryFile: owns one temporary file that holds user data: Create makes
// a new empty file (mode 0600, KnIO_GetTemporaryFileName) and the owner
// deletes it when it is released or destroyed, on every path out.
// Not copyable; one thread at a time.

#include <string>

class knTemporaryFile {
 public:
  knTemporaryFile() = default;
  knTemporaryFile(const knTemporaryFile&) = delete;
  knTemporaryFile& operator=(const knTemporaryFile&) = delete;
  ~knTemporaryFile() { Release(); }

  // Deletes any file held, then creates a new one; returns its name.
  const std::string& Create();
  // Deletes the file (when there is one).
  void Release();
  bool IsSet() const { return !name_.empty(); }
  const std::string& GetName() const { return name_; }

 private:
  std::string name_;
};
