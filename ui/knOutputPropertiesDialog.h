#pragma once
// knOutputPropertiesDialog: "Output Properties", the read-only text of an
// output's session parameters, file, start time and run time, with Copy
// (through the prompter's clipboard), Help and Close.
//
// Ownership: borrows the prompter.
// Thread safety: user-interface thread.

#include <QDialog>

class QTextEdit;
class knCalcHandler;
class knPrompter;

class knOutputPropertiesDialog : public QDialog {
  Q_OBJECT

 public:
  // A null handler raises "Null pointer." (source "TDlgProperties").
  knOutputPropertiesDialog(const knCalcHandler* handler, knPrompter& prompter, QWidget* parent = nullptr);
  QTextEdit* GetText() const { return text_; }
  void OnCopyClick();

 private:
  knPrompter& prompter_;
  QTextEdit* text_ = nullptr;
};
