#pragma once
// The notice dialogs as widgets, each bound to its model of
// forms/knNoticeModels.h: the exception dialog, the warning dialog with its
// help link, and the notice with its "Do not show this message in future."
// box. knQtNoticeDialogs shows them modally for DisplayBasisException and
// ShowNagWarning.

#include <QDialog>

#include <string>

#include "forms/knNotices.h"

class QCheckBox;
class QCloseEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class knExceptionDialogModel;
class knNagWarningModel;
class knWarningDialogModel;
struct knShellContext;

class knExceptionDialog : public QDialog {
  Q_OBJECT
 public:
  knExceptionDialog(knExceptionDialogModel& model, const knShellContext& context, QWidget* pParent = nullptr);
  QPushButton* MoreLessButton() const { return pMoreLess_; }
  QPushButton* TechSupportButton() const { return pTechSupport_; }
  QPlainTextEdit* CallpathPanel() const { return pExtended_; }

 private:
  void Refresh();

  knExceptionDialogModel& model_;
  const knShellContext& context_;
  QPlainTextEdit* pExtended_;
  QPushButton* pMoreLess_;
  QPushButton* pTechSupport_;
};

class knWarningDialog : public QDialog {
  Q_OBJECT
 public:
  knWarningDialog(knWarningDialogModel& model, const knShellContext& context, QWidget* pParent = nullptr);
  QLabel* HelpLinkLabel() const { return pLink_; }
  QPushButton* OkButton() const { return pOk_; }
  QPushButton* CancelButton() const { return pCancel_; }

 private:
  QLabel* pLink_;
  QPushButton* pOk_;
  QPushButton* pCancel_;
};

class knNagWarningDialog : public QDialog {
  Q_OBJECT
 public:
  knNagWarningDialog(knNagWarningModel& model, const knShellContext& context, QWidget* pParent = nullptr);
  QCheckBox* NoShowBox() const { return pNoShow_; }
  QPushButton* OkButton() const { return pOk_; }
  QPushButton* CancelButton() const { return pCancel_; }
  QLabel* FAQLink() const { return pFAQ_; }
  QLabel* DetailsLink() const { return pDetails_; }

  void done(int result) override;

 protected:
  void closeEvent(QCloseEvent* pEvent) override;

 private:
  knNagWarningModel& model_;
  bool closing_ = false;
  QCheckBox* pNoShow_;
  QPushButton* pOk_;
  QPushButton* pCancel_;
  QLabel* pFAQ_;
  QLabel* pDetails_;
};

// The family the desktop gives for a requested font: the same name when the
// font is installed, a substitute's when it is missing (the "Default System
// Font" notice compares the two).
std::string knResolvedFontFamily(const std::string& family);

// The two-button message box (dlgCustomMessageBox): true for the positive
// button, false for the negative one or closing.
bool knCustomMessageBox(QWidget* pParent, const std::string& message, const std::string& caption,
                        const std::string& positiveText, const std::string& negativeText = "Do Not Close");

class knQtNoticeDialogs : public knNoticeDialogs {
 public:
  // The dialogs are modal to the parent's window (nullptr: none) and use the
  // context for their links and questions.
  explicit knQtNoticeDialogs(const knShellContext& context, QWidget* pParent = nullptr)
      : context_(context), pParent_(pParent) {}
  void SetParent(QWidget* pParent) { pParent_ = pParent; }

  void ShowException(knExceptionDialogModel& model) override;
  bool ShowWarning(knWarningDialogModel& model) override;
  void ShowNagWarning(knNagWarningModel& model) override;

 private:
  const knShellContext& context_;
  QWidget* pParent_;
};
