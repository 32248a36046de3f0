#pragma once
// knQtTaskRunner: the job windows' background work on Qt. It runs one
// knTaskRunner whose end is handed to the interface thread through its
// event queue, and a timer that shows the work's progress while it runs
// (the progress hook, once per interval). When the worker ends the timer
// stops, the worker is joined and the ended hook runs, once, on the
// interface thread (the worker posts a call of a slot by name, so nothing
// it builds is read there except through the join). Cancel sets the
// runner's cancel flag and calls the cancel hook (the progress tracker's own
// flag); an exception of the work is kept (Failed, ErrorText) and never
// ends the process.
//
// knPostToInterface: calls call on context's thread from its event queue;
// nothing happens when context is gone first.
//
// Ownership: owns the runner and the timer; the destructor cancels and joins
// the worker, so the window that borrows its state to the work declares the
// runner after that state. Interface thread only (the work runs on the
// worker).

#include <QObject>

#include <atomic>
#include <functional>
#include <string>

#include "core/knTaskRunner.h"

class QTimer;

void knPostToInterface(QObject* context, std::function<void()> call);

class knQtTaskRunner : public QObject {
  Q_OBJECT

 public:
  explicit knQtTaskRunner(int iIntervalMs = 1000);
  ~knQtTaskRunner() override;
  knQtTaskRunner(const knQtTaskRunner&) = delete;
  knQtTaskRunner& operator=(const knQtTaskRunner&) = delete;

  void SetProgress(std::function<void()> show) { progress_ = std::move(show); }
  void SetOnCancel(std::function<void()> onCancel) { runner_.SetOnCancel(std::move(onCancel)); }
  void SetInterval(int iIntervalMs);
  // Starts the worker and the timer; false when it was started before.
  bool Start(std::function<void()> work, std::function<void()> ended);
  void Cancel() { runner_.Cancel(); }
  void Join() { runner_.Join(); }
  // Hands the end over now when the worker has ended (an owner waiting
  // without an event loop).
  bool DeliverIfDone() { return runner_.DeliverIfDone(); }

  const std::atomic<bool>& CancelFlag() const { return runner_.CancelFlag(); }
  bool IsCancelled() const { return runner_.IsCancelled(); }
  bool IsStarted() const { return runner_.IsStarted(); }
  bool IsDone() const { return runner_.IsDone(); }
  bool IsRunning() const { return runner_.IsRunning(); }
  bool Failed() const { return runner_.Failed(); }
  std::string ErrorText() const { return runner_.ErrorText(); }

 private slots:
  // Posted by the worker as it ends: a slot by name, so the queued call
  // carries no state of the worker's.
  void Delivered();

 private:
  QTimer* timer_;
  std::function<void()> progress_;
  std::function<void()> ended_;
  // Last: it joins the worker before the rest goes.
  knTaskRunner runner_;
};
