#include "ui/knShellApplication.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>


#include "core/KnDebugSink.h"
#include "core/KnException.h"
#include "core/KnFileName.h"
#include "engine/regmodel/TableIntervalEngine.h"
#include "forms/knBatchExecution.h"
#include "forms/knDebugLog.h"
#include "forms/knDisplayOptionsModel.h"
#include "forms/knHelp.h"
#include "forms/knNotices.h"
#include "forms/knShellContext.h"
#include "forms/knUpdateCheck.h"
#include "forms/knDocumentHost.h"
#include "forms/knMainController.h"
#include "forms/knRegistryShellSettings.h"
#include "forms/knCohortDisplayFilter.h"
#include "forms/knRegistry.h"
#include "ui/knOutputCommandBar.h"
#include "ui/knOutputHost.h"
#include "ui/frmSessionWidget.h"
#include "ui/knSessionHost.h"
#include "ui/knOutputWindow.h"
#include "ui/knOutputWiring.h"
#include "forms/knStartPlan.h"
#include "forms/knRegistry.h"
#include "forms/knStartupDialogs.h"
#include "session/knNameTables.h"
#include "platform/knSilentPrompter.h"
#include "platform/qt/knQtPrompter.h"
#include "platform/qt/knSingleInstance.h"
#include "platform/qt/knStandardFolders.h"
#include "forms/knSessionCommands.h"
#include "ui/knNoticeWidgets.h"
#include "ui/knReportSessionPrinter.h"
#include "ui/knSmallDialogWidgets.h"
#include "ui/knStartFrame.h"

namespace {

// The start-up dialogs as the program's widgets, each modal; the debug sink
// notes each one. Modal like QDialog::exec, but a dialog that is finished while it is being
// shown (a timer or a closing test may fire inside show()) ends the wait
// instead of leaving an event loop with no dialog to close it.
void Exec(QDialog& dialog, const std::string& name) {
  if (KnDebugSinkEnabled()) KnDebugSinkWrite("Start-up dialog shown: " + name + "\n");
  QEventLoop loop;
  QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.show();
  if (dialog.isVisible()) loop.exec(QEventLoop::DialogExec);
}

class knWidgetStartupPresenter : public knStartupPresenter {
 public:
  void ShowSplash() override {
    knSplashScreen splash;
    Exec(splash, "Splash screen");
  }
  void ShowDefaultFontNotice(const std::string& caption, const std::string& message) override {
    ShowNagWarning(knGetShellContext(), caption, message, NAG_DEFAULT_FONT, false);
  }
  void ShowTips() override {
    knRegistry& registry = knGetShellContext().Settings();
    knTipsDialog tips(registry, knGetShellContext());
    Exec(tips, tips.windowTitle().toStdString());
  }
  void ShowWelcome() override {
    knRegistry& registry = knGetShellContext().Settings();
    knWelcomeDialog welcome(registry, knGetShellContext());
    Exec(welcome, welcome.windowTitle().toStdString());
  }
  bool ShowNewFeatures() override {
    knNewFeaturesDialog features(knGetShellContext());
    Exec(features, features.windowTitle().toStdString());
    return features.IsDontShowChecked();
  }
  void ShowUpdate(const knUpdateInfo& info) override {
    const knShellContext& context = knGetShellContext();
    knUpdateDialogModel model(info.version, info.minVersion, true,
                              context.userDataFolder.empty() ? std::string()
                                                             : context.UpdateFolder() + "/" + kUpdateFeaturesFile);
    knRegistry& registry = context.Settings();
    knUpdateDialog update(model, registry, context);
    Exec(update, update.windowTitle().toStdString());
  }
};

}  // namespace

// The program's prompter: the silent one while a batch runs, the other one
// (the program's dialogs, or a test's) at every other time. A batch whose
// list is missing never starts, and its program then asks as usual.
class knShellApplication::BatchAwarePrompter : public knPrompter {
 public:
  BatchAwarePrompter(knPrompter& batch, knPrompter& otherwise) : batch_(batch), otherwise_(otherwise) {}
  knAnswer Message(const std::string& text, const std::string& caption, knButtons buttons, knIcon icon) override {
    return Current().Message(text, caption, buttons, icon);
  }
  knAnswer AskYesNo(const std::string& text, const std::string& caption, const std::string& yesText,
                    const std::string& noText, knIcon icon) override {
    return Current().AskYesNo(text, caption, yesText, noText, icon);
  }
  std::optional<std::string> OpenFile(const knFileQuestion& question) override { return Current().OpenFile(question); }
  std::optional<std::vector<std::string>> OpenFiles(const knFileQuestion& question) override {
    return Current().OpenFiles(question);
  }
  std::optional<std::string> SaveFile(const knFileQuestion& question) override { return Current().SaveFile(question); }
  std::optional<std::string> ChooseFolder(const std::string& caption, const std::string& folder) override {
    return Current().ChooseFolder(caption, folder);
  }
  bool OpenUrl(const std::string& url) override { return Current().OpenUrl(url); }
  void SetClipboardText(const std::string& text) override { Current().SetClipboardText(text); }
  void SetClipboardImage(const std::string& pngBytes) override { Current().SetClipboardImage(pngBytes); }
  std::vector<knScreenArea> Screens() override { return Current().Screens(); }
  double HorizontalDpi() override { return Current().HorizontalDpi(); }
  bool AskPrinter(QPrinter& printer, bool bPrint) override { return Current().AskPrinter(printer, bPrint); }

 private:
  knPrompter& Current() { return IsMultiSessionExecuteInProgress() ? batch_ : otherwise_; }
  knPrompter& batch_;
  knPrompter& otherwise_;
};

namespace {
// The message of an output that cannot be opened: which file, then what is
// wrong with it.
std::string OutputFailure(const knFrameRequest& request, const KnException& e) {
  const std::string what = e.GetErrorMessage() != nullptr ? e.GetErrorMessage() : "";
  const std::string file = request.kind == knStartType::OutputOfRun
                               ? std::string("The output of the run")
                               : "The output file \"" + request.fileName + "\"";
  return file + " cannot be opened.\n\n" + what;
}

int32_t VersionToUpdate() {
  try {
    knRegistry& registry = knGetShellContext().Settings();
    return registry.GetVersionToUpdate();
  } catch (const KnException&) {
    return 0;
  }
}

}  // namespace

knShellApplication::knShellApplication()
    : qtPrompter_(std::make_unique<knQtPrompter>()), silentPrompter_(std::make_unique<knSilentPrompter>()),
      settings_(std::make_unique<knRegistryShellSettings>()), batchTimer_(new QTimer(this)),
      pollTimer_(new QTimer(this)) {
  // The results layer computes the APC intervals and AAPCs of every output
  // the program shows (one read from a file as well as a run's) through the
  // model engine: registered here, at the start, not first by a run.
  registerTableIntervalEngine();
  batchTimer_->setInterval(1);
  connect(batchTimer_, &QTimer::timeout, this, &knShellApplication::OnBatchTick);
  // Only while a run works: a finished run's output frame opens within 20 ms.
  pollTimer_->setInterval(20);
  connect(pollTimer_, &QTimer::timeout, this, &knShellApplication::OnPollRuns);
}

knShellApplication::~knShellApplication() {
  if (sessionPrinter_) knSetSessionPrinter(nullptr);
  // The context gets back the prompter it had before Start.
  knShellContext context = knGetShellContext();
  if (batchAwarePrompter_ && (context.prompter == batchAwarePrompter_.get() || context.prompter == contextPrompter_.get())) {
    context.prompter = previousContextPrompter_;
    knSetShellContext(context);
  }
}

bool knShellApplication::Start(const knStartPlan& plan, knSingleInstance* guard) {
  // A batch answers every question silently and logs the messages, while
  // it runs.
  batchAwarePrompter_ = std::make_unique<BatchAwarePrompter>(
      *silentPrompter_, prompter_ != nullptr ? *prompter_ : static_cast<knPrompter&>(*qtPrompter_));
  knPrompter& prompter = *batchAwarePrompter_;
  main_ = std::make_unique<knMainController>(prompter, *settings_, *this);
  sessionPrinter_ = std::make_unique<knReportSessionPrinter>(prompter);
  knSetSessionPrinter(sessionPrinter_.get());
  if (presenter_ == nullptr) {
    widgetPresenter_ = std::make_unique<knWidgetStartupPresenter>();
    presenter_ = widgetPresenter_.get();
  }
  startup_ = std::make_unique<knStartupDialogs>(*settings_, *presenter_);
  main_->SetQuit([this](int code) {
    exitCode_ = code;
    batchTimer_->stop();
    pollTimer_->stop();
    QTimer::singleShot(0, qApp, [code] { QApplication::exit(code); });
  });
  main_->SetLog([](const std::string& text) { KnTerminalError(text + "\n"); });
  // The desktop services of the notices and help: this prompter unless the
  // program filled the context before.
  knShellContext context = knGetShellContext();
  previousContextPrompter_ = context.prompter;
  if (context.prompter == nullptr) {
    context.prompter = &prompter;
  } else if (plan.batch) {
    contextPrompter_ = std::make_unique<BatchAwarePrompter>(*silentPrompter_, *context.prompter);
    context.prompter = contextPrompter_.get();
  }
  if (context.userDataFolder.empty()) context.userDataFolder = knUserDataFolder();
  knSetShellContext(context);
  knSetDebugLogBatchQuery([] { return IsMultiSessionExecuteInProgress(); });
  knSetDebugLogOutput([](const std::string& text) { KnTerminalOutput(text); });
  main_->SetErrorDisplay([](const KnException& e) {
    // Nobody reads a dialog of a batch: the error goes to standard error.
    if (IsMultiSessionExecuteInProgress())
      KnTerminalError(std::string("Trendknot: ") + e.GetErrorMessage() + "\n" + e.GetCallpath() + "\n");
    else
      DisplayBasisException(knGetShellContext(), e);
  });
  knMainController::StartupHooks hooks;
  // Both run in the background and never block the start. The update
  // dialog of a major update comes when the check answers, after the
  // dialogs of the start (posted: the answer may arrive inside a transfer's
  // handler).
  // The check starts once the event loop runs (the network set-up, the
  // reachability backend included, does not hold up the first frame).
  hooks.checkForUpdates = [this] {
    QTimer::singleShot(0, this, [this] {
      CheckForUpdates(knGetShellContext(), [this](const knUpdateInfo& info) {
        if (!info.IsAvailable()) return;
        main_->SetUpdateAvailable(true);
        for (const auto& r : main_->GetOpenFilesVector()) r.theStartForm->ShowUpdateAvailable();
        QTimer::singleShot(0, this, [this, info] {
          startup_->OnUpdateAnswer(IsMultiSessionExecuteInProgress(), info, VersionToUpdate());
        });
      });
    });
  };
  hooks.onProgramStart = [this] {
    startup_->OnProgramStart(IsMultiSessionExecuteInProgress(), knResolvedFontFamily(kProgramFontFamily));
  };
  hooks.welcome = [this](int timesRun) { startup_->Welcome(IsMultiSessionExecuteInProgress(), timesRun); };
  hooks.welcomeDue = [this](int timesRun) {
    return startup_->WelcomeDue(IsMultiSessionExecuteInProgress(), timesRun);
  };
  // The help document is fetched once the event loop runs too (opening the
  // network module is no part of the first frame).
  hooks.checkForHelpPdf = [this] { QTimer::singleShot(0, this, [] { CheckForHelpPDF(knGetShellContext()); }); };
  main_->SetStartupHooks(std::move(hooks));
  if (guard != nullptr) connect(guard, &knSingleInstance::HandedOver, this, &knShellApplication::OnHandOver);
  if (!main_->Constructor(plan)) return false;
  if (main_->GetBatch().IsActive()) batchTimer_->start();
  return true;
}

knFrame* knShellApplication::CreateFrame(const knFrameRequest& request) {
  std::unique_ptr<knDocumentHost> host;
  knPrompter& prompter = main_->GetPrompter();
  try {
    switch (request.kind) {
      case knStartType::SessionFromFile:
      case knStartType::SessionFromOutput: {
        const int threads = main_->GetNumThreads() == 9999 ? 0 : main_->GetNumThreads();
        // With the program's own prompter the problems found while opening
        // show in the "Session Error" window; a batch says them silently.
        const bool windows = &prompter == qtPrompter_.get();
        const auto prepare = [windows](frmSession& form) {
          if (windows) frmInstallSessionErrorDialogs(form, nullptr, frmRunDialogModally);
        };
        host = request.session != nullptr
                   ? std::make_unique<knSessionHost>(*request.session, request.fileName, prompter, threads)
                   : std::make_unique<knSessionHost>(request.fileName, prompter, threads, prepare);
        break;
      }
      case knStartType::OutputFromFile:
      case knStartType::OutputOfRun: {
        const bool fromRun = request.kind == knStartType::OutputOfRun;
        auto output = std::make_unique<knOutputHost>(fromRun ? request.runOutputFile : request.fileName, fromRun,
                                                     prompter);
        // Save As proposes the session's name with ".kno".
        if (fromRun && KnFileName(request.sessionFileName.c_str()).HasExtension("kns"))
          output->GetSaver().SetSessionFileName(request.sessionFileName);
        host = std::move(output);
        break;
      }
      case knStartType::StartPage: break;
    }
  } catch (KnException& e) {
    const bool isOutput = request.kind == knStartType::OutputFromFile || request.kind == knStartType::OutputOfRun;
    prompter.Message(isOutput ? OutputFailure(request, e) : std::string(e.GetErrorMessage()), "Error",
                     knButtons::Ok, knIcon::Error);
    return nullptr;
  }
  auto* output = dynamic_cast<knOutputHost*>(host.get());
  auto* session = dynamic_cast<knSessionHost*>(host.get());
  // A large output's cohorts are read on the job window; a cancel opens
  // nothing, nor does a record that cannot be read.
  try {
    if (output != nullptr && !output->PrepareCohorts(nullptr)) return nullptr;
  } catch (KnException& e) {
    prompter.Message(OutputFailure(request, e), "Error", knButtons::Ok, knIcon::Error);
    return nullptr;
  }
  auto* frame = new knStartFrame(request, std::move(host), *main_, *settings_);
  if (session != nullptr) {
    frame->SetClientWidget(session->CreateWindow(frame));
    // The frame's record is made after this: its title is read when asked for.
    session->SetWindowTextSource([this, index = request.index] { return main_->GetOpenFileTitle(index); });
  }
  if (output != nullptr) {
    try {
      knRegistry& registry = knGetShellContext().Settings();
      // The user's display defaults come first: the window shows them.
      knApplyUserDisplayDefaults(registry, output->GetHandler());
      // The window's commands are the buttons of the frame's Output page.
      knBuildOutputFrame(*frame, *output, *main_, prompter, knCohortDisplayFilter::FromDefaults(registry));
    } catch (KnException& e) {
      // An output whose window cannot be built opens no frame (and joins no
      // list of recent files): the frame goes with its host.
      delete frame;
      prompter.Message(OutputFailure(request, e), "Error", knButtons::Ok, knIcon::Error);
      return nullptr;
    }
  }
  connect(frame, &knStartFrame::RunStarted, this, [this] { pollTimer_->start(); });
  if (request.kind == knStartType::StartPage && request.index == 0) {
    // The first frame is centred on the primary screen.
    const auto screens = prompter.Screens();
    if (!screens.empty()) {
      const knScreenArea& s = screens.front();
      frame->move(s.x + (s.width - frame->width()) / 2, s.y + (s.height - frame->height()) / 2);
    }
  }
  return frame;
}

bool knShellApplication::IsBatchTimerRunning() const { return batchTimer_->isActive(); }

void knShellApplication::OnHandOver(const QString& text) {
  const std::string argument = text.toStdString();
  const auto& frames = main_->GetOpenFilesVector();
  if (frames.empty()) return;
  knFrame* first = frames.back().theStartForm;
  if (argument.empty() || knStartPlan::IsSwitch(argument)) {
    first->Show();
    return;
  }
  main_->OpenHandedOverFile(argument, first->GetLocation());
  // Frames may have closed while a message was shown.
  if (!main_->GetFileOpened() && !frames.empty()) frames.back().theStartForm->Show();
}

void knShellApplication::OnBatchTick() {
  knBatchExecution& batch = main_->GetBatch();
  batch.MultipleSessionsUpdate();
  if (batch.IsFinished()) batchTimer_->stop();
}

void knShellApplication::OnPollRuns() {
  if (!main_->PollRuns()) pollTimer_->stop();
}
