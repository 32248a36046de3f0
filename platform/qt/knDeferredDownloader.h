#pragma once
// knDeferredDownloader: the program's downloader, whose network code lives in
// a module of its own (trendknot-network.so, the Qt network library and what
// it loads) opened when the first download starts, so no start pays for it.
// The module is looked for beside the program, in the installed module
// folder and in the build tree. A module that cannot be opened makes every
// download fail with the reason (the update check and help downloads then
// show their quiet notice), answered from the event loop as a transfer
// would be.
//
// Thread safety: the user-interface thread (as the downloader it opens).

#include <memory>
#include <string>
#include <vector>

#include "platform/knDownloader.h"

class QObject;

class knDeferredDownloader : public knDownloader {
 public:
  knDeferredDownloader();
  // Tests: the module file to open instead of the usual places.
  explicit knDeferredDownloader(std::vector<std::string> candidates);
  ~knDeferredDownloader() override;

  void Get(const knDownloadRequest& request, Done done) override;
  bool IsNetworkAvailable() override;

  // Where the module is looked for, in order.
  static std::vector<std::string> ModuleCandidates();
  // True once the module was opened.
  bool IsLoaded() const { return downloader_ != nullptr; }

 private:
  // The downloader of the module; null (with error_ set) when it cannot be had.
  knDownloader* Downloader();

  std::vector<std::string> candidates_;
  bool tried_ = false;
  std::unique_ptr<knDownloader> downloader_;
  std::string error_;
  std::unique_ptr<QObject> context_;  // the failures not yet answered
};
