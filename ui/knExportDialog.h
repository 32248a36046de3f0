#pragma once
// The export windows of an output on Qt:
// - knExportDialog: the export dialog (dlgExport), bound to
//   knExportDialogModel: the export boxes, the file name and Browse, the
//   graph, model, by-variable, delimiter and missing-value choices, the
//   default buttons, OK (the model's checks), Cancel and Help.
// - knGraphSizeDialog: "Graph Size", bound to dlgGraphSize.
// - knExportJob: the export job window ("Export", "Exporting Data....",
//   frmReadData's export mode): the text files are written by knExportRun on
//   a worker thread while a timer shows the progress; "&Cancel" (or closing
//   the window) asks the run to stop; an error is shown through the prompter
//   ("Abnormal Termination!"), a cancel leaves the files already complete.
//   The graph images follow on the user-interface thread, one per tick
//   ("Exporting Graph g of n..."), after the text files or their cancel (not
//   after a failure); Cancel then stops after the current graph.
//   Silent mode (batch) shows nothing and waits, processing events.
// - RunExportDialog: the output window's Export command; ExportSilent: the
//   batch export of an output (every text file that applies, the batch
//   options, no questions).
//
// Every question goes through the prompter. Ownership: the windows borrow
// the handler and the prompter. Thread safety: user-interface thread; the
// job's worker uses the handler alone while the job runs.

#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "core/knProgressTracker.h"
#include "export/knExportRun.h"
#include "forms/dlgGraphSize.h"
#include "forms/knExportDialogModel.h"
#include "ui/knQtTaskRunner.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class knCalcHandler;
class knPrompter;
struct knChart;

class knExportDialog : public QDialog {
  Q_OBJECT

 public:
  knExportDialog(const knExportDialogModel::Setup& setup, knPrompter& prompter, QWidget* parent = nullptr);
  ~knExportDialog() override;

  knExportDialogModel& GetModel() { return model_; }
  // The controls, for the tests.
  QCheckBox* GetBox(int iBox) const { return boxes_[static_cast<size_t>(iBox)]; }
  QCheckBox* GetExportAll() const { return exportAll_; }
  QLineEdit* GetFileName() const { return fileName_; }
  QPushButton* GetOk() const { return ok_; }
  QPushButton* GetBrowse() const { return browse_; }
  QPushButton* GetSetDefaults() const { return setDefaults_; }
  QPushButton* GetLoadDefaults() const { return loadDefaults_; }
  QRadioButton* GetModelsChoice(int iModels) const { return models_[static_cast<size_t>(iModels)]; }
  QRadioButton* GetFieldDelimiter(int i) const { return fields_[static_cast<size_t>(i)]; }
  QRadioButton* GetGraphChoice(int i) const { return graphs_[static_cast<size_t>(i)]; }
  QComboBox* GetGraphExtension() const { return graphExtension_; }
  QCheckBox* GetSameColumn() const { return sameColumn_; }
  QCheckBox* GetHighResolution() const { return highResolution_; }
  QLineEdit* GetWidth() const { return width_; }
  QLineEdit* GetHeight() const { return height_; }

 private:
  void Build();
  // Model to controls (signals blocked), and controls to the model's options.
  void Show();
  void TakeOptions();
  void OnOk();

  knExportDialogModel model_;
  knPrompter& prompter_;
  bool showing_ = false;
  std::array<QCheckBox*, knExportDialogModel::BOX_COUNT> boxes_{};
  QCheckBox* exportAll_ = nullptr;
  QLineEdit* fileName_ = nullptr;
  QPushButton *browse_ = nullptr, *setDefaults_ = nullptr, *loadDefaults_ = nullptr, *ok_ = nullptr,
              *cancel_ = nullptr, *help_ = nullptr;
  QGroupBox *graphGroup_ = nullptr, *modelsGroup_ = nullptr, *byVarGroup_ = nullptr, *lineGroup_ = nullptr,
            *fieldGroup_ = nullptr, *missingGroup_ = nullptr;
  QComboBox* graphExtension_ = nullptr;
  std::array<QRadioButton*, 3> graphs_{}, byVars_{}, fields_{}, missing_{};
  std::array<QRadioButton*, 2> models_{}, lines_{};
  QCheckBox *sameColumn_ = nullptr, *byGroupHeaders_ = nullptr, *removeBest_ = nullptr, *removeKnots_ = nullptr,
            *highResolution_ = nullptr;
  QLineEdit *width_ = nullptr, *height_ = nullptr;
  QLabel *widthLabel_ = nullptr, *heightLabel_ = nullptr;
};

class knGraphSizeDialog : public QDialog {
  Q_OBJECT

 public:
  explicit knGraphSizeDialog(knPrompter& prompter, QWidget* parent = nullptr);
  dlgGraphSize& GetModel() { return model_; }
  QLineEdit* GetWidth() const { return width_; }
  QLineEdit* GetHeight() const { return height_; }
  QPushButton* GetOk() const { return ok_; }

 private:
  dlgGraphSize model_;
  knPrompter& prompter_;
  QLineEdit *width_ = nullptr, *height_ = nullptr;
  QPushButton* ok_ = nullptr;
};

class knExportJob : public QDialog {
  Q_OBJECT

 public:
  knExportJob(knCalcHandler& handler, const DataExportOptions& options, knExportNames names, bool bPairwise,
              knExportChoice choice, knPrompter& prompter, QWidget* parent = nullptr);
  // Asks a running worker to stop and waits for it.
  ~knExportJob() override;

  // The graph images after the text files: count of them and the step that
  // writes graph g (1 .. count), run one per timer tick on this thread.
  struct GraphPhase {
    int count = 0;
    std::function<void(int)> exportGraph;
  };
  void SetGraphPhase(GraphPhase phase) { graphs_ = std::move(phase); }

  // Starts the worker and the timer.
  void Start();
  // Shown modally: Start, then the window until it closes.
  int RunModal();
  // Batch: Start without a window and wait, processing events, until done.
  void RunSilent();
  bool IsFinished() const { return finished_; }
  bool WasCancelled() const { return outcome_.cancelled; }
  // Complete: every chosen file written, nothing cancelled or failed.
  bool Succeeded() const { return finished_ && outcome_.ok; }
  const knExportOutcome& GetOutcome() const { return outcome_; }
  // Asks the run to stop (the Cancel button).
  void Cancel();

  QLabel* GetLabel() const { return label_; }
  QProgressBar* GetBar() const { return bar_; }
  QPushButton* GetButton() const { return button_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void ShowProgress();
  void Finish();
  void GraphStep();
  void End();

  knCalcHandler& handler_;
  DataExportOptions options_;
  knExportRun run_;
  knExportChoice choice_;
  knPrompter& prompter_;
  knProgressTracker tracker_;
  knExportOutcome outcome_;
  GraphPhase graphs_;
  int graph_ = 0;
  double percent_ = 35, perGraph_ = 0;
  bool inGraphs_ = false, graphCancel_ = false;
  bool started_ = false, finished_ = false, silent_ = false;
  QLabel* label_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* button_ = nullptr;
  // The graph phase's steps.
  QTimer* timer_ = nullptr;
  // Last: joined before the state the worker uses goes.
  knQtTaskRunner task_{200};
};

// The output window's Export command: the dialog for the output, then (on
// OK) the export job and "All export files have been created." ("Export
// Complete") when it neither failed nor was cancelled. pDisplayedGraph: the
// graph shown in the output window, nullptr when none is (the "Displayed
// Graph" export needs one). True when the export completed.
bool RunExportDialog(QWidget* parent, knCalcHandler& handler, knPrompter& prompter, const std::string& sOutputFile,
                     bool bIsTempFile, int iActiveTab, const knChart* pDisplayedGraph);

// The graph images of an export with the dialog's choices: none when the
// graph box is unchecked; the displayed graph (pDisplayedGraph, nothing
// when it is nullptr) at its size or the high-resolution size; or, for
// every run kind, the final selected model of each cohort (each pair of a
// pairwise comparison) or every model of each cohort and sub-model, drawn
// off screen at the displayed graph's size (1024 x 768 without one) or the
// high-resolution size, under the per-cohort names of knCohortGraph.
knExportJob::GraphPhase ExportGraphPhase(knCalcHandler& handler, const knExportDialogModel& model,
                                         const knChart* pDisplayedGraph);

// The batch export of an output saved as sOutputFile: every text file that
// applies with the batch options, no window, no question. False, with the
// error line for the batch log in sError, when the export failed.
bool ExportSilent(knCalcHandler& handler, const std::string& sOutputFile, int iActiveTab, std::string& sError);
