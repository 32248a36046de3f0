#pragma once
// knOutputWindow: the output window's client on Qt: the cohort tree on the
// left (a QTreeWidget bound to knCohortTree) and the result tabs on the
// right (Graph, Data, Model Estimates, Trends, Model Selection, and the
// Pairwise Comparison, Jump Model or Cross Cluster tab of an advanced run),
// whose grids and labels are registered with a knOutputDisplayManager. A
// change of the checks redraws the shown tab at once; the others are marked
// and redrawn when they are shown, so a click reads only what is on screen.
// The Graph tab is a knOutputGraphView.
//
// The rules that need no widget (the filter's enable rules, the tree under a
// filter, its selection commands, what the window asks of the session) are
// its form model, frmOutput; the window binds its widgets to it.
//
// Ownership: borrows the handler, which must outlive the window; owns the
// form model, the display manager and the widgets.
// Thread safety: user-interface thread.

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "display/knOutputDisplayManager.h"
#include "forms/frmOutput.h"
#include "forms/knCohortDisplayFilter.h"
#include "forms/knCohortTree.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QPoint;
class KnException;
class knCalcHandler;
class knGridSink;
class knLabelSink;
class knPanelSink;
class knOutputGraphView;
class knPrompter;
class knTabOptionsPanel;

class knOutputWindow : public QWidget {
  Q_OBJECT

 public:
  enum OutputTab : int { kGraph = 0, kData = 1, kModelEstimates = 2, kTrends = 3, kModelSelection = 4, kAdvanced = 5 };

  knOutputWindow(knCalcHandler& handler, const knCohortDisplayFilter& filter, QWidget* parent = nullptr);
  // With the output's cohort description read beforehand (knMakeCohortTreeInput,
  // on a job window for a large output).
  knOutputWindow(knCalcHandler& handler, const knCohortDisplayFilter& filter, knCohortTreeInput input,
                 QWidget* parent = nullptr);
  ~knOutputWindow() override;

  // Rebuilds the tree (a new filter, or the same after a by-variable change)
  // and checks the first valid cohort's default models.
  void SetupCohortTree(const knCohortDisplayFilter& filter);
  const knCohortTree& GetTree() const { return tree_; }
  // A click on record i's check box, as the user's.
  void ClickRecord(int32_t i);
  // The tree's context menu: the texts of its entries in order, and its
  // expand and collapse commands 1 to 6 (sub items, sub items collapsed,
  // this level, this level collapsed, whole tree, whole tree collapsed) and,
  // in multiple-model view, the selection commands 8 to 11 (check, uncheck
  // the models below the node; check, uncheck every model).
  static std::vector<std::string> TreeMenuTexts();
  void TreeCommand(QTreeWidgetItem* node, int command);
  // Next / Previous Model from the selected node.
  void StepModel(bool forward);

  QTreeWidget* GetTreeWidget() const { return treeWidget_; }
  QTabWidget* GetTabs() const { return tabs_; }
  // The grid registered under a display manager id (null for none).
  QTableWidget* GetGrid(int id) const;
  // The label registered under a display manager id (null for none).
  QLabel* GetLabel(int id) const;
  // Selects cohort c: its default models are checked.
  void SelectCohort(int32_t c);
  QLabel* GetCountLabel() const { return countLabel_; }
  QLabel* GetOverallFootnote() const { return overallFootnote_; }
  knOutputGraphView* GetGraphView() const { return graph_; }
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
    QCheckBox* byVars = nullptr;
    QLabel* byVarSummary = nullptr;
    QPushButton* byVarSelect = nullptr;
    QCheckBox* multiple = nullptr;
  };
  // "Select..." of the by-variable values: the dialog, then its choice kept
  // for the panel (true on OK).
  bool ChooseByVarValues();
  const FilterControls& GetFilterControls() const { return filterControls_; }

  // Copy and Copy with Headers of a grid (its selected rows, else all of
  // them) go to the clipboard through the prompter.
  void SetPrompter(knPrompter* prompter);
  void CopyGrid(int id, bool withHeaders);
  // Ctrl+C, the window's one owner of the key ("Copy"): on the Graph tab the
  // graph ("Graph copied to clipboard."), on a grid tab that tab's grid (the
  // focused one, else the first with a selection, else the first shown).
  void CopyShown();
  QAction* GetCopyAction() const { return copyAction_; }

  // The Cross Cluster tab's "View Cluster Graph": the cluster graph window
  // of the current cohort, modal.
  QPushButton* GetClusterGraphButton() const { return clusterGraphButton_; }
  // The Trends tab's "See Help to Learn More" under the APC (false) or the
  // AAPC (true) footnote.
  QLabel* GetSeeHelpLink(bool aapc) const { return seeHelp_[aapc ? 1 : 0]; }
  void ShowClusterGraph();

  knCalcHandler& GetHandler() { return handler_; }
  // The option panel under the tree (knTabOptionsPanel).
  knTabOptionsPanel* GetOptionsPanel() const { return optionsPanel_; }
  // Redraws the tab in view for the checked model; the others when shown.
  void RefreshTabs();
  // "Display Numeric Value": the tree shows the by-variables' numbers
  // instead of their labels; a change rebuilds the tree on the same cohort.
  void SetDisplayNumericValue(bool on);
  // Reads the cohorts' labels again (after a by-variable's format changed)
  // and rebuilds the tree on the same cohort.
  void RebuildCohortTree();
  bool GetDisplayNumericValue() const { return model_.GetNumericValues(); }
  // The window's form model (its filter, tree and rules).
  const frmOutput& GetModel() const { return model_; }

 signals:
  // The checked models changed (a click, a step, a new cohort or tree).
  void ChecksChanged();

 private:
  void BuildTabs();
  void ShowTreeMenu(QTreeWidgetItem* node, const QPoint& globalPos);
  QWidget* BuildFilterPanel(QWidget* parent);
  void ShowFilterInControls(const knCohortDisplayFilter& filter);
  knCohortDisplayFilter FilterFromControls() const;
  QWidget* AddTab(const QString& title, const std::vector<std::pair<int, int>>& labelsAndGrids);
  void SyncTreeChecks();
  // The first checked node becomes the selected one, after the window
  // checked a cohort's default models: Next and Previous Model step on from
  // the model shown.
  void SelectCheckedNode();
  void RefreshShownTab();
  // RefreshShownTab with its errors shown.
  void RefreshCurrentTab();
  void MarkTabsStale();
  void ReportError(const KnException& e);

  knCalcHandler& handler_;
  frmOutput model_;
  // The model's filter and tree, as the window shows them.
  const knCohortDisplayFilter& filter_ = model_.GetFilter();
  knCohortTree& tree_ = model_.Tree();
  knOutputDisplayManager manager_;
  std::vector<std::unique_ptr<knGridSink>> gridSinks_;
  std::vector<std::unique_ptr<knLabelSink>> labelSinks_;
  std::vector<std::unique_ptr<knPanelSink>> panelSinks_;
  std::vector<QTableWidget*> grids_;
  std::vector<QLabel*> labels_;
  std::vector<QTreeWidgetItem*> items_;
  QTreeWidget* treeWidget_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  knOutputGraphView* graph_ = nullptr;
  QSplitter* splitter_ = nullptr;
  bool treeSized_ = false;
  std::vector<bool> stale_;
  QLabel* countLabel_ = nullptr;
  QLabel* overallFootnote_ = nullptr;
  QLabel* sessionNote_ = nullptr;
  QPushButton* clusterGraphButton_ = nullptr;
  // "See Help to Learn More" under the APC and the AAPC footnote.
  QLabel* seeHelp_[2] = {nullptr, nullptr};
  knPrompter* prompter_ = nullptr;
  QAction* copyAction_ = nullptr;
  QWidget* filterPanel_ = nullptr;
  knTabOptionsPanel* optionsPanel_ = nullptr;
  FilterControls filterControls_;
  // The by-variable values chosen in the panel, applied with it.
  bool byVarHasLists_ = false;
  std::vector<std::string> byVarNames_;
  std::vector<std::string> byVarValues_;
  bool syncing_ = false;
};
