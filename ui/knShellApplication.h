#pragma once
// knShellApplication: the Qt side of the main controller (frmMain): it
// builds the document frames and their hosts, runs the batch timer (only
// while a batch is in progress) and the poll of running sessions, opens
// what a second instance hands over, and ends the event loop when the last
// frame closed. Outside a batch it shows the start-up dialogs
// (forms/knStartupDialogs.h) through a presenter: the program's widgets,
// or one a test sets.
//
// Ownership: owns the prompter, the settings, the controller, the start-up
// presenter it made; borrows the single-instance server and a presenter set. Thread safety: user-interface thread.

#include <QObject>

#include <memory>
#include <string>
#include <vector>

#include "forms/knFrame.h"

class QTimer;
class knMainController;
class knPrompter;
class knQtPrompter;
class knReportSessionPrinter;
class knShellSettings;
class knSilentPrompter;
class knSingleInstance;
class knStartupDialogs;
class knStartupPresenter;
struct knStartPlan;

class knShellApplication : public QObject, public knFrameFactory {
  Q_OBJECT

 public:
  knShellApplication();
  ~knShellApplication() override;

  // The start-up; false when the program ends at once (its first frame
  // failed). guard may be null (a further instance).
  bool Start(const knStartPlan& plan, knSingleInstance* guard);
  // Shows the start-up dialogs through presenter (borrowed; set before
  // Start) instead of the widgets.
  void SetStartupPresenter(knStartupPresenter* presenter) { presenter_ = presenter; }
  // Asks every question through prompter (borrowed; set before Start)
  // instead of the program's dialogs, outside a batch.
  void SetPrompter(knPrompter* prompter) { prompter_ = prompter; }
  knFrame* CreateFrame(const knFrameRequest& request) override;
  knMainController& GetController() { return *main_; }
  // The batch timer runs only while a batch is in progress.
  bool IsBatchTimerRunning() const;
  // The exit status the event loop ended with.
  int GetExitCode() const { return exitCode_; }

 private:
  void OnHandOver(const QString& text);
  void OnBatchTick();
  void OnPollRuns();

  class BatchAwarePrompter;
  std::unique_ptr<knQtPrompter> qtPrompter_;
  std::unique_ptr<knSilentPrompter> silentPrompter_;
  std::unique_ptr<BatchAwarePrompter> batchAwarePrompter_;
  std::unique_ptr<BatchAwarePrompter> contextPrompter_;
  knPrompter* previousContextPrompter_ = nullptr;
  std::unique_ptr<knShellSettings> settings_;
  std::unique_ptr<knMainController> main_;
  std::unique_ptr<knStartupPresenter> widgetPresenter_;
  knStartupPresenter* presenter_ = nullptr;
  knPrompter* prompter_ = nullptr;
  std::unique_ptr<knStartupDialogs> startup_;
  // The Session page's Print: the report window.
  std::unique_ptr<knReportSessionPrinter> sessionPrinter_;
  QTimer* batchTimer_;
  QTimer* pollTimer_;
  int exitCode_ = 0;
};
