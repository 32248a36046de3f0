#include "platform/qt/knSingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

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
// NUL, before the end of the connection, or the first 199 of a longer text.
TEST(knSingleInstance, AHandOverEndsAtItsNulItsEndOrItsLimit) {
  const std::string name = "knSingleInstance-raw-" + std::to_string(::getpid());
  setenv("TRENDKNOT_INSTANCE_NAME", name.c_str(), 1);
  knSingleInstance guard;
  ASSERT_TRUE(guard.Listen());
  std::vector<QString> received;
  QObject::connect(&guard, &knSingleInstance::HandedOver, [&](const QString& text) { received.push_back(text); });
  struct Case {
    std::string sent;
    bool closes;  // the sender ends the connection after its bytes
    std::string expected;
  };
  const Case cases[] = {
      {std::string("a.kns\0trailing", 14), false, "a.kns"},
      {std::string(250, 'x'), false, std::string(199, 'x')},
      {"b.kno", true, "b.kno"},
      {"", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    received.clear();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = guard.FullServerName().toLocal8Bit();
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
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
  unsetenv("TRENDKNOT_INSTANCE_NAME");
}

}  // namespace
