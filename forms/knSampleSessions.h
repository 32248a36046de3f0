#pragma once
// The Sample Sessions page: each button opens a sample session from the
// sample folder, fetching its missing files from the site first when the
// user agrees. The fetch runs in the background; the session opens (or the
// error message shows) when it ends. Fetched files are stored whole or not
// at all (knStoreFile); nothing fetched is run.
//
// LoadSampleClick (type):
//   a bundled sample of the type (the program's own samples folder: the
//   standard analysis "sample.ini", the jump model "journey_jump.ini",
//   each with its data beside it) -> open it, nothing fetched;
//   both files there     -> open the session;
//   otherwise            -> "Missing Sample Files" question (Yes/No);
//   Yes                  -> DownloadSampleFiles, then open the session, or
//                           "An error occurred while downloading the sample
//                           files from the internet." (caption "Error").
// Thread safety: user-interface thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct knShellContext;

enum SampleType : int32_t { SAMPLE_STANDARD = 0, SAMPLE_CRUDE_RATE = 1, SAMPLE_AGE_ADJUSTED = 2, SAMPLE_JUMP = 3 };

struct knSampleFiles {
  const char* button;
  const char* dataFile;
  const char* sessionFile;
  const char* remoteFolder;
};

class knSampleSessions {
 public:
  static constexpr int32_t kNumSamples = 4;
  static const knSampleFiles& Files(SampleType type);

  // openSession opens a session file in a new frame (OpenSampleSession).
  knSampleSessions(const knShellContext& context, std::function<void(const std::string&)> openSession);

  // The folder of the samples that come with the program: "samples" beside
  // the program (the build tree), else share/trendknot/samples under the
  // installation prefix.
  static std::string BundledFolder(const std::string& programFolder);
  void SetBundledFolder(std::string folder) { bundledFolder_ = std::move(folder); }
  // The bundled sample of a type ("" when none comes with the program or its
  // files are not there).
  std::string BundledSession(SampleType type) const;

  std::string DataPath(SampleType type) const;
  std::string SessionPath(SampleType type) const;
  void LoadSampleClick(SampleType type);
  // Fetches the missing files; done gets whether both files now exist (false
  // without a network).
  void DownloadSampleFiles(bool dataPresent, bool sessionPresent, SampleType type, std::function<void(bool)> done);
  // True while a fetch runs (the buttons wait).
  bool IsBusy() const { return busy_; }

 private:
  const knShellContext& context_;
  std::string bundledFolder_;
  std::function<void(const std::string&)> openSession_;
  bool busy_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // fetches outliving the page do nothing
};
