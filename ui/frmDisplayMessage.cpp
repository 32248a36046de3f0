#include "ui/frmDisplayMessage.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/KnException.h"
#include "core/knProgressTracker.h"
#include "platform/knPrompter.h"

namespace {
constexpr const char* kClose = "Close";
}

frmDisplayMessage::frmDisplayMessage(const std::string& caption, const std::string& message, knPrompter& prompter,
                                     QWidget* parent)
    : QDialog(parent), prompter_(prompter), tracker_(std::make_unique<knProgressTracker>()) {
  setWindowTitle(QString::fromStdString(caption.empty() ? "Opening File" : caption));
  setFixedSize(327, 167);
  auto* layout = new QVBoxLayout(this);
  text_ = new QLabel(QString::fromStdString(message.empty() ? "Opening File" : message));
  text_->setWordWrap(true);
  layout->addWidget(text_);
  bar_ = new QProgressBar;
  bar_->setRange(0, 100);
  bar_->setValue(0);
  layout->addWidget(bar_);
  layout->addStretch(1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  button_ = new QPushButton("&Cancel");
  row->addWidget(button_);
  layout->addLayout(row);
  connect(button_, &QPushButton::clicked, this, [this] {
    if (button_->text() == kClose) done(QDialog::Rejected);
    else tracker_->SetIsCancelled(true);
  });
  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, &frmDisplayMessage::Tick);
}

frmDisplayMessage::~frmDisplayMessage() {
  if (worker_.joinable()) {
    tracker_->SetIsCancelled(true);
    worker_.join();
  }
}

void frmDisplayMessage::SetTimerInterval(int ms) { timer_->setInterval(ms); }
QString frmDisplayMessage::ProcessText() const { return text_->text(); }
QString frmDisplayMessage::ButtonText() const { return button_->text(); }

void frmDisplayMessage::StartJob(Work work) {
  started_ = true;
  tracker_->SetPosition(5);
  timer_->start();
  worker_ = std::thread([this, work = std::move(work)] {
    try {
      work(tracker_.get());
    } catch (const KnException& e) {
      error_ = e.GetErrorMessage();
      workFailed_ = true;
      tracker_->SetExceptionThrown(true);
    } catch (const std::exception& e) {
      error_ = e.what();
      workFailed_ = true;
    } catch (...) {
      error_ = "Unknown error";
      workFailed_ = true;
    }
    QMetaObject::invokeMethod(this, [this] { Completed(); }, Qt::QueuedConnection);
  });
}

bool frmDisplayMessage::RunJob(Work work) {
  StartJob(std::move(work));
  exec();
  return succeeded_;
}

void frmDisplayMessage::Tick() {
  const int32_t minimum = tracker_->GetMinimum(), maximum = tracker_->GetMaximum();
  const int32_t position = tracker_->GetPosition();
  bar_->setRange(minimum, maximum);
  bar_->setValue(position >= minimum && position <= maximum ? position : minimum);
}

void frmDisplayMessage::Completed() {
  if (worker_.joinable()) worker_.join();
  timer_->stop();
  finished_ = true;
  const bool cancelled = tracker_->GetIsCancelled();
  if (!workFailed_ && !cancelled) {
    succeeded_ = true;
    bar_->setValue(bar_->maximum());
    done(QDialog::Accepted);
    return;
  }
  text_->setText(workFailed_ || tracker_->GetExceptionThrown() ? "Abnormal Termination!"
                                                               : "KNO Save Cancelled by User!");
  bar_->setRange(0, 100);
  bar_->setValue(100);
  bar_->setEnabled(false);
  button_->setText(kClose);
  if (workFailed_) prompter_.Message(error_, "Trendknot", knButtons::Ok, knIcon::Error);
}

void frmDisplayMessage::reject() {
  if (started_ && !finished_) {
    tracker_->SetIsCancelled(true);
    return;
  }
  QDialog::reject();
}

void frmDisplayMessage::closeEvent(QCloseEvent* event) {
  if (started_ && !finished_) {
    // Refused while saving: a cancel request instead.
    tracker_->SetIsCancelled(true);
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}
