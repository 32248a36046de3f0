#pragma once
// knTaskRunner: one piece of background work on a worker thread of its own,
// the way every job window and the export run it: a cancel flag, the work's
// error kept instead of ending the process, and the end handed to the
// owner's thread.
//
// Start(work, ended) runs work on the worker. Anything it throws is caught,
// kept (Failed, ErrorText) and sets the cancel flag. Then the end is handed
// over: with a delivery set (SetDelivery: how a call reaches the owner's
// thread, e.g. the interface thread's event queue) ended runs there, once,
// after the worker has been joined; without one ended runs on the worker,
// last. DeliverIfDone hands the end over at once when the worker has ended
// (for an owner that polls instead of waiting for the delivery).
//
// knRunParts: part(0) .. part(n - 1), part 0 on the calling thread and the
// others on threads of their own; returns when all have ended and then
// passes on the first part's exception (in part order).
//
// Ownership: owns the worker; the destructor cancels and joins it, so what
// the work borrows must outlive the runner (declare the runner after it).
// Thread safety: Start, DeliverIfDone, Join and the destructor on the
// owner's thread; Cancel, the flags and the cancel flag from any thread;
// Failed and ErrorText once the work has ended.

#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <thread>

class knTaskRunner {
 public:
  using Delivery = std::function<void(std::function<void()>)>;

  knTaskRunner() = default;
  ~knTaskRunner();
  knTaskRunner(const knTaskRunner&) = delete;
  knTaskRunner& operator=(const knTaskRunner&) = delete;

  void SetDelivery(Delivery delivery) { delivery_ = std::move(delivery); }
  // Called by Cancel after the flag is set (e.g. the progress tracker's
  // own cancel flag); on the caller's thread.
  void SetOnCancel(std::function<void()> onCancel) { onCancel_ = std::move(onCancel); }

  // Starts the worker; false (and nothing runs) when it was started before.
  bool Start(std::function<void()> work, std::function<void()> ended = {});
  void Cancel();
  // Joins the worker when it runs (never from the work itself).
  void Join();
  // True when the end was handed over now (the worker had ended).
  bool DeliverIfDone();

  const std::atomic<bool>& CancelFlag() const { return cancel_; }
  bool IsCancelled() const { return cancel_.load(); }
  bool IsStarted() const { return started_; }
  // The work has returned or thrown.
  bool IsDone() const { return done_.load(); }
  // Started, and its end not yet handed over.
  bool IsRunning() const { return started_ && !delivered_.load(); }
  bool Failed() const { return error_ != nullptr; }
  // The kept error's text: a KnException's message, what() of another
  // exception, "Unknown error." for anything else; "" for none.
  std::string ErrorText() const;
  std::exception_ptr GetError() const { return error_; }

  // The text of an exception as ErrorText gives it.
  static std::string Describe(const std::exception_ptr& error);

 private:
  void Deliver();

  Delivery delivery_;
  std::function<void()> onCancel_;
  std::function<void()> work_;
  std::function<void()> ended_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> done_{false};
  std::atomic<bool> delivered_{false};
  bool started_ = false;
  std::exception_ptr error_;
  std::thread worker_;
};

void knRunParts(int iParts, const std::function<void(int)>& part);
