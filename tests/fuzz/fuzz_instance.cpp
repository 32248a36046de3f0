// The single-instance socket: the input is sent to a listening instance as a
// later instance's hand-over (then the socket is closed), and the text it
// hands over is opened as the running program opens it.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "forms/knMainController.h"
#include "forms/knStartPlan.h"
#include "fuzz/TkFuzz.h"
#include "platform/qt/knSingleInstance.h"
#include "support/knFakeFrames.h"

namespace {

knSingleInstance& Instance() {
  static std::unique_ptr<knSingleInstance> instance = [] {
    tkfuzz::EnsureQtApplication();
    setenv("TRENDKNOT_INSTANCE_NAME", ("tk-fuzz-" + std::to_string(::getpid())).c_str(), 1);
    auto made = std::make_unique<knSingleInstance>();
    if (!made->Listen()) std::abort();
    return made;
  }();
  return *instance;
}

}  // namespace

TK_FUZZ_HARNESS(instance) {
  knSingleInstance& instance = Instance();
  std::optional<std::string> handed;
  const auto connection = QObject::connect(&instance, &knSingleInstance::HandedOver,
                                           [&](const QString& text) { handed = text.toStdString(); });
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) std::abort();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray path = QFile::encodeName(instance.FullServerName());
  if (static_cast<size_t>(path.size()) >= sizeof address.sun_path) std::abort();
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) std::abort();
  // More than the instance reads is cut off: the rest stays unsent.
  size_t sent = 0;
  while (sent < size && sent < 4096) {
    const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  ::close(fd);
  for (int i = 0; i < 50 && !handed; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QObject::disconnect(connection);
  if (!handed || handed->empty() || knStartPlan::IsSwitch(*handed)) return;
  tktest::knFakeSettings settings;
  tkfuzz::StartProgram(settings, [&](knMainController& main) { main.OpenHandedOverFile(*handed, {}); });
}
