// The graph images of an export for every run kind: how many, under which
// names, in which format and size; the displayed graph; the graph tab's
// high-resolution export.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "display/knCohortGraph.h"
#include "display/knGraphFiles.h"
#include "forms/knCohortDisplayFilter.h"
#include "results/knCalcHandler.h"
#include "support/SampleRuns.h"
#include "support/PrivateFolders.h"
#include "support/TkTestSupport.h"
#include "support/knScreenshot.h"
#include "support/knScriptedPrompter.h"
#include "tools/TkRun.h"
#include "ui/knExportDialog.h"
#include "ui/knOutputGraphView.h"
#include "ui/knOutputWindow.h"

namespace {

namespace fs = std::filesystem;
using M = knExportDialogModel;
using knGraphFiles::GraphExportMode;

class knExportGraphsTest : public tktest::PrivateFolders {
 protected:
  // The sample on delay and non-delay data (the delay rate grows 2 % a year).
  std::string RunDelay(const std::string& name) { return tktest::RunDelaySample(dir_, name + ".ini", name); }
  // The export dialog's choices: the graph box alone, mode and extension.
  M GraphOnly(const std::string& base, int mode, const std::string& extension, bool high = false, int w = 0,
              int h = 0) {
    M::Setup setup;
    setup.sOutputFilename = PathOf(base + ".kno");
    setup.iActiveTab = 0;
    M model(setup);
    model.SetChecked(M::BOX_GRAPH, true);
    model.options.graphExportOptions = mode;
    model.graphExtension = extension;
    model.options.useHighResolutionGraphs = high;
    if (high) {
      model.options.highResolutionGraphWidth = w;
      model.options.highResolutionGraphHeight = h;
    }
    model.fileName = PathOf(base);
    return model;
  }
  // Runs the export job with the graph phase; the graph files written.
  std::vector<std::string> Export(knCalcHandler& handler, const M& model, const knChart* shown = nullptr) {
    knExportJob job(handler, model.GetExportOptions(), model.GetNames(), false, model.GetChoice(), prompter_);
    job.SetGraphPhase(ExportGraphPhase(handler, model, shown));
    job.RunSilent();
    EXPECT_TRUE(job.Succeeded()) << job.GetOutcome().error;
    return GraphFiles(model.fileName);
  }
  std::vector<std::string> GraphFiles(const std::string& base) {
    std::vector<std::string> found;
    const std::string prefix = fs::path(base).filename().string() + ".Export.Graph";
    for (const auto& e : fs::directory_iterator(PathOf("")))
      if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }
  void ExpectImage(const std::string& name, const char* magic, size_t magicSize, int w, int h) {
    const std::string bytes = tktest::ReadFileBytes(PathOf(name));
    ASSERT_GE(bytes.size(), magicSize) << name;
    EXPECT_EQ(bytes.compare(0, magicSize, magic, magicSize), 0) << name;
    const QImage image(QString::fromStdString(PathOf(name)));
    EXPECT_EQ(image.width(), w) << name;
    EXPECT_EQ(image.height(), h) << name;
  }
  tktest::knScriptedPrompter prompter_;
};

constexpr const char* kPng = "\x89PNG\r\n\x1a\n";

// Per run kind the final-selected and all-graphs exports write one image
// per cohort (per pair) and per model and sub-model, as many as the export
// counts less the models a cohort does not have, under the per-cohort names.
TEST_F(knExportGraphsTest, ImagesOfEveryRunKind) {
  struct Case {
    const char* name;
    std::string options;
    int subModels;  // records per cohort
    bool pairwise;
    std::vector<std::string> someFinal, someAll;  // names that must be among the files
  } cases[] = {
      {"plain", "maximum trendknots=1\n", 1, false,
       {"plain.Export.Graph.Male.North.png", "plain.Export.Graph.Female.South.png"},
       {"plain.Export.Graph.Male.North.0Trendknots.png", "plain.Export.Graph.Female.South.1Trendknot.png"}},
      {"jump",
       "jump model=true\ncomparability ratio=true\ninclude standard analysis=true\njump location=2005\n"
       "comparability ratio value=1.05\ncr variance=0.0001\nmaximum trendknots=1\n",
       3, false,
       {"jump.Export.Graph.Female.Central.png"},
       {"jump.Export.Graph.Male.North.StandardTrendknotModel.0Trendknots.png",
        "jump.Export.Graph.Male.North.JumpModel.1Trendknot.png", "jump.Export.Graph.Female.South.CRModel.1Trendknot.png"}},
      // One analysis type: the labels keep their last by-variable.
      {"jumponly", "jump model=true\njump location=2005\nmaximum trendknots=1\n", 1, false,
       {"jumponly.Export.Graph.Male.North.png", "jumponly.Export.Graph.Female.South.png"},
       {"jumponly.Export.Graph.Male.North.JumpModel.1Trendknot.png"}},
      {"delay", "", 2, false,
       {"delay.Export.Graph.Male.North.png"},
       {"delay.Export.Graph.Male.North.Delay.0Trendknots.png", "delay.Export.Graph.Male.North.Non-Delay.1Trendknot.png"}},
      {"pairwise", "pairwise=parallel\nmaximum trendknots=1\nci method=parametric\n", 1, true,
       {"pairwise.Export.Graph.Male.North.vs.Male.Central.png", "pairwise.Export.Graph.Female.Central.vs.Female.South.png"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = std::string(c.name) == "delay"
                                ? RunDelay("delay.kno")
                                : tktest::RunSample(PathOf(""), std::string(c.name) + ".kno", c.options);
    knCalcHandler handler(out.c_str(), nullptr);
    const int cohorts = knCohortGraph::NumCohorts(handler);
    ASSERT_EQ(cohorts, 6);

    const M final = GraphOnly(std::string(c.name), 1, ".png");
    const std::vector<std::string> finals = Export(handler, final);
    const int pairs = static_cast<int>(knCohortGraph::ComparisonPairs(handler).size());
    EXPECT_EQ(knGraphFiles::GetExportGraphCount(handler, GraphExportMode::FinalSelected), c.pairwise ? pairs : cohorts);
    EXPECT_EQ(static_cast<int>(finals.size()), c.pairwise ? pairs : cohorts);
    if (c.pairwise) {
      EXPECT_GT(pairs, 0);
    }
    for (const std::string& n : c.someFinal) EXPECT_NE(std::find(finals.begin(), finals.end(), n), finals.end()) << n;
    for (const std::string& n : finals) {
      SCOPED_TRACE(n);
      EXPECT_EQ(std::count(n.begin(), n.end(), ' '), 0);
      if (c.pairwise) {
        EXPECT_NE(n.find(".vs."), std::string::npos);
      }
      ExpectImage(n, kPng, 8, 1024, 768);
    }
    for (const std::string& n : finals) fs::remove(PathOf(n));

    const M all = GraphOnly(std::string(c.name), 2, ".png");
    const std::vector<std::string> alls = Export(handler, all);
    const int count = knGraphFiles::GetExportGraphCount(handler, GraphExportMode::All);
    if (c.pairwise) {
      EXPECT_EQ(count, 0);
      EXPECT_TRUE(alls.empty());
      continue;
    }
    EXPECT_EQ(count, cohorts * 2 * c.subModels);
    int expected = 0;
    knCohortGraph::ExportGraph g;
    for (int i = 1; i <= count; ++i) expected += knCohortGraph::GetExportGraph(handler, GraphExportMode::All, "x", i, g);
    EXPECT_EQ(static_cast<int>(alls.size()), expected);
    EXPECT_GT(expected, cohorts * c.subModels);  // at least one model of each sub-model and then some
    for (const std::string& n : c.someAll) EXPECT_NE(std::find(alls.begin(), alls.end(), n), alls.end()) << n;
    if (!alls.empty()) tktest::SaveScreenshot(QPixmap(QString::fromStdString(PathOf(alls.back()))),
                                              std::string("export_graph_") + c.name);
  }
}

// Every image format keeps its whole ending after the cohort text, with the
// right magic bytes, at the high-resolution size.
TEST_F(knExportGraphsTest, FormatsAndHighResolutionSize) {
  const std::string out = tktest::RunSample(PathOf(""), "fmt.kno", "maximum trendknots=1\n");
  knCalcHandler handler(out.c_str(), nullptr);
  struct Format {
    const char* extension;
    const char* magic;
    size_t size;
  } formats[] = {{".bmp", "BM", 2}, {".jpg", "\xff\xd8\xff", 3}, {".png", kPng, 8}, {".tiff", "II*\0", 4}};
  for (const Format& f : formats) {
    SCOPED_TRACE(f.extension);
    const std::string base = std::string("f") + (f.extension + 1);
    const std::vector<std::string> files = Export(handler, GraphOnly(base, 1, f.extension, true, 1400, 900));
    ASSERT_EQ(files.size(), 6u);
    for (const std::string& n : files) {
      EXPECT_EQ(n.substr(n.size() - std::string(f.extension).size()), f.extension) << n;
      EXPECT_EQ(n.find(".Export.Graph" + std::string(f.extension) + "."), std::string::npos) << n;
    }
    ExpectImage(files.front(), f.magic, f.size, 1400, 900);
  }
  // An image that cannot be written ends the export as a failure that names
  // the file, not as "Complete.".
  M missing = GraphOnly("gone", 1, ".png");
  missing.fileName = PathOf("missing/folder/gone");
  knExportJob job(handler, missing.GetExportOptions(), missing.GetNames(), false, missing.GetChoice(), prompter_);
  job.SetGraphPhase(ExportGraphPhase(handler, missing, nullptr));
  job.RunSilent();
  EXPECT_FALSE(job.Succeeded());
  EXPECT_FALSE(job.WasCancelled());
  EXPECT_NE(job.GetOutcome().error.find("missing/folder/gone.Export.Graph."), std::string::npos)
      << job.GetOutcome().error;
  EXPECT_EQ(job.GetLabel()->text(), QStringLiteral("Abnormal Termination!"));
}

// "Displayed Graph" writes the chart the Graph tab shows under the graph
// file name, at its size or at the high-resolution size; without a shown
// graph it writes nothing. The tab's high-resolution export writes the
// chosen size.
TEST_F(knExportGraphsTest, DisplayedGraphAndHighResolutionExport) {
  const std::string out = tktest::RunSample(PathOf(""), "shown.kno", "maximum trendknots=1\n");
  knCalcHandler handler(out.c_str(), nullptr);
  knOutputWindow window(handler, knCohortDisplayFilter());
  window.resize(1100, 760);
  window.show();
  QApplication::processEvents();
  knOutputGraphView* view = window.GetGraphView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->HasGraph());
  const knChart& shown = view->GetChart();
  ASSERT_GT(shown.width, 50);

  EXPECT_TRUE(Export(handler, GraphOnly("none", 0, ".png"), nullptr).empty());
  EXPECT_EQ(Export(handler, GraphOnly("shown", 0, ".png"), &shown),
            std::vector<std::string>{"shown.Export.Graph.png"});
  ExpectImage("shown.Export.Graph.png", kPng, 8, shown.width, shown.height);
  EXPECT_EQ(Export(handler, GraphOnly("big", 0, ".bmp", true, 2000, 1500), &shown),
            std::vector<std::string>{"big.Export.Graph.bmp"});
  ExpectImage("big.Export.Graph.bmp", "BM", 2, 2000, 1500);
  tktest::SaveScreenshot(QPixmap(QString::fromStdString(PathOf("big.Export.Graph.bmp"))), "export_displayed_high");

  view->SetPrompter(&prompter_);
  prompter_.AnswerFile(PathOf("tab.tiff"));
  EXPECT_TRUE(view->ExportGraphAtSize(1600, 1200));
  ExpectImage("tab.tiff", "II*\0", 4, 1600, 1200);
  ASSERT_FALSE(prompter_.GetAsked().empty());
  EXPECT_EQ(prompter_.GetAsked().back().caption, "Save Graph As...");
  // From the menu: "Graph Size" first, then the file.
  QTimer::singleShot(0, [] {
    auto* size = qobject_cast<knGraphSizeDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(size, nullptr);
    size->GetWidth()->setText(QStringLiteral("1200"));
    size->GetHeight()->setText(QStringLiteral("500"));
    size->GetOk()->click();
  });
  prompter_.AnswerFile(PathOf("menu.jpg"));
  EXPECT_TRUE(view->ExportHighResolutionGraph());
  ExpectImage("menu.jpg", "\xff\xd8\xff", 3, 1200, 500);
  // A cancelled file question writes nothing.
  prompter_.AnswerFile(std::nullopt);
  EXPECT_FALSE(view->ExportGraphAtSize(1600, 1200));
}

}  // namespace
