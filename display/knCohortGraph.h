#pragma once
// knCohortGraph: the graph of one cohort of an output drawn off screen into
// a chart description, as the Graph tab draws it, and the graph image files
// of an export: which chart graph number g of an export draws and under
// which file name (every run kind: one record per cohort, jump /
// comparability-ratio and delay sub-models, pairwise comparisons).
// ui/knChartRenderer writes the images; tk-graph and the export job use this.
// Thread safety: reads the handler, so one thread at a time per handler.

#include <string>
#include <vector>

#include "display/knGraphFiles.h"

class knCalcHandler;
struct knChart;

namespace knCohortGraph {

// Cohorts of the output as the cohort tree lists them.
int NumCohorts(knCalcHandler& handler);
// The cohort's label (by-variable labels, the export file names' part); a jump, comparability-ratio or
// delay cohort without the analysis type its records add as a last
// by-variable.
std::string CohortLabel(knCalcHandler& handler, int iCohort);
// The label, or "Cohort <c>" when it is empty (the graph's title).
std::string CohortName(knCalcHandler& handler, int iCohort);

// One pair of a pairwise comparison: the entry among the first cohort's
// comparisons and whether the final selected relationship is parallel.
struct ComparisonPair {
  int first = 0;
  int second = 0;
  int entry = 0;
  bool parallel = false;
};
// Every pair (first before second) of every comparison group, in cohort
// order; empty for an output without comparisons.
std::vector<ComparisonPair> ComparisonPairs(knCalcHandler& handler);

// What one graph shows.
struct GraphRequest {
  int cohort = 0;
  int trendknots = -1;   // -1: the final selected model(s)
  int comparison = 0;    // >= 1: the cohort's comparison entry
  int relationship = 0;  // comparisons: 0 parallel, 1 not parallel
  int subModel = -1;     // jump / CR / delay: -1 every sub-model, else only this one
  int width = 1024;
  int height = 768;
  bool highResolution = false;
};
// Fills chart (cleared first). Throws std::runtime_error for a cohort or
// comparison the output does not have; KnExceptions of the graph manager.
void Draw(knCalcHandler& handler, const GraphRequest& request, knChart& chart);

// Graph number g (1 .. GetExportGraphCount) of an export of mode
// FinalSelected or All into the file named like sGraphFile: the chart to
// draw and the file name. False when that number gives no file (a model
// above the cohort's own maximum, a sub-model that could not be analyzed).
struct ExportGraph {
  GraphRequest request;
  std::string fileName;
};
bool GetExportGraph(knCalcHandler& handler, knGraphFiles::GraphExportMode mode, const std::string& sGraphFile,
                    int g, ExportGraph& graph);

}  // namespace knCohortGraph
