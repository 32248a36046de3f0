#pragma once
// knMainController: the rules of the program's hidden main controller
// (frmMain): start-up, the list of open document frames with their indices
// and titles, the placement of new frames, opening files by extension, the
// recent-files list and the batch execution it drives. The Qt side
// (ui/knShellApplication) builds the frames, runs the timers and ends the
// program when asked.
//
// Paths are kept exactly as given (their case is never changed); the
// recent-files list is de-duplicated by exact path. Extensions are compared
// without regard to case (KnFileName::IsSameExtension).
//
// Ownership: borrows the prompter, the settings and the frame factory (all
// must outlive it); frames are borrowed from registration until removed.
// Thread safety: user-interface thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/knFrame.h"
#include "forms/knFrameKind.h"
#include "forms/knStartPlan.h"

class KnException;
class knSession;
class knBatchExecution;
class knPrompter;
class knShellSettings;

class knMainController {
 public:
  // Cascade step of new frames, and the cascade size of a frame.
  static constexpr int LEFT_OFFSET = 34;
  static constexpr int TOP_OFFSET = 34;
  static constexpr int DEFAULT_WIDTH = 947;
  static constexpr int DEFAULT_HEIGHT = 741;
  static constexpr int kMaxMRUFiles = 10;
  static constexpr const char* kProgramTitle = "Trendknot Regression Program";
  static constexpr const char* kSessionTitle = "Trendknot Session - ";
  static constexpr const char* kOutputTitle = "Trendknot Output - ";

  // openFiles: one record per open frame.
  struct OpenFile {
    int iOpenFileIndex = 0;
    std::string sTitle;
    knStartType eWindowType = knStartType::StartPage;
    knFrame* theStartForm = nullptr;
  };

  knMainController(knPrompter& prompter, knShellSettings& settings, knFrameFactory& factory);
  ~knMainController();
  knMainController(const knMainController&) = delete;
  knMainController& operator=(const knMainController&) = delete;

  // "Trendknot Regression Program 5.4.0.0 - April, 2025".
  static std::string ApplicationTitle();

  // Shows a caught KnException (DisplayBasisException); by default its
  // message in a message box.
  void SetErrorDisplay(std::function<void(const KnException&)> display) { showError_ = std::move(display); }
  // Called once when the last frame is removed: the program ends with the
  // exit status given (non-zero after a batch with failed entries).
  void SetQuit(std::function<void(int)> quit) { quit_ = std::move(quit); }
  // Where batch problems are logged (standard error in the program).
  void SetLog(std::function<void(const std::string&)> log) { log_ = std::move(log); }
  // The start-up dialogs and checks that are not part of the controller
  // (update check, splash screen, help document, welcome dialogs); none by
  // default. Called only outside a batch, except helpPdf.
  struct StartupHooks {
    std::function<void()> checkForUpdates;
    std::function<void()> onProgramStart;
    std::function<void()> checkForHelpPdf;
    // The times-run counter before this start.
    std::function<void(int)> welcome;
    // Whether welcome would show a dialog for that counter (unset: it may).
    std::function<bool(int)> welcomeDue;
  };
  void SetStartupHooks(StartupHooks hooks) { hooks_ = std::move(hooks); }

  // The start-up of the program (frmMain::Constructor): recent files and
  // threads, the command line, the last-open folder, the first frame, the
  // start-up checks and dialogs, the times-run counter; shows the first
  // frame. False when the first frame could not be built (the program then
  // ends).
  bool Constructor(const knStartPlan& plan);

  // The open-frame list.
  int GetNextFileIndex() { return giNextFileIndex_++; }
  void AddOpenFile(const OpenFile& record) { gvOpenFiles_.push_back(record); }
  // Removes the first record with the index; the last removal ends the
  // program (quit).
  void RemoveOpenFileIndex(int index);
  const std::vector<OpenFile>& GetOpenFilesVector() const { return gvOpenFiles_; }
  // The record's title without a leading "Trendknot Session - "; "Unnamed
  // File" for an unknown index.
  std::string GetOpenFileTitle(int index) const;
  void SetOpenFileTitle(int index, const std::string& title);
  void UpdateFileTitle(int index, const std::string& title) { SetOpenFileTitle(index, title); }
  // Adds or removes the trailing "*" of the frame's title label.
  void SaveUnsaveTitle(int index, bool unsaved);
  void SetStartTitleSaveEnabled(int index, bool enabled);
  knFrame* GetFrame(int index) const;
  knPoint GetFormStartPoint(int index) const;
  knPoint GetFormCenterPoint(int index) const;
  // point + (34, 34), clamped so that a frame of the cascade size starts on
  // the virtual screen (the union of the prompter's screens).
  knPoint GetNewFileLocation(knPoint point);

  // Opening files.
  bool GetFileOpened() const { return gbOpened_; }
  void SetFileOpened(bool opened) { gbOpened_ = opened; }
  void OpenTrendknotFile(const std::string& path, knPoint point);
  // A file a later start of the program handed over: opened as if chosen in
  // the Open dialog, one cascade step from point. The files that cannot be
  // opened (missing, or of a type Trendknot does not open) are told in one
  // message; hand-overs that arrive while it is shown join the next one.
  void OpenHandedOverFile(const std::string& path, knPoint point);
  // The text of that message for the files and the reason of each.
  struct UnopenedFile {
    std::string path;
    bool missing = true;  // else of a type Trendknot does not open
  };
  static std::string UnopenedFilesMessage(const std::vector<UnopenedFile>& files);
  // The Open command: a multi-select dialog of Trendknot files; each opens
  // one cascade step further.
  void OnOpenFileClick(knPoint point);
  // The New Session command; true when a file was chosen.
  bool OnNewSessionClickFromStart(knPoint point);
  // "Data File Import Wizard..." of the start page's New: a text data file
  // opens in a new session frame and is described there in the wizard (a
  // cancelled wizard leaves the file opened as New opens it). False when
  // no frame opened.
  bool OnImportWizardClickFromStart(knPoint point);
  // A run's output in a new output frame (kind 3); the frame takes over the
  // temporary file. Null when it could not be built.
  knFrame* OpenRunOutput(const std::string& outputFile, const std::string& sessionFileName, knPoint point);
  // Retrieve Session of an output frame: a session frame (kind 4; its
  // record keeps kind 1) around a copy of session, with outputFileName as
  // its file and session name, one cascade step from point. False (after
  // "Import of data file failed.") when the frame could not be built.
  bool RetrieveSession(knSession& session, const std::string& outputFileName, knPoint point);
  // View page "New Window": a start page one cascade step from point.
  knFrame* OpenNewWindow(knPoint point);
  // The output frames of the runs that finished since the last call, and the
  // runs that failed reported; true while a run is still going.
  bool PollRuns();

  // Recent files, newest first.
  void UpdateMRUList(const std::string& path);
  void SaveMRUList();
  void ValidateMRUFiles();
  const std::vector<std::string>& GetMRUFiles() const { return gvsMRUFiles_; }

  int GetNumThreads() const { return giNumberOfThreads_; }
  void SetNumThreads(int n) { giNumberOfThreads_ = n; }
  const std::string& GetLastOpenDirectory() const { return gsLastOpenDirectory_; }
  void SetLastOpenDirectory(const std::string& folder) { gsLastOpenDirectory_ = folder; }
  bool GetUpdateAvailable() const { return gbUpdateAvailable_; }
  void SetUpdateAvailable(bool available) { gbUpdateAvailable_ = available; }

  knBatchExecution& GetBatch() { return *batch_; }
  knPrompter& GetPrompter() { return prompter_; }
  void ShowError(KnException& e, const char* function);
  void Log(const std::string& text) const;
  // The exit status the program ends with.
  int GetExitCode() const;

 private:
  knFrame* OpenFrame(knStartType kind, const std::string& recordTitle, const knFrameRequest& request);
  void SetMRUListAndThreads();
  void ShowFrame(knFrame* frame);

  knPrompter& prompter_;
  knShellSettings& settings_;
  knFrameFactory& factory_;
  std::function<void(const KnException&)> showError_;
  std::function<void(int)> quit_;
  std::function<void(const std::string&)> log_;
  StartupHooks hooks_;

  int giNextFileIndex_ = 0;
  std::vector<OpenFile> gvOpenFiles_;
  std::vector<std::string> gvsMRUFiles_;
  int giNumberOfThreads_ = 9999;
  std::string gsLastOpenDirectory_;
  bool gbUpdateAvailable_ = false;
  bool gbOpened_ = false;
  bool quitCalled_ = false;
  knPoint lastNewLocation_;
  std::vector<std::string> handedOver_;
  bool openingHandedOver_ = false;
  std::unique_ptr<knBatchExecution> batch_;
};
