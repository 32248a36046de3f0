#include "platform/qt/knModules.h"

#include <dlfcn.h>

#include <cctype>
#include <filesystem>
#include <system_error>

#include "core/KnDebugSink.h"

std::vector<std::string> knModuleCandidates(const std::string& file) {
  std::vector<std::string> candidates;
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path folder = program.parent_path();
    candidates.push_back((folder / file).string());
    candidates.push_back((folder / TK_MODULE_DIR_FROM_BINDIR / file).lexically_normal().string());
  }
  candidates.push_back((std::filesystem::path(TK_BUILD_MODULE_DIR) / file).string());
  return candidates;
}

void* knOpenModule(const std::vector<std::string>& candidates, const char* entry, const std::string& what,
                   std::string& error) {
  std::string reasons;
  std::string name;
  for (const std::string& file : candidates) {
    name = std::filesystem::path(file).filename().string();
    std::error_code missing;
    if (!std::filesystem::is_regular_file(file, missing)) continue;
    void* module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* reason = ::dlerror();
      reasons += "\n" + file + ": " + (reason != nullptr ? reason : "cannot be opened");
      continue;
    }
    void* address = ::dlsym(module, entry);
    if (address == nullptr) {
      reasons += "\n" + file + ": no " + entry;
      continue;
    }
    if (KnDebugSinkEnabled()) KnDebugSinkWrite(what + " module opened: " + file + "\n");
    return address;
  }
  std::string lower = what;
  if (!lower.empty()) lower[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[0])));
  error = "The " + lower + " module " + name + " cannot be opened." +
          (reasons.empty() ? std::string(" It is in none of its folders.") : reasons);
  if (KnDebugSinkEnabled()) KnDebugSinkWrite(error + "\n");
  return nullptr;
}
