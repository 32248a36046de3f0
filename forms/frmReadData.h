#pragma once
// frmReadData: a job of the session window that reads the data file on the
// worker of a job window (the whole-file check of Verify). The work reports
// through the tracker: its text, its position in percent, and the cancel
// flag that the window's Cancel sets. Run never raises: a KnException of the
// work is kept, with the job's call path, for the caller to show on the
// interface thread once the window has closed.
// Ownership: owns the tracker and the kept exception; the work's captures
// must outlive the job.
// Thread safety: Run on one thread; the tracker may be read and cancelled
// from another while it runs; the results are read after Run has returned.

#include <functional>
#include <memory>
#include <string>

#include "core/KnException.h"
#include "core/knProgressTracker.h"

class frmReadData {
 public:
  enum class Result { NotRun, Done, Cancelled, Failed };
  static constexpr const char* kVerifyCaption = "Verify Input File";
  static constexpr const char* kVerifyMessage = "Reading Input File....";
  static constexpr const char* kCancelled = "KNO Load Cancelled by User!";
  static constexpr const char* kAbnormal = "Abnormal Termination!";

  frmReadData(std::string caption, std::string message, std::function<void(knProgressTracker&)> work);
  frmReadData(const frmReadData&) = delete;
  frmReadData& operator=(const frmReadData&) = delete;

  void Run();
  Result GetResult() const { return result_; }
  // The kept exception of a failed job (null otherwise).
  const KnException* GetException() const { return exception_.get(); }
  knProgressTracker& Tracker() { return tracker_; }
  const std::string& GetCaption() const { return caption_; }
  const std::string& GetMessage() const { return message_; }
  // The window's text once the job has ended other than normally.
  const char* GetEndText() const { return result_ == Result::Failed ? kAbnormal : kCancelled; }

 private:
  std::string caption_;
  std::string message_;
  std::function<void(knProgressTracker&)> work_;
  knProgressTracker tracker_;
  std::unique_ptr<KnException> exception_;
  Result result_ = Result::NotRun;
};
