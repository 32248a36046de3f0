#pragma once
// knOutputWindow: the output window's client on Qt: the cohort tree on the
// left (a QTreeWidget bound to knCohortTree) and the result tabs on the
// right (Graph, Data, Model Estimates, Trends, Model Selection, and Pairwise
// Comparison in a comparison run), whose grids
// and labels are registered with a knOutputDisplayManager and refreshed for
// the checked model whenever the checks change. The graph tab shows a
// placeholder until the graph renderer exists.
//
// Ownership: borrows the handler, which must outlive the window; owns the
// tree model, the display manager and the widgets.
// Thread safety: user-interface thread.

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "display/knOutputDisplayManager.h"
#include "forms/knCohortDisplayFilter.h"
#include "forms/knCohortTree.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class knCalcHandler;
class knGridSink;
class knLabelSink;
class knPrompter;
class knTabOptionsPanel;

class knOutputWindow : public QWidget {
  Q_OBJECT

 public:
  enum OutputTab : int { kGraph = 0, kData = 1, kModelEstimates = 2, kTrends = 3, kModelSelection = 4, kAdvanced = 5 };

  knOutputWindow(knCalcHandler& handler, const knCohortDisplayFilter& filter, QWidget* parent = nullptr);
  ~knOutputWindow() override;

  // Rebuilds the tree (a new filter, or the same after a by-variable change)
  // and checks the first valid cohort's default models.
  void SetupCohortTree(const knCohortDisplayFilter& filter);
  const knCohortTree& GetTree() const { return tree_; }
  // A click on record i's check box, as the user's.
  void ClickRecord(int32_t i);
  // Next / Previous Model from the selected node.
  void StepModel(bool forward);

  QTreeWidget* GetTreeWidget() const { return treeWidget_; }
  QTabWidget* GetTabs() const { return tabs_; }
  // The grid registered under a display manager id (null for none).
  QTableWidget* GetGrid(int id) const;
  QLabel* GetCountLabel() const { return countLabel_; }
  // The display filter panel over the tree ("Filter Cohorts").
  void ToggleFilterPanel();
  bool IsFilterPanelShown() const;
  // Apply (close: and hide); false with the warning when no category is checked.
  bool ApplyFilterPanel(bool close);
  const knCohortDisplayFilter& GetFilter() const { return filter_; }
  struct FilterControls {
    QCheckBox* valid = nullptr;
    QRadioButton* allModels = nullptr;
    QRadioButton* finalModel = nullptr;
    QRadioButton* specificModel = nullptr;
    QComboBox* numKnots = nullptr;
    QCheckBox* invalid = nullptr;
    QCheckBox* excluded = nullptr;
    QCheckBox* madwd = nullptr;
    QLineEdit* search = nullptr;
  };
  const FilterControls& GetFilterControls() const { return filterControls_; }

  // Copy and Copy with Headers of a grid (its selected rows, else all of
  // them) go to the clipboard through the prompter.
  void SetPrompter(knPrompter* prompter);
  void CopyGrid(int id, bool withHeaders);

  knCalcHandler& GetHandler() { return handler_; }
  // The option panel under the tree (knTabOptionsPanel).
  knTabOptionsPanel* GetOptionsPanel() const { return optionsPanel_; }
  // Redraws the tab in view for the checked model.
  void RefreshTabs();
  // "Display Numeric Value": the tree shows the by-variables' numbers
  // instead of their labels; a change rebuilds the tree on the same cohort.
  void SetDisplayNumericValue(bool on);
  bool GetDisplayNumericValue() const { return numericValues_; }

 private:
  void BuildTabs();
  QWidget* BuildFilterPanel(QWidget* parent);
  void ShowFilterInControls(const knCohortDisplayFilter& filter);
  knCohortDisplayFilter FilterFromControls() const;
  QWidget* AddTab(const QString& title, const std::vector<std::pair<int, int>>& labelsAndGrids);
  void SyncTreeChecks();

  knCalcHandler& handler_;
  knCohortDisplayFilter filter_;
  knCohortTree tree_;
  knOutputDisplayManager manager_;
  std::vector<std::unique_ptr<knGridSink>> gridSinks_;
  std::vector<std::unique_ptr<knLabelSink>> labelSinks_;
  std::vector<QTableWidget*> grids_;
  std::vector<QTreeWidgetItem*> items_;
  QTreeWidget* treeWidget_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QLabel* countLabel_ = nullptr;
  knPrompter* prompter_ = nullptr;
  QWidget* filterPanel_ = nullptr;
  knTabOptionsPanel* optionsPanel_ = nullptr;
  FilterControls filterControls_;
  bool syncing_ = false;
  bool numericValues_ = false;
};
