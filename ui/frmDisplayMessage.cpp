/*
 * Runs one piece of work on a worker thread behind a modal dialog and turns its end into an
 * outcome. Run starts the task and enters the dialog's event loop; ShowProgress copies the tracker
 * into the widgets, and JobEnded settles outcome_, which Run then returns. The flag closable_
 * decides what the button, Escape and the title bar do: while it is false they request a cancel,
 * once it is true they close the window.
 */
#include "ui/frmDisplayMessage.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

#include "core/KnException.h"
#include "platform/knPrompter.h"

frmDisplayMessage::frmDisplayMessage(Job job, knPrompter* prompter, QWidget* parent)
    : QDialog(parent), job_(job), prompter_(prompter) {
  setObjectName("frmDisplayMessage");
  const bool save = job_ == Job::Save;
  setWindowTitle(save ? kSaveCaption : kLoadCaption);
  setWindowFlags((windowFlags() | Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 12);
  label_ = new QLabel(save ? kSaveMessage : kLoadMessage, this);
  label_->setObjectName("lblProcessText");
  label_->setWordWrap(true);
  // Room for two lines of text is reserved here because the window size is fixed below and cannot
  // grow when the tracker sends a longer text.
  label_->setMinimumHeight(label_->fontMetrics().height() * 2 + 4);
  layout->addWidget(label_);
  bar_ = new QProgressBar(this);
  bar_->setObjectName("progressBar");
  bar_->setRange(0, 100);
  bar_->setValue(0);
  layout->addWidget(bar_);
  layout->addStretch(1);
  button_ = new QPushButton("&Cancel", this);
  button_->setObjectName("btnCancel");
  // Buttons in a QDialog are auto-default, so without this Enter could press Cancel.
  button_->setAutoDefault(false);
  layout->addWidget(button_, 0, Qt::AlignHCenter);
  connect(button_, &QPushButton::clicked, this, [this] { CancelPressed(); });
  task_.SetProgress([this] { ShowProgress(); });
  task_.SetOnCancel([this] { tracker_.SetIsCancelled(true); });
  setFixedSize(std::max(327, sizeHint().width()), std::max(167, sizeHint().height()));
}

frmDisplayMessage::~frmDisplayMessage() {
  if (task_.IsRunning()) {
    task_.Cancel();
    task_.Join();
  }
}

frmDisplayMessage::Outcome frmDisplayMessage::Run(const std::function<void(knProgressTracker*)>& work) {
  running_ = true;
  closable_ = false;
  error_.clear();
  task_.Start(
      [this, work] {
        try {
          work(&tracker_);
        } catch (KnException& e) {
          e.AddCallpath("backgroundWorker1_DoWork()", "frmDisplayMessage");
          error_ = e.GetErrorMessage();
          // Both flags are set, so a failed job also reads as cancelled; JobEnded has to test the
          // exception flag first.
          tracker_.SetExceptionThrown(true);
          tracker_.SetIsCancelled(true);
        } catch (const std::exception& e) {
          error_ = e.what();
          tracker_.SetExceptionThrown(true);
          tracker_.SetIsCancelled(true);
        }
      },
      [this] { JobEnded(); });
  // Blocks in a nested event loop until accept() or reject() ends it. Both are held back until
  // JobEnded has run, so outcome_ is settled by the time it is returned.
  exec();
  task_.Join();
  return outcome_;
}

bool frmDisplayMessage::RunModal(Job job, knPrompter* prompter, QWidget* parent,
                                 const std::function<void(knProgressTracker*)>& work) {
  frmDisplayMessage window(job, prompter, parent);
  return window.Run(work) == Outcome::Done;
}

void frmDisplayMessage::ShowProgress() {
  const KnString text = tracker_.GetProcessText();
  if (text.GetCString() != nullptr && *text.GetCString() != '\0') label_->setText(text.GetCString());
  const int minimum = tracker_.GetMinimum();
  const int maximum = tracker_.GetMaximum();
  const int position = tracker_.GetPosition();
  // QProgressBar shows a busy animation for the range 0 to 0, so an empty range is widened by one:
  // 0..0 becomes 0..1. A position outside the tracker's limits falls back to the minimum.
  bar_->setRange(minimum, maximum > minimum ? maximum : minimum + 1);
  bar_->setValue(position >= minimum && position <= maximum ? position : minimum);
}

void frmDisplayMessage::JobEnded() {
  running_ = false;
  if (task_.Failed()) {
    // Anything else the job raised ends it the same way.
    error_ = task_.ErrorText();
    tracker_.SetExceptionThrown(true);
  }
  const bool failed = tracker_.GetExceptionThrown();
  if (!failed && !tracker_.GetIsCancelled()) {
    outcome_ = Outcome::Done;
    closable_ = true;
    if (onEnded_) onEnded_();
    accept();
    return;
  }
  outcome_ = failed ? Outcome::Failed : Outcome::Cancelled;
  label_->setText(failed ? kAbnormal : (job_ == Job::Save ? kSaveCancelled : kLoadCancelled));
  bar_->setRange(0, 100);
  bar_->setValue(100);
  bar_->setEnabled(false);
  button_->setText("Close");
  closable_ = true;
  // closable_ is already true here, and the window stays open afterwards so the user can read the
  // final text.
  if (failed && prompter_ != nullptr) prompter_->Message(error_, "Error", knButtons::Ok, knIcon::Error);
  if (onEnded_) onEnded_();
}

void frmDisplayMessage::CancelPressed() {
  if (closable_) {
    QDialog::reject();
    return;
  }
  task_.Cancel();
}

void frmDisplayMessage::closeEvent(QCloseEvent* event) {
  if (closable_) {
    event->accept();
    QDialog::closeEvent(event);
    return;
  }
  // Closing during the job is a request to cancel it.
  task_.Cancel();
  event->ignore();
}

void frmDisplayMessage::reject() {
  // Escape arrives here without a close event, so the same gate is needed as in closeEvent.
  if (closable_) {
    QDialog::reject();
    return;
  }
  task_.Cancel();
}
