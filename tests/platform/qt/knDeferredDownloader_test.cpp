#include "platform/qt/knDeferredDownloader.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <optional>
#include <string>

#include "support/TkTestSupport.h"

namespace {

using knDeferredDownloaderTest = tktest::TempDir;

// Runs the event loop until the download reports, or 20 s pass; tells
// whether Get returned before the answer.
std::optional<knDownloadResult> Fetch(knDownloader& downloader, const std::string& url, bool& returnedAtOnce) {
  std::optional<knDownloadResult> result;
  QEventLoop loop;
  knDownloadRequest request;
  request.url = url;
  downloader.Get(request, [&](const knDownloadResult& r) {
    result = r;
    loop.quit();
  });
  returnedAtOnce = !result.has_value();
  if (!result) {
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return result;
}

// The module of the build tree is opened on the first download, not before.
TEST_F(knDeferredDownloaderTest, OpensTheNetworkModuleOnTheFirstDownload) {
  tktest::WriteFileBytes(PathOf("knVersion.txt"), "Version=5401\r\n");
  knDeferredDownloader downloader;
  EXPECT_FALSE(downloader.IsLoaded());
  bool returnedAtOnce = false;
  const auto result = Fetch(downloader, "file://" + PathOf("knVersion.txt"), returnedAtOnce);
  EXPECT_TRUE(downloader.IsLoaded());
  EXPECT_TRUE(returnedAtOnce);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->ok) << result->error;
  EXPECT_EQ(result->data, "Version=5401\r\n");
}

// A module that is missing or is no module fails every download from the
// event loop with the reason; the network counts as available.
TEST_F(knDeferredDownloaderTest, AMissingOrBrokenModuleFailsTheDownloadQuietly) {
  tktest::WriteFileBytes(PathOf("trendknot-network.so"), "not a library");
  for (const std::string& candidate : {PathOf("missing/trendknot-network.so"), PathOf("trendknot-network.so")}) {
    SCOPED_TRACE(candidate);
    knDeferredDownloader downloader({candidate});
    EXPECT_TRUE(downloader.IsNetworkAvailable());
    bool returnedAtOnce = false;
    const auto result = Fetch(downloader, "file://" + PathOf("knVersion.txt"), returnedAtOnce);
    EXPECT_TRUE(returnedAtOnce);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->ok);
    EXPECT_NE(result->error.find("The network module trendknot-network.so cannot be opened."), std::string::npos)
        << result->error;
    EXPECT_FALSE(downloader.IsLoaded());
  }
}

}  // namespace
