/*
 * Passes requests on to a downloader created by a separately opened module, and answers them
 * itself when there is none. Both public calls go through Downloader(), so asking for the network
 * state opens the module too.
 */
#include "platform/qt/knDeferredDownloader.h"

#include <QObject>
#include <QTimer>

#include <utility>

#include "platform/qt/knModules.h"

namespace {

constexpr const char* kModuleFile = "trendknot-network.so";
constexpr const char* kFactory = "knCreateQtDownloader";

}  // namespace

knDeferredDownloader::knDeferredDownloader() : knDeferredDownloader(ModuleCandidates()) {}

knDeferredDownloader::knDeferredDownloader(std::vector<std::string> candidates)
    : candidates_(std::move(candidates)), context_(std::make_unique<QObject>()) {}

// The module stays loaded: its downloader goes first.
knDeferredDownloader::~knDeferredDownloader() = default;

std::vector<std::string> knDeferredDownloader::ModuleCandidates() { return knModuleCandidates(kModuleFile); }

knDownloader* knDeferredDownloader::Downloader() {
  if (tried_) return downloader_.get();
  // Set before the attempt, so a failure is not tried again and error_ keeps its reason for later
  // requests.
  tried_ = true;
  void* factory = knOpenModule(candidates_, kFactory, "Network", error_);
  // The entry point is a function without arguments; the object it returns is owned here.
  if (factory != nullptr) downloader_.reset(reinterpret_cast<knDownloader* (*)()>(factory)());
  return downloader_.get();
}

void knDeferredDownloader::Get(const knDownloadRequest& request, Done done) {
  if (knDownloader* downloader = Downloader()) {
    downloader->Get(request, std::move(done));
    return;
  }
  if (!done) return;
  knDownloadResult result;
  result.error = error_;
  // With context_ as receiver, answers still waiting are dropped when this object is destroyed.
  QTimer::singleShot(0, context_.get(), [done = std::move(done), result] { done(result); });
}

bool knDeferredDownloader::IsNetworkAvailable() {
  knDownloader* downloader = Downloader();
  return downloader == nullptr || downloader->IsNetworkAvailable();
}
