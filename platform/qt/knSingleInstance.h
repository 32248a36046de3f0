#pragma once
// knSingleInstance: one running program per user. The first instance listens
// on a local socket with a per-user name; a later one (unless "-MULT" lifts
// the guard) connects, hands over its first argument (at most 199 bytes,
// cut on a UTF-8 boundary by the caller) and ends. The running instance gets
// the text through HandedOver. The socket is private to the user (mode
// 0700). $TRENDKNOT_INSTANCE_NAME, when set,
// replaces the name (tests).
//
// The socket is the one QLocalServer would make (a stream socket named by
// the name in the temporary folder), served with the system's socket calls
// and QSocketNotifier: Qt's network library, with the Kerberos, proxy and
// compression libraries it loads, would cost every start milliseconds.
//
// Thread safety: user-interface thread.

#include <QObject>
#include <QString>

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
