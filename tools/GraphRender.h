#pragma once
// GraphRender: draws the graph of one cohort of an output file as the Graph
// tab does (knOutputGraphManager into a chart description, rendered with
// knChartRenderer) and writes it as an image file. Used by tk-graph and the
// graph benchmark.
// Needs a QApplication. Errors are KnExceptions (the handler's, the
// manager's) or a std::runtime_error naming the file that was not written.

#include <string>

class knCalcHandler;
struct knChart;

namespace GraphRender {

// Fills the chart (its width and height as given) with the graph of cohort
// iCohort, model iTrendknots (-1: the final selected models).
// iComparison >= 1: the cohort's comparison entry of a pairwise run.
void Draw(knCalcHandler& handler, int iCohort, int iTrendknots, int iWidth, int iHeight, knChart& chart,
          int iComparison = 0);
// Draws and writes the file; the format by the file's ending.
void Write(knCalcHandler& handler, int iCohort, int iTrendknots, int iWidth, int iHeight, const std::string& file,
           int iComparison = 0);

// tk-graph's command line; returns the exit status.
int Main(int argc, char** argv);

}  // namespace GraphRender
