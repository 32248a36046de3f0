// frmSession: construction, opening a file, pages, change flags, checksum
// and the cohort manager.
#include "forms/frmSession.h"

#include <algorithm>
#include <cstdlib>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnFormat.h"
#include "core/KnText.h"
#include "core/KnVersion.h"
#include "forms/dlgSelectCohorts.h"
#include "forms/frmSessionText.h"
#include "forms/frmSpreadsheetImport.h"
#include "input/dictionary/XSExportDict.h"
#include "input/dictionary/knSessionFromDictionary.h"
#include "input/knCohortManager.h"
#include "input/knRunPreparation.h"
#include "platform/knPrompter.h"
#include "session/knSession.h"
#include "session/knSessionConstants.h"
#include "session/knSessionTools.h"

namespace {

using S = knSession;
namespace T = frmSessionText;

const char kClass[] = "frmSession";

}  // namespace

// Starts with an empty session, so session_ can be dereferenced before a file has been opened.
frmSession::frmSession(knPrompter& prompter) : prompter_(prompter), session_(std::make_unique<knSession>()) {
  c_.levelList.entries = {"0.05", "0.1"};
  c_.intervalType.selected = 0;
}

// Cohort managers are built with a raw pointer to the session, so the current one and the cached
// ones are released before the members are destroyed.
frmSession::~frmSession() {
  cohortManager_.reset();
  cohortCache_.Clear();
}

// ---- change flags ------------------------------------------------------------------

void frmSession::SetHasChanged(bool changed) {
  // The three flags move together. Clearing them leaves the frame title as it is; SaveSession and
  // Shown unmark the frame themselves.
  saveThisFile_ = needsToBeVerified_ = needsToBeSaved_ = changed;
  // An edit in the shown window marks the frame unsaved at once (the close
  // question reads the same flag).
  if (changed && visible_ && markFrameTitle) markFrameTitle(true);
}

// Changes reported before Shown has set visible_ are ignored, so filling the controls while a file
// loads does not count as an edit.
void frmSession::SomethingChanged() {
  if (!visible_) return;
  SetHasChanged(true);  // marks the frame
}

// Clears two of the three flags that SetHasChanged sets; needsToBeVerified_ keeps its value.
void frmSession::SampleOpenedNoSaveNeeded() { saveThisFile_ = needsToBeSaved_ = false; }

// The answer is read from the label's wording, so this literal must match the one in
// RefreshCohortsSelectedLabel character for character. Changing one text alone would make a full
// selection look like an exclusion.
bool frmSession::GetCohortsHaveBeenExcluded() const {
  return c_.cohortsSelected.text != "All cohorts to be executed.";
}

// A selection size of 0 means that no choice has been recorded yet and reads as all cohorts. With
// 12 cohorts of which 5 are selected the label becomes "5 of 12 cohorts selected for execution.";
// with 12 of 12 it returns to the wording for all.
void frmSession::RefreshCohortsSelectedLabel() {
  const knSession& s = *session_;
  const int32_t m = s.GetUserSelectedUseCohortSize();
  const int32_t n = s.GetNumSelectedCohorts();
  c_.cohortsSelected.text = m == 0 || n == m ? "All cohorts to be executed."
                                             : std::to_string(n) + " of " + std::to_string(m) +
                                                   " cohorts selected for execution.";
}

// ---- helpers --------------------------------------------------------------------------

std::string frmSession::ChangeAbbreviation() const {
  // Interval type 3 is the user-named one and takes its text from the name box. The result is the
  // first letter, raised to upper case for a to z, followed by PC: "monthly" gives "MPC", and an
  // empty name falls back to "Annual" and gives "APC".
  std::string name = c_.intervalType.selected == 3 ? c_.intervalName.text : c_.intervalType.Text();
  if (name.empty()) name = "Annual";
  char first = name[0];
  if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 'a' + 'A');
  return std::string(1, first) + "PC";
}

// ---- cohort manager -----------------------------------------------------------------------

void frmSession::DropCohortManager() { cohortManager_.reset(); }

// Sets cohortManager_ for the current settings, from the cache when the key matches and by reading
// the data file otherwise. A manager whose reading or verification failed is still installed, so
// callers that need usable cohorts must ask GetCreationSuccessful and not just test for null.
void frmSession::CreateCohortManager(bool calculateAAR) {
  const std::string delimiter(1, inputPage_.GetDelimiterChar());
  // Verification needs an independent variable. Without one, reading the cohorts without an
  // exception already counts as success.
  const bool verify = session_->GetKNVarPosition(S::KV_INDEPENDENT) > 0;
  // The key must cover whatever the manager's content depends on; a setting left out of it could
  // bring back a manager built under other settings.
  const std::string key = frmSessionCohortCache::MakeKey(*session_, dataFileName_, delimiter,
                                                         c_.columnHeaders.checked, verify, calculateAAR);
  cohortManager_ = cohortCache_.Find(key, *session_);
  if (cohortManager_ != nullptr) return;
  auto manager = std::make_shared<knCohortManager>(session_.get(), KnString(dataFileName_.c_str()),
                                                   KnString(delimiter.c_str()), c_.columnHeaders.checked);
  bool ok = false;
  try {
    manager->ReadAllCohorts();
    ok = verify ? manager->VerifyCohorts(calculateAAR) : true;
  } catch (KnException&) {
    // A KnException ends here as an unsuccessful manager, without a message. Other exception types
    // pass on to the caller.
    ok = false;
  }
  manager->SetCreationSuccessful(ok);
  cohortManager_ = manager;
  // The success flag is set before this point, so a failed manager goes into the cache marked as
  // failed.
  cohortCache_.Store(key, cohortManager_, *session_);
}

// Labels follow the manager's cohort order, because the user's selection flags are matched to them
// by position. Without a manager the session gets an empty label list.
void frmSession::RebuildCohortLabels() {
  KnVector<KnString> labels;
  if (cohortManager_ != nullptr) {
    for (int32_t i = 0; i < cohortManager_->GetNumCohorts(); ++i) labels.AddElement(cohortManager_->GetCohortFormat(i));
  }
  session_->SetCohortLabelVector(labels);
}

// ---- checksum ----------------------------------------------------------------------------

void frmSession::StoreSessionChecksum() {
  // When the data file is not there, the checksum already in the session stays unchanged.
  if (!T::FileExists(dataFileName_)) return;
  session_->SetDataFileChecksum(T::ComputeChecksumForFile(dataFileName_).c_str());
}

// Compares the data file with the checksum stored in the session and records a difference in
// showCheckSumMessage_. The message itself waits for Shown, so nothing pops up while the session
// is still loading.
void frmSession::CheckSessionChecksumAgainstCurrentDatafile(const std::string& path) {
  // Sessions with a file version below 4.6 are not compared. The small margin keeps a 4.6 that is
  // held as a slightly smaller double from being taken as older.
  if (session_->GetFileVersionAsDouble() < 4.6 - 1e-9) return;
  KnString stored;
  session_->GetDataFileChecksum(stored);
  if (stored.GetIsEmpty() || !T::FileExists(path)) return;
  if (T::ComputeChecksumForFile(path) != stored.GetCString()) showCheckSumMessage_ = true;
}

// The controls and the checksum go into the session before Write, so that the file includes them.
// The file name and the change flags follow after it: if Write throws, the session still counts as
// unsaved and keeps its former file name.
void frmSession::SaveSession(const std::string& fileName) {
  KnWithCallpath("SaveSession()", kClass, [&] {
    UpdateSession();
    StoreSessionChecksum();
    session_->Write(fileName.c_str());
    sessionFileName_ = fileName;
    SetHasChanged(false);
    if (markFrameTitle) markFrameTitle(false);
  });
}

// ---- opening ---------------------------------------------------------------------------------

std::string frmSession::ImportSpreadsheet(const std::string& workbook, int32_t delimiter, bool& cancelled) {
  // Returns the name of the text file made from the workbook, or an empty string when there is
  // none. The cancelled flag tells the two empty cases apart, so that callers can report a failed
  // import but stay quiet after a cancel.
  auto import = std::make_unique<frmSpreadsheetImport>(workbook, delimiter);
  // The result is read right after this call, so a runSpreadsheetImport callback has to return
  // after the import has ended, not when it has merely started.
  if (runSpreadsheetImport) runSpreadsheetImport(*import);
  else import->Run();
  cancelled = import->GetResult() == frmSpreadsheetImport::Result::Cancelled;
  if (import->GetResult() != frmSpreadsheetImport::Result::Done) return std::string();
  // The finished import is kept as a member. A cancelled or failed one is dropped here and leaves
  // an earlier spreadsheetCopy_ in place.
  spreadsheetCopy_ = std::move(import);
  return spreadsheetCopy_->GetTextFileName();
}

// Opens a file from its name: Setup does the loading, and the steps after it run only when the
// session can open. Exceptions leave with this method added to their call path.
bool frmSession::SetupSession(const std::string& fileName, const frmSessionPreferences& prefs) {
  return KnWithCallpath("SetupSession()", kClass, [&]() -> bool {
    // Must precede Setup, which copies numCores_ into the session at its end.
    numCores_ = prefs.numThreads;
    const bool ok = Setup(fileName);
    if (!ok) return false;
    // Preferences go to sessions started from data, a spreadsheet or a dictionary. A saved session
    // or template keeps the settings it was loaded with.
    if (fileType_ == FT_DATA || fileType_ == FT_SPREADSHEET || fileType_ == FT_DICTIONARY) ApplyPreferences(prefs);
    // The current file version is written after Setup, because the checksum comparison during
    // loading depends on the version the file was saved with.
    session_->SetString(S::SV_FILE_VERSION, FILE_VERSION);
    RefreshCohortsSelectedLabel();
    SetSessionFootnote();
    if (c_.ciEmpiricalQuantile.checked) c_.finalModelOnly.checked = prefs.finalSelectedModelDefault;
    aapcPage_.LoadAAPCControls();
    return true;
  });
}

// Capital V characters are taken out of the program version, so that a leading V does not follow
// the word "Version" in the footnote.
void frmSession::SetSessionFootnote() {
  KnString version;
  session_->GetString(S::SV_PROGRAM_VERSION, version);
  std::string footnote = version.GetCString();
  footnote.erase(std::remove(footnote.begin(), footnote.end(), 'V'), footnote.end());
  c_.footnote = "Created by Trendknot Version " + footnote;
}

void frmSession::ApplyPreferences(const frmSessionPreferences& prefs) { ApplyPreferences(prefs, *session_); }

// The ranges are changed in a local copy and must be set back to take effect. They are applied in
// either case, while the seed and the significance levels are replaced only when the user has
// stored preferences for them; otherwise the session's own values stand.
void frmSession::ApplyPreferences(const frmSessionPreferences& prefs, knSession& session) {
  knAAPCRanges ranges = session.GetAAPCRanges();
  ranges.SetFullRange(prefs.aapcFullRange);
  ranges.SetDefaultLastObs(prefs.aapcLastObs.c_str(), prefs.aapcEndRangeBits);
  session.SetAAPCRanges(ranges);
  if (prefs.hasUserDataSessionPref) {
    session.SetInt(S::NV_PERM_SEED, prefs.seed);
    session.SetDouble(S::NV_KNOT_SIG_LEVEL, prefs.knotSigLevel);
    session.SetDouble(S::NV_APC_SIG_LEVEL, prefs.apcSigLevel);
    session.SetDouble(S::NV_AAPC_SIG_LEVEL, prefs.aapcSigLevel);
    session.SetDouble(S::NV_JUMP_CR_SIG_LEVEL, prefs.jumpCRSigLevel);
  }
}

// Offers the two delay run types when the session's delay mode is 1 or 2. The flag is raised here
// but not lowered, so the entries stay available after the mode changes. They are appended at the
// end, which keeps the indexes of the first two entries stable.
void frmSession::CheckAvailableRunTypes() {
  const int32_t mode = session_->GetInt(S::NV_DELAY_MODE);
  if (mode == 1 || mode == 2) availableDelayRunTypes_ = true;
  c_.runType.entries = {"Calculate the Dependent Variable ", "Use Dependent Variable Provided in Data File"};
  if (availableDelayRunTypes_) {
    c_.runType.entries.push_back("Delay Adjusted Data");
    c_.runType.entries.push_back("Delay & Non-Delay Data");
  }
}

// A first non-empty line with exactly two fields selects error model 0 and refreshes the lists
// that depend on it. With a comma delimiter, "2001,5.3" does so, while "2001,5.3,0.2" leaves the
// model as it was.
void frmSession::SetInitialHetError(const std::string& fileName) {
  const std::string line = T::FirstNonEmptyLine(fileName);
  if (T::SplitFields(line, inputPage_.GetDelimiterChar()).size() == 2) {
    c_.errorModel.selected = 0;
    inputPage_.OnHetErrorsChangeLists();
  }
}


// Loads a file by its detected type and returns whether the session can open. Problems are
// collected, some in errors and some as load error text in the session, and are shown together
// near the end. An exception from a loader bypasses that report and goes to the caller.
bool frmSession::Setup(const std::string& fileName) {
  std::string errors;
  if (fileName.empty()) errors += "Invalid filename.\n";
  else if (!T::FileExists(fileName)) errors += "File " + fileName + " does not exist.\n";
  previousShiftValue_ = 0.0;
  // The managers point at the session that the loaders below replace, so both the current one and
  // the cached ones have to go first.
  DropCohortManager();
  cohortCache_.Clear();
  bool cancelled = false;
  bool sessionOpened = true;
  // A name that is empty or does not exist gives kind -1. That skips the loading branches and
  // leads straight to the error report.
  const int32_t kind = errors.empty() ? static_cast<int32_t>(S::GetFileType(KnString(fileName.c_str()))) : -1;
  fileType_ = kind;
  if (kind == S::FILE_SESSION || kind == S::FILE_TEMPLATE) {
    sessionFileName_ = fileName;
    sessionOpened = SetupFromSessionFile(fileName);
    if (sessionOpened) {
      inputPage_.SetIncludedPointIndexes(session_->GetInt(S::NV_FIRST_INCLUDED_INDEX),
                                         session_->GetInt(S::NV_LAST_INCLUDED_INDEX));
      saveThisFile_ = false;
      // A template is paired with a newly chosen data file, so its stored header setting may not
      // fit and is guessed again from that file.
      if (kind == S::FILE_TEMPLATE) {
        session_->SetBool(S::NV_HAS_COLUMN_HEADERS,
                          T::GuessColumnHeaders(dataFileName_, session_->GetInt(S::NV_FIELD_DELIMITER)));
      }
      c_.columnHeaders.checked = session_->GetBool(S::NV_HAS_COLUMN_HEADERS);
      // The delimiter codes are 0 for tab, 1 for space, 2 for comma and 3 for semicolon. The four
      // controls are set together, so that one of them at most is checked.
      const int32_t d = session_->GetInt(S::NV_FIELD_DELIMITER);
      c_.delimTab.checked = d == 0;
      c_.delimSpace.checked = d == 1;
      c_.delimComma.checked = d == 2;
      c_.delimSemicolon.checked = d == 3;
      inputPage_.CheckForByVarFormats();
      // By-variable values in a template's new data file can fail the check. A non-empty text then
      // skips the preview, the controls and the cohorts, and ends up as a load error.
      std::string templateProblem;
      if (kind == S::FILE_TEMPLATE) inputPage_.CheckForNewByVarValues(templateProblem);
      if (templateProblem.empty()) {
        c_.previewLines = 20;
        inputPage_.DrawPreview();
        CheckAvailableRunTypes();
        if (session_->GetKNVarPosition(S::KV_INDEPENDENT) > 0) {
          if (session_->GetKNVar(S::KV_INDEPENDENT).HasFormat()) inputPage_.ReadIndependentFormats();
          else inputPage_.ReadIndependentValues();
        }
        UpdateControls(false);
        // Marks the maximum number of knots as settled, so that ChangeFromInputFileTab does not
        // overwrite the loaded value with an estimate.
        maxKNSet_ = jumpLocationSet_ = true;
        CreateCohortManager(inputPage_.CalculatesAgeAdjustedRates());
        RebuildCohortLabels();
        // An empty selection means that the file carries none. One true is added for each label,
        // which keeps the flags the same length as the labels and includes every cohort.
        if (session_->GetUserSelectedUseCohortSize() == 0) {
          for (uint32_t i = 0; i < session_->GetCohortLabelVector().GetNumElements(); ++i) {
            session_->PushBackUserSelectedCohortVector(true);
          }
        }
        // Loading may have raised the flags. A real need to save survives in pendingNeedsSave_,
        // from which Shown sets them again.
        SetHasChanged(false);
      } else {
        errors += templateProblem;
      }
      // Each selected node is kept as a list of strings, in the order the session stores them, for
      // the cohort dialog to restore its selection.
      selectedNodes_.clear();
      for (int32_t i = 0; i < session_->GetSelectedNodesVectorSize(); ++i) {
        std::vector<std::string> path;
        const KnVector<KnString> v = session_->GetSelectedNodesVector(i);
        for (uint32_t j = 0; j < v.GetNumElements(); ++j) path.push_back(v[j].GetCString());
        selectedNodes_.push_back(path);
      }
    }
  } else if (kind == S::FILE_TEXT) {
    SetupDataFile(fileName, errors);
    session_->SetString(S::SV_PROGRAM_VERSION, PROGRAM_VERSION);
  } else if (kind == S::FILE_SPREADSHEET) {
    const std::string copy = ImportSpreadsheet(fileName, 0, cancelled);
    if (!copy.empty()) {
      SetupDataFile(copy, errors);
      // SetupDataFile has just recorded the text copy as the input file. The session must name the
      // user's workbook instead, with the copy kept as the temporary input.
      session_->SetString(S::SV_INPUT_FILE, fileName.c_str());
      session_->SetTempInputFileName(copy.c_str());
      c_.inputFile.text = fileName;
      // The delimiter belongs to the generated copy and not to the workbook, so the user cannot
      // change it.
      c_.delimiterGroup.enabled = false;
    } else if (!cancelled) {
      errors += "Unable to import Excel spreadsheet.";
    }
    session_->SetString(S::SV_PROGRAM_VERSION, PROGRAM_VERSION);
  } else if (kind == S::FILE_DICTIONARY) {
    sessionOpened = SetupFromDictionary(fileName);
    // The loader also returns true when it has left load error text; that case skips the display
    // steps and is reported below.
    if (sessionOpened && !session_->IsLoadError()) {
      // A session made from a dictionary has not been written to a session file yet, so it starts
      // as needing a save.
      needsToBeSaved_ = true;
      pendingNeedsSave_ = true;
      inputPage_.DrawPreview();
      CheckAvailableRunTypes();
      UpdateControls(false);
      session_->SetString(S::SV_PROGRAM_VERSION, PROGRAM_VERSION);
    }
  } else if (errors.empty()) {
    errors += "Trendknot is unable to open this file:  " + fileName;
  }
  // Local errors join those the loader left in the session, so that the user gets one message.
  if (!errors.empty()) session_->AddLoadErrorText(errors.c_str());
  bool failed = false;
  if (session_->IsLoadError()) {
    const std::string text = session_->GetLoadErrorText();
    if (showSessionError) {
      showSessionError(text);
    } else {
      prompter_.Message("The following errors were found in the session data:\n" + text, "Session Error",
                        knButtons::Ok, knIcon::Error);
    }
    // The errors are cleared once shown, so that a later check of this session does not report
    // them again.
    session_->ClearLoadErrorValues();
    failed = true;
  }
  // A cancelled import gives false without an error message, unlike a failed one.
  sessionCanOpen_ = !failed && !cancelled && sessionOpened;
  // Newly imported data gets its reference checksum on opening. A session or template is left out,
  // so that its stored checksum is not replaced just by opening it.
  if (sessionCanOpen_ && kind != S::FILE_SESSION && kind != S::FILE_TEMPLATE) StoreSessionChecksum();
  // Done after the branches, because they may have replaced session_ and with it any earlier
  // setting.
  session_->SetNumCores(static_cast<int16_t>(numCores_));
  return sessionCanOpen_;
}

// Starts a session from a plain text data file, with delimiter and headers guessed from its
// content. No session file name remains, since nothing has been saved yet.
void frmSession::SetupDataFile(const std::string& fileName, std::string& /*errors*/) {
  c_.inputFile.text = fileName;
  dataFileName_ = fileName;
  sessionFileName_.clear();
  // The new session is prepared apart and moved in once its variables exist. If creating them
  // throws, session_ still holds the previous session.
  auto scratch = std::make_unique<knSession>();
  scratch->SetString(S::SV_INPUT_FILE, fileName.c_str());
  const int32_t delimiter = T::GuessInitialDelimiter(fileName);
  scratch->SetInt(S::NV_FIELD_DELIMITER, delimiter);
  // The header guess splits the line with the delimiter, so the delimiter has to be guessed first.
  // Both settings must be in place before the variables are created from the file.
  const bool headers = T::GuessColumnHeaders(fileName, delimiter);
  scratch->SetBool(S::NV_HAS_COLUMN_HEADERS, headers);
  scratch->SetInt(S::NV_HETEROSCEDASTICITY, 0);
  scratch->SetBool(S::NV_DEPVAR_CALCULATED, false);
  scratch->CreateVariblesFromDataFile();
  session_ = std::move(scratch);
  c_.delimTab.checked = delimiter == 0;
  c_.delimSpace.checked = delimiter == 1;
  c_.delimComma.checked = delimiter == 2;
  c_.delimSemicolon.checked = delimiter == 3;
  c_.columnHeaders.checked = headers;
  // The notice covers the doubtful case in which the guess says headers but the line reads as
  // numbers. In other cases it is hidden and its text emptied, which also removes a notice left by
  // an earlier file.
  c_.headerNotice.visible = headers && T::FirstLineReadsAsNumbers(fileName, delimiter);
  c_.headerNotice.text = c_.headerNotice.visible
                             ? "The first line was taken as column headers, but it reads as numbers. Uncheck "
                               "\"Column Headers\" if it holds data."
                             : std::string();
  inputPage_.ReloadPreviewDisplay(0);
  c_.previewLines = 20;
  inputPage_.DrawPreview();
  session_->SetString(S::SV_FILE_VERSION, FILE_VERSION);
  previousShiftValue_ = session_->GetDouble(S::NV_SHIFT_DATA_POINTS);
  indVarPrecision_ = session_->GetInt(S::NV_INDEP_VAR_PRECISION);
  UpdateControls(true);
  c_.runType.selected = RT_PROVIDED;
  inputPage_.FillRunTypeLists(true);
  c_.errorModel.selected = 0;
  inputPage_.OnTypeOfVariableChange();
  inputPage_.OnHetErrorsChangeLists();
  inputPage_.LoadVariableDropDownLists();
  session_->SetString(S::SV_PROGRAM_VERSION, PROGRAM_VERSION);
  SetInitialHetError(fileName);
}

// Asks the user for a data file and returns the choice through fileName. On a cancel it returns
// false and leaves fileName as it was, so callers can still name the old file.
bool frmSession::DemandValidDataFileFromUser(std::string& fileName) {
  if (fileType_ == FT_TEMPLATE) {
    prompter_.Message("Choose a new Data file to replace \"" + fileName +
                          "\".\n\nIf there are any changes to a variable's name or format, you will have to adjust "
                          "them through the appropriate variable Define buttons.",
                      "Warning", knButtons::Ok, knIcon::Warning);
  } else {
    prompter_.Message("Input Data file \"" + fileName +
                          "\" does not exist or has been moved.\nYou will have to browse to find it.",
                      "Warning", knButtons::Ok, knIcon::Warning);
  }
  knFileQuestion question;
  question.caption = "Select Input Data File";
  question.filter = "Input Data Files (*.csv *.gz *.txt *.xlsx *.xls)";
  question.fileName = T::StoredFileName(fileName);
  question.folder = T::FolderOf(fileName);
  const std::optional<std::string> chosen = prompter_.OpenFile(question);
  if (!chosen) return false;
  // A chosen file that does not exist raises an exception, which keeps it distinct from a cancel.
  if (!T::FileExists(*chosen)) {
    KnException::Generate("You cannot open the session without a valid data file.", kClass);
  }
  fileName = *chosen;
  SetHasChanged(true);
  return true;
}

// Loads a session or template and settles which data file it uses. False means that the user
// cancelled or an import failed; the failed import leaves load error text, so Setup has something
// to show, while a cancel stays quiet.
bool frmSession::SetupFromSessionFile(const std::string& fileName) {
  return KnWithCallpath("SetupFromSessionFile()", kClass, [&]() -> bool {
    session_ = std::make_unique<knSession>(fileName.c_str(), nullptr);
    dictionarySetup_ = true;
    KnString input;
    std::string inputFile = session_->GetString(S::SV_INPUT_FILE, input);
    bool needsSave = false;
    // A template asks for a data file even when the one it names exists. The delimiter is then
    // guessed from the new file.
    if (fileType_ == FT_TEMPLATE) {
      if (!DemandValidDataFileFromUser(inputFile)) return false;
      session_->SetString(S::SV_INPUT_FILE, inputFile.c_str());
      session_->SetInt(S::NV_FIELD_DELIMITER, T::GuessInitialDelimiter(inputFile));
      needsSave = true;
    }
    // The data file is sought in three steps: under its stored name, then by FindDataFile with the
    // session file's path to go by, and last by asking the user. A file found in the second or
    // third step changes the session, which therefore needs saving.
    if (!T::FileExists(inputFile)) {
      const std::string beside = T::FindDataFile(inputFile, fileName);
      if (!beside.empty()) {
        inputFile = beside;
        session_->SetString(S::SV_INPUT_FILE, inputFile.c_str());
        session_->SetInt(S::NV_FIELD_DELIMITER, T::GuessInitialDelimiter(inputFile));
        needsSave = true;
      } else {
        if (!DemandValidDataFileFromUser(inputFile)) return false;
        session_->SetString(S::SV_INPUT_FILE, inputFile.c_str());
        needsSave = true;
      }
    }
    if (T::IsSpreadsheetName(inputFile)) {
      bool cancelled = false;
      // From here dataFileName_ names the text copy that gets read, while the session's input file
      // stays the workbook.
      dataFileName_ = ImportSpreadsheet(inputFile, session_->GetInt(S::NV_FIELD_DELIMITER), cancelled);
      if (dataFileName_.empty()) {
        if (!cancelled) session_->AddLoadErrorText("Unable to import Excel spreadsheet.");
        return false;
      }
      session_->SetTempInputFileName(dataFileName_.c_str());
    } else {
      dataFileName_ = inputFile;
    }
    // For a template this empties the name that Setup has already put there, so the template is
    // not taken for the session's own file.
    sessionFileName_ = fileType_ == FT_SESSION ? fileName : std::string();
    inputPage_.LoadColumnsFromSession();
    previousShiftValue_ = session_->GetDouble(S::NV_SHIFT_DATA_POINTS);
    indVarPrecision_ = session_->GetInt(S::NV_INDEP_VAR_PRECISION);
    // A saved session fixes how its data file is read, so these groups are locked. A template has
    // a new data file and gets them back below, and its old checksum is not compared with that
    // file.
    c_.columnHeaders.enabled = c_.delimiterGroup.enabled = c_.missingGroup.enabled = false;
    if (fileType_ == FT_SESSION) CheckSessionChecksumAgainstCurrentDatafile(dataFileName_);
    else c_.columnHeaders.enabled = c_.delimiterGroup.enabled = c_.missingGroup.enabled = true;
    if (needsSave) {
      SetHasChanged(true);
      // The flags set here are cleared again at the end of loading; this one lasts until Shown.
      pendingNeedsSave_ = true;
    }
    return true;
  });
}


// Finishes opening once the window is visible: it settles the change flags and gives the warnings
// that loading has put off.
void frmSession::Shown() {
  // Set first, because SetHasChanged marks the frame only for a visible window.
  visible_ = true;
  if (fileType_ != FT_DATA) UpdateControls(false);
  if (fileType_ == FT_SESSION || fileType_ == FT_TEMPLATE) {
    maxKNSet_ = jumpLocationSet_ = true;
    SetHasChanged(pendingNeedsSave_);  // an unsaved one marks the frame
    if (!pendingNeedsSave_ && markFrameTitle) markFrameTitle(false);
  }
  // Error model 3 reads a matrix file. If the named file is gone, the user is warned and the name
  // is cleared, so that a missing file is not carried on.
  if (c_.errorModel.selected == 3 && !c_.matrixFile.text.empty() && !T::FileExists(c_.matrixFile.text)) {
    prompter_.Message("Input File Tab:  Variance-Covariance File '" + c_.matrixFile.text + "' does not exist.",
                      "Invalid Settings", knButtons::Ok, knIcon::Warning);
    c_.matrixFile.text.clear();
  }
  if (showCheckSumMessage_) {
    prompter_.Message("The data file for this session has changed since the session was last saved.", "Warning",
                      knButtons::Ok, knIcon::Warning);
    showCheckSumMessage_ = false;
  }
  // A session that asked for the retired WBIC-Alt opens on the Method page.
  const bool retiredSelection =
      std::find(retiredNotices_.begin(), retiredNotices_.end(), WBIC_ALT_REMOVAL) != retiredNotices_.end();
  c_.page = retiredSelection ? 1 : 0;
}

// ---- pages ----------------------------------------------------------------------------------

bool frmSession::ChangeFromInputFileTab() {
  if (c_.page == 0 && !c_.independent.HasSelection()) {
    prompter_.Message("Please select your Independent Variable.", "Warning", knButtons::Ok, knIcon::Warning);
    return false;
  }
  // A name made of blanks counts as missing, since the text is trimmed before the test.
  if (c_.intervalType.selected == 3 && KnTrim(c_.intervalName.text).empty()) {
    prompter_.Message("Please define your Other Interval Type.", "Warning", knButtons::Ok, knIcon::Warning);
    return false;
  }
  if (c_.independent.HasSelection()) {
    // Values already read are reused; the file is read again only when the list is empty.
    if (inputPage_.GetIndependentValues().empty()) {
      if (session_->GetKNVarPosition(S::KV_INDEPENDENT) > 0 && session_->GetKNVar(S::KV_INDEPENDENT).HasFormat()) {
        inputPage_.ReadIndependentFormats();
      } else {
        inputPage_.ReadIndependentValues();
      }
    }
    advancedPage_.SetComparisonControls();
    // The list is filled only while nothing is selected, so that an existing choice is kept.
    if (!c_.lastObsOldCoding.HasSelection()) advancedPage_.FillLastObsOldCoding();
    // Settings on the input page may have changed since the last manager was made. With unchanged
    // settings the cache can supply the same manager, so repeated page changes need not read the
    // file again.
    DropCohortManager();
    CreateCohortManager(inputPage_.CalculatesAgeAdjustedRates());
    // Until the maximum is settled, it is estimated from the largest number of observations in a
    // cohort. If the cohorts could not be built, the count of independent values stands in for it.
    if (!maxKNSet_) {
      const int32_t n = cohortManager_ != nullptr && cohortManager_->GetCreationSuccessful()
                            ? cohortManager_->GetMaxNumObs()
                            : inputPage_.IndependentValueCount();
      c_.maxKnots.text = std::to_string(EstimatedMaxTrendknots(n));
    }
  }
  // Choosing cohorts makes sense only when by-variables divide the data, so its controls follow
  // their number.
  const bool byVars = session_->GetNumByVars() > 0;
  c_.excludeCohorts.enabled = c_.excludeCohorts.visible = byVars;
  c_.cohortsSelected.visible = byVars;
  // The captions are built from the interval type: "Annual" gives "APC" and "AAPC", and thus
  // "APC/AAPC/Tau Confidence Intervals" while the AAPC group is enabled.
  const std::string change = ChangeAbbreviation();
  const std::string average = "A" + change;
  c_.ciGroup.text = c_.aapcGroup.enabled ? change + "/" + average + "/Tau Confidence Intervals"
                                         : std::string("Tau Confidence Intervals");
  c_.aapcGroup.text = average + " Segment Ranges";
  return true;
}

// Changes to page 0, 1 or 2 and returns false, staying on the current page, for another number or
// a failed input check. Going to page 0 needs no check, so the user can go back to correct the
// input.
bool frmSession::SetSessionTabs(int32_t page) {
  if (page < 0 || page > 2) return false;
  if ((page == 1 || page == 2) && c_.page != page && !ChangeFromInputFileTab()) return false;
  if (page != 1) aapcPage_.UpdateAAPCRanges();
  else aapcPage_.UpdateAAPCEndRangeText();
  // Assigned last, because ChangeFromInputFileTab tests c_.page to see which page is being left.
  c_.page = page;
  return true;
}

// Builds a session from a dictionary file and the data file it names. Load problems are left in
// the session and still return true, so that Setup reports them along with the rest.
bool frmSession::SetupFromDictionary(const std::string& fileName) {
  return KnWithCallpath("SetupFromDictionary()", kClass, [&]() -> bool {
    dictionarySetup_ = true;
    XSExportDict dict(fileName.c_str(), false);
    dictionaryFileName_ = fileName;
    std::string data = dict.GetDataFileName().GetCString();
    std::string found = T::FindDataFile(data, fileName);
    // If the data file is not found, the user is asked for one. A cancel leaves found empty, which
    // leads to the error session below.
    if (found.empty() && !DemandValidDataFileFromUser(data)) data.clear();
    else if (found.empty()) found = data;
    if (found.empty()) {
      session_ = std::make_unique<knSession>();
      session_->AddLoadErrorText(("Could not find the data file \"" + std::string(dict.GetDataFileName().GetCString()) +
                                  "\". You cannot open the session without a valid data file.")
                                     .c_str());
      return true;
    }
    // The dictionary must point to the file actually found before Make builds a session from it.
    dict.SetDataFileName(KnString(found.c_str()));
    dataFileName_ = found;
    sessionFileName_.clear();
    session_ = knSessionFromDictionary::Make(dict, false, false);
    // The session has to be made once to learn whether the data has count, population and
    // standard. If the user declines the age-adjusted calculation, it is made again with the last
    // argument true, and the first one is discarded.
    if (session_->GetCountPopStdFound()) {
      const knAnswer answer = prompter_.Message(
          "Your Quarnel Dictionary file indicates that the data you are attempting to import into Trendknot contains "
          "values for Count, Population, and Standard Populations.\n\nDo you want to use this data file to calculate "
          "Age-Adjusted Rates in Trendknot?",
          "Question About Data", knButtons::YesNo, knIcon::Question);
      if (answer == knAnswer::No) session_ = knSessionFromDictionary::Make(dict, false, true);
    }
    if (session_->IsLoadError()) return true;
    c_.inputFile.text = found;
    c_.columnHeaders.checked = dict.VarNamesIncluded();
    session_->SetBool(S::NV_HAS_COLUMN_HEADERS, dict.VarNamesIncluded());
    // The dictionary gives the delimiter as a character and not as the code from 0 to 3 used
    // elsewhere. A character outside these four leaves the four controls unchecked.
    const char delimiter = dict.GetFieldDelimiter();
    c_.delimTab.checked = delimiter == '\t';
    c_.delimSpace.checked = delimiter == ' ';
    c_.delimComma.checked = delimiter == ',';
    c_.delimSemicolon.checked = delimiter == ';';
    const std::string missing = dict.GetMissingString().GetCString();
    c_.missingSpace.checked = missing == " ";
    c_.missingPeriod.checked = missing == ".";
    c_.missingNA.checked = missing == "NA";
    // The dictionary defines the file's format, so the user cannot change these groups.
    c_.columnHeaders.enabled = c_.delimiterGroup.enabled = c_.missingGroup.enabled = false;
    // A disparity variable turns the log model off, before the controls are loaded from the
    // session.
    if (session_->GetKNVarPosition(S::KV_DISPARITY) > 0) session_->SetBool(S::NV_LOG_MODEL, false);
    inputPage_.LoadColumnsFromSession();
    previousShiftValue_ = session_->GetDouble(S::NV_SHIFT_DATA_POINTS);
    indVarPrecision_ = session_->GetInt(S::NV_INDEP_VAR_PRECISION);
    SetInitialHetError(found);
    if (session_->GetFoundRangesInIndepVar()) {
      prompter_.Message("One or more year ranges were found in your independent variable.  Trendknot will skip these "
                        "entries during calculation.",
                        "Warning", knButtons::Ok, knIcon::Warning);
    }
    if (session_->GetKNVarPosition(S::KV_INDEPENDENT) > 0) {
      if (session_->GetKNVar(S::KV_INDEPENDENT).HasFormat()) inputPage_.ReadIndependentFormats();
      else inputPage_.ReadIndependentValues();
    }
    return true;
  });
}

// Replaces the data file of an open session, either with its definitions kept or as a fresh start.
// False also covers a cancelled dialog and choosing the same file again, both of which leave the
// session untouched.
bool frmSession::BrowseNewInputFile(const frmSessionPreferences& prefs) {
  return KnWithCallpath("BrowseNewInputFile()", kClass, [&]() -> bool {
    knFileQuestion question;
    question.caption = "Select Input Data File";
    question.filter = "Input Data Files (*.csv *.gz *.txt *.xlsx *.xls)";
    question.folder = T::FolderOf(dataFileName_);
    const std::optional<std::string> chosen = prompter_.OpenFile(question);
    if (!chosen || *chosen == c_.inputFile.text) return false;
    const knAnswer keep = prompter_.Message("Would you like to keep the existing variable definitions and settings?",
                                            "Loading New Input Data File", knButtons::YesNo, knIcon::Question);
    if (keep != knAnswer::Yes) {
      c_ = frmSessionControls{};
      return SetupSession(*chosen, prefs);
    }
    const std::string oldFile = c_.inputFile.text;
    // Brings the session up to date before it is copied. The copy is needed because SetupSession
    // replaces session_, and a failed attempt must still be able to return to these definitions.
    UpdateSession();
    knSession kept = *session_;
    kept.SetString(S::SV_INPUT_FILE, chosen->c_str());
    try {
      return SetupSession(kept, prefs.numThreads, *chosen);
    } catch (KnException&) {
      // The new file did not work with the old definitions. OK loads it with definitions reset;
      // Cancel loads the kept session again with the old file. A KnException from this second
      // attempt is not caught here and goes to the caller.
      bool loadNew = false;
      if (askLoadNewInputFile) {
        loadNew = askLoadNewInputFile(*chosen, oldFile);
      } else {
        loadNew = prompter_.Message(
                      "Trendknot encountered a problem trying to load the new data file with the current variable "
                      "definitions.\nNew data file: " + *chosen + "\nCurrent data file: " + oldFile +
                          "\n\nTrendknot can either load the new data file and reset the variable definitions\n- or "
                          "-\nTrendknot can keep the original data file and variable definitions\n\nOK: Load New "
                          "Data File, Reset Variable Definitions\nCancel: Keep Original Data File and Variable "
                          "Definitions",
                      "Error Loading New Data File!", knButtons::OkCancel, knIcon::Warning) == knAnswer::Ok;
      }
      if (loadNew) {
        c_ = frmSessionControls{};
        return SetupSession(*chosen, prefs);
      }
      kept.SetString(S::SV_INPUT_FILE, oldFile.c_str());
      return SetupSession(kept, prefs.numThreads, oldFile);
    }
  });
}

// Opens a copy of a session held in memory, with fromFile recorded as its origin. It returns false
// when the user cancels and throws when the data cannot be used, which BrowseNewInputFile answers
// with a choice between the new file and the old.
bool frmSession::SetupSession(const knSession& session, int32_t numThreads, const std::string& fromFile) {
  return KnWithCallpath("SetupSession(knSession)", kClass, [&]() -> bool {
    // As in Setup, the managers are released before the session they point to is replaced.
    DropCohortManager();
    cohortCache_.Clear();
    session_ = std::make_unique<knSession>(session);
    session_->ClearAllExcludedDataPointValuesVector();
    numCores_ = numThreads;
    session_->SetNumCores(static_cast<int16_t>(numThreads));
    fileType_ = FT_SESSION;
    CheckAvailableRunTypes();
    KnString input;
    std::string inputFile = session_->GetString(S::SV_INPUT_FILE, input);
    if (!T::FileExists(inputFile) && !DemandValidDataFileFromUser(inputFile)) {
      sessionCanOpen_ = false;
      return false;
    }
    if (T::IsSpreadsheetName(inputFile)) {
      bool cancelled = false;
      dataFileName_ = ImportSpreadsheet(inputFile, session_->GetInt(S::NV_FIELD_DELIMITER), cancelled);
      if (cancelled) {
        sessionCanOpen_ = false;
        return false;
      }
      if (dataFileName_.empty()) KnException::Generate("Unable to import Excel spreadsheet.", kClass);
      session_->SetTempInputFileName(dataFileName_.c_str());
    } else {
      dataFileName_ = inputFile;
    }
    // Written back because the user may just have chosen another file in place of a missing one.
    session_->SetString(S::SV_INPUT_FILE, inputFile.c_str());
    sessionFileName_.clear();
    // This session has no file of its own yet, so it counts as unsaved, and the pending flag
    // carries that on to Shown.
    SetHasChanged(true);
    pendingNeedsSave_ = true;
    inputPage_.LoadColumnsFromSession();
    // The run's own by-variables, where the session carries them (a session
    // made from a dictionary has none yet): the run adds them again.
    knRunPreparation::RemoveRunByVariables(*session_);
    // Loaded a second time, so that the input page shows the variables that remain after the
    // removal.
    inputPage_.LoadColumnsFromSession();
    previousShiftValue_ = session_->GetDouble(S::NV_SHIFT_DATA_POINTS);
    indVarPrecision_ = session_->GetInt(S::NV_INDEP_VAR_PRECISION);
    inputPage_.SetIncludedPointIndexes(session_->GetInt(S::NV_FIRST_INCLUDED_INDEX),
                                       session_->GetInt(S::NV_LAST_INCLUDED_INDEX));
    c_.columnHeaders.checked = session_->GetBool(S::NV_HAS_COLUMN_HEADERS);
    const int32_t d = session_->GetInt(S::NV_FIELD_DELIMITER);
    c_.delimTab.checked = d == 0;
    c_.delimSpace.checked = d == 1;
    c_.delimComma.checked = d == 2;
    c_.delimSemicolon.checked = d == 3;
    // The new file must have the columns the variables name.
    const std::vector<std::string> lines = inputPage_.ReadDataLines(1);
    // Only the first line is read and its fields counted. With five variables a line of four
    // fields is refused, while six fields pass. An empty file is refused too.
    if (lines.empty() || static_cast<int32_t>(T::SplitFields(lines.front(), inputPage_.GetDelimiterChar()).size()) <
                             session_->GetNumVars()) {
      KnException::Generate("The data file does not have the columns of the session's variables.", kClass);
    }
    if (session_->GetKNVarPosition(S::KV_INDEPENDENT) > 0) {
      if (session_->GetKNVar(S::KV_INDEPENDENT).HasFormat()) inputPage_.ReadIndependentFormats();
      else inputPage_.ReadIndependentValues();
    }
    // A session made from a dictionary has no included range yet: every value.
    if (const int32_t n = inputPage_.IndependentValueCount(); n > 0) {
      inputPage_.ClampIncludedPointIndexes(n);
    }
    inputPage_.DrawPreview();
    UpdateControls(false);
    c_.columnHeaders.enabled = c_.delimiterGroup.enabled = c_.missingGroup.enabled = false;
    // Reading the data depends on the delimiter and header controls set above, and the labels in
    // turn come from the manager.
    CreateCohortManager(inputPage_.CalculatesAgeAdjustedRates());
    RebuildCohortLabels();
    CheckSessionChecksumAgainstCurrentDatafile(dataFileName_);
    selectedNodes_.clear();
    for (int32_t i = 0; i < session_->GetSelectedNodesVectorSize(); ++i) {
      std::vector<std::string> path;
      const KnVector<KnString> v = session_->GetSelectedNodesVector(i);
      for (uint32_t j = 0; j < v.GetNumElements(); ++j) path.push_back(v[j].GetCString());
      selectedNodes_.push_back(path);
    }
    originalOutputFileName_ = fromFile;
    c_.previewLines = 20;
    RefreshCohortsSelectedLabel();
    SetSessionFootnote();
    aapcPage_.LoadAAPCControls();
    // Set at the very end, so an exception on the way does not mark the session as able to open.
    sessionCanOpen_ = true;
    return true;
  });
}

// ---- cohorts chosen for the run --------------------------------------------------------

void frmSession::ExcludeCohorts(const std::function<bool(dlgSelectCohorts&)>& show) {
  if (cohortManager_ == nullptr) CreateCohortManager(inputPage_.CalculatesAgeAdjustedRates());
  // A calculated run with variable type 0 needs its adjustment variable before the cohort choice
  // can be made.
  if (inputPage_.GetRunType() == RT_CALCULATE && c_.typeOfVariable.selected == 0 && !c_.adjustment.HasSelection()) {
    prompter_.Message("You must define your adjustment variable before you can exclude cohorts.", "Warning!",
                      knButtons::Ok, knIcon::Warning);
    return;
  }
  if (c_.advPairwise.checked) {
    prompter_.Message("You cannot exclude cohorts with the Pairwise Comparison option selected.", "Notice!!",
                      knButtons::Ok, knIcon::Information);
    return;
  }
  RebuildCohortLabels();
  const int32_t labels = static_cast<int32_t>(session_->GetCohortLabelVector().GetNumElements());
  // No choice so far means that every cohort is included, so the dialog starts with one true per
  // label.
  if (session_->GetUserSelectedUseCohortSize() == 0) {
    for (int32_t i = 0; i < labels; ++i) session_->PushBackUserSelectedCohortVector(true);
  }
  // A stored choice of another length cannot be matched to the labels: 10 flags for 12 cohorts
  // would leave two without an answer. The choice is refused here and not cut or padded.
  if (session_->GetUserSelectedUseCohortSize() != labels) {
    prompter_.Message("Trendknot detected a problem while attempting to create the cohort list from your data.  "
                      "Please re-create your Trendknot Session if you want to Exclude Cohorts.",
                      "Error", knButtons::Ok, knIcon::Error);
    return;
  }
  // The tree lists each by-variable's format labels: one without a format
  // gets its data values.
  inputPage_.CheckForByVarFormats();
  dlgSelectCohorts dialog(prompter_, *session_, false, GetCohortsHaveBeenExcluded(), selectedNodes_);
  // When the dialog is not accepted, the earlier flags, nodes and label remain, and the session is
  // not marked as changed.
  if (!show(dialog)) return;
  // The flags are appended one by one, so the old ones have to be cleared first or the list would
  // grow beyond the number of labels.
  session_->ClearUserSelectedCohortsVector();
  for (bool use : dialog.GetUserCohortsVector()) session_->PushBackUserSelectedCohortVector(use);
  selectedNodes_ = dialog.GetSelectedNodesList();
  // The label must follow the new flags, because GetCohortsHaveBeenExcluded takes its answer from
  // the text.
  RefreshCohortsSelectedLabel();
  SetHasChanged(true);
}
