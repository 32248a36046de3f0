// The program as a user meets it, in one process: the real shell, frames,
// hosts and dialogs (offscreen, questions through a scripted prompter) from
// the start page over the sample's session, its run and its output to the
// exports, the printed report and the saved files.
#include "ui/knShellApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QElapsedTimer>
#include <QProcess>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "forms/dlgPrintOptions.h"
#include "forms/knExportDialogModel.h"
#include "forms/knMainController.h"
#include "forms/knRegistry.h"
#include "forms/knStartupDialogs.h"
#include "support/TkTestSupport.h"
#include "support/knScreenshot.h"
#include "support/knScriptedPrompter.h"
#include "tools/OutputFileDump.h"
#include "ui/frmReportCohort.h"
#include "ui/frmSessionWidget.h"
#include "ui/frmProgress.h"
#include "ui/knExportDialog.h"
#include "ui/knOutputCommandBar.h"
#include "ui/knOutputHost.h"
#include "ui/knOutputWindow.h"
#include "ui/knSessionHost.h"
#include "ui/knStartFrame.h"

namespace {

namespace fs = std::filesystem;
using M = knExportDialogModel;

class QuietPresenter : public knStartupPresenter {
 public:
  void ShowSplash() override {}
  void ShowDefaultFontNotice(const std::string&, const std::string&) override {}
  void ShowTips() override {}
  void ShowWelcome() override {}
  bool ShowNewFeatures() override { return false; }
  void ShowUpdate(const knUpdateInfo&) override {}
};

// Polls the event loop until done() holds or a generous time passed.
bool WaitFor(const std::function<bool()>& done, int ms = 120000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  QApplication::processEvents();
  return done();
}

QToolButton* Tool(QWidget& frame, const QString& text) {
  for (QToolButton* b : frame.findChildren<QToolButton*>())
    if (b->text() == text && b->parentWidget()->objectName() != "titleBar") return b;
  return nullptr;
}

void Shot(QWidget& w, const std::string& name) {
  QApplication::processEvents();
  w.grab().save(tktest::ScreenshotPath("journey_" + name));
}

// The modal dialog of type T the next event loop shows, handed to act.
template <class T, class F>
void WhenShown(F act) {
  QTimer::singleShot(0, [act] {
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr) << "no " << T::staticMetaObject.className() << " shown";
    act(*dialog);
  });
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream cells(line);
  std::string cell;
  while (std::getline(cells, cell, '\t')) fields.push_back(cell);
  return fields;
}

// The lines of a tab-separated file after its header, split at tabs.
std::vector<std::vector<std::string>> Rows(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(tktest::ReadFileBytes(path));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) rows.push_back(SplitTabs(line));
  }
  return rows;
}

double Num(const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  EXPECT_TRUE(end != text.c_str() && *end == '\0') << "not a number: " << text;
  return v;
}

// tk-dump's lines of one section, split at tabs, without the section name.
std::vector<std::vector<std::string>> DumpRows(const std::string& dump, const std::string& section) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(dump);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(section + "\t", 0) == 0) rows.push_back(SplitTabs(line.substr(section.size() + 1)));
  return rows;
}

// The exports name a cohort by its by-variable values; tk-dump by its
// index, in the same order.
int CohortOf(std::map<std::string, int>& cohorts, const std::vector<std::string>& row) {
  return cohorts.emplace(row.at(0) + "\t" + row.at(1), static_cast<int>(cohorts.size())).first->second;
}

class knJourneyTest : public tktest::TempDir {
 protected:
  void SetUp() override {
    tktest::TempDir::SetUp();
    tmp_ = PathOf("tmp");
    fs::create_directories(tmp_);
    if (const char* t = std::getenv("TMPDIR")) savedTmp_ = t;
    setenv("TMPDIR", tmp_.c_str(), 1);
    setenv("TRENDKNOT_CONFIG_DIR", PathOf("config").c_str(), 1);
    knRegistry::SetFolders(KnString(PathOf("config").c_str()), KnString(PathOf("data").c_str()));
    const std::string samples = tktest::DataPath("../../samples");
    tktest::WriteFileBytes(PathOf("sample.txt"), tktest::ReadFileBytes(samples + "/sample.txt"));
    tktest::WriteFileBytes(PathOf("sample.ini"), tktest::ReadFileBytes(samples + "/sample.ini"));
  }
  void TearDown() override {
    knRegistry::SetFolders(KnString(""), KnString(""));
    unsetenv("TRENDKNOT_CONFIG_DIR");
    if (savedTmp_.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", savedTmp_.c_str(), 1);
    tktest::TempDir::TearDown();
  }
  knStartFrame* FrameOf(knMainController& main, knStartType kind) {
    for (const auto& r : main.GetOpenFilesVector())
      if (r.theStartForm->GetStartType() == kind) return dynamic_cast<knStartFrame*>(r.theStartForm);
    return nullptr;
  }
  void Unexpected() {
    for (const auto& a : prompter_.GetAsked()) ADD_FAILURE() << a.kind << " " << a.caption << ": " << a.text;
  }

  std::string tmp_, savedTmp_;
  tktest::knScriptedPrompter prompter_;
  QuietPresenter presenter_;
};

TEST_F(knJourneyTest, FromTheStartPageToThePrintedReportAndTheSavedFiles) {
  knShellApplication shell;
  shell.SetStartupPresenter(&presenter_);
  shell.SetPrompter(&prompter_);
  ASSERT_TRUE(shell.Start(knStartPlan::FromArguments({}), nullptr));
  knMainController& main = shell.GetController();
  knStartFrame* start = FrameOf(main, knStartType::StartPage);
  ASSERT_NE(start, nullptr);
  Shot(*start, "start_page");

  // Open the sample's dictionary from the start page.
  QToolButton* open = Tool(*start, "Open");
  ASSERT_NE(open, nullptr);
  prompter_.AnswerFiles(std::vector<std::string>{PathOf("sample.ini")});
  open->click();
  ASSERT_TRUE(WaitFor([&] { return FrameOf(main, knStartType::SessionFromFile) != nullptr; }, 20000));
  knStartFrame* sessionFrame = FrameOf(main, knStartType::SessionFromFile);
  auto* sessionHost = dynamic_cast<knSessionHost*>(sessionFrame->GetHost());
  ASSERT_NE(sessionHost, nullptr);
  auto* widget = sessionFrame->findChild<frmSessionWidget*>();
  ASSERT_NE(widget, nullptr);
  sessionFrame->resize(1300, 860);
  for (int page = 0; page < 3; ++page) {
    widget->ShowPage(page);
    EXPECT_EQ(widget->CurrentPage(), page);
    Shot(*sessionFrame, "session_page" + std::to_string(page));
  }
  widget->ShowPage(0);
  const size_t asked = prompter_.GetAsked().size();

  // Verify runs the data check; Execute Silent runs the session.
  QToolButton* verify = Tool(*sessionFrame, "Verify");
  ASSERT_NE(verify, nullptr);
  prompter_.AnswerMessage(knAnswer::No);  // execute now?
  verify->click();
  ASSERT_TRUE(WaitFor([&] { return sessionHost->GetRunState() != knRunState::Running; }));
  ASSERT_TRUE(WaitFor([&] { return sessionHost->GetRunWindows().empty(); }, 20000));
  ASSERT_EQ(prompter_.GetAsked().size(), asked + 1);
  EXPECT_EQ(prompter_.GetAsked().back().text, "Verify complete. Would you like to execute the session?");
  QToolButton* execute = Tool(*sessionFrame, "Execute Silent");
  ASSERT_NE(execute, nullptr);
  execute->click();
  // The run window closes itself when the run ends: no events before its picture.
  for (frmProgress* run : sessionHost->GetRunWindows())
    run->grab().save(tktest::ScreenshotPath("journey_progress"));
  ASSERT_TRUE(WaitFor([&] { return FrameOf(main, knStartType::OutputOfRun) != nullptr; }));
  EXPECT_EQ(prompter_.GetAsked().size(), asked + 1);
  knStartFrame* outputFrame = FrameOf(main, knStartType::OutputOfRun);
  auto* outputHost = dynamic_cast<knOutputHost*>(outputFrame->GetHost());
  ASSERT_NE(outputHost, nullptr);
  knOutputWindow* window = outputHost->GetWindow();
  ASSERT_NE(window, nullptr);
  auto* bar = outputFrame->findChild<knOutputCommandBar*>();
  ASSERT_NE(bar, nullptr);
  outputFrame->resize(1300, 860);
  outputFrame->show();

  // Each tab, then another model of the first cohort checked.
  for (int tab = 0; tab < window->GetTabs()->count(); ++tab) {
    window->GetTabs()->setCurrentIndex(tab);
    Shot(*outputFrame, "output_tab" + std::to_string(tab));
  }
  window->GetTabs()->setCurrentIndex(knOutputWindow::kGraph);
  QTreeWidgetItem* other = nullptr;
  for (QTreeWidgetItemIterator it(window->GetTreeWidget()); *it != nullptr && other == nullptr; ++it)
    if (((*it)->flags() & Qt::ItemIsUserCheckable) && (*it)->checkState(0) == Qt::Unchecked) other = *it;
  ASSERT_NE(other, nullptr);
  other->setCheckState(0, Qt::Checked);
  QApplication::processEvents();
  EXPECT_EQ(window->GetTree().FirstChecked(), other->data(0, Qt::UserRole).toInt());
  Shot(*outputFrame, "output_other_model");

  // Save the output, then export every text file beside it.
  const std::string output = PathOf("Journey.kno");
  prompter_.AnswerFile(output);
  bar->GetButton("Save")->click();
  EXPECT_FALSE(outputHost->NeedsToSave());
  ASSERT_TRUE(fs::exists(output));
  WhenShown<knExportDialog>([this](knExportDialog& dialog) {
    Shot(dialog, "export_dialog");
    for (int box = 0; box < M::BOX_COUNT; ++box)
      if (box != M::BOX_GRAPH && dialog.GetBox(box)->isEnabled() && !dialog.GetBox(box)->isChecked())
        dialog.GetBox(box)->click();
    dialog.GetOk()->click();
  });
  prompter_.AnswerMessage(knAnswer::Ok);
  bar->GetButton("Export")->click();
  ASSERT_FALSE(prompter_.GetAsked().empty());
  EXPECT_EQ(prompter_.GetAsked().back().text, "All export files have been created.");

  // Print the report to PDF through the report window.
  WhenShown<dlgPrintOptionsWidget>([](dlgPrintOptionsWidget& dialog) {
    dialog.SectionBox(dlgPrintOptions::SEC_SESSION)->setChecked(true);
    dialog.PrintClicked();
  });
  bar->GetButton("Print")->click();
  auto* report = window->findChild<frmReportCohort*>();
  ASSERT_NE(report, nullptr);
  Shot(*report, "report_window");
  const std::string pdf = PathOf("Journey report.pdf");
  prompter_.AnswerFile(pdf);
  ASSERT_TRUE(report->SaveAsPdf());
  delete report;

  // Save the session under a session file name.
  const std::string session = PathOf("Journey.kns");
  prompter_.AnswerFile(session);
  QToolButton* save = Tool(*sessionFrame, "Save");
  ASSERT_NE(save, nullptr);
  save->click();
  EXPECT_TRUE(fs::exists(session));

  // Close every frame: everything is saved, so nothing is asked.
  const size_t beforeClose = prompter_.GetAsked().size();
  const auto frames = main.GetOpenFilesVector();
  for (auto it = frames.rbegin(); it != frames.rend(); ++it) it->theStartForm->Close();
  EXPECT_TRUE(WaitFor([&] { return main.GetOpenFilesVector().empty(); }, 20000));
  EXPECT_EQ(prompter_.GetAsked().size(), beforeClose);
  // The quit the last close posted.
  QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
  QApplication::exec();

  // The files.
  std::vector<std::string> exports;
  for (const auto& e : fs::directory_iterator(dir_)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("Journey.Export.", 0) == 0) exports.push_back(name);
  }
  EXPECT_GE(exports.size(), 5u);
  const std::string data = PathOf("Journey.Export.Data.txt");
  ASSERT_TRUE(fs::exists(data));
  std::ostringstream dumped;
  OutputFileDump::Write(output.c_str(), dumped);
  const std::string dump = dumped.str();

  // Data (the dialog's choice, the final selected models): each cohort's
  // selected model, its trendknots, and modelled values that rise from year to year by the model's APC (log
  // model; values rounded to 2 decimals).
  std::map<std::pair<int, int>, int> best;  // (cohort, 0) -> the selected k
  std::map<std::pair<int, int>, int> models;  // the selected (cohort, k)
  for (const auto& m : DumpRows(dump, "model"))
    if (m[3] == "1") {
      best[{std::stoi(m[0]), 0}] = std::stoi(m[2]);
      models[{std::stoi(m[0]), std::stoi(m[2])}] = 1;
    }
  // (cohort, k) -> APCs of the segments with their first and last years.
  std::map<std::pair<int, int>, std::vector<std::array<double, 7>>> apcs;
  for (const auto& a : DumpRows(dump, "apc"))
    apcs[{std::stoi(a[0]), std::stoi(a[1])}].push_back(
        {Num(a[3]), Num(a[4]), Num(a[5]), Num(a[6]), Num(a[7]), Num(a[8]), Num(a[2])});
  std::map<std::string, int> cohorts;
  std::map<std::pair<int, int>, int> seen;
  const auto data_rows = Rows(data);
  ASSERT_GT(data_rows.size(), 100u);
  int checked = 0;
  for (size_t i = 0; i < data_rows.size(); ++i) {
    const auto& r = data_rows[i];
    ASSERT_EQ(r.size(), 9u);
    const int c = CohortOf(cohorts, r);
    const int k = static_cast<int>(Num(r[7]));
    seen[{c, k}] = 1;
    EXPECT_EQ(static_cast<int>(Num(r[8])), (best[{c, 0}])) << "cohort " << c;
    if (i + 1 == data_rows.size() || data_rows[i + 1][0] != r[0] || data_rows[i + 1][1] != r[1] ||
        data_rows[i + 1][7] != r[7])
      continue;
    const double year = Num(r[2]);
    for (const auto& seg : apcs[{c, k}])
      if (seg[0] <= year && year + 1 <= seg[1]) {
        const double rise = 100.0 * (Num(data_rows[i + 1][4]) / Num(r[4]) - 1.0);
        EXPECT_NEAR(rise, seg[2], 0.05) << "cohort " << c << " k " << k << " year " << year;
        ++checked;
      }
  }
  EXPECT_EQ(seen, models);
  EXPECT_GT(checked, 150);

  // APC: the selected models' segments, rounded as shown (1 decimal, p-value 3).
  const auto apc_rows = Rows(PathOf("Journey.Export.APC.txt"));
  cohorts.clear();
  size_t n = 0;
  for (const auto& r : apc_rows) {
    ASSERT_GE(r.size(), 12u);
    const int c = CohortOf(cohorts, r);
    const auto& segs = apcs[{c, static_cast<int>(Num(r[2]))}];
    const size_t s = static_cast<size_t>(Num(r[3]));
    ASSERT_LT(s, segs.size());
    EXPECT_EQ(Num(r[4]), segs[s][0]);
    EXPECT_EQ(Num(r[5]), segs[s][1]);
    for (int v = 0; v < 3; ++v) EXPECT_NEAR(Num(r[6 + v]), segs[s][2 + v], 0.05 + 1e-9) << "cohort " << c;
    EXPECT_NEAR(Num(r[11]), segs[s][5], 0.0005 + 1e-9) << "cohort " << c;
    ++n;
  }
  size_t segments = 0;
  for (const auto& m : models) segments += apcs[m.first].size();
  EXPECT_EQ(n, segments);

  ASSERT_TRUE(fs::exists(pdf));
  QProcess text;
  text.start("pdftotext", {QString::fromStdString(pdf), "-"});
  ASSERT_TRUE(text.waitForFinished(60000));
  const QByteArray pages = text.readAllStandardOutput();
  EXPECT_TRUE(pages.contains("Session Parameters"));
  EXPECT_TRUE(pages.contains("Journey.kno")) << pages.left(300).toStdString();

  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(tmp_)) left.push_back(e.path().string());
  EXPECT_TRUE(left.empty()) << left.front();

  // The settings file holds the recent files, most recent first.
  const std::string settings = tktest::ReadFileBytes(PathOf("config") + "/" + knRegistry::kFileName);
  EXPECT_NE(settings.find("[MRU List]"), std::string::npos);
  EXPECT_NE(settings.find("MRU File 1=" + session), std::string::npos) << settings.substr(settings.find("[MRU"));
  knRegistry registry;
  std::vector<std::string> recent;
  for (int i = 0; i < registry.GetNumMRUs(); ++i) {
    KnString stored;
    registry.GetMRUFile(i, stored);
    recent.push_back(stored.GetCString());
  }
  EXPECT_NE(std::find(recent.begin(), recent.end(), PathOf("sample.ini")), recent.end());
  EXPECT_NE(std::find(recent.begin(), recent.end(), output), recent.end());
  EXPECT_NE(std::find(recent.begin(), recent.end(), session), recent.end());
}

}  // namespace
