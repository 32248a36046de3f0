/*
 * Lets the session form import a spreadsheet: the installed callback wraps each import in a job
 * window, shows it through the given runner, and closes it by the import's result.
 */
#include "ui/frmSpreadsheetImportDialog.h"

#include "forms/frmSession.h"
#include "forms/frmSpreadsheetImport.h"

frmSpreadsheetImportDialog::frmSpreadsheetImportDialog(frmSpreadsheetImport& import, QWidget* parent)
    : knWorkerJobDialog(
          "Import Excel", "Importing Excel Spreadsheet...", import.Tracker(), [&import] { import.Run(); },
          [&import](knWorkerJobDialog& window) {
            window.Tick();
            // Only Done accepts; whatever other result the import ends with closes the window as
            // rejected.
            if (import.GetResult() == frmSpreadsheetImport::Result::Done) window.Accept();
            else window.Reject();
          },
          parent) {}

void frmInstallSpreadsheetImportWindow(frmSession& form, QWidget* parent, frmDialogRunner run) {
  form.runSpreadsheetImport = [parent, run](frmSpreadsheetImport& import) {
    frmSpreadsheetImportDialog dialog(import, parent);
    run(dialog);
  };
}
