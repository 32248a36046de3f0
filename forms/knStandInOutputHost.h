#pragma once
// knStandInOutputHost: what an output frame hosts until the output window
// exists. It opens the output file (a file that cannot be read fails the
// frame), counts its cohorts for the frame to show, and saves the file
// under a new name. An output produced by a run lives in a private
// temporary file that the host owns and deletes when it closes, unless it
// was saved.
//
// Ownership: owns the run's temporary file (kind 3). Borrows the prompter.
// Thread safety: user-interface thread.

#include <string>

#include "core/KnTemporaryFile.h"
#include "forms/knDocumentHost.h"

class knPrompter;

class knStandInOutputHost : public knDocumentHost {
 public:
  // fromRun: path is a run's temporary output, taken over. Raises the
  // reader's KnException when the file cannot be read.
  knStandInOutputHost(const std::string& path, bool fromRun, knPrompter& prompter);

  bool CloseAttempt() override { return true; }
  bool Save() override;
  bool SaveAs() override;
  bool Execute(bool) override { return false; }
  // Copies the output to path (written beside it, then renamed). Exports do
  // not exist yet: exportToo is noted in GetExportNote.
  bool SaveAsSilent(const std::string& path, bool exportToo) override;
  bool CanExport() const override { return false; }
  std::string GetTitle() const override { return path_; }
  bool NeedsToSave() const override { return fromRun_ && !saved_; }

  // What the frame shows in place of the output window.
  std::string Describe(const std::string& sessionFileName) const;
  int GetNumCohorts() const { return numCohorts_; }
  int GetNumCohortsAnalysed() const { return numAnalysed_; }

 private:
  std::string path_;
  bool fromRun_;
  knPrompter& prompter_;
  KnTemporaryFile runFile_;
  bool saved_ = false;
  int numCohorts_ = 0;
  int numAnalysed_ = 0;
};
