/*
 * Keeps the list of open frames and runs the commands that add to it or remove from it. An opening
 * command takes the next index, fills a request, lets the factory build the frame and records it
 * before showing it. Constructor resets the indices and the list, so it has to run before frames
 * are opened. Opening a file by path also updates the last folder and the recent files and writes
 * the latter to the settings. Removing the last record saves the recent files and asks for the
 * program's end once.
 */
#include "forms/knMainController.h"

#include <algorithm>
#include <climits>
#include <filesystem>

#include "core/KnException.h"
#include "core/KnFileName.h"
#include "core/KnIO_FileTools.h"
#include "core/KnVersion.h"
#include "forms/knBatchExecution.h"
#include "forms/knDocumentHost.h"
#include "forms/knShellSettings.h"
#include "forms/knStartFrameModel.h"
#include "platform/knPrompter.h"

namespace {

constexpr const char kClass[] = "frmMain";

// The folder of a path ("" for a bare name), without the last separator.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // A slash at position 0 is kept, so "/a.kns" gives "/" while "/data/a.kns" gives "/data".
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

bool HasAnyExtension(const std::string& path, std::initializer_list<const char*> extensions) {
  const std::string extension = KnFileName::ExtensionOf(path);
  for (const char* e : extensions)
    if (KnFileName::IsSameExtension(extension.c_str(), e)) return true;
  return false;
}

// The types OpenTrendknotFile opens in a session frame, and in an output frame.
bool IsSessionFile(const std::string& path) {
  return HasAnyExtension(path, {"kns", "dic", "ini", "txt", "csv", "gz", "xls", "xlsx", "knt"});
}
bool IsOutputFile(const std::string& path) { return HasAnyExtension(path, {"kno"}); }

// The designed texts for one file that cannot be opened.
std::string MissingFileMessage(const std::string& path) {
  return "Trendknot was unable to open the file \"" + path + "\".  \n\nPlease double check that it still exists.";
}
constexpr const char kUnsupportedFileMessage[] = "Trendknot cannot open this type of file.";

// The most files one message lists by name.
constexpr size_t kMaxListedFiles = 20;

bool IsFolder(const std::string& path) {
  // The overload with an error code does not throw for a path that cannot be examined; such a path
  // counts as no folder.
  std::error_code ignored;
  return !path.empty() && std::filesystem::is_directory(path, ignored);
}

const char kOpenFilter[] =
    "Trendknot Files (*.kns *.kno *.knt);;Trendknot Session Files (*.kns);;Trendknot Output Files (*.kno);;"
    "Trendknot Template Files (*.knt)";
const char kNewSessionFilter[] =
    "Valid Input Files (*.dic *.csv *.gz *.txt *.xls *.xlsx);;Quarnel Dictionary (*.dic);;"
    "Text File (*.csv *.gz *.txt);;Excel File (*.xls *.xlsx)";

}  // namespace

knMainController::knMainController(knPrompter& prompter, knShellSettings& settings, knFrameFactory& factory)
    : prompter_(prompter), settings_(settings), factory_(factory),
      batch_(std::make_unique<knBatchExecution>(*this)) {
  // Capturing this is sound because the controller can be neither copied nor moved.
  showError_ = [this](const KnException& e) {
    prompter_.Message(e.GetErrorMessage(), "Error", knButtons::Ok, knIcon::Error);
  };
}

// Defined here because the unique_ptr member needs the complete knBatchExecution type to delete
// it; the header only declares that class.
knMainController::~knMainController() = default;

std::string knMainController::ApplicationTitle() {
  std::string version = PROGRAM_VERSION;
  // Removes each 'V', so a version "V1.2" is shown as "1.2".
  version.erase(std::remove(version.begin(), version.end(), 'V'), version.end());
  return std::string(kProgramTitle) + " " + version + " - " + RELEASE_DATE;
}

void knMainController::ShowError(KnException& e, const char* function) {
  e.AddCallpath(function, kClass);
  if (showError_) showError_(e);
}

void knMainController::Log(const std::string& text) const {
  if (log_) log_(text);
}

int knMainController::GetExitCode() const { return batch_->HasFailures() ? 1 : 0; }

void knMainController::SetMRUListAndThreads() {
  const int number = settings_.GetNumberOfMRUs();
  giNumberOfThreads_ = settings_.GetNumberOfThreads();
  gvsMRUFiles_.clear();
  // The stored entries count from 1. Empty ones are skipped, so the list can be shorter than the
  // stored number, and a number above kMaxMRUFiles is cut to it.
  for (int i = 1; i <= std::min(number, kMaxMRUFiles); ++i) {
    std::string path = settings_.GetMRUFile(i);
    if (!path.empty()) gvsMRUFiles_.push_back(std::move(path));
  }
}

bool knMainController::Constructor(const knStartPlan& plan) {
  giNextFileIndex_ = 0;
  gvOpenFiles_.clear();
  gbUpdateAvailable_ = false;
  SetMultiSessionExecuteInProgress(false);
  try {
    SetMRUListAndThreads();
  } catch (KnException& e) {
    // Start-up goes on after this error. If reading stopped before the thread count, that keeps
    // its earlier value, 9999 by default.
    ShowError(e, "SetMRUList()");
  }
  if (plan.batch)
    batch_->LoadAndExecuteMultipleSessions(plan.batchPath, plan.batchExport, plan.batchSingle, plan.batchDebugLog);
  const std::string dataFolder = settings_.GetDefaultDataDirectory();
  gsLastOpenDirectory_ = IsFolder(dataFolder) ? dataFolder : "";

  // The first frame: a session or output named on the command line, else the
  // start page (which ignores the file name).
  knFrameRequest request;
  request.kind = plan.firstFrameKind;
  request.fileName = plan.fileToOpen ? plan.fileName : "";
  request.index = GetNextFileIndex();
  knFrame* frame = factory_.CreateFrame(request);
  if (frame == nullptr) {
    // The failed frame was the only one: the program ends after its error.
    if (!quitCalled_ && quit_) {
      // Set before the callback, so that neither this branch nor RemoveOpenFileIndex asks for the
      // end a second time.
      quitCalled_ = true;
      // A start page that cannot be built ends the program with status 1, a named file that cannot
      // be opened with 0.
      quit_(plan.firstFrameKind == knStartType::StartPage ? 1 : 0);
    }
    return false;
  }
  AddOpenFile(OpenFile{request.index, kProgramTitle, plan.firstFrameKind, frame});
  if (plan.fileToOpen && plan.firstFrameKind != knStartType::StartPage) {
    UpdateMRUList(plan.fileName);
    SaveMRUList();
  }
  const bool batch = IsMultiSessionExecuteInProgress();
  if (!batch) {
    if (hooks_.checkForUpdates) hooks_.checkForUpdates();
    if (hooks_.onProgramStart) hooks_.onProgramStart();
  }
  // Tested after the update hook, because a check that answers at once may have set the flag
  // through SetUpdateAvailable. The first frame does not pass through ShowFrame, so it gets the
  // notice here.
  if (gbUpdateAvailable_) frame->ShowUpdateAvailable();
  if (hooks_.checkForHelpPdf) hooks_.checkForHelpPdf();
  const int timesRun = settings_.GetTimesRun();
  // The counter stops at its largest value (the settings file may hold it).
  const int nextTimesRun = timesRun < INT_MAX ? timesRun + 1 : timesRun;
  // The counter is stored before a welcome dialog shows; with none due, once
  // the frame is shown (writing the preferences is no part of the first
  // frame).
  if (!batch && hooks_.welcome && (!hooks_.welcomeDue || hooks_.welcomeDue(timesRun))) {
    settings_.SetTimesRun(nextTimesRun);
    // Gets the count as it was read: with 4 stored, the hook receives 4 while 5 is already saved.
    hooks_.welcome(timesRun);
    frame->Show();
  } else {
    frame->Show();
    settings_.SetTimesRun(nextTimesRun);
  }
  return true;
}

void knMainController::RemoveOpenFileIndex(int index) {
  const auto it = std::find_if(gvOpenFiles_.begin(), gvOpenFiles_.end(),
                               [index](const OpenFile& r) { return r.iOpenFileIndex == index; });
  // An unknown index removes nothing, yet the test for an empty list below still applies.
  if (it != gvOpenFiles_.end()) gvOpenFiles_.erase(it);
  if (gvOpenFiles_.empty() && !quitCalled_) {
    // Set before anything else, so that a removal during shutdown does not save and quit again.
    // The recent files are saved before quit_ because the program may end there.
    quitCalled_ = true;
    SaveMRUList();
    if (quit_) quit_(GetExitCode());
  }
}

std::string knMainController::GetOpenFileTitle(int index) const {
  for (const OpenFile& r : gvOpenFiles_) {
    if (r.iOpenFileIndex != index) continue;
    // Only the session prefix is cut: "Trendknot Session - /d/a.kns" gives "/d/a.kns", while an
    // output's title comes back whole.
    const std::string prefix = kSessionTitle;
    if (r.sTitle.compare(0, prefix.size(), prefix) == 0) return r.sTitle.substr(prefix.size());
    return r.sTitle;
  }
  return "Unnamed File";
}

void knMainController::SetOpenFileTitle(int index, const std::string& title) {
  // Changes the record only; the title label shown by the frame itself is left as it is.
  for (OpenFile& r : gvOpenFiles_)
    if (r.iOpenFileIndex == index) r.sTitle = title;
}

knFrame* knMainController::GetFrame(int index) const {
  for (const OpenFile& r : gvOpenFiles_)
    if (r.iOpenFileIndex == index) return r.theStartForm;
  return nullptr;
}

void knMainController::SaveUnsaveTitle(int index, bool unsaved) {
  knFrame* frame = GetFrame(index);
  if (frame == nullptr) return;
  // Works on the label read back from the frame, so the title in the record never gets the mark
  // from here.
  frame->SetTitleLabel(knStartFrameModel::TitleWithSaveMark(frame->GetTitleLabel(), unsaved));
}

void knMainController::SetStartTitleSaveEnabled(int index, bool enabled) {
  if (knFrame* frame = GetFrame(index)) frame->SetTitleBarSaveEnabled(enabled);
}

knPoint knMainController::GetFormStartPoint(int index) const {
  const knFrame* frame = GetFrame(index);
  // An unknown index gives (0, 0), which a caller cannot tell from a frame at the origin.
  return frame == nullptr ? knPoint{} : frame->GetLocation();
}

knPoint knMainController::GetFormCenterPoint(int index) const {
  const knFrame* frame = GetFrame(index);
  if (frame == nullptr) return knPoint{};
  const knPoint p = frame->GetLocation();
  const knSize s = frame->GetSize();
  // The halves are rounded down: a frame at (100, 50) of 947 by 741 gives (573, 420).
  return knPoint{p.x + s.width / 2, p.y + s.height / 2};
}

knPoint knMainController::GetNewFileLocation(knPoint point) {
  int x = point.x + LEFT_OFFSET;
  int y = point.y + TOP_OFFSET;
  // The virtual screen: the bounding box of every screen.
  const std::vector<knScreenArea> screens = prompter_.Screens();
  if (!screens.empty()) {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (const knScreenArea& s : screens) {
      left = std::min(left, s.x);
      top = std::min(top, s.y);
      right = std::max(right, s.x + s.width);
      bottom = std::max(bottom, s.y + s.height);
    }
    // A frame of the cascade size is kept on the screen.
    const int w = DEFAULT_WIDTH;
    const int h = DEFAULT_HEIGHT;
    x = std::max(x, left);
    y = std::max(y, top);
    // On a single 1920 by 1080 screen at the origin, the point (1000, 400) becomes (1034, 434)
    // after the offset. As 1034 + 947 is 1981, x moves back to 973, and as 434 + 741 is 1175, y
    // moves back to 339. If the screen is smaller than the frame, the max holds the corner at the
    // left or top edge instead of pushing it beyond.
    if (x + w > right) x = std::max(left, right - w);
    if (y + h > bottom) y = std::max(top, bottom - h);
  }
  lastNewLocation_ = knPoint{x, y};
  return lastNewLocation_;
}

void knMainController::ShowFrame(knFrame* frame) {
  if (gbUpdateAvailable_) frame->ShowUpdateAvailable();
  frame->Show();
}

knFrame* knMainController::OpenFrame(knStartType kind, const std::string& recordTitle,
                                     const knFrameRequest& request) {
  knFrame* frame = factory_.CreateFrame(request);
  // A frame that was not built leaves no record, but its index stays used, so indices can have
  // gaps.
  if (frame == nullptr) return nullptr;
  // Recorded before it is shown, so that a lookup by index made during ShowFrame finds the frame.
  AddOpenFile(OpenFile{request.index, recordTitle, kind, frame});
  ShowFrame(frame);
  return frame;
}

void knMainController::OpenTrendknotFile(const std::string& path, knPoint point) {
  // This function returns nothing, so the flag carries the outcome to GetFileOpened and the
  // callers here. It is cleared first and set only once a frame exists, so each early return
  // leaves it false.
  gbOpened_ = false;
  try {
    // Existence is tested before the type, so a missing file of an unsupported type is reported as
    // missing.
    if (!KnIO_FileExists(path.c_str())) {
      prompter_.Message(MissingFileMessage(path), "Error", knButtons::Ok, knIcon::Error);
      return;
    }
    knFrameRequest request;
    request.fileName = path;
    if (IsSessionFile(path)) {
      request.kind = knStartType::SessionFromFile;
      request.index = GetNextFileIndex();
      request.sessionFileName = path;
      request.location = GetNewFileLocation(point);
      if (OpenFrame(knStartType::SessionFromFile, kSessionTitle + path, request) == nullptr) {
        prompter_.Message("Import of data file failed.", "", knButtons::Ok, knIcon::Error);
        return;
      }
    } else if (IsOutputFile(path)) {
      request.kind = knStartType::OutputFromFile;
      request.index = GetNextFileIndex();
      request.location = GetNewFileLocation(point);
      // An output frame that could not be built ends the call without a message from here, unlike
      // a session frame.
      if (OpenFrame(knStartType::OutputFromFile, kOutputTitle + path, request) == nullptr) return;
    } else {
      prompter_.Message(kUnsupportedFileMessage, "Error", knButtons::Ok, knIcon::Error);
      return;
    }
    // Set before the steps that follow, so an exception while the menus are refreshed does not
    // turn an opened file into a failed one.
    gbOpened_ = true;
    const std::string folder = FolderOf(path);
    // A bare file name has no folder part and leaves the last folder as it was.
    if (!folder.empty()) gsLastOpenDirectory_ = folder;
    UpdateMRUList(path);
    SaveMRUList();
    // The frames share one recent list, so each open frame is refreshed, the new one included.
    for (const OpenFile& r : gvOpenFiles_) r.theStartForm->RefreshFileMenuRecents();
  } catch (KnException& e) {
    ShowError(e, "OpenTrendknotFile()");
  }
}

void knMainController::OpenHandedOverFile(const std::string& path, knPoint point) {
  // Queued before the guard is tested, so a nested call just leaves its path for the outer loop.
  handedOver_.push_back(path);
  // A message of this loop runs the event loop, where more hand-overs come.
  if (openingHandedOver_) return;
  openingHandedOver_ = true;
  bool opened = false;
  while (!handedOver_.empty()) {
    std::vector<std::string> paths;
    // The swap empties the queue, so paths that arrive while this group is handled collect there
    // and get the next turn of the loop.
    paths.swap(handedOver_);
    std::vector<UnopenedFile> unopened;
    for (const std::string& p : paths) {
      // Files that cannot be opened are set aside here, since OpenTrendknotFile would show a
      // message for each of them.
      if (!KnIO_FileExists(p.c_str())) {
        unopened.push_back(UnopenedFile{p, true});
      } else if (!IsSessionFile(p) && !IsOutputFile(p)) {
        unopened.push_back(UnopenedFile{p, false});
      } else {
        OpenTrendknotFile(p, point);
        // The flag is reset for every file, so successes are gathered separately; at the end it is
        // true if at least one file opened.
        opened = opened || gbOpened_;
      }
    }
    if (!unopened.empty()) prompter_.Message(UnopenedFilesMessage(unopened), "Error", knButtons::Ok, knIcon::Error);
  }
  gbOpened_ = opened;
  openingHandedOver_ = false;
}

std::string knMainController::UnopenedFilesMessage(const std::vector<UnopenedFile>& files) {
  // A single file gets the same wording that OpenTrendknotFile uses for it.
  if (files.size() == 1) return files[0].missing ? MissingFileMessage(files[0].path) : kUnsupportedFileMessage;
  std::string text = "Trendknot was unable to open " + std::to_string(files.size()) + " files:\n";
  for (size_t i = 0; i < files.size() && i < kMaxListedFiles; ++i)
    text += "\n\"" + files[i].path + "\"" + (files[i].missing ? " does not exist." : ": Trendknot cannot open this type of file.");
  // With 23 files the heading says 23, the first 20 are listed and this line reports 3 more.
  if (files.size() > kMaxListedFiles)
    text += "\n... and " + std::to_string(files.size() - kMaxListedFiles) + " more.";
  return text;
}

void knMainController::OnOpenFileClick(knPoint point) {
  knFileQuestion question;
  question.caption = "Open";
  question.folder = gsLastOpenDirectory_;
  question.filter = kOpenFilter;
  const auto files = prompter_.OpenFiles(question);
  // Without a choice the last folder stays unchanged.
  if (!files) return;
  for (const std::string& file : *files) {
    OpenTrendknotFile(file, point);
    // The point moves on even after a file that did not open. Starting from (0, 0), two files ask
    // for (34, 34) and (68, 68), before any clamping to the screens.
    point.x += LEFT_OFFSET;
    point.y += TOP_OFFSET;
    // OpenTrendknotFile sets the folder only on success; here the folder of a chosen file is
    // remembered even if it failed to open.
    const std::string folder = FolderOf(file);
    if (!folder.empty()) gsLastOpenDirectory_ = folder;
  }
}

bool knMainController::OnNewSessionClickFromStart(knPoint point) {
  knFileQuestion question;
  question.caption = "New Session";
  question.folder = gsLastOpenDirectory_;
  question.filter = kNewSessionFilter;
  const auto file = prompter_.OpenFile(question);
  if (!file) return false;
  OpenTrendknotFile(*file, point);
  const std::string folder = FolderOf(*file);
  if (!folder.empty()) gsLastOpenDirectory_ = folder;
  // The result does not say whether the file opened; GetFileOpened does.
  return true;
}

bool knMainController::OnImportWizardClickFromStart(knPoint point) {
  knFileQuestion question;
  question.caption = "Select Input Data File";
  question.folder = gsLastOpenDirectory_;
  question.filter = "Text Data Files (*.csv *.gz *.txt)";
  const auto file = prompter_.OpenFile(question);
  if (!file) return false;
  const size_t before = gvOpenFiles_.size();
  OpenTrendknotFile(*file, point);
  // New records are appended, so the last one is taken for the new frame only if the file opened
  // and the list grew. Without this test the import could go to a frame that was there before.
  if (!gbOpened_ || gvOpenFiles_.size() <= before) return false;
  knFrame* frame = gvOpenFiles_.back().theStartForm;
  // A frame without a document host skips the import, and the result is still true.
  if (frame != nullptr && frame->GetHost() != nullptr) frame->GetHost()->ImportDataFileFrom(*file);
  return true;
}

knFrame* knMainController::OpenRunOutput(const std::string& outputFile, const std::string& sessionFileName,
                                         knPoint point) {
  knFrameRequest request;
  // The output goes into runOutputFile and fileName stays empty. Nothing is added to the recent
  // files on this path.
  request.kind = knStartType::OutputOfRun;
  request.index = GetNextFileIndex();
  request.sessionFileName = sessionFileName;
  request.runOutputFile = outputFile;
  request.location = GetNewFileLocation(point);
  return OpenFrame(knStartType::OutputOfRun, "Trendknot - Output Results - " + std::to_string(request.index),
                   request);
}

bool knMainController::RetrieveSession(knSession& session, const std::string& outputFileName,
                                       knPoint point) {
  try {
    knFrameRequest request;
    request.kind = knStartType::SessionFromOutput;
    request.index = GetNextFileIndex();
    request.fileName = outputFileName;
    request.sessionFileName = outputFileName;
    // The request holds the address of the caller's session, which therefore has to stay alive
    // while OpenFrame runs.
    request.session = &session;
    request.location = GetNewFileLocation(point);
    if (OpenFrame(knStartType::SessionFromFile, kSessionTitle + std::to_string(request.index), request) == nullptr) {
      prompter_.Message("Import of data file failed.", "", knButtons::Ok, knIcon::Error);
      return false;
    }
    return true;
  } catch (KnException& e) {
    // The exception is passed on with this function added to its call path, so the caller has to
    // handle it; OpenTrendknotFile shows its errors itself.
    e.AddCallpath("RetrieveSession(KnString)", kClass);
    throw;
  }
}

knFrame* knMainController::OpenNewWindow(knPoint point) {
  knFrameRequest request;
  request.kind = knStartType::StartPage;
  request.index = GetNextFileIndex();
  request.location = GetNewFileLocation(point);
  return OpenFrame(knStartType::StartPage, std::string(kProgramTitle) + " - " + std::to_string(request.index),
                   request);
}

bool knMainController::PollRuns() {
  bool running = false;
  // Opening an output frame changes the list: walk a copy.
  const std::vector<OpenFile> frames = gvOpenFiles_;
  for (const OpenFile& r : frames) {
    knDocumentHost* host = r.theStartForm->GetHost();
    if (host == nullptr) continue;
    switch (host->GetRunState()) {
      case knRunState::Running: running = true; break;
      case knRunState::Finished: {
        const std::string output = host->TakeRunOutput();
        // An empty name opens no frame. Otherwise the output frame cascades from the frame whose
        // run produced it and takes the host's title as its session name.
        if (!output.empty()) OpenRunOutput(output, host->GetTitle(), r.theStartForm->GetLocation());
        break;
      }
      default: break;
    }
  }
  // True if at least one frame in the copy still runs. Frames opened during this pass are looked
  // at in the next call.
  return running;
}

void knMainController::UpdateMRUList(const std::string& path) {
  // Exact paths: two files whose names differ in case are two files.
  const auto it = std::find(gvsMRUFiles_.begin(), gvsMRUFiles_.end(), path);
  // The old entry goes before the path is put in front, so it stays unique: opening c with a, b, c
  // in the list gives c, a, b.
  if (it != gvsMRUFiles_.end()) gvsMRUFiles_.erase(it);
  gvsMRUFiles_.insert(gvsMRUFiles_.begin(), path);
  // When an eleventh path comes in, the oldest entry, at the end, drops out.
  if (gvsMRUFiles_.size() > static_cast<size_t>(kMaxMRUFiles)) gvsMRUFiles_.resize(kMaxMRUFiles);
}

void knMainController::SaveMRUList() {
  try {
    // Entries are numbered from 1 and the count is written after them. SetMRUListAndThreads reads
    // no further than that count, so entries left in the settings by a longer list are not picked
    // up.
    for (size_t i = 0; i < gvsMRUFiles_.size(); ++i)
      settings_.SetMRUFile(static_cast<int>(i) + 1, gvsMRUFiles_[i]);
    settings_.SetNumberOfMRUs(static_cast<int>(gvsMRUFiles_.size()));
  } catch (KnException& e) {
    ShowError(e, "SaveMRUList()");
  }
}

void knMainController::ValidateMRUFiles() {
  // Going from the back, an erase shifts only entries already checked. The comparison comes before
  // the decrement takes effect in the body, so an empty list is fine and index 0 is still visited.
  // The settings keep the old list until SaveMRUList is called.
  for (size_t i = gvsMRUFiles_.size(); i-- > 0;)
    if (!KnIO_FileExists(gvsMRUFiles_[i].c_str())) gvsMRUFiles_.erase(gvsMRUFiles_.begin() + static_cast<long>(i));
}
