#pragma once
// frmProgress: the run job window. It runs one analysis of a session on a
// worker (knRunJob), shows the current operation, an overall bar and one row
// per running cohort (one row per worker thread, polled by a timer), and
// offers "&Cancel Job". Closing it while the job works is refused and turned
// into a cancel. A run that ends well hands its temporary output to the
// output callback (which opens the output window on it) and closes the
// window; a cancelled or failed run deletes its output and keeps the window
// with "Close".
//
// Questions of the worker (the verification's warning, the many-cohorts
// notice, the cohort error list) are asked on the interface thread while the
// worker waits (a blocking queued call); the progress tracker's lock is
// never held meanwhile.
//
// Ownership: owns the job; borrows the prompter. Interface thread only.

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/knRunJob.h"

class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;
class frmCohortErrorList;
class knPrompter;
class knSession;

class frmProgress : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 454;
  static constexpr int kMinHeight = 207;
  static constexpr int kMaxHeight = 407;

  frmProgress(knPrompter& prompter, bool suppressErrorWindows, QWidget* parent = nullptr);
  ~frmProgress() override;

  void SetVerifyData(bool verify) { verify_ = verify; }
  void SetSessionFileName(const std::string& path) { sessionFile_ = path; }
  // Caption "Trendknot Progress - <file> -  Job-<n>".
  void SetSessionRunInfo(const std::string& sessionFileName, const std::string& sessionLabel, int32_t runNumber);
  void SetProcessText(const std::string& text);
  // A finished run's output file (the receiver owns it) and the session's
  // file name.
  void SetOutputHandler(std::function<void(const std::string& output, const std::string& session)> open) {
    openOutput_ = std::move(open);
  }
  // Called once when the window closes.
  void SetClosedHandler(std::function<void()> closed) { closed_ = std::move(closed); }
  // The many-cohorts notice switch and its dialog; by default the prompter
  // asks whenever the notice comes.
  void SetNagQuestion(std::function<bool(const std::string& caption, const std::string& text)> ask) {
    nag_ = std::move(ask);
  }
  void SetErrorListDialog(std::function<bool(const frmCohortErrorList&)> show) { errorList_ = std::move(show); }
  void SetTimerInterval(int ms);
  // Unattended runs: a cancelled or failed run closes its window too.
  void SetCloseWhenEnded(bool close) { closeWhenEnded_ = close; }

  // Copies the session and starts the worker; raises the preparation's
  // KnException (no worker starts then).
  void StartJob(const knSession& session);

  QString CaptionText() const { return windowTitle(); }
  QString CurrentStepText() const;
  QString ProcessText() const;
  QString ButtonText() const;
  // Rows built and rows shown.
  int RowCount() const { return static_cast<int>(rows_.size()); }
  int VisibleRowCount() const;
  QString RowLabel(int i) const;
  knRunJob* GetJob() { return job_.get(); }
  bool IsCompleted() const { return completed_; }
  // One timer tick now (tests).
  void Tick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  struct Row {
    QLabel* label;
    QProgressBar* bar;
  };
  void BuildRows(int threads);
  void Completed();
  void OnCancelClick();

  knPrompter& prompter_;
  bool suppress_;
  bool verify_ = true;
  std::string sessionFile_;
  std::string sessionFileName_;
  std::string sessionLabel_;
  int32_t runNumber_ = 0;
  std::unique_ptr<knRunJob> job_;
  std::function<void(const std::string&, const std::string&)> openOutput_;
  std::function<void()> closed_;
  std::function<bool(const std::string&, const std::string&)> nag_;
  std::function<bool(const frmCohortErrorList&)> errorList_;
  bool jobInitiated_ = false;
  bool completed_ = false;
  bool closedCalled_ = false;
  bool closeWhenEnded_ = false;
  QLabel* currentStep_ = nullptr;
  QLabel* processText_ = nullptr;
  QProgressBar* overall_ = nullptr;
  QProgressBar* sub_ = nullptr;
  QWidget* table_ = nullptr;
  QGridLayout* tableLayout_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QTimer* timer_ = nullptr;
  std::vector<Row> rows_;
};
