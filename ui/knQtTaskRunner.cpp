/*
 * Hands the end of a worker's job, and a timer's progress ticks, to the interface thread through
 * Qt.
 */
#include "ui/knQtTaskRunner.h"

#include <QMetaObject>
#include <QTimer>

void knPostToInterface(QObject* context, std::function<void()> call) {
  QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}

knQtTaskRunner::knQtTaskRunner(int iIntervalMs) : timer_(new QTimer(this)) {
  timer_->setInterval(iIntervalMs);
  connect(timer_, &QTimer::timeout, this, [this] {
    if (progress_) progress_();
  });
  // The call passed in is ignored; the posted slot lets the runner deliver the end itself.
  runner_.SetDelivery(
      [this](const std::function<void()>&) { QMetaObject::invokeMethod(this, "Delivered", Qt::QueuedConnection); });
}

void knQtTaskRunner::Delivered() { runner_.DeliverIfDone(); }

knQtTaskRunner::~knQtTaskRunner() = default;

void knQtTaskRunner::SetInterval(int iIntervalMs) { timer_->setInterval(iIntervalMs); }

bool knQtTaskRunner::Start(std::function<void()> work, std::function<void()> ended) {
  // Checked first, so a refused second start leaves the earlier ended hook in place.
  if (runner_.IsStarted()) return false;
  ended_ = std::move(ended);
  timer_->start();
  return runner_.Start(std::move(work), [this] {
    timer_->stop();
    if (ended_) ended_();
  });
}
