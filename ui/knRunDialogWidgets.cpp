/*
 * Builds modal warnings, questions and error lists and offers them through knQtRunDialogs. A
 * dialog takes its texts from a model when it is constructed, and the two that ask for choices
 * write the answers back from their button handlers. The knQtRunDialogs methods mostly make a
 * dialog on the stack, run it until it closes, and return the answer as a bool or leave it in the
 * model. Warnings may go through the shell context instead, so another dialog service can show
 * them.
 */
#include "ui/knRunDialogWidgets.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "forms/dlgRunDialogs.h"
#include "forms/knHelp.h"
#include "forms/knNoticeModels.h"
#include "forms/knNotices.h"
#include "forms/knShellContext.h"

namespace {

// Reads up to the first zero byte, as UTF-8.
QString Q(const std::string& text) { return QString::fromUtf8(text.c_str()); }

QLabel* Text(const std::string& text, QWidget* parent) {
  auto* label = new QLabel(Q(text), parent);
  label->setWordWrap(true);
  return label;
}

// A bold label (the error dialogs' titles).
QLabel* BoldTitle(const std::string& text, QWidget* parent) {
  auto* title = new QLabel(Q(text), parent);
  QFont font = title->font();
  font.setBold(true);
  title->setFont(font);
  return title;
}

// A read-only two-column grid of whole-row selection and wrapped text.
QTableWidget* ErrorGrid(const std::vector<frmErrorRow>& rows, const char* first, QWidget* parent) {
  auto* grid = new QTableWidget(static_cast<int>(rows.size()), 2, parent);
  grid->setHorizontalHeaderLabels({first, "Description"});
  grid->verticalHeader()->hide();
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setWordWrap(true);
  // The description column takes the width left over, so only the first column gets a width of its
  // own below.
  grid->horizontalHeader()->setStretchLastSection(true);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    grid->setItem(r, 0, new QTableWidgetItem(Q(rows[static_cast<size_t>(r)].first)));
    grid->setItem(r, 1, new QTableWidgetItem(Q(rows[static_cast<size_t>(r)].second)));
  }
  grid->setColumnWidth(0, 200);
  grid->resizeRowsToContents();
  // The rows wrap to the width the description finally gets, not to the
  // column's width before the dialog was laid out.
  QObject::connect(
      grid->horizontalHeader(), &QHeaderView::sectionResized, grid, [grid] { grid->resizeRowsToContents(); },
      Qt::QueuedConnection);
  return grid;
}

// The stretch in front pushes the buttons to the right, in the order given.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  for (QPushButton* b : buttons) row->addWidget(b);
  return row;
}

}  // namespace

// The OK button accepts and the other rejects. Closing the window also rejects, so callers can
// read acceptance as a clear yes.
knTwoButtonDialog::knTwoButtonDialog(const std::string& caption, const std::string& message, const std::string& okText,
                                     const std::string& cancelText, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(Q(caption));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Text(message, this));
  ok_ = new QPushButton(Q(okText), this);
  cancel_ = new QPushButton(Q(cancelText), this);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  layout->addLayout(ButtonRow({ok_, cancel_}));
  setMinimumWidth(460);
}

// Button position doubles as the result: 0 for the FSM-only text, 1 for all models, 2 for cancel.
// The model is held by reference and must outlive the dialog.
knEmpQFSMNagDialog::knEmpQFSMNagDialog(dlgEmpQFSMNag& model, QWidget* parent) : QDialog(parent), model_(model) {
  setWindowTitle(Q(model.Caption()));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Text(dlgEmpQFSMNag::Message(), this));
  nag_ = new QCheckBox(Q(model.NagText()), this);
  default_ = new QCheckBox(Q(model.DefaultText()), this);
  layout->addWidget(nag_);
  layout->addWidget(default_);
  const std::string texts[3] = {model.FsmOnlyText(), model.AllModelsText(), model.CancelText()};
  for (int i = 0; i < 3; ++i) {
    buttons_[i] = new QPushButton(Q(texts[i]), this);
    // The index is captured by value, because the loop is over when a button is clicked.
    connect(buttons_[i], &QPushButton::clicked, this, [this, i] {
      model_.SetResult(i);
      // Both boxes are stored whichever button is pressed, cancel included.
      model_.SetNagCheck(nag_->isChecked());
      model_.SetSetDefault(default_->isChecked());
      i == 2 ? reject() : accept();
    });
  }
  // One button a line: the texts are long.
  for (QPushButton* b : buttons_) layout->addWidget(b);
  // Closed otherwise: the model keeps its result 2 (cancel).
  setMinimumWidth(560);
}

knNumberOfObservationsDialog::knNumberOfObservationsDialog(dlgNumberOfObservations& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(Q(model.Caption()));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Text(model.TitleText(), this));
  const std::string texts[3] = {model.UseDefaultsText(), model.UseHighestMaxText(), model.DontExecuteText()};
  for (int i = 0; i < 3; ++i) {
    choices_[i] = new QRadioButton(Q(texts[i]), this);
    // The buttons share one parent, so Qt lets only one be checked; a choice outside 0 to 2 starts
    // with none checked.
    choices_[i]->setChecked(model.GetChoice() == i);
    // A long choice wraps in a label beside its button.
    auto* row = new QHBoxLayout;
    // The text moves to the label, since a radio button does not wrap its own; the buddy ties the
    // label's shortcut to the button.
    choices_[i]->setText(QString());
    row->addWidget(choices_[i]);
    QLabel* label = Text(texts[i], this);
    label->setBuddy(choices_[i]);
    row->addWidget(label, 1);
    layout->addLayout(row);
  }
  auto* link = new QLabel(QString("<a href=\"#\">%1</a>").arg(Q(model.LinkText())), this);
  // The link has no page of its own; activating it opens the help topic.
  connect(link, &QLabel::linkActivated, this, [] { LoadHelpPage(knGetShellContext(), dlgNumberOfObservations::kHelpTopic); });
  layout->addWidget(link);
  ok_ = new QPushButton("&Ok", this);
  auto* cancel = new QPushButton("&Cancel", this);
  auto* help = new QPushButton("&Help", this);
  connect(ok_, &QPushButton::clicked, this, [this] {
    // The checked position is stored before OnOKClick, so that call works with the new choice.
    // With none checked the model keeps its old one.
    for (int i = 0; i < 3; ++i)
      if (choices_[i]->isChecked()) model_.SetChoice(i);
    model_.OnOKClick();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [] { LoadHelpPage(knGetShellContext(), dlgNumberOfObservations::kHelpTopic); });
  layout->addLayout(ButtonRow({ok_, cancel, help}));
  setMinimumWidth(520);
}

// Nothing is decided here: Close only rejects, and the caller ignores the result.
knCohortDataErrorDialog::knCohortDataErrorDialog(const dlgCohortDataError& model, QWidget* parent) : QDialog(parent) {
  setWindowTitle(Q(model.Caption()));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BoldTitle(model.Title(), this));
  layout->addWidget(Text(model.ErrorTypeText(), this));
  grid_ = ErrorGrid(model.Rows(), "Type", this);
  layout->addWidget(grid_, 1);
  layout->addWidget(new QLabel(Q(model.TotalText()), this));
  layout->addWidget(new QLabel(Q(model.WithIssuesText()), this));
  auto* help = new QPushButton("&Help", this);
  auto* close = new QPushButton("&Close", this);
  // Shares its help topic with the cohort error list.
  connect(help, &QPushButton::clicked, this, [] { LoadHelpPage(knGetShellContext(), frmCohortErrorList::kHelpTopic); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  layout->addLayout(ButtonRow({help, close}));
  setMinimumSize(640, 360);
}

// Both grids are built whether or not they have rows, then hidden with their labels as the model
// says. OK and Cancel give the caller its decision.
knCohortErrorListDialog::knCohortErrorListDialog(const frmCohortErrorList& model, QWidget* parent) : QDialog(parent) {
  setWindowTitle(Q(model.Caption()));
  const double f = model.GetFontFactor();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BoldTitle(model.Title(), this));
  auto* cohortLabel = Text(model.CohortText(), this);
  layout->addWidget(cohortLabel);
  cohorts_ = ErrorGrid(model.CohortRows(), "Cohort", this);
  layout->addWidget(cohorts_, 1);
  generalLabel_ = Text(model.GeneralText(), this);
  layout->addWidget(generalLabel_);
  general_ = ErrorGrid(model.GeneralRows(), "Type", this);
  layout->addWidget(general_, 1);
  // Only the grids that have rows show.
  cohortLabel->setVisible(model.IsCohortGridVisible());
  cohorts_->setVisible(model.IsCohortGridVisible());
  generalLabel_->setVisible(model.IsGeneralGridVisible());
  general_->setVisible(model.IsGeneralGridVisible());
  layout->addWidget(new QLabel(Q(model.NumberOfCohortsText()), this));
  layout->addWidget(new QLabel(Q(model.NumberOfErrorsText()), this));
  layout->addWidget(Text(model.MessageText(), this));
  ok_ = new QPushButton("&OK", this);
  auto* cancel = new QPushButton("&Cancel", this);
  auto* help = new QPushButton("&Help", this);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [] { LoadHelpPage(knGetShellContext(), frmCohortErrorList::kHelpTopic); });
  layout->addLayout(ButtonRow({ok_, cancel, help}));
  const bool both = model.IsCohortGridVisible() && model.IsGeneralGridVisible();
  // The font factor scales the whole minimum: one grid at factor 1.5 gives 960 by 570. With both
  // grids showing, kBothGridsHeight replaces the 380.
  setMinimumSize(static_cast<int>(640 * f), static_cast<int>((both ? frmCohortErrorList::kBothGridsHeight : 380) * f));
  resize(minimumSize());
}

// ---- knQtRunDialogs -------------------------------------------------------------

void knQtRunDialogs::Warning(const std::string& text, int32_t kind) {
  const knShellContext& context = knGetShellContext();
  // The context's own dialog service comes first; the plain dialog below serves when none is set.
  if (context.dialogs != nullptr) {
    knWarningDialogModel model(text, kind);
    context.dialogs->ShowWarning(model);
    return;
  }
  knTwoButtonDialog dialog("Warning!", text, "Ok", "", parent_);
  // Hiding the cancel button leaves a message with a single button.
  dialog.CancelButton()->hide();
  dialog.exec();
}

bool knQtRunDialogs::LinearAAPCWarning(const dlgLinearAAPCWarning& d) {
  knTwoButtonDialog dialog(d.Caption(), d.Message(), d.OkText(), d.CancelText(), parent_);
  // False covers both the cancel button and a closed window.
  return dialog.exec() == QDialog::Accepted;
}

bool knQtRunDialogs::EmpQJumpWarning(const dlgEmpQJumpWarning& d) {
  knTwoButtonDialog dialog(d.Caption(), d.Message(), d.OkText(), d.CancelText(), parent_);
  return dialog.exec() == QDialog::Accepted;
}

void knQtRunDialogs::EmpQFSMNag(dlgEmpQFSMNag& d) {
  knEmpQFSMNagDialog dialog(d, parent_);
  // The result of exec is not used, because the answer is already in d.
  dialog.exec();
}

bool knQtRunDialogs::NagWarning(int32_t nagSwitch, const std::string& caption, const std::string& text) {
  // Goes through the shell context, so parent_ plays no part.
  return ShowNagWarning(knGetShellContext(), caption, text, nagSwitch, true);
}

bool knQtRunDialogs::NumberOfObservations(dlgNumberOfObservations& d) {
  knNumberOfObservationsDialog dialog(d, parent_);
  // On false the button handlers have written nothing to d.
  return dialog.exec() == QDialog::Accepted;
}

void knQtRunDialogs::CohortDataError(const dlgCohortDataError& d) {
  knCohortDataErrorDialog dialog(d, parent_);
  dialog.exec();
}

bool knQtRunDialogs::CohortErrorList(const frmCohortErrorList& list) {
  knCohortErrorListDialog dialog(list, parent_);
  // True comes from OK alone; Cancel and closing the window both give false.
  return dialog.exec() == QDialog::Accepted;
}
