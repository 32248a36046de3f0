#include "ui/frmSpreadsheetImportDialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "forms/frmSession.h"
#include "forms/frmSpreadsheetImport.h"

frmSpreadsheetImportDialog::frmSpreadsheetImportDialog(frmSpreadsheetImport& import, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), import_(import) {
  setWindowTitle("Import Excel");
  auto* layout = new QVBoxLayout(this);
  text_ = new QLabel("Importing Excel Spreadsheet...");
  text_->setWordWrap(true);
  layout->addWidget(text_);
  bar_ = new QProgressBar;
  bar_->setRange(0, 100);
  bar_->setValue(0);
  layout->addWidget(bar_);
  cancel_ = new QPushButton("&Cancel");
  connect(cancel_, &QPushButton::clicked, this, &frmSpreadsheetImportDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(cancel_);
  layout->addLayout(row);
  setFixedSize(347, 173);
  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, &frmSpreadsheetImportDialog::Tick);
}

frmSpreadsheetImportDialog::~frmSpreadsheetImportDialog() {
  import_.Tracker().SetIsCancelled(true);
  if (worker_.joinable()) worker_.join();
}

void frmSpreadsheetImportDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (worker_.joinable() || finished_) return;
  timer_->start();
  worker_ = std::thread([this] {
    import_.Run();  // never raises
    QMetaObject::invokeMethod(this, [this] { Finished(); }, Qt::QueuedConnection);
  });
}

void frmSpreadsheetImportDialog::Tick() {
  knProgressTracker& tracker = import_.Tracker();
  const QString text = QString::fromUtf8(tracker.GetProcessText().GetCString());
  if (!text.isEmpty()) text_->setText(text);
  const int minimum = tracker.GetMinimum();
  const int maximum = tracker.GetMaximum();
  const int position = tracker.GetPosition();
  bar_->setRange(minimum, maximum);
  bar_->setValue(position >= minimum && position <= maximum ? position : minimum);
}

void frmSpreadsheetImportDialog::Finished() {
  if (worker_.joinable()) worker_.join();
  finished_ = true;
  timer_->stop();
  Tick();
  if (import_.GetResult() == frmSpreadsheetImport::Result::Done) QDialog::accept();
  else QDialog::reject();
}

void frmSpreadsheetImportDialog::reject() {
  if (finished_ || !worker_.joinable()) {
    QDialog::reject();
    return;
  }
  // The worker stops at its next row; Finished closes the window.
  import_.Tracker().SetIsCancelled(true);
  cancel_->setEnabled(false);
}

void frmInstallSpreadsheetImportWindow(frmSession& form, QWidget* parent, frmDialogRunner run) {
  form.runSpreadsheetImport = [parent, run](frmSpreadsheetImport& import) {
    frmSpreadsheetImportDialog dialog(import, parent);
    run(dialog);
  };
}
