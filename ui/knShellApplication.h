#pragma once
// knShellApplication: the Qt side of the main controller (frmMain): it
// builds the document frames and their hosts, runs the batch timer (only
// while a batch is in progress) and the poll of running sessions, opens
// what a second instance hands over, and ends the event loop when the last
// frame closed.
//
// Ownership: owns the prompter, the settings, the controller and the
// single-instance server. Thread safety: user-interface thread.

#include <QObject>

#include <memory>
#include <string>
#include <vector>

#include "forms/knFrame.h"

class QTimer;
class knMainController;
class knQtPrompter;
class knShellSettings;
class knSilentPrompter;
class knSingleInstance;
struct knStartPlan;

class knShellApplication : public QObject, public knFrameFactory {
  Q_OBJECT

 public:
  knShellApplication();
  ~knShellApplication() override;

  // The start-up; false when the program ends at once (its first frame
  // failed). guard may be null (a further instance).
  bool Start(const knStartPlan& plan, knSingleInstance* guard);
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

  std::unique_ptr<knQtPrompter> qtPrompter_;
  std::unique_ptr<knSilentPrompter> silentPrompter_;
  std::unique_ptr<knShellSettings> settings_;
  std::unique_ptr<knMainController> main_;
  QTimer* batchTimer_;
  QTimer* pollTimer_;
  int exitCode_ = 0;
};
