#pragma once
// frmDisplayMessage: the job window of an output save. The work (a rewrite
// of the output with a progress tracker) runs on a worker thread while a
// timer shows the tracker's position; "&Cancel" asks the tracker to cancel.
// A save that ends well ends the dialog with OK; a cancel shows "KNO Save
// Cancelled by User!", an error "Abnormal Termination!", with a full,
// disabled bar and "Close". Closing the window while the job works is
// refused and turned into a cancel request.
//
// Ownership: owns the worker and the tracker; borrows the prompter.
// Interface thread only.

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class knPrompter;
class knProgressTracker;

class frmDisplayMessage : public QDialog {
  Q_OBJECT

 public:
  using Work = std::function<void(knProgressTracker*)>;
  frmDisplayMessage(const std::string& caption, const std::string& message, knPrompter& prompter,
                    QWidget* parent = nullptr);
  ~frmDisplayMessage() override;

  // Shows the window modally and runs the work; true when it finished
  // without a cancel or an error.
  bool RunJob(Work work);
  // As RunJob, without showing the window (tests drive it).
  void StartJob(Work work);
  bool IsFinished() const { return finished_; }
  bool Succeeded() const { return succeeded_; }
  QString ProcessText() const;
  QString ButtonText() const;
  knProgressTracker& GetTracker() { return *tracker_; }
  void SetTimerInterval(int ms);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void Tick();
  void Completed();

  knPrompter& prompter_;
  std::unique_ptr<knProgressTracker> tracker_;
  std::thread worker_;
  std::string error_;
  std::atomic<bool> workFailed_{false};
  bool started_ = false;
  bool finished_ = false;
  bool succeeded_ = false;
  QLabel* text_;
  QProgressBar* bar_;
  QPushButton* button_;
  QTimer* timer_;
};
