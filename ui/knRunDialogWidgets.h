#pragma once
// The cohort error lists and the questions before a run as Qt dialogs, each
// bound to its model of forms/dlgRunDialogs.h, and knQtRunDialogs, which
// shows them modally for the session window's run rules. The warning
// dialogs of the checks and the repeat notices go through the program's
// notice dialogs (DisplayBasisException's context).
// Interface thread only.

#include <QDialog>

#include "forms/frmSessionExecution.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;
class dlgCohortDataError;
class dlgEmpQFSMNag;
class dlgNumberOfObservations;
class frmCohortErrorList;
class frmRunPreferences;
struct dlgEmpQJumpWarning;
struct dlgLinearAAPCWarning;

// A message with an OK and a Cancel button of their own texts.
class knTwoButtonDialog : public QDialog {
  Q_OBJECT
 public:
  knTwoButtonDialog(const std::string& caption, const std::string& message, const std::string& okText,
                    const std::string& cancelText, QWidget* parent = nullptr);
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  QPushButton* ok_;
  QPushButton* cancel_;
};

class knEmpQFSMNagDialog : public QDialog {
  Q_OBJECT
 public:
  knEmpQFSMNagDialog(dlgEmpQFSMNag& model, QWidget* parent = nullptr);
  QPushButton* Button(int result) const { return buttons_[result]; }
  QCheckBox* NagBox() const { return nag_; }
  QCheckBox* DefaultBox() const { return default_; }

 private:
  dlgEmpQFSMNag& model_;
  QPushButton* buttons_[3];
  QCheckBox* nag_;
  QCheckBox* default_;
};

class knNumberOfObservationsDialog : public QDialog {
  Q_OBJECT
 public:
  knNumberOfObservationsDialog(dlgNumberOfObservations& model, QWidget* parent = nullptr);
  QRadioButton* Choice(int i) const { return choices_[i]; }
  QPushButton* OkButton() const { return ok_; }

 private:
  dlgNumberOfObservations& model_;
  QRadioButton* choices_[3];
  QPushButton* ok_;
};

class knCohortDataErrorDialog : public QDialog {
  Q_OBJECT
 public:
  knCohortDataErrorDialog(const dlgCohortDataError& model, QWidget* parent = nullptr);
  QTableWidget* Grid() const { return grid_; }

 private:
  QTableWidget* grid_;
};

class knCohortErrorListDialog : public QDialog {
  Q_OBJECT
 public:
  knCohortErrorListDialog(const frmCohortErrorList& model, QWidget* parent = nullptr);
  QTableWidget* CohortGrid() const { return cohorts_; }
  QTableWidget* GeneralGrid() const { return general_; }
  QLabel* GeneralLabel() const { return generalLabel_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  QTableWidget* cohorts_;
  QTableWidget* general_;
  QLabel* generalLabel_;
  QPushButton* ok_;
};

class knQtRunDialogs : public frmRunDialogs {
 public:
  explicit knQtRunDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }
  void Warning(const std::string& text, int32_t kind) override;
  bool LinearAAPCWarning(const dlgLinearAAPCWarning& dialog) override;
  bool EmpQJumpWarning(const dlgEmpQJumpWarning& dialog) override;
  void EmpQFSMNag(dlgEmpQFSMNag& dialog) override;
  bool NagWarning(int32_t nagSwitch, const std::string& caption, const std::string& text) override;
  bool NumberOfObservations(dlgNumberOfObservations& dialog) override;
  void CohortDataError(const dlgCohortDataError& dialog) override;
  bool CohortErrorList(const frmCohortErrorList& list) override;

 private:
  QWidget* parent_;
};
