/*
 * Shows a text import model as a three-step wizard and hooks it, with a check of the input file,
 * into the session form. The model holds the choices: a user action calls one of its setters and
 * then Refresh, which writes the model's state back into the widgets, so the widgets keep little
 * of their own beyond the selected list rows. Ok asks the model to finish and closes the dialog
 * only if it agrees. The installed callback creates a dialog for one run and lends the model a
 * verification hook for that time.
 */
#include "ui/frmTextImportDialog.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/KnException.h"
#include "core/knProgressTracker.h"
#include "forms/frmReadData.h"
#include "forms/frmSession.h"
#include "forms/frmTextImport.h"
#include "forms/knReadDataJobs.h"
#include "platform/knPrompter.h"
#include "ui/frmReadDataDialog.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The model is borrowed and must outlive the dialog. Refresh comes last because it writes to the
// widgets of all three steps and to the buttons, which must exist by then.
frmTextImportDialog::frmTextImportDialog(frmTextImport& model, QWidget* parent) : QDialog(parent), model_(model) {
  setObjectName("frmTextImport");
  setWindowTitle(Q(model_.Caption()));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildLayoutBox());

  stepTitle_ = new QLabel;
  QFont bold = stepTitle_->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.15);
  stepTitle_->setFont(bold);
  layout->addWidget(stepTitle_);
  steps_ = new QStackedWidget;
  // The order of the pages is the model's step number: Refresh hands GetStep() straight to
  // setCurrentIndex, so these are steps 0, 1 and 2.
  steps_->addWidget(BuildIndependentStep());
  steps_->addWidget(BuildByVarStep());
  steps_->addWidget(BuildRolesStep());
  layout->addWidget(steps_, 1);

  auto* buttons = new QHBoxLayout;
  previous_ = new QPushButton("Previous");
  next_ = new QPushButton("Next");
  ok_ = new QPushButton("Ok");
  cancel_ = new QPushButton("Cancel");
  // Push buttons in a QDialog are auto-default, so without this Enter could press one of these
  // four and change the step or close the wizard.
  for (QPushButton* b : {previous_, next_, ok_, cancel_}) b->setAutoDefault(false);
  buttons->addWidget(previous_);
  buttons->addWidget(next_);
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  connect(previous_, &QPushButton::clicked, this, [this] {
    model_.Previous();
    Refresh();
  });
  connect(next_, &QPushButton::clicked, this, [this] {
    model_.Next();
    Refresh();
  });
  connect(ok_, &QPushButton::clicked, this, &frmTextImportDialog::Ok);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  resize(780, 640);
  Refresh();
}

QWidget* frmTextImportDialog::BuildLayoutBox() {
  auto* box = new QGroupBox("Data File");
  auto* column = new QVBoxLayout(box);
  auto* row = new QHBoxLayout;
  auto* choices = new QFormLayout;
  delimiter_ = new QComboBox;
  for (const std::string& item : frmTextImport::DelimiterItems()) delimiter_->addItem(Q(item));
  missing_ = new QComboBox;
  for (const std::string& item : frmTextImport::MissingItems()) missing_->addItem(Q(item));
  choices->addRow("Delimiter:", delimiter_);
  choices->addRow("Missing Character:", missing_);
  row->addLayout(choices);
  row->addSpacing(24);
  headers_ = new QCheckBox("File contains column headers");
  row->addWidget(headers_, 0, Qt::AlignTop);
  row->addStretch(1);
  column->addLayout(row);
  preview_ = new QPlainTextEdit;
  preview_->setReadOnly(true);
  preview_->setLineWrapMode(QPlainTextEdit::NoWrap);
  preview_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  preview_->setMinimumHeight(preview_->fontMetrics().lineSpacing() * 8);
  QString text;
  // The preview is read once, while the dialog is built; Refresh does not renew it.
  for (const std::string& line : model_.Preview()) text += Q(line) + "\n";
  preview_->setPlainText(text);
  column->addWidget(preview_, 1);
  auto* note = new QLabel(Q(model_.PreviewNote()));
  note->setWordWrap(true);
  column->addWidget(note);

  // QComboBox emits activated only for a choice by the user, so setCurrentIndex in Refresh does
  // not lead back here.
  connect(delimiter_, &QComboBox::activated, this, [this](int index) {
    model_.SetDelimiter(index);
    Refresh();
  });
  connect(missing_, &QComboBox::activated, this, [this](int index) {
    model_.SetMissing(index);
    Refresh();
  });
  connect(headers_, &QCheckBox::toggled, this, [this](bool on) {
    // Unlike activated, toggled also fires when code changes the box, so a change made by Refresh
    // must not be written back to the model.
    if (refreshing_) return;
    model_.SetHasHeaders(on);
    Refresh();
  });
  return box;
}

QWidget* frmTextImportDialog::BuildIndependentStep() {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  independent_ = new QComboBox;
  // Shown while the current index is -1, that is, while no column is chosen.
  independent_->setPlaceholderText("(choose a column)");
  independent_->setMinimumContentsLength(24);
  form->addRow("Independent Variable:", independent_);
  auto* hint = new QLabel("Choose the column that holds the independent variable (for example the year).");
  hint->setWordWrap(true);
  form->addRow(hint);
  connect(independent_, &QComboBox::activated, this, [this](int index) {
    model_.SetIndependentColumn(index);
    Refresh();
  });
  return page;
}

QWidget* frmTextImportDialog::BuildByVarStep() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  auto* question = new QHBoxLayout;
  question->addWidget(new QLabel("Do you have any By-Variables?"));
  byVarsYes_ = new QRadioButton("Yes");
  byVarsNo_ = new QRadioButton("No");
  auto* group = new QButtonGroup(page);
  group->addButton(byVarsYes_);
  group->addButton(byVarsNo_);
  question->addWidget(byVarsYes_);
  question->addWidget(byVarsNo_);
  question->addStretch(1);
  column->addLayout(question);

  auto* lists = new QGridLayout;
  lists->addWidget(new QLabel("Columns:"), 0, 0);
  lists->addWidget(new QLabel("By-Variables (in order):"), 0, 2);
  available_ = new QListWidget;
  byVars_ = new QListWidget;
  lists->addWidget(available_, 1, 0);
  lists->addWidget(byVars_, 1, 2);
  auto* middle = new QVBoxLayout;
  add_ = new QPushButton("Add");
  remove_ = new QPushButton("Remove");
  middle->addStretch(1);
  middle->addWidget(add_);
  middle->addWidget(remove_);
  middle->addStretch(1);
  lists->addLayout(middle, 1, 1);
  auto* order = new QVBoxLayout;
  up_ = new QPushButton("Up");
  down_ = new QPushButton("Down");
  order->addStretch(1);
  order->addWidget(up_);
  order->addWidget(down_);
  order->addStretch(1);
  lists->addLayout(order, 1, 3);
  column->addLayout(lists, 1);

  connect(byVarsYes_, &QRadioButton::clicked, this, [this] {
    model_.SetHasByVars(true);
    Refresh();
  });
  connect(byVarsNo_, &QRadioButton::clicked, this, [this] {
    model_.SetHasByVars(false);
    Refresh();
  });
  connect(add_, &QPushButton::clicked, this, [this] {
    QListWidgetItem* item = available_->currentItem();
    if (item == nullptr) return;
    // The model wants the column's number in the file, not the list row. With columns 0, 2 and 3
    // still available, row 1 carries 2 in its user data.
    model_.AddByVar(item->data(Qt::UserRole).toInt());
    Refresh();
  });
  connect(remove_, &QPushButton::clicked, this, [this] {
    // Here the model takes the position in the by-variable order, not a column number.
    model_.RemoveByVar(byVars_->currentRow());
    Refresh();
  });
  connect(up_, &QPushButton::clicked, this, [this] {
    // Remembers the row before the move, because Refresh refills the list and puts the selection
    // back on the same row number. Selecting row - 1 afterwards keeps the moved entry selected, so
    // repeated clicks carry it further up; from row 2 the selection goes to 1.
    const int row = byVars_->currentRow();
    model_.MoveByVarUp(row);
    Refresh();
    if (row > 0) byVars_->setCurrentRow(row - 1);
  });
  connect(down_, &QPushButton::clicked, this, [this] {
    const int row = byVars_->currentRow();
    model_.MoveByVarDown(row);
    Refresh();
    // Follows the entry only if there is a row below: of three entries, row 1 moves the selection
    // to 2, while row 2 stays.
    if (row >= 0 && row + 1 < byVars_->count()) byVars_->setCurrentRow(row + 1);
  });
  // Goes through the button rather than the model, so a double click does nothing while Add is
  // disabled.
  connect(available_, &QListWidget::itemDoubleClicked, add_, &QPushButton::click);
  // A new selection changes no data, but Add, Remove, Up and Down are enabled by the current rows
  // and must be worked out again.
  connect(available_, &QListWidget::currentRowChanged, this, [this] { Refresh(); });
  connect(byVars_, &QListWidget::currentRowChanged, this, [this] { Refresh(); });
  return page;
}

QWidget* frmTextImportDialog::BuildRolesStep() {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  roleRows_ = new QWidget;
  roleGrid_ = new QGridLayout(roleRows_);
  roleGrid_->setColumnStretch(3, 1);
  scroll->setWidget(roleRows_);
  return scroll;
}

void frmTextImportDialog::RebuildRoleRows() {
  for (QLayoutItem* item = roleGrid_->takeAt(0); item != nullptr; item = roleGrid_->takeAt(0)) {
    // Taking an item from the layout frees neither the item nor its widget. The widget is deleted
    // later, from the event loop, so that a box is not destroyed while one of its own signals is
    // still being handled.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  roleNames_.clear();
  roleBoxes_.clear();
  const std::vector<std::string>& columns = model_.Columns();
  for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
    auto* label = new QLabel(Q(model_.VariableLabel(c)));
    auto* name = new QLabel(Q(columns[static_cast<size_t>(c)]));
    auto* box = new QComboBox;
    for (const std::string& item : frmTextImport::RoleItems()) box->addItem(Q(item));
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    roleGrid_->addWidget(label, c, 0);
    roleGrid_->addWidget(name, c, 1);
    roleGrid_->addWidget(box, c, 2);
    // Captures the column by value, since the loop variable is gone when the signal arrives.
    connect(box, &QComboBox::activated, this, [this, c](int index) {
      model_.SetRole(c, index);
      Refresh();
    });
    roleNames_.push_back(name);
    roleBoxes_.push_back(box);
  }
  roleGrid_->setRowStretch(static_cast<int>(columns.size()), 1);
  // Remembers which columns the rows were built for; Refresh rebuilds them only when the names or
  // their order differ.
  roleColumns_ = columns;
}

// Gives nullptr for a column outside the rows built so far.
QComboBox* frmTextImportDialog::RoleBox(int column) const {
  return column >= 0 && column < static_cast<int>(roleBoxes_.size()) ? roleBoxes_[static_cast<size_t>(column)]
                                                                        : nullptr;
}

// Copies the whole model state into the widgets and may be called after any change. The flag stops
// nested calls, and the signal blockers keep the widgets' own updates from reaching the handlers.
void frmTextImportDialog::Refresh() {
  if (refreshing_) return;
  refreshing_ = true;
  const std::vector<std::string>& columns = model_.Columns();
  {
    const QSignalBlocker b1(delimiter_), b2(missing_), b3(headers_);
    delimiter_->setCurrentIndex(model_.GetDelimiter());
    missing_->setCurrentIndex(model_.GetMissing());
    headers_->setChecked(model_.GetHasHeaders());
  }
  stepTitle_->setText(Q(model_.StepTitle()));
  steps_->setCurrentIndex(model_.GetStep());
  previous_->setEnabled(model_.CanGoPrevious());
  next_->setEnabled(model_.CanGoNext());

  {
    const QSignalBlocker block(independent_);
    independent_->clear();
    for (const std::string& name : columns) independent_->addItem(Q(name));
    independent_->setCurrentIndex(model_.GetIndependentColumn());
  }

  {
    const QSignalBlocker b1(byVarsYes_), b2(byVarsNo_), b3(available_), b4(byVars_);
    byVarsYes_->setChecked(model_.GetHasByVars());
    // An exclusive group refuses to uncheck its checked button directly, so a change from Yes to
    // No takes effect in this call: checking No unchecks Yes.
    byVarsNo_->setChecked(!model_.GetHasByVars());
    // Read before clear(), which loses the selection. The old row is later capped at the last one:
    // if row 3 of four entries goes, min(3, 2) selects row 2, and an empty list gives -1, no
    // selection.
    const int availableRow = available_->currentRow();
    const int byVarRow = byVars_->currentRow();
    available_->clear();
    for (int32_t c : model_.AvailableByVarColumns()) {
      // Giving the list as parent already appends the item, so no addItem follows.
      auto* item = new QListWidgetItem(Q(columns[static_cast<size_t>(c)]), available_);
      item->setData(Qt::UserRole, c);
    }
    byVars_->clear();
    for (int32_t c : model_.ByVarOrder()) byVars_->addItem(Q(columns[static_cast<size_t>(c)]));
    available_->setCurrentRow(std::min(availableRow, available_->count() - 1));
    byVars_->setCurrentRow(std::min(byVarRow, byVars_->count() - 1));
    const bool has = model_.GetHasByVars();
    available_->setEnabled(has);
    byVars_->setEnabled(has);
    add_->setEnabled(has && available_->currentRow() >= 0);
    const int row = byVars_->currentRow();
    remove_->setEnabled(has && row >= 0);
    // Up needs a row above and Down a row below: of three by-variables, row 0 allows only Down,
    // row 1 both and row 2 only Up.
    up_->setEnabled(has && row > 0);
    down_->setEnabled(has && row >= 0 && row + 1 < byVars_->count());
  }

  // Must come before the loop, which expects one box for each current column.
  if (roleColumns_ != columns) RebuildRoleRows();
  for (int c = 0; c < static_cast<int>(roleBoxes_.size()); ++c) {
    const QSignalBlocker block(roleBoxes_[static_cast<size_t>(c)]);
    roleBoxes_[static_cast<size_t>(c)]->setCurrentIndex(model_.GetRole(c));
    // The independent variable and the by-variables are chosen in steps 1 and 2.
    roleBoxes_[static_cast<size_t>(c)]->setEnabled(model_.IsRemainingColumn(c));
  }
  refreshing_ = false;
}

// The dialog stays open when the model declines or throws a KnException, so the user can correct
// the choices and try again.
void frmTextImportDialog::Ok() {
  try {
    if (model_.OnOkClick()) accept();
  } catch (KnException& e) {
    e.AddCallpath("OnOkClick()", "frmTextImportDialog");
    model_.GetPrompter().Message(e.GetErrorMessage(), "Error", knButtons::Ok, knIcon::Error);
  }
}

// Runs the verification as a job behind its own window and returns true only if the job finished
// and the file was verified. Failures and data errors are reported through the prompter; a cancel
// returns false without a message.
bool frmVerifyInputFile(knSession& session, knPrompter& prompter, QWidget* parent) {
  knReadDataJobs::VerifyResult result = knReadDataJobs::VerifyResult::Cancelled;
  std::string message;
  frmReadData job(frmReadData::kVerifyCaption, frmReadData::kVerifyMessage, [&](knProgressTracker& tracker) {
    result = knReadDataJobs::VerifyInputFile(session, tracker, message);
    // The verification reports a cancel by its return value, so the flag is set here to let the
    // job's tracker know it too.
    if (result == knReadDataJobs::VerifyResult::Cancelled) tracker.SetIsCancelled(true);
  });
  {
    // The block ends the window's life before the outcome is read, so any message appears after it
    // has gone.
    frmReadDataDialog window(job, parent);
    window.exec();
  }
  // The exception is read only for a failed job. A DataError is different: the job itself ended
  // normally, and the text comes from the verification.
  if (job.GetResult() == frmReadData::Result::Failed) {
    prompter.Message(job.GetException()->GetErrorMessage(), "Error", knButtons::Ok, knIcon::Error);
    return false;
  }
  if (job.GetResult() != frmReadData::Result::Done) return false;
  if (result == knReadDataJobs::VerifyResult::DataError) {
    prompter.Message(message, "ERROR!!!", knButtons::Ok, knIcon::Error);
    return false;
  }
  return result == knReadDataJobs::VerifyResult::Verified;
}

// The callback stays in the form after this function returns, so it holds its own copies of the
// runner and the parent pointer; the parent must still exist whenever an import is started.
void frmInstallTextImportWizard(frmSession& form, QWidget* parent, frmDialogRunner run) {
  form.runTextImport = [parent, run](frmTextImport& model) {
    frmTextImportDialog dialog(model, parent);
    knPrompter& prompter = model.GetPrompter();
    model.SetVerification([&dialog, &prompter](knSession& session) {
      return frmVerifyInputFile(session, prompter, &dialog);
    });
    const bool ok = run(dialog) == QDialog::Accepted;
    // The hook refers to the local dialog, so it is removed before the dialog goes out of scope;
    // the model lives on after this call.
    model.SetVerification({});
    return ok;
  };
}
