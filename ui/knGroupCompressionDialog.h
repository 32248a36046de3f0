#pragma once
// The adjustment-group compression dialog ("Compression Results") as a
// widget bound to dlgGroupCompression: the two choices, the all-cohorts
// grid with Combine, Uncombine, Rename and Define Group Labels, the cohort
// panel with its cohort list, navigation, grid, Compress, Uncompress,
// Rename and the two Apply buttons, and OK / Cancel. The rules are the
// model's; the widget shows them and passes the selected rows.
//
// knClusterCompressionJobDialog: the "Multi-Group Clustering" job window.
// Shown modally, it runs a knClusterCompressionJob on a worker thread, shows
// the tracker's text and position every second and, when the worker ends,
// closes with OK after a finished job; after a cancel it shows "KNO Load
// Cancelled by User!" and after a failure "Abnormal Termination!", with a
// full, disabled bar and a "Close" button. "Cancel" (or closing the window)
// sets the tracker's cancel flag; the window stays until the worker has
// stopped. The failure itself is shown by the job's caller.
// Ownership: borrows the job, which must outlive the window; owns the
// worker and joins it before it goes.
// Interface thread only; the worker touches only the job.

#include <QDialog>

#include <functional>
#include <string>

#include "ui/frmSessionDialogs.h"
#include "ui/knWorkerJobDialog.h"

class KnException;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QWidget;
class dlgAdjustVariable;
class dlgGroupCompression;
class frmSession;
class knClusterCompressionJob;
class knClusterFormat;

class knGroupCompressionDialog : public QDialog {
  Q_OBJECT

 public:
  explicit knGroupCompressionDialog(dlgGroupCompression& model, QWidget* parent = nullptr);
  QTableWidget* GroupsGrid() const { return groups_; }
  QTableWidget* CohortGrid() const { return cohortGrid_; }
  QPushButton* CombineButton() const { return combine_; }
  QPushButton* UncombineButton() const { return uncombine_; }
  QRadioButton* IndividualChoice() const { return individual_; }
  QLabel* CohortMessage() const { return cohortMessage_; }
  QComboBox* CohortList() const { return cohorts_; }
  // Shows a failure of a compression job (unset: nothing is shown).
  void SetErrorDisplay(std::function<void(const KnException&)> show) { showError_ = std::move(show); }
  // Asks for a new name (a text input dialog by default).
  void SetNameQuestion(std::function<bool(std::string& name)> ask) { askName_ = std::move(ask); }
  // "Define Group Labels": shows the labels dialog, stores its labels and
  // returns true for OK. Unset, the button is hidden.
  void SetDefineLabels(std::function<bool(dlgAdjustVariable&)> define);
  QPushButton* DefineLabelsButton() const { return defineLabels_; }
  void Refresh();

 private:
  std::vector<int> SelectedRows(QTableWidget* grid) const;
  void ShowCohort(int cohort);
  void FillCohortList();
  void ReportJob();

  dlgGroupCompression& model_;
  std::function<bool(std::string&)> askName_;
  std::function<void(const KnException&)> showError_;
  std::function<bool(dlgAdjustVariable&)> define_;
  QRadioButton* same_;
  QRadioButton* individual_;
  QWidget* allPanel_;
  QWidget* cohortPanel_;
  QTableWidget* groups_;
  QTableWidget* cohortGrid_;
  QComboBox* cohorts_;
  QLabel* cohortMessage_;
  QPushButton* combine_;
  QPushButton* uncombine_;
  QPushButton* rename_;
  QPushButton* defineLabels_;
  QPushButton* compress_;
  QPushButton* uncompress_;
  QPushButton* renameCohortRow_;
  bool filling_ = false;
};

// "Regroup Variable": start and end label per adjustment label, the
// read-only suffix, and the common suffix; OK writes them into the model.
class knAdjustVariableDialog : public QDialog {
  Q_OBJECT

 public:
  explicit knAdjustVariableDialog(dlgAdjustVariable& model, QWidget* parent = nullptr);
  QTableWidget* Grid() const { return grid_; }

 private:
  dlgAdjustVariable& model_;
  QTableWidget* grid_;
};

class knClusterCompressionJobDialog : public knWorkerJobDialog {
  Q_OBJECT

 public:
  explicit knClusterCompressionJobDialog(knClusterCompressionJob& job, QWidget* parent = nullptr);
};

// The form runs its compression jobs through this window (parent and runner
// as the session window's); the failures go to display.
void frmInstallClusterCompressionWindow(frmSession& form, QWidget* parent, frmDialogRunner run,
                                        std::function<void(const KnException&)> display);
