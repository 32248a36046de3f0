#pragma once
// The program's small windows as widgets bound to the models of
// forms/knSmallDialogs.h and forms/knUpdateCheck.h: about, splash screen,
// tips, welcome, what's new, feedback and the update dialog. All are shown
// modally by the shell; links go through the shell context.

#include <QDialog>

#include "forms/knSmallDialogs.h"
#include "forms/knUpdateCheck.h"

class QCheckBox;
class QEvent;
class QLabel;
class QMouseEvent;
class QPushButton;
class QRadioButton;
class QTextBrowser;
class QTimer;
class QWidget;
struct knShellContext;

class knAboutDialog : public QDialog {
  Q_OBJECT
 public:
  explicit knAboutDialog(const knShellContext& context, QWidget* pParent = nullptr);

 private:
  knAboutModel model_;
};

class knSplashScreen : public QDialog {
  Q_OBJECT
 public:
  explicit knSplashScreen(QWidget* pParent = nullptr);
  QTimer* CloseTimer() const { return pTimer_; }
  // Shows the splash modal until it closes; use this, not exec(): showing a
  // splash before the application's loop runs handles the pending events,
  // and a close among them would leave exec() waiting for ever.
  int ShowModal();

 protected:
  void mousePressEvent(QMouseEvent* pEvent) override;
  void changeEvent(QEvent* pEvent) override;

 private:
  QTimer* pTimer_;
};

class knTipsDialog : public QDialog {
  Q_OBJECT
 public:
  // Reads the tip index and the tips switch; closing stores both.
  knTipsDialog(knRegistry& registry, const knShellContext& context, QWidget* pParent = nullptr);
  const knTipsModel& Model() const { return model_; }
  QPushButton* NextButton() const { return pNext_; }
  QPushButton* PrevButton() const { return pPrev_; }
  QCheckBox* DontShowBox() const { return pDontShow_; }
  QLabel* TitleLabel() const { return pTitle_; }
  void done(int result) override;

 private:
  void Refresh();

  knRegistry& registry_;
  knTipsModel model_;
  QLabel* pTitle_;
  QLabel* pText_;
  QLabel* pLink_;
  QCheckBox* pDontShow_;
  QPushButton* pNext_;
  QPushButton* pPrev_;
};

class knWelcomeDialog : public QDialog {
  Q_OBJECT
 public:
  knWelcomeDialog(knRegistry& registry, const knShellContext& context, QWidget* pParent = nullptr);
  QCheckBox* DontShowBox() const { return pDontShow_; }
  void done(int result) override;

 private:
  knRegistry& registry_;
  knWelcomeModel model_;
  QCheckBox* pDontShow_;
};

class knNewFeaturesDialog : public QDialog {
  Q_OBJECT
 public:
  explicit knNewFeaturesDialog(const knShellContext& context, QWidget* pParent = nullptr);
  bool IsDontShowChecked() const;
  const knNewFeaturesModel& Model() const { return model_; }

 private:
  knNewFeaturesModel model_;
  QCheckBox* pDontShow_;
};

class knFeedbackDialog : public QDialog {
  Q_OBJECT
 public:
  explicit knFeedbackDialog(const knShellContext& context, QWidget* pParent = nullptr);
  QRadioButton* Choice(int index) const { return pChoices_[index]; }
  QPushButton* ContactButton() const { return pContact_; }

 private:
  knFeedbackModel model_;
  QRadioButton* pChoices_[3];
  QPushButton* pContact_;
};

class knUpdateDialog : public QDialog {
  Q_OBJECT
 public:
  // Closing with "Do not update to this version." ticked stores the version.
  knUpdateDialog(knUpdateDialogModel& model, knRegistry& registry, const knShellContext& context,
                 QWidget* pParent = nullptr);
  QLabel* VersionLabel() const { return pVersion_; }
  QTextBrowser* Features() const { return pFeatures_; }
  QCheckBox* DoNotUpdateBox() const { return pDoNotUpdate_; }
  QLabel* DownloadLink() const { return pDownload_; }
  void done(int result) override;

 private:
  knUpdateDialogModel& model_;
  knRegistry& registry_;
  QLabel* pVersion_;
  QTextBrowser* pFeatures_;
  QCheckBox* pDoNotUpdate_;
  QLabel* pDownload_;
};
