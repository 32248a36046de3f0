/*
 * Builds the widgets once and then keeps them a mirror of the model. Each editing slot passes the
 * user's action to the model, and ShowModel then copies the model's state back into the controls,
 * so a slot does not adjust other controls itself. showing_ is raised during that copy, because
 * setting a check box or combo box from code emits the same signals as the user does. The
 * constructor must create the controls before its closing call to ShowModel, which touches them
 * through c_, rows_ and fullBounds_.
 */
#include "ui/knAAPCDefinitionsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

#include "core/KnException.h"
#include "forms/knHelp.h"
#include "forms/knNotices.h"
#include "forms/knRegistry.h"
#include "forms/knShellContext.h"

namespace {

// Saving or loading the defaults: a failure of the preferences file is
// shown, the dialog stays.
void WithPreferences(const char* function, const std::function<void()>& run) {
  try {
    // Only a KnException is handled here; an exception of another type passes on to the caller.
    run();
  } catch (KnException& e) {
    e.AddCallpath(function, "dlgDefineAAPCs");
    DisplayBasisException(e);
  }
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

QLineEdit* ReadOnlyBox(QWidget* parent) {
  auto* box = new QLineEdit(parent);
  box->setReadOnly(true);
  box->setMaximumWidth(90);
  return box;
}

constexpr int kHelpTopic = 27;

}  // namespace

// The model is initialised ahead of the body because the title, the explanations and the combo box
// items are read from it while the widgets are built.
knAAPCDefinitionsDialog::knAAPCDefinitionsDialog(knSession& session, std::vector<double> x, bool fromOutput,
                                                 double jumpLocation, knPrompter& prompter, QWidget* parent)
    : QDialog(parent), model_(session, std::move(x), fromOutput, jumpLocation, prompter) {
  setWindowTitle(Q(model_.Title()));
  auto* layout = new QVBoxLayout(this);
  auto* explanation = new QLabel(Q(model_.Explanation()), this);
  explanation->setWordWrap(true);
  layout->addWidget(explanation);
  auto* quantile = new QLabel(Q(model_.QuantileNote()), this);
  quantile->setWordWrap(true);
  quantile->setStyleSheet("color: #a00000");
  // Decided once, at construction: ShowModel does not revisit this label, although it derives the
  // enabled states from the same lock.
  quantile->setVisible(model_.IsLocked());
  layout->addWidget(quantile);
  layout->addWidget(new QLabel(Q(model_.Across()), this));

  auto* ranges = new QGroupBox(this);
  auto* grid = new QGridLayout(ranges);
  c_.fullRange = new QCheckBox("Entire range", ranges);
  // Spans two columns so that the bounds beside it line up with those of the "Last" rows, which
  // need a check box and a selector first.
  grid->addWidget(c_.fullRange, 0, 0, 1, 2);
  QLineEdit* first = ReadOnlyBox(ranges);
  QLineEdit* last = ReadOnlyBox(ranges);
  first->setText(Q(model_.GetFirstX()));
  last->setText(Q(model_.GetLastX()));
  grid->addWidget(first, 0, 2);
  grid->addWidget(new QLabel("to", ranges), 0, 3);
  grid->addWidget(last, 0, 4);
  grid->setColumnStretch(5, 1);
  fullBounds_ = {first, last};
  connect(c_.fullRange, &QCheckBox::toggled, this, [this](bool on) {
    if (showing_) return;
    model_.SetFullRange(on);
    ShowModel();
  });
  for (int k = 0; k < 2; ++k) {
    c_.lastN[k] = new QCheckBox("Last", ranges);
    c_.selectors[k] = new QComboBox(ranges);
    c_.selectors[k]->setObjectName(k == 0 ? "cmbEndRanges1" : "cmbEndRanges2");
    // The items go in before the signal is connected. The first item added to an empty combo box
    // moves its index from -1 to 0, which would otherwise reach the model as a choice of the user.
    for (const std::string& item : model_.GetItems()) c_.selectors[k]->addItem(Q(item));
    c_.lower[k] = ReadOnlyBox(ranges);
    c_.upper[k] = ReadOnlyBox(ranges);
    grid->addWidget(c_.lastN[k], k + 1, 0);
    grid->addWidget(c_.selectors[k], k + 1, 1);
    grid->addWidget(c_.lower[k], k + 1, 2);
    grid->addWidget(new QLabel("to", ranges), k + 1, 3);
    grid->addWidget(c_.upper[k], k + 1, 4);
    connect(c_.lastN[k], &QCheckBox::toggled, this, [this, k](bool on) {
      if (showing_) return;
      model_.SetLastNChecked(k, on);
      ShowModel();
    });
    connect(c_.selectors[k], qOverload<int>(&QComboBox::currentIndexChanged), this, [this, k](int index) {
      if (showing_) return;
      model_.SelectLastN(k, index);
      ShowModel();
    });
  }
  layout->addWidget(ranges);

  auto* custom = new QGroupBox(this);
  auto* rows = new QVBoxLayout(custom);
  // The rows for the maximum number of ranges are created up front and later only shown or hidden,
  // so the arrays can be indexed for any r below the maximum. Captions and object names count from
  // 1: r = 0 gives "Custom Range 1" and txtCRStart1.
  for (int r = 0; r < knAAPCDefinitionsModel::kMaxCustomRanges; ++r) {
    auto* row = new QWidget(custom);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new QLabel(QString("Custom Range %1").arg(r + 1), row));
    c_.starts[r] = new QLineEdit(row);
    c_.ends[r] = new QLineEdit(row);
    c_.starts[r]->setObjectName(QString("txtCRStart%1").arg(r + 1));
    c_.ends[r]->setObjectName(QString("txtCREnd%1").arg(r + 1));
    c_.starts[r]->setMaximumWidth(90);
    c_.ends[r]->setMaximumWidth(90);
    c_.deletes[r] = new QPushButton("Delete", row);
    line->addWidget(c_.starts[r]);
    line->addWidget(new QLabel("to", row));
    line->addWidget(c_.ends[r]);
    line->addWidget(c_.deletes[r]);
    line->addStretch(1);
    rows->addWidget(row);
    rows_[r] = row;
    // textEdited reports typing only, not setText, so the texts written by ShowModel do not come
    // back as edits.
    for (QLineEdit* box : {c_.starts[r], c_.ends[r]})
      connect(box, &QLineEdit::textEdited, this, [this, r] { StoreRow(r); });
    connect(c_.deletes[r], &QPushButton::clicked, this, [this, r] {
      // No widget is destroyed: ShowModel writes the remaining ranges into the rows and hides
      // those beyond the new count.
      model_.DeleteRange(r);
      ShowModel();
    });
  }
  c_.add = new QPushButton("+ Add Range", custom);
  rows->addWidget(c_.add, 0, Qt::AlignLeft);
  connect(c_.add, &QPushButton::clicked, this, [this] {
    model_.AddRange();
    ShowModel();
  });
  layout->addWidget(custom);

  auto* buttons = new QHBoxLayout();
  c_.loadDefaults = new QPushButton("&Load Defaults", this);
  c_.setDefaults = new QPushButton("&Set As Default", this);
  c_.ok = new QPushButton("&OK", this);
  auto* cancel = new QPushButton("&Cancel", this);
  auto* help = new QPushButton("&Help", this);
  for (QPushButton* b : {c_.loadDefaults, c_.setDefaults, c_.ok, cancel, help}) buttons->addWidget(b);
  layout->addLayout(buttons);
  c_.ok->setDefault(true);
  connect(c_.ok, &QPushButton::clicked, this, [this] { OnOkClick(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [] { LoadHelpPage(kHelpTopic); });
  connect(c_.loadDefaults, &QPushButton::clicked, this, [this] {
    WithPreferences("OnLoadDefaultsClick()", [this] {
      // Fetched inside the guarded call so that a KnException from opening the settings is shown
      // in the same way as one from loading them.
      knRegistry& registry = knGetShellContext().Settings();
      model_.LoadDefaults(registry);
    });
    ShowModel();
  });
  connect(c_.setDefaults, &QPushButton::clicked, this, [this] {
    WithPreferences("OnSetDefaultsClick()", [this] {
      knRegistry& registry = knGetShellContext().Settings();
      model_.SetAsDefault(registry);
    });
    ShowModel();
  });

  knRegistry& registry = knGetShellContext().Settings();
  model_.Open(registry);
  ShowModel();
}

// Runs on every keystroke and hands over both ends as plain text, so a half-typed number reaches
// the model too. The refresh that follows brings the buttons up to date while the user is still
// typing.
void knAAPCDefinitionsDialog::StoreRow(int row) {
  if (showing_) return;
  model_.SetCustom(row, c_.starts[row]->text().toStdString(), c_.ends[row]->text().toStdString());
  ShowModel();
}

// Can be called at any time after construction. showing_ is lowered only at the end, so an early
// return added in between would leave the slots deaf to the user.
void knAAPCDefinitionsDialog::ShowModel() {
  showing_ = true;
  const bool open = !model_.IsLocked();
  c_.fullRange->setChecked(model_.GetFullRange());
  c_.fullRange->setEnabled(open);
  // These follow the check mark and not the lock, so the bounds in use stay readable in a locked
  // dialog.
  for (QLineEdit* box : fullBounds_) box->setEnabled(model_.GetFullRange());
  for (int k = 0; k < 2; ++k) {
    const knAAPCDefinitionsModel::LastN& n = model_.GetLastN(k);
    c_.lastN[k]->setChecked(n.checked);
    c_.lastN[k]->setEnabled(open);
    c_.selectors[k]->setCurrentIndex(n.selected);
    c_.selectors[k]->setEnabled(open && n.checked);
    c_.lower[k]->setText(Q(n.lower));
    c_.upper[k]->setText(Q(n.upper));
    c_.lower[k]->setEnabled(n.checked);
    c_.upper[k]->setEnabled(n.checked);
  }
  for (int r = 0; r < knAAPCDefinitionsModel::kMaxCustomRanges; ++r) {
    const bool shown = r < model_.GetCustomCount();
    rows_[r]->setVisible(shown);
    const knAAPCDefinitionsModel::Custom& row = model_.GetCustom(r);
    // Text that is already right is left alone, since setText puts the cursor at the end. Typing a
    // 5 into the middle of "10" would otherwise throw the cursor behind the 0.
    if (c_.starts[r]->text().toStdString() != row.start) c_.starts[r]->setText(Q(row.start));
    if (c_.ends[r]->text().toStdString() != row.end) c_.ends[r]->setText(Q(row.end));
    for (QWidget* w : std::initializer_list<QWidget*>{c_.starts[r], c_.ends[r], c_.deletes[r]}) w->setEnabled(open);
  }
  c_.add->setEnabled(model_.IsAddEnabled());
  c_.loadDefaults->setEnabled(model_.IsLoadDefaultsEnabled());
  c_.setDefaults->setEnabled(model_.IsSetDefaultsEnabled());
  // shownRows_ starts at -1, so the first call fits the height. Later calls do so only when the
  // number of ranges changes, for example from 2 to 3, and a height the user dragged survives
  // plain typing.
  if (shownRows_ != model_.GetCustomCount()) {
    // The dialog takes the height of its rows: a deleted row's space is
    // not spread over the rows left (the buttons stay under the pointer's
    // row).
    shownRows_ = model_.GetCustomCount();
    if (layout() != nullptr) {
      // The rows' layout learns of the hidden rows now, not at the next
      // event-loop turn.
      if (QLayout* rows = rows_[0]->parentWidget()->layout()) rows->invalidate();
      layout()->activate();
      // The word-wrapped labels make the needed height depend on the width, so it is asked for the
      // present width, which is kept.
      resize(width(), hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height());
    }
  }
  showing_ = false;
}

void knAAPCDefinitionsDialog::OnOkClick() {
  if (model_.Ok()) accept();
}
