/*
 * Works out where a module file may lie and opens the first one that offers the wanted entry
 * point. knModuleCandidates finds the running program and leaves the list to
 * knModuleCandidatesFor; knOpenModule then tries that list in order.
 */
#include "platform/qt/knModules.h"

#include <dlfcn.h>

#include <cctype>
#include <filesystem>
#include <system_error>

#include "core/KnDebugSink.h"

std::vector<std::string> knModuleCandidatesFor(const std::string& program, const std::string& file) {
  std::vector<std::string> candidates;
  if (!program.empty()) {
    const std::filesystem::path folder = std::filesystem::path(program).parent_path();
    candidates.push_back((folder / file).string());
    // Folds any ".." by text alone, without looking at the disk.
    candidates.push_back((folder / TK_MODULE_DIR_FROM_BINDIR / file).lexically_normal().string());
  }
  // The build tree's module folder serves only the build tree's own
  // programs: an installed program never loads what is planted there.
  std::error_code error;
  // Resolves symbolic links, as the path read from /proc/self/exe is resolved too; otherwise the
  // prefix test below could miss.
  std::filesystem::path treePath = std::filesystem::weakly_canonical(TK_BUILD_TREE_DIR, error);
  if (error) treePath = std::filesystem::path(TK_BUILD_TREE_DIR).lexically_normal();
  // The closing slash keeps a folder "/src/build2" from passing as part of "/src/build".
  const std::string tree = treePath.string() + "/";
  const std::string normal = std::filesystem::path(program).lexically_normal().string();
  if (!program.empty() && normal.compare(0, tree.size(), tree) == 0)
    candidates.push_back((std::filesystem::path(TK_BUILD_MODULE_DIR) / file).string());
  return candidates;
}

std::vector<std::string> knModuleCandidates(const std::string& file) {
  std::error_code error;
  // If the link cannot be read the program counts as unknown, and the list stays empty.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return knModuleCandidatesFor(error ? std::string() : program.string(), file);
}

void* knOpenModule(const std::vector<std::string>& candidates, const char* entry, const std::string& what,
                   std::string& error) {
  std::string reasons;
  std::string name;
  for (const std::string& file : candidates) {
    name = std::filesystem::path(file).filename().string();
    std::error_code missing;
    // A file that is not there adds no reason; only files that exist and fail are reported.
    if (!std::filesystem::is_regular_file(file, missing)) continue;
    // RTLD_NOW makes an unresolved function fail here instead of at a later call; RTLD_LOCAL keeps
    // the module's symbols out of the lookups of libraries loaded later.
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
  // "Network" reads "network" inside the sentence. tolower needs the unsigned cast, as negative
  // values are undefined for it.
  if (!lower.empty()) lower[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[0])));
  error = "The " + lower + " module " + name + " cannot be opened." +
          (reasons.empty() ? std::string(" It is in none of its folders.") : reasons);
  if (KnDebugSinkEnabled()) KnDebugSinkWrite(error + "\n");
  return nullptr;
}
