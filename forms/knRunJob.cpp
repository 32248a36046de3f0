/*
 * Prepares a private session copy, then verifies and runs it on a worker thread. The constructor
 * does the preparation, Start hands Work to the runner, and Work calls ComputeTrendKnots, cleans
 * up and sets done_ last. Cancellation travels through the tracker's flag, which the worker tests
 * between steps. GetOutcome combines that flag with the stored exception and success flags once
 * the worker is done.
 */
#include "forms/knRunJob.h"

#include "core/KnException.h"
#include "core/knMultiProgressTracker.h"
#include "forms/dlgRunDialogs.h"
#include "input/knCalculationHandler.h"
#include "input/knReadData.h"
#include "input/knRunInputCopy.h"
#include "input/knRunPreparation.h"
#include "session/knSession.h"

namespace {
const char kClass[] = "frmProgress";
}

knRunJob::knRunJob(const knSession& session, const Settings& settings)
    : settings_(settings), inputCopy_(std::make_unique<knRunInputCopy>()),
      session_(std::make_unique<knSession>(session)), tracker_(std::make_unique<knMultiProgressTracker>(0)) {
  try {
    // The run never shares the session window's spreadsheet copy.
    inputCopy_->Prepare(*session_);
    const knRunPreparation::Result prepared = knRunPreparation::Prepare(*session_);
    if (!prepared.ok) {
      // Lists the by-variables that lack a format, one per line after the message. It is raised
      // inside the try block so that the call path is added below.
      std::string text = knReadData::BYVAR_FORMAT_PROBLEM;
      for (const KnString& name : prepared.byVarsWithoutFormat) text += std::string("\n") + name.GetCString();
      KnException::Generate(text.c_str(), kClass);
    }
  } catch (KnException& e) {
    e.AddCallpath("StartJob()", kClass);
    throw;
  }
  tracker_->SetProcessText("Validating cohort data... Please wait...");
  runner_.SetOnCancel([this] { tracker_->SetIsCancelled(true); });
}

// The runner cancels and joins a running worker first.
knRunJob::~knRunJob() = default;

void knRunJob::Start() { runner_.Start([this] { Work(); }); }

void knRunJob::Cancel() { runner_.Cancel(); }

void knRunJob::Join() { runner_.Join(); }

// done_ is tested first because exception_ is not atomic and may be read only after the worker has
// finished with it. Errors come before the cancel test, since Work also marks the tracker
// cancelled when an exception ends the run.
knRunJob::Outcome knRunJob::GetOutcome() const {
  if (!done_.load()) return Outcome::Running;
  if (exception_ != nullptr || otherError_.load()) return Outcome::Terminated;
  if (tracker_->GetIsCancelled()) return tracker_->GetExceptionThrown() ? Outcome::Terminated : Outcome::Cancelled;
  return succeeded_.load() ? Outcome::Succeeded : Outcome::Failed;
}

std::string knRunJob::TakeOutput() {
  if (GetOutcome() != Outcome::Succeeded || !output_.OwnsFile()) return {};
  return output_.Release().GetCString();
}

std::string knRunJob::GetInputCopyName() const { return inputCopy_->GetFileName(); }

void knRunJob::Work() {
  try {
    succeeded_ = ComputeTrendKnots();
  } catch (KnException& e) {
    tracker_->SetIsCancelled(true);
    tracker_->SetExceptionThrown(true);
    e.AddCallpath("backgroundWorker1_DoWork()", kClass);
    exception_ = std::make_unique<KnException>(e);
  } catch (...) {
    tracker_->SetIsCancelled(true);
    otherError_ = true;
  }
  // Runs before done_ is set, so whoever sees the job done finds the unsuccessful output already
  // removed.
  if (!succeeded_.load()) output_.Remove();
  // The run's text copy of a spreadsheet goes with the job, on every path.
  inputCopy_.reset();
  done_ = true;
  if (hooks_.finished) hooks_.finished();
}

bool knRunJob::ComputeTrendKnots() {
  try {
    outputName_.clear();
    tracker_->SetShowSubProgress(false);
    tracker_->SetProcessText("Validating cohort data... Please wait...");
    knCalculationHandler handler(session_.get());
    // The whole-file check shows its progress on the window's bar and stops
    // at a cancel.
    const bool verified = handler.Verify(true, tracker_.get());
    // Gives true unless this notice is raised, may be shown and is declined through the hook.
    auto manyCohorts = [&] {
      if (handler.GetNAGMsgType() != 4 || settings_.suppressErrorWindows || !hooks_.manyCohorts) return true;
      return hooks_.manyCohorts(handler.GetNAGMessage().GetCString());
    };
    // Marks the tracker cancelled so that GetOutcome reports Cancelled; a bare false would read as
    // Failed.
    auto cancel = [&] {
      if (hooks_.setUpRows) hooks_.setUpRows(handler.GetNumCohorts(), handler.GetNumThreads());
      tracker_->SetIsCancelled(true);
      return false;
    };
    // A verified input runs unless the notice is declined. A failed check is ignored when
    // verifyFirst is off; otherwise it stops on a cancel, or goes on if the notice and then the
    // error list are accepted.
    bool run = false;
    if (verified) {
      const KnString warning = handler.GetWarningMessage();
      if (!warning.GetIsEmpty() && hooks_.warning && !settings_.suppressErrorWindows) hooks_.warning(warning.GetCString());
      run = manyCohorts();
    } else if (!settings_.verifyFirst) {
      run = true;
    } else if (handler.GetIsJobCanceled() || tracker_->GetIsCancelled()) {
      run = false;
    } else if (manyCohorts()) {
      run = true;
      if (!settings_.suppressErrorWindows && hooks_.errorList) {
        frmCohortErrorList list;
        knCalculationHandler::ErrorList cohorts, general;
        handler.GetCohortErrorList(cohorts);
        handler.GetGeneralErrorList(general);
        list.SetData(cohorts, handler.GetNumCohorts());
        list.SetGeneralError(general);
        list.SetSessionRunInfo(settings_.sessionLabel, settings_.runNumber);
        if (!hooks_.errorList(list)) {
          tracker_->SetIsCancelled(true);
          return false;
        }
      }
    }
    // The second test catches a cancel that arrived while a hook was waiting for its answer.
    if (!run || tracker_->GetIsCancelled()) return cancel();
    tracker_->SetNumOfCohorts(handler.GetNumCohorts());
    if (hooks_.setUpRows) hooks_.setUpRows(handler.GetNumCohorts(), handler.GetNumThreads());
    output_ = KnTemporaryFile();
    // Kept apart from output_, so the name can still be read after the file is removed or handed
    // over.
    outputName_ = output_.GetFileName();
    tracker_->SetProcessText("Processing cohorts...");
    // False without a cancel or exception becomes Outcome::Failed.
    return handler.ExecuteThreaded(KnString(outputName_.c_str()), tracker_.get());
  } catch (KnException& e) {
    e.AddCallpath("ComputeTrendKnots()", kClass);
    throw;
  }
}
