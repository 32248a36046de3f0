#include "ui/knExportDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QComboBox>
#include <QRadioButton>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "results/knCalcHandler.h"
#include "support/PrivateFolders.h"
#include "support/TkTestSupport.h"
#include "support/knEventLoop.h"
#include "support/knScreenshot.h"
#include "support/knScriptedPrompter.h"
#include "tools/TkRun.h"
#include "ui/knOutputHost.h"

namespace {

namespace fs = std::filesystem;
using M = knExportDialogModel;

class knExportDialogTest : public tktest::PrivateFolders {
 protected:
  // The bundled sample run into name (an output file).
  std::string RunSample(const std::string& name) {
    const std::string samples = tktest::DataPath("../../samples");
    tktest::WriteFileBytes(PathOf("sample.txt"), tktest::ReadFileBytes(samples + "/sample.txt"));
    const std::string ini = PathOf("sample.ini");
    tktest::WriteFileBytes(ini, tktest::ReadFileBytes(samples + "/sample.ini"));
    const std::string out = PathOf(name);
    std::ostringstream err;
    EXPECT_EQ(TkRun::Main({ini, "-o", out, "--quiet", "--threads", "2"}, err), TkRun::kExitOk) << err.str();
    return out;
  }
  M::Setup Base(int tab) {
    M::Setup s;
    s.sOutputFilename = PathOf("run1.kno");
    s.iActiveTab = tab;
    s.bSelectionResults = true;
    return s;
  }
  // Files in the folder whose name holds text.
  std::vector<std::string> FilesWith(const std::string& text) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(PathOf("")))
      if (e.path().filename().string().find(text) != std::string::npos) found.push_back(e.path().string());
    return found;
  }
  tktest::knScriptedPrompter prompter_;
};

// The controls follow the model's rules: the groups by the checked boxes,
// "Final Selected" forces the same-column box, "Export All" leaves the run
// summary, the default buttons wake up with an option change.
TEST_F(knExportDialogTest, ControlsFollowTheRules) {
  knExportDialog dialog(Base(4), prompter_);
  tktest::SaveScreenshot(dialog, "export_dialog");
  EXPECT_TRUE(dialog.GetBox(M::BOX_MODEL_SELECTION)->isChecked());
  EXPECT_TRUE(dialog.GetBox(M::BOX_SELECTION_RESULTS)->isChecked());
  EXPECT_FALSE(dialog.GetBox(M::BOX_COMPARISON)->isEnabled());
  EXPECT_EQ(dialog.GetFileName()->text().toStdString(), PathOf("run1"));
  EXPECT_EQ(dialog.GetFileName()->accessibleName(), QStringLiteral("Export File Name"));
  EXPECT_FALSE(dialog.GetSetDefaults()->isEnabled());

  // Without stored defaults "Final Selected" is chosen, which forces the
  // same-column box.
  EXPECT_TRUE(dialog.GetModelsChoice(1)->isChecked());
  dialog.GetBox(M::BOX_DATA)->click();
  EXPECT_TRUE(dialog.GetModel().checked[M::BOX_DATA]);
  EXPECT_FALSE(dialog.GetSetDefaults()->isEnabled());  // checking boxes is no option change
  EXPECT_FALSE(dialog.GetSameColumn()->isEnabled());
  dialog.GetModelsChoice(0)->click();
  EXPECT_TRUE(dialog.GetSameColumn()->isEnabled());
  EXPECT_TRUE(dialog.GetSetDefaults()->isEnabled());
  dialog.GetBox(M::BOX_DATA)->click();
  EXPECT_FALSE(dialog.GetSameColumn()->isEnabled());  // "All" without data
  dialog.GetBox(M::BOX_DATA)->click();
  dialog.GetModelsChoice(1)->click();
  EXPECT_TRUE(dialog.GetSameColumn()->isChecked());
  EXPECT_FALSE(dialog.GetSameColumn()->isEnabled());
  EXPECT_TRUE(dialog.GetSetDefaults()->isEnabled());
  EXPECT_TRUE(dialog.GetModel().options.GetExportBestFitOnly());

  dialog.GetExportAll()->click();
  EXPECT_TRUE(dialog.GetBox(M::BOX_GRAPH)->isChecked());
  EXPECT_TRUE(dialog.GetBox(M::BOX_FINAL_SELECTED_MODEL)->isChecked());
  EXPECT_FALSE(dialog.GetBox(M::BOX_RUN_SUMMARY)->isChecked());
  EXPECT_FALSE(dialog.GetBox(M::BOX_COMPARISON)->isChecked());  // disabled boxes stay
  EXPECT_FALSE(dialog.GetWidth()->isEnabled());
  dialog.GetHighResolution()->click();
  EXPECT_TRUE(dialog.GetWidth()->isEnabled());
  tktest::SaveScreenshot(dialog, "export_dialog_all");
  // The default buttons store and load the options.
  prompter_.AnswerMessage(knAnswer::Ok);
  dialog.GetSetDefaults()->click();
  EXPECT_EQ(prompter_.GetAsked().back().text, "Default settings saved.");
  EXPECT_EQ(prompter_.GetAsked().back().caption, "Notice");
  EXPECT_FALSE(dialog.GetSetDefaults()->isEnabled());
  knExportDialog again(Base(4), prompter_);
  EXPECT_TRUE(again.GetHighResolution()->isChecked());
  EXPECT_TRUE(again.GetModelsChoice(1)->isChecked());
}

// OK runs the checks through the prompter and keeps the dialog open on a
// refusal: the comma warning after a .csv name, then the size limits.
TEST_F(knExportDialogTest, OkChecksAndCsvNames) {
  knExportDialog dialog(Base(1), prompter_);
  dialog.show();
  prompter_.AnswerFile(PathOf("out/x.csv"));
  dialog.GetBrowse()->click();
  EXPECT_EQ(dialog.GetFileName()->text().toStdString(), PathOf("out/x"));
  prompter_.AnswerMessage(knAnswer::No);
  dialog.GetOk()->click();
  ASSERT_EQ(prompter_.GetAsked().size(), 2u);
  EXPECT_EQ(prompter_.GetAsked()[1].caption, "Warning");
  EXPECT_NE(prompter_.GetAsked()[1].text.find("comma seperated files"), std::string::npos);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(dialog.result(), QDialog::Accepted);

  dialog.GetFieldDelimiter(1)->click();
  dialog.GetBox(M::BOX_GRAPH)->click();  // the graph group, with its size boxes
  dialog.GetHighResolution()->click();
  dialog.GetWidth()->setText(QStringLiteral("10001"));
  prompter_.AnswerMessage(knAnswer::Ok);
  dialog.GetOk()->click();
  EXPECT_EQ(prompter_.GetAsked().back().text.rfind("High Resolution Graphs must have", 0), 0u);
  EXPECT_TRUE(dialog.isVisible());
  dialog.GetWidth()->setText(QStringLiteral("10000"));
  dialog.GetOk()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.GetModel().GetExportOptions().highResolutionGraphWidth, 10000);
  EXPECT_EQ(dialog.GetModel().GetExportFilename(knExportNames::EF_DATA), PathOf("out/x.Export.Data.csv"));
  EXPECT_TRUE(prompter_.IsScriptDone());
}

TEST_F(knExportDialogTest, GraphSizeDialog) {
  knGraphSizeDialog dialog(prompter_);
  tktest::SaveScreenshot(dialog, "graph_size_dialog");
  EXPECT_EQ(dialog.GetWidth()->text(), QStringLiteral("1024"));
  EXPECT_EQ(dialog.GetHeight()->text(), QStringLiteral("768"));
  EXPECT_EQ(dialog.GetWidth()->maxLength(), 5);
  EXPECT_EQ(dialog.GetHeight()->accessibleName(), QStringLiteral("High resolution graph height pixels"));
  for (const char* refused : {"0", "10001", "x"}) {
    dialog.GetHeight()->setText(QString::fromUtf8(refused));
    prompter_.AnswerMessage(knAnswer::Ok);
    dialog.GetOk()->click();
    EXPECT_TRUE(dialog.isVisible()) << refused;
    EXPECT_EQ(prompter_.GetAsked().back().caption, "Warning");
  }
  dialog.GetWidth()->setText(QStringLiteral("10000"));
  dialog.GetHeight()->setText(QStringLiteral("1"));
  dialog.GetOk()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.GetModel().giGraphWidth, 10000);
  EXPECT_EQ(dialog.GetModel().giGraphHeight, 1);
}

// The job writes every chosen file and closes with OK; the progress ends
// at 99 (11 options of 9) and "Complete.".
TEST_F(knExportDialogTest, JobWritesTheFiles) {
  const std::string out = RunSample("run.kno");
  knCalcHandler handler(out.c_str(), nullptr);
  M model(Base(1));
  model.SetExportAll(true);
  model.SetChecked(M::BOX_RUN_SUMMARY, true);
  model.fileName = PathOf("job");
  knExportJob job(handler, model.GetExportOptions(), model.GetNames(), false, model.GetChoice(), prompter_);
  tktest::SaveScreenshot(job, "export_job");
  EXPECT_EQ(job.GetLabel()->text(), QStringLiteral("Exporting Data...."));
  EXPECT_EQ(job.RunModal(), QDialog::Accepted);
  EXPECT_TRUE(job.Succeeded());
  EXPECT_EQ(job.GetLabel()->text(), QStringLiteral("Complete."));
  for (const char* f : {"job.Export.Data.txt", "job.Export.Model.Estimates.txt", "job.Export.Final.Selected.Model.txt",
                        "job.Export.Run.Summary.txt", "job.Export.Model.Selection.txt"})
    EXPECT_TRUE(fs::exists(PathOf(f))) << f;
  EXPECT_EQ(job.GetOutcome().progress, 99);
  EXPECT_TRUE(FilesWith(".txt.").empty());  // no temporary file left
}

// Cancel (or closing the window) stops the run: no half-written file, no
// temporary file, "Close" ends the window. A failure is shown once through
// the prompter and names no created file.
TEST_F(knExportDialogTest, JobCancelAndFailure) {
  const std::string out = RunSample("run.kno");
  knCalcHandler handler(out.c_str(), nullptr);
  M model(Base(1));
  model.SetExportAll(true);
  // A close that comes before the worker's first check always cancels.
  model.fileName = PathOf("cancelled");
  {
    knExportJob job(handler, model.GetExportOptions(), model.GetNames(), false, model.GetChoice(), prompter_);
    job.show();
    job.close();  // a close before the end is a cancel, and the window stays
    EXPECT_TRUE(job.isVisible());
    job.Start();
    tktest::WaitFor([&] { return job.IsFinished(); }, 60000);
    ASSERT_TRUE(job.IsFinished());
    ASSERT_TRUE(job.WasCancelled());
    EXPECT_TRUE(job.isVisible());
    EXPECT_EQ(job.GetLabel()->text(), QStringLiteral("KNO Load Cancelled by User!"));
    EXPECT_EQ(job.GetButton()->text(), QStringLiteral("Close"));
    EXPECT_FALSE(job.GetBar()->isEnabled());
    job.GetButton()->click();
    EXPECT_FALSE(job.isVisible());
    EXPECT_TRUE(FilesWith("cancelled").empty());
  }
  // A close during the work races the worker: either the run stops, or it
  // had already written every file and the window ends with OK.
  model.fileName = PathOf("raced");
  {
    knExportJob job(handler, model.GetExportOptions(), model.GetNames(), false, model.GetChoice(), prompter_);
    job.show();
    job.Start();
    job.close();
    tktest::WaitFor([&] { return job.IsFinished(); }, 60000);
    ASSERT_TRUE(job.IsFinished());
    if (job.WasCancelled()) {
      EXPECT_TRUE(job.isVisible());
      EXPECT_EQ(job.GetButton()->text(), QStringLiteral("Close"));
    } else {
      EXPECT_TRUE(job.Succeeded());
      EXPECT_EQ(job.result(), QDialog::Accepted);
      EXPECT_TRUE(fs::exists(PathOf("raced.Export.Data.txt")));
    }
    for (const std::string& f : FilesWith("raced")) EXPECT_EQ(f.find(".txt."), std::string::npos) << f;
  }
  model.fileName = PathOf("missing/folder/x");
  knExportJob failing(handler, model.GetExportOptions(), model.GetNames(), false, model.GetChoice(), prompter_);
  failing.show();
  prompter_.AnswerMessage(knAnswer::Ok);
  failing.Start();
  tktest::WaitFor([&] { return failing.IsFinished(); }, 60000);
  EXPECT_FALSE(failing.Succeeded());
  EXPECT_EQ(failing.GetLabel()->text(), QStringLiteral("Abnormal Termination!"));
  ASSERT_FALSE(prompter_.GetAsked().empty());
  EXPECT_EQ(prompter_.GetAsked().back().caption, "Error");
  EXPECT_NE(prompter_.GetAsked().back().text.find("No Export Files Created."), std::string::npos);
  tktest::SaveScreenshot(failing, "export_job_failed");
}

// The Export command end to end: the dialog (driven while it is modal),
// the job, and the closing notice.
TEST_F(knExportDialogTest, ExportCommand) {
  const std::string out = RunSample("cmd.kno");
  knOutputHost host(out, false, prompter_);
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<knExportDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->GetBox(M::BOX_GRAPH)->isChecked());  // the graph tab is current
    dialog->GetGraphChoice(1)->click();                      // final selected model of every cohort
    dialog->GetGraphExtension()->setCurrentText(QStringLiteral(".png"));
    dialog->GetBox(M::BOX_DATA)->click();
    dialog->GetBox(M::BOX_APC)->click();
    dialog->GetOk()->click();
  });
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_TRUE(host.Export());
  EXPECT_TRUE(fs::exists(PathOf("cmd.Export.Data.txt")));
  EXPECT_TRUE(fs::exists(PathOf("cmd.Export.APC.txt")));
  knCalcHandler handler(out.c_str(), nullptr);
  const std::vector<std::string> graphs = FilesWith("cmd.Export.Graph.");
  EXPECT_EQ(static_cast<int>(graphs.size()), handler.GetNumBaseCohorts());
  for (const std::string& g : graphs) EXPECT_EQ(g.substr(g.size() - 4), ".png") << g;
  if (!graphs.empty()) tktest::SaveScreenshot(QPixmap(QString::fromStdString(graphs[0])), "export_graph");
  ASSERT_FALSE(prompter_.GetAsked().empty());
  EXPECT_EQ(prompter_.GetAsked().back().text, "All export files have been created.");
  EXPECT_EQ(prompter_.GetAsked().back().caption, "Export Complete");
}

// The batch's silent save with exports: every text file that applies, in
// the batch layout (tab, CR LF, "." for missing), beside the saved output,
// and no question.
TEST_F(knExportDialogTest, SilentExportOfABatch) {
  const std::string run = RunSample("batch.tmp");
  knOutputHost host(run, true, prompter_);
  EXPECT_TRUE(host.CanExport());
  const std::string saved = PathOf("batch.kno");
  ASSERT_TRUE(host.SaveAsSilent(saved, true));
  for (const char* f : {"batch.Export.Data.txt", "batch.Export.Model.Estimates.txt", "batch.Export.Model.Selection.txt"})
    EXPECT_TRUE(fs::exists(PathOf(f))) << f;
  EXPECT_FALSE(fs::exists(PathOf("batch.Export.Run.Summary.txt")));
  EXPECT_FALSE(fs::exists(PathOf("batch.Export.Final.Selected.Model.txt")));
  EXPECT_FALSE(fs::exists(PathOf("batch.Export.AAPC.Comparison.txt")));
  const std::string data = tktest::ReadFileBytes(PathOf("batch.Export.Data.txt"));
  EXPECT_NE(data.find("\r\n"), std::string::npos);
  EXPECT_NE(data.find('\t'), std::string::npos);
  EXPECT_TRUE(prompter_.GetAsked().empty());
}

}  // namespace
