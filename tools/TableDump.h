#pragma once
// TableDump: the result tables of an output file as the output window and
// the report read them (knOutputDisplayManager without controls, read back
// from its off-screen cache), as tab-separated text; the tk-tables tool.
//
// For every cohort shown (all, or the one asked for) and, in a pairwise
// run, every comparison of that cohort, a block opened by
//   # cohort C[ comparison E] <cohort label>
// then per tab "## tab NAME" and per grid the refresh showed
//   ### grid ID NAME
// followed by the header line and the rows, visible columns only (an
// unset header is the grid's fixed one), and per visible label with text
//   ### label NAME
// followed by its text (line ends written as "\n"). Tabs: data, model
// (with the Jump tab's grids in jump / comparability-ratio runs), trends,
// selection, comparison (the pairwise Comparison tab, or the Jump tab, or
// the Cross Cluster tab), madwd (the MADWD grid of Model Selection).
//
// The model shown: the final selected one, or the given number of
// trendknots (for every sub-model of a jump / comparability-ratio or delay
// run). AAPCs are recomputed for the session's ranges, which needs a
// registered interval engine.
// Errors: the output file reader's KnExceptions; an unknown tab or a cohort
// outside the output raises a KnException naming it.
// Thread safety: stateless.

#include <ostream>
#include <string>

class TableDump {
 public:
  struct Options {
    int cohort = -1;    // -1: every cohort
    int model = -1;     // number of trendknots; -1: the final selected model
    std::string tab;    // "": every tab
  };
  static void Write(const char* outputFileName, const Options& options, std::ostream& out);
  // tk-tables OUTPUT [--cohort C] [--model K] [--tab NAME]; returns the exit
  // status (0, 1 on an error, 2 for a wrong command line).
  static int Main(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
};
