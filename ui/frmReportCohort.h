#pragma once
// The report window ("Report Viewer") and the "Print Options" dialog.
//
// frmReportCohort builds the report of an output (report/knReportCohort.h)
// once, when it is first shown (or Load is called), and shows its pages in
// a print preview drawn by the report's layout engine; its toolbar prints
// and sets up the page (the printer questions go through the prompter:
// Qt's print and page setup dialogs in the program) and saves the report
// as a PDF (the file name through the prompter; written beside the target
// and renamed). A KnException while building or saving goes to the error
// display (DisplayBasisException) and the window shows nothing
// half-built.
//
// OpenReportWindow is the one entry point of the output window and the
// session window: it asks the print options (unless the request is a
// session print), checks the all-cohort limit and shows the window.
//
// Ownership: the window owns its report; it borrows the handler, which must
// outlive it, and the prompter. Thread safety: user-interface thread.

#include <QDialog>
#include <QWidget>
#include <memory>
#include <string>

#include "session/knPrintOptions.h"

class QCheckBox;
class QLineEdit;
class QPrintPreviewWidget;
class QPrinter;
class QRadioButton;
class knCalcHandler;
class knPrompter;
class knReportCohort;
class dlgPrintOptions;

// What is in view when printing starts (model indexes: trendknots less the
// minimum trendknots, as the output window holds them; -1 for a sub-model slot
// that is not checked).
struct knReportRequest {
  int cohort = 0;  // -1: no cohort checked
  int model = 0;
  int nonDelayModel = 0;
  int jcrModels[6] = {-1, -1, -1, -1, -1, -1};
  int comparison = -1;
  int comparisonModel = -1;
  int relationship = -1;
  int actualComparison = -1;
  bool showDelay = true;
  bool showNonDelay = true;
  bool sessionPrint = false;
  std::string title = "Trendknot Report";
};

class dlgPrintOptionsWidget : public QDialog {
  Q_OBJECT
 public:
  dlgPrintOptionsWidget(dlgPrintOptions& model, knPrompter& prompter, QWidget* parent = nullptr);
  // "&Print": the model's checks; the dialog closes when they pass.
  void PrintClicked();
  QRadioButton* AllCohortsButton() const { return allCohorts_; }
  QCheckBox* SectionBox(int section) const { return sections_[section]; }
  QLineEdit* WidthEdit() const { return width_; }

 private:
  void Sync();
  dlgPrintOptions& model_;
  knPrompter& prompter_;
  QRadioButton *allCohorts_, *currentCohort_, *allModels_, *finalModel_, *currentModel_;
  QCheckBox* printAll_;
  QCheckBox* sections_[8];
  QCheckBox* highResolution_;
  QLineEdit *width_, *height_;
  QWidget* graphs_;
};

class frmReportCohort : public QWidget {
  Q_OBJECT
 public:
  frmReportCohort(const knPrintOptions& options, knCalcHandler& handler, const knReportRequest& request,
                  knPrompter& prompter, QWidget* parent = nullptr);
  ~frmReportCohort() override;

  // Builds the report and lays out the preview (once). False when it
  // failed; the error was shown.
  bool Load();
  bool IsLoaded() const { return loaded_; }
  int PageCount() const { return pages_; }
  const knReportCohort& Report() const { return *report_; }
  QPrintPreviewWidget* Preview() const { return preview_; }
  // Saves the report as a PDF under path; an empty path asks for one.
  // False when nothing was saved (cancelled or failed; a failure is shown).
  bool SaveAsPdf(const std::string& path = std::string());
  void PrintReport();
  void PageSetup();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Paint(QPrinter* printer);
  knPrintOptions options_;
  knCalcHandler& handler_;
  knPrompter& prompter_;
  std::unique_ptr<knReportCohort> report_;
  std::unique_ptr<QPrinter> printer_;
  QPrintPreviewWidget* preview_ = nullptr;
  bool loaded_ = false;
  bool failed_ = false;
  int pages_ = 0;
};

// The "Print Options" dialog over options (its graph size defaults from the
// settings); false when the user cancelled.
bool AskPrintOptions(const knCalcHandler& handler, knPrintOptions& options, knPrompter& prompter,
                     QWidget* parent = nullptr);
// The report window for options already chosen, shown as a window of its
// own over parent (deleted when closed); null when the report could not be
// built (the error was shown).
frmReportCohort* ShowReportWindow(const knPrintOptions& options, knCalcHandler& handler,
                                  const knReportRequest& request, knPrompter& prompter, QWidget* parent = nullptr);

// Asks the print options (not for a session print), checks that a cohort is
// in view for a current-cohort print and the all-cohort limit (both
// "Warning!"; the limit counts results records) and shows the report window as a window of its own
// over parent. Returns the window (deleted when closed), or null when the
// user cancelled or the report could not be built.
frmReportCohort* OpenReportWindow(knCalcHandler& handler, const knReportRequest& request, knPrompter& prompter,
                                  QWidget* parent = nullptr);
