/*
 * Replaces the windows, documents and stored settings around knMainController with plain objects
 * in memory. CreateFrame builds a frame and, for every kind but the start page, a host that the
 * frame owns; the factory keeps the frame and hands out a bare pointer. A test steers the fakes
 * through their public fields and reads the effects from the same fields. The factory's main must
 * be set before the first frame is created, because each frame keeps a reference to it and reports
 * its closing there.
 */
#pragma once
// Stand-in frames, hosts and settings for the main controller's tests: the
// frames keep their titles and places in memory, the hosts record what they
// were asked and run as the test scripts them.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "forms/knDocumentHost.h"
#include "forms/knFrame.h"
#include "forms/knMainController.h"
#include "forms/knShellSettings.h"
#include "forms/knStartFrameModel.h"

namespace tktest {

class knFakeSettings : public knShellSettings {
 public:
  int GetNumberOfMRUs() override { return numMRUs; }
  // Reading an index that was never set adds an empty string to the map; the count in numMRUs is
  // separate and does not change.
  std::string GetMRUFile(int i) override { return mru[i]; }
  void SetNumberOfMRUs(int n) override { numMRUs = n; }
  void SetMRUFile(int i, const std::string& path) override { mru[i] = path; }
  int GetNumberOfThreads() override { return threads; }
  void SetNumberOfThreads(int n) override { threads = n; }
  std::string GetDefaultDataDirectory() override { return dataFolder; }
  void SetDefaultDataDirectory(const std::string& folder) override { dataFolder = folder; }
  std::string GetStandardDataDirectory() override { return standardDataFolder; }
  bool GetNagOption(int i) override { return nag[i]; }
  void SetNagOption(int i, bool on) override { nag[i] = on; }
  bool GetFSMDefault() override { return fsm; }
  void SetFSMDefault(bool on) override { fsm = on; }
  int GetTimesRun() override { return timesRun; }
  void SetTimesRun(int n) override { timesRun = n; }

  int numMRUs = 0;
  std::map<int, std::string> mru;
  int threads = 9999;
  std::string dataFolder;
  std::string standardDataFolder;
  int timesRun = 0;
  std::map<int, bool> nag;
  bool fsm = false;
};

// A host whose run ends after a number of polls, as the test sets.
class knFakeHost : public knDocumentHost {
 public:
  explicit knFakeHost(std::string path) : path(std::move(path)) {}
  bool CloseAttempt() override { return allowClose; }
  bool Save() override { ++saves; return saveSucceeds; }
  bool SaveAs() override { return saveSucceeds; }
  // A refused start leaves state and pollsLeft as they were; an accepted one reloads the countdown
  // from runPolls.
  bool Execute(bool) override {
    if (!runStarts) return false;
    state = knRunState::Running;
    pollsLeft = runPolls;
    return true;
  }
  // Always succeeds, whatever saveSucceeds says, and logs the path with a suffix when an export
  // was asked for, as in "a.txt +export".
  bool SaveAsSilent(const std::string& p, bool exportToo) override {
    silentSaves.push_back(p + (exportToo ? " +export" : ""));
    return true;
  }
  std::string GetTitle() const override { return path; }
  bool NeedsToSave() const override { return false; }
  knRunState GetRunState() const override {
    // Each call while running uses up one poll, so asking is what moves the run on. With runPolls
    // = 2 the first two calls give Running and the third gives Finished, or Failed when runFails
    // is set; with 0 the first call already ends it. Once ended, the state stays until the next
    // Execute.
    if (state == knRunState::Running && pollsLeft-- <= 0) state = runFails ? knRunState::Failed : knRunState::Finished;
    return state;
  }
  std::string TakeRunOutput() override {
    // The path is given out once, and only after a poll has seen the run finish; otherwise the
    // result is an empty string.
    if (state != knRunState::Finished || taken) return {};
    taken = true;
    return "/tmp/run-output";
  }
  std::string GetRunError() const override { return runFails ? "the data file is empty" : ""; }
  bool ImportDataFileFrom(const std::string& file) override {
    imported.push_back(file);
    return true;
  }

  std::string path;
  bool allowClose = true;
  bool saveSucceeds = true;
  bool runStarts = true;
  bool runFails = false;
  int runPolls = 2;
  // Mutable, like state, because the const GetRunState counts down.
  mutable int pollsLeft = 0;
  mutable knRunState state = knRunState::None;
  bool taken = false;
  int saves = 0;
  std::vector<std::string> silentSaves;
  std::vector<std::string> imported;
};

class knFakeFrame : public knFrame {
 public:
  knFakeFrame(const knFrameRequest& r, knMainController& main, std::unique_ptr<knFakeHost> host)
      : request(r), main_(main), host_(std::move(host)),
        title_(knStartFrameModel::InitialTitleLabel(r.kind, r.fileName, r.sessionFileName, r.index)) {}
  knStartType GetStartType() const override { return request.kind; }
  knDocumentHost* GetHost() override { return host_.get(); }
  knFakeHost* GetFakeHost() { return host_.get(); }
  int GetOpenFileIndex() const override { return request.index; }
  std::string GetTitleLabel() const override { return title_; }
  void SetTitleLabel(const std::string& text) override { title_ = text; }
  void SetWindowText(const std::string&) override {}
  void SetTitleBarSaveEnabled(bool e) override { saveEnabled = e; }
  knPoint GetLocation() const override { return request.location; }
  knSize GetSize() const override { return knSize{947, 741}; }
  // Only the place is kept; GetSize answers the same fixed size whatever is set here.
  void SetBounds(knPoint p, knSize) override { request.location = p; }
  void Show() override { shown = true; }
  void Minimize() override { ++minimized; }
  void Restore() override { ++restored; }
  void Close() override {
    // A host that refuses leaves the frame open, so a later Close can still succeed. The start
    // page has no host and closes at once. The closed flag makes sure the controller is told about
    // the index only once, even if Close is called again.
    if (closed || (host_ && !host_->CloseAttempt())) return;
    closed = true;
    main_.RemoveOpenFileIndex(request.index);
  }
  void ShowUpdateAvailable() override {}
  void RefreshFileMenuRecents() override {}

  knFrameRequest request;
  bool shown = false;
  bool closed = false;
  bool saveEnabled = false;
  int minimized = 0;
  int restored = 0;

 private:
  knMainController& main_;
  std::unique_ptr<knFakeHost> host_;
  std::string title_;
};

class knFakeFactory : public knFrameFactory {
 public:
  knFrame* CreateFrame(const knFrameRequest& request) override {
    // The presence of the key decides, not its bool; the same goes for runFailing below.
    if (failing.count(request.fileName) != 0) return nullptr;
    std::unique_ptr<knFakeHost> host;
    if (request.kind != knStartType::StartPage) {
      host = std::make_unique<knFakeHost>(request.fileName);
      if (runFailing.count(request.fileName) != 0) host->runFails = true;
    }
    frames.push_back(std::make_unique<knFakeFrame>(request, *main, std::move(host)));
    return frames.back().get();
  }
  knFakeFrame* Find(const std::string& file) {
    // Closed frames stay in the list, so the earliest frame made for the file is found, closed or
    // not.
    for (auto& f : frames)
      if (f->request.fileName == file) return f.get();
    return nullptr;
  }

  knMainController* main = nullptr;
  // Held by pointer, so the addresses given out by CreateFrame stay valid when the vector grows.
  std::vector<std::unique_ptr<knFakeFrame>> frames;
  std::map<std::string, bool> failing;
  std::map<std::string, bool> runFailing;
};

}  // namespace tktest
