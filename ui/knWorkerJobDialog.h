#pragma once
// knWorkerJobDialog: the small modal job window the session window's
// background jobs share. Once shown it runs the job on a worker thread,
// shows the tracker's text and position every second, and when the worker
// ends hands the window to the finish hook (which accepts, rejects or shows
// the outcome); a job that raised shows "Abnormal Termination!" and the
// error instead. "Cancel" (or closing the window) while the worker runs sets
// the tracker's cancel flag and the window stays until the worker stops.
// Ownership: borrows the tracker and whatever the hooks capture, which must
// outlive the window; owns the worker and joins it before it goes.
// Interface thread only; the worker runs only the job hook.

#include <QDialog>

#include <functional>

#include "ui/knQtTaskRunner.h"

class QLabel;
class QProgressBar;
class QPushButton;
class knProgressTracker;

class knWorkerJobDialog : public QDialog {
  Q_OBJECT

 public:
  knWorkerJobDialog(const QString& caption, const QString& text, knProgressTracker& tracker,
                    std::function<void()> job, std::function<void(knWorkerJobDialog&)> finished,
                    QWidget* parent = nullptr);
  ~knWorkerJobDialog() override;
  QPushButton* CancelButton() const { return cancel_; }
  QProgressBar* ProgressBar() const { return bar_; }
  QLabel* ProcessText() const { return text_; }
  bool IsWorking() const { return task_.IsRunning(); }
  void reject() override;
  // For the finish hook: the tracker's last text and position shown.
  void Tick();
  // A job that ended other than normally: the text, a full, disabled bar
  // and the button turned into "Close".
  void ShowEnded(const QString& text);
  void Accept() { QDialog::accept(); }
  void Reject() { QDialog::reject(); }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Finished();
  knProgressTracker& tracker_;
  std::function<void()> job_;
  std::function<void(knWorkerJobDialog&)> finished_hook_;
  QLabel* text_;
  QProgressBar* bar_;
  QPushButton* cancel_;
  bool finished_ = false;
  knQtTaskRunner task_{1000};
};
