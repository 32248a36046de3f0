/*
 * Builds the Options dialog and ties its widgets to the model that holds the values. The widgets
 * are filled from the model before their signals are connected, so the filling is not written back
 * as an edit. After that each change to the box, the folder or the thread list goes into the model
 * at once, and the Save button asks the model to store them.
 */
#include "ui/knPreferencesDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>

#include "forms/knShellContext.h"

namespace {

QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// The model is built on settings_, so settings_ has to stay declared before it.
knPreferencesDialog::knPreferencesDialog(knRegistry& registry, int hardwareThreads, knPrompter& prompter,
                                         const knShellContext& context, QWidget* pParent)
    : QDialog(pParent), settings_(registry), model_(settings_, prompter, hardwareThreads) {
  setWindowTitle(Q(model_.Caption()));
  auto* layout = new QVBoxLayout(this);
  pSplash_ = new QCheckBox(QStringLiteral("Display Splashscreen on startup"), this);
  pSplash_->setChecked(model_.GetSplashScreen());
  layout->addWidget(pSplash_);
  auto* form = new QFormLayout;
  auto* folderRow = new QHBoxLayout;
  pFolder_ = new QLineEdit(Q(model_.GetDataFolder()), this);
  pFolder_->setMinimumWidth(320);
  auto* browse = new QPushButton(QStringLiteral("&Browse"), this);
  folderRow->addWidget(pFolder_, 1);
  folderRow->addWidget(browse);
  form->addRow(QStringLiteral("Default data directory"), folderRow);
  pThreads_ = new QComboBox(this);
  for (const std::string& entry : model_.GetThreadEntries()) pThreads_->addItem(Q(entry));
  // Selecting comes after the entries are added, since an empty list has nothing to select.
  pThreads_->setCurrentIndex(model_.GetThreadSelection());
  form->addRow(QStringLiteral("Maximum Number of Threads:"), pThreads_);
  layout->addLayout(form);
  pTurnOnAll_ = new QPushButton(QStringLiteral("&Turn on all Trendknot warning messages"), this);
  layout->addWidget(pTurnOnAll_, 0, Qt::AlignLeft);
  auto* buttons = new QHBoxLayout;
  auto* help = new QPushButton(QStringLiteral("Help"), this);
  pSave_ = new QPushButton(QStringLiteral("&Save"), this);
  pSave_->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  buttons->addWidget(help);
  buttons->addStretch();
  buttons->addWidget(pSave_);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  connect(pSplash_, &QCheckBox::toggled, this, [this](bool on) { model_.SetSplashScreen(on); });
  // textEdited fires for typing only, so the setText after browsing does not send the folder back
  // to the model.
  connect(pFolder_, &QLineEdit::textEdited, this,
          [this](const QString& text) { model_.SetDataFolder(text.toUtf8().toStdString()); });
  connect(browse, &QPushButton::clicked, this, [this] {
    model_.OnBrowseClick();
    pFolder_->setText(Q(model_.GetDataFolder()));
  });
  connect(pThreads_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Qt reports -1 when the list has no current entry.
    if (index >= 0) model_.SetThreadSelection(index);
  });
  connect(pTurnOnAll_, &QPushButton::clicked, this, [this] { model_.TurnOnAllWarnings(); });
  connect(pSave_, &QPushButton::clicked, this, [this] {
    // A failed save leaves the dialog open with its entries.
    if (model_.Save()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The context is captured by reference and must outlive the dialog.
  connect(help, &QPushButton::clicked, this, [this, &context] { model_.OnHelpClick(context); });
}
