/*
 * Shows the by-variables and, beside them, a check list refilled with the values of the selected
 * one. The model holds the checks of all variables, so moving between them loses nothing: a tick
 * is written to it at once under the variable in shown_, and ShowValues reads it back.
 */
#include "ui/knByVarFilterDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "forms/knHelp.h"
#include "forms/knShellContext.h"

knByVarFilterDialog::knByVarFilterDialog(knPrompter& prompter, const knSession& session, QWidget* parent)
    : QDialog(parent), model_(prompter, session) {
  setObjectName("dlgByVarFilter");
  setWindowTitle(dlgByVarFilter::kTitle);
  auto* layout = new QVBoxLayout(this);
  auto* lists = new QGridLayout();
  lists->addWidget(new QLabel("By-Var", this), 0, 0);
  lists->addWidget(new QLabel("Value To Display", this), 0, 1);
  byVars_ = new QListWidget(this);
  values_ = new QListWidget(this);
  lists->addWidget(byVars_, 1, 0);
  lists->addWidget(values_, 1, 1);
  layout->addLayout(lists, 1);
  auto* selection = new QHBoxLayout();
  auto* all = new QPushButton("Select &All", this);
  auto* none = new QPushButton("Select &None", this);
  selection->addStretch(1);
  selection->addWidget(all);
  selection->addWidget(none);
  layout->addLayout(selection);
  auto* buttons =
      new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
  buttons->button(QDialogButtonBox::Help)->setText(QStringLiteral("Help"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::helpRequested, this,
          [] { LoadHelpPage(knGetShellContext(), dlgByVarFilter::kHelpTopic); });

  for (const dlgByVarFilter::ByVariable& b : model_.ByVariables()) byVars_->addItem(QString::fromStdString(b.name));
  connect(byVars_, &QListWidget::currentRowChanged, this, [this](int row) { ShowValues(row); });
  connect(values_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    // itemChanged also fires when code sets an item's flags or check state, so changes made during
    // filling are skipped; shown_ is -1 while no variable is selected.
    if (filling_ || shown_ < 0) return;
    model_.SetChecked(shown_, values_->row(item), item->checkState() == Qt::Checked);
  });
  connect(all, &QPushButton::clicked, this, [this] {
    // The model is changed first and the list refilled from it, which avoids one write per item.
    model_.SetAll(shown_, true);
    ShowValues(shown_);
  });
  connect(none, &QPushButton::clicked, this, [this] {
    model_.SetAll(shown_, false);
    ShowValues(shown_);
  });
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOk(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Must follow the connections: the change of row is what fills the value list for the first
  // time.
  if (byVars_->count() > 0) byVars_->setCurrentRow(0);
  resize(460, 320);
}

void knByVarFilterDialog::ShowValues(int b) {
  // A row outside the variables, such as -1 for no selection, is remembered as well and leaves the
  // list empty.
  shown_ = b;
  filling_ = true;
  values_->clear();
  if (b >= 0 && b < static_cast<int>(model_.ByVariables().size())) {
    const dlgByVarFilter::ByVariable& node = model_.ByVariables()[static_cast<size_t>(b)];
    for (size_t v = 0; v < node.values.size(); ++v) {
      // Giving the list as parent appends the item, so row v shows value v; the itemChanged slot
      // relies on this when it passes the row as the value's index.
      auto* item = new QListWidgetItem(QString::fromStdString(node.values[v]), values_);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
      item->setCheckState(node.checked[v] ? Qt::Checked : Qt::Unchecked);
    }
  }
  filling_ = false;
}

void knByVarFilterDialog::ShowModel() { ShowValues(shown_); }

void knByVarFilterDialog::OnOk() {
  if (model_.Ok()) accept();
}
