/*
 * Shows the dialogs of the session window. The editing dialogs are views over models that hold the
 * data and the checks: a constructor builds the widgets, handlers write edits into the model, and
 * a refresh copies the model back. Filling widgets can raise the same signals as a user's edit, so
 * several dialogs set refreshing_ meanwhile and their handlers return at once. OK reaches the
 * dialog's accept, and where that is overridden here it closes the dialog once the model's Ok
 * agrees. The two error dialogs have no model; the form reaches them through callbacks installed
 * at the end.
 */
#include "ui/frmSessionDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdlib>

#include "forms/dlgAddByVariable.h"
#include "forms/dlgSelectCohorts.h"
#include "forms/dlgSessionPreferences.h"
#include "forms/dlgStandardPops.h"
#include "forms/dlgVariableDefine.h"
#include "forms/dlgVarianceCovarianceMatrix.h"
#include "forms/frmFormatEditor.h"
#include "forms/frmSession.h"
#include "forms/frmSessionText.h"
#include "forms/knHelp.h"
#include "forms/knRegistry.h"
#include "forms/knShellContext.h"

namespace {

// Q and S convert as UTF-8 in both directions. Q stops at the first NUL, because it goes through
// c_str().
QString Q(const std::string& text) { return QString::fromUtf8(text.c_str()); }
std::string S(const QString& text) { return text.toUtf8().toStdString(); }

QTableWidgetItem* Cell(const std::string& text, bool editable, bool enabled) {
  auto* item = new QTableWidgetItem(Q(text));
  // setFlags replaces Qt's default flags, so a cell is editable when both arguments are true. A
  // disabled cell is shown gray and cannot be edited even if editable is passed as true.
  Qt::ItemFlags flags = Qt::ItemIsSelectable;
  if (enabled) flags |= Qt::ItemIsEnabled;
  if (editable && enabled) flags |= Qt::ItemIsEditable;
  item->setFlags(flags);
  return item;
}

// OK and Cancel (and Help when topic >= 0) below a dialog.
QDialogButtonBox* Buttons(QDialog* dialog, QPushButton** help = nullptr) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  // A pointer to a virtual member still dispatches to the override, so OK runs the accept() of the
  // dialog's own class, with its model checks, and not plain QDialog::accept.
  QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  // Help is added when the caller passes a place for the button, and the caller connects it to its
  // own topic.
  if (help != nullptr) *help = box->addButton(QDialogButtonBox::Help);
  return box;
}

// The "Edit Format" dialogs' top: the variable name, edited into the model.
template <class Model>
QFormLayout* NameRow(QDialog* dialog, Model& model, QLineEdit*& name) {
  dialog->setWindowTitle("Edit Format");
  auto* top = new QFormLayout;
  name = new QLineEdit(Q(model.Name()));
  // The lambda keeps a reference to the model, which must therefore outlive the dialog.
  QObject::connect(name, &QLineEdit::textEdited, dialog, [&model](const QString& text) { model.Name() = S(text); });
  top->addRow("Variable Name:", name);
  return top;
}

// OK of the "Edit Format" dialogs: the name as typed, then the model's checks.
template <class Model>
bool AcceptName(Model& model, const QLineEdit* name) {
  // Text set by code raises no textEdited, so the name is read once more before the checks.
  model.Name() = S(name->text());
  return model.Ok();
}

}  // namespace

int frmRunDialogModally(QDialog& dialog) { return dialog.exec(); }

// ---- dlgVariableDefineWidget ----------------------------------------------------------------

dlgVariableDefineWidget::dlgVariableDefineWidget(dlgVariableDefine& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  QFormLayout* top = NameRow(this, model_, name_);
  top->addRow("Position in Data File:", new QLabel(Q(model_.GetPositionText())));
  layout->addLayout(top);

  auto* labels = new QHBoxLayout;
  custom_ = new QCheckBox("Use Custom Display Labels");
  // setChecked in Refresh does not raise clicked, as it would toggled, so this handler needs no
  // refreshing_ test.
  connect(custom_, &QCheckBox::clicked, this, [this](bool checked) {
    model_.SetUseDisplayLabels(checked, isVisible());
    Refresh();
  });
  labels->addWidget(custom_);
  labels->addSpacing(16);
  labels->addWidget(new QLabel("Custom Display Label Source"));
  source_ = new QComboBox;
  for (const std::string& entry : model_.GetLabelSources()) source_->addItem(Q(entry));
  // Connected after the entries are in: the first item added to an empty combo box moves the index
  // from -1 to 0, which would otherwise reach the model as a choice.
  connect(source_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (refreshing_) return;
    model_.ChooseLabelSource(index);
    Refresh();
  });
  labels->addWidget(source_, 1);
  layout->addLayout(labels);

  rows_ = new QTableWidget(0, 4);
  rows_->setHorizontalHeaderLabels(
      {"Include Observation in Modeling", "Value in Data File", "Value Used in Calculation", "Display Label"});
  rows_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  rows_->horizontalHeader()->setSectionResizeMode(kInclude, QHeaderView::ResizeToContents);
  rows_->verticalHeader()->hide();
  rows_->setMinimumSize(760, 300);
  connect(rows_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (refreshing_) return;
    // The table is not sorted, so a table row number is also the index into the model's rows.
    auto& row = model_.Rows()[static_cast<size_t>(item->row())];
    if (item->column() == kInclude) {
      model_.SetRowIncluded(item->row(), item->checkState() == Qt::Checked);
    } else if (item->column() == kCalcValue) {
      row.calcValue = S(item->text());
    } else if (item->column() == kDisplayLabel) {
      row.displayLabel = S(item->text());
    }
    // The whole table is written again because one edit can change other cells: clearing the
    // include box also disables the row's value and label.
    Refresh();
  });
  layout->addWidget(rows_, 1);

  auto* bottom = new QHBoxLayout;
  selectAll_ = new QPushButton;
  connect(selectAll_, &QPushButton::clicked, this, [this] {
    model_.ToggleSelectAll();
    Refresh();
  });
  bottom->addWidget(selectAll_);
  bottom->addStretch();
  bottom->addWidget(Buttons(this));
  layout->addLayout(bottom);
  Refresh();
}

void dlgVariableDefineWidget::Refresh() {
  // Held while the widgets are filled, since setItem raises itemChanged for the new cells.
  // Unguarded, the handler would write them back and call Refresh again without end.
  refreshing_ = true;
  const bool custom = model_.GetUseDisplayLabels();
  custom_->setChecked(custom);
  source_->setEnabled(custom);
  selectAll_->setText(Q(model_.GetSelectButtonCaption()));
  const auto& rows = model_.Rows();
  rows_->setRowCount(static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    const int r = static_cast<int>(i);
    auto* include = new QTableWidgetItem;
    // Neither selectable nor editable, so a click on this cell just switches the check mark.
    include->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    include->setCheckState(rows[i].include ? Qt::Checked : Qt::Unchecked);
    rows_->setItem(r, kInclude, include);
    rows_->setItem(r, kDataValue, Cell(rows[i].dataValue, false, rows[i].include));
    // The calculation value can be edited in an included row that is not a trendLine row; the
    // label needs an included row and custom labels. With custom labels on, an included trendLine
    // row thus has a gray value and an editable label.
    rows_->setItem(r, kCalcValue, Cell(rows[i].calcValue, true, rows[i].include && !rows[i].trendLine));
    rows_->setItem(r, kDisplayLabel, Cell(rows[i].displayLabel, true, rows[i].include && custom));
  }
  refreshing_ = false;
}

void dlgVariableDefineWidget::accept() {
  if (AcceptName(model_, name_)) QDialog::accept();
}

// ---- frmFormatEditorWidget ------------------------------------------------------------------

frmFormatEditorWidget::frmFormatEditorWidget(frmFormatEditor& model, const knShellContext& context, QWidget* parent)
    : QDialog(parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  QFormLayout* top = NameRow(this, model_, name_);
  layout->addLayout(top);

  auto* middle = new QHBoxLayout;
  auto* textColumn = new QVBoxLayout;
  textColumn->addWidget(new QLabel("Value=Label:"));
  text_ = new QPlainTextEdit;  // its context menu cuts, copies and pastes
  text_->setReadOnly(true);
  text_->setEnabled(model_.CanChangeFormat());
  textColumn->addWidget(text_, 1);
  middle->addLayout(textColumn, 1);

  rows_ = new QTableWidget(0, 2);
  rows_->setHorizontalHeaderLabels({"Value", "Label"});
  rows_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  rows_->verticalHeader()->hide();
  // The rows are filled once, before itemChanged is connected, so this dialog works without a
  // refreshing_ flag.
  const auto& rows = model_.Rows();
  rows_->setRowCount(static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    const int r = static_cast<int>(i);
    auto* caption = Cell(rows[i].value + " =", false, true);
    caption->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rows_->setItem(r, 0, caption);
    rows_->setItem(r, 1, Cell(rows[i].label, true, !rows[i].trendLine));
  }
  connect(rows_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // Column 0 holds the fixed value captions; a label goes to the model at the same row index.
    if (item->column() != 1) return;
    model_.Rows()[static_cast<size_t>(item->row())].label = S(item->text());
    // Rebuilds the text from the model and touches just text_, so it does not raise itemChanged
    // again.
    RefreshText();
  });
  middle->addWidget(rows_, 1);
  layout->addLayout(middle, 1);
  setMinimumSize(560, 360);

  QDialogButtonBox* buttons = Buttons(this, &help_);
  // The topic is asked at the click, not when the dialog is built. context is held by reference
  // and must outlive the dialog.
  connect(help_, &QPushButton::clicked, this, [this, &context] { LoadHelpPage(context, model_.HelpTopic()); });
  layout->addWidget(buttons);
  RefreshText();
}

void frmFormatEditorWidget::RefreshText() { text_->setPlainText(Q(model_.GetValueLabelText())); }

void frmFormatEditorWidget::accept() {
  if (AcceptName(model_, name_)) QDialog::accept();
}

// ---- dlgAddByVariableWidget -----------------------------------------------------------------

dlgAddByVariableWidget::dlgAddByVariableWidget(dlgAddByVariable& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  setWindowTitle("Add By Variable");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Available variables:"));
  list_ = new QListWidget;
  for (const std::string& entry : model_.GetEntries()) list_->addItem(Q(entry));
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  layout->addWidget(list_, 1);
  layout->addWidget(Buttons(this));
  resize(320, 360);
}

void dlgAddByVariableWidget::accept() {
  // currentRow() is -1 when nothing is chosen; that value is passed on, and Ok decides about it.
  model_.selected = list_->currentRow();
  if (model_.Ok()) QDialog::accept();
}

// ---- dlgSelectCohortsWidget -----------------------------------------------------------------

dlgSelectCohortsWidget::dlgSelectCohortsWidget(dlgSelectCohorts& model, const knShellContext& context,
                                               QWidget* parent)
    : QDialog(parent), model_(model) {
  // The captions hang on the exact title text. Another title, even one differing in a single
  // letter, selects the wording for a run.
  const bool load = model_.GetTitle() == "Select Cohorts to Load";
  setWindowTitle(Q(model_.GetTitle()));
  auto* layout = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(load ? "Choose By-Variables to Load" : "Choose By-Variables to Run"));
  tree_ = new QTreeWidget;
  tree_->setHeaderHidden(true);
  for (const dlgSelectCohorts::ByVariable& node : model_.Tree()) {
    // The items are made in the model's order, so their positions serve as its indexes later. They
    // get no check state here; Qt draws a check box once an item has one, and the Refresh at the
    // end of the constructor sets it.
    auto* parentItem = new QTreeWidgetItem(tree_, {Q(node.name)});
    parentItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    for (const std::string& label : node.labels) {
      auto* child = new QTreeWidgetItem(parentItem, {Q(label)});
      child->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    }
  }
  tree_->expandAll();
  connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { OnItemChanged(item); });
  left->addWidget(tree_, 1);
  left->addWidget(new QLabel(Q(model_.GetTotalText())));
  columns->addLayout(left, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(load ? "Cohorts to be Loaded" : "Cohorts to Be Included"));
  included_ = new QListWidget;
  right->addWidget(included_, 1);
  count_ = new QLabel;
  right->addWidget(count_);
  columns->addLayout(right, 1);
  layout->addLayout(columns, 1);
  QDialogButtonBox* buttons = Buttons(this, &help_);
  connect(help_, &QPushButton::clicked, this, [&context] { LoadHelpPage(context, 29); });
  layout->addWidget(buttons);
  resize(620, 420);
  Refresh();
}

void dlgSelectCohortsWidget::OnItemChanged(QTreeWidgetItem* item) {
  if (refreshing_) return;
  // A partly checked parent that the user clicks becomes Checked, so SetChecked then gets true for
  // the whole by-variable.
  const bool checked = item->checkState(0) == Qt::Checked;
  if (item->parent() == nullptr) {
    // Index -1 stands for the by-variable as a whole; a child passes its own position instead.
    model_.SetChecked(tree_->indexOfTopLevelItem(item), -1, checked);
  } else {
    model_.SetChecked(tree_->indexOfTopLevelItem(item->parent()), item->parent()->indexOfChild(item), checked);
  }
  // Redraws from the model, as a click on a child can also change its parent's mark and the list
  // of included cohorts.
  Refresh();
}

void dlgSelectCohortsWidget::Refresh() {
  // setCheckState raises itemChanged, so without the flag a mark written here would come back as a
  // click of the user.
  refreshing_ = true;
  const auto& tree = model_.Tree();
  for (int b = 0; b < tree_->topLevelItemCount() && b < static_cast<int>(tree.size()); ++b) {
    QTreeWidgetItem* parentItem = tree_->topLevelItem(b);
    const auto& checked = tree[static_cast<size_t>(b)].checked;
    int on = 0;
    for (int i = 0; i < parentItem->childCount() && i < static_cast<int>(checked.size()); ++i) {
      parentItem->child(i)->setCheckState(0, checked[static_cast<size_t>(i)] ? Qt::Checked : Qt::Unchecked);
      on += checked[static_cast<size_t>(i)] ? 1 : 0;
    }
    // With three labels, 0 checked gives Unchecked, 3 gives Checked, and 1 or 2 give
    // PartiallyChecked. The test for 0 comes first, so a by-variable without labels, where 0
    // equals the size, shows as unchecked.
    parentItem->setCheckState(0, on == 0                                     ? Qt::Unchecked
                                 : on == static_cast<int>(checked.size()) ? Qt::Checked
                                                                          : Qt::PartiallyChecked);
  }
  included_->clear();
  for (const std::string& label : model_.GetIncluded()) included_->addItem(Q(label));
  count_->setText(Q(model_.GetIncludedText()));
  refreshing_ = false;
}

void dlgSelectCohortsWidget::accept() {
  if (model_.Ok()) QDialog::accept();
}

// ---- dlgStandardPopsWidget ------------------------------------------------------------------

dlgStandardPopsWidget::dlgStandardPopsWidget(dlgStandardPops& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  setWindowTitle("Choose Standard Populations");
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel("Choose a Standard Populations file"));
  files_ = new QListWidget;
  for (const std::string& name : model_.GetFileList()) files_->addItem(Q(name));
  left->addWidget(files_, 1);
  left->addWidget(new QLabel("Or select a column from your data file"));
  columns_ = new QListWidget;
  for (const std::string& name : model_.GetColumnList()) columns_->addItem(Q(name));
  left->addWidget(columns_, 1);
  layout->addLayout(left, 3);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel("Standard Populations Preview"));
  preview_ = new QTableWidget(0, 2);
  preview_->setHorizontalHeaderLabels({"Age Group", "Population"});
  preview_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  preview_->verticalHeader()->hide();
  preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  right->addWidget(preview_, 1);
  right->addWidget(Buttons(this));
  layout->addLayout(right, 2);
  // currentRowChanged also comes when Refresh takes the highlight away, with row -1; that is no
  // choice of the user.
  connect(files_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (refreshing_ || row < 0) return;
    model_.ChooseFile(row);
    Refresh();
  });
  connect(columns_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (refreshing_ || row < 0) return;
    model_.ChooseColumn(row);
    Refresh();
  });
  resize(760, 480);
}

void dlgStandardPopsWidget::Refresh() {
  refreshing_ = true;
  // The model says which source is in use, and a list whose source is not loses its highlight.
  // With the row back at -1, a later click on the same entry raises currentRowChanged again.
  if (!model_.GetStandardPopsUsed()) files_->setCurrentRow(-1);
  if (model_.GetStandardPopsColumn() < 0) columns_->setCurrentRow(-1);
  const auto& rows = model_.GetPreview();
  preview_->setRowCount(static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    preview_->setItem(static_cast<int>(i), 0, new QTableWidgetItem(Q(rows[i].first)));
    auto* population = new QTableWidgetItem(Q(rows[i].second));
    population->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    preview_->setItem(static_cast<int>(i), 1, population);
  }
  refreshing_ = false;
}

// ---- dlgSessionPreferencesWidget ------------------------------------------------------------

namespace {

class frmRegistryDefaults : public dlgSessionPreferencesDefaults {
 public:
  Values Load() override {
    double knot = 0.05, apc = 0.05, aapc = 0.05, jump = 0.05;
    int32_t seed = 0;
    knGetShellContext().Settings().GetUserDataSessionPref(knot, apc, aapc, jump, seed);
    namespace T = frmSessionText;
    // Filled by position, so the order here must be that of the fields in Values: the seed first,
    // then the four levels.
    return {std::to_string(seed), T::WithoutTrailingZeros(knot), T::WithoutTrailingZeros(apc),
            T::WithoutTrailingZeros(aapc), T::WithoutTrailingZeros(jump)};
  }
  void Save(const Values& v) override {
    // strtod and atoi read a leading number and give 0 where there is none, so "0.01" becomes 0.01
    // and an empty text 0. Nothing is checked here; that is left to the caller.
    auto number = [](const std::string& text) { return std::strtod(text.c_str(), nullptr); };
    knGetShellContext().Settings().SetUserDataSessionPref(number(v.knotLevel), number(v.apcLevel), number(v.aapcLevel),
                                        number(v.jumpLevel), std::atoi(v.seed.c_str()));
  }
};

}  // namespace

// The caller owns the object. It holds no values: the settings are read and written at the time of
// each Load and Save.
std::unique_ptr<dlgSessionPreferencesDefaults> frmRegistrySessionDefaults() {
  return std::make_unique<frmRegistryDefaults>();
}

dlgSessionPreferencesWidget::dlgSessionPreferencesWidget(dlgSessionPreferences& model,
                                                         dlgSessionPreferencesDefaults& defaults,
                                                         const knShellContext& context, QWidget* parent)
    : QDialog(parent), model_(model), defaults_(defaults) {
  setWindowTitle("Session Preferences");
  auto* layout = new QVBoxLayout(this);

  auto* seedForm = new QGridLayout;
  seed_ = new QLineEdit;
  seed_->setMaxLength(5);
  seed_->installEventFilter(this);
  resetSeed_ = new QPushButton("Reset Seed");
  connect(resetSeed_, &QPushButton::clicked, this, [this] {
    // Pull comes first because Refresh rewrites all the boxes from the model; without it, text
    // typed but not yet taken over would be lost. The other buttons that change the model keep the
    // same order.
    Pull();
    // The widget supplies just a raw 32-bit random number; making a seed of it is left to the
    // model.
    model_.ResetSeed(QRandomGenerator::global()->generate());
    Refresh();
  });
  seedForm->addWidget(new QLabel("Random number seed:"), 0, 0);
  seedForm->addWidget(seed_, 0, 1);
  seedForm->addWidget(resetSeed_, 0, 2);
  layout->addWidget([&] {
    auto* g = new QGroupBox("Permutation Test");
    g->setLayout(seedForm);
    return g;
  }());

  auto* levels = new QFormLayout;
  for (QLineEdit*& box : levels_) box = new QLineEdit;
  apcLabel_ = new QLabel;
  aapcLabel_ = new QLabel;
  levels->addRow("Trendknot locations:", levels_[0]);
  levels->addRow(apcLabel_, levels_[1]);
  levels->addRow(aapcLabel_, levels_[2]);
  levels->addRow("Jump value and comparability ratio:", levels_[3]);
  auto* levelGroup = new QGroupBox("Significance Levels");
  levelGroup->setLayout(levels);
  layout->addWidget(levelGroup);

  auto* empq = new QGridLayout;
  empqSeed_ = new QLineEdit;
  empqSeed_->setMaxLength(5);
  empqSeed_->installEventFilter(this);
  auto* resetEmpq = new QPushButton("Reset Seed");
  connect(resetEmpq, &QPushButton::clicked, this, [this] {
    Pull();
    model_.ResetEmpQSeed(QRandomGenerator::global()->generate());
    Refresh();
  });
  empqType_ = new QComboBox;
  // The index is stored as the model's empqSeedType, so the order counts: 0 is constant, 1 is
  // varying.
  empqType_->addItems({"Constant Seed", "Varying Seed"});
  empq->addWidget(new QLabel("Seed:"), 0, 0);
  empq->addWidget(empqSeed_, 0, 1);
  empq->addWidget(resetEmpq, 0, 2);
  empq->addWidget(new QLabel("Seed type:"), 1, 0);
  empq->addWidget(empqType_, 1, 1, 1, 2);
  auto* empqGroup = new QGroupBox("Empirical Quantile");
  empqGroup->setLayout(empq);
  layout->addWidget(empqGroup);

  auto* defaultsRow = new QHBoxLayout;
  loadDefaults_ = new QPushButton("Load Defaults");
  setDefault_ = new QPushButton("Set As Default");
  connect(loadDefaults_, &QPushButton::clicked, this, [this] {
    Pull();
    model_.LoadDefaults(defaults_);
    Refresh();
  });
  connect(setDefault_, &QPushButton::clicked, this, [this] {
    Pull();
    model_.SetAsDefault(defaults_);
    Refresh();
  });
  defaultsRow->addWidget(loadDefaults_);
  defaultsRow->addWidget(setDefault_);
  defaultsRow->addStretch();
  layout->addLayout(defaultsRow);
  QDialogButtonBox* buttons = Buttons(this, &help_);
  connect(help_, &QPushButton::clicked, this, [&context] { LoadHelpPage(context, 26); });
  layout->addWidget(buttons);
  // The other boxes take what is typed.
  for (QLineEdit* box : {levels_[0], levels_[1], levels_[2], levels_[3], empqSeed_}) {
    // seed_ is not in this list: its keys are handled in eventFilter, which pulls the text before
    // the key takes effect. No Refresh follows a Pull here, so the cursor stays where the user is
    // typing.
    connect(box, &QLineEdit::textEdited, this, [this] { Pull(); });
  }
  Refresh();
}

void dlgSessionPreferencesWidget::Pull() {
  model_.seed = S(seed_->text());
  model_.knotLevel = S(levels_[0]->text());
  model_.apcLevel = S(levels_[1]->text());
  model_.aapcLevel = S(levels_[2]->text());
  model_.jumpLevel = S(levels_[3]->text());
  model_.empqSeed = S(empqSeed_->text());
  model_.empqSeedType = empqType_->currentIndex();
}

void dlgSessionPreferencesWidget::Refresh() {
  // setText raises no textEdited and so starts no Pull; the form can be filled without a guard
  // flag.
  seed_->setText(Q(model_.seed));
  levels_[0]->setText(Q(model_.knotLevel));
  levels_[1]->setText(Q(model_.apcLevel));
  levels_[2]->setText(Q(model_.aapcLevel));
  levels_[3]->setText(Q(model_.jumpLevel));
  apcLabel_->setText(Q(model_.apcLabel + ":"));
  aapcLabel_->setText(Q(model_.aapcLabel + ":"));
  empqSeed_->setText(Q(model_.empqSeed));
  empqType_->setCurrentIndex(model_.empqSeedType);
  loadDefaults_->setEnabled(model_.loadDefaultsEnabled);
  setDefault_->setEnabled(model_.setAsDefaultEnabled);
}

bool dlgSessionPreferencesWidget::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == seed_ || watched == empqSeed_) && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Counts Backspace and a single printable character as typing. Keys without text, such as the
    // arrows, and control characters below 0x20, such as Tab (0x09), go on to the box untouched.
    const bool typed = key->key() == Qt::Key_Backspace || (text.size() == 1 && text[0].unicode() >= 0x20);
    if (typed) {
      // toLatin1 gives 0 for a character outside Latin-1, which then fails the digit test below.
      const char c = key->key() == Qt::Key_Backspace ? '\b' : static_cast<char>(text[0].toLatin1());
      if (watched == seed_) {
        // The model judges the key against the text as it stands before the key is entered, so
        // that text is pulled first.
        Pull();
        if (!model_.SeedKeyAccepted(c)) return true;  // the key is dropped
      } else if (c != '\b' && (c < '0' || c > '9')) {
        // Returning true ends the event here, so typing enters digits but no letters into this
        // box.
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

void dlgSessionPreferencesWidget::accept() {
  // Takes in the last key typed into seed_ and the seed type, which have no connection that pulls
  // them after a change.
  Pull();
  if (model_.Ok()) QDialog::accept();
}

// ---- dlgVarianceCovarianceMatrixWidget ------------------------------------------------------

dlgVarianceCovarianceMatrixWidget::dlgVarianceCovarianceMatrixWidget(dlgVarianceCovarianceMatrix& model,
                                                                     std::string lastFolder,
                                                                     const knShellContext& context, QWidget* parent)
    : QDialog(parent), model_(model), folder_(std::move(lastFolder)) {
  setWindowTitle("Variance-Covariance Matrix Preview");
  auto* layout = new QVBoxLayout(this);
  file_ = new QLabel;
  file_->setWordWrap(true);
  layout->addWidget(file_);
  auto* options = new QHBoxLayout;
  auto* delimiterRow = new QHBoxLayout;
  auto* group = new QButtonGroup(this);
  const char* captions[] = {"Tab", "Space", "Comma", "Semi-colon"};
  for (int i = 0; i < 4; ++i) {
    delimiters_[i] = new QRadioButton(captions[i]);
    // The button id is the delimiter number the model uses, so the order of the captions is tied
    // to that numbering.
    group->addButton(delimiters_[i], i);
    delimiterRow->addWidget(delimiters_[i]);
  }
  connect(group, &QButtonGroup::idClicked, this, [this](int id) {
    if (refreshing_) return;
    model_.delimiter = id;
    // A new delimiter changes how the file is cut into cells, so the preview must be made again
    // and not just redrawn.
    Reread();
  });
  auto* delimiterGroup = new QGroupBox("Delimiters");
  delimiterGroup->setLayout(delimiterRow);
  options->addWidget(delimiterGroup);
  auto* headerColumn = new QVBoxLayout;
  columnHeaders_ = new QCheckBox("Column Headers");
  rowHeaders_ = new QCheckBox("Row Headers");
  for (QCheckBox* box : {columnHeaders_, rowHeaders_}) {
    connect(box, &QCheckBox::clicked, this, [this] {
      model_.columnHeaders = columnHeaders_->isChecked();
      model_.rowHeaders = rowHeaders_->isChecked();
      Reread();
    });
    headerColumn->addWidget(box);
  }
  options->addLayout(headerColumn);
  options->addStretch();
  layout->addLayout(options);
  grid_ = new QTableWidget;
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setMinimumSize(560, 260);
  layout->addWidget(grid_, 1);
  sizes_ = new QLabel;
  layout->addWidget(sizes_);
  auto* bottom = new QHBoxLayout;
  browse_ = new QPushButton("Browse...");
  connect(browse_, &QPushButton::clicked, this, [this] {
    model_.Browse(folder_);
    Refresh();
  });
  bottom->addWidget(browse_);
  bottom->addStretch();
  bottom->addWidget(Buttons(this, &help_));
  connect(help_, &QPushButton::clicked, this, [&context] { LoadHelpPage(context, 10); });
  layout->addLayout(bottom);
  Refresh();
}

void dlgVarianceCovarianceMatrixWidget::Reread() {
  model_.Preview();
  Refresh();
}

void dlgVarianceCovarianceMatrixWidget::Refresh() {
  refreshing_ = true;
  file_->setText("Matrix File: " + Q(model_.GetMatrixFilename()));
  for (int i = 0; i < 4; ++i) delimiters_[i]->setChecked(model_.delimiter == i);
  columnHeaders_->setChecked(model_.columnHeaders);
  rowHeaders_->setChecked(model_.rowHeaders);
  const auto& cells = model_.GetGrid();
  const int nRows = static_cast<int>(cells.size());
  // The first row sets the column count. If it has 3 cells, a row of 2 leaves its last place empty
  // and a row of 5 shows its first 3.
  const int nColumns = cells.empty() ? 0 : static_cast<int>(cells.front().size());
  // clear() also removes the old header texts, which would otherwise stay when the new matrix has
  // no captions.
  grid_->clear();
  grid_->setRowCount(nRows);
  grid_->setColumnCount(nColumns);
  for (int r = 0; r < nRows; ++r) {
    const auto& row = cells[static_cast<size_t>(r)];
    for (int c = 0; c < nColumns && c < static_cast<int>(row.size()); ++c) {
      grid_->setItem(r, c, new QTableWidgetItem(Q(row[static_cast<size_t>(c)])));
    }
  }
  QStringList columnCaptions, rowCaptions;
  for (const std::string& caption : model_.GetColumnCaptions()) columnCaptions << Q(caption);
  for (const std::string& caption : model_.GetRowCaptions()) rowCaptions << Q(caption);
  // Qt sets labels for existing columns only, so this follows setColumnCount. Without captions the
  // headers keep Qt's own numbers, starting at 1.
  if (!columnCaptions.isEmpty()) grid_->setHorizontalHeaderLabels(columnCaptions);
  if (!rowCaptions.isEmpty()) grid_->setVerticalHeaderLabels(rowCaptions);
  sizes_->setText("Number of Observations: " + Q(model_.GetObservationsText()) + "      Number of Rows: " +
                  Q(model_.GetRowsText()) + "      Number of Columns: " + Q(model_.GetColumnsText()));
  refreshing_ = false;
}

void dlgVarianceCovarianceMatrixWidget::accept() {
  if (model_.Ok()) {
    QDialog::accept();
    return;
  }
  // A refused OK keeps the window open. When the model wants a file, the file choice follows at
  // once, and the user confirms the result with another OK.
  if (model_.BrowseWanted()) {
    model_.Browse(folder_);
    Refresh();
  }
}

// ---- the error dialogs ----------------------------------------------------------------------

dlgSessionErrorWidget::dlgSessionErrorWidget(const std::string& text, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Session Error");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("The following errors were found in the session data:"));
  text_ = new QPlainTextEdit(Q(text));
  text_->setReadOnly(true);
  layout->addWidget(text_, 1);
  auto* buttons = new QDialogButtonBox;
  QPushButton* close = buttons->addButton("Close", QDialogButtonBox::AcceptRole);
  close->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
  resize(520, 300);
}

dlgNewInputFileWarningWidget::dlgNewInputFileWarningWidget(const std::string& newFile, const std::string& currentFile,
                                                           QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  // The flags given above leave out the close button, so the user picks one of the two actions.
  // Escape still rejects, which counts as keeping the original file.
  setWindowTitle("Error Loading New Data File!");
  auto* layout = new QVBoxLayout(this);
  auto text = [layout](const QString& line, bool bold = false) {
    auto* label = new QLabel(line);
    label->setWordWrap(true);
    if (bold) label->setStyleSheet("font-weight: bold");
    layout->addWidget(label);
  };
  text("Trendknot encountered a problem trying to load the new data file with the current variable definitions.",
       true);
  auto* files = new QFormLayout;
  auto* newLabel = new QLabel(Q(newFile));
  auto* currentLabel = new QLabel(Q(currentFile));
  newLabel->setWordWrap(true);
  currentLabel->setWordWrap(true);
  files->addRow("New data file:", newLabel);
  files->addRow("Current data file:", currentLabel);
  layout->addLayout(files);
  text("Trendknot can either load the new data file and reset the variable definitions");
  load_ = new QPushButton("&Load New Data File, Reset Variable Definitions");
  layout->addWidget(load_);
  auto* orLabel = new QLabel("- or -");
  orLabel->setAlignment(Qt::AlignCenter);
  layout->addWidget(orLabel);
  text("Trendknot can keep the original data file and variable definitions");
  keep_ = new QPushButton("&Keep Original Data File and Variable Definitions");
  layout->addWidget(keep_);
  connect(load_, &QPushButton::clicked, this, &QDialog::accept);
  connect(keep_, &QPushButton::clicked, this, &QDialog::reject);
  setMinimumWidth(520);
}

// parent and run are copied into the callbacks, which outlive this call; parent must still exist
// when the form uses them. A dialog is made on the stack for each question.
void frmInstallSessionErrorDialogs(frmSession& form, QWidget* parent, frmDialogRunner run) {
  form.showSessionError = [parent, run](const std::string& errors) {
    dlgSessionErrorWidget dialog(errors, parent);
    run(dialog);
  };
  form.askLoadNewInputFile = [parent, run](const std::string& newFile, const std::string& currentFile) {
    dlgNewInputFileWarningWidget dialog(newFile, currentFile, parent);
    // Whatever is not Accepted, Escape included, keeps the original file.
    return run(dialog) == QDialog::Accepted;
  };
}
