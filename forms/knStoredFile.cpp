/*
 * Stores, tests and reads whole files, reporting failure through the return value.
 */
#include "forms/knStoredFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/KnIO_FileTools.h"

bool knStoreFile(const std::string& target, const std::string& bytes) {
  // The error is ignored on purpose: if the folder is still missing, the save below fails and
  // gives the false result.
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(target).parent_path(), error);
  // Fetched again when lost: not flushed to the device.
  return KnIO_SaveFile(target.c_str(), bytes.data(), bytes.size(), false, true) == 0;
}

bool knFileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// An empty file and an unreadable one both give ""; callers that must tell them apart need another
// test.
std::string knReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
