// frmSessionExecution: Execute, Verify, saving and closing of the session
// window.
#include "forms/frmSessionExecution.h"

#include <algorithm>
#include <string>

#include "core/KnException.h"
#include "core/KnFileName.h"
#include "forms/dlgRunDialogs.h"
#include "forms/frmReadData.h"
#include "forms/frmSession.h"
#include "forms/frmSessionChecks.h"
#include "forms/frmSessionText.h"
#include "forms/knRegistry.h"
#include "forms/knShellContext.h"
#include "input/knCalculationHandler.h"
#include "input/knCohortManager.h"
#include "input/knRunInputCopy.h"
#include "input/knRunPreparation.h"
#include "platform/knPrompter.h"
#include "session/NumOfObs.h"
#include "session/knSession.h"
#include "session/knSessionTools.h"

namespace {

using S = knSession;
namespace T = frmSessionText;

// The same caption as frmSessionVerifier's box, so a refusal found only after the cohorts are
// built looks like one from the control checks.
constexpr const char* kInvalid = "Error - Invalid Settings";


bool IsSessionName(const std::string& path) {
  return KnFileName::IsSameExtension(KnFileName::ExtensionOf(path).c_str(), "kns");
}

// The name with its extension replaced (or added).
std::string WithExtension(const std::string& path, const std::string& extension) {
  return KnFileName::WithoutExtension(path) + extension;
}

}  // namespace

// ---- the prompter's dialogs ----------------------------------------------------

void frmPrompterRunDialogs::Warning(const std::string& text, int32_t) {
  // The kind is ignored here: each warning gets the same box with a single OK button.
  prompter_.Message(text, "Warning!", knButtons::Ok, knIcon::Warning);
}

// Only OK counts as consent; Cancel or a box closed without an answer returns false and stops the
// run.
bool frmPrompterRunDialogs::LinearAAPCWarning(const dlgLinearAAPCWarning& dialog) {
  return prompter_.Message(dialog.Message(), dialog.Caption(), knButtons::OkCancel, knIcon::Warning) == knAnswer::Ok;
}

bool frmPrompterRunDialogs::EmpQJumpWarning(const dlgEmpQJumpWarning& dialog) {
  return prompter_.Message(dialog.Message(), dialog.Caption(), knButtons::OkCancel, knIcon::Warning) == knAnswer::Ok;
}

// Yes gives result 0, No gives 1, and anything else, a closed box included, gives 2, which
// Warnings treats as a cancelled run. The message box has no check boxes, so the dialog's nag and
// default flags keep their initial values.
void frmPrompterRunDialogs::EmpQFSMNag(dlgEmpQFSMNag& dialog) {
  const knAnswer answer = prompter_.Message(dialog.Message(), dialog.Caption(), knButtons::YesNoCancel, knIcon::Question);
  dialog.SetResult(answer == knAnswer::Yes ? 0 : answer == knAnswer::No ? 1 : 2);
}

bool frmPrompterRunDialogs::NagWarning(int32_t, const std::string& caption, const std::string& text) {
  return prompter_.Message(text, caption, knButtons::OkCancel, knIcon::Warning) == knAnswer::Ok;
}

bool frmPrompterRunDialogs::NumberOfObservations(dlgNumberOfObservations& dialog) {
  // Yes: lower the maximum; No: leave out the short cohorts; the stored
  // choice stays for the defaults.
  const std::string text = dialog.TitleText() + "\n\nYes: " + dialog.UseHighestMaxText() + "\nNo: " +
                           dialog.DontExecuteText();
  const knAnswer answer = prompter_.Message(text, dialog.Caption(), knButtons::YesNoCancel, knIcon::Question);
  // A cancelled or closed box leaves before SetChoice and OnOKClick, so no choice is made and the
  // callers stop.
  if (answer == knAnswer::Cancel || answer == knAnswer::None) return false;
  dialog.SetChoice(answer == knAnswer::Yes ? 1 : 2);
  dialog.OnOKClick();
  return true;
}

void frmPrompterRunDialogs::CohortDataError(const dlgCohortDataError& dialog) {
  prompter_.Message(dialog.AsText(), dialog.Caption(), knButtons::Ok, knIcon::Error);
}

bool frmPrompterRunDialogs::CohortErrorList(const frmCohortErrorList& list) {
  return prompter_.Message(list.AsText(), list.Caption(), knButtons::OkCancel, knIcon::Warning) == knAnswer::Ok;
}

// ---- the preferences file ----------------------------------------------------------

bool frmRegistryRunPreferences::GetNagOption(int32_t i) {
  // The settings are fetched from the shell context on every call, here and in the accessors
  // below, instead of being held by this object.
  knRegistry& registry = knGetShellContext().Settings();
  return registry.GetNagOption(i);
}
void frmRegistryRunPreferences::SetNagOption(int32_t i, bool value) {
  knRegistry& registry = knGetShellContext().Settings();
  registry.SetNagOption(i, value);
}
void frmRegistryRunPreferences::SetFSMDefault(bool value) {
  knRegistry& registry = knGetShellContext().Settings();
  registry.SetFSMDefault(value);
}
int32_t frmRegistryRunPreferences::GetNumThreads() {
  knRegistry& registry = knGetShellContext().Settings();
  return registry.GetNumThreads();
}
std::string frmRegistryRunPreferences::GetUserDataPath() {
  knRegistry& registry = knGetShellContext().Settings();
  KnString path;
  registry.GetUserDataPath(path);
  return path.GetCString();
}

// ---- Execute ------------------------------------------------------------------------

frmSessionExecution::frmSessionExecution(frmSession& form, knPrompter& prompter, frmRunDialogs& dialogs,
                                         frmRunPreferences& prefs)
    : form_(form), prompter_(prompter), dialogs_(dialogs), prefs_(prefs),
      verifier_(std::make_unique<frmSessionVerifier>(form, prompter)) {
  // Warnings raised by the verifier go through the same dialogs object as the run's own. The
  // lambda holds this, so the object must stay at its address as long as the verifier can call it.
  verifier_->SetWarningDisplay([this](const std::string& text, int32_t kind) { dialogs_.Warning(text, kind); });
}

frmSessionExecution::~frmSessionExecution() = default;

void frmSessionExecution::ShowError(const KnException& e) {
  if (showError_) showError_(e);
  else prompter_.Message(e.GetErrorMessage(), "Trendknot", knButtons::Ok, knIcon::Error);
}

// Returns true once a run has been started, not when it has finished. A KnException ends here: it
// is shown, or with suppressWarnings reported by the false result alone. Other exception types
// pass through.
bool frmSessionExecution::Execute(bool suppressWarnings) {
  try {
    return ExecuteChecked(suppressWarnings);
  } catch (KnException& e) {
    e.AddCallpath("OnSessionExecuteClick()", "frmSession");
    if (!suppressWarnings) ShowError(e);
    return false;
  }
}

// Replaces the empirical quantile method by the parametric one, and returns false only when the
// user refuses. The session is set along with the controls because ExecuteChecked has already
// called UpdateSession, so a change to the controls alone would not reach this run. With s true
// nobody is asked; the change is recorded in the session's run notice instead.
bool frmSessionExecution::SwitchEmpQ(bool s, const char* analysis) {
  frmSessionControls& c = form_.Controls();
  if (!s && !dialogs_.EmpQJumpWarning(dlgEmpQJumpWarning{analysis})) return false;
  c.ciEmpiricalQuantile.checked = false;
  c.ciParametric.checked = true;
  form_.GetSession().SetInt(S::NV_CI_METHOD, 0);
  if (s) {
    const std::string text = std::string("The Empirical Quantile Confidence Interval option cannot be used with the ") +
                             analysis + ": the Parametric method was used for the confidence intervals.";
    form_.GetSession().SetString(S::SV_RUN_NOTICE, text.c_str());
    if (notice_) notice_(text);
  }
  return true;
}

// Returns false as soon as one warning is declined. The order matters: once SwitchEmpQ has
// unchecked the empirical quantile method, the pairwise test and the question about the final
// model no longer apply, so the user is not asked twice about the same option.
bool frmSessionExecution::Warnings(bool s) {
  frmSessionControls& c = form_.Controls();
  knSession& session = form_.GetSession();
  // AAPCs of a linear model.
  if (form_.AAPCPage().AAPCRangeIsChecked() && c.logNo.checked && !dialogs_.LinearAAPCWarning(dlgLinearAAPCWarning{}))
    return false;
  // The empirical quantile method with the jump model or the pairwise comparison.
  if (c.ciEmpiricalQuantile.checked && c.advJump.checked && !SwitchEmpQ(s, "Jump Model or Comparability Ratio"))
    return false;
  if (c.ciEmpiricalQuantile.checked && c.advPairwise.checked && !SwitchEmpQ(s, "Pairwise Comparison")) return false;
  // A run without warnings ends here, so the questions below are neither asked nor answered by
  // default, and the final-model option stays as the user set it.
  if (s) return true;
  // The empirical quantile method over every model.
  if (c.ciEmpiricalQuantile.checked && !c.finalModelOnly.checked && prefs_.GetNagOption(kNagFinalSelectedModel)) {
    dlgEmpQFSMNag nag;
    dialogs_.EmpQFSMNag(nag);
    // A cancel leaves before the preferences are written, so the question comes up again next
    // time.
    if (nag.GetResult() == 2) return false;
    // The stored switch is the opposite of the check box: a ticked box stores false, and the
    // condition above then skips the question in later runs.
    prefs_.SetNagOption(kNagFinalSelectedModel, !nag.GetNagCheck());
    prefs_.SetFSMDefault(nag.GetSetDefault());
    if (nag.GetResult() == 0) {
      // Both places are set for the same reason as in SwitchEmpQ: the controls have already been
      // copied to the session.
      c.finalModelOnly.checked = true;
      session.SetBool(S::NV_EMPQ_FINAL_MODEL_ONLY, true);
    }
  }
  // The repeat warnings.
  auto repeat = [this](int32_t nagSwitch, const std::string& text) {
    // True means go on. A switch that is off answers true without opening a dialog.
    return !prefs_.GetNagOption(nagSwitch) || dialogs_.NagWarning(nagSwitch, "WARNING!", text);
  };
  const int32_t minimum = session.GetInt(S::NV_MIN_KNOTS);
  const int32_t maximum = session.GetInt(S::NV_MAX_KNOTS);
  // The span decides, not the maximum: 0 to 6 passes without a question, while 0 to 7 asks.
  if (maximum - minimum > 6 &&
      !repeat(kNagLongRun, "WARNING:  The number of Trendknots you have specified (" + std::to_string(minimum) + " - " +
                               std::to_string(maximum) + ") " + " may take a long time to execute. " +
                               "If you still want to execute the job, press the OK button.  If you wish to cancel "
                               "the job and adjust " +
                               "the number of trendknots, please press the Cancel button."))
    return false;
  if (c.hudson.checked &&
      !repeat(kNagHudson, std::string("WARNING:  The method you have specified (Hudson's)") +
                              " may take a long time to execute.  If you still want to " +
                              "execute the job, press the OK button.  If you wish to cancel the job and select " +
                              "the Grid Search method, please press the Cancel button."))
    return false;
  if (c.advPairwise.checked && c.coincident.checked &&
      !repeat(kNagCoincident, std::string("WARNING: If the weights for the two cohorts are fairly different ") +
                                  "(e.g. because of different sample sizes), then you should carefully " +
                                  "consider if running the weighted model (using the \"Input Standard Error\" " +
                                  "option), or the unweighted model (using the \"Constant Variance\" option) " +
                                  "may be more appropriate for your situation. See the FAQs for details."))
    return false;
  return true;
}

// Settles how cohorts of unequal length are run and writes the outcome into the session: the
// action, the knot limits and, for action 2, one run flag per cohort. It needs the cohort manager
// of the current set-up, so it must follow UpdateSession and the null check in ExecuteChecked.
// False means the run must not start.
bool frmSessionExecution::ObservationRules(bool s, bool varying) {
  knSession& session = form_.GetSession();
  const knCohortManager& manager = *form_.GetCohortManager();
  // Tested before anything is written, so a refusal here leaves the session's knot limits and run
  // flags alone.
  if (form_.InputFilePage().GetRunType() == frmSession::RT_CALCULATE && varying) {
    prompter_.Message("Data File:  You cannot calculate rates from a data file with differing number of observations "
                      "per cohort. \n\n",
                      "Error - Invalid Settings for this Data File", knButtons::Ok, knIcon::Error);
    return false;
  }
  // Cohorts of differing lengths: the user chooses what runs (a run
  // without warnings takes action 0).
  session.ClearExecuteVaryingObsVector();
  const KnVector<NumOfObs> groups = manager.GetObservationsVector();
  if (varying) {
    if (s) {
      session.SetInt(S::NV_UNEVEN_OBS_ACTION, 0);
    } else {
      dlgNumberOfObservations dialog(groups, session.GetInt(S::NV_MAX_KNOTS), session.GetInt(S::NV_MIN_KNOTS),
                                     session);
      if (!dialogs_.NumberOfObservations(dialog)) return false;
      // Action 2 keeps the maximum and drops the cohorts too short for it. With a maximum of 4 and
      // groups estimated at 2 and 5, cohorts of the first group get false and those of the second
      // get true.
      if (session.GetInt(S::NV_UNEVEN_OBS_ACTION) == 2) {
        const int32_t maximum = session.GetInt(S::NV_MAX_KNOTS);
        for (int32_t cohort = 0; cohort < manager.GetNumCohorts(); ++cohort) {
          // A cohort found in none of the groups keeps false and is left out.
          bool run = false;
          for (uint32_t g = 0; g < groups.GetNumElements(); ++g) {
            const KnVector<int32_t>& members = groups[g].cohortIndexes;
            for (uint32_t m = 0; m < members.GetNumElements(); ++m) {
              if (members[m] == cohort) run = groups[g].estimatedMaxKNs >= maximum;
            }
          }
          // Pushed once per cohort in index order, so the position in the vector is the cohort's
          // index.
          session.PushBackExecuteVaryingObsVector(run);
        }
      }
      // Stored for either choice, since the dialog may return a different minimum from the one it
      // was given.
      session.SetInt(S::NV_MIN_KNOTS, dialog.GetMinTrendknots());
    }
  }
  // Action 0: the maximum is at least the largest estimate of any cohort.
  if (varying && session.GetInt(S::NV_UNEVEN_OBS_ACTION) == 0) {
    int32_t largest = 0;
    for (uint32_t g = 0; g < groups.GetNumElements(); ++g)
      largest = std::max<int32_t>(largest, EstimatedMaxTrendknots(groups[g].numObs));
    // The maximum is only ever raised: with estimates of 2 and 5, a maximum of 3 becomes 5 while 6
    // stays.
    if (session.GetInt(S::NV_MAX_KNOTS) < largest) session.SetInt(S::NV_MAX_KNOTS, largest);
  }
  return true;
}

// The order is fixed: the controls are checked before UpdateSession copies them, and the manager
// is fetched after it because the update can rebuild the cohorts. Every refusal returns false
// before startRun_ is called, so the run number and the count of open runs change only for a run
// that was accepted.
bool frmSessionExecution::ExecuteChecked(bool s) {
  if (!verifier_->VerifyControls(true)) return false;
  form_.UpdateSession();
  knSession& session = form_.GetSession();
  // Removes the notice of an earlier run; SwitchEmpQ may write a new one further down.
  session.SetString(S::SV_RUN_NOTICE, "");
  const frmSessionControls& c = form_.Controls();
  const knCohortManager* manager = form_.GetCohortManager();
  // No cohorts could be built.
  if (manager == nullptr || (!manager->GetCreationSuccessful() && manager->GetCohortsWithErrorsVector().GetNumElements() == 0)) {
    std::string text = "Your data file contains the following errors:\n";
    if (manager != nullptr) {
      for (int32_t i = 0; i < manager->GetNumCohorts(); ++i) {
        const knCohort& cohort = manager->GetCohort(i);
        for (int32_t m = 0; m < cohort.GetNumErrorMessages(); ++m)
          text += std::string(cohort.GetErrorMessage(m).GetCString()) + "\n";
      }
    }
    // The code below uses manager, which can be null here, so this call has to leave by throwing.
    // Execute catches the exception and shows the collected text.
    KnException::Generate(text.c_str(), "frmSession");
  }
  // Cohorts with errors.
  if (!manager->GetCreationSuccessful()) {
    if (!s) dialogs_.CohortDataError(dlgCohortDataError(manager->GetCohortsWithErrorsVector(), false, manager->GetNumCohorts()));
    // These controls are enabled again so that the variables behind the cohort errors can be
    // chosen anew.
    form_.Controls().independent.enabled = true;
    form_.Controls().byRemove.enabled = true;
    form_.Controls().adjustment.enabled = true;
    return false;
  }
  // The vector holds one group per cohort length, so more than one element means that the lengths
  // differ.
  const bool varying = manager->GetObservationsVector().GetNumElements() > 1;
  uneven_ = varying_ = varying;
  session.SetBool(S::NV_VARYING_OBS, varying);
  if (!s && varying && c.advPairwise.checked) {
    prompter_.Message("Advanced Analysis Tools Tab:  You cannot run Pairwise Comparison when your cohorts have differing "
                      "numbers of observations.",
                      kInvalid, knButtons::Ok, knIcon::Error);
    return false;
  }
  if (!s && !form_.InputFilePage().GetFormatsTrimmed().empty()) {
    std::string text = "The following by-variable format values were trimmed because they were too long:\n";
    for (const std::string& value : form_.InputFilePage().GetFormatsTrimmed())
      text += value + " was trimmed to " + value.substr(0, 28) + "...\n";
    text += "\n\nIf you wish to continue with these trimmed values click 'OK'.  To return to the session and modify "
            "the values yourself click 'Cancel'";
    // Asked before Warnings and ObservationRules, so declining leaves the session's options as
    // UpdateSession set them.
    if (prompter_.Message(text, "Warning!", knButtons::OkCancel, knIcon::Warning) != knAnswer::Ok) return false;
  }
  // Runs before ObservationRules, so the long-run question quotes the knot range the user entered
  // and not one adjusted for uneven cohorts.
  if (!Warnings(s)) return false;
  if (!ObservationRules(s, manager->GetObservationsVector().GetNumElements() > 1)) return false;
  // The run.
  const int32_t threads = prefs_.GetNumThreads();
  // A thread count of 0 or less, or of 9999, leaves the session's own number of cores in force.
  if (threads > 0 && threads != 9999) session.SetNumCores(static_cast<int16_t>(threads));
  frmRunRequest request;
  // The request points to the window's own session, not to a copy.
  request.session = &session;
  request.suppressWarnings = s;
  request.verifyFirst = verifyBeforeRun_;
  request.sessionFileName = form_.GetSessionFilename();
  request.sessionLabel = frame_.getOpenFileTitle ? frame_.getOpenFileTitle() : form_.GetSessionFilename();
  request.runNumber = runNumber_ + 1;
  // The number is offered as runNumber_ + 1 and counted only after the start succeeds, so a
  // refused start does not use it up. Without a start handler there is no run and the result is
  // false.
  if (!startRun_ || !startRun_(request)) return false;
  ++runNumber_;
  // Keeps CloseAttempt from closing the window until ProgressCompleted has been called for this
  // run.
  ++openRuns_;
  return true;
}

// To be called once for each started run. The test keeps a surplus call from driving the count
// below zero, which would hide a later open run from CloseAttempt.
void frmSessionExecution::ProgressCompleted() {
  if (openRuns_ > 0) --openRuns_;
}

// ---- Verify ---------------------------------------------------------------------------

void frmSessionExecution::Verify() {
  // Checks the controls, settles uneven cohort lengths, reads the whole file in a job and then
  // offers to execute. A missing manager does not stop it: the steps that need one are skipped and
  // the file check reports what is wrong.
  try {
    if (!verifier_->VerifyControls(true)) return;
    form_.UpdateSession();
    knSession& session = form_.GetSession();
    const knCohortManager* manager = form_.GetCohortManager();
    if (manager != nullptr && manager->GetObservationsVector().GetNumElements() > 1) {
      dlgNumberOfObservations dialog(manager->GetObservationsVector(), session.GetInt(S::NV_MAX_KNOTS),
                                     session.GetInt(S::NV_MIN_KNOTS), session);
      if (!dialogs_.NumberOfObservations(dialog)) return;
      session.SetInt(S::NV_MIN_KNOTS, dialog.GetMinTrendknots());
    }
    if (manager != nullptr) session.SetMaxObs(manager->GetMaxNumObs());
    // The handler works on a copy readied as a run readies it; the window's
    // session keeps its own by-variables and spreadsheet copy.
    knSession copy(session);
    // The copy and this input are declared outside the block below so that they outlive the
    // handler, which holds a pointer to the copy.
    knRunInputCopy input;
    bool passed = false;
    frmCohortErrorList list;
    {
      // The whole-file check reads every line: it runs in the input job
      // window, with its progress and Cancel.
      std::unique_ptr<knCalculationHandler> checker;
      frmReadData job(frmReadData::kVerifyCaption, frmReadData::kVerifyMessage, [&](knProgressTracker& tracker) {
        // Both preparations change the copy and must be finished before the handler is built on
        // it.
        input.Prepare(copy);
        knRunPreparation::Prepare(copy);
        checker = std::make_unique<knCalculationHandler>(&copy);
        passed = checker->Verify(true, &tracker);
        // Passes a cancel noticed by the handler on to the job's tracker, so that a check broken
        // off midway is not taken for one that ran to its end and failed.
        if (checker->GetIsJobCanceled()) tracker.SetIsCancelled(true);
      });
      if (form_.runReadData) form_.runReadData(job);
      else job.Run();
      // Failure is tested before the general "not done" case, which returns silently. The stored
      // exception is thrown again here so that the handler at the end of Verify reports it.
      if (job.GetResult() == frmReadData::Result::Failed) throw KnException(*job.GetException());
      if (job.GetResult() != frmReadData::Result::Done) return;
      // The handler is destroyed with this block, so its error lists are collected now into list,
      // which is needed after it.
      if (!passed) {
        knCalculationHandler& handler = *checker;
        knCalculationHandler::ErrorList cohorts, general;
        handler.GetCohortErrorList(cohorts);
        handler.GetGeneralErrorList(general);
        list.SetData(cohorts, handler.GetNumCohorts());
        list.SetGeneralError(general);
        list.SetVerifyMessage();
      }
    }
    bool run = false;
    if (passed) {
      run = prompter_.Message("Verify complete. Would you like to execute the session?", "Session Verified",
                              knButtons::YesNo, knIcon::Question) == knAnswer::Yes;
    } else {
      // Cohorts with errors do not rule out a run: OK in the error list goes on to Execute just as
      // Yes does after a clean check.
      run = dialogs_.CohortErrorList(list);
    }
    if (run) {
      // Execute copies this flag into the request, so the run started from here does not repeat
      // the check just made. It is set back to true afterwards, and in the handler below, for
      // later runs.
      verifyBeforeRun_ = false;
      Execute(false);
    }
    verifyBeforeRun_ = true;
  } catch (KnException& e) {
    verifyBeforeRun_ = true;
    e.AddCallpath("OnSessionVerifyClick()", "frmSession");
    ShowError(e);
  }
}

// ---- Save and close -----------------------------------------------------------------

bool frmSessionExecution::ReadyToSave() {
  // The controls are checked first, then copied to the session, and then the cohorts built from it
  // are judged. WriteSession does none of this itself, so Save and SaveAs call this before it.
  if (!verifier_->VerifyForSave()) return false;
  form_.UpdateSession();
  const knCohortManager* manager = form_.GetCohortManager();
  if (manager == nullptr ||
      (!manager->GetCreationSuccessful() && manager->GetCohortsWithErrorsVector().GetNumElements() == 0)) {
    prompter_.Message("There appears to be a problem with how you setup your Trendknot Session.  Double check that "
                      "your Independent Variable and By-Variables are set correctly",
                      "Cannot Save Yet", knButtons::Ok, knIcon::Error);
    return false;
  }
  // Here the manager names the faulty cohorts, so they are listed; the box above serves the case
  // where there are none to list.
  if (!manager->GetCreationSuccessful()) {
    dialogs_.CohortDataError(dlgCohortDataError(manager->GetCohortsWithErrorsVector(), true, manager->GetNumCohorts()));
    return false;
  }
  return true;
}

bool frmSessionExecution::WriteSession(const std::string& fileName) {
  try {
    // Written beside the target and renamed onto it: a failed write leaves
    // the old file as it was.
    form_.SaveSession(fileName);
  } catch (KnException& e) {
    e.AddCallpath("Save()", "frmSession");
    ShowError(e);
    return false;
  }
  // The title and the unsaved mark change only after the write has succeeded, so a failed save
  // still shows as unsaved.
  if (frame_.updateTitle) frame_.updateTitle(fileName);
  if (frame_.saveUnsaveTitle) frame_.saveUnsaveTitle(false);
  return true;
}

bool frmSessionExecution::Save() {
  if (!ReadyToSave()) return false;
  const std::string& name = form_.GetSessionFilename();
  // Extensions are compared without regard to case: "X.KNS" is a session.
  if (IsSessionName(name)) return WriteSession(name);
  // Reached by a session without a name and by one whose file has another extension, such as a
  // template "model.knt", which is therefore not overwritten by a plain save.
  return SaveAs(0);
}

// Takes the first name available: the session's file, then the original output file, then the data
// file's name in the user data folder. For a session opened from "a/b.knt", kind 0 suggests
// "a/b.kns". With the folder "/home/u" and data file "rates.txt" the last case gives
// "/home/u/rates.kns"; an empty folder gives the bare name.
std::string frmSessionExecution::SuggestedSaveName(int32_t kind) const {
  const std::string extension = kind == 2 ? ".knt" : ".kns";
  if (!form_.GetSessionFilename().empty()) return WithExtension(form_.GetSessionFilename(), extension);
  if (!form_.GetOriginalOutputFileName().empty()) return WithExtension(form_.GetOriginalOutputFileName(), extension);
  std::string folder = prefs_.GetUserDataPath();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + WithExtension(T::StoredFileName(form_.GetDataFileName()), extension);
}

bool frmSessionExecution::SaveAs(int32_t kind) {
  // A refused check writes nothing and reports it.
  if (!verifier_->VerifyControls(false)) return false;
  knFileQuestion question;
  const std::string suggested = SuggestedSaveName(kind);
  question.caption = kind == 2 ? "Save Template As" : "Save Session As";
  question.filter = kind == 2 ? "Trendknot Template (*.knt)" : "Trendknot Session (*.kns)";
  question.folder = T::FolderOf(suggested);
  question.fileName = T::StoredFileName(suggested);
  std::optional<std::string> chosen = prompter_.SaveFile(question);
  if (!chosen) return false;
  std::string file = *chosen;
  const std::string extension = kind == 2 ? ".knt" : ".kns";
  // Only the name itself is searched, so a dot in a folder does not count. "run" becomes
  // "run.kns", while "run.txt" is kept as typed.
  if (T::StoredFileName(file).find('.') == std::string::npos) file += extension;
  // The recent-files list is reached only after a successful write, so it gains no entry for a
  // file that was refused or could not be written.
  if (!ReadyToSave() || !WriteSession(file)) return false;
  if (frame_.addRecentFile) frame_.addRecentFile(file);
  return true;
}

// Writes the session as it stands, without checks, without UpdateSession and without touching the
// titles. Changes still only in the controls are not carried over here, and a failure shows only
// in the result.
bool frmSessionExecution::SaveAsSilent(const std::string& fileName) {
  try {
    form_.SaveSession(fileName);
  } catch (KnException&) {
    return false;
  }
  return true;
}

bool frmSessionExecution::CheckToSave() {
  if (!form_.GetNeedsToBeSaved()) return true;
  const std::string title = frame_.getOpenFileTitle ? frame_.getOpenFileTitle() : form_.GetSessionFilename();
  const knAnswer answer = prompter_.Message(
      "Session \"" + title + "\" has not been saved. Would you like to save the changes?", "Confirm",
      knButtons::YesNoCancel, knIcon::Question);
  // Returns Save's own result, so a failed or cancelled save stops the closing and the changes are
  // not lost. No lets it go on; Cancel or a closed box does not.
  if (answer == knAnswer::Yes) return Save();
  return answer == knAnswer::No;
}

bool frmSessionExecution::CloseAttempt() {
  // The save question comes before the test for open runs, so a session can be saved here even
  // though the window then has to stay open.
  if (!CheckToSave()) return false;
  if (openRuns_ > 0) {
    prompter_.Message("The Session Window cannot be closed until all processing has been completed.",
                      "Session Processing", knButtons::Ok, knIcon::Warning);
    return false;
  }
  return true;
}
