/*
 * Fetches a URL into memory under a byte limit and reports the outcome through a callback. Get
 * starts the request and returns; the handlers it connects to the reply then run from the event
 * loop and share one Transfer record. Whichever handler sees the limit passed marks the record and
 * aborts, and the finished handler alone builds the result and calls done.
 */
#include "platform/qt/network/knQtDownloader.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <utility>

namespace {

// What the network code may hold unread for one transfer.
constexpr qint64 kReadBufferBytes = 64 * 1024;

}  // namespace

knQtDownloader::knQtDownloader()
    : context_(std::make_unique<QObject>()), manager_(new QNetworkAccessManager(context_.get())) {
  manager_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

knQtDownloader::~knQtDownloader() {
  // Replies are aborted without their done being called.
  for (QNetworkReply* reply : manager_->findChildren<QNetworkReply*>()) {
    // Disconnecting has to come first: abort emits finished, which would otherwise run the handler
    // in Get and call done.
    reply->disconnect();
    reply->abort();
  }
}

void knQtDownloader::Get(const knDownloadRequest& request, Done done) {
  QNetworkRequest networkRequest(QUrl(QString::fromStdString(request.url)));
  networkRequest.setTransferTimeout(request.timeoutMs);
  if (!request.userAgent.empty()) {
    networkRequest.setHeader(QNetworkRequest::UserAgentHeader, QString::fromStdString(request.userAgent));
  }
  QNetworkReply* reply = manager_->get(networkRequest);
  const int64_t maxBytes = request.maxBytes;
  // The body is taken as it arrives and the transfer stops as soon as it
  // passes the limit; a small read buffer keeps the network code from
  // reading far ahead of that check.
  reply->setReadBufferSize(kReadBufferBytes);
  struct Transfer {
    QByteArray body;
    bool tooLarge = false;
  };
  auto transfer = std::make_shared<Transfer>();
  auto take = [reply, maxBytes, transfer] {
    if (transfer->tooLarge) return;
    transfer->body += reply->readAll();
    if (transfer->body.size() > maxBytes) {
      // Set before abort, because abort emits finished at once and that handler, running inside
      // this call, reads the flag to choose its error text.
      transfer->tooLarge = true;
      transfer->body.clear();
      reply->abort();
    }
  };
  QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                   [reply, maxBytes, transfer](qint64 received, qint64 total) {
                     // An announced length stops the transfer early: with maxBytes 1000 and total
                     // 5000 the first report aborts. An unknown length arrives as -1, so then only
                     // the received count matters.
                     if (!transfer->tooLarge && (received > maxBytes || total > maxBytes)) {
                       transfer->tooLarge = true;
                       transfer->body.clear();
                       reply->abort();
                     }
                   });
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done), transfer, take]() {
    knDownloadResult result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // 0 stands for a reply without an HTTP status; the range check below lets it pass.
    result.httpStatus = status.isValid() ? status.toInt() : 0;
    // Takes the bytes still unread at the end. This can itself pass the limit, so tooLarge is
    // tested again afterwards.
    if (!transfer->tooLarge && reply->error() == QNetworkReply::NoError) take();
    if (transfer->tooLarge) {
      result.error = "The file is larger than expected.";
    } else if (reply->error() != QNetworkReply::NoError) {
      result.error = reply->errorString().toStdString();
    } else if (result.httpStatus != 0 && (result.httpStatus < 200 || result.httpStatus >= 300)) {
      result.error = "HTTP status " + std::to_string(result.httpStatus);
    } else {
      result.data.assign(transfer->body.constData(), static_cast<size_t>(transfer->body.size()));
      result.ok = true;
    }
    // Deletion is deferred because this code runs inside a signal of the reply.
    reply->deleteLater();
    done(result);
  });
}

bool knQtDownloader::IsNetworkAvailable() {
  QNetworkInformation* information = QNetworkInformation::instance();
  if (information == nullptr) {
    QNetworkInformation::loadDefaultBackend();
    information = QNetworkInformation::instance();
  }
  // Without a backend the state cannot be known, so the network counts as available; so does any
  // state other than Disconnected.
  if (information == nullptr) return true;
  return information->reachability() != QNetworkInformation::Reachability::Disconnected;
}
