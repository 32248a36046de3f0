/*
 * Runs an input job in the shared worker window and installs that window as the session form's way
 * of running such jobs.
 */
#include "ui/frmReadDataDialog.h"

#include "forms/frmReadData.h"
#include "forms/frmSession.h"

frmReadDataDialog::frmReadDataDialog(frmReadData& job, QWidget* parent)
    : knWorkerJobDialog(
          QString::fromStdString(job.GetCaption()), QString::fromStdString(job.GetMessage()), job.Tracker(),
          [&job] { job.Run(); },
          [&job](knWorkerJobDialog& window) {
            // One last tick by hand, as the end can fall between two timed ones.
            window.Tick();
            if (job.GetResult() == frmReadData::Result::Done) {
              window.Accept();
              return;
            }
            window.ShowEnded(job.GetEndText());
          },
          parent) {}

void frmInstallReadDataWindow(frmSession& form, QWidget* parent, frmDialogRunner run) {
  form.runReadData = [parent, run](frmReadData& job) {
    frmReadDataDialog dialog(job, parent);
    run(dialog);
  };
}
