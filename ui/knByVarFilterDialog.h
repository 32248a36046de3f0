#pragma once
// knByVarFilterDialog: "Select By-Var Values To Show" over dlgByVarFilter:
// the list "By-Var" of the by-variables, the check list "Value To Display"
// of the selected one's values, "Select &All", "Select &None", OK, Cancel.
// Ownership: owns the model. Thread safety: user-interface thread.

#include <QDialog>

#include "forms/dlgByVarFilter.h"

class QListWidget;

class knByVarFilterDialog : public QDialog {
  Q_OBJECT

 public:
  knByVarFilterDialog(knPrompter& prompter, const knSession& session, QWidget* parent = nullptr);

  dlgByVarFilter& Model() { return model_; }
  // Shows the model's checks again (after SetListOfByVarsToDisplay).
  void ShowModel();
  QListWidget* GetByVarList() const { return byVars_; }
  QListWidget* GetValueList() const { return values_; }
  // OK: the model's test; the dialog stays open when it fails.
  void OnOk();

 private:
  void ShowValues(int b);

  dlgByVarFilter model_;
  QListWidget* byVars_ = nullptr;
  QListWidget* values_ = nullptr;
  int shown_ = -1;
  bool filling_ = false;
};
