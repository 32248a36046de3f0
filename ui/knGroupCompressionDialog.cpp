/*
 * Binds two dialogs and a job window to models that hold the rules. In the compression dialog the
 * Combine, Compress and Rename kinds of handler read the selected rows, pass them to the model and
 * call Refresh, which rebuilds both grids from it. The Apply buttons and the mode choice go
 * through ReportJob, which shows a failed job and refills the cohort list before that Refresh. The
 * labels dialog instead holds the user's edits in its grid and writes them to its model only on
 * OK. The last function gives a session form the callbacks that open the job window and show its
 * errors.
 */
#include "ui/knGroupCompressionDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "forms/dlgGroupCompression.h"
#include "forms/frmSession.h"
#include "forms/knClusterCompressionJob.h"

namespace {

// The bytes are read as UTF-8, which matches the toStdString calls that carry edited names back to
// the model.
QString Q(const KnString& text) { return QString::fromUtf8(text.GetCString()); }

// Starts with no rows; Refresh sets the row count. Selection by whole rows matters, because
// SelectedRows asks Qt for fully selected rows and a lone selected cell would not be reported.
// Extended selection allows several rows at once, which Combine and Compress can use.
QTableWidget* MakeGrid(const QStringList& headers) {
  auto* grid = new QTableWidget(0, static_cast<int>(headers.size()));
  grid->setHorizontalHeaderLabels(headers);
  grid->verticalHeader()->hide();
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  grid->horizontalHeader()->setStretchLastSection(true);
  return grid;
}

// A negative count gives an empty cell, while zero is a real count and prints "0". Values are
// rounded to whole numbers, so 12.7 shows as "13".
QString Count(double value) {
  if (value < 0.0) return QString();
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

}  // namespace

knGroupCompressionDialog::knGroupCompressionDialog(dlgGroupCompression& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(QString::fromStdString(model.Caption()));
  // The default question changes the name only on OK. Cancel returns false and leaves it as it
  // was, so callers must test the result before they rename. An empty text confirmed with OK still
  // counts as an answer.
  askName_ = [this](std::string& name) {
    bool ok = false;
    const QString text = QInputDialog::getText(this, "Rename Group", "Name:", QLineEdit::Normal,
                                               QString::fromStdString(name), &ok);
    if (ok) name = text.toStdString();
    return ok;
  };
  auto* layout = new QVBoxLayout(this);
  same_ = new QRadioButton(QString::fromStdString(model.SameGroupingText()));
  individual_ = new QRadioButton(QString::fromStdString(model.IndividualText()));
  (model.IsIndividualMode() ? individual_ : same_)->setChecked(true);
  layout->addWidget(same_);
  layout->addWidget(individual_);
  auto* info = new QHBoxLayout;
  info->addWidget(new QLabel(QString::fromStdString(model.ThresholdText())));
  info->addStretch(1);
  info->addWidget(new QLabel(QString::fromStdString(model.CompressionTypeText())));
  layout->addLayout(info);

  // All cohorts.
  allPanel_ = new QGroupBox("Custom Grouping");
  auto* all = new QHBoxLayout(allPanel_);
  groups_ = MakeGrid({"Group", "Start Group Label", "End Group Label"});
  groups_->setColumnWidth(0, 170);
  groups_->setColumnWidth(1, 130);
  all->addWidget(groups_, 1);
  auto* allButtons = new QVBoxLayout;
  combine_ = new QPushButton("Co&mbine Groups");
  uncombine_ = new QPushButton("&Uncombine Groups");
  rename_ = new QPushButton("R&ename Group");
  defineLabels_ = new QPushButton("&Define Group Labels");
  defineLabels_->setVisible(false);
  for (QPushButton* b : {combine_, uncombine_, rename_, defineLabels_}) allButtons->addWidget(b);
  // The labels object lives only for this click: it starts from the model's initial labels, and
  // the callback has to store the result before it returns. Only a true result rebuilds the grids.
  connect(defineLabels_, &QPushButton::clicked, this, [this] {
    if (!define_) return;
    dlgAdjustVariable labels(model_.InitialLabels());
    if (define_(labels)) Refresh();
  });
  allButtons->addStretch(1);
  all->addLayout(allButtons);
  layout->addWidget(allPanel_, 1);
  connect(combine_, &QPushButton::clicked, this, [this] {
    model_.Combine(SelectedRows(groups_));
    Refresh();
  });
  // Uncombine works on exactly one row. Refresh runs in either case, so the selection is cleared
  // even when nothing was changed.
  connect(uncombine_, &QPushButton::clicked, this, [this] {
    const auto rows = SelectedRows(groups_);
    if (rows.size() == 1) model_.Uncombine(rows[0]);
    Refresh();
  });
  // The row number can index NewGroups directly because Refresh puts group r into row r. The
  // current label is copied into a local string first, so the question edits the copy and a
  // cancelled question leaves the model untouched.
  connect(rename_, &QPushButton::clicked, this, [this] {
    const auto rows = SelectedRows(groups_);
    if (rows.size() != 1) return;
    std::string name = model_.NewGroups()[static_cast<size_t>(rows[0])].label.GetCString();
    dlgRenameVarGroup rename;
    if (!askName_(name)) return;
    rename.SetName(name);
    model_.Rename(rows[0], rename);
    Refresh();
  });
  // The model decides which selections can be combined or uncombined; only the one-row rule for
  // Rename is kept here. Refresh disables the three buttons again after every rebuild.
  connect(groups_, &QTableWidget::itemSelectionChanged, this, [this] {
    const auto rows = SelectedRows(groups_);
    combine_->setEnabled(model_.CanCombine(rows));
    uncombine_->setEnabled(model_.CanUncombine(rows));
    rename_->setEnabled(rows.size() == 1);
  });

  // One cohort at a time.
  cohortPanel_ = new QGroupBox("Individual Cohorts");
  auto* one = new QVBoxLayout(cohortPanel_);
  auto* apply = new QHBoxLayout;
  auto* applyGroups = new QPushButton("Apply Custom Groupings to All Cohorts");
  auto* applyCompress = new QPushButton("Apply Custom Groupings to All Cohorts and Auto-Compress");
  apply->addWidget(applyGroups);
  apply->addWidget(applyCompress);
  apply->addStretch(1);
  one->addLayout(apply);
  auto* nav = new QHBoxLayout;
  cohorts_ = new QComboBox;
  // Keeps a long cohort label from setting the width of the list and, through it, of the dialog.
  cohorts_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  auto* first = new QPushButton("|<");
  auto* previous = new QPushButton("<");
  auto* next = new QPushButton(">");
  auto* last = new QPushButton(">|");
  nav->addWidget(new QLabel("Cohort:"));
  nav->addWidget(cohorts_, 1);
  for (QPushButton* b : {first, previous, next, last}) {
    b->setFixedWidth(36);
    nav->addWidget(b);
  }
  one->addLayout(nav);
  cohortMessage_ = new QLabel;
  cohortMessage_->setWordWrap(true);
  cohortMessage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  one->addWidget(cohortMessage_);
  auto* row = new QHBoxLayout;
  cohortGrid_ = MakeGrid({"Group", "Smallest Yearly Count"});
  cohortGrid_->setColumnWidth(0, 260);
  row->addWidget(cohortGrid_, 1);
  auto* oneButtons = new QVBoxLayout;
  compress_ = new QPushButton("Com&press Group");
  uncompress_ = new QPushButton("U&ncompress Group");
  renameCohortRow_ = new QPushButton("&Rename Group");
  oneButtons->addWidget(compress_);
  oneButtons->addWidget(uncompress_);
  oneButtons->addWidget(renameCohortRow_);
  oneButtons->addStretch(1);
  row->addLayout(oneButtons);
  one->addLayout(row, 1);
  layout->addWidget(cohortPanel_, 1);
  // Clamping lets the four buttons pass an index outside the list: with three cohorts, ">" on
  // index 2 asks for 3 and stays on 2, which emits no change signal. The empty list must be left
  // out first, since std::clamp needs its upper bound, here -1, not to lie below 0. The button
  // handlers hold their own copies of this lambda, so it may go out of scope with the constructor.
  auto go = [this](int index) {
    if (cohorts_->count() == 0) return;
    cohorts_->setCurrentIndex(std::clamp(index, 0, cohorts_->count() - 1));
  };
  connect(first, &QPushButton::clicked, this, [go] { go(0); });
  connect(previous, &QPushButton::clicked, this, [this, go] { go(cohorts_->currentIndex() - 1); });
  connect(next, &QPushButton::clicked, this, [this, go] { go(cohorts_->currentIndex() + 1); });
  connect(last, &QPushButton::clicked, this, [this, go] { go(cohorts_->count() - 1); });
  // Only a change made by the user or the navigation buttons may select a cohort in the model;
  // changes made while the list is being refilled are ignored.
  connect(cohorts_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!filling_) ShowCohort(index);
  });
  connect(compress_, &QPushButton::clicked, this, [this] {
    model_.CompressRows(SelectedRows(cohortGrid_));
    Refresh();
  });
  connect(uncompress_, &QPushButton::clicked, this, [this] {
    model_.UncompressRows(SelectedRows(cohortGrid_));
    Refresh();
  });
  // Same steps as for the custom groups, but the row indexes the grouping of the current cohort,
  // so the new name goes to that cohort's row through RenameCohortRow.
  connect(renameCohortRow_, &QPushButton::clicked, this, [this] {
    const auto rows = SelectedRows(cohortGrid_);
    if (rows.size() != 1) return;
    std::string name = model_.CohortGrouping().GetFormat(rows[0]).label.GetCString();
    if (!askName_(name)) return;
    dlgRenameVarGroup rename;
    rename.SetName(name);
    model_.RenameCohortRow(rows[0], rename);
    Refresh();
  });
  // The selection alone is not enough here: without an enabled cohort grid the three buttons stay
  // disabled whatever is selected. Compress and Uncompress take one or more rows, Rename exactly
  // one.
  connect(cohortGrid_, &QTableWidget::itemSelectionChanged, this, [this] {
    const auto rows = SelectedRows(cohortGrid_);
    const bool grid = model_.IsCohortGridEnabled();
    compress_->setEnabled(grid && !rows.empty());
    uncompress_->setEnabled(grid && !rows.empty());
    renameCohortRow_->setEnabled(grid && rows.size() == 1);
  });
  connect(applyGroups, &QPushButton::clicked, this, [this] {
    model_.ApplyCustomGroupings(false);
    ReportJob();
  });
  // The argument is the only difference between the two Apply buttons: true belongs to the one
  // that also compresses.
  connect(applyCompress, &QPushButton::clicked, this, [this] {
    model_.ApplyCustomGroupings(true);
    ReportJob();
  });
  // One connection covers both choices, since the radio buttons exclude each other: picking the
  // individual one unchecks this one, "on" arrives as false and the model gets true. It is made
  // after the initial setChecked, so building the dialog does not set the mode in the model.
  connect(same_, &QRadioButton::toggled, this, [this](bool on) {
    model_.SetIndividualMode(!on);
    ReportJob();
  });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton("OK");
  auto* cancel = new QPushButton("Cancel");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  setMinimumSize(700, 640);
  // Both calls use widgets created above, and the member pointers have no initial value, so they
  // must stay at the end of the constructor.
  FillCohortList();
  Refresh();
}

// Clearing the list moves its current index to -1, and the first added item moves it to 0. Without
// the flag each move would reach SelectCohort, and a model standing on cohort 2 would be on cohort
// 0 before its current cohort is read below. The flag must drop again at the end, or later choices
// would be ignored.
void knGroupCompressionDialog::FillCohortList() {
  filling_ = true;
  cohorts_->clear();
  for (int i = 0; i < model_.GetNumCohorts(); ++i) cohorts_->addItem(QString::fromStdString(model_.CohortLabel(i)));
  cohorts_->setCurrentIndex(model_.GetCurrentCohort());
  filling_ = false;
}

// The error is shown before the widgets are rebuilt, and only if a display was set. The rebuild
// follows after success and failure alike.
void knGroupCompressionDialog::ReportJob() {
  if (model_.LastJobFailed() && showError_) showError_(model_.LastJobError());
  FillCohortList();
  Refresh();
}

// Qt returns selected rows in no promised order, so they are sorted: the model gets ascending row
// numbers however the user clicked them. No selection gives an empty vector.
std::vector<int> knGroupCompressionDialog::SelectedRows(QTableWidget* grid) const {
  std::vector<int> rows;
  for (const QModelIndex& index : grid->selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void knGroupCompressionDialog::ShowCohort(int cohort) {
  model_.SelectCohort(cohort);
  Refresh();
}

// Rebuilds all that depends on the model, so every handler that changes it must end here. The
// selection is dropped, because row numbers chosen before a change may mean other groups
// afterwards. setItem replaces the old cell items, and the table deletes those.
void knGroupCompressionDialog::Refresh() {
  const bool individual = model_.IsIndividualMode();
  allPanel_->setEnabled(!individual);
  cohortPanel_->setEnabled(individual);
  const auto& groups = model_.NewGroups();
  groups_->clearSelection();
  groups_->setRowCount(static_cast<int>(groups.size()));
  for (int r = 0; r < static_cast<int>(groups.size()); ++r) {
    const knAdjustVarFormat& g = groups[static_cast<size_t>(r)];
    groups_->setItem(r, 0, new QTableWidgetItem(Q(g.label)));
    groups_->setItem(r, 1, new QTableWidgetItem(Q(g.startLabel)));
    groups_->setItem(r, 2, new QTableWidgetItem(Q(g.endLabel)));
  }
  // Clearing the selection can run the selection handlers, so the buttons are switched off after
  // the rows are filled, to match the now empty selection.
  combine_->setEnabled(false);
  uncombine_->setEnabled(false);
  rename_->setEnabled(false);
  // A cohort whose compression failed shows its message, not its grid.
  const bool haveCohort = model_.GetCurrentCohort() >= 0;
  const bool grid = model_.IsCohortGridEnabled();
  // A negative current cohort means there is none to ask for a message, hence the fixed text.
  // Message and grid are shown in turn, never together.
  cohortMessage_->setText(haveCohort ? QString::fromStdString(model_.CohortErrorMessage())
                                     : QString("No cohorts have been compressed."));
  cohortMessage_->setVisible(!grid);
  cohortGrid_->setVisible(grid);
  cohortGrid_->setEnabled(grid);
  compress_->setEnabled(false);
  uncompress_->setEnabled(false);
  renameCohortRow_->setEnabled(false);
  const knClusterFormat& grouping = model_.CohortGrouping();
  cohortGrid_->clearSelection();
  cohortGrid_->setRowCount(grouping.GetNumFormats());
  for (int r = 0; r < grouping.GetNumFormats(); ++r) {
    const knAdjustVarFormat g = grouping.GetFormat(r);
    cohortGrid_->setItem(r, 0, new QTableWidgetItem(Q(g.label)));
    cohortGrid_->setItem(r, 1, new QTableWidgetItem(Count(g.minCount)));
  }
}

// The visibility test reads the member, as the parameter has already been moved from. Passing an
// empty function hides the button again.
void knGroupCompressionDialog::SetDefineLabels(std::function<bool(dlgAdjustVariable&)> define) {
  define_ = std::move(define);
  defineLabels_->setVisible(static_cast<bool>(define_));
}

// Grid row r stands for model row r throughout, so the model's rows must not be added or removed
// while the dialog is open.
knAdjustVariableDialog::knAdjustVariableDialog(dlgAdjustVariable& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(QString::fromStdString(model.Caption()));
  auto* layout = new QVBoxLayout(this);
  grid_ = new QTableWidget(static_cast<int>(model.Rows().size()), 4);
  grid_->setHorizontalHeaderLabels({"Label", "Start Group Label", "End Group Label", "Suffix Label"});
  grid_->verticalHeader()->hide();
  for (size_t r = 0; r < model.Rows().size(); ++r) {
    const dlgAdjustVariable::Row& row = model.Rows()[r];
    const std::string texts[4] = {row.label, row.start, row.end, row.suffix};
    for (int col = 0; col < 4; ++col) {
      auto* item = new QTableWidgetItem(QString::fromStdString(texts[col]));
      // Columns 0 and 3, the label and the suffix, are read-only; only the start and end labels
      // can be edited.
      if (col == 0 || col == 3) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      grid_->setItem(static_cast<int>(r), col, item);
    }
  }
  grid_->resizeColumnsToContents();
  grid_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(grid_, 1);
  auto* suffixRow = new QHBoxLayout;
  suffixRow->addWidget(new QLabel("Suffix:"));
  auto* suffix = new QLineEdit(QString::fromStdString(model.CommonSuffix()));
  suffixRow->addWidget(suffix, 1);
  layout->addLayout(suffixRow);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton("OK");
  auto* cancel = new QPushButton("Cancel");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  // Copies back just the editable columns and the common suffix, then closes. Cancel skips this,
  // so the model keeps its former texts.
  connect(ok, &QPushButton::clicked, this, [this, suffix] {
    for (size_t r = 0; r < model_.Rows().size(); ++r) {
      model_.Rows()[r].start = grid_->item(static_cast<int>(r), 1)->text().toStdString();
      model_.Rows()[r].end = grid_->item(static_cast<int>(r), 2)->text().toStdString();
    }
    model_.CommonSuffix() = suffix->text().toStdString();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  setMinimumSize(520, 360);
}

// ---- knClusterCompressionJobDialog -----------------------------------------------------

knClusterCompressionJobDialog::knClusterCompressionJobDialog(knClusterCompressionJob& job, QWidget* parent)
    : knWorkerJobDialog(
          knClusterCompressionJob::Caption(), knClusterCompressionJob::Text(), job.Tracker(), [&job] { job.Run(); },
          [&job](knWorkerJobDialog& window) {
            // Only a finished job closes the window by itself. Any result other than Done or
            // Failed is reported as a cancel, so a new result value would need its own branch
            // here.
            if (job.GetResult() == knClusterCompressionJob::Result::Done) {
              window.Accept();
              return;
            }
            window.ShowEnded(job.GetResult() == knClusterCompressionJob::Result::Failed ? "Abnormal Termination!"
                                                                                        : "KNO Load Cancelled by User!");
          },
          parent) {}

void frmInstallClusterCompressionWindow(frmSession& form, QWidget* parent, frmDialogRunner run,
                                        std::function<void(const KnException&)> display) {
  // The form keeps this callback, so it holds its own copies of the parent pointer and the runner.
  // The window is a local that borrows the job: the runner must not return before the window has
  // ended, and the parent must still exist when a job starts.
  form.runClusterCompression = [parent, run](knClusterCompressionJob& job) {
    knClusterCompressionJobDialog dialog(job, parent);
    run(dialog);
  };
  form.showCompressionError = std::move(display);
}
