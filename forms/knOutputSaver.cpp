/*
 * Decides when and under which name an output is written, and keeps the saved state in step with
 * the result. Save goes straight to WriteTo when the output has a name of its own and through
 * SaveAs otherwise; CheckToSave calls Save when the user answers Yes. SaveAsSilent writes by
 * itself, without the prompter or the job runner. The flags are cleared and the file name is
 * replaced only after a write succeeded, so a cancelled or failed save still counts as unsaved.
 */
#include "forms/knOutputSaver.h"

#include <filesystem>
#include <system_error>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/knProgressTracker.h"
#include "platform/knPrompter.h"
#include "results/knCalcHandler.h"
#include "results/knOutputRewrite.h"
#include "session/knAAPCRanges.h"
#include "session/knSession.h"

namespace {

const char kClass[] = "knOutputSaver";

int NumRecordsToSave(const knCalcHandler& handler) {
  return handler.GetCombos().GetNumCombinations() + handler.GetCombos().GetNumComparisons();
}

bool EndsWithKno(const std::string& name) {
  return name.size() >= 4 && name.compare(name.size() - 4, 4, ".kno") == 0;
}

}  // namespace

knOutputSaver::knOutputSaver(knCalcHandler& handler, knPrompter& prompter, JobRunner runJob, bool isTemporaryFile)
    : handler_(handler), prompter_(prompter), runJob_(std::move(runJob)), isTemporaryFile_(isTemporaryFile) {
  if (!isTemporaryFile_) {
    KnString name;
    handler_.GetFileName(name);
    outputFileName_ = name.GetCString();
  }
}

// Compares the files rather than the spellings: "/data/../data/a.kno" and "/data/a.kno" are the
// same. The weak form also accepts a path whose last parts do not exist yet, as with a new save
// name. When a path cannot be resolved, the plain texts are compared.
bool knOutputSaver::SamePath(const std::string& a, const std::string& b) {
  std::error_code error;
  const auto ca = std::filesystem::weakly_canonical(a, error);
  if (error) return a == b;
  const auto cb = std::filesystem::weakly_canonical(b, error);
  if (error) return a == b;
  return ca == cb;
}

std::string knOutputSaver::ProposedName(const std::string& outputFileName, const std::string& sessionFileName) {
  if (EndsWithKno(outputFileName)) return outputFileName;
  if (sessionFileName.empty()) return std::string();
  const std::filesystem::path session(sessionFileName);
  return std::filesystem::path(session).replace_extension(".kno").string();
}

bool knOutputSaver::WriteTo(const std::string& target) {
  // An in-place target is given by name too: the rewrite then reads the
  // target, which is the same file.
  bool written = false;
  // The sum is already made, so the second count is 0: 50 records are written directly, 51 go to
  // the job. The work sets the local written by reference, so the job runner must not return
  // before the work has ended.
  if (UsesJob(NumRecordsToSave(handler_), 0)) {
    // A cancel that came after the new file replaced the target is too late:
    // the output is saved, and the job ends as done.
    runJob_([&](knProgressTracker* pTracker) {
      written = knOutputReWrite(handler_, pTracker, target);
      if (written && pTracker != nullptr) pTracker->SetIsCancelled(false);
    });
  } else {
    knProgressTracker tracker;
    written = knOutputReWrite(handler_, &tracker, target);
  }
  if (!written) return false;
  // The state changes before the callback runs, so a callback that asks this object sees the new
  // name and no unsaved changes.
  hasChanged_ = false;
  isTemporaryFile_ = false;
  outputFileName_ = target;
  if (onSaved_) onSaved_(target);
  return true;
}

bool knOutputSaver::Save() {
  return KnWithCallpath("Save()", kClass, [&] {
    if (isTemporaryFile_ || outputFileName_.empty()) return SaveAs();
    return WriteTo(outputFileName_);
  });
}

bool knOutputSaver::SaveAs() {
  return KnWithCallpath("SaveAs()", kClass, [&] {
    knFileQuestion question;
    question.caption = "Save Output As...";
    question.filter = "Trendknot Output (*.kno)";
    // A temporary file's own name is never proposed; the proposal then comes from the session
    // name, "/data/a.txt" giving "/data/a.kno", and the dialog starts in "/data".
    question.fileName = ProposedName(isTemporaryFile_ ? std::string() : outputFileName_, sessionFileName_);
    if (!question.fileName.empty()) question.folder = std::filesystem::path(question.fileName).parent_path().string();
    std::optional<std::string> chosen = prompter_.SaveFile(question);
    if (!chosen) return false;
    std::string target = *chosen;
    if (!EndsWithKno(target)) target += ".kno";
    // Under the output's own name the file is rewritten in place; under a
    // new name the old file stays as it was. Both write the whole output.
    if (!isTemporaryFile_ && SamePath(target, outputFileName_)) target = outputFileName_;
    return WriteTo(target);
  });
}

void knOutputSaver::UpdateSilentSettings(knCalcHandler& handler) {
  OutputDisplayOptions& options = handler.GetOutputDisplayOptions();
  for (int32_t id : {0, 1, 2, 3, 4, 5, 10, 12, 14, 16, 18, 28, 29, 30, 31, 32, 34, 35, 41, 42, 43}) options.SetInt(id, 9);
  for (int32_t id : {6, 7, 8, 9, 11, 13, 15, 17, 27, 33, 36, 37}) options.SetBool(id, true);
  knAAPCRanges ranges;
  ranges.SetFullRange(true);
  KnVector<int32_t> last;
  last.AddElement(5);
  last.AddElement(10);
  ranges.SetLastObsVector(last);
  handler.GetSession()->SetAAPCRanges(ranges);
}

bool knOutputSaver::SaveAsSilent(const std::string& path) {
  return KnWithCallpath("SaveAsSilent()", kClass, [&] {
    if (path.empty()) return false;
    UpdateSilentSettings(handler_);
    // The settings above have already changed the handler, so the output counts as changed until
    // the write below succeeds; a failed write returns with the flag still set.
    hasChanged_ = true;
    const std::string target =
        (!isTemporaryFile_ && SamePath(path, outputFileName_)) ? outputFileName_ : path;
    knProgressTracker tracker;
    if (!knOutputReWrite(handler_, &tracker, target)) return false;
    hasChanged_ = false;
    isTemporaryFile_ = false;
    outputFileName_ = target;
    if (onSaved_) onSaved_(target);
    return true;
  });
}

bool knOutputSaver::CheckToSave(const std::string& windowText) {
  return KnWithCallpath("CheckToSave()", kClass, [&] {
    if (!HasUnsavedChanges()) return true;
    const knAnswer answer =
        prompter_.Message("\"" + windowText + "\" has not been saved.  Would you like to save before closing?",
                          "Confirm", knButtons::YesNoCancel, knIcon::Question);
    switch (answer) {
      case knAnswer::Yes:
        // The result of the save decides: if the user cancels the Save As dialog or the write
        // fails, false comes back and closing stops, so nothing is lost.
        return Save();
      case knAnswer::No:
        return true;
      case knAnswer::Cancel:
      case knAnswer::None:
        return false;
      default:
        KnException::Generate("MessageBox return value not accounted for.", "Error");
    }
    return false;
  });
}
