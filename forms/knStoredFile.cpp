#include "forms/knStoredFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/KnException.h"
#include "core/KnIO_FileTools.h"
#include "core/KnTemporaryFile.h"

bool knStoreFile(const std::string& target, const std::string& bytes) {
  try {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), error);
    KnTemporaryFile written(KnIO_CreateFileBeside(target.c_str()));
    std::FILE* file = std::fopen(written.GetFileName(), "wb");
    if (file == nullptr) return false;
    const bool wrote = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool flushed = std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    if (!wrote || !flushed || !closed) return false;
    KnIO_ReplaceFile(target.c_str(), written.GetFileName());
    written.Release();
    return true;
  } catch (const KnException&) {
    return false;
  }
}

bool knFileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

std::string knReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
