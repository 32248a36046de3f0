/*
 * Collects the export choices in a dialog and then runs the export in two phases. knExportDialog
 * copies between its widgets and a model, and the accepted model yields the options, names and
 * choice that knExportJob takes. The job writes the data files in a worker task, whose progress
 * passes through tracker_, and afterwards calls the graph callback on the dialog's own thread, one
 * graph at a time. finished_, inGraphs_ and graphCancel_ decide what a cancel, a close or a
 * repeated Finish does. The silent path runs the same job without windows or a graph phase.
 */
#include "ui/knExportDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

#include "core/KnException.h"
#include "display/knChart.h"
#include "display/knCohortGraph.h"
#include "display/knGraphFiles.h"
#include "display/knOutputGraphManager.h"
#include "forms/knHelp.h"
#include "forms/knOutputSaver.h"
#include "platform/knPrompter.h"
#include "platform/knSilentPrompter.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"
#include "ui/knChartRenderer.h"

namespace {

using M = knExportDialogModel;
using DEO = DataExportOptions;

QString Q(const std::string& text) { return QString::fromStdString(text); }

QGroupBox* RadioGroup(const QString& title, std::initializer_list<const char*> texts, QRadioButton** out,
                      QWidget* parent) {
  // out must have room for one pointer per text. Button i is stored at out[i], so the order of the
  // texts is the order by which Show and TakeOptions index the buttons.
  auto* group = new QGroupBox(title, parent);
  auto* layout = new QVBoxLayout(group);
  auto* buttons = new QButtonGroup(group);
  int i = 0;
  for (const char* text : texts) {
    out[i] = new QRadioButton(QString::fromUtf8(text), group);
    buttons->addButton(out[i], i);
    layout->addWidget(out[i]);
    ++i;
  }
  return group;
}

}  // namespace

// ---- knExportDialog -----------------------------------------------------------------

knExportDialog::knExportDialog(const knExportDialogModel::Setup& setup, knPrompter& prompter, QWidget* parent)
    : QDialog(parent), model_(setup), prompter_(prompter) {
  setWindowTitle(QStringLiteral("Export"));
  // Build makes and connects the widgets; most of their values come from Show, which needs all of
  // them to exist.
  Build();
  Show();
}

knExportDialog::~knExportDialog() = default;

void knExportDialog::Build() {
  auto* root = new QVBoxLayout(this);

  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(new QLabel(QStringLiteral("Export File Name:"), this));
  fileName_ = new QLineEdit(this);
  fileName_->setAccessibleName(QStringLiteral("Export File Name"));
  fileName_->setMinimumWidth(420);
  nameRow->addWidget(fileName_, 1);
  browse_ = new QPushButton(QStringLiteral("&Browse"), this);
  nameRow->addWidget(browse_);
  root->addLayout(nameRow);

  auto* columns = new QHBoxLayout;
  root->addLayout(columns);

  // Left: the export boxes and the graph choices.
  auto* left = new QVBoxLayout;
  columns->addLayout(left);
  auto* files = new QGroupBox(QStringLiteral("Export Files"), this);
  auto* filesLayout = new QGridLayout(files);
  // The order on screen, left to right in rows of two. Every id below BOX_COUNT must be listed,
  // because Show dereferences the check box of each one.
  const int order[] = {M::BOX_DATA,           M::BOX_MODEL_ESTIMATES, M::BOX_APC,
                       M::BOX_AAPC,           M::BOX_MODEL_SELECTION, M::BOX_SELECTION_RESULTS,
                       M::BOX_MADWD,          M::BOX_COMPARISON,      M::BOX_JUMP_MODEL,
                       M::BOX_FINAL_SELECTED_MODEL, M::BOX_RUN_SUMMARY, M::BOX_GRAPH};
  int row = 0;
  for (int box : order) {
    auto* check = new QCheckBox(Q(model_.captions[static_cast<size_t>(box)]), files);
    boxes_[static_cast<size_t>(box)] = check;
    // The fourth box, with row at 3, goes to grid row 1, column 1. After all twelve, row is 12,
    // and (12 + 1) / 2 puts Export All in grid row 6, just below the last pair.
    filesLayout->addWidget(check, row / 2, row % 2);
    ++row;
    connect(check, &QCheckBox::toggled, this, [this, box](bool on) {
      // setChecked in Show emits toggled as well; without this test a refresh would be written
      // back as user input and call Show again.
      if (showing_) return;
      model_.SetChecked(box, on);
      Show();
    });
  }
  exportAll_ = new QCheckBox(QStringLiteral("Export All"), files);
  filesLayout->addWidget(exportAll_, (row + 1) / 2, 0);
  connect(exportAll_, &QCheckBox::toggled, this, [this](bool on) {
    if (showing_) return;
    model_.SetExportAll(on);
    Show();
  });
  left->addWidget(files);

  graphGroup_ = new QGroupBox(QStringLiteral("Graphs"), this);
  auto* graphLayout = new QGridLayout(graphGroup_);
  auto* graphButtons = new QButtonGroup(graphGroup_);
  const char* const graphTexts[] = {"Displayed Graph", "Final Selected Model Only", "All Graphs"};
  for (int i = 0; i < 3; ++i) {
    graphs_[static_cast<size_t>(i)] = new QRadioButton(QString::fromUtf8(graphTexts[i]), graphGroup_);
    graphButtons->addButton(graphs_[static_cast<size_t>(i)], i);
    graphLayout->addWidget(graphs_[static_cast<size_t>(i)], i, 0, 1, 2);
  }
  graphLayout->addWidget(new QLabel(QStringLiteral("Image Type:"), graphGroup_), 0, 2);
  graphExtension_ = new QComboBox(graphGroup_);
  for (const char* ext : {".bmp", ".jpg", ".png", ".tiff"}) graphExtension_->addItem(QString::fromUtf8(ext));
  graphLayout->addWidget(graphExtension_, 0, 3);
  highResolution_ = new QCheckBox(QStringLiteral("&Use High Resolution Graph"), graphGroup_);
  graphLayout->addWidget(highResolution_, 3, 0, 1, 4);
  widthLabel_ = new QLabel(QStringLiteral("Width:"), graphGroup_);
  heightLabel_ = new QLabel(QStringLiteral("Height:"), graphGroup_);
  width_ = new QLineEdit(graphGroup_);
  height_ = new QLineEdit(graphGroup_);
  for (QLineEdit* e : {width_, height_}) {
    e->setMaxLength(dlgGraphSize::kMaxLength);
    e->setMaximumWidth(80);
  }
  width_->setAccessibleName(QStringLiteral("High resolution graph width pixels"));
  height_->setAccessibleName(QStringLiteral("High resolution graph height pixels"));
  graphLayout->addWidget(widthLabel_, 4, 0);
  graphLayout->addWidget(width_, 4, 1);
  graphLayout->addWidget(heightLabel_, 4, 2);
  graphLayout->addWidget(height_, 4, 3);
  left->addWidget(graphGroup_);
  left->addStretch(1);
  connect(graphButtons, &QButtonGroup::idClicked, this, [this](int) { TakeOptions(); });
  connect(graphExtension_, &QComboBox::currentTextChanged, this, [this](const QString& ext) {
    if (!showing_) model_.graphExtension = ext.toStdString();
  });
  connect(highResolution_, &QCheckBox::toggled, this, [this](bool) { TakeOptions(); });
  // Typing goes straight to the model without a refresh, so the box's text is not set again, and
  // its cursor not moved, while it is being edited.
  connect(width_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.widthText = t.toStdString(); });
  connect(height_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.heightText = t.toStdString(); });

  // Right: the text layout.
  auto* right = new QVBoxLayout;
  columns->addLayout(right);
  modelsGroup_ = RadioGroup(QStringLiteral("Models"), {"All", "Final Selected"}, models_.data(), this);
  sameColumn_ = new QCheckBox(QStringLiteral("Output All Models in the Same Column"), modelsGroup_);
  modelsGroup_->layout()->addWidget(sameColumn_);
  right->addWidget(modelsGroup_);
  byVarGroup_ = RadioGroup(QStringLiteral("By Variable Format"),
                           {"Numeric Representation", "Labels Enclosed in Quotes", "Labels Without Quotes"},
                           byVars_.data(), this);
  right->addWidget(byVarGroup_);
  auto* delimiters = new QHBoxLayout;
  lineGroup_ = RadioGroup(QStringLiteral("Line Delimiter"), {"DOS/Windows (CR/LF)", "UNIX (LF)"}, lines_.data(), this);
  fieldGroup_ = RadioGroup(QStringLiteral("Field Delimiter"), {"Tab", "Comma", "Semi-Colon"}, fields_.data(), this);
  missingGroup_ = RadioGroup(QStringLiteral("Missing Character"), {"Space", "Period", "NA"}, missing_.data(), this);
  delimiters->addWidget(lineGroup_);
  delimiters->addWidget(fieldGroup_);
  delimiters->addWidget(missingGroup_);
  right->addLayout(delimiters);
  byGroupHeaders_ = new QCheckBox(QStringLiteral("Output Variable Names Before Each By-Group"), this);
  removeBest_ = new QCheckBox(QStringLiteral("Remove Flags Marking the Best Models"), this);
  removeKnots_ = new QCheckBox(QStringLiteral("Remove Flags Marking the Trendknots"), this);
  for (QCheckBox* c : {byGroupHeaders_, removeBest_, removeKnots_}) {
    right->addWidget(c);
    connect(c, &QCheckBox::toggled, this, [this](bool) { TakeOptions(); });
  }
  connect(sameColumn_, &QCheckBox::toggled, this, [this](bool) { TakeOptions(); });
  right->addStretch(1);
  // Radio buttons are connected through clicked, which setChecked does not emit, so Show can set
  // them without calling back into TakeOptions.
  for (auto* group : {&byVars_, &fields_, &missing_})
    for (QRadioButton* b : *group) connect(b, &QRadioButton::clicked, this, [this] { TakeOptions(); });
  for (QRadioButton* b : lines_) connect(b, &QRadioButton::clicked, this, [this] { TakeOptions(); });
  // The handler relies on the captured i because the buttons cannot be read at its end:
  // TakeOptions does not copy the models choice, and the Show inside it sets the buttons back to
  // the old one. SetModels then stores the clicked choice and the second Show displays it.
  for (int i = 0; i < 2; ++i)
    connect(models_[static_cast<size_t>(i)], &QRadioButton::clicked, this, [this, i] {
      if (showing_) return;
      TakeOptions();
      model_.SetModels(i == 0 ? DEO::ALL_MODELS : DEO::BEST_FIT_MODEL_ONLY);
      Show();
    });

  auto* buttons = new QHBoxLayout;
  setDefaults_ = new QPushButton(QStringLiteral("&Set As Default"), this);
  loadDefaults_ = new QPushButton(QStringLiteral("&Load Defaults"), this);
  ok_ = new QPushButton(QStringLiteral("&Ok"), this);
  cancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
  help_ = new QPushButton(QStringLiteral("&Help"), this);
  ok_->setDefault(true);
  buttons->addWidget(setDefaults_);
  buttons->addWidget(loadDefaults_);
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  buttons->addWidget(help_);
  root->addLayout(buttons);

  connect(fileName_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.fileName = t.toStdString(); });
  connect(browse_, &QPushButton::clicked, this, [this] {
    model_.Browse(prompter_);
    Show();
  });
  connect(setDefaults_, &QPushButton::clicked, this, [this] {
    // Comes first so that the saved defaults include what the boxes show at this moment.
    TakeOptions();
    model_.SaveDefaults(prompter_);
    Show();
  });
  connect(loadDefaults_, &QPushButton::clicked, this, [this] {
    model_.LoadDefaults();
    Show();
  });
  connect(ok_, &QPushButton::clicked, this, &knExportDialog::OnOk);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(help_, &QPushButton::clicked, this, [] { LoadHelpPage(8); });
}

void knExportDialog::Show() {
  // Makes the handlers ignore the signals raised while the widgets are filled. It must be cleared
  // at the end, or later user input would be ignored as well.
  showing_ = true;
  const DEO& o = model_.options;
  for (int b = 0; b < M::BOX_COUNT; ++b) {
    QCheckBox* box = boxes_[static_cast<size_t>(b)];
    box->setChecked(model_.checked[static_cast<size_t>(b)]);
    box->setEnabled(model_.enabled[static_cast<size_t>(b)]);
  }
  exportAll_->setChecked(model_.exportAll);
  // Writing an equal text would still move the cursor to the end, so the box is set only when it
  // differs.
  if (fileName_->text().toStdString() != model_.fileName) fileName_->setText(Q(model_.fileName));
  graphExtension_->setCurrentText(Q(model_.graphExtension));
  // Within a radio group the order of these calls does not matter: the exclusive group refuses to
  // uncheck its current button and clears it once another is checked.
  graphs_[0]->setChecked(o.graphExportOptions == DEO::GRAPHS_DISPLAYED);
  graphs_[1]->setChecked(o.graphExportOptions == DEO::GRAPHS_BEST_FIT);
  graphs_[2]->setChecked(o.graphExportOptions == DEO::GRAPHS_ALL);
  graphs_[2]->setEnabled(model_.allGraphsEnabled);
  highResolution_->setChecked(o.useHighResolutionGraphs);
  width_->setText(Q(model_.widthText));
  height_->setText(Q(model_.heightText));
  models_[0]->setChecked(o.models == DEO::ALL_MODELS);
  models_[1]->setChecked(o.models == DEO::BEST_FIT_MODEL_ONLY);
  sameColumn_->setChecked(o.modelsInSameColumn);
  byVars_[0]->setChecked(o.byVariableFormat == DEO::BYVAR_NUMBERS);
  byVars_[1]->setChecked(o.byVariableFormat == DEO::BYVAR_QUOTED_LABELS);
  byVars_[2]->setChecked(o.byVariableFormat == DEO::BYVAR_LABELS);
  lines_[0]->setChecked(o.lineDelimiter == DEO::LINE_CRLF);
  lines_[1]->setChecked(o.lineDelimiter == DEO::LINE_LF);
  for (int i = 0; i < 3; ++i) {
    // These two options hold the button position itself: a fieldDelimiter of 1 checks Comma, a
    // missingString of 2 checks NA.
    fields_[static_cast<size_t>(i)]->setChecked(o.fieldDelimiter == i);
    missing_[static_cast<size_t>(i)]->setChecked(o.missingString == i);
  }
  byGroupHeaders_->setChecked(o.outputByGroupHeaders);
  removeBest_->setChecked(o.removeBestModelFlags);
  removeKnots_->setChecked(o.removeTrendknotFlags);

  graphGroup_->setEnabled(model_.graphGroupEnabled);
  byVarGroup_->setEnabled(model_.byVariableGroupEnabled);
  lineGroup_->setEnabled(model_.delimiterGroupsEnabled);
  fieldGroup_->setEnabled(model_.delimiterGroupsEnabled);
  // This flag governs more than its own group: the missing character and the three check boxes for
  // headers and flags follow it too.
  modelsGroup_->setEnabled(model_.modelsGroupEnabled);
  missingGroup_->setEnabled(model_.modelsGroupEnabled);
  for (QCheckBox* c : {byGroupHeaders_, removeBest_, removeKnots_}) c->setEnabled(model_.modelsGroupEnabled);
  sameColumn_->setEnabled(model_.sameColumnEnabled);
  for (QWidget* w : std::initializer_list<QWidget*>{width_, height_, widthLabel_, heightLabel_})
    w->setEnabled(model_.sizeBoxesEnabled);
  setDefaults_->setEnabled(model_.defaultButtonsEnabled);
  loadDefaults_->setEnabled(model_.defaultButtonsEnabled);
  showing_ = false;
}

void knExportDialog::TakeOptions() {
  // Show sets check boxes that are connected to this method. Reading the widgets halfway through
  // would overwrite the model with values not yet refreshed.
  if (showing_) return;
  DEO& o = model_.options;
  // Tested from the last button to the first, so the first choice is also the result when no
  // button is checked.
  o.graphExportOptions = graphs_[2]->isChecked()   ? DEO::GRAPHS_ALL
                         : graphs_[1]->isChecked() ? DEO::GRAPHS_BEST_FIT
                                                   : DEO::GRAPHS_DISPLAYED;
  o.useHighResolutionGraphs = highResolution_->isChecked();
  o.modelsInSameColumn = sameColumn_->isChecked();
  o.byVariableFormat = byVars_[2]->isChecked()   ? DEO::BYVAR_LABELS
                       : byVars_[1]->isChecked() ? DEO::BYVAR_QUOTED_LABELS
                                                 : DEO::BYVAR_NUMBERS;
  o.lineDelimiter = lines_[1]->isChecked() ? DEO::LINE_LF : DEO::LINE_CRLF;
  // If no button of a group is checked, the option keeps its former value.
  for (int i = 0; i < 3; ++i) {
    if (fields_[static_cast<size_t>(i)]->isChecked()) o.fieldDelimiter = i;
    if (missing_[static_cast<size_t>(i)]->isChecked()) o.missingString = i;
  }
  o.outputByGroupHeaders = byGroupHeaders_->isChecked();
  o.removeBestModelFlags = removeBest_->isChecked();
  o.removeTrendknotFlags = removeKnots_->isChecked();
  model_.widthText = width_->text().toStdString();
  model_.heightText = height_->text().toStdString();
  // Called after all options are in place, so that both steps work on the complete set; Show then
  // brings their result to the widgets.
  model_.OptionChanged();
  model_.RefreshControls();
  Show();
}

void knExportDialog::OnOk() {
  // The texts are read once more so that Ok judges exactly what the boxes contain. When it returns
  // false the dialog stays open for another try.
  model_.fileName = fileName_->text().toStdString();
  model_.widthText = width_->text().toStdString();
  model_.heightText = height_->text().toStdString();
  if (model_.Ok(prompter_)) accept();
}

// ---- knGraphSizeDialog --------------------------------------------------------------

knGraphSizeDialog::knGraphSizeDialog(knPrompter& prompter, QWidget* parent) : QDialog(parent), prompter_(prompter) {
  setWindowTitle(QStringLiteral("Graph Size"));
  auto* root = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  width_ = new QLineEdit(Q(model_.widthText), this);
  height_ = new QLineEdit(Q(model_.heightText), this);
  width_->setAccessibleName(QStringLiteral("High resolution graph width pixels"));
  height_->setAccessibleName(QStringLiteral("High resolution graph height pixels"));
  int row = 0;
  for (auto [text, edit] : {std::pair<const char*, QLineEdit*>{"Width:", width_}, {"Height:", height_}}) {
    edit->setMaxLength(dlgGraphSize::kMaxLength);
    grid->addWidget(new QLabel(QString::fromUtf8(text), this), row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("Pixels"), this), row, 2);
    ++row;
  }
  root->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  ok_ = new QPushButton(QStringLiteral("&Ok"), this);
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  ok_->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  root->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, [this] {
    // Both texts go to the model before Ok looks at them, and a false result keeps the dialog open
    // with the entries in place.
    model_.widthText = width_->text().toStdString();
    model_.heightText = height_->text().toStdString();
    if (model_.Ok(prompter_)) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// ---- knExportJob --------------------------------------------------------------------

knExportJob::knExportJob(knCalcHandler& handler, const DataExportOptions& options, knExportNames names,
                         bool bPairwise, knExportChoice choice, knPrompter& prompter, QWidget* parent)
    : QDialog(parent),
      handler_(handler),
      options_(options),
      run_(handler, options_, std::move(names), bPairwise),
      choice_(choice),
      prompter_(prompter) {
  // run_ was constructed from the member options_, not from the parameter, so options_ has to be
  // declared before run_ in the class: members are initialised in declaration order.
  setWindowTitle(QStringLiteral("Export"));
  auto* root = new QVBoxLayout(this);
  label_ = new QLabel(QStringLiteral("Exporting Data...."), this);
  label_->setMinimumWidth(300);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 100);
  bar_->setValue(0);
  button_ = new QPushButton(QStringLiteral("&Cancel"), this);
  root->addWidget(label_);
  root->addWidget(bar_);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(button_);
  root->addLayout(row);
  // A fixed size keeps the window from changing with the length of the label's text; it is at
  // least 347 by 140 pixels.
  setFixedSize(sizeHint().expandedTo(QSize(347, 140)));
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, &knExportJob::GraphStep);
  // ShowProgress touches widgets, so the task has to call it on the user-interface thread.
  task_.SetProgress([this] { ShowProgress(); });
  // Passes a stop request on to the tracker, in addition to the task's own cancel flag that
  // Execute receives.
  task_.SetOnCancel([this] { tracker_.SetIsCancelled(true); });
  connect(button_, &QPushButton::clicked, this, [this] {
    // One button in two roles: it asks for a stop while the job runs and closes the window once
    // End has set finished_.
    if (finished_) QDialog::reject();
    else Cancel();
  });
}

knExportJob::~knExportJob() {
  // The worker's function uses run_, outcome_ and tracker_ through this, so it must have ended
  // before the members are destroyed. Cancel comes first to shorten the wait in Join.
  task_.Cancel();
  task_.Join();
}

void knExportJob::Start() {
  // A second call is ignored, so RunModal or RunSilent after an explicit Start does not run the
  // export twice.
  if (started_) return;
  started_ = true;
  task_.Start(
      [this] {
        // This runs in the task and leaves the widgets alone: the callback puts text and
        // percentage into tracker_, from where ShowProgress fetches them. outcome_ is meant to be
        // read after the function has ended, which is when Finish is called.
        outcome_ = run_.Execute(
            choice_,
            [this](int percent, const std::string& text) {
              tracker_.SetProcessText(text.c_str());
              tracker_.SetPosition(percent);
            },
            &task_.CancelFlag());
      },
      [this] { Finish(); });
}

int knExportJob::RunModal() {
  Start();
  // If the job is already over, exec would open the window again and wait for it to be closed, so
  // the stored result is returned instead.
  if (finished_) return result();
  return exec();
}

void knExportJob::RunSilent() {
  // Set before Start, because Finish and End consult it to do without the timer, the closing of
  // the window and the message box.
  silent_ = true;
  Start();
  while (!finished_) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The loop handles events and tries the delivery itself until End sets finished_. The 5 ms
    // pause is taken only when nothing was delivered and the task is still running, so a finished
    // task is not kept waiting.
    if (!task_.DeliverIfDone() && !task_.IsDone()) QThread::msleep(5);
  }
}

void knExportJob::Cancel() {
  if (inGraphs_) {
    // The data task has ended by this phase, so a flag is enough: the next GraphStep sees it,
    // exports nothing more and ends the job.
    graphCancel_ = true;
    return;
  }
  task_.Cancel();
}

void knExportJob::ShowProgress() {
  const KnString text = tracker_.GetProcessText();
  if (text.GetLength() > 0) label_->setText(QString::fromUtf8(text.GetCString()));
  const int position = tracker_.GetPosition();
  // A position outside 0 to 100 shows as an empty bar; -1, for example, gives 0.
  bar_->setValue(position >= 0 && position <= 100 ? position : 0);
}

void knExportJob::Finish() {
  // A repeated call must neither restart the graph phase nor end the job twice.
  if (finished_ || inGraphs_) return;
  // When the task fails, the assignment to outcome_ may not have taken place, so the failure and
  // its message are entered here.
  if (task_.Failed()) {
    outcome_.ok = false;
    outcome_.error = knExportRun::FailureMessage(task_.ErrorText(), outcome_.written);
  }
  const bool failed = !outcome_.ok && !outcome_.cancelled;
  if (!failed && graphs_.count > 0 && graphs_.exportGraph) {
    // The graphs: 35 % to 100 %, one per tick.
    inGraphs_ = true;
    percent_ = 35;
    // The remaining 65 percent are shared out evenly: with four graphs each gets 16.25, so the bar
    // shows 35, 51, 67 and 83 before End sets 100.
    perGraph_ = 65.0 / graphs_.count;
    bar_->setValue(35);
    // In silent mode the steps run back to back until GraphStep clears inGraphs_. With a window,
    // the timer returns to the event loop between graphs, which lets the window repaint and Cancel
    // be clicked.
    if (silent_) {
      while (inGraphs_) GraphStep();
    } else {
      timer_->start(300);
    }
    return;
  }
  End();
}

void knExportJob::GraphStep() {
  if (!graphCancel_ && graph_ < graphs_.count) {
    // Raised before the call, so exportGraph and the label both number the graphs from 1.
    ++graph_;
    try {
      graphs_.exportGraph(graph_);
    } catch (KnException& e) {
      // The first failing graph stops the phase, using the same flag as a user's cancel. As ok is
      // already false, the test further down does not mark the outcome as cancelled, and End can
      // show the error.
      outcome_.ok = false;
      outcome_.error = std::string(e.GetCallpath()) + "\r\n" + e.GetErrorMessage();
      graphCancel_ = true;
    }
    label_->setText(QStringLiteral("Exporting Graph %1 of %2...").arg(graph_).arg(graphs_.count));
    bar_->setValue(static_cast<int>(percent_));
    percent_ = std::min(100.0, percent_ + perGraph_);
  }
  // Leaves the step while graphs remain. The last graph falls through and ends the job in the same
  // tick.
  if (graph_ < graphs_.count && !graphCancel_) return;
  inGraphs_ = false;
  timer_->stop();
  // If ok is still true here, the stop came from Cancel and not from an error.
  if (graphCancel_ && outcome_.ok) {
    outcome_.ok = false;
    outcome_.cancelled = true;
  }
  End();
}

void knExportJob::End() {
  // Set before all else, because from here on the button, closeEvent and reject close the window
  // instead of asking for a stop.
  finished_ = true;
  if (outcome_.ok) {
    label_->setText(QStringLiteral("Complete."));
    bar_->setValue(100);
    // A successful job closes its own window. After a cancel or failure the window stays open with
    // a Close button, so that the label can still be read.
    if (!silent_) accept();
    return;
  }
  label_->setText(outcome_.cancelled && !task_.Failed() ? QStringLiteral("KNO Load Cancelled by User!")
                                                      : QStringLiteral("Abnormal Termination!"));
  bar_->setValue(100);
  bar_->setEnabled(false);
  button_->setText(QStringLiteral("Close"));
  if (!outcome_.cancelled && !silent_) prompter_.Message(outcome_.error, "Error", knButtons::Ok, knIcon::Error);
}

void knExportJob::closeEvent(QCloseEvent* event) {
  if (finished_) {
    event->accept();
    return;
  }
  // Closing during the export asks it to stop.
  Cancel();
  // Keeps the window, and the job it holds, in place until the run has wound down and End has been
  // reached.
  event->ignore();
}

void knExportJob::reject() {
  // Escape reaches a QDialog through reject and not through closeEvent, so the same rule is needed
  // here.
  if (finished_) QDialog::reject();
  else Cancel();
}

// ---- the commands -----------------------------------------------------------------

namespace {

// Writes a chart as an image file; a failure ends the graph phase with its
// reason.
void WriteGraph(const std::string& file, const knChart& chart) {
  // WriteImage reports a failure as a non-empty text. It is turned into a KnException because that
  // is the type GraphStep catches.
  const std::string error = knChartRenderer::WriteImage(file, knChartRenderer::Render(chart));
  if (!error.empty()) KnException::Generate(error.c_str(), "knExportJob::ExportSpecificGraph()");
}

}  // namespace

knExportJob::GraphPhase ExportGraphPhase(knCalcHandler& handler, const knExportDialogModel& model,
                                         const knChart* pDisplayedGraph) {
  knExportJob::GraphPhase phase;
  // Finish starts the graphs only with a count above 0 and a callback, so a phase returned
  // unfilled leaves the job with its data files alone.
  if (!model.checked[M::BOX_GRAPH]) return phase;
  const std::string file = model.GetExportFilename(knExportNames::EF_GRAPH);
  const bool high = model.options.useHighResolutionGraphs;
  const int mode = model.options.graphExportOptions;
  if (mode == DEO::GRAPHS_DISPLAYED) {
    if (pDisplayedGraph == nullptr) return phase;
    // The shown chart, or a copy at the high-resolution size with its fonts
    // and widths scaled.
    const knChart chart =
        high ? knOutputGraphManager::ResizedCopy(*pDisplayedGraph, model.options.highResolutionGraphWidth,
                                                 model.options.highResolutionGraphHeight,
                                                 handler.GetGraphDisplayOptions())
             : *pDisplayedGraph;
    phase.count = knGraphFiles::GetExportGraphCount(handler, knGraphFiles::GraphExportMode::Displayed);
    // The callback holds its own copy of the chart, so the export no longer depends on the
    // displayed one after this function returns.
    phase.exportGraph = [file, chart](int) { WriteGraph(file, chart); };
    return phase;
  }
  const knGraphFiles::GraphExportMode which =
      mode == DEO::GRAPHS_ALL ? knGraphFiles::GraphExportMode::All : knGraphFiles::GraphExportMode::FinalSelected;
  phase.count = knGraphFiles::GetExportGraphCount(handler, which);
  // Off screen at the displayed chart's size, or at the high-resolution size.
  const int width = high ? model.options.highResolutionGraphWidth : pDisplayedGraph ? pDisplayedGraph->width : 1024;
  const int height = high ? model.options.highResolutionGraphHeight : pDisplayedGraph ? pDisplayedGraph->height : 768;
  // handler is captured by reference and must outlive the job; the other values are copied into
  // the callback.
  phase.exportGraph = [&handler, which, file, width, height, high](int g) {
    knCohortGraph::ExportGraph graph;
    // When there is nothing to draw for this number the callback simply returns, and GraphStep
    // still counts the step as progress.
    if (!knCohortGraph::GetExportGraph(handler, which, file, g, graph)) return;
    graph.request.width = width;
    graph.request.height = height;
    graph.request.highResolution = high;
    knChart chart;
    try {
      knCohortGraph::Draw(handler, graph.request, chart);
    } catch (const std::runtime_error& e) {
      // GraphStep handles KnException, so a runtime_error from drawing is converted to it; left as
      // it is, it would escape from the timer's slot.
      KnException::Generate(e.what(), "knExportJob::ExportSpecificGraph()");
    }
    WriteGraph(graph.fileName, chart);
  };
  return phase;
}

bool RunExportDialog(QWidget* parent, knCalcHandler& handler, knPrompter& prompter, const std::string& sOutputFile,
                     bool bIsTempFile, int iActiveTab, const knChart* pDisplayedGraph) {
  knExportDialogModel::Setup setup = knExportDialogModel::SetupFor(handler, sOutputFile, bIsTempFile, iActiveTab, false);
  setup.sDocumentsPath = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  knExportDialog dialog(setup, prompter, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  const knExportDialogModel& model = dialog.GetModel();
  // Tested before the job is made, so that no data files are written when the requested displayed
  // graph does not exist.
  if (model.checked[M::BOX_GRAPH] && model.options.graphExportOptions == DEO::GRAPHS_DISPLAYED && pDisplayedGraph == nullptr) {
    prompter.Message("There is no currently displayed graph to export.", "Warning!", knButtons::Ok, knIcon::Warning);
    return false;
  }
  const bool pairwise = knExportDialogModel::IsPairwiseRun(handler);
  knExportJob job(handler, model.GetExportOptions(), model.GetNames(), pairwise, model.GetChoice(), prompter, parent);
  // Has to come before RunModal, because Finish looks at the phase as soon as the data files are
  // done.
  job.SetGraphPhase(ExportGraphPhase(handler, model, pDisplayedGraph));
  job.RunModal();
  if (!job.Succeeded()) return false;
  prompter.Message("All export files have been created.", "Export Complete", knButtons::Ok, knIcon::Information);
  return true;
}

bool ExportSilent(knCalcHandler& handler, const std::string& sOutputFile, int iActiveTab, std::string& sError) {
  try {
    knExportDialogModel model(knExportDialogModel::SetupFor(handler, sOutputFile, false, iActiveTab, true));
    model.SetExportTextOnlySilent();
    model.SetExportOptionsSilent();
    knOutputSaver::UpdateSilentSettings(handler);
    const bool pairwise = knExportDialogModel::IsPairwiseRun(handler);
    knSilentPrompter silent;
    // No graph phase is set on this job, so it ends after the data files. A failure goes back to
    // the caller in sError instead of appearing in a message box.
    knExportJob job(handler, model.GetExportOptions(), model.GetNames(), pairwise, model.GetChoice(), silent);
    job.RunSilent();
    if (job.Succeeded()) return true;
    sError = "  ExportSilent - Exception: " + job.GetOutcome().error;
    return false;
  } catch (KnException& e) {
    // Reached by a KnException raised while preparing the job; a failure within the task comes
    // back through the job's outcome and is reported above.
    e.AddCallpath("ExportSilent()", "frmOutput");
    sError = std::string("  ExportSilent - Exception: ") + e.GetCallpath() + "\r\n" + e.GetErrorMessage();
    return false;
  }
}
