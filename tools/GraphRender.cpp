/*
 * Turns a command line into PNG graphs of one cohort or of all cohorts. Main collects the options
 * in local variables, then gives QtToolRun::Run a callback that receives the opened output file as
 * a handler. The callback calls Write once, or once per cohort with --all; Write fills a knChart
 * through Draw, renders it and saves the image. Command-line mistakes return 2 before the output
 * file is opened, while later failures travel as exceptions that Run turns into exit status 1.
 */
#include "tools/GraphRender.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "display/knChart.h"
#include "display/knCohortGraph.h"
#include "results/knCalcHandler.h"
#include "tools/QtToolRun.h"
#include "ui/knChartRenderer.h"

namespace GraphRender {

void Draw(knCalcHandler& handler, int iCohort, int iTrendknots, int iWidth, int iHeight, knChart& chart,
          int iComparison) {
  knCohortGraph::GraphRequest request;
  request.cohort = iCohort;
  request.trendknots = iTrendknots;
  request.comparison = iComparison;
  request.width = iWidth;
  request.height = iHeight;
  request.highResolution = true;
  knCohortGraph::Draw(handler, request, chart);
}

void Write(knCalcHandler& handler, int iCohort, int iTrendknots, int iWidth, int iHeight, const std::string& file,
           int iComparison) {
  knChart chart;
  Draw(handler, iCohort, iTrendknots, iWidth, iHeight, chart, iComparison);
  // WriteImage reports failure as a non-empty text. Thrown as an exception, it also ends the --all
  // loop at the first image that fails; images written before it stay in the folder.
  const std::string error = knChartRenderer::WriteImage(file, knChartRenderer::Render(chart));
  if (!error.empty()) throw std::runtime_error(error);
}

namespace {

// The usage on standard error after a message, or alone on standard
// output (--help).
int Usage(const char* message) {
  std::ostream& to = message != nullptr ? std::cerr : std::cout;
  if (message) std::cerr << "tk-graph: " << message << "\n";
  to << "usage: tk-graph OUTPUT --cohort C [--comparison E] [--model K] -o FILE.png [--size WxH]\n"
               "       tk-graph OUTPUT --all FOLDER [--size WxH]\n";
  // The value is the exit status for a wrong command line; --help ignores it and returns 0.
  return 2;
}

}  // namespace

int Main(int argc, char** argv) {
  std::string input, file, folder;
  // The -1 in cohort marks "not given" and is tested after the loop; in model it is passed on and
  // selects the final models. A comparison of 0 means the cohort itself.
  int cohort = -1, model = -1, comparison = 0, width = 1024, height = 768;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Advances i, so the option's value is not parsed as an argument of its own in the next round.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--help" || a == "-h") {
      Usage(nullptr);
      return 0;
    } else if (a == "--cohort") {
      const char* v = next();
      if (!v) return Usage("--cohort needs a number");
      cohort = std::atoi(v);
    } else if (a == "--model") {
      const char* v = next();
      if (!v) return Usage("--model needs a number of trendknots");
      model = std::atoi(v);
    } else if (a == "--comparison") {
      const char* v = next();
      if (!v) return Usage("--comparison needs an entry number (1 ...)");
      comparison = std::atoi(v);
    } else if (a == "-o") {
      const char* v = next();
      if (!v) return Usage("-o needs a file name");
      file = v;
    } else if (a == "--all") {
      const char* v = next();
      if (!v) return Usage("--all needs a folder");
      folder = v;
    } else if (a == "--size") {
      const char* v = next();
      // Both numbers must convert: "800x600" gives 2, but "800" gives 1 and is refused.
      if (!v || std::sscanf(v, "%dx%d", &width, &height) != 2 || width < 50 || height < 50 || width > 10000 ||
          height > 10000)
        return Usage("--size needs WIDTHxHEIGHT, each 50 to 10000");
    } else if (const std::string error = QtToolRun::TakeInput(a, input); !error.empty()) {
      return Usage(error.c_str());
    }
  }
  if (input.empty()) return Usage("no output file");
  // A folder makes --cohort and -o unnecessary; if they are given as well, they and --comparison
  // have no effect.
  if (folder.empty() && (cohort < 0 || file.empty())) return Usage("--cohort and -o are needed");
  return QtToolRun::Run("tk-graph", argv[0], input, [&](knCalcHandler& handler) {
    if (!folder.empty()) {
      const int n = knCohortGraph::NumCohorts(handler);
      for (int c = 0; c < n; ++c) {
        // Cohorts count from 0, so folder "out" and c = 2 give "out/cohort2.png".
        const std::string name = folder + "/cohort" + std::to_string(c) + ".png";
        Write(handler, c, model, width, height, name);
        std::cout << name << "\t" << knCohortGraph::CohortName(handler, c) << "\n";
      }
    } else {
      Write(handler, cohort, model, width, height, file, comparison);
    }
  });
}

}  // namespace GraphRender
