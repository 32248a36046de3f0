#pragma once
// A downloader whose answers a test gives by address. Like the real one it
// never answers inside Get: answers wait until the test calls Deliver, so a
// test sees what the caller does while a transfer runs.

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/knDownloader.h"

namespace tktest {

class knFakeDownloader : public knDownloader {
 public:
  void Serve(const std::string& url, const std::string& body) { files_[url] = body; }
  void SetNetworkAvailable(bool available) { network_ = available; }

  void Get(const knDownloadRequest& request, Done done) override {
    requests_.push_back(request);
    pending_.emplace_back(request, std::move(done));
  }
  bool IsNetworkAvailable() override { return network_; }

  // Answers every waiting transfer (and those they start), in order.
  void Deliver() {
    while (!pending_.empty()) {
      auto [request, done] = std::move(pending_.front());
      pending_.pop_front();
      knDownloadResult result;
      const auto found = files_.find(request.url);
      if (found != files_.end()) {
        result.ok = true;
        result.httpStatus = 200;
        result.data = found->second;
      } else {
        result.httpStatus = 404;
        result.error = "HTTP status 404";
      }
      done(result);
    }
  }
  size_t Waiting() const { return pending_.size(); }
  const std::vector<knDownloadRequest>& Requests() const { return requests_; }

 private:
  std::map<std::string, std::string> files_;
  std::deque<std::pair<knDownloadRequest, Done>> pending_;
  std::vector<knDownloadRequest> requests_;
  bool network_ = true;
};

}  // namespace tktest
