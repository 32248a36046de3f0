// frmSession: the custom adjustment groups of the Input File page and the
// adjustment-group compression of the Advanced page.

#include <cstdlib>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "core/KnFormat.h"
#include "forms/dlgGroupCompression.h"
#include "forms/frmSession.h"
#include "forms/knClusterCompressionJob.h"
#include "platform/knPrompter.h"
#include "session/knSession.h"
#include "session/knVariable.h"

namespace {

// Lets the user combine adjustment groups by hand in a dialog, or compresses them automatically in
// one job. Either way the controls are written into the session first, then a new
// knClusterCompression on that session replaces the one in clusterCompression_. A KnException
// raised on the way ends in showCompressionError when that is set, else in a message box, so
// callers get no sign of failure.
const char* const kClass = "frmSession";

}  // namespace

void frmSession::CustomizeGroups(bool individual, const std::function<bool(dlgGroupCompression&)>& show) {
  try {
    OpenGroupCompression(individual, show);
  } catch (KnException& e) {
    if (showCompressionError) showCompressionError(e);
    else prompter_.Message(e.GetErrorMessage(), "Error", knButtons::Ok, knIcon::Error);
  }
}

// Needs a chosen adjustment column whose variable has a format with at least one line. When show
// returns false nothing from the dialog is applied, but the session keeps the updated controls and
// clusterCompression_ stays replaced.
void frmSession::OpenGroupCompression(bool individual, const std::function<bool(dlgGroupCompression&)>& show) {
  const int32_t column = inputPage_.ColumnOf(c_.adjustment);
  if (column > 0) {
    session_->SetKNVarPosition(knSession::KV_ADJUSTMENT, column);
    // The controls first: they give a newly chosen adjustment column its
    // format, built from its values.
    UpdateSession();
  }
  // The order of the tests matters: the format is dereferenced only once the column and HasFormat
  // have passed.
  if (column <= 0 || !session_->GetKNVar(knSession::KV_ADJUSTMENT).HasFormat() ||
      session_->GetKNVar(knSession::KV_ADJUSTMENT).GetFormat()->GetNumLines() == 0) {
    KnException::Generate("The Adjustment variable has not been defined or there was a problem with its variable format.",
                          kClass);
  }
  knVariable& adjustment = session_->GetKNVar(knSession::KV_ADJUSTMENT);
  if (!session_->IsCustomVarFormatManagerInitialized()) session_->InitializeCustomFormatManager(&adjustment);
  clusterCompression_ = std::make_unique<knClusterCompression>(session_.get());
  std::vector<std::string> labels;
  const KnFormat* format = adjustment.GetFormat();
  for (int32_t i = 0; i < format->GetNumLines(); ++i) labels.emplace_back(adjustment.GetLabel(i).GetCString());
  const int32_t threshold = std::atoi(c_.compressionNumber.text.c_str());
  dlgGroupCompression dialog(prompter_, labels, session_->GetAllAdjFormats(), threshold, false, c_.forward.checked);
  std::vector<std::string> cohortLabels;
  for (const KnString& label : session_->GetCohortLabelVector()) cohortLabels.emplace_back(label.GetCString());
  dialog.AttachCompression(*session_, clusterCompression_, runClusterCompression, cohortLabels);
  // The individual panel opens on the compression of the data file.
  if (individual) dialog.SetIndividualMode(true);
  // A failed compression is raised before show, so the user gets the error instead of the dialog.
  if (dialog.LastJobFailed()) throw dialog.LastJobError();
  if (!show(dialog)) return;
  dialog.OnOK(*session_);
  // Columns count from 1, hence the minus one; the variable's own name serves when the column list
  // is shorter.
  const std::string name = column <= static_cast<int32_t>(inputPage_.GetColumns().size())
                               ? inputPage_.GetColumns()[static_cast<size_t>(column - 1)]
                               : std::string(adjustment.GetName());
  dlgGroupCompression::UpdateByVarList(c_.byVars, inputPage_.CustomGroupsEntry(), *session_, name,
                                       dialog.GetHasCustomOverallGroups());
  inputPage_.LoadByControls();
  SomethingChanged();
}

void frmSession::AutoCompress() {
  try {
    UpdateSession();
    clusterCompression_ = std::make_unique<knClusterCompression>(session_.get());
    UpdateSession();
    knClusterCompressionJob job(*session_, *clusterCompression_);
    if (runClusterCompression) runClusterCompression(job);
    else job.Run();
    // The job keeps its error rather than throwing it, so it is raised here to reach the handler
    // below. Any other result ends without a message.
    if (job.GetResult() == knClusterCompressionJob::Result::Failed) throw job.GetError();
  } catch (KnException& e) {
    if (showCompressionError) showCompressionError(e);
    else prompter_.Message(e.GetErrorMessage(), "Error", knButtons::Ok, knIcon::Error);
  }
}
