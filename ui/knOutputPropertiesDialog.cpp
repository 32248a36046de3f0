/*
 * Shows an output's properties as one block of read-only text with Copy, Help and Close buttons.
 * The text is fetched from the handler and lined up once, while the dialog is built, so the
 * handler is not needed afterwards.
 */
#include "ui/knOutputPropertiesDialog.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/KnException.h"
#include "forms/knHelp.h"
#include "forms/knOutputCommands.h"
#include "platform/knPrompter.h"

namespace {
constexpr int kHelpTopic = 21;
}

knOutputPropertiesDialog::knOutputPropertiesDialog(const knCalcHandler* handler, knPrompter& prompter, QWidget* parent)
    : QDialog(parent), prompter_(prompter) {
  // Checked before any widget is made, because the text below is read through this pointer.
  if (handler == nullptr) throw KnException("Null pointer.", "TDlgProperties");
  setWindowTitle("Output Properties");
  auto* layout = new QVBoxLayout(this);
  text_ = new QTextEdit(this);
  text_->setObjectName("rtbProperties");
  text_->setReadOnly(true);
  text_->setLineWrapMode(QTextEdit::NoWrap);
  // The values stand in one column: a fixed-width font.
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // QFontInfo describes the font really matched, which can differ from the one asked for, so the
  // width is tested on the result.
  if (!QFontInfo(fixed).fixedPitch()) {
    // A platform without a fixed-width system font (offscreen): fontconfig's.
    fixed.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")});
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFixedPitch(true);
  }
  text_->setFont(fixed);
  text_->setPlainText(QString::fromStdString(knAlignTabbedColumns(knOutputPropertiesText(*handler))));
  layout->addWidget(text_);
  auto* buttons = new QHBoxLayout();
  auto* copy = new QPushButton("C&opy", this);
  auto* help = new QPushButton("&Help", this);
  auto* close = new QPushButton("&Close", this);
  buttons->addWidget(copy);
  buttons->addStretch(1);
  buttons->addWidget(help);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(copy, &QPushButton::clicked, this, [this] { OnCopyClick(); });
  connect(help, &QPushButton::clicked, this, [] { LoadHelpPage(kHelpTopic); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  resize(640, 480);
}

// Takes the whole text with its aligned columns, whatever part of it is selected.
void knOutputPropertiesDialog::OnCopyClick() { prompter_.SetClipboardText(text_->toPlainText().toStdString()); }
