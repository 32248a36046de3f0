// The program as a user meets it, in one process: the real shell, frames,
// hosts and dialogs (offscreen, questions through a scripted prompter) from
// the start page over a session, its run and its output to the exports, the
// saved graphs, the printed report and the saved files. Three journeys: the
// bundled sample, a pairwise comparison and a jump model (the data of the
// last two are written by samples/make_journey_data.py).
#include "ui/knShellApplication.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "display/knOutputDisplayManager.h"
#include "results/knTableIntervalEngine.h"
#include "session/GraphDisplayOptions.h"
#include "session/OutputDisplayOptions.h"
#include "ui/knDisplayOptionsDialog.h"
#include "forms/dlgPrintOptions.h"
#include "forms/knExportDialogModel.h"
#include "forms/knMainController.h"
#include "forms/knRegistry.h"
#include "forms/knStartupDialogs.h"
#include "core/KnException.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"
#include "support/DamagedOutput.h"
#include "support/IndependentAAPC.h"
#include "support/TkTestSupport.h"
#include "support/knEventLoop.h"
#include "support/knJourneySupport.h"
#include "support/knScreenshot.h"
#include "support/knScriptedPrompter.h"
#include "support/knShellFrames.h"
#include "ui/frmProgress.h"
#include "ui/frmReportCohort.h"
#include "ui/frmSessionWidget.h"
#include "ui/knAAPCDefinitionsDialog.h"
#include "ui/knExportDialog.h"
#include "ui/knOutputCommandBar.h"
#include "ui/knOutputGraphView.h"
#include "ui/knOutputHost.h"
#include "ui/knOutputWindow.h"
#include "ui/knSessionHost.h"
#include "ui/knStartFrame.h"

namespace {

namespace fs = std::filesystem;
using M = knExportDialogModel;
using D = knOutputDisplayManager;
using tktest::Dump;
using tktest::DumpRows;
using tktest::Export;
using tktest::Grid;
using tktest::Num;
using tktest::RibbonTool;
using tktest::SegmentsOf;
using tktest::SelectedOf;
using tktest::WaitFor;
using tktest::Segments;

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

// The shown cells of a result grid, row by row.
Grid Cells(knOutputWindow& window, int id) {
  Grid cells;
  QTableWidget* table = window.GetGrid(id);
  if (table == nullptr || table->isHidden()) return cells;
  for (int r = 0; r < table->rowCount(); ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < table->columnCount(); ++c) {
      const QTableWidgetItem* item = table->item(r, c);
      row.push_back(item == nullptr ? std::string() : item->text().trimmed().toStdString());
    }
    cells.push_back(std::move(row));
  }
  return cells;
}

// A shown number without its significance mark.
double Shown(std::string text) {
  if (!text.empty() && text.back() == '*') text.pop_back();
  return Num(text);
}

// The AAPC grid's row of a range, or an empty row.
std::vector<std::string> AAPCRow(knOutputWindow& window, int from, int to) {
  for (const auto& r : Cells(window, D::dgvTrdAAPCGrid))
    if (r.size() >= 7 && r[2] == std::to_string(from) && r[3] == std::to_string(to)) return r;
  return {};
}

// A saved graph: a picture of some size with more than a few colours.
void ExpectGraphPicture(const std::string& path) {
  SCOPED_TRACE(path);
  ASSERT_TRUE(fs::exists(path));
  QImage image(QString::fromStdString(path));
  ASSERT_FALSE(image.isNull());
  EXPECT_GE(image.width(), 300);
  EXPECT_GE(image.height(), 200);
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
  EXPECT_GE(colours.size(), 4);
}

// A session frame and the output frame of its run.
struct Journey {
  std::string name;
  knStartFrame* sessionFrame = nullptr;
  knSessionHost* sessionHost = nullptr;
  frmSessionWidget* widget = nullptr;
  knStartFrame* outputFrame = nullptr;
  knOutputHost* outputHost = nullptr;
  knOutputWindow* window = nullptr;
  knOutputCommandBar* bar = nullptr;
};

class knJourneyTest : public tktest::JourneyFolder {
 protected:
  void TearDown() override {
    shell_.reset();
    tktest::JourneyFolder::TearDown();
  }
  knStartFrame* FrameOf(knStartType kind) { return tktest::FrameOf(*main_, kind); }

  // The shell on its start page.
  void StartShell() {
    shell_ = std::make_unique<knShellApplication>();
    shell_->SetStartupPresenter(&presenter_);
    shell_->SetPrompter(&prompter_);
    ASSERT_TRUE(shell_->Start(knStartPlan::FromArguments({}), nullptr));
    main_ = &shell_->GetController();
    knStartFrame* start = FrameOf(knStartType::StartPage);
    ASSERT_NE(start, nullptr);
    Shot(*start, "start_page");
  }

  // Open on the start page, the file chosen; the session window's pages.
  void OpenSession(Journey& j, const std::string& file) {
    knStartFrame* start = FrameOf(knStartType::StartPage);
    ASSERT_NE(start, nullptr);
    QToolButton* open = RibbonTool(*start, "Open");
    ASSERT_NE(open, nullptr);
    prompter_.AnswerFiles(std::vector<std::string>{file});
    open->click();
    ASSERT_TRUE(WaitFor([&] { return FrameOf(knStartType::SessionFromFile) != nullptr; }, 20000));
    j.sessionFrame = FrameOf(knStartType::SessionFromFile);
    j.sessionHost = dynamic_cast<knSessionHost*>(j.sessionFrame->GetHost());
    ASSERT_NE(j.sessionHost, nullptr);
    j.widget = j.sessionFrame->findChild<frmSessionWidget*>();
    ASSERT_NE(j.widget, nullptr);
    j.sessionFrame->resize(1300, 860);
    for (int page = 0; page < 3; ++page) {
      j.widget->ShowPage(page);
      EXPECT_EQ(j.widget->CurrentPage(), page);
      Shot(*j.sessionFrame, j.name + "_session_page" + std::to_string(page));
    }
    j.widget->ShowPage(0);
  }

  // A choice of the session window, clicked where the user finds it.
  void ClickSessionChoice(Journey& j, int page, const QString& text) {
    j.widget->ShowPage(page);
    QAbstractButton* choice = nullptr;
    for (QAbstractButton* b : j.sessionFrame->findChildren<QAbstractButton*>())
      if (b->text() == text && b->isVisible()) choice = b;
    ASSERT_NE(choice, nullptr) << text.toStdString();
    choice->click();
    EXPECT_TRUE(choice->isChecked());
    j.widget->ShowPage(0);
  }

  // Verify (answered No), then Execute Silent; the output frame.
  void VerifyAndExecute(Journey& j) {
    const size_t asked = prompter_.GetAsked().size();
    QToolButton* verify = RibbonTool(*j.sessionFrame, "Verify");
    ASSERT_NE(verify, nullptr);
    prompter_.AnswerMessage(knAnswer::No);  // execute now?
    verify->click();
    ASSERT_TRUE(WaitFor([&] { return j.sessionHost->GetRunState() != knRunState::Running; }));
    ASSERT_TRUE(WaitFor([&] { return j.sessionHost->GetRunWindows().empty(); }, 20000));
    ASSERT_EQ(prompter_.GetAsked().size(), asked + 1) << prompter_.GetAsked().back().text;
    EXPECT_EQ(prompter_.GetAsked().back().text, "Verify complete. Would you like to execute the session?");
    QToolButton* execute = RibbonTool(*j.sessionFrame, "Execute Silent");
    ASSERT_NE(execute, nullptr);
    execute->click();
    // The run window closes itself when the run ends: no events before its picture.
    for (frmProgress* run : j.sessionHost->GetRunWindows())
      run->grab().save(tktest::ScreenshotPath("journey_" + j.name + "_progress"));
    ASSERT_TRUE(WaitFor([&] { return FrameOf(knStartType::OutputOfRun) != nullptr; }));
    EXPECT_EQ(prompter_.GetAsked().size(), asked + 1);
    TakeOutputFrame(j, knStartType::OutputOfRun);
  }

  // The output frame of that kind, its host, window and command bar, shown.
  void TakeOutputFrame(Journey& j, knStartType kind) {
    j.outputFrame = FrameOf(kind);
    ASSERT_NE(j.outputFrame, nullptr);
    j.outputHost = dynamic_cast<knOutputHost*>(j.outputFrame->GetHost());
    ASSERT_NE(j.outputHost, nullptr);
    j.window = j.outputHost->GetWindow();
    ASSERT_NE(j.window, nullptr);
    j.bar = j.outputFrame->findChild<knOutputCommandBar*>();
    ASSERT_NE(j.bar, nullptr);
    j.outputFrame->resize(1300, 860);
    j.outputFrame->show();
  }

  void VisitTabs(Journey& j, int expected) {
    ASSERT_EQ(j.window->GetTabs()->count(), expected);
    for (int tab = 0; tab < j.window->GetTabs()->count(); ++tab) {
      j.window->GetTabs()->setCurrentIndex(tab);
      Shot(*j.outputFrame, j.name + "_output_tab" + std::to_string(tab));
    }
  }

  // Save; the first save of a run's output asks for its name.
  void SaveOutput(Journey& j, const std::string& output) {
    if (!fs::exists(output)) prompter_.AnswerFile(output);
    j.bar->GetButton("Save")->click();
    EXPECT_FALSE(j.outputHost->NeedsToSave());
    ASSERT_TRUE(fs::exists(output));
  }

  // "Specify AAPC Ranges...": one custom range typed in, then OK; the
  // Trends tab in view afterwards.
  void RedefineAAPCRange(Journey& j, const std::string& from, const std::string& to) {
    QAction* specify = j.bar->GetAction("&Specify AAPC Ranges...");
    ASSERT_NE(specify, nullptr);
    EXPECT_EQ(specify->text().toStdString(), "Specify AAPC Ranges...");
    WhenShown<knAAPCDefinitionsDialog>([&j, from, to](knAAPCDefinitionsDialog& dialog) {
      const auto& c = dialog.GetControls();
      EXPECT_TRUE(c.fullRange->isEnabled());
      auto* start = dialog.findChild<QLineEdit*>("txtCRStart1");
      auto* end = dialog.findChild<QLineEdit*>("txtCREnd1");
      ASSERT_TRUE(start != nullptr && end != nullptr);
      if (!start->isVisibleTo(&dialog)) c.add->click();
      ASSERT_TRUE(start->isVisibleTo(&dialog));
      start->clear();
      end->clear();
      QTest::keyClicks(start, QString::fromStdString(from));
      QTest::keyClicks(end, QString::fromStdString(to));
      Shot(dialog, j.name + "_aapc_ranges");
      c.ok->click();
      if (dialog.isVisible()) {
        ADD_FAILURE() << "the ranges were refused";
        dialog.reject();
      }
    });
    specify->trigger();
    EXPECT_TRUE(j.outputHost->NeedsToSave());
    j.window->GetTabs()->setCurrentIndex(knOutputWindow::kTrends);
    QApplication::processEvents();
    Shot(*j.outputFrame, j.name + "_trends_new_range");
  }

  // Every text file and the final selected models' graphs (PNG) through the
  // export dialog and its job.
  void ExportEverything(Journey& j) {
    WhenShown<knExportDialog>([this, &j](knExportDialog& dialog) {
      for (int box = 0; box < M::BOX_COUNT; ++box)
        if (dialog.GetBox(box)->isEnabled() && !dialog.GetBox(box)->isChecked()) dialog.GetBox(box)->click();
      ASSERT_TRUE(dialog.GetBox(M::BOX_GRAPH)->isChecked());
      dialog.GetGraphChoice(1)->click();  // "Final Selected Model Only"
      dialog.GetGraphExtension()->setCurrentText(".png");
      Shot(dialog, j.name + "_export_dialog");
      dialog.GetOk()->click();
    });
    prompter_.AnswerMessage(knAnswer::Ok);
    j.bar->GetButton("Export")->click();
    ASSERT_FALSE(prompter_.GetAsked().empty());
    EXPECT_EQ(prompter_.GetAsked().back().text, "All export files have been created.");
  }

  // The graph in view saved from the Graph tab ("Export Graph...").
  void SaveShownGraph(Journey& j, const std::string& png) {
    j.window->GetTabs()->setCurrentIndex(knOutputWindow::kGraph);
    knOutputGraphView* view = j.window->GetGraphView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return view->HasGraph(); }, 20000));
    prompter_.AnswerFile(png);
    EXPECT_TRUE(view->ExportGraph());
    ExpectGraphPicture(png);
  }

  // Print with the given sections (none: all of them) to PDF through the
  // report window; the PDF's text.
  std::string PrintReport(Journey& j, const std::vector<int>& sections, const std::string& pdf) {
    WhenShown<dlgPrintOptionsWidget>([sections](dlgPrintOptionsWidget& dialog) {
      for (int s : sections) {
        EXPECT_TRUE(dialog.SectionBox(s)->isEnabled()) << s;
        dialog.SectionBox(s)->setChecked(true);
      }
      // None named: every section the output has.
      if (sections.empty())
        for (int s = 0; s < dlgPrintOptions::SEC_COUNT; ++s)
          if (dialog.SectionBox(s)->isEnabled()) dialog.SectionBox(s)->setChecked(true);
      dialog.PrintClicked();
    });
    j.bar->GetButton("Print")->click();
    auto* report = j.window->findChild<frmReportCohort*>();
    EXPECT_NE(report, nullptr);
    if (report == nullptr) return {};
    Shot(*report, j.name + "_report_window");
    prompter_.AnswerFile(pdf);
    EXPECT_TRUE(report->SaveAsPdf());
    delete report;
    EXPECT_TRUE(fs::exists(pdf));
    QProcess text;
    text.start("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
    EXPECT_TRUE(text.waitForFinished(60000));
    return text.readAllStandardOutput().toStdString();
  }

  void SaveSession(Journey& j, const std::string& session) {
    prompter_.AnswerFile(session);
    QToolButton* save = RibbonTool(*j.sessionFrame, "Save");
    ASSERT_NE(save, nullptr);
    save->click();
    EXPECT_TRUE(fs::exists(session));
  }

  // Close every frame: everything is saved, so nothing is asked.
  void CloseEverything() {
    const size_t beforeClose = prompter_.GetAsked().size();
    const auto frames = main_->GetOpenFilesVector();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) it->theStartForm->Close();
    EXPECT_TRUE(WaitFor([&] { return main_->GetOpenFilesVector().empty(); }, 20000));
    EXPECT_EQ(prompter_.GetAsked().size(), beforeClose);
    // The quit the last close posted.
    QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
    QApplication::exec();
  }

  // The whole journey of a session file up to the output window, its tabs
  // and the saved output.
  void RunToSavedOutput(Journey& j, const std::string& input, int tabs, const std::string& output,
                        const std::function<void(Journey&)>& beforeRun = {}) {
    StartShell();
    OpenSession(j, input);
    if (beforeRun) beforeRun(j);
    VerifyAndExecute(j);
    VisitTabs(j, tabs);
    SaveOutput(j, output);
  }

  // The files written under base by the export: every text file named.
  std::vector<std::string> ExportsOf(const std::string& base) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (name.rfind(base + ".Export.", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  void ExpectRecentFiles(const std::vector<std::string>& files) {
    knRegistry registry;
    std::vector<std::string> recent;
    for (int i = 0; i < registry.GetNumMRUs(); ++i) {
      KnString stored;
      registry.GetMRUFile(i, stored);
      recent.push_back(stored.GetCString());
    }
    for (const std::string& f : files) EXPECT_NE(std::find(recent.begin(), recent.end(), f), recent.end()) << f;
  }

  void Unexpected() {
    for (const auto& a : prompter_.GetAsked()) ADD_FAILURE() << a.kind << " " << a.caption << ": " << a.text;
  }

  // Every message asked (file questions are the script's) is a failure.
  void UnexpectedMessages() {
    for (const auto& a : prompter_.GetAsked())
      if (a.kind == "message") ADD_FAILURE() << a.caption << ": " << a.text;
  }

  // The output of ini written by the real program's batch (trendknot -fes),
  // another process: this one computes nothing.
  std::string BatchOutput(const std::string& ini, const std::string& name) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TRENDKNOT_CONFIG_DIR", QString::fromStdString(PathOf("batch-config")));
    env.insert("TRENDKNOT_DATA_DIR", QString::fromStdString(PathOf("data")));
    env.insert("TRENDKNOT_INSTANCE_NAME", QString::fromStdString("journey-batch-" + std::to_string(::getpid())));
    env.insert("TMPDIR", QString::fromStdString(tmp_));
    QProcess batch;
    batch.setProcessEnvironment(env);
    batch.start(TK_TRENDKNOT_BINARY, {"-fes", QString::fromStdString(PathOf(ini))});
    EXPECT_TRUE(batch.waitForFinished(300000));
    EXPECT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
    const std::string written = PathOf(fs::path(ini).stem().string() + ".kno");
    EXPECT_TRUE(fs::exists(written)) << written;
    // Under a name of its own: the exports of the batch stay apart.
    const std::string output = PathOf(name + ".kno");
    fs::rename(written, output);
    return output;
  }

  // The program started as a user starts it with an output: a fresh
  // process (no interval engine registered yet), the file on the command
  // line; the output frame and its window.
  void StartWithOutput(Journey& j, const std::string& output) {
    knSetTableIntervalEngine(nullptr);  // as in a process that never ran a session
    shell_ = std::make_unique<knShellApplication>();
    shell_->SetStartupPresenter(&presenter_);
    shell_->SetPrompter(&prompter_);
    ASSERT_TRUE(shell_->Start(knStartPlan::FromArguments({output}), nullptr));
    main_ = &shell_->GetController();
    TakeOutputFrame(j, knStartType::OutputFromFile);
  }

  // Every tab of an output opened in a fresh program, another model
  // checked, every export and the whole report: no message but the
  // export's.
  void FreshOutputJourney(const std::string& stem, const std::string& name, int tabs, bool aapcShown) {
    CopySamples({stem + ".txt", stem + ".ini"});
    const std::string output = BatchOutput(stem + ".ini", name);
    if (HasFailure()) return;
    Journey j{"fresh_" + stem};
    StartWithOutput(j, output);
    if (HasFatalFailure()) return;
    VisitTabs(j, tabs);
    j.window->GetTabs()->setCurrentIndex(knOutputWindow::kTrends);
    EXPECT_FALSE(Cells(*j.window, D::dgvTrdAPCGrid).empty());
    // The AAPC table (a jump model's sub-models have none).
    const auto aapcRows = [&j] {
      QTableWidget* aapc = j.window->GetGrid(D::dgvTrdAAPCGrid);
      return aapc != nullptr && aapc->isVisible() ? aapc->rowCount() : 0;
    };
    if (aapcShown) {
      EXPECT_GT(aapcRows(), 0) << "no AAPC table";
    }
    // Another model checked: the Trends tab is drawn again for it.
    QTreeWidgetItem* other = nullptr;
    for (QTreeWidgetItemIterator it(j.window->GetTreeWidget()); *it != nullptr && other == nullptr; ++it)
      if (((*it)->flags() & Qt::ItemIsUserCheckable) && (*it)->checkState(0) == Qt::Unchecked) other = *it;
    ASSERT_NE(other, nullptr);
    other->setCheckState(0, Qt::Checked);
    QApplication::processEvents();
    if (aapcShown) {
      EXPECT_GT(aapcRows(), 0) << "no AAPC table";
    }
    Shot(*j.outputFrame, j.name + "_fresh_trends");
    ExportEverything(j);
    EXPECT_TRUE(fs::exists(PathOf(fs::path(output).stem().string() + ".Export.AAPC.txt")));
    prompter_.TakeAsked();  // the export's "All export files have been created."
    const std::string pages = PrintReport(j, {}, PathOf(j.name + " fresh report.pdf"));
    EXPECT_NE(pages.find("AAPC"), std::string::npos) << pages.substr(0, 600);
    UnexpectedMessages();
    CloseEverything();
  }

  tktest::knScriptedPrompter prompter_;
  tktest::QuietPresenter presenter_;
  std::unique_ptr<knShellApplication> shell_;
  knMainController* main_ = nullptr;
};

// The exports name a cohort by its by-variable values; tk-dump by its
// record, in the same order.
int CohortOf(std::map<std::string, int>& cohorts, const std::string& key) {
  return cohorts.emplace(key, static_cast<int>(cohorts.size())).first->second;
}

// The APC export against tk-dump: each written model's segments, rounded as
// shown (1 decimal, p-value 3); every selected model of the cohorts is
// written. byVars: the names of the columns that name a cohort.
void ExpectAPCExportAgrees(const std::string& path, const std::string& dump, const std::vector<std::string>& byVars,
                           size_t cohortRecords) {
  const Segments apcs = SegmentsOf(dump);
  const std::map<int, int> best = SelectedOf(dump);
  std::map<std::string, int> cohorts;
  std::map<int, int> written;  // cohort -> segments of its selected model written
  const Export apc(path);
  ASSERT_FALSE(apc.rows.empty());
  for (const auto& r : apc.rows) {
    std::string key;
    for (const std::string& b : byVars) key += r[b] + "\t";
    if (r.twice) continue;  // a comparison's rows
    const int c = CohortOf(cohorts, key);
    const int k = static_cast<int>(Num(r["Model"]));
    const auto it = apcs.find({c, k});
    ASSERT_NE(it, apcs.end()) << "cohort " << c << " k " << k;
    const size_t s = static_cast<size_t>(Num(r["Segment"]));
    ASSERT_LT(s, it->second.size());
    const auto& seg = it->second[s];
    EXPECT_EQ(Num(r["Segment Start"]), seg[0]);
    EXPECT_EQ(Num(r["Segment End"]), seg[1]);
    EXPECT_NEAR(Num(r["APC"]), seg[2], 0.05 + 1e-9) << "cohort " << c;
    EXPECT_NEAR(Num(r["APC 95% LCL"]), seg[3], 0.05 + 1e-9) << "cohort " << c;
    EXPECT_NEAR(Num(r["APC 95% UCL"]), seg[4], 0.05 + 1e-9) << "cohort " << c;
    EXPECT_NEAR(Num(r["P-Value"]), seg[5], 0.0005 + 1e-9) << "cohort " << c;
    if (best.at(c) == k) ++written[c];
  }
  EXPECT_EQ(cohorts.size(), cohortRecords);
  for (const auto& [c, k] : best)
    if (static_cast<size_t>(c) < cohortRecords) {
      EXPECT_EQ(written[c], static_cast<int>(apcs.at({c, k}).size())) << c;
    }
}

// The data export against tk-dump: each cohort's final selected model, and
// modelled values that rise from year to year by the model's APC (log
// model; values rounded to 2 decimals). Rows of comparisons are left out.
void ExpectDataExportAgrees(const std::string& path, const std::string& dump, const std::vector<std::string>& byVars,
                            const std::string& year, int expectedChecks) {
  const Segments apcs = SegmentsOf(dump);
  const std::map<int, int> best = SelectedOf(dump);
  const Export data(path);
  ASSERT_GT(data.rows.size(), 40u);
  std::map<std::string, int> cohorts;
  std::map<std::pair<int, int>, int> seen;
  int checked = 0;
  std::vector<const Export::Row*> rows;
  for (const auto& r : data.rows)
    if (!r.at.count("Comparison") || r["Comparison"] == "0") rows.push_back(&r);
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& r = *rows[i];
    std::string key;
    for (const std::string& b : byVars) key += r[b] + "\t";
    const int c = CohortOf(cohorts, key);
    const int k = static_cast<int>(Num(r["Trendknots"]));
    seen[{c, k}] = 1;
    EXPECT_EQ(static_cast<int>(Num(r["Final Selected Model"])), best.at(c)) << "cohort " << c;
    if (i + 1 == rows.size()) continue;
    const auto& next = *rows[i + 1];
    std::string nextKey;
    for (const std::string& b : byVars) nextKey += next[b] + "\t";
    if (nextKey != key || next["Trendknots"] != r["Trendknots"]) continue;
    const double x = Num(r[year]);
    for (const auto& seg : apcs.at({c, k}))
      if (seg[0] <= x && x + 1 <= seg[1]) {
        const double rise = 100.0 * (Num(next["Model"]) / Num(r["Model"]) - 1.0);
        EXPECT_NEAR(rise, seg[2], 0.05) << "cohort " << c << " k " << k << " x " << x;
        ++checked;
      }
  }
  std::map<std::pair<int, int>, int> selected;
  for (const auto& [c, k] : best)
    if (static_cast<size_t>(c) < cohorts.size()) selected[{c, k}] = 1;
  EXPECT_EQ(seen, selected);
  EXPECT_GT(checked, expectedChecks);
}

// The AAPC of the grid's new range agrees with tk-dump of the saved output
// and with the AAPC computed here from the model's slopes.
void ExpectNewRangeAAPC(knOutputWindow& window, const std::string& output, int record, int from, int to) {
  const std::vector<std::string> row = AAPCRow(window, from, to);
  ASSERT_FALSE(row.empty()) << "no AAPC row for " << from << "-" << to;
  const int k = SelectedOf(Dump(output)).at(record);
  bool dumped = false;
  for (const auto& a : DumpRows(Dump(output), "aapc"))
    if (std::stoi(a[0]) == record && std::stoi(a[1]) == k && Num(a[2]) == from && Num(a[3]) == to) {
      dumped = true;
      EXPECT_NEAR(Shown(row[4]), Num(a[4]), 0.05 + 1e-9);
      EXPECT_NEAR(Num(row[5]), Num(a[5]), 0.05 + 1e-9);
      EXPECT_NEAR(Num(row[6]), Num(a[6]), 0.05 + 1e-9);
    }
  EXPECT_TRUE(dumped) << "tk-dump has no AAPC over " << from << "-" << to;
  knCalcHandler handler(output.c_str(), nullptr);
  const knCalcData& data = handler.GetCalcData(record);
  const knTable& model = data.GetModel(data.GetBestFitModelIndex());
  const double alpha = handler.GetSession()->GetDouble(knSession::NV_AAPC_SIG_LEVEL);
  const tktest::ReferenceAAPC want = tktest::IndependentAAPC(model, from, to, alpha);
  EXPECT_NEAR(Shown(row[4]), want.aapc, 0.05 + 1e-9);
  EXPECT_NEAR(Num(row[5]), want.lower, 0.05 + 1e-9);
  EXPECT_NEAR(Num(row[6]), want.upper, 0.05 + 1e-9);
}

TEST_F(knJourneyTest, FromTheStartPageToThePrintedReportAndTheSavedFiles) {
  CopySamples({"sample.txt", "sample.ini"});
  Journey j{"sample"};
  const std::string output = PathOf("Journey.kno");
  // Ranges are redefined from the output of a run with parametric intervals.
  RunToSavedOutput(j, PathOf("sample.ini"), 5, output,
                   [this](Journey& s) { ClickSessionChoice(s, 1, "Parametric Method"); });
  if (HasFatalFailure()) return;

  // Another model of the first cohort checked.
  j.window->GetTabs()->setCurrentIndex(knOutputWindow::kGraph);
  QTreeWidgetItem* other = nullptr;
  for (QTreeWidgetItemIterator it(j.window->GetTreeWidget()); *it != nullptr && other == nullptr; ++it)
    if (((*it)->flags() & Qt::ItemIsUserCheckable) && (*it)->checkState(0) == Qt::Unchecked) other = *it;
  ASSERT_NE(other, nullptr);
  other->setCheckState(0, Qt::Checked);
  QApplication::processEvents();
  EXPECT_EQ(j.window->GetTree().FirstChecked(), other->data(0, Qt::UserRole).toInt());
  Shot(*j.outputFrame, "sample_output_other_model");

  // A new AAPC range across a trendknot of Male \ South's final selected
  // model (joins near 2000 and 2012); the saved output holds it.
  j.window->SelectCohort(2);
  RedefineAAPCRange(j, "2004", "2016");
  SaveOutput(j, output);
  ExpectNewRangeAAPC(*j.window, output, 2, 2004, 2016);

  SaveShownGraph(j, PathOf("Journey graph.png"));
  ExportEverything(j);
  const std::string pages = PrintReport(j, {dlgPrintOptions::SEC_SESSION}, PathOf("Journey report.pdf"));
  const std::string session = PathOf("Journey.kns");
  SaveSession(j, session);
  CloseEverything();

  // The files.
  const std::vector<std::string> exports = ExportsOf("Journey");
  EXPECT_GE(exports.size(), 5u);
  const std::string dump = Dump(output);
  ExpectDataExportAgrees(PathOf("Journey.Export.Data.txt"), dump, {"Sex", "Region"}, "Year", 150);
  ExpectAPCExportAgrees(PathOf("Journey.Export.APC.txt"), dump, {"Sex", "Region"}, 6);
  size_t graphs = 0;
  for (const std::string& e : exports)
    if (e.size() > 4 && e.substr(e.size() - 4) == ".png") {
      ExpectGraphPicture(PathOf(e));
      ++graphs;
    }
  EXPECT_EQ(graphs, 6u) << "one graph per cohort";

  EXPECT_NE(pages.find("Session Parameters"), std::string::npos);
  EXPECT_NE(pages.find("Journey.kno"), std::string::npos) << pages.substr(0, 300);
  ExpectNoTemporaryFile();

  // The settings file holds the recent files, most recent first.
  const std::string settings = tktest::ReadFileBytes(PathOf("config") + "/" + knRegistry::kFileName);
  EXPECT_NE(settings.find("[MRU List]"), std::string::npos);
  EXPECT_NE(settings.find("MRU File 1=" + session), std::string::npos) << settings.substr(settings.find("[MRU"));
  ExpectRecentFiles({PathOf("sample.ini"), output, session});
}

// A pairwise comparison of three regions (North and Central share a trend,
// South differs), from its INI dictionary to the saved files.
TEST_F(knJourneyTest, APairwiseComparisonFromItsDictionaryToTheSavedFiles) {
  CopySamples({"journey_pairwise.txt", "journey_pairwise.ini"});
  Journey j{"pairwise"};
  const std::string output = PathOf("Pairwise.kno");
  RunToSavedOutput(j, PathOf("journey_pairwise.ini"), 6, output);
  if (HasFatalFailure()) return;
  EXPECT_EQ(j.window->GetTabs()->tabText(knOutputWindow::kAdvanced).toStdString(), "Pairwise Comparison");
  const std::string dump = Dump(output);
  const Grid comparisons = DumpRows(dump, "comparison");
  ASSERT_EQ(comparisons.size(), 3u);

  // The first comparison (North with Central) is in view: its test as
  // tk-dump has it, and its footnote counts its own permutations.
  j.window->GetTabs()->setCurrentIndex(knOutputWindow::kAdvanced);
  Shot(*j.outputFrame, "pairwise_comparison_tab");
  const Grid test = Cells(*j.window, D::dgvComparisonTestGrid);
  ASSERT_EQ(test.size(), 1u);
  EXPECT_EQ(test[0][3], "1001");
  EXPECT_NEAR(Num(test[0][4]), Num(comparisons[0][5]), 5e-8);
  EXPECT_EQ(j.window->GetLabel(D::lblComparisonTestGrid)->text().toStdString(), "Test For Coincidence");
  EXPECT_EQ(j.window->GetLabel(D::lblComparisonTestGridFootnote)->text().toStdString(),
            comparisons[0][6] == "1" ? "Final Selected Model: Failed to reject Coincidence"
                                     : "Final Selected Model: Rejected  Coincidence");
  EXPECT_EQ(j.window->GetLabel(D::lblPairwiseNumPermutationsFootnote)->text().toStdString(),
            "*1001 permutations includes 1000 plus orignial data");
  // The data show the same trend for North and Central, not for South.
  EXPECT_EQ(comparisons[0][6], "1");
  EXPECT_EQ(comparisons[1][6], "0");
  EXPECT_EQ(comparisons[2][6], "0");

  // A new range: the comparison's AAPC difference is shown for it.
  RedefineAAPCRange(j, "2000", "2015");
  SaveOutput(j, output);
  bool compared = false;
  for (const auto& r : Cells(*j.window, D::dgvTrdAAPCCompGrid))
    if (r.size() > 4 && r[2] == "2000" && r[3] == "2015") compared = true;
  EXPECT_TRUE(compared) << "no AAPC comparison over 2000-2015";

  SaveShownGraph(j, PathOf("Pairwise graph.png"));
  ExportEverything(j);
  const std::string pages = PrintReport(j, {dlgPrintOptions::SEC_SESSION, dlgPrintOptions::SEC_COMPARISON},
                                        PathOf("Pairwise report.pdf"));
  SaveSession(j, PathOf("Pairwise.kns"));
  CloseEverything();

  const std::string saved = Dump(output);
  ExpectDataExportAgrees(PathOf("Pairwise.Export.Data.txt"), saved, {"Region"}, "Year", 60);
  ExpectAPCExportAgrees(PathOf("Pairwise.Export.APC.txt"), saved, {"Region"}, 3);
  const Export exported(PathOf("Pairwise.Export.Comparison.txt"));
  ASSERT_EQ(exported.rows.size(), comparisons.size());
  for (size_t c = 0; c < comparisons.size(); ++c) {
    SCOPED_TRACE(c);
    const auto& r = exported.rows[c];
    EXPECT_EQ(r["Cohort 1"], comparisons[c][1]);
    EXPECT_EQ(r["Cohort 2"], comparisons[c][2]);
    EXPECT_EQ(Num(r["# of Permutations"]), 1001.0);
    EXPECT_NEAR(Num(r["P-Value"]), Num(comparisons[c][5]), 5e-7);
    EXPECT_EQ(r["Coincidence"], comparisons[c][6] == "1" ? "Failed to reject" : "Rejected");
  }
  for (const std::string& e : ExportsOf("Pairwise"))
    if (e.size() > 4 && e.substr(e.size() - 4) == ".png") ExpectGraphPicture(PathOf(e));
  EXPECT_NE(pages.find("Session Parameters"), std::string::npos);
  EXPECT_NE(pages.find("Pairwise Comparison"), std::string::npos) << pages.substr(0, 600);
  EXPECT_NE(pages.find("Test For Coincidence"), std::string::npos) << pages;
  ExpectNoTemporaryFile();
  ExpectRecentFiles({PathOf("journey_pairwise.ini"), output, PathOf("Pairwise.kns")});
}

// A jump model at 2010 (the rates fall by 15% and 10% from then on), from
// its INI dictionary to the saved files.
TEST_F(knJourneyTest, AJumpModelFromItsDictionaryToTheSavedFiles) {
  CopySamples({"journey_jump.txt", "journey_jump.ini"});
  Journey j{"jump"};
  const std::string output = PathOf("Jump.kno");
  RunToSavedOutput(j, PathOf("journey_jump.ini"), 6, output);
  if (HasFatalFailure()) return;
  EXPECT_EQ(j.window->GetTabs()->tabText(knOutputWindow::kAdvanced).toStdString(), "Jump Model");
  const std::string dump = Dump(output);
  const std::map<int, int> best = SelectedOf(dump);
  const Grid jumps = DumpRows(dump, "jump");
  ASSERT_EQ(jumps.size(), 4u);  // 2 cohorts, k = 0 and 1

  // Each cohort's final selected model: its jump as tk-dump has it, and near
  // the jump the data were made with.
  const double made[] = {std::log(0.85), std::log(0.90)};
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    j.window->SelectCohort(c);
    j.window->GetTabs()->setCurrentIndex(knOutputWindow::kAdvanced);
    Shot(*j.outputFrame, "jump_model_tab" + std::to_string(c));
    const Grid shown = Cells(*j.window, D::dgvMEJumpGrid);
    ASSERT_EQ(shown.size(), 1u);
    // The "~" of the "Jump Value ~" heading is explained under the grid.
    const QLabel* footnote = j.window->GetLabel(D::lblMEJumpModelFootnote1);
    ASSERT_NE(footnote, nullptr);
    EXPECT_TRUE(footnote->isVisible());
    EXPECT_NE(footnote->text().toStdString().find("\n~ Comparability Ratio = exp(Jump Value)"), std::string::npos)
        << footnote->text().toStdString();
    const auto& want = *std::find_if(jumps.begin(), jumps.end(), [&](const std::vector<std::string>& r) {
      return std::stoi(r[0]) == c && std::stoi(r[1]) == best.at(c);
    });
    EXPECT_EQ(Num(shown[0][1]), 2010.0);
    // Shown with the settings file's 4 decimals of the jump.
    EXPECT_NEAR(Shown(shown[0][2]), Num(want[3]), 5e-5);
    EXPECT_NEAR(Num(shown[0][4]), Num(want[4]), 5e-5);
    EXPECT_NEAR(Num(shown[0][5]), Num(want[5]), 5e-5);
    EXPECT_NEAR(Num(want[3]), made[c], 0.05);
  }

  // A new range over Male's model, across its trendknot.
  j.window->SelectCohort(0);
  RedefineAAPCRange(j, "1998", "2008");
  SaveOutput(j, output);
  ExpectNewRangeAAPC(*j.window, output, 0, 1998, 2008);

  SaveShownGraph(j, PathOf("Jump graph.png"));
  ExportEverything(j);
  const std::string pages = PrintReport(
      j, {dlgPrintOptions::SEC_SESSION, dlgPrintOptions::SEC_MODEL_ESTIMATES, dlgPrintOptions::SEC_JUMP_MODEL},
      PathOf("Jump report.pdf"));
  SaveSession(j, PathOf("Jump.kns"));
  CloseEverything();

  const std::string saved = Dump(output);
  ExpectAPCExportAgrees(PathOf("Jump.Export.APC.txt"), saved, {"Sex"}, 2);
  // The final selected models (the dialog's choice) with their jumps.
  const Export exported(PathOf("Jump.Export.Jump.Model.txt"));
  ASSERT_EQ(exported.rows.size(), best.size());
  for (const auto& e : exported.rows) {
    const int c = static_cast<int>(Num(e["Sex"])) - 1;
    SCOPED_TRACE(c);
    ASSERT_EQ(Num(e["Trendknot"]), best.at(c));
    const auto& want = *std::find_if(jumps.begin(), jumps.end(), [&](const std::vector<std::string>& r) {
      return std::stoi(r[0]) == c && std::stoi(r[1]) == best.at(c);
    });
    EXPECT_EQ(Num(e["Jump Location"]), Num(want[2]));
    // The jump and the CR with the settings file's 4 decimals.
    EXPECT_NEAR(Num(e["Jump Value"]), Num(want[3]), 5e-5);
    EXPECT_NEAR(Num(e["Jump Lower CI"]), Num(want[4]), 5e-5);
    EXPECT_NEAR(Num(e["Jump Upper CI"]), Num(want[5]), 5e-5);
    EXPECT_NEAR(Num(e["Jump Prob > |t|"]), Num(want[6]), 5e-6);
    EXPECT_NEAR(Num(e["Comparability Ratio (CR)"]), std::exp(Num(want[3])), 5e-5);
  }
  size_t graphs = 0;
  for (const std::string& e : ExportsOf("Jump"))
    if (e.size() > 4 && e.substr(e.size() - 4) == ".png") {
      ExpectGraphPicture(PathOf(e));
      ++graphs;
    }
  EXPECT_GE(graphs, 2u) << ::testing::PrintToString(ExportsOf("Jump"));
  EXPECT_NE(pages.find("Session Parameters"), std::string::npos);
  EXPECT_NE(pages.find("Jump Model / Comparability Ratio: Jump Model"), std::string::npos) << pages;
  EXPECT_NE(pages.find("Advanced Analyses: Jump Model/Comparability Ratio Model"), std::string::npos) << pages;
  EXPECT_NE(pages.find("~ Comparability Ratio = exp(Jump Value)"), std::string::npos) << pages;
  ExpectNoTemporaryFile();
  ExpectRecentFiles({PathOf("journey_jump.ini"), output, PathOf("Jump.kns")});
}

// The outputs of the jump and pairwise journeys written by the batch of the
// real program, each opened as a user opens it: the program started with
// the file, nothing run first. Parametric intervals: the Trends tab, the
// AAPC export and the report compute them with the model engine.
TEST_F(knJourneyTest, AJumpOutputOpensInAFreshProgramWithItsAAPCsExportsAndReport) {
  FreshOutputJourney("journey_jump", "Fresh Jump", 6, false);
}

TEST_F(knJourneyTest, APairwiseOutputOpensInAFreshProgramWithItsAAPCsExportsAndReport) {
  FreshOutputJourney("journey_pairwise", "Fresh Pairwise", 6, true);
}

// Display defaults saved on both pages of the display options dialog are
// what the next program shows: a new output takes them (before any is
// saved, the settings file's own: Trends APC 4 decimals, p-values 6), and
// the settings file holds them as whole numbers.
TEST_F(knJourneyTest, DisplayDefaultsSetInOneProgramAreShownByTheNext) {
  CopySamples({"journey_jump.txt", "journey_jump.ini"});
  const std::string output = BatchOutput("journey_jump.ini", "First");
  if (HasFailure()) return;
  using DM = knDisplayOptionsModel;
  const auto decimals = [](const std::string& cell) {
    const QRegularExpressionMatch m = QRegularExpression("^-?\\d+\\.(\\d+)\\*?$").match(QString::fromStdString(cell));
    return m.hasMatch() ? static_cast<int>(m.captured(1).size()) : -1;
  };
  const auto apcDecimals = [&](knOutputWindow& window) {
    window.GetTabs()->setCurrentIndex(knOutputWindow::kTrends);
    std::set<int> found;
    for (const auto& row : Cells(window, D::dgvTrdAPCGrid))
      if (row.size() > 4) found.insert(decimals(row[4]));
    return found;
  };
  {
    Journey j{"defaults_first"};
    StartWithOutput(j, output);
    if (HasFatalFailure()) return;
    const OutputDisplayOptions& shown = j.window->GetHandler().GetOutputDisplayOptions();
    EXPECT_EQ(shown.GetInt(OutputDisplayOptions::OO_TREND_APC_PREC), 4);
    EXPECT_EQ(shown.GetInt(OutputDisplayOptions::OO_TREND_PVALUE_PREC), 6);
    EXPECT_EQ(apcDecimals(*j.window), std::set<int>{4});
    // Options: Trends APC 5 decimals and the legend's APC 3, each page's
    // Set As Default.
    WhenShown<knDisplayOptionsDialog>([this](knDisplayOptionsDialog& dialog) {
      const auto type = [&](DM::Ctl id, const char* text) {
        auto* box = qobject_cast<QLineEdit*>(dialog.GetControl(id));
        ASSERT_NE(box, nullptr) << id;
        dialog.GetPages()->setCurrentIndex(DM::GetSpec(id).page);
        box->selectAll();
        QTest::keyClicks(box, text);
      };
      type(DM::ApcSlopePrec, "3");
      prompter_.AnswerMessage(knAnswer::Ok);
      dialog.GetDefaultsButton(DM::kGraphPage, false)->click();
      type(DM::APCDP, "5");
      prompter_.AnswerMessage(knAnswer::Ok);
      dialog.GetDefaultsButton(DM::kStatisticsPage, false)->click();
      dialog.reject();
    });
    j.bar->GetButton("Options")->click();
    const auto& asked = prompter_.GetAsked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, "Default settings for the Legend section and the Colors and Symbols section saved.");
    EXPECT_EQ(asked[1].text, "Default settings saved.");
    prompter_.TakeAsked();
    // The dialog changed the output: closing asks, and it is not saved.
    prompter_.AnswerMessage(knAnswer::No);
    j.outputFrame->Close();
    ASSERT_TRUE(WaitFor([&] { return main_->GetOpenFilesVector().empty(); }, 20000));
    QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
    QApplication::exec();
    prompter_.TakeAsked();
    shell_.reset();
  }
  const std::string settings = tktest::ReadFileBytes(PathOf("config") + "/" + knRegistry::kFileName);
  EXPECT_NE(settings.find("\nTrend Tab APC Prec=5\r\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("\nLegend Prec=3\r\n"), std::string::npos) << settings;
  EXPECT_EQ(settings.find(".000000"), std::string::npos) << settings;

  // The next program, on a new output (the same data run again).
  const std::string next = BatchOutput("journey_jump.ini", "Next");
  if (HasFailure()) return;
  Journey j{"defaults_next"};
  StartWithOutput(j, next);
  if (HasFatalFailure()) return;
  EXPECT_EQ(j.window->GetHandler().GetOutputDisplayOptions().GetInt(OutputDisplayOptions::OO_TREND_APC_PREC), 5);
  EXPECT_EQ(j.window->GetHandler().GetGraphDisplayOptions().GetRegInt(GraphDisplayOptions::GR_LEGEND_PRECISION), 3);
  EXPECT_EQ(apcDecimals(*j.window), std::set<int>{5});
  UnexpectedMessages();
  CloseEverything();
}

// A damaged output opened from the start page: one whole message naming the
// file, no frame, no recent file; the start page stays.
TEST_F(knJourneyTest, ADamagedOutputOpensNoFrameAndSaysWhatIsWrong) {
  CopySamples({"journey_jump.txt", "journey_jump.ini"});
  const std::string output = BatchOutput("journey_jump.ini", "Whole");
  if (HasFailure()) return;
  const std::string damaged = PathOf("damaged.kno");
  ASSERT_TRUE(tktest::WriteDamagedOutput(output, damaged));

  StartShell();
  if (HasFatalFailure()) return;
  knStartFrame* start = FrameOf(knStartType::StartPage);
  prompter_.AnswerFiles(std::vector<std::string>{damaged});
  prompter_.AnswerMessage(knAnswer::Ok);
  RibbonTool(*start, "Open")->click();
  QApplication::processEvents();
  std::vector<tktest::knScriptedPrompter::Asked> asked;
  for (auto& a : prompter_.TakeAsked())
    if (a.kind == "message") asked.push_back(a);
  ASSERT_EQ(asked.size(), 1u);
  const std::string& text = asked[0].text;
  EXPECT_EQ(asked[0].caption, "Error");
  EXPECT_EQ(text.rfind("The output file \"" + damaged + "\" cannot be opened.\n\n", 0), 0u) << text;
  EXPECT_NE(text.find("orrupt"), std::string::npos) << text;
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '.') << "an unfinished sentence: " << text;
  EXPECT_EQ(FrameOf(knStartType::OutputFromFile), nullptr);
  EXPECT_EQ(main_->GetOpenFilesVector().size(), 1u);
  knRegistry registry;
  for (int i = 0; i < registry.GetNumMRUs(); ++i) {
    KnString stored;
    registry.GetMRUFile(i, stored);
    EXPECT_NE(std::string(stored.GetCString()), damaged);
  }
  CloseEverything();
}

}  // namespace
