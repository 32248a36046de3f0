// The session window's Open menu entry that describes a text data file in
// the data file import wizard before the window opens it.
#include <optional>

#include "core/KnCallpath.h"
#include "core/KnVersion.h"
#include "forms/frmSession.h"
#include "forms/frmSessionText.h"
#include "forms/frmTextImport.h"
#include "platform/knPrompter.h"
#include "session/knSession.h"

namespace {

using S = knSession;
namespace T = frmSessionText;

// The dependent variable the window's lists show: the rate column of the
// chosen variable type, else the count column.
void SetDependentVariable(knSession& session, const frmTextImport& wizard) {
  using W = frmTextImport;
  for (int32_t role : {W::ROLE_AGE_ADJUSTED_RATE, W::ROLE_CRUDE_RATE, W::ROLE_PROPORTION, W::ROLE_PERCENT}) {
    const int32_t column = wizard.ColumnOfRole(role);
    if (column < 0) continue;
    session.SetKNVarPosition(S::KV_RATE, column + 1);
    session.SetKNVarPosition(S::KV_DEPENDENT, column + 1);
    return;
  }
  const int32_t count = wizard.ColumnOfRole(W::ROLE_COUNT);
  if (count >= 0) session.SetKNVarPosition(S::KV_DEPENDENT, count + 1);
}

}  // namespace

bool frmSession::ImportDataFileWithWizard(const frmSessionPreferences& prefs, const std::string& file) {
  return KnWithCallpath("ImportDataFileWithWizard()", "frmSession", [&]() -> bool {
    if (!runTextImport) return false;
    std::optional<std::string> chosen = file;
    if (file.empty()) {
      knFileQuestion question;
      question.caption = "Select Input Data File";
      question.filter = "Text Data Files (*.csv *.gz *.txt)";
      question.folder = T::FolderOf(dataFileName_);
      chosen = prompter_.OpenFile(question);
    }
    if (!chosen) return false;
    // The session the wizard describes, made as a new data file's is.
    knSession scratch;
    scratch.SetString(S::SV_INPUT_FILE, chosen->c_str());
    const int32_t delimiter = T::GuessInitialDelimiter(*chosen);
    scratch.SetInt(S::NV_FIELD_DELIMITER, delimiter);
    scratch.SetBool(S::NV_HAS_COLUMN_HEADERS, T::GuessColumnHeaders(*chosen, delimiter));
    scratch.SetBool(S::NV_DEPVAR_CALCULATED, false);
    scratch.SetString(S::SV_FILE_VERSION, FILE_VERSION);
    scratch.SetString(S::SV_PROGRAM_VERSION, PROGRAM_VERSION);
    scratch.CreateVariblesFromDataFile();
    std::vector<std::string> columns;
    for (int16_t i = 0; i < static_cast<int16_t>(scratch.GetNumVars()); ++i)
      columns.emplace_back(scratch.GetVar(i).GetName());
    frmTextImport wizard(scratch, prompter_, *chosen, columns);
    if (!runTextImport(wizard)) return false;
    SetDependentVariable(scratch, wizard);
    c_ = frmSessionControls{};
    const bool opened = SetupSession(scratch, prefs.numThreads, *chosen);
    if (opened) {
      // A data file of its own: its layout stays editable in the window.
      fileType_ = FT_DATA;
      c_.columnHeaders.enabled = c_.delimiterGroup.enabled = c_.missingGroup.enabled = true;
    }
    return opened;
  });
}
