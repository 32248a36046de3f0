#pragma once
// Fetching a file from the program's web site (the update check, the help
// document, the sample sessions). The program fetches through Qt
// (platform/qt/network/knQtDownloader.h, opened through
// platform/qt/knDeferredDownloader.h), tests through a server of their own on
// 127.0.0.1 or a file:// address, and batch runs the same way as the program.
//
// Get never blocks: it starts the transfer and returns; done is called once,
// later, on the thread that called Get (the interface thread), when the
// transfer finished, failed or ran out of time. Nothing fetched is ever run;
// callers store the bytes or show them as text.

#include <cstdint>
#include <functional>
#include <string>

struct knDownloadRequest {
  std::string url;
  // The transfer is given up when no data arrived for this long.
  int32_t timeoutMs = 15000;
  // Transfers larger than this are given up.
  int64_t maxBytes = 64 * 1024 * 1024;
  std::string userAgent;  // empty: the library's own
};

struct knDownloadResult {
  bool ok = false;          // the whole body arrived with a success status
  int32_t httpStatus = 0;   // 0 when there was no HTTP answer (file://, no connection)
  std::string data;         // the body when ok
  std::string error;        // what went wrong when not ok
};

class knDownloader {
 public:
  using Done = std::function<void(const knDownloadResult&)>;
  virtual ~knDownloader() = default;
  virtual void Get(const knDownloadRequest& request, Done done) = 0;
  // False when the machine is known to be offline; true when it is online or
  // its state cannot be told.
  virtual bool IsNetworkAvailable() = 0;
};
