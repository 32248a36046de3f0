#pragma once
// frmSession: the form model of the session editor. It owns the session
// being edited (knSession) and the cohorts of its input (knCohortManager),
// keeps the state of every control in a frmSessionControls value, and holds
// the rules of the window: opening a data file, session or template,
// UpdateControls (session to controls) and UpdateSession (controls to
// session), the cohorts chosen for the run and the adjustment-group
// compression. The Input File page (run and variable types and their
// coupling rules, column names, preview, role header row, values read from
// the data, by-variables), the Method And Parameters page, the Advanced
// Analysis Tools page and the AAPC segment ranges are page models of their
// own (InputFilePage(), MethodPage(), AdvancedPage(), AAPCPage()), each
// filling its part of the controls. The Qt window binds its widgets to
// Controls() and calls the handlers of the form and its pages; every
// message goes through the prompter.
//
// Preferences (thread count, session defaults) come in as a plain record so
// that the model needs no preferences store.
// Errors: KnExceptions pass through with the operation's call-path entry.
// Ownership: owns the session and the cohort manager; borrows the prompter,
// which must outlive it. One thread (the interface thread).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/clustering/knClusterCompression.h"
#include "forms/frmSessionAAPCPage.h"
#include "forms/frmSessionAdvancedPage.h"
#include "forms/frmSessionCohortCache.h"
#include "forms/frmSessionInputFilePage.h"
#include "forms/frmSessionMethodPage.h"
#include "forms/frmSessionControls.h"

class dlgGroupCompression;
class dlgSelectCohorts;
class dlgSessionPreferences;
class KnException;
class knClusterCompressionJob;
class knCohortManager;
class knPrompter;
class frmReadData;
class frmSpreadsheetImport;
class frmTextImport;
class knSession;

// The preferences the window reads while opening a file.
struct frmSessionPreferences {
  int32_t numThreads = 0;
  bool finalSelectedModelDefault = false;
  bool aapcFullRange = true;
  std::string aapcLastObs = "5,10";  // "" for the program's default
  int32_t aapcEndRangeBits = 192;    // 64: the first count on, 128: the second
  bool hasUserDataSessionPref = false;
  int32_t seed = 0;
  double knotSigLevel = 0.05;
  double apcSigLevel = 0.05;
  double aapcSigLevel = 0.05;
  double jumpCRSigLevel = 0.05;
};

class frmSession {
 public:
  // File kinds of giFileType.
  enum FileType : int32_t { FT_SESSION = 0, FT_DICTIONARY = 1, FT_DATA = 2, FT_SPREADSHEET = 3, FT_TEMPLATE = 6 };
  // Run type entries.
  enum RunType : int32_t { RT_CALCULATE = 0, RT_PROVIDED = 1, RT_DELAY = 2, RT_DELAY_NON_DELAY = 3 };

  explicit frmSession(knPrompter& prompter);
  ~frmSession();
  frmSession(const frmSession&) = delete;
  frmSession& operator=(const frmSession&) = delete;

  // ---- opening -------------------------------------------------------------
  // Opens a data file, spreadsheet, session or template; false when the
  // window cannot open (the problems have been shown).
  bool SetupSession(const std::string& fileName, const frmSessionPreferences& prefs);
  // Fills the window from an existing session (an output's session, or the
  // window's own when the input file is replaced); fromFile is the file the
  // session came from. Raises when the data file does not fit the session's
  // variables.
  bool SetupSession(const knSession& session, int32_t numThreads, const std::string& fromFile);
  // What a new session from a data file or dictionary takes from the
  // preferences: the AAPC ranges and the default session settings.
  static void ApplyPreferences(const frmSessionPreferences& prefs, knSession& session);
  // Browse on the Input File page: another data file, keeping the variable
  // definitions or not. False when nothing was opened.
  bool BrowseNewInputFile(const frmSessionPreferences& prefs);
  // "Data File Import Wizard..." of the Open menu: a text data file chosen
  // through the prompter is described in the wizard (runTextImport) and then
  // opened in the window with the wizard's variables and roles. False when
  // nothing was opened (no file chosen, the wizard cancelled).
  // With file set, that file is described and nothing is asked.
  bool ImportDataFileWithWizard(const frmSessionPreferences& prefs, const std::string& file = {});
  // Shows the wizard modally; true when it ended with OK. Unset, the Open
  // menu's wizard opens nothing.
  std::function<bool(frmTextImport&)> runTextImport;
  // What the window does when it is first shown: the controls filled again,
  // the matrix and checksum notices, the Input File page.
  void Shown();
  bool GetSessionCanOpen() const { return sessionCanOpen_; }
  const std::string& GetSessionFilename() const { return sessionFileName_; }
  const std::string& GetDataFileName() const { return dataFileName_; }
  int32_t GetFileType() const { return fileType_; }
  bool GetShowCheckSumMessage() const { return showCheckSumMessage_; }
  bool GetDataFileProblem() const { return inputPage_.GetDataFileProblem(); }
  void SampleOpenedNoSaveNeeded();
  void SetHasChanged(bool changed);
  void SomethingChanged();
  bool GetNeedsToBeSaved() const { return needsToBeSaved_; }
  bool GetCohortsHaveBeenExcluded() const;
  // Pages: 0 Input File, 1 Method And Parameters, 2 Advanced Analysis Tools.
  // False when the page may not change.
  bool SetSessionTabs(int32_t page);
  bool ChangeFromInputFileTab();
  void StoreSessionChecksum();
  void CheckSessionChecksumAgainstCurrentDatafile(const std::string& path);
  // Writes the session (UpdateSession first) to a session file and stores
  // the checksum; clears the change flags.
  void SaveSession(const std::string& fileName);

  // ---- the two directions --------------------------------------------------
  void UpdateControls(bool newDataFile);
  void UpdateSession();

  // ---- key filters ---------------------------------------------------------
  // Whether the character may be typed into the box.
  static bool AcceptsDigitKey(char c);
  static bool AcceptsSignedNumberKey(char c);
  static bool AcceptsCorrelationKey(const std::string& text, char c);
  static bool AcceptsRatioKey(const std::string& text, char c);

  // ---- Input File page --------------------------------------------------------
  // "Exclude..." of the by-variables: the cohorts chosen in the dialog run.
  void ExcludeCohorts(const std::function<bool(dlgSelectCohorts&)>& show);
  // "Customize Groups..." (individual off) and "View Compression Results..."
  // (on): the adjustment groups of the chosen adjustment column in the
  // compression dialog; OK stores the groups and adds or removes the
  // custom-groups entry of the by-variable list.
  void CustomizeGroups(bool individual, const std::function<bool(dlgGroupCompression&)>& show);
  // "Auto-Compress" (Advanced page): the controls into the session, a new
  // compression object for the window, run by the "Multi-Group Clustering"
  // job; a failure is shown through showCompressionError.
  void AutoCompress();
  // The window's compression object (null before the first one).
  knClusterCompression* GetClusterCompression() const { return clusterCompression_.get(); }
  // Shows the "Multi-Group Clustering" job window, which runs the job on a
  // worker until it ends. Unset (tests), the job runs at once.
  std::function<void(knClusterCompressionJob&)> runClusterCompression;
  // Shows an exception of the compression (DisplayBasisException); unset, a
  // message box of the prompter.
  std::function<void(const KnException&)> showCompressionError;
  // The session preferences (the ribbon's Options): OK writes options 14,
  // 22, 23, 24, 47, 51 and 52 and sets the change flags.
  void EditSessionPreferences(const std::function<bool(dlgSessionPreferences&)>& show);
  // The two error dialogs of opening a file: the problems found, and the
  // question whether a new data file that does not fit the variables is
  // loaded alone (true) or the current one kept. Unset, they are message
  // boxes of the prompter.
  std::function<void(const std::string& errors)> showSessionError;
  std::function<bool(const std::string& newFile, const std::string& currentFile)> askLoadNewInputFile;
  // The hosting frame's title mark and Save button: true when an edit made
  // the session unsaved, false once it is saved.
  std::function<void(bool unsaved)> markFrameTitle;
  // Shows the "Import Excel" job window, which runs the import on a worker
  // until it ends. Unset (batch runs, tests), the import runs at once.
  std::function<void(frmSpreadsheetImport&)> runSpreadsheetImport;
  // Shows the input job window ("Verify Input File"), which runs the job on
  // a worker until it ends. Unset (batch runs, tests), the job runs at once.
  std::function<void(frmReadData&)> runReadData;

  // ---- pages -------------------------------------------------------------------
  frmSessionInputFilePage& InputFilePage() { return inputPage_; }
  const frmSessionInputFilePage& InputFilePage() const { return inputPage_; }
  frmSessionMethodPage& MethodPage() { return methodPage_; }
  frmSessionAdvancedPage& AdvancedPage() { return advancedPage_; }
  frmSessionAAPCPage& AAPCPage() { return aapcPage_; }
  const frmSessionAAPCPage& AAPCPage() const { return aapcPage_; }

  // ---- cohorts -----------------------------------------------------------------
  // Builds (or takes from the cache) the cohort manager of the current input.
  void CreateCohortManager(bool calculateAAR);
  void DropCohortManager();
  const knCohortManager* GetCohortManager() const { return cohortManager_.get(); }
  const frmSessionCohortCache& GetCohortCache() const { return cohortCache_; }

  // ---- access ------------------------------------------------------------------
  knSession& GetSession() { return *session_; }
  const knSession& GetSession() const { return *session_; }
  frmSessionControls& Controls() { return c_; }
  const frmSessionControls& Controls() const { return c_; }
  // The output the session came from ("" for none).
  const std::string& GetOriginalOutputFileName() const { return originalOutputFileName_; }
  // Asks for a data file in place of a missing one; false when cancelled.
  bool DemandValidDataFileFromUser(std::string& fileName);
  bool GetMaxKNSet() const { return maxKNSet_; }
  void SetMaxKNSet(bool set) { maxKNSet_ = set; }
  // "APC"/"AAPC" for the interval chosen.
  std::string ChangeAbbreviation() const;

 private:
  bool Setup(const std::string& fileName);
  bool SetupFromSessionFile(const std::string& fileName);
  bool SetupFromDictionary(const std::string& fileName);
  // Converts a workbook input into the window's text copy: its name, or
  // empty when the user cancelled (cancelled set) or the import failed.
  std::string ImportSpreadsheet(const std::string& workbook, int32_t delimiter, bool& cancelled);
  void SetupDataFile(const std::string& fileName, std::string& errors);
  void CheckAvailableRunTypes();
  void SetInitialHetError(const std::string& fileName);
  void ApplyPreferences(const frmSessionPreferences& prefs);
  // The footnote: "Created by Trendknot Version " and the session's program
  // version without its "V"s.
  void SetSessionFootnote();
  void SetHeterControls(int32_t code, int32_t fileVersionPath);
  void RetiredNotice(const std::string& text);
  void SelectRoleLists(bool newDataFile);
  void SetupDependentVariable();
  void SelectRole(frmList& list, int32_t role);
  // The parts of UpdateSession, in the order it writes them.
  void WriteCohortSelection();
  void WriteInputFileOptions();
  void WriteTrendknotOptions();
  void WriteDataOptions();
  void WriteJumpOptions();
  void WriteDependentType();
  void WriteAutocorrelation();
  void WriteModelSelection();
  void WriteDelayOptions();
  void WritePermutationOptions();
  void WriteComparisonOptions();
  void WriteMadwdAndResamples();
  void WriteShift();
  void WriteClusteringOptions();
  void WriteSelectedNodesAndExcludedPoints();
  void WriteRoleSlots();
  void SetAAPCMethod();
  void UpdateAAPCMethod();
  void RefreshCohortsSelectedLabel();
  void RebuildCohortLabels();
  void OpenGroupCompression(bool individual, const std::function<bool(dlgGroupCompression&)>& show);

  knPrompter& prompter_;
  std::unique_ptr<knSession> session_;
  std::shared_ptr<const knCohortManager> cohortManager_;  // shared with the cohort cache
  std::unique_ptr<frmSpreadsheetImport> spreadsheetCopy_;  // the text copy of a workbook input
  std::unique_ptr<knClusterCompression> clusterCompression_;  // the last adjustment-group compression
  frmSessionCohortCache cohortCache_;
  frmSessionControls c_;
  frmSessionInputFilePage inputPage_{*this, prompter_, c_, c_};
  frmSessionMethodPage methodPage_{*this, prompter_, c_};
  frmSessionAdvancedPage advancedPage_{*this, prompter_, c_, c_};
  frmSessionAAPCPage aapcPage_{*this, c_};

  std::string dataFileName_;
  std::string sessionFileName_;
  std::string dictionaryFileName_;
  std::string originalOutputFileName_;
  int32_t fileType_ = -1;
  int32_t numCores_ = 0;
  bool sessionCanOpen_ = false;
  bool needsToBeSaved_ = false;
  bool needsToBeVerified_ = false;
  bool saveThisFile_ = true;
  bool visible_ = false;
  bool dictionarySetup_ = false;
  bool maxKNSet_ = false;
  bool jumpLocationSet_ = false;
  bool showCheckSumMessage_ = false;
  bool pendingNeedsSave_ = false;  // the data file was replaced while opening
  bool availableDelayRunTypes_ = false;
  std::vector<std::vector<std::string>> selectedNodes_;
  double previousShiftValue_ = 0.0;
  int32_t indVarPrecision_ = 0;
  std::vector<std::string> retiredNotices_;  // shown since the file was opened
};
