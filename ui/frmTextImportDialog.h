#pragma once
// frmTextImportDialog: the "Data File Import Wizard" window. Above the
// steps: the delimiter and missing-character choices, "File contains column
// headers" and the preview of the file's first 20 lines with its note. The
// steps: "Step 1: Independent Variable" (one column), "Step 2: By-Variables"
// (Yes/No, Add, Remove, Up, Down), "Define Remaining Variables" (one role
// drop-down per column); "Previous", "Next", "Ok" and "Cancel". Every
// control writes into the frmTextImport model and the window is refreshed
// from it; Ok runs the model's OK, and the window ends with OK only when
// that succeeded (a data error or a cancelled verification keeps it open).
//
// Ownership: borrows the model, which must outlive the window. Interface
// thread only.

#include <QDialog>
#include <string>
#include <vector>

#include "ui/frmSessionDialogs.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class frmSession;
class frmTextImport;
class knPrompter;
class knSession;

class frmTextImportDialog : public QDialog {
  Q_OBJECT

 public:
  explicit frmTextImportDialog(frmTextImport& model, QWidget* parent = nullptr);

  // Copies the model's state into the controls.
  void Refresh();

  QLabel* StepTitle() const { return stepTitle_; }
  QPushButton* NextButton() const { return next_; }
  QPushButton* PreviousButton() const { return previous_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QComboBox* DelimiterBox() const { return delimiter_; }
  QComboBox* MissingBox() const { return missing_; }
  QCheckBox* HeadersBox() const { return headers_; }
  QPlainTextEdit* PreviewBox() const { return preview_; }
  QComboBox* IndependentBox() const { return independent_; }
  QRadioButton* ByVarsYes() const { return byVarsYes_; }
  QRadioButton* ByVarsNo() const { return byVarsNo_; }
  QListWidget* AvailableList() const { return available_; }
  QListWidget* ByVarList() const { return byVars_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* RemoveButton() const { return remove_; }
  QPushButton* UpButton() const { return up_; }
  QPushButton* DownButton() const { return down_; }
  // The role drop-down of a column (nullptr outside the columns).
  QComboBox* RoleBox(int column) const;

 private:
  QWidget* BuildLayoutBox();
  QWidget* BuildIndependentStep();
  QWidget* BuildByVarStep();
  QWidget* BuildRolesStep();
  void RebuildRoleRows();
  void Ok();

  frmTextImport& model_;
  bool refreshing_ = false;
  QLabel* stepTitle_ = nullptr;
  QStackedWidget* steps_ = nullptr;
  QComboBox* delimiter_ = nullptr;
  QComboBox* missing_ = nullptr;
  QCheckBox* headers_ = nullptr;
  QPlainTextEdit* preview_ = nullptr;
  QComboBox* independent_ = nullptr;
  QRadioButton* byVarsYes_ = nullptr;
  QRadioButton* byVarsNo_ = nullptr;
  QListWidget* available_ = nullptr;
  QListWidget* byVars_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* up_ = nullptr;
  QPushButton* down_ = nullptr;
  QWidget* roleRows_ = nullptr;
  QGridLayout* roleGrid_ = nullptr;
  std::vector<QLabel*> roleNames_;
  std::vector<QComboBox*> roleBoxes_;
  std::vector<std::string> roleColumns_;  // the columns the rows were built for
  QPushButton* previous_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// The verification job of the wizard's OK: the session's data file read on
// the "Verify Input File" job window. A data error is shown in a box titled
// "ERROR!!!"; true only when the file was read without errors.
bool frmVerifyInputFile(knSession& session, knPrompter& prompter, QWidget* parent);

// The form opens the wizard through this window (parent and runner as the
// session window's), verifying through the job window above.
void frmInstallTextImportWizard(frmSession& form, QWidget* parent, frmDialogRunner run);
