#pragma once
// TkRun: the command-line runner of the run driver (the tk-run tool), for
// tests, benchmarks and scripts:
//
//   tk-run INPUT [-o OUTPUT] [--threads N] [--quiet]
//   tk-run --help
//
// INPUT is a session or template file, an INI dictionary (".ini", whose
// column roles are its own: IniSessionOptions::ApplyColumnRoles) or an
// export dictionary (".dic", roles from the column headings); OUTPUT
// defaults to INPUT with its extension replaced by ".kno". A folder as INPUT
// is refused by name. The session is first prepared as the session window
// prepares it: by-variables without a value format get one from their data
// values (a by-variable for which none can be built, such as one with a
// decimal value, stops the run), and the per-cohort observation counts are
// taken. The run verifies the input, fits every cohort on the
// worker pool and writes the output file beside its target first, renaming
// it onto OUTPUT only when the run has finished (a failed or cancelled run
// leaves no file behind). Unless quiet, a progress bar on standard error
// shows the cohorts done and running and the elapsed time. Load errors,
// general errors and every cohort that was not analysed are reported in
// plain sentences on standard error.
//
// Exit status: 0 success, 1 failure (with the message; also a finished run
// in which no cohort could be analysed, whose output file is kept with the
// reasons), 130 cancelled (the cancel flag, which Ctrl-C sets in the tool).
// A run in which only some cohorts were analysed succeeds; the others are
// named on standard error and in the output file's error records.
//
// Thread safety: one run at a time per cancel flag.

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

class TkRun {
 public:
  static constexpr int kExitOk = 0;
  static constexpr int kExitFailed = 1;
  static constexpr int kExitCancelled = 130;

  // Runs the command line (arguments without the program name). A cancel
  // flag, when given, is watched while the run lasts. --help writes the
  // usage to out (err when none is given) and exits 0.
  static int Main(const std::vector<std::string>& args, std::ostream& err,
                  const std::atomic<bool>* pCancel = nullptr, std::ostream* pOut = nullptr);
  // INPUT with its extension replaced by ".kno".
  static std::string DefaultOutputName(const std::string& input);
};
