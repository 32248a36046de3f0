/*
 * Runs one job on a worker thread and lets its end through at most once. The worker, a polling
 * owner and a queued delivery can each reach the hand-over, and the atomic exchange on delivered_
 * admits the first and turns the others away. The worker stores error_ before it sets done_, so an
 * owner that has seen done_ can read the error.
 */
#include "core/knTaskRunner.h"

#include <algorithm>
#include <vector>

#include "core/KnException.h"

knTaskRunner::~knTaskRunner() {
  if (worker_.joinable()) {
    Cancel();
    worker_.join();
  }
}

bool knTaskRunner::Start(std::function<void()> work, std::function<void()> ended) {
  if (started_) return false;
  started_ = true;
  work_ = std::move(work);
  ended_ = std::move(ended);
  // The callbacks are stored before the thread is created, so the worker sees them without a lock.
  worker_ = std::thread([this] {
    try {
      if (work_) work_();
    } catch (...) {
      error_ = std::current_exception();
      Cancel();
    }
    done_ = true;
    if (delivery_) {
      delivery_([this] { Deliver(); });
    } else if (!delivered_.exchange(true) && ended_) {
      ended_();
    }
  });
  return true;
}

void knTaskRunner::Cancel() {
  cancel_ = true;
  if (onCancel_) onCancel_();
}

void knTaskRunner::Join() {
  // A thread that joins itself fails with an exception, so a delivery that calls Deliver directly
  // on the worker skips the join.
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

bool knTaskRunner::DeliverIfDone() {
  if (!done_.load() || delivered_.load()) return false;
  Deliver();
  return true;
}

void knTaskRunner::Deliver() {
  // The flag is set before ended_ runs, so a DeliverIfDone called from inside ended_ returns false
  // instead of running it again.
  if (delivered_.exchange(true)) return;
  Join();
  if (ended_) ended_();
}

std::string knTaskRunner::ErrorText() const { return error_ ? Describe(error_) : std::string(); }

std::string knTaskRunner::Describe(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (KnException& e) {
    return e.GetErrorMessage();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error.";
  }
}

void knRunParts(int iParts, const std::function<void(int)>& part) {
  // Each part writes only its own slot, so no lock is needed. The lower bound of 1 keeps a
  // negative count from becoming a huge size.
  std::vector<std::exception_ptr> errors(static_cast<size_t>(std::max(iParts, 1)));
  auto run = [&](int p) {
    try {
      part(p);
    } catch (...) {
      errors[static_cast<size_t>(p)] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  for (int p = 1; p < iParts; ++p) threads.emplace_back(run, p);
  if (iParts > 0) run(0);
  // Every thread is joined before an error is passed on, because destroying a joinable std::thread
  // ends the process.
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
}
