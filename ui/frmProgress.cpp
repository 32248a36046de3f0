/*
 * Shows a running job in a dialog and brings its questions and its end back to the interface
 * thread. StartJob builds the job, installs the hooks and starts a timer; Tick then polls the
 * job's tracker and refreshes the bars, while the hooks ask questions or post BuildRows and
 * Completed. Completed joins the worker, shows how the job ended and, on success, hands over the
 * output and closes. Session details, callbacks and flags that StartJob copies into the settings
 * must be in place before it is called.
 */
#include "ui/frmProgress.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/KnException.h"
#include "core/knBackgroundProgressTrackerWithBar.h"
#include "core/knMultiProgressTracker.h"
#include "forms/dlgRunDialogs.h"
#include "forms/knNotices.h"
#include "forms/knShellContext.h"
#include "platform/knPrompter.h"
#include "ui/knQtTaskRunner.h"

namespace {

QString Q(const std::string& text) { return QString::fromUtf8(text.c_str()); }

// Doubles as state: OnCancelClick and closeEvent compare the button's caption with this text to
// tell whether the job has ended.
constexpr const char* kCloseText = "Close";

}  // namespace

frmProgress::frmProgress(knPrompter& prompter, bool suppressErrorWindows, QWidget* parent)
    : QDialog(parent), prompter_(prompter), suppress_(suppressErrorWindows) {
  setWindowTitle("Job Status");
  setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint & ~Qt::WindowContextHelpButtonHint);
  setMinimumSize(kWidth, kMinHeight);
  setMaximumSize(kWidth, kMaxHeight);
  auto* layout = new QVBoxLayout(this);
  auto* stepRow = new QHBoxLayout;
  currentStep_ = new QLabel("Current Operation:");
  stepRow->addWidget(currentStep_);
  processText_ = new QLabel;
  processText_->setWordWrap(true);
  stepRow->addWidget(processText_, 1);
  layout->addLayout(stepRow);
  auto* overallRow = new QHBoxLayout;
  overallRow->addWidget(new QLabel("Overall:"));
  overall_ = new QProgressBar;
  overall_->setRange(0, 100);
  overall_->setValue(0);
  overallRow->addWidget(overall_, 1);
  layout->addLayout(overallRow);
  sub_ = new QProgressBar;
  sub_->hide();
  layout->addWidget(sub_);
  table_ = new QWidget;
  tableLayout_ = new QGridLayout(table_);
  tableLayout_->setContentsMargins(0, 0, 0, 0);
  table_->hide();
  layout->addWidget(table_);
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_ = new QPushButton("&Cancel Job");
  connect(cancel_, &QPushButton::clicked, this, &frmProgress::OnCancelClick);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, &frmProgress::Tick);
  resize(kWidth, kMinHeight);
}

frmProgress::~frmProgress() {
  if (job_ != nullptr) {
    // A job is never left running behind its window.
    job_->Cancel();
    job_->Join();
  }
}

void frmProgress::SetTimerInterval(int ms) { timer_->setInterval(ms); }

void frmProgress::SetSessionRunInfo(const std::string& sessionFileName, const std::string& sessionLabel,
                                    int32_t runNumber) {
  sessionFileName_ = sessionFileName;
  sessionLabel_ = sessionLabel;
  runNumber_ = runNumber;
  setWindowTitle(Q("Trendknot Progress - " + sessionFileName + " - " + " Job-" + std::to_string(runNumber)));
  // Stands until a tick finds a non-empty text in the tracker.
  SetProcessText("Validating cohort data... Please wait...");
}

// An empty text is ignored, so the last message stays visible when the tracker has nothing to say.
void frmProgress::SetProcessText(const std::string& text) {
  if (!text.empty()) processText_->setText(Q(text));
}

QString frmProgress::CurrentStepText() const { return currentStep_->text(); }
QString frmProgress::ProcessText() const { return processText_->text(); }
QString frmProgress::ButtonText() const { return cancel_->text(); }

// isVisibleTo ignores whether the dialog itself is on screen, but a hidden table_ still makes the
// count 0.
int frmProgress::VisibleRowCount() const {
  int n = 0;
  for (const Row& row : rows_) n += row.label->isVisibleTo(this) ? 1 : 0;
  return n;
}

// An index out of range throws std::out_of_range; a negative one becomes a huge size_t and throws
// as well.
QString frmProgress::RowLabel(int i) const { return rows_.at(static_cast<size_t>(i)).label->text(); }

void frmProgress::StartJob(const knSession& session) {
  knRunJob::Settings settings;
  settings.suppressErrorWindows = suppress_;
  settings.verifyFirst = verify_;
  settings.sessionLabel = sessionLabel_;
  settings.runNumber = runNumber_;
  job_ = std::make_unique<knRunJob>(session, settings);
  knRunJob::Hooks hooks;
  // Each question blocks the worker until the interface thread answered.
  hooks.warning = [this](const std::string& text) {
    // A blocking queued call deadlocks when made from the receiver's own thread, so this hook must
    // run on the worker.
    QMetaObject::invokeMethod(
        this, [this, text] { prompter_.Message(text, "Warning", knButtons::Ok, knIcon::Warning); },
        Qt::BlockingQueuedConnection);
  };
  hooks.manyCohorts = [this](const std::string& text) {
    bool answer = true;
    QMetaObject::invokeMethod(
        this,
        [this, text, &answer] {
          // Capturing answer by reference works because the blocking call keeps this stack frame
          // alive until the lambda has run. The nag_ callback, when set, replaces the prompter;
          // otherwise Ok gives true and any other answer false.
          answer = nag_ ? nag_("Warning!!", text)
                        : prompter_.Message(text, "Warning!!", knButtons::OkCancel, knIcon::Warning) == knAnswer::Ok;
        },
        Qt::BlockingQueuedConnection);
    return answer;
  };
  hooks.errorList = [this](const frmCohortErrorList& list) {
    bool answer = true;
    QMetaObject::invokeMethod(
        this,
        [this, &list, &answer] {
          answer = errorList_ ? errorList_(list)
                              : prompter_.Message(list.AsText(), list.Caption(), knButtons::OkCancel,
                                                  knIcon::Warning) == knAnswer::Ok;
        },
        Qt::BlockingQueuedConnection);
    return answer;
  };
  hooks.setUpRows = [this](int32_t, int32_t threads) {
    // Posted rather than awaited, so threads is captured by value: the hook may have returned
    // before BuildRows runs.
    knPostToInterface(this, [this, threads] { BuildRows(threads); });
  };
  // The worker must not wait for Completed, because Completed joins the worker and the two would
  // block each other.
  hooks.finished = [this] { knPostToInterface(this, [this] { Completed(); }); };
  // The hooks go in before Start, so the job cannot reach a question or its end without them.
  job_->SetHooks(std::move(hooks));
  timer_->start();
  job_->Start();
}

// Builds the rows once; later calls change nothing. A thread count of 0 or less still gives one
// row. Rows start hidden and Tick reveals them as cohorts run.
void frmProgress::BuildRows(int threads) {
  if (!rows_.empty()) return;
  for (int i = 0; i < std::max(1, threads); ++i) {
    auto* label = new QLabel;
    auto* bar = new QProgressBar;
    bar->setFixedWidth(350);
    bar->setRange(0, 100);
    tableLayout_->addWidget(label, i, 0);
    tableLayout_->addWidget(bar, i, 1);
    label->hide();
    bar->hide();
    rows_.push_back({label, bar});
  }
}

void frmProgress::Tick() {
  if (job_ == nullptr) return;
  knMultiProgressTracker& tracker = job_->GetTracker();
  SetProcessText(tracker.GetProcessText().GetCString());
  const std::vector<int32_t> running = tracker.GetCohortsRunning();
  // Rows arrive through a posted call, so cohorts can already be running while rows_ is still
  // empty; that case takes the else branch.
  if (!running.empty() && !rows_.empty()) {
    if (!jobInitiated_) {
      jobInitiated_ = true;
      table_->show();
    }
    size_t shown = 0;
    // Rows are slots filled from the top, not tied to a cohort. With cohorts 4 and 7 running and
    // four rows, rows 0 and 1 read "Cohort 5" and "Cohort 8" and shown ends at 2, so rows 2 and 3
    // are hidden below. Running cohorts beyond the number of rows are not listed.
    for (; shown < running.size() && shown < rows_.size(); ++shown) {
      Row& row = rows_[shown];
      row.label->setText(QString("Cohort %1").arg(running[shown] + 1));
      row.label->show();
      row.bar->show();
      knBackgroundProgressTrackerWithBar* cohort = tracker.GetCohortProgress(running[shown]);
      if (cohort != nullptr) {
        const int32_t position = cohort->GetPosition();
        // A position of 0 or one outside the cohort's limits leaves the bar as it was.
        if (position > 0 && position >= cohort->GetMinimum() && position <= cohort->GetMaximum()) {
          row.bar->setRange(cohort->GetMinimum(), cohort->GetMaximum());
          row.bar->setValue(position);
        }
      }
    }
    for (size_t i = shown; i < rows_.size(); ++i) {
      rows_[i].label->hide();
      rows_[i].bar->hide();
      rows_[i].bar->setValue(0);
    }
    // The window follows the table: a height hint of 100 gives 270, capped at kMaxHeight.
    setFixedHeight(std::min(kMaxHeight, table_->sizeHint().height() + 170));
  } else {
    for (Row& row : rows_) {
      row.label->hide();
      row.bar->hide();
    }
    // Once cohorts have been shown the table itself stays, and just its rows are hidden between
    // cohorts.
    if (!jobInitiated_) table_->hide();
  }
  if (tracker.ShowSubProgress()) {
    sub_->show();
    if (tracker.GetSubPosition() >= 0) sub_->setValue(tracker.GetSubPosition());
  } else {
    sub_->hide();
  }
  const int32_t position = tracker.GetPosition();
  // A negative position leaves the overall bar untouched. One outside the limits shows as the
  // minimum: 120 in a range of 0 to 100 shows 0.
  if (position >= 0) {
    overall_->setRange(tracker.GetMinimum(), tracker.GetMaximum());
    overall_->setValue(position >= tracker.GetMinimum() && position <= tracker.GetMaximum() ? position
                                                                                             : tracker.GetMinimum());
  }
}

void frmProgress::Completed() {
  // completed_ lets the ending run once, even if the call is posted again.
  if (completed_ || job_ == nullptr) return;
  job_->Join();
  // Stopped before the final texts are set, since a later tick would overwrite them and the full
  // bar.
  timer_->stop();
  completed_ = true;
  knMultiProgressTracker& tracker = job_->GetTracker();
  const knRunJob::Outcome outcome = job_->GetOutcome();
  auto ended = [this, &tracker](const char* step, const char* text) {
    currentStep_->setText(step);
    tracker.SetProcessText(text);
    // The step already says it ("Job Cancelled by User!"): the text beside it
    // is not repeated.
    processText_->setText(QString(step).startsWith(text) ? QString() : QString(text));
    // No cohort is running any more.
    for (Row& row : rows_) {
      row.label->hide();
      row.bar->hide();
    }
    overall_->setRange(0, 100);
    overall_->setValue(100);
    overall_->setEnabled(false);
  };
  switch (outcome) {
    case knRunJob::Outcome::Terminated:
      ended("Job Terminated!", "Job Terminated");
      // A box appears just for a terminated job that left an exception, and not when error windows
      // are suppressed; Failed shows the same step text without one.
      if (job_->GetException() != nullptr && !suppress_) {
        const KnException& e = *job_->GetException();
        const knShellContext& context = knGetShellContext();
        if (context.dialogs != nullptr) {
          DisplayBasisException(context, e, sessionFile_, runNumber_, "");
        } else {
          prompter_.Message(std::string(e.GetErrorMessage()) + "\n\n" + e.GetCallpath(), "Trendknot", knButtons::Ok,
                            knIcon::Error);
        }
      }
      break;
    case knRunJob::Outcome::Cancelled: ended("Job Cancelled by User!", "Job Cancelled by User!"); break;
    case knRunJob::Outcome::Failed: ended("Job Terminated!", "Job Terminated"); break;
    case knRunJob::Outcome::Succeeded:
    case knRunJob::Outcome::Running: break;
  }
  cancel_->setText(kCloseText);
  if (outcome == knRunJob::Outcome::Succeeded) {
    const std::string output = job_->TakeOutput();
    // The output is handed over before close(), so openOutput_ runs ahead of the closed_ callback.
    if (openOutput_) {
      openOutput_(output, sessionFile_);
    } else {
      KnTemporaryFile unclaimed{KnString(output.c_str())};  // nobody shows it: deleted
    }
    // Success closes the window in any case; other outcomes leave it open for reading unless
    // closeWhenEnded_ is set.
    close();
  } else if (closeWhenEnded_) {
    close();
  }
}

void frmProgress::OnCancelClick() {
  if (cancel_->text() == kCloseText) {
    close();
    return;
  }
  if (job_ != nullptr) job_->Cancel();
}

// QDialog::reject would hide the dialog without a close event. Going through close() makes Escape
// obey closeEvent, including its refusal while the job works.
void frmProgress::reject() { close(); }

void frmProgress::closeEvent(QCloseEvent* event) {
  // With no job started the window closes at once, whatever the button says.
  if (cancel_->text() != kCloseText && job_ != nullptr && !completed_) {
    // Refused while the job works: a cancel request instead.
    if (job_ != nullptr) job_->Cancel();
    event->ignore();
    return;
  }
  // QDialog::closeEvent is not called, because it would call reject(), which here leads back to
  // close().
  event->accept();
  // A window can be shown and closed again; the flag keeps closed_ to a single call.
  if (!closedCalled_) {
    closedCalled_ = true;
    if (closed_) closed_();
  }
}
