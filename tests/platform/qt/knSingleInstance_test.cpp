#include "platform/qt/knSingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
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

}  // namespace
