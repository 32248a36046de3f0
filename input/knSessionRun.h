#pragma once
// knSessionRun: loading an input as a session and running it into an output
// file without a window, the path shared by the command-line runner and the
// program's batch execution.
//
// LoadSession takes a session or template file, an INI dictionary (".ini",
// column roles its own) or an export dictionary (".dic", roles from the
// column headings; the AAPC over the whole range as a new session gets it).
// Run readies the session (workbook text copy, run by-variables, value
// formats, observation counts), verifies the input and fits every cohort on
// the worker pool; the output is written beside its target and renamed onto
// it only when the run finished, so a failed or cancelled run leaves no file.
//
// Errors: a missing input or a folder raises a KnException naming it; Run
// reports set-up problems in its outcome and lets KnExceptions of the run
// through. Ownership: the session and the input copy are the caller's and
// must outlive the call. Thread safety: one thread per session; Run may be
// called on a worker thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class knRunInputCopy;
class knSession;

class knSessionRun {
 public:
  struct Outcome {
    bool finished = false;  // the run ended and the output file was written
    bool cancelled = false;
    // Cohorts that could not be analysed; all of them when no cohort was.
    int32_t numNotAnalysed = 0;
    int32_t numCohorts = 0;
    // Problems in plain sentences (set-up problems, general data problems,
    // the warning of the verification), one per entry.
    std::vector<std::string> messages;
  };

  // The session of an input file; a workbook data file of a dictionary is
  // read through inputCopy. source is the call-path text of the errors.
  static std::unique_ptr<knSession> LoadSession(const std::string& input, knRunInputCopy& inputCopy,
                                                const char* source);
  // Runs the loaded session into output. threads > 0 replaces the session's
  // setting.
  static Outcome Run(knSession& session, knRunInputCopy& inputCopy, const std::string& output, int threads = 0);
};
