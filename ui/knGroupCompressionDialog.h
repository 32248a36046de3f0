#pragma once
// The adjustment-group compression dialog ("Compression Results") as a
// widget bound to dlgGroupCompression: the two choices, the all-cohorts
// grid with Combine, Uncombine, Rename and Define Group Labels, the cohort
// panel with its cohort list, navigation, grid, Compress, Uncompress and
// Rename, and OK / Cancel. The rules are the model's; the widget shows
// them and passes the selected rows.
// Interface thread only.

#include <QDialog>

#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QWidget;
class dlgAdjustVariable;
class dlgGroupCompression;
class knClusterFormat;

class knGroupCompressionDialog : public QDialog {
  Q_OBJECT

 public:
  // cohortSource fills the model for a cohort (its grouping, counts, error).
  knGroupCompressionDialog(dlgGroupCompression& model, const std::vector<std::string>& cohortLabels,
                           std::function<void(int cohort)> cohortSource, QWidget* parent = nullptr);
  QTableWidget* GroupsGrid() const { return groups_; }
  QTableWidget* CohortGrid() const { return cohortGrid_; }
  QPushButton* CombineButton() const { return combine_; }
  QPushButton* UncombineButton() const { return uncombine_; }
  QRadioButton* IndividualChoice() const { return individual_; }
  QLabel* CohortMessage() const { return cohortMessage_; }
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

  dlgGroupCompression& model_;
  std::function<void(int)> cohortSource_;
  std::function<bool(std::string&)> askName_;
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
