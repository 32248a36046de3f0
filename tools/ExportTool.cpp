/*
 * Turns a command line into one export run: the arguments are parsed into locals, the output file
 * is checked and opened through a handler, and a knExportRun writes the texts. Wrong arguments
 * return before the output is opened, so they leave nothing behind. A KnException thrown after
 * that point becomes a message and status 1.
 */
#include "tools/ExportTool.h"

#include <string>

#include "core/KnException.h"
#include "core/KnFileName.h"
#include "export/knExportRun.h"
#include "results/knCalcHandler.h"
#include "session/DataExportOptions.h"
#include "session/knSession.h"
#include "tools/ToolInput.h"

namespace {

const char* const kUsage =
    "usage: tk-export OUTPUT --all --dir DIR [--delimiter tab|comma|semicolon] [--crlf]\n";

}  // namespace

int ExportTool::Main(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  std::string output, dir;
  bool all = false, crlf = false;
  int delimiter = DataExportOptions::FIELD_TAB;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Help wins as soon as it is reached, but a bad argument before it has already returned 2.
    if (a == "--help" || a == "-h") {
      out << kUsage;
      return 0;
    } else if (a == "--all") {
      all = true;
    } else if (a == "--crlf") {
      crlf = true;
    } else if (a == "--dir" && i + 1 < argc) {
      // A trailing --dir fails the i + 1 test and, starting with '-', ends up reported as an
      // unexpected argument.
      dir = argv[++i];
    } else if (a == "--delimiter" && i + 1 < argc) {
      const std::string d = argv[++i];
      if (d == "tab") delimiter = DataExportOptions::FIELD_TAB;
      else if (d == "comma") delimiter = DataExportOptions::FIELD_COMMA;
      else if (d == "semicolon") delimiter = DataExportOptions::FIELD_SEMICOLON;
      else {
        err << "tk-export: unknown delimiter \"" << d << "\"\n" << kUsage;
        return 2;
      }
    } else if (!a.empty() && a[0] != '-' && output.empty()) {
      output = a;
    } else {
      err << "tk-export: unexpected argument \"" << a << "\"\n" << kUsage;
      return 2;
    }
  }
  if (output.empty() || dir.empty() || !all) {
    err << kUsage;
    return 2;
  }
  if (const std::string problem = ToolInputProblem(output); !problem.empty()) {
    err << "tk-export: " << problem << "\n";
    return 1;
  }
  try {
    knCalcHandler handler(output.c_str(), nullptr);
    const DataExportOptions options(DataExportOptions::ALL_MODELS,
                                    crlf ? DataExportOptions::LINE_CRLF : DataExportOptions::LINE_LF,
                                    DataExportOptions::MISSING_PERIOD, delimiter, DataExportOptions::BYVAR_NUMBERS,
                                    DataExportOptions::EXPORT_TEXT_FILES, DataExportOptions::GRAPHS_BEST_FIT,
                                    false, false, false, true, false, true, 1024, 1024, true, true);
    std::string stem = KnFileName::NameOf(output, "/");
    // "run1.kno" (8 characters) is cut to "run1"; a bare ".kno" fails the size test, so the stem
    // never becomes empty here. The match is case-sensitive.
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".kno") == 0) stem.resize(stem.size() - 4);
    // The same flag goes to the run and to AllFor, which keeps the selection and the run in
    // agreement.
    const bool pairwise = handler.GetSession()->GetInt(knSession::NV_ADVANCED_ANALYSIS) == 1;
    knExportRun run(handler, options, knExportNames(dir + "/" + stem), pairwise);
    const knExportOutcome outcome = run.Execute(knExportChoice::AllFor(handler, pairwise));
    // Listed before the ok test so that files finished ahead of a failure are still reported.
    for (const std::string& f : outcome.written) out << f << "\n";
    if (!outcome.ok) {
      err << "tk-export: " << outcome.error << "\n";
      return 1;
    }
    return 0;
  } catch (const KnException& e) {
    err << "tk-export: " << e.GetErrorMessage() << "\n";
    return 1;
  }
}
