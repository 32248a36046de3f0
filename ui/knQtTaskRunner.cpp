#include "ui/knQtTaskRunner.h"

#include <QMetaObject>
#include <QTimer>

void knPostToInterface(QObject* context, std::function<void()> call) {
  QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}

knQtTaskRunner::knQtTaskRunner(int iIntervalMs) : timer_(new QTimer(&context_)) {
  timer_->setInterval(iIntervalMs);
  QObject::connect(timer_, &QTimer::timeout, &context_, [this] {
    if (progress_) progress_();
  });
  runner_.SetDelivery([this](std::function<void()> deliver) { knPostToInterface(&context_, std::move(deliver)); });
}

knQtTaskRunner::~knQtTaskRunner() = default;

void knQtTaskRunner::SetInterval(int iIntervalMs) { timer_->setInterval(iIntervalMs); }

bool knQtTaskRunner::Start(std::function<void()> work, std::function<void()> ended) {
  if (runner_.IsStarted()) return false;
  ended_ = std::move(ended);
  timer_->start();
  return runner_.Start(std::move(work), [this] {
    timer_->stop();
    if (ended_) ended_();
  });
}
