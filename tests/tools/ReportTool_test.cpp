#include "tools/ReportTool.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "display/knChart.h"
#include "report/ReportSampleRuns.h"
#include "report/knReportCohort.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "session/knPrintOptions.h"
#include "tools/GraphRender.h"
#include "tools/TkRun.h"
#include "ui/knChartRenderer.h"

namespace {

using tktest::PdfText;

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class ReportToolTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "ReportTool_test";
    static char* argv[] = {name, nullptr};
    s_app = new QApplication(argc, argv);
    s_runs = new tktest::ReportSampleRuns();
    s_sample = s_runs->Run("sample", "");
  }
  static void TearDownTestSuite() {
    delete s_runs;
    delete s_app;
  }
  static QApplication* s_app;
  static tktest::ReportSampleRuns* s_runs;
  static std::string s_sample;
};
QApplication* ReportToolTest::s_app = nullptr;
tktest::ReportSampleRuns* ReportToolTest::s_runs = nullptr;
std::string ReportToolTest::s_sample;

TEST_F(ReportToolTest, SampleReportOfAllCohorts) {
  const std::string pdf = s_runs->Dir() + "/all.pdf";
  knCalcHandler handler(s_sample.c_str(), nullptr);
  ReportTool::Choice choice;
  choice.allCohorts = true;
  const int pages = ReportTool::Write(handler, choice, pdf);
  EXPECT_EQ(tktest::PdfPages(pdf), pages);
  // The session block, then three to four pages per cohort.
  EXPECT_GE(pages, 1 + 6 * 3);
  EXPECT_LE(pages, 1 + 6 * 4);
  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find("Session Parameters"), std::string::npos);
  EXPECT_NE(PdfText(pdf, 1).find("Page 1 of " + std::to_string(pages)), std::string::npos);
  EXPECT_EQ(Count(text, "Job Submitted:"), pages);
  EXPECT_EQ(Count(text, "Trendknot - V5.4.0.0"), pages);
  for (const char* label : {"Male \\ North", "Male \\ Central", "Male \\ South", "Female \\ North",
                            "Female \\ Central", "Female \\ South"})
    EXPECT_NE(text.find(std::string(label) + "\n"), std::string::npos) << label;
  // Each cohort's final-model APCs as the Trends tab shows them.
  for (int c = 0; c < 6; ++c) {
    const knCalcData& record = handler.GetCalcData(c);
    const knTable& model = record.GetModel(record.GetBestFitModelIndex());
    for (uint32_t s = 0; s < model.GetNumLineSegments(); ++s) {
      char apc[32];
      std::snprintf(apc, sizeof apc, "%.1f", model.GetLineSegment(s).GetAPC().GetValue());
      EXPECT_NE(text.find(apc), std::string::npos) << c << " " << apc;
    }
  }
  // The data table of a cohort is longer than its first page: its headings
  // come again on the next page.
  const std::string second = PdfText(pdf, 2), third = PdfText(pdf, 3);
  EXPECT_NE(second.find("X Value"), std::string::npos);
  EXPECT_NE(second.find("1995"), std::string::npos);
  EXPECT_NE(third.find("Male \\ North, Number of Trendknots:"), std::string::npos);
  EXPECT_NE(third.find("continued..."), std::string::npos);
  EXPECT_NE(third.find("X Value"), std::string::npos);
  EXPECT_NE(third.find("1996"), std::string::npos);
  EXPECT_GE(Count(text, "continued..."), 6);
}

TEST_F(ReportToolTest, SessionOnlyPrintHasNoCohortSection) {
  const std::string pdf = s_runs->Dir() + "/session.pdf";
  knCalcHandler handler(s_sample.c_str(), nullptr);
  ReportTool::Choice choice;
  choice.sessionOnly = true;
  EXPECT_EQ(ReportTool::Write(handler, choice, pdf), 1);
  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find("Session Parameters"), std::string::npos);
  EXPECT_EQ(text.find("(Final Selected Model)"), std::string::npos);
  EXPECT_EQ(text.find("Observed and Modeled Data Points"), std::string::npos);
  EXPECT_EQ(text.find("Job Submitted"), std::string::npos);
}

TEST_F(ReportToolTest, CommandLine) {
  const std::string pdf = s_runs->Dir() + "/one.pdf";
  std::string in = s_sample, out = pdf;
  char a0[] = "tk-report", a2[] = "--final", a3[] = "--cohort", a4[] = "2", a5[] = "-o";
  char* argv[] = {a0, in.data(), a2, a3, a4, a5, out.data(), nullptr};
  EXPECT_EQ(ReportTool::Main(7, argv), 0);
  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find("Male \\ South"), std::string::npos);
  EXPECT_EQ(text.find("Male \\ North\n"), std::string::npos);
  char bad[] = "--nonsense";
  char* wrong[] = {a0, in.data(), bad, nullptr};
  EXPECT_EQ(ReportTool::Main(3, wrong), 2);
  // A target folder that does not exist: an error, no file.
  std::string missing = s_runs->Dir() + "/no/such.pdf";
  char* fails[] = {a0, in.data(), a5, missing.data(), nullptr};
  EXPECT_EQ(ReportTool::Main(4, fails), 1);
}

// Every text of the pairwise and jump journeys' graphs is whole (Qt Charts
// cuts a label that does not fit to "..."), the Y axis numbers included, at
// the printed report's size and at the sizes of the window and the exports.
TEST_F(ReportToolTest, GraphLabelsAreWholeAtEverySizeTheProgramDraws) {
  for (const char* name : {"journey_pairwise", "journey_jump"}) {
    SCOPED_TRACE(name);
    const std::string dir = s_runs->Dir();
    for (const char* ending : {".ini", ".txt"})
      tktest::WriteFileBytes(dir + "/" + name + ending,
                             tktest::ReadFileBytes(tktest::DataPath(std::string("../../samples/") + name + ending)));
    const std::string out = dir + "/" + name + ".kno";
    std::ostringstream err;
    ASSERT_EQ(TkRun::Main({dir + "/" + name + ".ini", "-o", out, "--quiet", "--threads", "4"}, err), TkRun::kExitOk)
        << err.str();
    knCalcHandler handler(out.c_str(), nullptr);
    const struct {
      int width, height;
    } sizes[] = {{knReportCohort::kGraphWidth, knReportCohort::kGraphHeight}, {640, 480}, {1024, 768}, {2000, 1500}};
    for (int c = 0; c < handler.GetNumBaseCohorts(); ++c)
      for (const auto& size : sizes) {
        knChart chart;
        GraphRender::Draw(handler, c, -1, size.width, size.height, chart);
        const knChartRenderer::Scene scene = knChartRenderer::Build(chart);
        int numbers = 0;
        for (QGraphicsItem* item : scene.scene->items()) {
          if (!item->isVisible()) continue;
          QString text;
          if (auto* t = dynamic_cast<QGraphicsTextItem*>(item)) text = t->toPlainText();
          if (auto* t = dynamic_cast<QGraphicsSimpleTextItem*>(item)) text = t->text();
          EXPECT_FALSE(text.contains(QStringLiteral("...")) || text.contains(QChar(0x2026)))
              << "cohort " << c << " at " << size.width << "x" << size.height << ": " << text.toStdString();
          bool number = false;
          text.toDouble(&number);
          numbers += number ? 1 : 0;
        }
        // The axes' numbers are there (at least two on each axis).
        EXPECT_GE(numbers, 4) << "cohort " << c << " at " << size.width << "x" << size.height;
      }
  }
}

}  // namespace
