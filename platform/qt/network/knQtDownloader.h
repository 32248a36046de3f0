#pragma once
// The downloader of the program: QNetworkAccessManager with a transfer
// timeout and its default certificate checks (an address whose certificate
// does not verify fails), redirects only to addresses at least as safe.
// The manager works asynchronously in Qt's event loop, so the interface
// thread never waits for the network. One object lives as long as the
// transfers it started; destroying it aborts them without calling done.

#include <memory>

#include "platform/knDownloader.h"

class QNetworkAccessManager;
class QObject;

class knQtDownloader : public knDownloader {
 public:
  knQtDownloader();
  ~knQtDownloader() override;
  knQtDownloader(const knQtDownloader&) = delete;
  knQtDownloader& operator=(const knQtDownloader&) = delete;

  void Get(const knDownloadRequest& request, Done done) override;
  bool IsNetworkAvailable() override;

 private:
  std::unique_ptr<QObject> context_;  // parent of the manager and its replies
  QNetworkAccessManager* manager_;
};
