/*
 * Shows notice models as modal Qt dialogs: an exception report, a warning with a help link and a
 * warning that can be switched off. Each constructor reads its texts and the visibility of
 * optional controls from the model, and clicks on links and extra buttons go back to the model
 * with the shell context. The model and the context are borrowed and must outlive the dialog.
 * knQtNoticeDialogs creates each dialog on the stack and runs it; two helpers resolve a font
 * family and ask a question with two custom buttons.
 */
#include "ui/knNoticeWidgets.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QFontInfo>
#include <QMessageBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QStyle>
#include <QVBoxLayout>

#include "forms/knNoticeModels.h"
#include "forms/knRegistry.h"
#include "forms/knShellContext.h"

namespace {

// Passing the size keeps text after an embedded null character, which a plain C string would cut
// off.
QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The target "#" leads nowhere: a click or key press only emits linkActivated, and the dialog
// connects that to its model. Escaping makes a "<" or "&" in the text appear as typed instead of
// being read as markup.
QLabel* LinkLabel(const std::string& text, QWidget* pParent) {
  auto* label = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(Q(text).toHtmlEscaped()), pParent);
  label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  return label;
}

// Plain text is set because a label otherwise guesses the format, and a message containing tags
// could be drawn as rich text.
QLabel* WrappedLabel(const std::string& text, QWidget* pParent) {
  auto* label = new QLabel(Q(text), pParent);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

knExceptionDialog::knExceptionDialog(knExceptionDialogModel& model, const knShellContext& context, QWidget* pParent)
    : QDialog(pParent), model_(model), context_(context) {
  setWindowTitle(Q(model.Caption()));
  auto* layout = new QVBoxLayout(this);
  auto* alarm = WrappedLabel(model.AlarmText(), this);
  QFont bold = alarm->font();
  bold.setBold(true);
  alarm->setFont(bold);
  layout->addWidget(alarm);
  auto* user = new QPlainTextEdit(Q(model.UserText()), this);
  user->setReadOnly(true);
  user->setMinimumSize(560, 130);
  layout->addWidget(user);
  pExtended_ = new QPlainTextEdit(Q(model.ExtendedText()), this);
  pExtended_->setReadOnly(true);
  pExtended_->setMinimumHeight(140);
  layout->addWidget(pExtended_);
  auto* buttons = new QHBoxLayout;
  pTechSupport_ = new QPushButton(QStringLiteral("&Tech Support"), this);
  pMoreLess_ = new QPushButton(this);
  auto* ok = new QPushButton(QStringLiteral("&OK"), this);
  ok->setDefault(true);
  buttons->addWidget(pTechSupport_);
  buttons->addWidget(pMoreLess_);
  buttons->addStretch();
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  pTechSupport_->setVisible(model.IsTechSupportVisible());
  pMoreLess_->setVisible(model.IsMoreLessVisible());
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(pMoreLess_, &QPushButton::clicked, this, [this] {
    model_.OnMoreLessClick();
    Refresh();
  });
  connect(pTechSupport_, &QPushButton::clicked, this, [this] { model_.OnTechSupportClick(context_); });
  // The More/Less button has been created without a caption, and the extended text is still
  // visible; this call brings both in line with the model.
  Refresh();
}

// Runs once at construction and after each More/Less click. The size is adjusted last, so that the
// window grows or shrinks with the extended text.
void knExceptionDialog::Refresh() {
  pMoreLess_->setText(Q(model_.MoreLessText()));
  pExtended_->setVisible(model_.IsAmplified());
  adjustSize();
}

knWarningDialog::knWarningDialog(knWarningDialogModel& model, const knShellContext& context, QWidget* pParent)
    : QDialog(pParent) {
  setWindowTitle(Q(model.Caption()));
  auto* layout = new QVBoxLayout(this);
  auto* message = WrappedLabel(model.Message(), this);
  message->setMinimumWidth(420);
  layout->addWidget(message);
  pLink_ = LinkLabel(model.LinkText(), this);
  // A negative help topic means there is no help to open, so the link is hidden; topic 0 still
  // shows it.
  pLink_->setVisible(model.HelpTopic() >= 0);
  layout->addWidget(pLink_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  pOk_ = new QPushButton(Q(model.OkText()), this);
  pOk_->setDefault(true);
  pCancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
  pCancel_->setVisible(model.IsCancelVisible());
  buttons->addWidget(pOk_);
  buttons->addWidget(pCancel_);
  layout->addLayout(buttons);
  connect(pOk_, &QPushButton::clicked, this, &QDialog::accept);
  connect(pCancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(pLink_, &QLabel::linkActivated, this, [&model, &context] { model.OnHelpLinkClick(context); });
}

knNagWarningDialog::knNagWarningDialog(knNagWarningModel& model, const knShellContext& context, QWidget* pParent)
    : QDialog(pParent), model_(model) {
  setWindowTitle(Q(model.Caption()));
  // Window flags are set before the dialog is shown, since changing them on a visible window hides
  // it.
  setWindowFlag(Qt::WindowCloseButtonHint, model.HasCloseButton());
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* layout = new QVBoxLayout(this);
  auto* message = WrappedLabel(model.Message(), this);
  message->setMinimumWidth(420);
  layout->addWidget(message);
  pFAQ_ = LinkLabel("Show FAQ", this);
  pFAQ_->setVisible(model.IsFAQVisible());
  layout->addWidget(pFAQ_);
  pDetails_ = LinkLabel("Click here for more details", this);
  pDetails_->setVisible(model.IsDetailsVisible());
  layout->addWidget(pDetails_);
  pNoShow_ = new QCheckBox(QString::fromUtf8(knNagWarningModel::kNoShowText), this);
  layout->addWidget(pNoShow_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  pOk_ = new QPushButton(QStringLiteral("OK"), this);
  pOk_->setDefault(true);
  pCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  pCancel_->setVisible(model.IsCancelVisible());
  buttons->addWidget(pOk_);
  buttons->addWidget(pCancel_);
  layout->addLayout(buttons);
  connect(pNoShow_, &QCheckBox::toggled, this, [this](bool checked) { model_.SetNoShowChecked(checked); });
  connect(pOk_, &QPushButton::clicked, this, &QDialog::accept);
  connect(pCancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(pFAQ_, &QLabel::linkActivated, this, [&model, &context] { model.OnFAQClick(context); });
  connect(pDetails_, &QLabel::linkActivated, this, [&model, &context] { model.OnDetailsClick(context); });
}

// Accept, reject and closing all pass through here, so the model stores its state in one place
// before the dialog ends. Escape arrives as a rejection with closing_ false: it counts as Cancel
// if that button is visible and as closing if not.
void knNagWarningDialog::done(int result) {
  // OK, Cancel and closing all store the switch; Escape without a Cancel
  // button counts as closing.
  knRegistry& registry = knGetShellContext().Settings();
  if (closing_) model_.OnClose(registry);
  else if (result == QDialog::Accepted) model_.OnOk(registry);
  else if (model_.IsCancelVisible()) model_.OnCancel(registry);
  else model_.OnClose(registry);
  QDialog::done(result);
}

// The base class turns a close into reject, which calls done before it returns. The flag must
// therefore be set around this call; it is how done tells the close button from Cancel.
void knNagWarningDialog::closeEvent(QCloseEvent* pEvent) {
  closing_ = true;
  QDialog::closeEvent(pEvent);
  closing_ = false;
}

// QFontInfo reports the family Qt really uses, so a family that is not installed comes back as the
// name of its substitute.
std::string knResolvedFontFamily(const std::string& family) {
  const QFont font(Q(family));
  return QFontInfo(font).family().toUtf8().toStdString();
}

// Returns true only for the positive button, which is also the default. Escape or closing the box
// picks the reject button and so gives false.
bool knCustomMessageBox(QWidget* pParent, const std::string& message, const std::string& caption,
                        const std::string& positiveText, const std::string& negativeText) {
  QMessageBox box(pParent);
  box.setWindowTitle(Q(caption));
  box.setText(Q(message));
  QPushButton* positive = box.addButton(Q(positiveText), QMessageBox::AcceptRole);
  box.addButton(Q(negativeText), QMessageBox::RejectRole);
  box.setDefaultButton(positive);
  box.exec();
  return box.clickedButton() == positive;
}

void knQtNoticeDialogs::ShowException(knExceptionDialogModel& model) {
  knExceptionDialog dialog(model, context_, pParent_);
  dialog.exec();
}

// Cancel, Escape and closing the window all give false; only OK gives true.
bool knQtNoticeDialogs::ShowWarning(knWarningDialogModel& model) {
  knWarningDialog dialog(model, context_, pParent_);
  return dialog.exec() == QDialog::Accepted;
}

void knQtNoticeDialogs::ShowNagWarning(knNagWarningModel& model) {
  knNagWarningDialog dialog(model, context_, pParent_);
  dialog.exec();
}
