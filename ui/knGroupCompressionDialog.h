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
  void Refresh();

 private:
  std::vector<int> SelectedRows(QTableWidget* grid) const;
  void ShowCohort(int cohort);

  dlgGroupCompression& model_;
  std::function<void(int)> cohortSource_;
  std::function<bool(std::string&)> askName_;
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
};
