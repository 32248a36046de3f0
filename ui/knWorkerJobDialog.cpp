/*
 * Runs a job behind a progress dialog. The first show starts the job, ticks copy the tracker's
 * state into the label and bar, and the end leads either to an error text or to the finish hook.
 * While the job runs, reject only requests a stop, so the dialog stays open until Finished.
 */
#include "ui/knWorkerJobDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/knProgressTracker.h"

knWorkerJobDialog::knWorkerJobDialog(const QString& caption, const QString& text, knProgressTracker& tracker,
                                     std::function<void()> job, std::function<void(knWorkerJobDialog&)> finished,
                                     QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      tracker_(tracker),
      job_(std::move(job)),
      finished_hook_(std::move(finished)) {
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  text_ = new QLabel(text);
  text_->setWordWrap(true);
  layout->addWidget(text_);
  bar_ = new QProgressBar;
  bar_->setRange(0, 100);
  bar_->setValue(0);
  layout->addWidget(bar_);
  cancel_ = new QPushButton("&Cancel");
  connect(cancel_, &QPushButton::clicked, this, &knWorkerJobDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(cancel_);
  layout->addLayout(row);
  setFixedSize(347, 173);
  task_.SetProgress([this] { Tick(); });
  task_.SetOnCancel([this] { tracker_.SetIsCancelled(true); });
}

knWorkerJobDialog::~knWorkerJobDialog() {
  // The flag must be set before Join, which would otherwise wait for a job that was never told to
  // stop. The tracker is borrowed and has to outlive the dialog.
  tracker_.SetIsCancelled(true);
  task_.Join();
}

void knWorkerJobDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog can be shown more than once, but the job may start only the first time.
  if (task_.IsStarted()) return;
  task_.Start([this] { job_(); }, [this] { Finished(); });
}

void knWorkerJobDialog::Tick() {
  const QString text = QString::fromUtf8(tracker_.GetProcessText().GetCString());
  if (!text.isEmpty()) text_->setText(text);
  const int minimum = tracker_.GetMinimum();
  const int maximum = tracker_.GetMaximum();
  const int position = tracker_.GetPosition();
  bar_->setRange(minimum, maximum);
  // A position outside the range falls back to the minimum: with 0 to 50, a position of 60 shows
  // 0. QProgressBar itself would ignore such a value.
  bar_->setValue(position >= minimum && position <= maximum ? position : minimum);
}

void knWorkerJobDialog::ShowEnded(const QString& text) {
  text_->setText(text);
  bar_->setRange(0, 100);
  bar_->setValue(100);
  bar_->setEnabled(false);
  cancel_->setText("Close");
  // Cancelling may have disabled the button, and it is now needed to close the dialog.
  cancel_->setEnabled(true);
}

void knWorkerJobDialog::Finished() {
  // Set before anything else, so that reject closes the dialog from here on, even when called from
  // within the hook.
  finished_ = true;
  if (task_.Failed()) {
    ShowEnded(QStringLiteral("Abnormal Termination!\n") + QString::fromStdString(task_.ErrorText()));
    return;
  }
  finished_hook_(*this);
}

void knWorkerJobDialog::reject() {
  if (finished_ || !task_.IsStarted()) {
    QDialog::reject();
    return;
  }
  // The worker stops at its next step; the finish hook then decides.
  task_.Cancel();
  cancel_->setEnabled(false);
}
