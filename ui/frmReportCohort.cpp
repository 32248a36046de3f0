/*
 * Puts a report on the screen, on paper and into a PDF, after a dialog has settled what to print.
 * OpenReportWindow asks and checks the options, then ShowReportWindow creates the window and loads
 * it before showing it. The window's constructor configures the report and Load builds it once;
 * loaded_ and failed_ keep the outcome for the preview, printing and saving. The options dialog
 * keeps no choices of its own: changes go to the model, and Sync copies the model's state back to
 * the widgets.
 */
#include "ui/frmReportCohort.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/KnException.h"
#include "forms/dlgPrintOptions.h"
#include "forms/knHelp.h"
#include "forms/knNotices.h"
#include "forms/knOutputCommands.h"
#include "forms/knRegistry.h"
#include "forms/knShellContext.h"
#include "platform/knPrompter.h"
#include "report/ReportDefinition.h"
#include "report/knReportCohort.h"
#include "report/knReportLayout.h"
#include "report/knReportPdfFile.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"
#include "ui/knReportGraphImage.h"

namespace {

using D = dlgPrintOptions;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Indexed by section number, like sections_ and the model's enabled and checked arrays, so the
// order must follow that numbering. A new section needs a caption here and another place in
// sections_, which the header sizes at 8.
const char* const kSectionCaptions[D::SEC_COUNT] = {"Session Parameters", "Graph", "Data", "Model Estimates",
                                                    "Jump Model", "Trends", "Model Selection", "Comparison"};

}  // namespace

// ---- Print Options ------------------------------------------------------------

dlgPrintOptionsWidget::dlgPrintOptionsWidget(dlgPrintOptions& model, knPrompter& prompter, QWidget* parent)
    : QDialog(parent), model_(model), prompter_(prompter) {
  setWindowTitle("Print Options");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* layout = new QGridLayout(this);

  auto* cohorts = new QGroupBox("Cohort Selection");
  auto* cohortsLayout = new QVBoxLayout(cohorts);
  allCohorts_ = new QRadioButton("Print All Cohorts");
  currentCohort_ = new QRadioButton("Print the Current Cohort");
  cohortsLayout->addWidget(allCohorts_);
  cohortsLayout->addWidget(currentCohort_);

  auto* models = new QGroupBox("Model Selection");
  auto* modelsLayout = new QVBoxLayout(models);
  allModels_ = new QRadioButton("Print All Models");
  finalModel_ = new QRadioButton("Print the Final Selected Model Only");
  currentModel_ = new QRadioButton("Print the Currently Viewed Model");
  modelsLayout->addWidget(allModels_);
  modelsLayout->addWidget(finalModel_);
  modelsLayout->addWidget(currentModel_);

  auto* sections = new QGroupBox("Sections To Print ");
  auto* sectionsLayout = new QVBoxLayout(sections);
  printAll_ = new QCheckBox("Print All");
  sectionsLayout->addWidget(printAll_);
  for (int s = 0; s < D::SEC_COUNT; ++s) {
    sections_[s] = new QCheckBox(kSectionCaptions[s]);
    sectionsLayout->addWidget(sections_[s]);
  }

  auto* graphs = new QGroupBox("Graphs");
  graphs_ = graphs;
  auto* graphsLayout = new QGridLayout(graphs);
  highResolution_ = new QCheckBox("&Use High Resolution Graph");
  width_ = new QLineEdit;
  height_ = new QLineEdit;
  for (QLineEdit* edit : {width_, height_}) {
    edit->setMaxLength(5);
    edit->setFixedWidth(60);
  }
  width_->setAccessibleName("High resolution graph width pixels");
  width_->setAccessibleDescription("High resolution graph width pixels");
  height_->setAccessibleName("High resolution graph height pixels");
  height_->setAccessibleDescription("High resolution graph height pixels");
  graphsLayout->addWidget(highResolution_, 0, 0, 1, 3);
  graphsLayout->addWidget(new QLabel("Width:"), 1, 0);
  graphsLayout->addWidget(width_, 1, 1);
  graphsLayout->addWidget(new QLabel("Pixels"), 1, 2);
  graphsLayout->addWidget(new QLabel("Height:"), 2, 0);
  graphsLayout->addWidget(height_, 2, 1);
  graphsLayout->addWidget(new QLabel("Pixels"), 2, 2);

  auto* buttons = new QDialogButtonBox;
  QPushButton* print = buttons->addButton("&Print", QDialogButtonBox::AcceptRole);
  QPushButton* cancel = buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
  QPushButton* help = buttons->addButton("&Help", QDialogButtonBox::HelpRole);
  print->setDefault(true);

  layout->addWidget(cohorts, 0, 0);
  layout->addWidget(models, 1, 0);
  layout->addWidget(graphs, 2, 0);
  layout->addWidget(sections, 0, 1, 3, 1);
  layout->addWidget(buttons, 3, 0, 1, 2);

  Sync();
  // One connection serves both buttons: Qt keeps radio buttons of one parent exclusive, so
  // choosing the current cohort turns this one off and arrives here with on == false.
  connect(allCohorts_, &QRadioButton::toggled, this, [this](bool on) {
    model_.SetAllCohorts(on);
    Sync();
  });
  for (auto [button, choice] : {std::pair{allModels_, int(D::MODELS_ALL)}, std::pair{finalModel_, int(D::MODELS_FINAL)},
                                std::pair{currentModel_, int(D::MODELS_CURRENT)}})
    connect(button, &QRadioButton::toggled, this, [this, choice = choice](bool on) {
      // A change raises toggled twice, for the button going off and for the one coming on; the
      // latter names the new choice.
      if (on) model_.SetModels(choice);
    });
  connect(printAll_, &QCheckBox::toggled, this, [this](bool on) {
    model_.SetPrintAll(on);
    Sync();
  });
  for (int s = 0; s < D::SEC_COUNT; ++s)
    connect(sections_[s], &QCheckBox::toggled, this, [this, s](bool on) {
      model_.SetSection(s, on);
      Sync();
    });
  connect(highResolution_, &QCheckBox::toggled, this, [this](bool on) {
    model_.SetHighResolution(on);
    Sync();
  });
  connect(width_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.widthText = t.toStdString(); });
  connect(height_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.heightText = t.toStdString(); });
  // Connected to the button itself, not to the box's accepted signal, so the click cannot close
  // the dialog before PrintClicked has run the model's checks.
  connect(print, &QPushButton::clicked, this, &dlgPrintOptionsWidget::PrintClicked);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [] { LoadHelpPage(23); });
  // Covers the ways out other than printing: the Cancel button, Escape and the window's close box
  // end in QDialog::reject, which raises rejected, so the model hears of them.
  connect(this, &QDialog::rejected, this, [this] { model_.Cancel(); });
  setFixedSize(sizeHint());
}

void dlgPrintOptionsWidget::Sync() {
  // Without the blockers a setChecked here would raise toggled, whose handlers write to the model
  // and call Sync again while half the widgets still show the old state. The line edits need none,
  // since setText does not raise textEdited.
  const QSignalBlocker b0(allCohorts_), b1(currentCohort_), b2(allModels_), b3(finalModel_), b4(currentModel_),
      b5(printAll_), b6(highResolution_);
  allCohorts_->setChecked(model_.allCohorts);
  currentCohort_->setChecked(!model_.allCohorts);
  allModels_->setEnabled(model_.allModelsEnabled);
  currentModel_->setEnabled(model_.currentModelEnabled);
  allModels_->setChecked(model_.models == D::MODELS_ALL);
  finalModel_->setChecked(model_.models == D::MODELS_FINAL);
  currentModel_->setChecked(model_.models == D::MODELS_CURRENT);
  printAll_->setChecked(model_.printAll);
  for (int s = 0; s < D::SEC_COUNT; ++s) {
    const QSignalBlocker block(sections_[s]);
    sections_[s]->setEnabled(model_.enabled[static_cast<size_t>(s)]);
    sections_[s]->setChecked(model_.checked[static_cast<size_t>(s)]);
  }
  graphs_->setEnabled(model_.graphsGroupEnabled);
  highResolution_->setChecked(model_.highResolution);
  width_->setEnabled(model_.sizeBoxesEnabled);
  height_->setEnabled(model_.sizeBoxesEnabled);
  // setText moves the cursor to the end and drops the undo history, so a box that already agrees
  // with the model is left alone.
  if (width_->text().toStdString() != model_.widthText) width_->setText(Q(model_.widthText));
  if (height_->text().toStdString() != model_.heightText) height_->setText(Q(model_.heightText));
}

void dlgPrintOptionsWidget::PrintClicked() {
  // Reads the boxes again because text put in by code, for instance through WidthEdit(), raises no
  // textEdited and would not be in the model yet.
  model_.widthText = width_->text().toStdString();
  model_.heightText = height_->text().toStdString();
  if (model_.Print(prompter_)) QDialog::accept();
}

// ---- Report Viewer -------------------------------------------------------------

frmReportCohort::frmReportCohort(const knPrintOptions& options, knCalcHandler& handler,
                                 const knReportRequest& request, knPrompter& prompter, QWidget* parent)
    : QWidget(parent), options_(options), handler_(handler), prompter_(prompter) {
  setWindowTitle("Report Viewer");
  setWindowFlag(Qt::Window);
  resize(689, 416);
  try {
    // Uses options_, the window's copy, and not the parameter: OpenReportWindow passes a local
    // that ends when it returns, while the window lives on.
    report_ = std::make_unique<knReportCohort>(options_, handler_, knReportGraphImage::Png);
    knReportCohort& r = *report_;
    r.SetCurrentCohort(request.cohort);
    r.SetCurrentKN(request.model);
    r.SetCurrentNonDelayKN(request.nonDelayModel);
    for (int s = 0; s < 6; ++s) r.SetCurrentJCRKN(s, request.jcrModels[s]);
    r.SetComparisonCohort(request.comparison);
    r.SetComparisonKN(request.comparisonModel);
    r.SetComparisonRelationship(request.relationship);
    r.SetComparisonActualCohortIndex(request.actualComparison);
    r.SetDelayAdjDataDisplayOption(request.showDelay, request.showNonDelay);
    r.SetSessionPrint(request.sessionPrint);
    r.SetTitle(request.title);
  } catch (const KnException& e) {
    // report_ may still be null at this point; failed_ makes Load return before it touches the
    // pointer.
    failed_ = true;
    DisplayBasisException(e);
  }
  printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer_->setOutputFormat(QPrinter::PdfFormat);  // no printer needed for the preview
  try {
    knReportLayout::ApplyPageSetup(ReportDefinitions::CohortBase(), *printer_);
  } catch (const KnException& e) {
    DisplayBasisException(e);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* tools = new QToolBar;
  tools->addAction("Print...", this, &frmReportCohort::PrintReport);
  tools->addAction("Page Setup...", this, &frmReportCohort::PageSetup);
  tools->addAction("Save as PDF...", this, [this] { SaveAsPdf(); });
  tools->addSeparator();
  tools->addAction("Zoom +", this, [this] { preview_->zoomIn(); });
  tools->addAction("Zoom -", this, [this] { preview_->zoomOut(); });
  tools->addAction("Page", this, [this] { preview_->fitInView(); });
  tools->addAction("Width", this, [this] { preview_->fitToWidth(); });
  layout->addWidget(tools);
  preview_ = new QPrintPreviewWidget(printer_.get());
  preview_->setViewMode(QPrintPreviewWidget::SinglePageView);
  preview_->setZoomMode(QPrintPreviewWidget::FitInView);
  layout->addWidget(preview_, 1);
  connect(preview_, &QPrintPreviewWidget::paintRequested, this, &frmReportCohort::Paint);
}

frmReportCohort::~frmReportCohort() = default;

bool frmReportCohort::Load() {
  // The first call does the work and later ones repeat its outcome without a second error message.
  // ShowReportWindow calls Load and then show(), whose showEvent calls it again; that second call
  // ends here.
  if (loaded_ || failed_) return loaded_;
  try {
    report_->Build();
    loaded_ = true;
  } catch (const KnException& e) {
    failed_ = true;
    DisplayBasisException(e);
    return false;
  }
  // Raises paintRequested, so Paint runs inside this call. loaded_ must be true by then, or Paint
  // would return without drawing.
  preview_->updatePreview();
  // Not simply true: a rendering error in Paint has set loaded_ back to false, and the caller must
  // then see a failure.
  return loaded_;
}

void frmReportCohort::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Load();
}

void frmReportCohort::Paint(QPrinter* printer) {
  // The preview can ask for pages before Load has built the report or after a failure; it then
  // gets none.
  if (!loaded_) return;
  try {
    // Runs for the preview and for PrintReport, so pages_ holds the count of the latest rendering
    // of either. The exception is caught here because Qt does not support exceptions passing
    // through its signal calls.
    pages_ = knReportLayout::Render(ReportDefinitions::CohortBase(), report_->Sources(), report_->ParameterMap(),
                                    *printer);
  } catch (const KnException& e) {
    // Shown once; the preview stays empty rather than half drawn.
    loaded_ = false;
    failed_ = true;
    DisplayBasisException(e);
  }
}

bool frmReportCohort::SaveAsPdf(const std::string& path) {
  if (!Load()) return false;
  std::string target = path;
  if (target.empty()) {
    knFileQuestion question;
    question.caption = "Save Report As";
    question.fileName = "Report.pdf";
    question.filter = "PDF Files (*.pdf);;All Files (*)";
    const std::optional<std::string> chosen = prompter_.SaveFile(question);
    if (!chosen || chosen->empty()) return false;
    target = *chosen;
  }
  try {
    knReportPdfFile::Save(ReportDefinitions::CohortBase(), report_->Sources(), report_->ParameterMap(), target, {});
    return true;
  } catch (const KnException& e) {
    // failed_ stays false, so the preview remains and the save can be repeated with another name.
    DisplayBasisException(e);
    return false;
  }
}

void frmReportCohort::PrintReport() {
  if (!Load()) return;
  // printer_ is set to PDF output for the preview, so the print job gets a printer of its own and
  // takes over just the page layout.
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(printer_->pageLayout());
  if (!prompter_.AskPrinter(printer, true)) return;
  Paint(&printer);
}

void frmReportCohort::PageSetup() {
  // The question is asked on printer_ itself, so an accepted layout holds for the preview and for
  // later PrintReport calls, which copy it.
  if (prompter_.AskPrinter(*printer_, false)) preview_->updatePreview();
}

bool AskPrintOptions(const knCalcHandler& handler, knPrintOptions& options, knPrompter& prompter, QWidget* parent) {
  knRegistry& registry = knGetShellContext().Settings();
  dlgPrintOptions::Stored stored;
  stored.useHighResolution = registry.GetSingleExportOption(12, "Export Data Options");
  stored.width = registry.GetSingleExportOption(13, "Export Data Options");
  stored.height = registry.GetSingleExportOption(14, "Export Data Options");
  dlgPrintOptions model(options, *handler.GetSession(), stored);
  dlgPrintOptionsWidget dialog(model, prompter, parent);
  return dialog.exec() == QDialog::Accepted && !options.GetCancelPrinting();
}

frmReportCohort* ShowReportWindow(const knPrintOptions& options, knCalcHandler& handler,
                                  const knReportRequest& request, knPrompter& prompter, QWidget* parent) {
  auto* window = new frmReportCohort(options, handler, request, prompter, parent);
  window->setAttribute(Qt::WA_DeleteOnClose);
  // Loaded while still hidden, so a failed report shows its error and no empty window.
  // WA_DeleteOnClose acts when a window closes; this one was not shown, so it is deleted here.
  if (!window->Load()) {
    delete window;
    return nullptr;
  }
  window->show();
  return window;
}

frmReportCohort* OpenReportWindow(knCalcHandler& handler, const knReportRequest& request, knPrompter& prompter,
                                  QWidget* parent) {
  knPrintOptions options;
  options.SetIsSEPresent(knReportCohort::StandardErrorsPresent(handler));
  if (request.sessionPrint) {
    options.SetPrintSessionParams(true);
    options.SetPrintGraph(false);
    options.SetPrintData(false);
    options.SetPrintModelEstimates(false);
  } else {
    if (!AskPrintOptions(handler, options, prompter, parent)) return nullptr;
    // Example: request.cohort is -1, so no cohort is in view; with the current-cohort choice the
    // first two arguments are both false, and a message, if one comes back, stops the print.
    if (const auto problem = knPrintChoiceMessage(options.GetCohortSelection() == knPrintOptions::AllCohorts,
                                                  request.cohort >= 0, handler.GetNumCalcData())) {
      prompter.Message(problem->text, problem->title, knButtons::Ok, knIcon::Warning);
      return nullptr;
    }
  }
  return ShowReportWindow(options, handler, request, prompter, parent);
}
