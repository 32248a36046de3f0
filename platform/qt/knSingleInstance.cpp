#include "platform/qt/knSingleInstance.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "core/KnDebugSink.h"

namespace {

// The hand-over holds at most a path of PATH_MAX bytes with its NUL; more
// is ignored.
constexpr qsizetype kMaxHandOver = 4096;

bool PeerCredentials(int fd, uid_t& uid) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) return false;
  uid = credentials.uid;
  return true;
}

knSingleInstance::PeerUserId gPeerUserId = &PeerCredentials;

// The peer of a connected socket runs as this user.
bool IsOwnUser(int fd) {
  uid_t uid = 0;
  return gPeerUserId(fd, uid) && uid == ::geteuid();
}

void Note(const std::string& text) {
  if (KnDebugSinkEnabled()) KnDebugSinkWrite("Single instance: " + text + "\n");
}

// The socket's address; false when the path does not fit.
bool Address(const QString& path, sockaddr_un& address) {
  const QByteArray bytes = QFile::encodeName(path);
  if (bytes.isEmpty() || static_cast<size_t>(bytes.size()) >= sizeof address.sun_path) return false;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
  return true;
}

// The socket's path, or "" when its folder is not private to the user.
QString SocketPath(const QString& name) {
  const QString path = name.startsWith(QLatin1Char('/'))
                           ? name
                           : knSingleInstance::SocketFolder() + QLatin1Char('/') + name;
  const QString folder = path.left(std::max<qsizetype>(1, path.lastIndexOf(QLatin1Char('/'))));
  const std::string problem = knSingleInstance::CheckFolder(folder);
  if (!problem.empty()) {
    Note("the folder " + QFile::encodeName(folder).toStdString() + " is not used: " + problem);
    return QString();
  }
  return path;
}

// Waits until fd is ready for `events`; false on timeout or error.
bool WaitFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  int n = 0;
  do n = ::poll(&p, 1, timeoutMs);
  while (n < 0 && errno == EINTR);
  return n > 0 && (p.revents & events) != 0;
}

}  // namespace

// One accepted hand-over: what arrived so far.
struct knSingleInstance::Connection {
  int fd = -1;
  QSocketNotifier* notifier = nullptr;
  QByteArray buffer;
  ~Connection() {
    delete notifier;
    if (fd >= 0) ::close(fd);
  }
};

knSingleInstance::knSingleInstance(QObject* parent) : QObject(parent) {}

knSingleInstance::~knSingleInstance() { Close(); }

QString knSingleInstance::ServerName() {
  if (const char* name = std::getenv("TRENDKNOT_INSTANCE_NAME"); name != nullptr && *name != '\0')
    return QString::fromUtf8(name);
  return QStringLiteral("trendknot-%1").arg(static_cast<qulonglong>(::getuid()));
}

QString knSingleInstance::SocketFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/')
    return QFile::decodeName(runtime);
  const QString folder =
      QDir::tempPath() + QStringLiteral("/trendknot-%1").arg(static_cast<qulonglong>(::geteuid()));
  // An existing folder is checked before use (it may be someone else's).
  ::mkdir(QFile::encodeName(folder).constData(), 0700);
  return folder;
}

std::string knSingleInstance::CheckFolder(const QString& folder) {
  struct stat info {};
  if (::lstat(QFile::encodeName(folder).constData(), &info) != 0) return std::strerror(errno);
  if (S_ISLNK(info.st_mode)) return "it is a symbolic link";
  if (!S_ISDIR(info.st_mode)) return "it is not a folder";
  if (info.st_uid != ::geteuid()) return "it belongs to user " + std::to_string(info.st_uid);
  if ((info.st_mode & 0077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return std::string("other users have access to it (mode ") + mode + ")";
  }
  return "";
}

void knSingleInstance::SetPeerUserIdSource(PeerUserId source) {
  gPeerUserId = source != nullptr ? source : &PeerCredentials;
}

bool knSingleInstance::HandOverToRunning(const std::string& text, int timeoutMs) {
  sockaddr_un address{};
  if (!Address(SocketPath(ServerName()), address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // A local connect answers at once: a listening instance, or none; only a
  // full queue of connections waiting for the instance is tried again.
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 || errno == EISCONN) break;
    const bool busy = errno == EAGAIN || errno == EINTR;
    if (!busy || std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs)) {
      ::close(fd);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!IsOwnUser(fd)) {
    // Someone else's socket: it gets nothing, and this instance runs alone.
    Note("the socket in the way belongs to another user; nothing was handed over");
    ::close(fd);
    return false;
  }
  // The designed hand-over: the text and its terminating NUL.
  std::string data = text;
  data.push_back('\0');
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLOUT, timeoutMs)) {
      continue;
    } else {
      break;  // the running instance took what it wanted
    }
  }
  ::close(fd);
  return true;
}

bool knSingleInstance::Listen() {
  Close();
  const QString path = SocketPath(ServerName());
  sockaddr_un address{};
  if (!Address(path, address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // The socket is created private to the user (mode 0700) by the file mask
  // in force while it is made.
  const mode_t mask = ::umask(0077);
  auto bindTo = [&] { return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0; };
  bool bound = bindTo();
  if (!bound && errno == EADDRINUSE) {
    // A socket left by an instance that ended abnormally: nobody answered
    // the hand-over, so it is removed.
    ::unlink(address.sun_path);
    bound = bindTo();
  }
  ::umask(mask);
  if (!bound || ::listen(fd, 50) != 0) {
    if (bound) ::unlink(address.sun_path);
    ::close(fd);
    return false;
  }
  listenFd_ = fd;
  path_ = path;
  notifier_ = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &knSingleInstance::OnNewConnection);
  return true;
}

QString knSingleInstance::FullServerName() const { return path_; }

void knSingleInstance::Close() {
  connections_.clear();
  delete notifier_;
  notifier_ = nullptr;
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    listenFd_ = -1;
    ::unlink(QFile::encodeName(path_).constData());
  }
  path_.clear();
}

void knSingleInstance::OnNewConnection() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;  // none waiting (or a connection that went away)
    }
    if (!IsOwnUser(fd)) {
      Note("a hand-over from another user was refused");
      ::close(fd);
      continue;
    }
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->notifier = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read);
    Connection* raw = connection.get();
    connect(raw->notifier, &QSocketNotifier::activated, this, [this, raw] { OnReadable(raw); });
    connections_.push_back(std::move(connection));
  }
}

void knSingleInstance::OnReadable(Connection* connection) {
  bool ended = false;
  char chunk[kMaxHandOver];
  while (connection->buffer.size() < kMaxHandOver) {
    const ssize_t n = ::read(connection->fd, chunk, sizeof chunk);
    if (n > 0) {
      connection->buffer.append(chunk, static_cast<qsizetype>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
      break;
    }
  }
  const qsizetype nul = connection->buffer.indexOf('\0');
  if (nul < 0 && !ended && connection->buffer.size() < kMaxHandOver) return;
  const QByteArray text = nul >= 0 ? connection->buffer.left(nul) : connection->buffer.left(kMaxHandOver - 1);
  // The connection is done with: later bytes are ignored.
  connection->notifier->setEnabled(false);
  const auto found = std::find_if(connections_.begin(), connections_.end(),
                                  [connection](const auto& c) { return c.get() == connection; });
  if (found != connections_.end()) {
    std::unique_ptr<Connection> done = std::move(*found);
    connections_.erase(found);
    done->notifier->deleteLater();
    done->notifier = nullptr;
  }
  if (KnDebugSinkEnabled()) KnDebugSinkWrite("Hand-over received: " + text.toStdString() + "\n");
  emit HandedOver(QString::fromUtf8(text));
}
