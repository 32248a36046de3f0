#pragma once
// frmDisplayMessage: the small modal job window of the output window. It
// runs one job (reading an output's cohorts, saving an output) on a worker
// thread while a timer shows the job's progress tracker: its text in the
// label, its position on the bar. "Cancel" asks the tracker to cancel; the
// window's close button does the same while the job runs (closing is refused
// until the job has ended). A job that ends normally closes the window; a
// cancelled one shows "KNO Save Cancelled by User!" (or "KNO Load Cancelled
// by User!"), a failed one "Abnormal Termination!" and its error in a message
// box, each with a full, disabled bar and the button turned into "Close".
//
// Ownership: owns the tracker and the job runner (joined before Run returns);
// borrows the prompter. Thread safety: created and run on the user-interface
// thread; the job runs on the worker and talks only to the tracker.

#include <QDialog>

#include <functional>
#include <string>

#include "core/knProgressTracker.h"
#include "ui/knQtTaskRunner.h"

class QLabel;
class QProgressBar;
class QPushButton;
class knPrompter;

class frmDisplayMessage : public QDialog {
  Q_OBJECT

 public:
  enum class Job { Load, Save };
  enum class Outcome { Done, Cancelled, Failed };
  static constexpr const char* kSaveCaption = "Saving Output";
  static constexpr const char* kSaveMessage = "Saving Output to File.  Please wait...";
  static constexpr const char* kLoadCaption = "Opening File";
  static constexpr const char* kLoadMessage = "Validating cohort data... Please wait...";
  static constexpr const char* kSaveCancelled = "KNO Save Cancelled by User!";
  static constexpr const char* kLoadCancelled = "KNO Load Cancelled by User!";
  static constexpr const char* kAbnormal = "Abnormal Termination!";

  frmDisplayMessage(Job job, knPrompter* prompter, QWidget* parent = nullptr);
  ~frmDisplayMessage() override;

  // Shows the window modally and runs work(tracker) on the worker until it
  // ends and, when it did not finish normally, until the user closes.
  Outcome Run(const std::function<void(knProgressTracker*)>& work);
  // The same as a job runner for the saving rules: true when done.
  static bool RunModal(Job job, knPrompter* prompter, QWidget* parent,
                       const std::function<void(knProgressTracker*)>& work);

  knProgressTracker& GetTracker() { return tracker_; }
  QLabel* GetProcessLabel() const { return label_; }
  QProgressBar* GetProgressBar() const { return bar_; }
  QPushButton* GetCancelButton() const { return button_; }
  bool IsJobRunning() const { return running_; }
  // The error of a failed job (empty otherwise).
  const std::string& GetErrorText() const { return error_; }
  // Called on the user-interface thread once the job has ended (tests).
  void SetOnJobEnded(std::function<void()> onEnded) { onEnded_ = std::move(onEnded); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void ShowProgress();
  void JobEnded();
  void CancelPressed();

  Job job_;
  knPrompter* prompter_;
  knProgressTracker tracker_;
  QLabel* label_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* button_ = nullptr;
  bool running_ = false;
  bool closable_ = false;
  Outcome outcome_ = Outcome::Done;
  std::string error_;
  std::function<void()> onEnded_;
  knQtTaskRunner task_{1000};
};
