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

#include "ui/frmSessionDialogs.h"
#include "ui/knWorkerJobDialog.h"

class frmSession;
class frmSpreadsheetImport;

class frmSpreadsheetImportDialog : public knWorkerJobDialog {
  Q_OBJECT
 public:
  explicit frmSpreadsheetImportDialog(frmSpreadsheetImport& import, QWidget* parent = nullptr);
};

// The form converts its workbook input through this window (parent and
// runner as the session window's).
void frmInstallSpreadsheetImportWindow(frmSession& form, QWidget* parent, frmDialogRunner run);
