#pragma once
// Waits in the event loop of the widget tests and the window benchmarks:
// until a condition holds, the work meanwhile done by the loop.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace tktest {

// Polls the event loop in slices of sliceMs until done() holds or ms passed,
// then handles what is left; whether done() holds.
inline bool WaitFor(const std::function<bool()>& done, int ms = 120000, int sliceMs = 20) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
  QCoreApplication::processEvents();
  return done();
}

// Sleeps until each next event, as the program's own loop does, until done()
// holds; no time limit. For timings: the overload with a limit never sleeps
// and would spin beside the work timed.
inline void SleepUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace tktest
