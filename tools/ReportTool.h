#pragma once
// ReportTool: writes the printed report of an output file as a PDF (tk-report).
//   tk-report OUTPUT [--all-cohorts] [--final] [--cohort C] [--session-only] -o FILE.pdf
// Every section the output has is printed. Without --all-cohorts the cohort
// C (0 by default) is printed with all its models, or with its final model
// under --final; --all-cohorts prints the final model of every cohort (at
// most 100). --session-only prints the session parameters alone.
// Exit status 0 on success, 1 with the error on standard error, 2 for a
// wrong command line. Needs no display (offscreen).

#include <string>

class knCalcHandler;
class knPrintOptions;

namespace ReportTool {

struct Choice {
  bool allCohorts = false;
  bool finalOnly = false;
  bool sessionOnly = false;
  int cohort = 0;
};

// The print options of the choice for this output (every section it has).
knPrintOptions OptionsFor(knCalcHandler& handler, const Choice& choice);
// Builds the report and saves it; returns the number of pages.
int Write(knCalcHandler& handler, const Choice& choice, const std::string& pdf);

int Main(int argc, char** argv);

}  // namespace ReportTool
