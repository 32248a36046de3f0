// frmSession: the custom adjustment groups of the Input File page.

#include <cstdlib>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "core/KnFormat.h"
#include "forms/dlgGroupCompression.h"
#include "forms/frmSession.h"
#include "platform/knPrompter.h"
#include "session/knSession.h"
#include "session/knVariable.h"

void frmSession::CustomizeGroups(bool individual, const std::function<bool(dlgGroupCompression&)>& show) {
  try {
    OpenGroupCompression(individual, show);
  } catch (KnException& e) {
    prompter_.Message(e.GetErrorMessage(), "Error", knButtons::Ok, knIcon::Error);
  }
}

void frmSession::OpenGroupCompression(bool individual, const std::function<bool(dlgGroupCompression&)>& show) {
  const int32_t column = ColumnOf(c_.adjustment);
  if (column > 0) session_->SetKNVarPosition(knSession::KV_ADJUSTMENT, column);
  if (column <= 0 || !session_->GetKNVar(knSession::KV_ADJUSTMENT).HasFormat() ||
      session_->GetKNVar(knSession::KV_ADJUSTMENT).GetFormat()->GetNumLines() == 0) {
    KnException::Generate("The Adjustment variable has not been defined or there was a problem with its variable format.",
                          "frmSession");
  }
  UpdateSession();
  const knVariable& adjustment = session_->GetKNVar(knSession::KV_ADJUSTMENT);
  std::vector<std::string> labels;
  const KnFormat* format = adjustment.GetFormat();
  for (int32_t i = 0; i < format->GetNumLines(); ++i) labels.emplace_back(adjustment.GetLabel(i).GetCString());
  const int32_t threshold = std::atoi(c_.compressionNumber.text.c_str());
  dlgGroupCompression dialog(prompter_, labels, session_->GetAllAdjFormats(), threshold, individual, c_.forward.checked);
  if (!show(dialog)) return;
  dialog.OnOK(*session_, knClusterFormat());
  const std::string name = column <= static_cast<int32_t>(columns_.size()) ? columns_[static_cast<size_t>(column - 1)]
                                                                            : std::string(adjustment.GetName());
  dlgGroupCompression::UpdateByVarList(c_.byVars, customAdjIndex_, *session_, name,
                                       dialog.GetHasCustomOverallGroups());
  LoadByControls();
  SomethingChanged();
}
