/*
 * Runs the supplied work on the calling thread and turns its ending into a result: normal return,
 * cancellation, or a throw kept as a KnException.
 */
#include "forms/frmReadData.h"

#include <exception>

frmReadData::frmReadData(std::string caption, std::string message, std::function<void(knProgressTracker&)> work)
    : caption_(std::move(caption)), message_(std::move(message)), work_(std::move(work)) {
  tracker_.SetProcessText(message_.c_str());
  tracker_.SetRange(0, 100);
}

void frmReadData::Run() {
  try {
    work_(tracker_);
    result_ = tracker_.GetIsCancelled() ? Result::Cancelled : Result::Done;
  } catch (KnException& e) {
    e.AddCallpath("backgroundWorker1_DoWork()", "frmReadData");
    exception_ = std::make_unique<KnException>(e);
  } catch (const std::exception& e) {
    exception_ = std::make_unique<KnException>(e.what(), "frmReadData");
  } catch (...) {
    exception_ = std::make_unique<KnException>("Unknown exception", "frmReadData");
  }
  // A failure raises the cancel flag too, so the flag alone cannot tell a failed job from a
  // cancelled one; the result can.
  if (exception_ != nullptr) {
    tracker_.SetExceptionThrown(true);
    tracker_.SetIsCancelled(true);
    result_ = Result::Failed;
  }
}
