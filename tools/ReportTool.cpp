/*
 * Prints an output file's report to a PDF. Main fills a Choice from the command line and passes a
 * callback to QtToolRun::Run, which opens the file and calls Write with the handler. Write has
 * OptionsFor translate the choice and the run type into print options, builds a knReportCohort
 * from them and saves the result. Wrong arguments return 2 before the file is opened; exceptions
 * from Write become exit status 1 in Run.
 */
#include "tools/ReportTool.h"

#include <cstdlib>
#include <iostream>

#include "core/KnException.h"
#include "report/ReportDefinition.h"
#include "report/knReportCohort.h"
#include "report/knReportPdfFile.h"
#include "results/knCalcHandler.h"
#include "session/knPrintOptions.h"
#include "session/knSession.h"
#include "tools/QtToolRun.h"
#include "ui/knReportGraphImage.h"

namespace ReportTool {

// Combines what the user asked for with what the run contains: a section is switched on only if
// --session-only is absent and, for jump models, trends and comparisons, the session is of the
// matching kind.
knPrintOptions OptionsFor(knCalcHandler& handler, const Choice& choice) {
  const knSession& s = *handler.GetSession();
  knPrintOptions o;
  o.SetCancelPrinting(false);
  o.SetIsSEPresent(knReportCohort::StandardErrorsPresent(handler));
  o.SetPrintSessionParams(true);
  o.SetCohortToPrint(choice.allCohorts ? knPrintOptions::AllCohorts : knPrintOptions::CurrentCohort);
  const bool special = s.IsComparison() || s.IsDelayRun() || s.IsJumpRun();
  // All models are printed only for a single cohort of an ordinary run without --final.
  // Comparison, delay and jump runs get the best-fit model even when --final was not given.
  o.SetModelToPrint(choice.allCohorts || choice.finalOnly || special ? knPrintOptions::BestFitModel
                                                                     : knPrintOptions::AllModels);
  const bool sections = !choice.sessionOnly;
  o.SetPrintGraph(sections);
  o.SetPrintData(sections);
  o.SetPrintModelEstimates(sections);
  o.SetPrintJumpModel(sections && s.IsJumpRun());
  // Trends are printed for log models only.
  o.SetPrintTrends(sections && s.GetBool(knSession::NV_LOG_MODEL));
  o.SetPrintPermTests(sections);
  o.SetPrintComparisons(sections && s.IsComparison());
  return o;
}

int Write(knCalcHandler& handler, const Choice& choice, const std::string& pdf) {
  const knPrintOptions options = OptionsFor(handler, choice);
  // Checked before the report is built, so too large a request leaves no PDF. The check also
  // applies when --session-only is combined with --all-cohorts.
  if (choice.allCohorts && handler.GetNumCalcData() > knReportCohort::kMaxPrintedCohorts)
    KnException::Generate(("When printing information from all cohorts, the total number of cohorts cannot exceed " +
                           std::to_string(knReportCohort::kMaxPrintedCohorts) + ".  Your current output contains " +
                           std::to_string(handler.GetNumCalcData()) + " cohorts.")
                              .c_str(),
                          "ReportTool");
  knReportCohort report(options, handler, knReportGraphImage::Png);
  // The settings are made before Build, and the sources and parameters are taken from the report
  // after it.
  report.SetSessionPrint(choice.sessionOnly);
  report.SetTitle(choice.sessionOnly ? "Session Parameters" : "Trendknot Report");
  report.SetCurrentCohort(choice.cohort);
  report.Build();
  return knReportPdfFile::Save(ReportDefinitions::CohortBase(), report.Sources(), report.ParameterMap(), pdf, {});
}

namespace {

// The usage on standard error after a message, or alone on standard
// output (--help).
int Usage(const char* message) {
  std::ostream& to = message != nullptr ? std::cerr : std::cout;
  if (message) std::cerr << "tk-report: " << message << "\n";
  to << "usage: tk-report OUTPUT [--all-cohorts] [--final] [--cohort C] [--session-only] -o FILE.pdf\n";
  return 2;
}

}  // namespace

int Main(int argc, char** argv) {
  std::string input, file;
  Choice choice;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      Usage(nullptr);
      return 0;
    } else if (a == "--all-cohorts") {
      choice.allCohorts = true;
    } else if (a == "--final") {
      choice.finalOnly = true;
    } else if (a == "--session-only") {
      choice.sessionOnly = true;
    } else if (a == "--cohort") {
      if (i + 1 >= argc) return Usage("--cohort needs a number");
      char* end = nullptr;
      const long c = std::strtol(argv[++i], &end, 10);
      // Accepts only a whole, non-negative number: for "3a" end stops at the "a", for an empty
      // text it stays at the start, and "-1" fails the sign test.
      if (end == argv[i] || *end != '\0' || c < 0) return Usage("--cohort needs a cohort number (0 ...)");
      choice.cohort = static_cast<int>(c);
    } else if (a == "-o") {
      if (i + 1 >= argc) return Usage("-o needs a file name");
      file = argv[++i];
    } else if (const std::string error = QtToolRun::TakeInput(a, input); !error.empty()) {
      return Usage(error.c_str());
    }
  }
  if (input.empty()) return Usage("no output file");
  if (file.empty()) return Usage("-o FILE.pdf is needed");
  return QtToolRun::Run("tk-report", argv[0], input, [&](knCalcHandler& handler) {
    const int pages = Write(handler, choice, file);
    // Reached only when Write returned, so the line on standard output means the save raised no
    // exception.
    std::cout << file << "\t" << pages << " pages\n";
  });
}

}  // namespace ReportTool
