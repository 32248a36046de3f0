#pragma once
// A tiny HTTP/1.0 server on 127.0.0.1 inside a Qt test: it answers GET
// requests from a table of paths and bodies (404 for the rest), or, when
// silent, accepts connections and never answers (for the timeout cases).
// It runs in the test's event loop; the port is chosen by the system.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <string>

namespace tktest {

class knTestHttpServer {
 public:
  explicit knTestHttpServer(bool silent = false) : silent_(silent) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { Accept(); });
  }
  ~knTestHttpServer() {
    for (const QPointer<QTcpSocket>& socket : sockets_) {
      if (socket) socket->abort();
    }
  }

  bool IsListening() const { return server_.isListening(); }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }
  void Serve(const std::string& path, const std::string& body) {
    files_[QString::fromStdString(path)] = QByteArray(body.data(), static_cast<qsizetype>(body.size()));
  }
  int Requests() const { return requests_; }
  // The User-Agent header of the last request.
  const std::string& LastUserAgent() const { return userAgent_; }

 private:
  void Accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      sockets_.append(socket);
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(socket); });
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  }
  void Read(QTcpSocket* socket) {
    QByteArray& buffer = pending_[socket];
    buffer += socket->readAll();
    if (!buffer.contains("\r\n\r\n")) return;
    ++requests_;
    for (const QByteArray& line : buffer.split('\n')) {
      if (line.toLower().startsWith("user-agent:")) userAgent_ = line.mid(11).trimmed().toStdString();
    }
    if (silent_) return;
    const QList<QByteArray> words = buffer.left(buffer.indexOf("\r\n")).split(' ');
    const QString path = words.size() > 1 ? QString::fromUtf8(words[1]) : QString();
    QByteArray answer;
    if (files_.contains(path)) {
      const QByteArray& body = files_[path];
      answer = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    } else {
      answer = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    }
    pending_.remove(socket);
    socket->write(answer);
    socket->disconnectFromHost();
  }

  bool silent_;
  QTcpServer server_;
  QMap<QString, QByteArray> files_;
  QMap<QTcpSocket*, QByteArray> pending_;
  QList<QPointer<QTcpSocket>> sockets_;
  int requests_ = 0;
  std::string userAgent_;
};

}  // namespace tktest
