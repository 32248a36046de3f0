#include "platform/qt/knSingleInstance.h"

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "core/KnDebugSink.h"

knSingleInstance::knSingleInstance(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
  connect(server_, &QLocalServer::newConnection, this, &knSingleInstance::OnNewConnection);
}

knSingleInstance::~knSingleInstance() = default;

QString knSingleInstance::ServerName() {
  if (const char* name = std::getenv("TRENDKNOT_INSTANCE_NAME"); name != nullptr && *name != '\0')
    return QString::fromUtf8(name);
  return QStringLiteral("trendknot-%1").arg(static_cast<qulonglong>(::getuid()));
}

bool knSingleInstance::HandOverToRunning(const std::string& text, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(ServerName());
  if (!socket.waitForConnected(timeoutMs)) return false;
  // The designed hand-over: the text and its terminating NUL.
  QByteArray data(text.data(), static_cast<qsizetype>(text.size()));
  data.append('\0');
  socket.write(data);
  socket.waitForBytesWritten(timeoutMs);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
  return true;
}

bool knSingleInstance::Listen() {
  // The socket is created private to the user (mode 0700) by the file mask
  // in force while it is made. Qt's UserAccessOption gets the same through
  // a temporary folder, which costs milliseconds at every start.
  const mode_t mask = ::umask(0077);
  bool listening = server_->listen(ServerName());
  if (!listening) {
    // A socket left by an instance that ended abnormally: nobody answered
    // the hand-over, so it is removed.
    QLocalServer::removeServer(ServerName());
    listening = server_->listen(ServerName());
  }
  ::umask(mask);
  return listening;
}

QString knSingleInstance::FullServerName() const { return server_->fullServerName(); }

void knSingleInstance::OnNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto buffer = std::make_shared<QByteArray>();
    auto deliver = [this, socket, buffer] {
      buffer->append(socket->readAll());
      const qsizetype nul = buffer->indexOf('\0');
      if (nul < 0 && socket->state() == QLocalSocket::ConnectedState && buffer->size() < 200) return;
      // The hand-over holds at most 200 bytes with the NUL; more is ignored.
      QByteArray text = nul >= 0 ? buffer->left(nul) : buffer->left(199);
      buffer->clear();
      socket->disconnect(this);
      if (KnDebugSinkEnabled()) KnDebugSinkWrite("Hand-over received: " + text.toStdString() + "\n");
      emit HandedOver(QString::fromUtf8(text));
    };
    connect(socket, &QLocalSocket::readyRead, this, deliver);
    connect(socket, &QLocalSocket::disconnected, this, deliver);
  }
}
