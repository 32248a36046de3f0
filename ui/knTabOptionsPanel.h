#pragma once
// knTabOptionsPanel: the collapsible options panel under the output
// window's cohort tree, showing the group of the tab in view (axis ranges
// for the graph, decimal places for the tables), bound to
// knTabOptionsPanelModel. Apply checks the shown group and writes it into
// the handler's options; the refresh callbacks redraw what changed.
//
// Ownership: borrows the handler and the prompter.
// Thread safety: user-interface thread.

#include <QWidget>

#include <array>
#include <functional>
#include <map>

#include "forms/knTabOptionsPanelModel.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class knCalcHandler;
class knPrompter;

class knTabOptionsPanel : public QWidget {
  Q_OBJECT

 public:
  using Group = knTabOptionsPanelModel::Group;

  knTabOptionsPanel(knCalcHandler& handler, QWidget* parent = nullptr);

  void SetPrompter(knPrompter* prompter) { prompter_ = prompter; }
  // refreshTab: one table group was written; refreshAll: the graph options
  // changed (every tab redraws).
  void SetRefresh(std::function<void(Group)> refreshTab, std::function<void()> refreshAll);
  // The chart's current axes, shown in the axis boxes at once (the other
  // boxes keep their texts); until given, the boxes show the graph options'
  // manual ranges.
  void SetChartAxes(const knTabOptionsPanelModel::ChartAxes& axes);

  // The group of output window tab (0 graph .. 5 advanced).
  Group GroupOfTab(int tab) const;
  void ShowGroup(Group group);
  Group GetShownGroup() const { return shown_; }
  // Loads every group from the handler's options.
  void RefreshTabOptionValues();
  // Checks the shown group and, when it holds, writes it.
  bool OnOptionsApplyClick();
  void OnOptionsArrowClick();
  bool IsOpen() const;

  QLineEdit* GetBox(int32_t option) const;
  QLineEdit* GetAxisBox(int index) const { return axis_[static_cast<size_t>(index)]; }  // x min, max, step, y ...
  QCheckBox* GetAutoX() const { return autoX_; }
  QCheckBox* GetAutoY() const { return autoY_; }
  QPushButton* GetApply(Group group) const { return apply_.at(group); }

 private:
  QGroupBox* BuildGroup(Group group);
  void ShowModel();
  void TakeTexts();
  void SetTabOptions();
  void AutoScaleChanged();

  knCalcHandler& handler_;
  knPrompter* prompter_ = nullptr;
  knTabOptionsPanelModel model_;
  knTabOptionsPanelModel::ChartAxes chart_;
  bool chartSet_ = false;
  std::function<void(Group)> refreshTab_;
  std::function<void()> refreshAll_;
  QToolButton* arrow_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  std::map<int32_t, QLineEdit*> boxes_;
  std::array<QLineEdit*, 6> axis_{};
  QCheckBox* autoX_ = nullptr;
  QCheckBox* autoY_ = nullptr;
  std::map<Group, QPushButton*> apply_;
  std::map<Group, int> pageOf_;
  Group shown_ = knTabOptionsPanelModel::kData;
  QString yMinOnEntry_;
  bool showing_ = false;
};
