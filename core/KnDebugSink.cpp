/*
 * Sends debug text either to a capture function or to standard error, and terminal text to the
 * standard streams. An atomic flag tells cheaply whether a capture is set; the function itself is
 * touched only under the mutex.
 */
#include "core/KnDebugSink.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

bool EnvironmentWantsDebug() {
  const char* v = std::getenv("TRENDKNOT_DEBUG");
  return v && std::strcmp(v, "1") == 0;
}

std::mutex& CaptureMutex() {
  static std::mutex m;
  return m;
}
std::function<void(const std::string&)>& Capture() {
  static std::function<void(const std::string&)> f;
  return f;
}
std::atomic<bool> gCaptureOn{false};

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // A signal interrupted the call before anything was written, so it is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to say it
    done += static_cast<size_t>(n);
  }
}

}  // namespace

bool KnDebugSinkEnabled() {
  // The environment is read once, on the first call; later changes to it have no effect.
  static const bool fromEnv = EnvironmentWantsDebug();
  return fromEnv || gCaptureOn.load(std::memory_order_acquire);
}

void KnDebugSinkWrite(const std::string& text) {
  if (!KnDebugSinkEnabled()) return;
  if (gCaptureOn.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(CaptureMutex());
    // The flag was read without the lock, so the function is tested again under it. It runs with
    // the mutex held and must not write to the sink or set a capture itself.
    if (Capture()) {
      Capture()(text);
      return;
    }
  }
  // One write per message so that lines of several threads do not interleave.
  ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
  (void)ignored;
}

void KnDebugSinkWrite(const char* text) { KnDebugSinkWrite(std::string(text ? text : "")); }

void KnDebugSinkSetCapture(std::function<void(const std::string&)> capture) {
  std::lock_guard<std::mutex> lock(CaptureMutex());
  Capture() = std::move(capture);
  // Set after the function is in place, within the same lock.
  gCaptureOn.store(static_cast<bool>(Capture()), std::memory_order_release);
}

void KnTerminalError(const std::string& text) { WriteAll(STDERR_FILENO, text); }

void KnTerminalOutput(const std::string& text) { WriteAll(STDOUT_FILENO, text); }
