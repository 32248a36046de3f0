/*
 * Writes the tables and footnotes of the output window's tabs as plain text. Main parses the
 * options and calls Write, which opens the output file, attaches it to one knOutputDisplayManager
 * and loops over the cohorts and, in pairwise runs, their comparison entries. For each it prepares
 * a Shown with the selection to display, and WriteTabs refreshes the manager tab by tab and prints
 * the visible grids and labels. The manager is shared and refreshed again for each selection, so
 * its contents must be printed before the next refresh.
 */
#include "tools/TableDump.h"

#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "display/knCohortRecordLayout.h"
#include "display/knGraphTexts.h"
#include "display/knGridColumnHeaders.h"
#include "display/knOutputDisplayManager.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"
#include "tools/ToolInput.h"

namespace {

using M = knOutputDisplayManager;

// The grid id is used directly as the index, so the names must stand in the order of the manager's
// grid ids. There are 27 names, for ids 0 to 26, and no range check: a new or moved id needs the
// same change here.
const char* GridName(int grid) {
  static const char* kNames[] = {
      "dgvDataGrid", "dgvPermTestGrid", "dgvBICGrid", "dgvComparisonTestGrid", "dgvMEModelStatGrid",
      "dgvMEEstimatedTrendknotsGrid", "dgvMEJumpGrid", "dgvMECompRatioGrid", "dgvMECoeffsStdParamsGrid",
      "dgvMECoeffsGenParamsGrid", "dgvMECorrGrid", "dgvMECovarGrid", "dgvTrdEstimatedTrendknotsGrid",
      "dgvTrdAPCGrid", "dgvTrdAAPCGrid", "dgvTrdAAPCCompGrid", "dgvModelSelectedGrid", "dgvSelectionResultsGrid",
      "dgvVarianceCovarianceMatrix", "dgvMADWDGrid", "dgvInitialCompressionGrid", "dgvClusters1", "dgvClusters2",
      "dgvClusterMADWD1", "dgbBestClusters", "dgvClusterMADWD2", "dgvClusterSummary"};
  return kNames[grid];
}

// Pairs a label's id, used to query the manager, with the name printed in its heading.
struct LabelName {
  int id;
  const char* name;
};

// A line of the dump: tabs and line ends inside a text would break it.
std::string Field(const std::string& text) {
  // A line feed stays visible as a backslash and an "n", while a carriage return is dropped, so a
  // Windows line end yields one mark and not two.
  std::string out;
  for (char c : text) {
    if (c == '\t') out += ' ';
    else if (c == '\n') out += "\\n";
    else if (c != '\r') out += c;
  }
  return out;
}

// Prints a heading, a line of column headers and one line per row. A hidden grid leaves no trace,
// not even its heading, whereas a visible grid without rows still shows its headers.
void WriteGrid(const M& manager, int grid, std::ostream& out) {
  if (!manager.GetGridVisibility(grid)) return;
  out << "### grid " << grid << ' ' << GridName(grid) << '\n';
  // Holds the original indexes of the visible columns, so headers and cells use the same
  // selection: with column 1 of three hidden it is {0, 2}, and both kinds of line have two fields.
  std::vector<int> columns;
  for (int c = 0; c < M::MAX_GRID_COLS && c < manager.GetNumGridColumns(grid); ++c)
    if (manager.IsGridColumnVisible(grid, c)) columns.push_back(c);
  std::string line;
  for (size_t i = 0; i < columns.size(); ++i) {
    std::string header = manager.GetGridColumnHeaderText(grid, columns[i]);
    // A header set in the manager wins; the standard text for the grid and column fills in when it
    // is empty.
    if (header.empty()) header = knGridColumnHeaders::Get(grid, columns[i]);
    line += (i > 0 ? "\t" : "") + Field(header);
  }
  out << line << '\n';
  for (int r = 0; r < manager.GetNumGridRows(grid); ++r) {
    line.clear();
    for (size_t i = 0; i < columns.size(); ++i) line += (i > 0 ? "\t" : "") + Field(manager.GetGridText(grid, columns[i], r));
    out << line << '\n';
  }
}

void WriteLabels(const M& manager, std::initializer_list<LabelName> labels, std::ostream& out) {
  for (const LabelName& l : labels) {
    // An empty label is skipped like a hidden one, so a heading is always followed by a text.
    if (!manager.IsLabelVisible(l.id) || manager.GetLabelText(l.id).empty()) continue;
    out << "### label " << l.name << '\n' << Field(manager.GetLabelText(l.id)) << '\n';
  }
}

// Builds id and printed name from one token, so they cannot drift apart: TK_LABEL(lblBestClusters)
// gives M::lblBestClusters and "lblBestClusters".
#define TK_LABEL(name) LabelName{M::name, #name}

// The selection handed to each Refresh call. comparison is 0 for the cohort itself, relationship
// stays -1 without a comparison entry, and slots holds a trendknot count per sub-model in runs
// that have several records per cohort.
struct Shown {
  int cohort, comparison, relationship, trendknots;
  int slots[6];
  std::string name;
};

// Handles the named tab, or all of them for an empty name. In each block the Refresh call must
// come first, because WriteGrid and WriteLabels only read what the manager currently holds.
void WriteTabs(M& manager, const Shown& v, const knSession& session, const std::string& tab, std::ostream& out) {
  const bool all = tab.empty();
  const int width = 1000;
  if (all || tab == "data") {
    out << "## tab data\n";
    manager.RefreshDataTab(false, v.cohort, v.trendknots, v.comparison, v.relationship, v.slots, v.name, "");
    WriteGrid(manager, M::dgvDataGrid, out);
    WriteGrid(manager, M::dgvVarianceCovarianceMatrix, out);
    WriteLabels(manager,
                {TK_LABEL(lblGroup1Label), TK_LABEL(lblGroup2Label), TK_LABEL(lblGroup3Label),
                 TK_LABEL(lblDataTabBadCohortFootnote), TK_LABEL(lblDataTabFootnote),
                 TK_LABEL(lblCovidExclusionFootnote), TK_LABEL(lblCohortWarningFootnote)},
                out);
  }
  const bool jcr = session.GetInt(knSession::NV_JUMP_CR_MODEL) != 0;
  if (all || tab == "model") {
    out << "## tab model\n";
    manager.RefreshModelTab(false, v.cohort, v.trendknots, v.comparison, v.relationship, v.slots, v.name, "", width);
    for (int g : {M::dgvMEModelStatGrid, M::dgvMEEstimatedTrendknotsGrid, M::dgvMECoeffsStdParamsGrid,
                  M::dgvMECoeffsGenParamsGrid, M::dgvMECovarGrid, M::dgvMECorrGrid})
      WriteGrid(manager, g, out);
    WriteLabels(manager, {TK_LABEL(lblModelEstimatesNote), TK_LABEL(lblMECoeffsGenFooter1)}, out);
  }
  if (all || tab == "trends") {
    out << "## tab trends\n";
    bool apcMissing = false, aapcMissing = false;
    manager.RefreshTrendsTab(false, v.cohort, v.trendknots, v.comparison, v.relationship, v.slots, v.name, "", width,
                             -1, apcMissing, aapcMissing);
    for (int g : {M::dgvTrdEstimatedTrendknotsGrid, M::dgvTrdAPCGrid, M::dgvTrdAAPCGrid, M::dgvTrdAAPCCompGrid})
      WriteGrid(manager, g, out);
    WriteLabels(manager,
                {TK_LABEL(lblTrendsTabNote), TK_LABEL(lblTrdAPCTitle), TK_LABEL(lblTrdAPCFootnote),
                 TK_LABEL(lblTrdAAPCTitle), TK_LABEL(lblTrdAAPCFootnote), TK_LABEL(lblTrdAAPCCompFootnote)},
                out);
  }
  // Both names use the same refresh. A full dump prints the "selection" form, which already
  // includes the MADWD grid, so the "madwd" heading appears only when that tab is asked for by
  // name.
  if (all || tab == "selection" || tab == "madwd") {
    out << "## tab " << (tab == "madwd" ? "madwd" : "selection") << '\n';
    manager.RefreshBestFitTab(false, v.cohort, v.trendknots, v.comparison, v.relationship, v.slots, v.name, "",
                              width);
    if (tab == "madwd") {
      WriteGrid(manager, M::dgvMADWDGrid, out);
    } else {
      for (int g : {M::dgvModelSelectedGrid, M::dgvPermTestGrid, M::dgvBICGrid, M::dgvSelectionResultsGrid,
                    M::dgvMADWDGrid})
        WriteGrid(manager, g, out);
      WriteLabels(manager,
                  {TK_LABEL(lblPermutationTabNote), TK_LABEL(lblPermTabFinalSelectedModel),
                   TK_LABEL(lblBestFitFootnote1), TK_LABEL(lblBestFitFootnote2), TK_LABEL(lblNumPermutationsFootnote)},
                  out);
    }
  }
  if (all || tab == "comparison") {
    out << "## tab comparison\n";
    // The contents depend on the kind of run: pairwise comparison, jump or comparability ratio, or
    // clustering. Any other run gets the heading alone.
    if (session.GetInt(knSession::NV_ADVANCED_ANALYSIS) == 1) {
      manager.RefreshComparisonTab(false, v.cohort, v.trendknots, v.comparison, v.relationship, v.slots, v.name, "",
                                   width);
      WriteGrid(manager, M::dgvComparisonTestGrid, out);
      WriteLabels(manager,
                  {TK_LABEL(lblComparisonTabNote), TK_LABEL(lblComparisonTestGrid),
                   TK_LABEL(lblComparisonTestGridFootnote), TK_LABEL(lblPairwiseNumPermutationsFootnote)},
                  out);
    } else if (jcr) {
      manager.RefreshJumpTab(false, v.cohort, v.trendknots, v.comparison, v.relationship, v.slots, v.name, "", width);
      WriteGrid(manager, M::dgvMEJumpGrid, out);
      WriteGrid(manager, M::dgvMECompRatioGrid, out);
      WriteLabels(manager, {TK_LABEL(lblMEJumpModelFootnote1), TK_LABEL(lblMECompRatioFootnote1)}, out);
    } else if (session.GetInt(knSession::NV_ADVANCED_ANALYSIS) == 2) {
      manager.RefreshCrossClusterTab(false, v.cohort, v.trendknots, v.comparison, v.relationship, v.slots, v.name, "",
                                     width);
      // Relies on the cluster grids having consecutive ids; a grid id inserted in this range is
      // printed too.
      for (int g = M::dgvInitialCompressionGrid; g <= M::dgvClusterSummary; ++g) WriteGrid(manager, g, out);
      WriteLabels(manager,
                  {TK_LABEL(lblInitialCompressionTitle), TK_LABEL(lblBestClusters), TK_LABEL(lblBestClusterFootnote)},
                  out);
    }
  }
}

}  // namespace

// Checks the request, then writes one block per cohort and comparison entry. Problems are raised
// as exceptions, which Main turns into exit status 1.
void TableDump::Write(const char* outputFileName, const Options& options, std::ostream& out) {
  KnWithCallpath("Write(const char*, const Options&, std::ostream&)", "TableDump", [&] {
    static const char* kTabs[] = {"", "data", "model", "trends", "selection", "comparison", "madwd"};
    // The tab name is tested before the file is opened, so a misspelt one fails without any
    // reading. The empty name stands for all tabs.
    bool known = false;
    for (const char* t : kTabs) known = known || options.tab == t;
    if (!known) KnException::Generate(("Unknown tab \"" + options.tab + "\".").c_str(), "TableDump");
    knCalcHandler handler(outputFileName, nullptr);
    const knSession& session = *handler.GetSession();
    M manager;
    manager.SetCalcHandler(&handler);
    const knCohortRecordLayout layout(session);
    // Some runs store several records per cohort, so the record count is divided: 12 base records
    // at 3 per cohort are 4 cohorts.
    const int cohorts = handler.GetNumBaseCohorts() / layout.GetRecordsPerCohort();
    // A negative cohort passes this test because it means all cohorts.
    if (options.cohort >= cohorts)
      KnException::Generate(("Cohort " + std::to_string(options.cohort) + " is not in the output (it has " +
                             std::to_string(cohorts) + ").")
                                .c_str(),
                            "TableDump");
    const bool pairwise = session.GetInt(knSession::NV_ADVANCED_ANALYSIS) == 1;
    // A chosen cohort makes the loop run once: 3 gives c from 3 up to, not including, 4. A
    // negative choice runs from 0 to the last cohort.
    for (int c = options.cohort < 0 ? 0 : options.cohort; c < (options.cohort < 0 ? cohorts : options.cohort + 1);
         ++c) {
      const int entries = pairwise ? handler.GetNumCohortIndexEntries(c) : 1;
      // Entry 0 is the cohort itself and later entries are its comparisons. The lower limit of 1
      // keeps a cohort in the dump even when the pairwise index has no entries for it.
      for (int e = 0; e < (entries < 1 ? 1 : entries); ++e) {
        Shown v{c, e, -1, options.model, {-1, -1, -1, -1, -1, -1}, ""};
        const knCalcData& first = handler.GetCalcData(layout.GetRecordIndex(c, 0));
        // Copied into a string at once, because the handler's next read may replace the record
        // behind the reference. Where a cohort has several sub-models they are shown together, so
        // the label leaves out its last by-variable.
        std::string label = layout.IsJCR() || layout.IsDelay() ? first.GetCohortLabelAllButLastByVar()
                                                               : first.GetCohortLabelFull();
        if (layout.IsJCR() || layout.IsDelay()) {
          // Every sub-model at its final model, or at the given count.
          int best = -1;
          bool has = false, parallel = false;
          bool hasModels[6];
          knGraphTexts::GetBestFitTrendknots(handler, c, 0, best, v.slots, has, parallel, hasModels, false, false,
                                             false);
          // A count given by the user goes into the slot of each sub-model. Otherwise the slot
          // keeps what GetBestFitTrendknots set, and only a slot still negative takes the record's
          // own best fit, provided it has models. The limit of 6 is the size of the arrays.
          for (int s = 0; s < layout.GetRecordsPerCohort() && s < 6; ++s)
            if (options.model >= 0) v.slots[s] = options.model;
            else if (v.slots[s] < 0 && hasModels[s]) v.slots[s] = handler.GetCalcData(layout.GetRecordIndex(c, s)).GetBestFit();
        }
        if (e >= 1) {
          bool first1 = false, second = false, third = false, parallel = false;
          int b1 = -1, b2 = -1, b3 = -1;
          handler.GetCalcData_GetComparisonInfo(c, e, first1, second, third, parallel, b1, b2, b3);
          // Only the parallel flag is used here: 0 selects the parallel relationship, 1 the other.
          // Entry 0 skips this and keeps -1.
          v.relationship = parallel ? 0 : 1;
        }
        v.name = label;
        out << "# cohort " << c;
        if (e >= 1) out << " comparison " << e;
        out << ' ' << Field(label) << '\n';
        WriteTabs(manager, v, session, options.tab, out);
      }
    }
    // Flushing first brings out a failure of buffered output, so the test below can see it.
    out.flush();
    if (!out) KnException::Generate("Error writing the tables.", "TableDump");
  });
}

// Returns 0 after a complete dump or --help, 1 when the file or the dump fails, and 2 for a wrong
// command line.
int TableDump::Main(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  const char* usage = "usage: tk-tables OUTPUT [--cohort C] [--model K] "
                      "[--tab data|model|trends|selection|comparison|madwd]\n";
  Options options;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Reads the option's value and steps past it. Only whole numbers from 0 to 100000 are taken,
    // so "12x" and "-1" fail; the upper limit also keeps the cast to int in range. The target is
    // left unchanged on failure.
    auto number = [&](int& into) {
      if (i + 1 >= argc) return false;
      char* end = nullptr;
      const long v = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || v < 0 || v > 100000) return false;
      into = static_cast<int>(v);
      return true;
    };
    if (a == "--help" || a == "-h") {
      out << usage;
      return 0;
    } else if (a == "--cohort") {
      // The comma operator prints the usage first and then returns 2.
      if (!number(options.cohort)) return err << usage, 2;
    } else if (a == "--model") {
      if (!number(options.model)) return err << usage, 2;
    } else if (a == "--tab") {
      if (i + 1 >= argc) return err << usage, 2;
      // The name is not checked here; Write rejects an unknown one, which therefore ends with
      // status 1 and not 2.
      options.tab = argv[++i];
    } else if (file == nullptr && !a.empty() && a[0] != '-') {
      file = argv[i];
    } else {
      // Catches unknown options, an empty argument and a second file name, since the branch above
      // takes a file only once.
      return err << usage, 2;
    }
  }
  if (file == nullptr) return err << usage, 2;
  if (const std::string problem = ToolInputProblem(file); !problem.empty()) {
    err << "tk-tables: " << problem << '\n';
    return 1;
  }
  try {
    Write(file, options, out);
    return 0;
  } catch (const KnException& e) {
    err << "tk-tables: " << file << ": " << e.GetErrorMessage() << '\n';
  } catch (const std::exception& e) {
    err << "tk-tables: " << file << ": " << e.what() << '\n';
  }
  // Reached from both handlers after their message is printed. Sections sent to out before the
  // failure are not taken back.
  return 1;
}
