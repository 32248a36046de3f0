/*
 * Turns an input path into a session and takes a session through to a finished output file.
 * LoadSession branches on the extension: a dictionary is converted and given default AAPC ranges,
 * while other names go to the session's own constructor. Run works in a fixed order of input copy,
 * preparation, verification, threaded execution and rename, and collects its messages in one
 * Outcome on the way.
 */
#include "input/knSessionRun.h"

#include <filesystem>

#include "core/KnException.h"
#include "core/KnFileName.h"
#include "core/KnIO_FileTools.h"
#include "core/KnTemporaryFile.h"
#include "core/knMultiProgressTracker.h"
#include "input/dictionary/IniSessionOptions.h"
#include "input/dictionary/XSExportDict.h"
#include "input/dictionary/knSessionFromDictionary.h"
#include "input/knCalculationHandler.h"
#include "input/knReadData.h"
#include "input/knRunInputCopy.h"
#include "input/knRunPreparation.h"
#include "session/OutputDisplayOptions.h"
#include "session/knSession.h"

std::unique_ptr<knSession> knSessionRun::LoadSession(const std::string& input, knRunInputCopy& inputCopy,
                                                     const char* source) {
  const KnFileName name(input.c_str());
  std::error_code ignored;
  // With an error code the test does not throw: a path that cannot be examined counts as no folder
  // and goes on to the existence check below.
  if (std::filesystem::is_directory(input, ignored)) {
    KnString text;
    text << "The input " << input.c_str() << " is a folder, not a session or dictionary file.";
    KnException::Generate(text.GetCString(), source);
  }
  if (!KnIO_FileExists(input.c_str())) {
    KnString text;
    text << "The input file " << input.c_str() << " does not exist.";
    KnException::Generate(text.GetCString(), source);
  }
  if (name.HasExtension("ini") || name.HasExtension("dic")) {
    const bool ini = name.HasExtension("ini");
    XSExportDict dict(input.c_str(), ini);
    inputCopy.ReadDictionaryDataThroughCopy(dict);
    // An INI dictionary gives the roles of its columns itself; an export
    // dictionary's roles come from the column headings, as the session
    // window takes them.
    auto session = knSessionFromDictionary::Make(dict, ini, false);
    if (ini) IniSessionOptions::ApplyColumnRoles(dict, *session);
    // A dictionary names no AAPC ranges: the program's defaults, the AAPCs
    // over the whole range and over the last 5 and 10 observations, as a new
    // session of the windows gets them.
    knAAPCRanges& ranges = session->GetAAPCRanges();
    ranges.SetFullRange(OutputDisplayOptions::gviOutputOptionsDefaults[OutputDisplayOptions::OO_AAPC_FULL_RANGE] != 0);
    ranges.SetDefaultLastObs(OutputDisplayOptions::kDefaultEndRanges,
                             OutputDisplayOptions::gviOutputOptionsDefaults[OutputDisplayOptions::OO_AAPC_END_RANGES]);
    return session;
  }
  // The load result is not examined here; Run asks IsLoadError before it uses the session.
  return std::make_unique<knSession>(input.c_str(), nullptr);
}

knSessionRun::Outcome knSessionRun::Run(knSession& session, knRunInputCopy& inputCopy, const std::string& output,
                                        int threads) {
  Outcome outcome;
  if (session.IsLoadError()) {
    outcome.messages.push_back(std::string("The session could not be loaded: ") + session.GetLoadErrorText());
    return outcome;
  }
  // Must come before Prepare, which already reads the data file for the value formats and the
  // observation counts.
  inputCopy.Prepare(session);
  if (threads > 0) session.SetNumCores(static_cast<int16_t>(threads));
  const knRunPreparation::Result prepared = knRunPreparation::Prepare(session);
  if (!prepared.ok) {
    outcome.messages.push_back(knReadData::BYVAR_FORMAT_PROBLEM);
    for (const KnString& name : prepared.byVarsWithoutFormat)
      outcome.messages.push_back(std::string("No format could be built for the by-variable ") + name.GetCString());
    return outcome;
  }
  knCalculationHandler handler(&session);
  // A failed verification adds messages but does not end the run: execution still follows, and
  // numNotAnalysed then tells how many cohorts had no result.
  if (!handler.Verify(true)) {
    knCalculationHandler::ErrorList general;
    handler.GetGeneralErrorList(general);
    for (uint32_t i = 0; i < general.GetNumElements(); ++i) {
      // An entry with the elements X and Y becomes "Data file problem: X: Y", one with X alone
      // "Data file problem: X".
      std::string line = "Data file problem:";
      if (general[i].GetNumElements() > 0) line += std::string(" ") + general[i][0].GetCString();
      if (general[i].GetNumElements() > 1) line += std::string(": ") + general[i][1].GetCString();
      outcome.messages.push_back(line);
    }
  }
  const KnString warning = handler.GetWarningMessage();
  if (!warning.GetIsEmpty()) outcome.messages.push_back(std::string("Warning: ") + warning.GetCString());

  // Set before the execution, so a cancelled outcome carries the cohort count too, while its
  // numNotAnalysed stays 0.
  outcome.numCohorts = handler.GetNumCohorts();
  knMultiProgressTracker tracker(handler.GetNumCohorts());
  // Written beside its target and renamed onto it when finished; the owner
  // deletes it on every other path out.
  KnTemporaryFile written(KnIO_CreateFileBeside(output.c_str()));
  if (!handler.ExecuteThreaded(KnString(written.GetFileName()), &tracker)) {
    outcome.cancelled = true;
    return outcome;
  }
  outcome.numNotAnalysed = handler.GetNumCohortsNotAnalysed();
  // Release comes after the replacement: if that raises, the owner still holds the file and
  // deletes it. The finished flag is set last, so it implies a completed rename.
  KnIO_ReplaceFile(output.c_str(), written.GetFileName());
  written.Release();
  outcome.finished = true;
  return outcome;
}
