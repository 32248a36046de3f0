/*
 * Opens an output file to count its cohorts, and saves it by copying the file whole. An empty
 * path_ marks a run's output that has no name yet: Save then asks for one, and a successful copy
 * fills it in.
 */
#include "forms/knStandInOutputHost.h"

#include "core/KnException.h"
#include "core/KnIO_FileTools.h"
#include "platform/knPrompter.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"

knStandInOutputHost::knStandInOutputHost(const std::string& path, bool fromRun, knPrompter& prompter)
    : path_(fromRun ? std::string() : path), fromRun_(fromRun), prompter_(prompter),
      runFile_(fromRun ? KnTemporaryFile(KnString(path.c_str())) : KnTemporaryFile(KnString(""))) {
  // The reader is local: just the two counts outlive the constructor.
  knCalcHandler results(path.c_str(), nullptr);
  numCohorts_ = results.GetNumCalcData();
  for (int32_t i = 0; i < numCohorts_; ++i)
    if (results.GetCalcData(i).GetIsThisAGoodCohort()) ++numAnalysed_;
}

std::string knStandInOutputHost::Describe(const std::string& sessionFileName) const {
  return "Output: " + (fromRun_ ? "the run of " + sessionFileName : path_) + "\n\n" + std::to_string(numAnalysed_) +
         " of " + std::to_string(numCohorts_) + " cohorts analysed.";
}

bool knStandInOutputHost::Save() {
  if (path_.empty()) return SaveAs();
  // An output from a file is the file itself: nothing is left to write.
  return true;
}

bool knStandInOutputHost::SaveAs() {
  knFileQuestion question;
  question.caption = "Save Output As";
  question.filter = "Trendknot Output Files (*.kno)";
  const auto file = prompter_.SaveFile(question);
  if (!file) return false;
  try {
    return SaveAsSilent(*file, false);
  } catch (KnException& e) {
    prompter_.Message(e.GetErrorMessage(), "Error", knButtons::Ok, knIcon::Error);
    return false;
  }
}

bool knStandInOutputHost::SaveAsSilent(const std::string& path, bool) {
  // A run's output is copied from its temporary file each time, even after a first save has given
  // path_ a name.
  const std::string source = fromRun_ ? runFile_.GetFileName() : path_;
  // path_ and saved_ change only after the copy has worked, so a failed save leaves both as they
  // were.
  if (!KnIO_CopyFile(path.c_str(), source.c_str())) return false;
  if (fromRun_) saved_ = true;
  path_ = path;
  return true;
}
