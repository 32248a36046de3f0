#include "ui/frmReadDataDialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "forms/frmReadData.h"
#include "forms/frmSession.h"

frmReadDataDialog::frmReadDataDialog(frmReadData& job, QWidget* parent)
    : knWorkerJobDialog(
          QString::fromStdString(job.GetCaption()), QString::fromStdString(job.GetMessage()), job.Tracker(),
          [&job] { job.Run(); },
          [&job](knWorkerJobDialog& window) {
            window.Tick();
            if (job.GetResult() == frmReadData::Result::Done) {
              window.Accept();
              return;
            }
            window.ProcessText()->setText(job.GetEndText());
            window.ProgressBar()->setRange(0, 100);
            window.ProgressBar()->setValue(100);
            window.ProgressBar()->setEnabled(false);
            window.CancelButton()->setText("Close");
            window.CancelButton()->setEnabled(true);
          },
          parent) {}

void frmInstallReadDataWindow(frmSession& form, QWidget* parent, frmDialogRunner run) {
  form.runReadData = [parent, run](frmReadData& job) {
    frmReadDataDialog dialog(job, parent);
    run(dialog);
  };
}
