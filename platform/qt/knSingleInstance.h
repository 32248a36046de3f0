#pragma once
// knSingleInstance: one running program per user. The first instance listens
// on a local socket with a per-user name; a later one (unless "-MULT" lifts
// the guard) connects, hands over its first argument (at most 4095 bytes,
// cut on a UTF-8 boundary by the caller) and ends. The running instance gets
// the text through HandedOver. $TRENDKNOT_INSTANCE_NAME, when set, replaces
// the name (tests).
//
// The socket lives in a folder only the user can enter: $XDG_RUNTIME_DIR
// when set, else "trendknot-<uid>" in $TMPDIR or /tmp (made with mode
// 0700). A folder that is not the user's own directory with no access for
// group or others is not used, and both ends check that the peer runs as
// the same user (SO_PEERCRED): on any doubt nothing is handed over and the
// program runs as an instance of its own, without the guard.
//
// The socket is the one QLocalServer would make (a stream socket named by
// the name in the temporary folder), served with the system's socket calls
// and QSocketNotifier: Qt's network library, with the Kerberos, proxy and
// compression libraries it loads, would cost every start milliseconds.
//
// Thread safety: user-interface thread.

#include <QObject>
#include <QString>

#include <sys/types.h>

#include <string>

#include <memory>
#include <vector>

class QSocketNotifier;

class knSingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit knSingleInstance(QObject* parent = nullptr);
  ~knSingleInstance() override;

  // "trendknot-" + the user id.
  static QString ServerName();
  // The folder of the socket (see above); made when it is the fallback
  // folder and missing.
  static QString SocketFolder();
  // "" when folder may hold the socket: a directory, not a link, owned by
  // this user, with no access for group or others; else what is wrong.
  static std::string CheckFolder(const QString& folder);
  // The user id of a connected socket's peer; false when unknown. Tests
  // replace it (null restores SO_PEERCRED).
  using PeerUserId = bool (*)(int fd, uid_t& uid);
  static void SetPeerUserIdSource(PeerUserId source);
  // True when a running instance took the text (this process should end).
  static bool HandOverToRunning(const std::string& text, int timeoutMs = 2000);
  // Starts listening (after HandOverToRunning found no instance); a stale
  // socket of an ended instance is removed. False when the name cannot be
  // served.
  bool Listen();
  // The socket's path while listening.
  QString FullServerName() const;

 signals:
  void HandedOver(const QString& text);

 private:
  struct Connection;
  void OnNewConnection();
  void OnReadable(Connection* connection);
  void Close();

  int listenFd_ = -1;
  QString path_;
  QSocketNotifier* notifier_ = nullptr;
  std::vector<std::unique_ptr<Connection>> connections_;
};
