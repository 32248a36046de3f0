/*
 * Shows the session preferences and passes every decision to the dlgSessionPreferences model. Take
 * copies all fields from the widgets into the model and Refresh copies them back, along with the
 * enabled state of the two defaults buttons. The reset and defaults buttons run Take, then one
 * model operation, then Refresh, so text typed but not yet stored survives the round trip. Key
 * presses in the two seed fields pass through eventFilter before the fields see them.
 */
#include "ui/knSessionPreferencesDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include "forms/dlgSessionPreferences.h"
#include "forms/knHelp.h"
#include "forms/knShellContext.h"

namespace {

QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string S(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

// The model, the defaults and the context are held by reference, the last two inside the button
// handlers, so all three must outlive the dialog.
knSessionPreferencesDialog::knSessionPreferencesDialog(dlgSessionPreferences& model,
                                                       dlgSessionPreferencesDefaults& defaults,
                                                       const knShellContext& context, QWidget* pParent)
    : QDialog(pParent), model_(model) {
  setWindowTitle(QStringLiteral("Session Preferences"));
  auto* layout = new QVBoxLayout(this);

  auto* permutation = new QGroupBox(QStringLiteral("Permutation Test"), this);
  auto* seedRow = new QHBoxLayout(permutation);
  seedRow->addWidget(new QLabel(QStringLiteral("Random Number Seed:"), permutation));
  pSeed_ = new QLineEdit(permutation);
  // The limit also cuts text set by Refresh, so a seed shows at most five characters.
  pSeed_->setMaxLength(5);
  // The filter must be installed on the field itself for the dialog to see keys before the field
  // inserts them.
  pSeed_->installEventFilter(this);
  auto* resetSeed = new QPushButton(QStringLiteral("Reset Seed"), permutation);
  seedRow->addWidget(pSeed_);
  seedRow->addWidget(resetSeed);
  layout->addWidget(permutation);

  auto* levels = new QGroupBox(QStringLiteral("Significance Levels"), this);
  auto* form = new QFormLayout(levels);
  // The position in this array fixes the meaning of pLevels_: 0 knot, 1 APC, 2 AAPC, 3 jump. Take
  // and Refresh use the same indexes, so a new row or another order has to be changed in all three
  // places.
  const QString captions[4] = {QStringLiteral("Trendknot Locations:"), Q(model_.apcLabel + ":"),
                               Q(model_.aapcLabel + ":"), QStringLiteral("Jump Value / Comparability Ratio:")};
  for (int i = 0; i < 4; ++i) {
    pLevels_[i] = new QLineEdit(levels);
    form->addRow(captions[i], pLevels_[i]);
  }
  layout->addWidget(levels);

  auto* empq = new QGroupBox(QStringLiteral("Empirical Quantile"), this);
  auto* empqRow = new QHBoxLayout(empq);
  empqRow->addWidget(new QLabel(QStringLiteral("Random Number Seed:"), empq));
  pEmpQSeed_ = new QLineEdit(empq);
  pEmpQSeed_->setMaxLength(5);
  pEmpQSeed_->installEventFilter(this);
  auto* resetEmpQ = new QPushButton(QStringLiteral("Reset Seed"), empq);
  pSeedType_ = new QComboBox(empq);
  // The order of the items is the stored value: empqSeedType is 0 for constant and 1 for varying.
  pSeedType_->addItems({QStringLiteral("Constant Seed"), QStringLiteral("Varying Seed")});
  empqRow->addWidget(pEmpQSeed_);
  empqRow->addWidget(resetEmpQ);
  empqRow->addWidget(pSeedType_);
  layout->addWidget(empq);

  auto* defaultsRow = new QHBoxLayout;
  pLoadDefaults_ = new QPushButton(QStringLiteral("Load Defaults"), this);
  pSetAsDefault_ = new QPushButton(QStringLiteral("Set As Default"), this);
  defaultsRow->addWidget(pLoadDefaults_);
  defaultsRow->addWidget(pSetAsDefault_);
  defaultsRow->addStretch();
  layout->addLayout(defaultsRow);

  auto* buttons = new QHBoxLayout;
  auto* help = new QPushButton(QStringLiteral("Help"), this);
  pOk_ = new QPushButton(QStringLiteral("OK"), this);
  pOk_->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  buttons->addWidget(help);
  buttons->addStretch();
  buttons->addWidget(pOk_);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  // Without Take, Refresh would put the model's older values over whatever was just typed in the
  // other fields.
  connect(resetSeed, &QPushButton::clicked, this, [this] {
    Take();
    model_.ResetSeed(QRandomGenerator::global()->generate());
    Refresh();
  });
  connect(resetEmpQ, &QPushButton::clicked, this, [this] {
    Take();
    model_.ResetEmpQSeed(QRandomGenerator::global()->generate());
    Refresh();
  });
  connect(pLoadDefaults_, &QPushButton::clicked, this, [this, &defaults] {
    Take();
    model_.LoadDefaults(defaults);
    Refresh();
  });
  connect(pSetAsDefault_, &QPushButton::clicked, this, [this, &defaults] {
    Take();
    model_.SetAsDefault(defaults);
    Refresh();
  });
  // When the model refuses, the dialog stays open and the fields keep the text as typed, since no
  // Refresh follows.
  connect(pOk_, &QPushButton::clicked, this, [this] {
    Take();
    if (model_.Ok()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [&context] { LoadHelpPage(context, 26); });
  Refresh();
}

// Returning true swallows the key and returning false lets the field handle it.
bool knSessionPreferencesDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || (watched != pSeed_ && watched != pEmpQSeed_))
    return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const QString text = key->text();
  // Keys that type nothing (arrows, Tab, Delete) pass.
  if (text.isEmpty() || key->key() == Qt::Key_Delete) return false;
  // Backspace is mapped explicitly, so the test does not depend on the text the key event carries.
  // A character outside Latin-1 becomes 0, which the digit test below rejects.
  const char c = key->key() == Qt::Key_Backspace ? '\b' : text.at(0).toLatin1();
  // Here '7' gives false and is typed, 'a' gives true and is dropped, and backspace passes.
  if (watched == pEmpQSeed_) return c != '\b' && (c < '0' || c > '9');
  // The first key typed into the permutation seed asks about the Type I error.
  Take();
  // Take has just run, so the model judges the key against the seed as it stood before this key.
  // Its answer is inverted because true would block the key.
  return !model_.SeedKeyAccepted(c);
}

// Seeds and levels are carried as plain text; nothing is converted or checked at this point.
void knSessionPreferencesDialog::Take() {
  model_.seed = S(pSeed_->text());
  model_.knotLevel = S(pLevels_[0]->text());
  model_.apcLevel = S(pLevels_[1]->text());
  model_.aapcLevel = S(pLevels_[2]->text());
  model_.jumpLevel = S(pLevels_[3]->text());
  model_.empqSeed = S(pEmpQSeed_->text());
  model_.empqSeedType = pSeedType_->currentIndex();
}

// Setting text from code sends no key press, so filling the seed fields never sets off the filter
// or its question. The defaults buttons change state only here, not while the user types.
void knSessionPreferencesDialog::Refresh() {
  pSeed_->setText(Q(model_.seed));
  pLevels_[0]->setText(Q(model_.knotLevel));
  pLevels_[1]->setText(Q(model_.apcLevel));
  pLevels_[2]->setText(Q(model_.aapcLevel));
  pLevels_[3]->setText(Q(model_.jumpLevel));
  pEmpQSeed_->setText(Q(model_.empqSeed));
  pSeedType_->setCurrentIndex(model_.empqSeedType);
  pLoadDefaults_->setEnabled(model_.loadDefaultsEnabled);
  pSetAsDefault_->setEnabled(model_.setAsDefaultEnabled);
}
