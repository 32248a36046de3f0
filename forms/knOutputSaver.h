#pragma once
// knOutputSaver: the output window's saving rules: Save, Save As, the batch
// SaveAsSilent and the close question, over the window's reading handler.
// Every save writes the whole output anew (knOutputReWrite), so the display
// options and AAPC ranges changed in the window are stored too; outputs of
// more than 50 combinations plus comparisons are written on a job (the
// window's job runner shows the progress window and runs the work on its
// worker), smaller ones directly.
//
// Saving under a new name writes the new file and leaves the old one as it
// was; saving under the output's own name rewrites it in place. Either way
// the new file is written beside the target and then renamed over it, so a
// cancelled or failed save leaves the target byte for byte as it was.
// The output counts as changed until it is written: closing asks while a
// run's output was never saved or something changed since the last save.
//
// Ownership: borrows the handler, the prompter and the callbacks; the window
// owns the run's temporary file. Thread safety: user-interface thread; the
// job runner may run its work on a worker while the window waits.

#include <functional>
#include <string>

class knCalcHandler;
class knPrompter;
class knProgressTracker;

class knOutputSaver {
 public:
  static constexpr int kDirectSaveLimit = 50;
  // Runs the work with a tracker (on a job window's worker, modally). The
  // work's own result decides whether the output was saved (a cancel that
  // comes after the new file replaced the target is too late to count).
  using JobRunner = std::function<bool(const std::function<void(knProgressTracker*)>& work)>;

  knOutputSaver(knCalcHandler& handler, knPrompter& prompter, JobRunner runJob, bool isTemporaryFile);

  // Called with the new file name after every save that wrote the output
  // (the window updates its title and the recent files).
  void SetOnSaved(std::function<void(const std::string&)> onSaved) { onSaved_ = std::move(onSaved); }
  // The name proposed by Save As when the output has none of its own.
  void SetSessionFileName(const std::string& name) { sessionFileName_ = name; }
  // The output file the window shows (empty while it is a run's temporary file).
  const std::string& GetOutputFileName() const { return outputFileName_; }
  void SetOutputFileName(const std::string& name) { outputFileName_ = name; }

  // Display options, AAPC ranges or anything else stored with the output changed.
  void MarkChanged() { hasChanged_ = true; }
  bool HasUnsavedChanges() const { return hasChanged_ || isTemporaryFile_; }
  bool IsTemporaryFile() const { return isTemporaryFile_; }

  static bool UsesJob(int combinations, int comparisons) { return combinations + comparisons > kDirectSaveLimit; }
  static bool SamePath(const std::string& a, const std::string& b);
  // Save As's proposal: the output's ".kno" name, else the session's name
  // with ".kno", else none.
  static std::string ProposedName(const std::string& outputFileName, const std::string& sessionFileName);

  bool Save();
  bool SaveAs();
  // Batch: the batch display settings, then the output written to path (the
  // file that was open keeps its contents unless path names it).
  bool SaveAsSilent(const std::string& path);
  // The close question; true when closing may go on.
  bool CheckToSave(const std::string& windowText);

  // The batch display settings (decimals and switches, AAPC ranges).
  static void UpdateSilentSettings(knCalcHandler& handler);

 private:
  bool WriteTo(const std::string& target);

  knCalcHandler& handler_;
  knPrompter& prompter_;
  JobRunner runJob_;
  std::function<void(const std::string&)> onSaved_;
  std::string outputFileName_;
  std::string sessionFileName_;
  bool isTemporaryFile_;
  bool hasChanged_ = false;
};
