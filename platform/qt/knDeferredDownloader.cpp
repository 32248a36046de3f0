#include "platform/qt/knDeferredDownloader.h"

#include <QObject>
#include <QTimer>
#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "core/KnDebugSink.h"

namespace {

constexpr const char* kModuleFile = "trendknot-network.so";
constexpr const char* kFactory = "knCreateQtDownloader";

}  // namespace

knDeferredDownloader::knDeferredDownloader() : knDeferredDownloader(ModuleCandidates()) {}

knDeferredDownloader::knDeferredDownloader(std::vector<std::string> candidates)
    : candidates_(std::move(candidates)), context_(std::make_unique<QObject>()) {}

// The module stays loaded: its downloader goes first.
knDeferredDownloader::~knDeferredDownloader() = default;

std::vector<std::string> knDeferredDownloader::ModuleCandidates() {
  std::vector<std::string> candidates;
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path folder = program.parent_path();
    candidates.push_back((folder / kModuleFile).string());
    candidates.push_back((folder / TK_MODULE_DIR_FROM_BINDIR / kModuleFile).lexically_normal().string());
  }
  candidates.push_back((std::filesystem::path(TK_BUILD_MODULE_DIR) / kModuleFile).string());
  return candidates;
}

knDownloader* knDeferredDownloader::Downloader() {
  if (tried_) return downloader_.get();
  tried_ = true;
  std::string reasons;
  for (const std::string& file : candidates_) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) continue;
    void* module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* reason = ::dlerror();
      reasons += "\n" + file + ": " + (reason != nullptr ? reason : "cannot be opened");
      continue;
    }
    auto* create = reinterpret_cast<knDownloader* (*)()>(::dlsym(module, kFactory));
    if (create == nullptr) {
      reasons += "\n" + file + ": no " + kFactory;
      continue;
    }
    downloader_.reset(create());
    if (KnDebugSinkEnabled()) KnDebugSinkWrite("Network module opened: " + file + "\n");
    return downloader_.get();
  }
  error_ = std::string("The network module ") + kModuleFile + " cannot be opened." +
           (reasons.empty() ? std::string(" It is in none of its folders.") : reasons);
  if (KnDebugSinkEnabled()) KnDebugSinkWrite(error_ + "\n");
  return nullptr;
}

void knDeferredDownloader::Get(const knDownloadRequest& request, Done done) {
  if (knDownloader* downloader = Downloader()) {
    downloader->Get(request, std::move(done));
    return;
  }
  if (!done) return;
  knDownloadResult result;
  result.error = error_;
  QTimer::singleShot(0, context_.get(), [done = std::move(done), result] { done(result); });
}

bool knDeferredDownloader::IsNetworkAvailable() {
  knDownloader* downloader = Downloader();
  return downloader == nullptr || downloader->IsNetworkAvailable();
}
