#pragma once
// frmReadDataDialog: the input job window of the session window ("Verify
// Input File"). Shown modally, it runs a frmReadData job on a worker, shows
// the tracker's text and position every second, and closes by itself when
// the job is done. A cancelled job shows "KNO Load Cancelled by User!", a
// failed one "Abnormal Termination!", each with a full, disabled bar and the
// button turned into "Close"; the caller then shows the error. "Cancel" (or
// closing the window) while the job runs sets the tracker's cancel flag.
// Ownership: borrows the job, which must outlive the window.

#include "ui/frmSessionDialogs.h"
#include "ui/knWorkerJobDialog.h"

class frmReadData;
class frmSession;

class frmReadDataDialog : public knWorkerJobDialog {
  Q_OBJECT
 public:
  explicit frmReadDataDialog(frmReadData& job, QWidget* parent = nullptr);
};

// The form runs its input jobs through this window (parent and runner as
// the session window's).
void frmInstallReadDataWindow(frmSession& form, QWidget* parent, frmDialogRunner run);
