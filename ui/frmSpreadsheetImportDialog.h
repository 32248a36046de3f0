#pragma once
// frmSpreadsheetImportDialog: the "Import Excel" job window of the session
// window. Shown modally, it runs a frmSpreadsheetImport on a worker thread,
// shows the tracker's text and position every second, and closes when the
// worker ends: with OK when the import is done, else with Cancel. "Cancel"
// (or closing the window) sets the tracker's cancel flag; the window stays
// until the worker has stopped.
// Ownership: borrows the import, which must outlive the window; owns the
// worker and joins it before it goes. Interface thread; the worker touches
// only the import.

#include <QDialog>
#include <thread>

#include "ui/frmSessionDialogs.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class frmSession;
class frmSpreadsheetImport;

class frmSpreadsheetImportDialog : public QDialog {
  Q_OBJECT
 public:
  explicit frmSpreadsheetImportDialog(frmSpreadsheetImport& import, QWidget* parent = nullptr);
  ~frmSpreadsheetImportDialog() override;
  QPushButton* CancelButton() const { return cancel_; }
  QProgressBar* ProgressBar() const { return bar_; }
  QLabel* ProcessText() const { return text_; }
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Tick();
  void Finished();
  frmSpreadsheetImport& import_;
  QLabel* text_;
  QProgressBar* bar_;
  QPushButton* cancel_;
  QTimer* timer_;
  std::thread worker_;
  bool finished_ = false;
};

// The form converts its workbook input through this window (parent and
// runner as the session window's).
void frmInstallSpreadsheetImportWindow(frmSession& form, QWidget* parent, frmDialogRunner run);
