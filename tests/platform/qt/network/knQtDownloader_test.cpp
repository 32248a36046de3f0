/*
 * Drives the downloader against servers inside the test process and against a file URL, covering
 * success, HTTP errors, refused connections, timeouts and size limits. Client and server share one
 * thread, so neither makes progress unless an event loop runs; Fetch provides that loop and turns
 * the callback into a return value. An endless server at the end measures how much is still sent
 * once the size limit is passed.
 */
#include "platform/qt/network/knQtDownloader.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <optional>
#include <string>

#include "support/TkTestSupport.h"
#include "support/knTestHttpServer.h"

namespace {

// Runs the event loop until the download reports, or 20 s pass.
std::optional<knDownloadResult> Fetch(knDownloader& downloader, const knDownloadRequest& request,
                                      bool* returnedAtOnce = nullptr) {
  std::optional<knDownloadResult> result;
  QEventLoop loop;
  downloader.Get(request, [&](const knDownloadResult& r) {
    result = r;
    loop.quit();
  });
  // Read before the loop runs, so it tells whether the callback was already called inside Get.
  if (returnedAtOnce != nullptr) *returnedAtOnce = !result.has_value();
  // If the callback ran inside Get, its quit came before exec and had no effect. Entering the loop
  // then would wait the full 20 s, so it is entered only while there is no result.
  if (!result) {
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return result;
}

TEST(knQtDownloader, FetchesFromALocalServerWithoutBlocking) {
  tktest::knTestHttpServer server;
  ASSERT_TRUE(server.IsListening());
  server.Serve("/trendknot/knVersion.txt", "Version=5401\r\nUpdate Type=Minor\r\n");
  knQtDownloader downloader;
  knDownloadRequest request;
  request.url = server.BaseUrl() + "/trendknot/knVersion.txt";
  request.userAgent = "Mozilla/4.0 (compatible; MSIE 8.0)";
  bool returnedAtOnce = false;
  const auto result = Fetch(downloader, request, &returnedAtOnce);
  EXPECT_TRUE(returnedAtOnce);  // Get starts the transfer and returns
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->ok) << result->error;
  EXPECT_EQ(result->httpStatus, 200);
  EXPECT_EQ(result->data, "Version=5401\r\nUpdate Type=Minor\r\n");
  EXPECT_EQ(server.LastUserAgent(), "Mozilla/4.0 (compatible; MSIE 8.0)");
}

TEST(knQtDownloader, MissingFileAndRefusedConnectionFail) {
  tktest::knTestHttpServer server;
  knQtDownloader downloader;
  knDownloadRequest request;
  request.url = server.BaseUrl() + "/nothing.txt";
  auto result = Fetch(downloader, request);
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->ok);
  // The status is reported even though the download counts as failed and its body is withheld.
  EXPECT_EQ(result->httpStatus, 404);
  EXPECT_TRUE(result->data.empty());

  request.url = "http://127.0.0.1:1/x.txt";  // nothing listens there
  result = Fetch(downloader, request);
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->ok);
  EXPECT_FALSE(result->error.empty());
}

TEST(knQtDownloader, ServerThatNeverAnswersGivesUpAfterTheTimeout) {
  tktest::knTestHttpServer server(/*silent=*/true);
  knQtDownloader downloader;
  knDownloadRequest request;
  request.url = server.BaseUrl() + "/trendknot/knVersion.txt";
  // Far below the 20 s of Fetch, so a result can only come from the downloader giving up, not from
  // the helper.
  request.timeoutMs = 300;
  QElapsedTimer clock;
  clock.start();
  const auto result = Fetch(downloader, request);
  ASSERT_TRUE(result.has_value()) << "no answer within 20 s";
  EXPECT_FALSE(result->ok);
  // One request means the server was really reached and the timeout did not cause a second try.
  EXPECT_EQ(server.Requests(), 1);
}

class knQtDownloaderFiles : public tktest::TempDir {};

TEST_F(knQtDownloaderFiles, ReadsFileUrlsAndRefusesOversizedBodies) {
  tktest::WriteFileBytes(PathOf("v.txt"), std::string(5000, 'x'));
  knQtDownloader downloader;
  knDownloadRequest request;
  request.url = "file://" + PathOf("v.txt");
  auto result = Fetch(downloader, request);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->ok) << result->error;
  EXPECT_EQ(result->data.size(), 5000u);

  tktest::knTestHttpServer server;
  server.Serve("/big", std::string(100000, 'y'));
  request.url = server.BaseUrl() + "/big";
  // Set only now, so the 5000-byte file above was read under the default limit; here 100000 bytes
  // meet a limit of 1000.
  request.maxBytes = 1000;
  result = Fetch(downloader, request);
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->ok);
}

// Answers every request with a body that never ends (no length), keeping the
// connection full, and counts the bytes the system accepted until the
// client goes (at most 256 MB).
class EndlessServer {
 public:
  EndlessServer() {
    // Port 0 lets the system choose a free port, which Url() then reads back from the server.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket_ = socket;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          socket->readAll();
          // readyRead can fire more than once for one request, and the header must go out once.
          // The flag belongs to the server, not to the connection, so one object answers a single
          // transfer.
          if (started_) return;
          started_ = true;
          // Without a Content-Length the body lasts until the connection closes, so the client
          // cannot refuse it from the header and has to count what arrives.
          socket->write("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n");
          Push(socket);
        });
        // Each write the system accepts triggers the next one, which keeps the body flowing
        // without a timer. When the client stops reading, the buffers fill, the signal stops and
        // so does the count.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket](qint64 n) {
          sent_ += n;
          Push(socket);
        });
      }
    });
  }
  ~EndlessServer() {
    // The QPointer is null if the socket is already gone. Aborting drops the unsent bytes instead
    // of waiting for them to be delivered.
    if (socket_) socket_->abort();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/endless"; }
  qint64 Sent() const { return sent_; }

 private:
  void Push(QTcpSocket* socket) {
    if (socket->state() != QAbstractSocket::ConnectedState || sent_ > (qint64(256) << 20)) return;
    // Tops up by 65536 bytes only when fewer than that are waiting, so at most 131071 bytes sit in
    // the socket's own buffer and sent_ stays close to what the client let through.
    if (socket->bytesToWrite() < (1 << 16)) socket->write(QByteArray(1 << 16, 'z'));
  }
  QTcpServer server_;
  QPointer<QTcpSocket> socket_;
  bool started_ = false;
  qint64 sent_ = 0;
};

// The limit is enforced as the body arrives: the transfer stops after a few
// buffers, not after tens of megabytes.
TEST(knQtDownloader, EndlessAnswerStopsSoonAfterTheLimit) {
  EndlessServer server;
  knQtDownloader downloader;
  knDownloadRequest request;
  request.url = server.Url();
  request.maxBytes = 64 * 1024;
  const auto result = Fetch(downloader, request);
  ASSERT_TRUE(result.has_value()) << "no answer within 20 s";
  EXPECT_FALSE(result->ok);
  EXPECT_EQ(result->error, "The file is larger than expected.");
  EXPECT_TRUE(result->data.empty());
  // Let the server notice the closed connection.
  QEventLoop settle;
  // The server's signals need the event loop too, so it runs for another 200 ms before the count
  // is read.
  QTimer::singleShot(200, &settle, &QEventLoop::quit);
  settle.exec();
  // 16 MB is 256 times the 64 KB limit, which leaves ample room for socket buffers yet stays far
  // below the server's own stop at 256 MB.
  EXPECT_LT(server.Sent(), qint64(16) << 20) << "bytes pushed before the transfer stopped";
}

}  // namespace
