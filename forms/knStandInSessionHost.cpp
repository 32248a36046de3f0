/*
 * Loads a session, saves it and runs it on a worker thread. Execute settles the input and a fresh
 * temporary output file, then starts the worker, which loads a session of its own. The worker
 * reports back through state_ and, under errorMutex_, runError_; once state_ is Finished,
 * TakeRunOutput gives out the output's name. Join has to come before the thread object is reused
 * or destroyed.
 */
#include "forms/knStandInSessionHost.h"

#include "core/KnException.h"
#include "core/KnFileName.h"
#include "core/KnIO_FileTools.h"
#include "input/knRunInputCopy.h"
#include "input/knSessionRun.h"
#include "platform/knPrompter.h"
#include "session/knSession.h"

namespace {

bool IsSessionFile(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "runs.kns/data" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  return KnFileName::IsSameExtension(path.substr(dot).c_str(), "kns");
}

}  // namespace

knStandInSessionHost::knStandInSessionHost(const std::string& path, knPrompter& prompter, int threads)
    : path_(path), prompter_(prompter), threads_(threads), inputCopy_(std::make_unique<knRunInputCopy>()),
      needsToSave_(!IsSessionFile(path)) {
  session_ = knSessionRun::LoadSession(path, *inputCopy_, "frmSession");
  // LoadSession can return a session that failed to load; raising here keeps a host from existing
  // around it.
  if (session_->IsLoadError()) KnException::Generate(session_->GetLoadErrorText(), "frmSession");
}

knStandInSessionHost::knStandInSessionHost(knSession& session, const std::string& name, knPrompter& prompter,
                                           int threads)
    : path_(name), prompter_(prompter), threads_(threads), inputCopy_(std::make_unique<knRunInputCopy>()),
      needsToSave_(true), runFromCopy_(true) {
  // Through the session file format, so that nothing of the stored session
  // is lost on the way.
  KnTemporaryFile copy;
  session.Write(copy.GetFileName());
  session_ = std::make_unique<knSession>(copy.GetFileName(), nullptr);
  if (session_->IsLoadError()) KnException::Generate(session_->GetLoadErrorText(), "frmSession");
}

// A std::thread destroyed while joinable ends the program, and the worker writes to this object's
// members.
knStandInSessionHost::~knStandInSessionHost() { Join(); }

std::string knStandInSessionHost::RunInput() {
  if (!runFromCopy_) return path_;
  // Held in a member because the worker reads the file after this returns. Execute joins the
  // previous worker first, so no run is still using the file replaced here.
  runSession_ = KnTemporaryFile();
  session_->Write(runSession_.GetFileName());
  return runSession_.GetFileName();
}

void knStandInSessionHost::Join() {
  if (worker_.joinable()) worker_.join();
}

bool knStandInSessionHost::CloseAttempt() {
  // Refused rather than joined, because joining would block the user interface until the run ends.
  if (state_.load() == knRunState::Running) {
    prompter_.Message("A run of this session is in progress; close the frame when it has finished.", "Warning!",
                      knButtons::Ok, knIcon::Warning);
    return false;
  }
  Join();
  return true;
}

bool knStandInSessionHost::WriteSession(const std::string& path) {
  try {
    session_->Write(path.c_str());
  } catch (KnException& e) {
    prompter_.Message(e.GetErrorMessage(), "Error", knButtons::Ok, knIcon::Error);
    return false;
  }
  return true;
}

void knStandInSessionHost::SessionChanged() {
  // The file at path_ no longer matches, so later runs must take the session from memory.
  needsToSave_ = runFromCopy_ = true;
  NotifySavedState(true);
}

bool knStandInSessionHost::Save() {
  // A path without the kns extension is not written to; the user picks a new name.
  if (!IsSessionFile(path_)) return SaveAs();
  if (!WriteSession(path_)) return false;
  needsToSave_ = false;
  NotifySavedState(false);
  return true;
}

bool knStandInSessionHost::SaveAs() {
  knFileQuestion question;
  question.caption = "Save Session As";
  question.filter = "Trendknot Session Files (*.kns)";
  const auto file = prompter_.SaveFile(question);
  if (!file || !WriteSession(*file)) return false;
  path_ = *file;
  needsToSave_ = false;
  NotifySavedState(false);
  return true;
}

// Unlike SaveAs, leaves path_ and the unsaved state alone and reports failure by its result only.
bool knStandInSessionHost::SaveAsSilent(const std::string& path, bool) {
  try {
    session_->Write(path.c_str());
  } catch (KnException&) {
    return false;
  }
  return true;
}

bool knStandInSessionHost::Execute(bool) {
  if (state_.load() == knRunState::Running) return false;
  Join();
  try {
    // A private temporary file; the output frame takes it over.
    runOutput_ = KnTemporaryFile();
    outputTaken_ = false;
  } catch (KnException& e) {
    std::lock_guard<std::mutex> lock(errorMutex_);
    runError_ = e.GetErrorMessage();
    return false;
  }
  std::string input;
  try {
    input = RunInput();
  } catch (KnException& e) {
    std::lock_guard<std::mutex> lock(errorMutex_);
    runError_ = e.GetErrorMessage();
    return false;
  }
  // Set before the thread starts; set afterwards, it could overwrite the result of a quick run.
  state_ = knRunState::Running;
  const std::string output = runOutput_.GetFileName();
  const int threads = threads_;
  // The run prepares a session of its own, so the one shown and saved stays
  // as it was loaded.
  worker_ = std::thread([this, input, output, threads] {
    std::string error;
    bool ok = false;
    // Exceptions are turned into text here, since one that leaves a thread's function ends the
    // program.
    try {
      knRunInputCopy copy;
      std::unique_ptr<knSession> session = knSessionRun::LoadSession(input, copy, "frmSession");
      const knSessionRun::Outcome outcome = knSessionRun::Run(*session, copy, output, threads);
      // A partly analysed run still counts: 9 of 10 cohorts not analysed is a success, 10 of 10 a
      // failure, and a run with no cohorts a success.
      ok = outcome.finished && (outcome.numCohorts == 0 || outcome.numNotAnalysed < outcome.numCohorts);
      if (!ok) {
        if (outcome.finished) error = "no cohort could be analysed";
        for (const std::string& m : outcome.messages) error += (error.empty() ? "" : "; ") + m;
        if (error.empty()) error = outcome.cancelled ? "the run was cancelled" : "the run did not finish";
      }
    } catch (const KnException& e) {
      error = e.GetErrorMessage();
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "unknown error";
    }
    {
      std::lock_guard<std::mutex> lock(errorMutex_);
      // Written before state_, so that whoever sees Failed finds this run's message. A successful
      // run clears the old one.
      runError_ = error;
    }
    state_ = ok ? knRunState::Finished : knRunState::Failed;
  });
  return true;
}

std::string knStandInSessionHost::TakeRunOutput() {
  // Each run's output is given out once; Execute resets outputTaken_.
  if (state_.load() != knRunState::Finished || outputTaken_) return {};
  Join();
  outputTaken_ = true;
  return runOutput_.Release().GetCString();
}

std::string knStandInSessionHost::Describe() const {
  return "Session: " + path_ + "\n\nExecute on the Session page runs it; its output opens in a frame of its own.";
}

std::string knStandInSessionHost::GetRunError() const {
  std::lock_guard<std::mutex> lock(errorMutex_);
  return runError_;
}
