/*
 * Runs the report and graph tools end to end on sample sessions and checks what comes out: exit
 * statuses, error text, PDF text and the items of a chart scene. The fixture runs the sample once
 * for the suite, and the tests then read that one results file, writing their output into the same
 * run folder under different names. Tests call the tool either through its Write or Draw function
 * with a handler on the results file, or through its Main with an argument array as a shell would
 * pass it. A QApplication has to exist before text or charts are laid out, so the fixture creates
 * it first.
 */
#include "tools/ReportTool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "display/knChart.h"
#include "report/ReportSampleRuns.h"
#include "report/knReportCohort.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "session/knPrintOptions.h"
#include "support/OutputCapture.h"
#include "support/SaveChecks.h"
#include "support/SmallDevice.h"
#include "tools/GraphRender.h"
#include "tools/TkRun.h"
#include "ui/knChartRenderer.h"

namespace {

using tktest::PdfText;

// Starts the next search one character after the last match began, so overlapping matches count
// too: "aa" is found twice in "aaa".
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Holds what is costly to make in statics shared by the suite. Tests treat s_sample, the path of
// the results file, as read-only; a test that changed that file would affect those after it.
class ReportToolTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Has to come before the QApplication constructor, which reads this variable to choose its
    // platform plugin. A value already set in the environment wins.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
    // static rather than plain locals that would end with this function.
    static int argc = 1;
    static char name[] = "ReportTool_test";
    static char* argv[] = {name, nullptr};
    s_app = new QApplication(argc, argv);
    s_runs = new tktest::ReportSampleRuns();
    s_sample = s_runs->Run("sample", "");
  }
  static void TearDownTestSuite() {
    // Reverse order of creation: the application object goes last.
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
  // With six cohorts the page count has to lie from 19 to 25.
  EXPECT_LE(pages, 1 + 6 * 4);
  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find("Session Parameters"), std::string::npos);
  EXPECT_NE(PdfText(pdf, 1).find("1 of " + std::to_string(pages)), std::string::npos);
  // Compares totals over the whole document: a report of 22 pages needs 22 of these stamps, one
  // for each page.
  EXPECT_EQ(Count(text, "Job Submitted:"), pages);
  EXPECT_EQ(Count(text, "Trendknot - V5.4.0.0"), pages);
  for (const char* label : {"Male \\ North", "Male \\ Central", "Male \\ South", "Female \\ North",
                            "Female \\ Central", "Female \\ South"})
    EXPECT_NE(text.find(std::string(label) + "\n"), std::string::npos) << label;
  // Each cohort's final-model APCs as the Trends tab shows them.
  for (int c = 0; c < 6; ++c) {
    // The expected text is computed from the same results file, formatted to one decimal as in the
    // report: an APC of -1.26 is looked for as "-1.3".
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
  // Page 1 is the session block, so page 2 is where the first cohort starts. The years 1995 and
  // 1996 mark the two sides of the page break; a change of row height or of the text above the
  // table can move the break and with it these two years.
  EXPECT_NE(second.find("X Value"), std::string::npos);
  EXPECT_NE(second.find("1995"), std::string::npos);
  EXPECT_NE(third.find("Male \\ North, Number of Trendknots:"), std::string::npos);
  EXPECT_NE(third.find("continued..."), std::string::npos);
  EXPECT_NE(third.find("X Value"), std::string::npos);
  EXPECT_NE(third.find("1996"), std::string::npos);
  // One continued table for each of the six cohorts is the least that is accepted.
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
  // The report of all cohorts carries this stamp as often as it has pages; the session-only print
  // has it nowhere.
  EXPECT_EQ(text.find("Job Submitted"), std::string::npos);
}

// Main takes writable char pointers like a C main, hence the char arrays and the data() of
// non-const strings. The count passed leaves out the closing null pointer: seven arguments in an
// array of eight.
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
  // Status 2 stands for a wrong command line, while a run that starts and then fails gives 1.
  EXPECT_EQ(ReportTool::Main(3, wrong), 2);
  // A target folder that does not exist: an error, no file.
  std::string missing = s_runs->Dir() + "/no/such.pdf";
  char* fails[] = {a0, in.data(), a5, missing.data(), nullptr};
  EXPECT_EQ(ReportTool::Main(4, fails), 1);
}

// What a tool run said on standard error, and its exit status.
struct ToolRun {
  // A value that none of the tests expects, so a status that was not set cannot pass for a result.
  int status = -1;
  std::string err;
};
// Takes the arguments by value because the tool gets writable pointers into these strings. The
// vector must not grow or change once argv is filled, or the pointers would dangle. The closing
// null is in argv but not in the count, which comes from args.
template <class Main>
ToolRun RunTool(Main main, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ToolRun run;
  // The lambda sets run.status while the capture is running; run.err is assigned after it has
  // returned.
  run.err = tktest::CaptureOutput(false, [&] { run.status = main(static_cast<int>(args.size()), argv.data()); }).err;
  return run;
}

// tk-report and tk-graph onto a nearly full device: the run fails with the
// system's reason, the older file under the name stays whole, and nothing
// is left beside it.
TEST_F(ReportToolTest, AFullDeviceFailsWithItsReasonAndKeepsTheOlderFile) {
  struct Tool {
    const char* name;
    int (*main)(int, char**);
    std::vector<std::string> args;  // before "-o FILE"
    const char* file;
  };
  // Built inside the test because s_sample is empty until SetUpTestSuite has run.
  const Tool tools[] = {{"tk-report", &ReportTool::Main, {"tk-report", s_sample, "--all-cohorts"}, "report.pdf"},
                        {"tk-graph", &GraphRender::Main, {"tk-graph", s_sample, "--cohort", "0"}, "graph.png"}};
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.name);
    // A first run into the ordinary folder has to succeed. Its result serves as the older file,
    // and its size tells how much room a full output needs.
    const std::string olderPath = s_runs->Dir() + "/older." + tool.file;
    std::vector<std::string> args = tool.args;
    args.insert(args.end(), {"-o", olderPath});
    ASSERT_EQ(RunTool(tool.main, args).status, 0);
    const std::string older = tktest::ReadFileBytes(olderPath);
    // Room for the older file plus 96 KiB, which is more than the 64 KiB that the loop below
    // leaves free at most.
    tktest::SmallDevice device(s_runs->Dir() + "/small", older.size() + 96 * 1024);
    TK_SKIP_UNLESS_MOUNTED(device);
    const std::string target = device.PathOf(tool.file);
    tktest::WriteFileBytes(target, older);
    // The output path is the last argument, so replacing it repeats the same run on the small
    // device.
    args.back() = target;
    // Room for part of the file (the filler only grows).
    for (const size_t left : {std::min<size_t>(older.size() / 2, 64 * 1024), size_t{20 * 1024}, size_t{0}}) {
      // With this much room the whole output could fit and the run would not fail. A graph of 15
      // KiB skips the 20 KiB step but still runs with 7.5 KiB and with none.
      if (left >= older.size()) continue;
      SCOPED_TRACE(left);
      device.LeaveFree(left);
      const ToolRun run = RunTool(tool.main, args);
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
      // Compared inside EXPECT_TRUE so that a failure prints the short message and not the bytes
      // of two binary files.
      EXPECT_TRUE(tktest::ReadFileBytes(target) == older) << "the older file changed";
      // The exact folder listing is compared, so a partial or temporary file left by the failed
      // run is noticed. The filler is what uses up the space.
      EXPECT_EQ(tktest::FolderEntries(device.Folder()), (std::set<std::string>{".filler", tool.file}));
    }
  }
}

// Another user's link under the chosen name is replaced; the file it points
// at is left alone.
TEST_F(ReportToolTest, AnOutputNameThatIsALinkIsReplacedNotWrittenThrough) {
  const std::string notes = s_runs->Dir() + "/notes.txt";
  // The loop runs over a braced list, so both tuples must have the same type: the two Main
  // functions need identical signatures.
  for (const auto& [main, args, file] :
       {std::tuple{&ReportTool::Main, std::vector<std::string>{"tk-report", s_sample, "--cohort", "1"}, "linked.pdf"},
        std::tuple{&GraphRender::Main, std::vector<std::string>{"tk-graph", s_sample, "--cohort", "1"}, "linked.png"}}) {
    SCOPED_TRACE(file);
    const std::string target = s_runs->Dir() + "/" + file;
    // Frees the name for the link; remove does not fail when nothing is there.
    std::filesystem::remove(target);
    tktest::PlantLink(target, notes);
    std::vector<std::string> with = args;
    with.insert(with.end(), {"-o", target});
    const ToolRun run = RunTool(main, with);
    EXPECT_EQ(run.status, 0) << run.err;
    // Both checks are needed: file_size follows a link, so it could be met by the file behind it,
    // while is_symlink looks at the name itself.
    EXPECT_FALSE(std::filesystem::is_symlink(target));
    EXPECT_GT(std::filesystem::file_size(target), 100u);
    tktest::ExpectPlantedTargetUntouched(notes);
  }
}

// tk-report and tk-graph print their usage on --help (exit 0) and name a
// missing input file in plain words (exit 1).
TEST_F(ReportToolTest, HelpAndAMissingInput) {
  using ToolMain = int (*)(int, char**);
  const std::pair<const char*, ToolMain> tools[] = {{"tk-report", &ReportTool::Main}, {"tk-graph", &GraphRender::Main}};
  std::string missing = s_runs->Dir() + "/none.kno", pdf = s_runs->Dir() + "/none.pdf";
  for (const auto& [name, main] : tools) {
    SCOPED_TRACE(name);
    std::string tool = name, help = "--help", output = "-o", all = "--all", folder = s_runs->Dir();
    char* helpArgs[] = {tool.data(), help.data(), nullptr};
    testing::internal::CaptureStdout();
    EXPECT_EQ(main(2, helpArgs), 0);
    // Searching backwards from position 0 can match at position 0 alone, so this tests how the
    // output begins.
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("usage: " + tool + " OUTPUT", 0), 0u);
    // The tools name their output differently: tk-graph gets "--all" and a folder, tk-report "-o"
    // and a file. Both make four arguments.
    char* missingArgs[] = {tool.data(), missing.data(), tool == "tk-graph" ? all.data() : output.data(),
                           tool == "tk-graph" ? folder.data() : pdf.data(), nullptr};
    testing::internal::CaptureStderr();
    EXPECT_EQ(main(4, missingArgs), 1);
    // Full equality, so an extra warning on standard error would fail this as well.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), tool + ": the file " + missing + " does not exist\n");
  }
}

}  // namespace

namespace {

// The sample's report prints the AAPCs of the three ranges of its session
// (the full range, the last 5 and the last 10 observations) for each
// cohort's final model, each equal to the independent reference
// (tools/sample_aapc_reference.txt) within the printed digit.
TEST_F(ReportToolTest, TheSampleReportPrintsEveryAAPCRangeOfTheSession) {
  const std::string pdf = s_runs->Dir() + "/ranges.pdf";
  knCalcHandler handler(s_sample.c_str(), nullptr);
  ReportTool::Choice choice;
  choice.allCohorts = true;
  // The row count at the end of the loop expects a single model for each cohort.
  choice.finalOnly = true;
  ReportTool::Write(handler, choice, pdf);
  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find("Ranges: Full Range, The Last 5, The Last 10"), std::string::npos);
  // The key is text such as "0 2 1990 2022" (cohort, trendknots, start, end), so the years cut
  // from the PDF text can be looked up without converting them.
  std::map<std::string, double> reference;
  std::istringstream in(tktest::ReadFileBytes(tktest::DataPath("tools/sample_aapc_reference.txt")));
  for (std::string c, k, start, end, aapc; in >> c >> k >> start >> end >> aapc;)
    reference[c + " " + k + " " + start + " " + end] = std::stod(aapc);
  const char* labels[6] = {"Male \\ North", "Male \\ Central", "Male \\ South", "Female \\ North", "Female \\ Central",
                           "Female \\ South"};
  for (int c = 0; c < 6; ++c) {
    const knCalcData& record = handler.GetCalcData(c);
    const int k = static_cast<int>(record.GetModel(record.GetBestFitModelIndex()).GetNumTrendknots());
    for (const char* range : {"Full Range", "Last 5", "Last 10"}) {
      SCOPED_TRACE(std::string(labels[c]) + " " + range);
      int rows = 0;
      std::istringstream lines(text);
      for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(std::string(labels[c]) + " ");
        if (at == std::string::npos || line.find(std::string(" ") + range + " ") == std::string::npos) continue;
        // Reads the three fields behind the range name: "Last 5 2018 2022 -1.3*" gives 2018, 2022
        // and "-1.3*".
        std::istringstream fields(line.substr(line.find(range) + std::string(range).size()));
        std::string start, end, aapc;
        fields >> start >> end >> aapc;
        // Lines whose third field does not end like a number, with or without a star, are not AAPC
        // rows. The cast matters because isdigit is undefined for negative char values, which
        // non-ASCII text can contain.
        if (aapc.empty() || (aapc.back() != '*' && !std::isdigit(static_cast<unsigned char>(aapc.back())))) continue;
        if (aapc.back() == '*') aapc.pop_back();
        ++rows;
        const auto want = reference.find(std::to_string(c) + " " + std::to_string(k) + " " + start + " " + end);
        ASSERT_NE(want, reference.end()) << line;
        // Half of the last printed digit: -1.26 prints as -1.3, which is 0.04 away. The small
        // extra absorbs floating-point error when a value lies right on the half.
        EXPECT_NEAR(std::stod(aapc), want->second, 0.05 + 1e-9) << line;
      }
      // Without this count a range missing from the report would pass, since the comparisons above
      // would not run at all.
      EXPECT_EQ(rows, 1);
    }
  }
}

// Every text of the pairwise and jump journeys' graphs is whole (Qt Charts
// cuts a label that does not fit to "..."), the Y axis numbers included, at
// the printed report's size and at the sizes of the window and the exports.
TEST_F(ReportToolTest, GraphLabelsAreWholeAtEverySizeTheProgramDraws) {
  for (const char* name : {"journey_pairwise", "journey_jump"}) {
    SCOPED_TRACE(name);
    const std::string dir = s_runs->Dir();
    // The session and its data are copied under one base name into the run folder, where the
    // results file is written too.
    for (const char* ending : {".ini", ".txt"})
      tktest::WriteFileBytes(dir + "/" + name + ending,
                             tktest::ReadFileBytes(tktest::DataPath(std::string("../../samples/") + name + ending)));
    const std::string out = dir + "/" + name + ".kno";
    std::ostringstream err;
    ASSERT_EQ(TkRun::Main({dir + "/" + name + ".ini", "-o", out, "--quiet", "--threads", "4"}, err), TkRun::kExitOk)
        << err.str();
    knCalcHandler handler(out.c_str(), nullptr);
    // The report's size comes from its own constants, so a change there is tested here without an
    // edit.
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
          // Hidden items are not drawn, so they count neither as cut labels nor as axis numbers.
          if (!item->isVisible()) continue;
          QString text;
          // The two text classes are unrelated in Qt, so at most one cast succeeds. Other items
          // leave the text empty, which passes the check below and is not a number.
          if (auto* t = dynamic_cast<QGraphicsTextItem*>(item)) text = t->toPlainText();
          if (auto* t = dynamic_cast<QGraphicsSimpleTextItem*>(item)) text = t->text();
          // Looks for three dots as well as the single ellipsis character.
          EXPECT_FALSE(text.contains(QStringLiteral("...")) || text.contains(QChar(0x2026)))
              << "cohort " << c << " at " << size.width << "x" << size.height << ": " << text.toStdString();
          bool number = false;
          // The flag becomes true when the whole text is a number: "1990" counts, "Last 5" does
          // not.
          text.toDouble(&number);
          numbers += number ? 1 : 0;
        }
        // The axes' numbers are there (at least two on each axis).
        EXPECT_GE(numbers, 4) << "cohort " << c << " at " << size.width << "x" << size.height;
      }
  }
}

}  // namespace
