/*
 * Builds a foldable stack of option pages, one per group, and moves values between the handler's
 * options, the model and the edit boxes. Loading goes from handler to model to widgets. Applying
 * goes the other way: the texts enter the model, the shown group is validated, and only then is it
 * written to the handler and a refresh callback run. The Y Min box is the exception, as it also
 * writes straight to the handler.
 */
#include "ui/knTabOptionsPanel.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/knPrompter.h"
#include "results/knCalcHandler.h"
#include "session/GraphDisplayOptions.h"
#include "session/knSession.h"

namespace {

using P = knTabOptionsPanelModel;

QString Q(const std::string& text) { return QString::fromStdString(text); }

const char* const kAxisLabels[6] = {"X Min", "X Max", "X Step", "Y Min", "Y Max", "Y Step"};

}  // namespace

// The handler must already hold a session, because loading the values dereferences it. The pages
// are built first, since both loading and ShowGroup look up widgets and page indexes that
// BuildGroup and the loop record.
knTabOptionsPanel::knTabOptionsPanel(knCalcHandler& handler, QWidget* parent) : QWidget(parent), handler_(handler) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  arrow_ = new QToolButton(this);
  arrow_->setText("Options");
  arrow_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  arrow_->setArrowType(Qt::UpArrow);
  connect(arrow_, &QToolButton::clicked, this, [this] { OnOptionsArrowClick(); });
  layout->addWidget(arrow_);
  stack_ = new QStackedWidget(this);
  for (int g = 0; g < P::kNumGroups; ++g) {
    pageOf_[static_cast<Group>(g)] = stack_->addWidget(BuildGroup(static_cast<Group>(g)));
  }
  layout->addWidget(stack_);
  stack_->hide();
  RefreshTabOptionValues();
  ShowGroup(shown_);
}

QGroupBox* knTabOptionsPanel::BuildGroup(Group group) {
  auto* box = new QGroupBox(P::GroupCaption(group), this);
  auto* grid = new QGridLayout(box);
  int row = 0;
  if (group == P::kGraph) {
    for (int i = 0; i < 6; ++i) {
      // Leaves rows 3 and 7 free for the auto-scale check boxes: X fields take rows 0 to 2, Y
      // fields rows 4 to 6. For i = 4 (Y Max) this gives 1 + 4 = 5.
      const int r = i % 3 + (i >= 3 ? 4 : 0);
      grid->addWidget(new QLabel(kAxisLabels[i], box), r, 0);
      axis_[static_cast<size_t>(i)] = new QLineEdit("0.000", box);
      grid->addWidget(axis_[static_cast<size_t>(i)], r, 1);
    }
    autoX_ = new QCheckBox("Auto X Scale", box);
    autoY_ = new QCheckBox("Auto Y Scale", box);
    grid->addWidget(autoX_, 3, 0, 1, 2);
    grid->addWidget(autoY_, 7, 0, 1, 2);
    row = 8;
    for (QCheckBox* check : {autoX_, autoY_})
      connect(check, &QCheckBox::toggled, this, [this] {
        // ShowModel sets the check boxes while loading, which also emits toggled; without this
        // test a load would apply itself.
        if (!showing_) AutoScaleChanged();
      });
    QLineEdit* yMin = axis_[3];
    // Return writes this one value at once, without Validate and without taking over the other
    // boxes.
    connect(yMin, &QLineEdit::returnPressed, this, [this, yMin] {
      handler_.GetGraphDisplayOptions().SetDouble(GraphDisplayOptions::GO_Y_MIN, knLeadingDouble(yMin->text().toStdString()));
      // Qt emits editingFinished right after returnPressed. Recording the text before the refresh
      // makes that second handler see no change, so the value is written and redrawn once.
      yMinOnEntry_ = yMin->text();
      if (refreshAll_) refreshAll_();
    });
    connect(yMin, &QLineEdit::editingFinished, this, [this, yMin] {
      // Leaving the box also ends editing, so an untouched text must not overwrite the option or
      // trigger a redraw.
      if (yMin->text() == yMinOnEntry_) return;
      yMinOnEntry_ = yMin->text();
      handler_.GetGraphDisplayOptions().SetDouble(GraphDisplayOptions::GO_Y_MIN, knLeadingDouble(yMin->text().toStdString()));
      if (refreshAll_) refreshAll_();
    });
  } else {
    for (const P::Box& b : model_.Boxes()) {
      if (b.group != group) continue;
      grid->addWidget(new QLabel(b.label, box), row, 0);
      auto* edit = new QLineEdit(box);
      edit->setMaximumWidth(60);
      edit->setObjectName(QString("option%1").arg(b.option));
      boxes_[b.option] = edit;
      grid->addWidget(edit, row++, 1);
    }
  }
  auto* apply = new QPushButton("Apply", box);
  apply_[group] = apply;
  grid->addWidget(apply, row, 1, Qt::AlignRight);
  connect(apply, &QPushButton::clicked, this, [this] { OnOptionsApplyClick(); });
  return box;
}

void knTabOptionsPanel::SetRefresh(std::function<void(Group)> refreshTab, std::function<void()> refreshAll) {
  refreshTab_ = std::move(refreshTab);
  refreshAll_ = std::move(refreshAll);
}

knTabOptionsPanel::Group knTabOptionsPanel::GroupOfTab(int tab) const {
  return P::GroupOfTab(tab, *handler_.GetSession());
}

void knTabOptionsPanel::ShowGroup(Group group) {
  shown_ = group;
  stack_->setCurrentIndex(pageOf_.at(group));
}

// Asks for the explicit hide state, not visibility, so the answer holds even while a parent window
// is not on screen.
bool knTabOptionsPanel::IsOpen() const { return !stack_->isHidden(); }

void knTabOptionsPanel::OnOptionsArrowClick() {
  stack_->setVisible(stack_->isHidden());
  arrow_->setArrowType(IsOpen() ? Qt::DownArrow : Qt::UpArrow);
}

void knTabOptionsPanel::RefreshTabOptionValues() {
  const P::Facts facts = P::FactsOf(*handler_.GetSession());
  const GraphDisplayOptions& graph = handler_.GetGraphDisplayOptions();
  using GO = GraphDisplayOptions;
  // Once SetChartAxes has been called, its axes take precedence over the manual ranges on every
  // later load.
  const knTabOptionsPanelModel::ChartAxes axes =
      chartSet_ ? chart_
                : knTabOptionsPanelModel::ChartAxes{graph.GetDouble(GO::GO_X_MIN), graph.GetDouble(GO::GO_X_MAX),
                                                    graph.GetDouble(GO::GO_X_STEP), graph.GetDouble(GO::GO_Y_MIN),
                                                    graph.GetDouble(GO::GO_Y_MAX), graph.GetDouble(GO::GO_Y_STEP)};
  model_.Load(graph, handler_.GetOutputDisplayOptions(), axes, facts);
  ShowModel();
}

// Updates the model and the boxes together, so a later ShowModel does not bring back older
// numbers. Check boxes and enabled states stay as they are.
void knTabOptionsPanel::SetChartAxes(const knTabOptionsPanelModel::ChartAxes& axes) {
  chart_ = axes;
  chartSet_ = true;
  P::Axes& a = model_.GetAxes();
  const double values[6] = {axes.xMin, axes.xMax, axes.xStep, axes.yMin, axes.yMax, axes.yStep};
  std::string* texts[6] = {&a.xMin, &a.xMax, &a.xStep, &a.yMin, &a.yMax, &a.yStep};
  for (int i = 0; i < 6; ++i) {
    *texts[i] = knNumberText(values[i]);
    axis_[static_cast<size_t>(i)]->setText(Q(*texts[i]));
  }
  // The new text becomes the baseline, so leaving the box does not count it as the user's edit.
  yMinOnEntry_ = axis_[3]->text();
}

void knTabOptionsPanel::ShowModel() {
  showing_ = true;
  const P::Axes& a = model_.GetAxes();
  const std::string* texts[6] = {&a.xMin, &a.xMax, &a.xStep, &a.yMin, &a.yMax, &a.yStep};
  for (int i = 0; i < 6; ++i) {
    axis_[static_cast<size_t>(i)]->setText(Q(*texts[i]));
    // Indexes 0 to 2 are the X fields and 3 to 5 the Y fields; an axis on auto scale locks its
    // three boxes.
    axis_[static_cast<size_t>(i)]->setEnabled(i < 3 ? !a.autoX : !a.autoY);
  }
  yMinOnEntry_ = axis_[3]->text();
  autoX_->setChecked(a.autoX);
  autoY_->setChecked(a.autoY);
  for (const P::Box& b : model_.Boxes()) {
    // Relies on BuildGroup having made an edit for each box in the model; at throws for an option
    // without one.
    QLineEdit* edit = boxes_.at(b.option);
    edit->setText(Q(b.text));
    edit->setEnabled(b.enabled);
  }
  showing_ = false;
}

// Collects the raw texts of all groups, not just the shown one; Validate and the write step then
// narrow the work to shown_.
void knTabOptionsPanel::TakeTexts() {
  P::Axes& a = model_.GetAxes();
  std::string* texts[6] = {&a.xMin, &a.xMax, &a.xStep, &a.yMin, &a.yMax, &a.yStep};
  for (int i = 0; i < 6; ++i) *texts[i] = axis_[static_cast<size_t>(i)]->text().toStdString();
  a.autoX = autoX_->isChecked();
  a.autoY = autoY_->isChecked();
  for (P::Box& b : model_.Boxes()) b.text = boxes_.at(b.option)->text().toStdString();
}

bool knTabOptionsPanel::OnOptionsApplyClick() {
  TakeTexts();
  // A refused group leaves the handler untouched. Without a prompter, the false result is the only
  // sign of it.
  if (const auto message = model_.Validate(shown_)) {
    if (prompter_ != nullptr) prompter_->Message(message->text, message->title, knButtons::Ok, knIcon::Warning);
    return false;
  }
  SetTabOptions();
  return true;
}

void knTabOptionsPanel::SetTabOptions() {
  if (shown_ == P::kGraph) {
    // Edits a copy of the current options, so settings that the model does not write keep their
    // values when the whole set is put back.
    GraphDisplayOptions graph = handler_.GetGraphDisplayOptions();
    model_.WriteGraph(graph);
    handler_.SetGraphDisplayOptions(graph);
    if (refreshAll_) refreshAll_();
    return;
  }
  OutputDisplayOptions output = handler_.GetOutputDisplayOptions();
  model_.Write(shown_, output);
  handler_.SetOutputDisplayOptions(output);
  // A table group redraws only its own tab, whereas graph options redraw everything.
  if (refreshTab_) refreshTab_(shown_);
}

void knTabOptionsPanel::AutoScaleChanged() {
  for (int i = 0; i < 6; ++i)
    axis_[static_cast<size_t>(i)]->setEnabled(i < 3 ? !autoX_->isChecked() : !autoY_->isChecked());
  const Group was = shown_;
  // Applying works on shown_, so the graph group is put there for the call and the previous one
  // restored afterwards. The visible page does not change, as ShowGroup is not involved.
  shown_ = P::kGraph;
  OnOptionsApplyClick();
  shown_ = was;
}

// Gives null for an unknown option, and the axis fields are not found here because they live in
// axis_.
QLineEdit* knTabOptionsPanel::GetBox(int32_t option) const {
  const auto it = boxes_.find(option);
  return it == boxes_.end() ? nullptr : it->second;
}
