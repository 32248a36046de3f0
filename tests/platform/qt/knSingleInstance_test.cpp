#include "platform/qt/knSingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A guard listening under a name of the test's own, and what it received.
struct Listening {
  explicit Listening(const std::string& suffix)
      : name("knSingleInstance-" + suffix + "-" + std::to_string(::getpid())) {
    setenv("TRENDKNOT_INSTANCE_NAME", name.c_str(), 1);
    ok = guard.Listen();
    QObject::connect(&guard, &knSingleInstance::HandedOver, [this](const QString& text) { received.push_back(text); });
  }
  ~Listening() { unsetenv("TRENDKNOT_INSTANCE_NAME"); }
  // A connection that sends what it is told to (no check of the peer); -1
  // when none could be made.
  int Connect() const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = guard.FullServerName().toLocal8Bit();
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
  }
  std::string name;
  knSingleInstance guard;
  bool ok = false;
  std::vector<QString> received;
};

TEST(knSingleInstance, TheSocketIsPrivateAndTakesTheHandOver) {
  const std::string name = "knSingleInstance-test-" + std::to_string(::getpid());
  setenv("TRENDKNOT_INSTANCE_NAME", name.c_str(), 1);
  EXPECT_FALSE(knSingleInstance::HandOverToRunning("nobody", 200));
  const mode_t before = ::umask(0022);
  {
    knSingleInstance guard;
    ASSERT_TRUE(guard.Listen());
    struct stat info {};
    ASSERT_EQ(::stat(guard.FullServerName().toLocal8Bit().constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0077, 0u);
    // The process's own mask is given back.
    EXPECT_EQ(::umask(0022), 0022u);

    QString received;
    QObject::connect(&guard, &knSingleInstance::HandedOver, [&](const QString& text) { received = text; });
    EXPECT_TRUE(knSingleInstance::HandOverToRunning("/data/a.kns", 1000));
    QElapsedTimer timer;
    timer.start();
    while (received.isEmpty() && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(received.toStdString(), "/data/a.kns");
  }
  // Listen takes the name over: it runs only after nobody answered the
  // hand-over (a socket left by a killed instance).
  {
    knSingleInstance stale;
    ASSERT_TRUE(stale.Listen());
    knSingleInstance next;
    EXPECT_TRUE(next.Listen());
  }
  ::umask(before);
  unsetenv("TRENDKNOT_INSTANCE_NAME");
}

// What a running instance takes from one connection: the bytes before the
// NUL, before the end of the connection, or the first 4095 of a longer text
// (a 250-byte path used to be cut to 199 bytes).
TEST(knSingleInstance, AHandOverEndsAtItsNulItsEndOrItsLimit) {
  Listening listening("raw");
  ASSERT_TRUE(listening.ok);
  std::vector<QString>& received = listening.received;
  struct Case {
    std::string sent;
    bool closes;  // the sender ends the connection after its bytes
    std::string expected;
  };
  const Case cases[] = {
      {std::string("a.kns\0trailing", 14), false, "a.kns"},
      {std::string(250, 'x'), true, std::string(250, 'x')},
      {std::string(5000, 'x'), false, std::string(4095, 'x')},
      {"b.kno", true, "b.kno"},
      {"", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    received.clear();
    const int fd = listening.Connect();
    ASSERT_GE(fd, 0);
    if (!c.sent.empty()) {
      ASSERT_EQ(::send(fd, c.sent.data(), c.sent.size(), 0), static_cast<ssize_t>(c.sent.size()));
    }
    if (c.closes) ::close(fd);
    QElapsedTimer timer;
    timer.start();
    while (received.empty() && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!c.closes) ::close(fd);
    // Nothing more comes from the same connection.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front().toStdString(), c.expected);
  }
}

// The socket's folder is the user's own and closed to others; any other
// folder is not used (another user could have put a socket there).
TEST(knSingleInstance, TheSocketsFolderMustBeTheUsersOwnAndClosedToOthers) {
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() / ("knSingleInstance-folders-" + std::to_string(::getpid()));
  std::filesystem::create_directories(base);
  struct Case {
    std::string name;
    mode_t mode;   // 0: not a folder made here
    bool usable;
  };
  const Case cases[] = {
      {"private", 0700, true}, {"open", 0777, false}, {"group", 0750, false}, {"read", 0744, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path folder = base / c.name;
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    EXPECT_EQ(knSingleInstance::CheckFolder(QString::fromStdString(folder.string())).empty(), c.usable)
        << knSingleInstance::CheckFolder(QString::fromStdString(folder.string()));
  }
  std::filesystem::create_directory_symlink(base / "private", base / "link");
  EXPECT_EQ(knSingleInstance::CheckFolder(QString::fromStdString((base / "link").string())), "it is a symbolic link");
  std::ofstream(base / "file") << "x";
  EXPECT_EQ(knSingleInstance::CheckFolder(QString::fromStdString((base / "file").string())), "it is not a folder");
  EXPECT_FALSE(knSingleInstance::CheckFolder(QString::fromStdString((base / "missing").string())).empty());
  if (::geteuid() == 0 && ::chown((base / "private").c_str(), 65534, 65534) == 0) {
    EXPECT_EQ(knSingleInstance::CheckFolder(QString::fromStdString((base / "private").string())),
              "it belongs to user 65534");
  }
  std::filesystem::remove_all(base);

  // Without $XDG_RUNTIME_DIR the folder is made private in the temporary folder.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string kept = runtime != nullptr ? runtime : "";
  unsetenv("XDG_RUNTIME_DIR");
  const QString fallback = knSingleInstance::SocketFolder();
  EXPECT_TRUE(fallback.endsWith(QStringLiteral("/trendknot-%1").arg(::geteuid()))) << fallback.toStdString();
  EXPECT_EQ(knSingleInstance::CheckFolder(fallback), "");
  if (runtime != nullptr) setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
}

bool AnotherUser(int, uid_t& uid) {
  uid = ::geteuid() + 1;
  return true;
}

// Both ends check the peer's user: a listening socket of another user gets
// no hand-over, and a running instance takes none from another user.
TEST(knSingleInstance, APeerOfAnotherUserIsNeitherSentNorHeard) {
  Listening listening("peer");
  ASSERT_TRUE(listening.ok);
  const std::string& name = listening.name;
  std::vector<QString>& received = listening.received;
  knSingleInstance::SetPeerUserIdSource(&AnotherUser);
  EXPECT_FALSE(knSingleInstance::HandOverToRunning("/data/a.kns", 1000));
  // A sender that does not check is not heard.
  const int fd = listening.Connect();
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::send(fd, "/data/b.kns", 12, 0), 12);
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ::close(fd);
  EXPECT_TRUE(received.empty());
  knSingleInstance::SetPeerUserIdSource(nullptr);
  EXPECT_TRUE(knSingleInstance::HandOverToRunning("/data/c.kns", 1000));
  timer.restart();
  while (received.empty() && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received.front().toStdString(), "/data/c.kns");

  // A real peer of another user, where this machine allows one: a socket
  // bound here and listened on after its process became user 65534.
  if (::geteuid() == 0) {
    const std::string other = name + "-other";
    setenv("TRENDKNOT_INSTANCE_NAME", other.c_str(), 1);
    const QByteArray otherPath =
        (knSingleInstance::SocketFolder() + QLatin1Char('/') + QString::fromStdString(other)).toLocal8Bit();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      std::memcpy(a.sun_path, otherPath.constData(), static_cast<size_t>(otherPath.size()));
      const char ok = (::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 &&
                       ::setresgid(65534, 65534, 65534) == 0 && ::setresuid(65534, 65534, 65534) == 0 &&
                       ::listen(s, 5) == 0)
                          ? 1
                          : 0;
      (void)!::write(ready[1], &ok, 1);
      ::pause();
      ::_exit(0);
    }
    ::close(ready[1]);
    char ok = 0;
    const bool listening = ::read(ready[0], &ok, 1) == 1 && ok == 1;
    ::close(ready[0]);
    if (listening) {
      EXPECT_FALSE(knSingleInstance::HandOverToRunning("/data/d.kns", 1000));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::unlink(otherPath.constData());
  }
}

}  // namespace
