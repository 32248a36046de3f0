/*
 * Holds one temporary file by name; an empty name means none, so a repeated Release does nothing.
 */
#include "input/knTemporaryFile.h"

#include <unistd.h>

#include "core/KnIO_FileTools.h"
#include "core/KnString.h"

const std::string& knTemporaryFile::Create() {
  Release();
  KnString name;
  KnIO_GetTemporaryFileName(name);
  name_ = name.GetCString();
  return name_;
}

void knTemporaryFile::Release() {
  if (name_.empty()) return;
  ::unlink(name_.c_str());
  name_.clear();
}
