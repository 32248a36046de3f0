#pragma once
// knDisplayOptionsDialog: the modal display options dialog of one open
// output, bound to knDisplayOptionsModel: a Graph page and a Statistics
// page whose controls are the model's control table, each page with its
// "Set As Default" / "Load Defaults" pair. OK closes only when every group
// holds; what Apply or a partial OK wrote stays on Cancel.
//
// Ownership: borrows the options, the session and the prompter; owns the
// model and the widgets.
// Thread safety: user-interface thread.

#include <QDialog>

#include <array>
#include <functional>
#include <vector>

#include "forms/knDisplayOptionsModel.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class knPrompter;
class knSession;

class knDisplayOptionsDialog : public QDialog {
  Q_OBJECT

 public:
  // x: the current model's x values (for "Specify AAPC Ranges...").
  knDisplayOptionsDialog(GraphDisplayOptions& graph, OutputDisplayOptions& output, knSession& session,
                         const knDisplayOptionsModel::Inputs& inputs, std::vector<double> x, knPrompter& prompter,
                         double fontFactor = 1.0, QWidget* parent = nullptr);

  knDisplayOptionsModel& GetModel() { return model_; }
  QWidget* GetControl(knDisplayOptionsModel::Ctl id) const { return widgets_[static_cast<size_t>(id)]; }
  QTabWidget* GetPages() const { return pages_; }
  QPushButton* GetApplyButton() const { return apply_; }
  QPushButton* GetDefaultsButton(knDisplayOptionsModel::Page page, bool load) const {
    return load ? load_[page] : save_[page];
  }
  // What the output window redraws after Apply.
  void SetRedraw(std::function<void(knDisplayOptionsModel::Redraw)> redraw) { model_.SetRedraw(std::move(redraw)); }
  // "Add Data Point Labels to Graph...": the output window's label dialog.
  void SetDataPointLabels(std::function<void()> open);
  bool GetNumericValues() const { return model_.GetNumericValues(); }

  void OnOkClick();

 private:
  QWidget* BuildPage(knDisplayOptionsModel::Page page);
  QWidget* MakeControl(knDisplayOptionsModel::Ctl id, QWidget* parent);
  void ChangeFont(knDisplayOptionsModel::Ctl name, knDisplayOptionsModel::Ctl size);
  void Sync();

  knDisplayOptionsModel model_;
  knSession& session_;
  std::vector<double> x_;
  knPrompter& prompter_;
  std::array<QWidget*, knDisplayOptionsModel::kNumCtl> widgets_{};
  std::array<QRadioButton*, 3> pairFirst_{};  // "Best scale" of X and Y, "Period"
  QTabWidget* pages_ = nullptr;
  QPushButton* apply_ = nullptr;
  std::array<QPushButton*, 2> save_{}, load_{};
  QPushButton* dataPointLabels_ = nullptr;
  QLabel* beta_ = nullptr;
  QLabel* betaNote_ = nullptr;
  std::function<void()> openDataPointLabels_;
  bool syncing_ = false;
};
