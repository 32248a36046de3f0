/*
 * Runs the controller with real frames and drives them as a user would, through tabs, buttons,
 * menus and dialogs. A request goes from the controller to the factory, which picks a host, wraps
 * it in a frame and keeps a pointer to it for the test. Temporary files and samples live in a
 * folder of the test's own, and the prompter is scripted, so an answer is queued before the click
 * that asks for it. Modal dialogs are answered by a zero timer set beforehand. A closed frame is
 * freed once its deferred delete is delivered, which tests do by hand.
 */
#include "ui/knStartFrame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QDialogButtonBox>
#include <QTest>
#include <QTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/KnException.h"
#include "forms/knCohortDisplayFilter.h"
#include "forms/knDocumentHost.h"
#include "forms/knMainController.h"
#include "input/knRunInputCopy.h"
#include "input/knSessionRun.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"
#include "support/knEventLoop.h"
#include "support/knFakeFrames.h"
#include "support/knScriptedPrompter.h"
#include "ui/knOutputWiring.h"
#include "forms/knSessionCommands.h"
#include "forms/knShellContext.h"
#include "ui/knOutputHost.h"
#include "ui/knSessionHost.h"
#include "ui/frmSessionDialogs.h"
#include "ui/frmSessionWidget.h"
#include "ui/knPreferencesDialog.h"
#include "ui/knSmallDialogWidgets.h"

namespace {

// Real frames with the program's hosts, built as the shell builds them:
// the session window in a session frame, the output window and its
// commands in an output frame.
class FrameFactory : public knFrameFactory {
 public:
  FrameFactory(knPrompter& prompter, knShellSettings& settings) : prompter_(prompter), settings_(settings) {}
  // Chooses the host first: nextHost if a test has set one, otherwise by the kind of request. A
  // kind that matches neither branch, such as the start page, leaves the host null. A KnException
  // thrown while a host is built becomes an error message and a null frame, and so does a failed
  // PrepareCohorts, though without a message here. main must have been set before the first call.
  knFrame* CreateFrame(const knFrameRequest& r) override {
    // Moving the pointer out empties nextHost, so a host set by a test serves one frame and the
    // next is built from its request again.
    std::unique_ptr<knDocumentHost> host = std::move(nextHost);
    try {
      if (host) {
      } else if (r.kind == knStartType::SessionFromFile || r.kind == knStartType::SessionFromOutput) {
        // A session handed over in memory, as when it is retrieved from an output, is used
        // directly; otherwise the host reads the named file.
        host = r.session != nullptr ? std::make_unique<knSessionHost>(*r.session, r.fileName, prompter_, 2)
                                    : std::make_unique<knSessionHost>(r.fileName, prompter_, 2);
      } else if (r.kind == knStartType::OutputFromFile || r.kind == knStartType::OutputOfRun) {
        const bool fromRun = r.kind == knStartType::OutputOfRun;
        host = std::make_unique<knOutputHost>(fromRun ? r.runOutputFile : r.fileName, fromRun, prompter_);
      }
    } catch (KnException& e) {
      prompter_.Message(e.GetErrorMessage(), "Error", knButtons::Ok, knIcon::Error);
      return nullptr;
    }
    // The typed pointers are taken before the host is moved into the frame. The object itself does
    // not move, so they stay good for the set-up below.
    auto* output = dynamic_cast<knOutputHost*>(host.get());
    auto* session = dynamic_cast<knSessionHost*>(host.get());
    if (output != nullptr && !output->PrepareCohorts(nullptr)) return nullptr;
    auto* frame = new knStartFrame(r, std::move(host), *main, settings_);
    if (session != nullptr) {
      frame->SetClientWidget(session->CreateWindow(frame));
      // The title comes from the controller's record for this index, so it is asked for by index
      // rather than worked out again here.
      session->SetWindowText(main->GetOpenFileTitle(r.index));
    }
    if (output != nullptr) knBuildOutputFrame(*frame, *output, *main, prompter_, knCohortDisplayFilter());
    frames.push_back(frame);
    return frame;
  }
  // The controller's constructor takes the factory, so the factory exists first and gets this
  // pointer afterwards.
  knMainController* main = nullptr;
  // Holds the frames in the order they were made, with the start page at 0 after a plain start.
  // Nothing is removed when a frame closes, so the indexes keep their meaning, but the pointer of
  // a closed frame must not be used once its deferred delete has run.
  std::vector<knStartFrame*> frames;
  // The host of the next frame, when set.
  std::unique_ptr<knDocumentHost> nextHost;

 private:
  knPrompter& prompter_;
  knShellSettings& settings_;
};

class knStartFrameTest : public ::testing::Test {
 protected:
  // The factory and the controller need each other: the controller is built with the factory, and
  // the factory is then told of the controller. The members below are declared in the order this
  // needs.
  knStartFrameTest() : factory(prompter, settings), main(prompter, settings, factory) {
    factory.main = &main;
    // The quit is noted instead of carried out, so the end of the program becomes something a test
    // can check.
    main.SetQuit([this](int code) { quitCode = code; });
    folder = std::filesystem::temp_directory_path() / ("knStartFrame." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "tmp");
    std::filesystem::create_directories(TK_SCREENSHOT_DIR);
    // The runs' temporary files go to the test's folder.
    tmpdir.emplace("TMPDIR", (folder / "tmp").c_str());
  }
  ~knStartFrameTest() override {
    // Deleting a frame may change the controller's vector, so the loop walks over a copy. Frames
    // that a test has closed but not yet freed get their deferred delete on the next line, while
    // the controller and the folder still exist.
    for (auto& r : std::vector<knMainController::OpenFile>(main.GetOpenFilesVector())) delete r.theStartForm;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // TMPDIR goes back to its former value before the folder it points into is removed.
    tmpdir.reset();
    std::filesystem::remove_all(folder);
  }
  // The program's temporary files in the test's folder.
  std::vector<std::string> TemporaryFiles() const {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(folder / "tmp"))
      if (e.path().filename().string().rfind("trendknot-", 0) == 0) found.push_back(e.path().string());
    return found;
  }
  // Turns the sample ini file into a saved .kns session in the test's folder and returns its path.
  // Call it once in a test: copy_file without options throws when the target is already there.
  std::string SampleSession() {
    const std::string samples = std::string(TK_SOURCE_DIR) + "/samples/";
    std::filesystem::copy_file(samples + "sample.txt", folder / "sample.txt");
    std::filesystem::copy_file(samples + "sample.ini", folder / "sample.ini");
    knRunInputCopy copy;
    auto session = knSessionRun::LoadSession((folder / "sample.ini").string(), copy, "test");
    const std::string path = (folder / "sample.kns").string();
    session->Write(path.c_str());
    return path;
  }
  // Polls the runs as the shell's timer does, the run windows working
  // meanwhile.
  void WaitForRuns() { tktest::WaitFor([this] { return !main.PollRuns(); }, 600000, 50); }
  static void Shot(QWidget* w, const char* name) {
    // Pending layout and resize events are handled first, so the picture shows the frame as it has
    // settled.
    QApplication::processEvents();
    w->grab().save(QString(TK_SCREENSHOT_DIR) + "/" + name + ".png");
  }

  tktest::knScriptedPrompter prompter;
  tktest::knFakeSettings settings;
  FrameFactory factory;
  knMainController main;
  // The -1 tells a quit that has not been asked for from a quit with code 0.
  int quitCode = -1;
  std::filesystem::path folder;
  std::optional<tktest::ScopedEnv> tmpdir;
};

TEST_F(knStartFrameTest, TheStartPageShowsItsTabsAndClosingItEndsTheProgram) {
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({})));
  knStartFrame* frame = factory.frames.at(0);
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(frame->windowTitle(), "Trendknot Regression Program");
  auto* tabs = frame->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->tabText(1), "Start");
  Shot(frame, "start_frame");
  // The selected tab's text is bold: the same tab is wider selected.
  const int selectedWidth = tabs->tabRect(1).width();
  frame->SetMenuTabs(knStartFrameModel::TabView);
  EXPECT_GT(selectedWidth, tabs->tabRect(1).width());
  frame->SetMenuTabs(knStartFrameModel::TabFile);
  Shot(frame, "start_file_panel");
  for (auto* b : frame->findChildren<QPushButton*>())
    if (b->text() == "Options") b->click();
  Shot(frame, "start_options_page");
  frame->SetMenuTabs(knStartFrameModel::TabView);
  Shot(frame, "start_view_page");
  frame->close();
  EXPECT_EQ(quitCode, 0);
  EXPECT_TRUE(main.GetOpenFilesVector().empty());
}

TEST_F(knStartFrameTest, ASessionRunsAndItsOutputOpensInAFrameOfItsOwn) {
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({})));
  const std::string session = SampleSession();
  main.OpenTrendknotFile(session, {});
  ASSERT_TRUE(main.GetFileOpened());
  // Frame 0 is the start page, so the session's frame is 1 and the output of its run will be 2.
  knStartFrame* frame = factory.frames.at(1);
  EXPECT_EQ(frame->GetTitleLabel(), "Trendknot Session - " + session);
  EXPECT_EQ(frame->findChild<QTabBar*>()->tabText(1), "Session");
  EXPECT_EQ(main.GetMRUFiles().front(), session);
  Shot(frame, "session_frame");
  // Execute starts the run; the output frame comes later, while WaitForRuns polls the controller.
  ASSERT_TRUE(frame->GetHost()->Execute(true));
  WaitForRuns();
  // The three records are the start page, the session and the output. When the third is absent,
  // the host's run error is printed to say why.
  ASSERT_EQ(main.GetOpenFilesVector().size(), 3u) << frame->GetHost()->GetRunError();
  knStartFrame* output = factory.frames.at(2);
  EXPECT_EQ(output->GetStartType(), knStartType::OutputOfRun);
  EXPECT_EQ(output->GetTitleLabel(),
            "Trendknot - " + std::filesystem::path(session).filename().string() + " - Output 2");
  Shot(output, "run_output_frame");
  // The run's temporary file is the output frame's and goes with it.
  const std::string saved = (folder / "saved.kno").string();
  // A silent save writes a copy and leaves the frame with its temporary file: the new file exists,
  // and one temporary file is still counted.
  ASSERT_TRUE(output->GetHost()->SaveAsSilent(saved, false));
  EXPECT_TRUE(std::filesystem::exists(saved));
  EXPECT_EQ(TemporaryFiles().size(), 1u);
  output->close();
  EXPECT_EQ(main.GetOpenFilesVector().size(), 2u);
  // close takes the frame's record away at once, but the frame goes with the deferred delete. The
  // temporary file is therefore looked for after that has been delivered.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(TemporaryFiles().empty());
}

// A document whose close question is answered with a save under a new name
// (what the session window does on "Yes" for an unnamed session).
class SavedOnCloseHost : public knDocumentHost {
 public:
  explicit SavedOnCloseHost(std::string saveAs) : saveAs_(std::move(saveAs)) {}
  // The name changes during the call itself, so it can reach the recent files only through a title
  // read after CloseAttempt has returned.
  bool CloseAttempt() override {
    title_ = saveAs_;
    unsaved_ = false;
    return true;
  }
  bool Save() override { return false; }
  bool SaveAs() override { return false; }
  bool Execute(bool) override { return false; }
  bool SaveAsSilent(const std::string&, bool) override { return false; }
  std::string GetTitle() const override { return title_; }
  bool NeedsToSave() const override { return unsaved_; }

 private:
  std::string saveAs_, title_ = "sample.txt";
  bool unsaved_ = true;
};

TEST_F(knStartFrameTest, ASaveAskedForByTheCloseQuestionJoinsTheRecentFiles) {
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({})));
  const std::string session = SampleSession();
  const std::string named = (folder / "named.kns").string();
  // Set after Constructor has made the start page, which would otherwise have taken this host for
  // itself. The session opened next gets it instead of a knSessionHost.
  factory.nextHost = std::make_unique<SavedOnCloseHost>(named);
  main.OpenTrendknotFile(session, {});
  ASSERT_EQ(factory.frames.size(), 2u);
  factory.frames.at(1)->close();
  ASSERT_FALSE(main.GetMRUFiles().empty());
  EXPECT_EQ(main.GetMRUFiles().front(), named);
}

TEST_F(knStartFrameTest, TheTitleBarSaveIsEnabledByAChangeAndGreysOutAfterTheSave) {
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({})));
  const std::string session = SampleSession();
  main.OpenTrendknotFile(session, {});
  knStartFrame* frame = factory.frames.at(1);
  QToolButton* save = nullptr;
  for (auto* b : frame->findChildren<QToolButton*>())
    if (b->text() == "Save" && b->parentWidget()->objectName() == "titleBar") save = b;
  ASSERT_NE(save, nullptr);
  EXPECT_FALSE(save->isEnabled());
  // These two calls do what a change in the session does to the frame at index 1, without editing
  // a box.
  main.SetStartTitleSaveEnabled(1, true);
  main.SaveUnsaveTitle(1, true);
  EXPECT_TRUE(save->isEnabled());
  save->click();
  EXPECT_FALSE(save->isEnabled());
  EXPECT_EQ(frame->GetTitleLabel(), "Trendknot Session - " + session);
}

// A document that every save names anew (what Save As, or a first Save,
// does).
class RenamingHost : public knDocumentHost {
 public:
  explicit RenamingHost(std::string first) : title_(std::move(first)) {}
  bool CloseAttempt() override { return true; }
  bool Save() override { return SaveAs(); }
  // The running number makes every save yield a new name, /data/saved1.kno, then /data/saved2.kno,
  // so a title left over from before the save is noticed.
  bool SaveAs() override {
    title_ = "/data/saved" + std::to_string(++saves_) + ".kno";
    return true;
  }
  bool Execute(bool) override { return false; }
  bool SaveAsSilent(const std::string&, bool) override { return false; }
  std::string GetTitle() const override { return title_; }
  // Reports nothing to save, so the frames of this test close without a question.
  bool NeedsToSave() const override { return false; }

 private:
  std::string title_;
  int saves_ = 0;
};

// Saved under another name, the frame's window title names the saved file
// as its title label and its record do, whichever Save named it.
TEST_F(knStartFrameTest, TheWindowTitleFollowsTheSavedName) {
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({})));
  std::ofstream((folder / "d.txt").string()) << "1990\t1\n";
  struct Case {
    const char* save;  // "title bar", "Save" or "Save As" of the File panel
    bool session;      // a session frame, else a run's output frame
    const char* prefix;
  };
  for (const Case& c : {Case{"title bar", false, "Trendknot Output - "}, Case{"Save", false, "Trendknot Output - "},
                        Case{"Save As", false, "Trendknot Output - "}, Case{"title bar", true, "Trendknot Session - "},
                        Case{"Save As", true, "Trendknot Session - "}}) {
    SCOPED_TRACE(std::string(c.save) + (c.session ? " session" : " output"));
    const std::string first = c.session ? (folder / "d.txt").string() : "/tmp/run.kno";
    // Each turn makes a new host, as the factory hands it over to the frame. The paths below then
    // serve for names and titles; no output is read from /tmp/run.kno by the factory.
    factory.nextHost = std::make_unique<RenamingHost>(first);
    if (c.session) main.OpenTrendknotFile((folder / "d.txt").string(), {});
    else main.OpenRunOutput("/tmp/run.kno", "d.txt", {});
    // The factory's list grows with each case, so the frame just opened is the last one.
    knStartFrame* frame = factory.frames.back();
    const QString opened = frame->windowTitle();
    if (std::string(c.save) == "title bar") {
      // A click on a disabled button does nothing, and the title bar's Save is disabled until
      // there is something to save.
      main.SetStartTitleSaveEnabled(frame->GetOpenFileIndex(), true);
      for (auto* b : frame->findChildren<QToolButton*>())
        if (b->text() == "Save" && b->parentWidget()->objectName() == "titleBar") b->click();
    } else {
      frame->SetMenuTabs(knStartFrameModel::TabFile);
      for (auto* b : frame->findChildren<QPushButton*>())
        if (b->text() == c.save) b->click();
    }
    const std::string saved = c.prefix + frame->GetHost()->GetTitle();
    // Makes sure that a save took place. If no button had matched, the titles would still agree
    // with the old name and the checks below would pass for nothing.
    ASSERT_NE(frame->GetHost()->GetTitle(), first);
    EXPECT_EQ(frame->GetTitleLabel(), saved);
    EXPECT_EQ(frame->windowTitle().toStdString(), saved) << "opened as " << opened.toStdString();
    EXPECT_EQ(main.GetMRUFiles().front(), frame->GetHost()->GetTitle());
    if (!c.session) {
      EXPECT_EQ(main.GetOpenFilesVector().back().sTitle, saved);
      Shot(frame, (std::string("saved_output_frame_") + (c.save[0] == 't' ? "title_bar" : "file_panel")).c_str());
    }
    frame->close();
  }
}

// Retrieve Session of an output frame: the output's session in a session
// frame of its own that needs saving and runs as it is.
TEST_F(knStartFrameTest, RetrieveSessionOpensTheOutputsSessionInASessionFrame) {
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({})));
  const std::string session = SampleSession();
  const std::string output = (folder / "sample.kno").string();
  {
    knRunInputCopy copy;
    auto loaded = knSessionRun::LoadSession(session, copy, "test");
    ASSERT_TRUE(knSessionRun::Run(*loaded, copy, output).finished);
  }
  main.OpenTrendknotFile(output, {});
  ASSERT_TRUE(main.GetFileOpened());
  knStartFrame* outputFrame = factory.frames.at(1);
  QAbstractButton* retrieve = nullptr;
  for (auto* b : outputFrame->findChildren<QAbstractButton*>())
    if (b->text() == "Retrieve Session") retrieve = b;
  ASSERT_NE(retrieve, nullptr);
  retrieve->click();

  ASSERT_EQ(main.GetOpenFilesVector().size(), 3u);
  // The record is a reference into the controller's vector. It is read here, before the run
  // further down adds a fourth record and may move the elements.
  const auto& record = main.GetOpenFilesVector()[2];
  EXPECT_EQ(record.eWindowType, knStartType::SessionFromFile);
  // The three texts differ on purpose: the record, the title label with its star for unsaved
  // changes, and the window title without a star. The 2 in them is the frame's index. The record
  // also calls the frame SessionFromFile while the frame itself says SessionFromOutput.
  EXPECT_EQ(record.sTitle, "Trendknot Session - 2");
  knStartFrame* retrieved = factory.frames.at(2);
  EXPECT_EQ(retrieved->GetStartType(), knStartType::SessionFromOutput);
  EXPECT_EQ(retrieved->GetTitleLabel(), "Trendknot - Session-2*");
  EXPECT_EQ(retrieved->windowTitle(), "Trendknot - Trendknot - Session-2");
  EXPECT_EQ(retrieved->findChild<QTabBar*>()->tabText(1), "Session");
  EXPECT_TRUE(retrieved->isVisible());
  const knPoint from = outputFrame->GetLocation();
  // The new frame is placed relative to the output frame it was retrieved from, by the
  // controller's own rule for new files.
  EXPECT_EQ(retrieved->GetLocation(), main.GetNewFileLocation(from));
  Shot(retrieved, "retrieved_session_frame");

  knDocumentHost* host = retrieved->GetHost();
  ASSERT_NE(host, nullptr);
  EXPECT_TRUE(host->NeedsToSave());
  ASSERT_NE(host->GetSession(), nullptr);
  EXPECT_EQ(host->GetSession()->GetNumByVars(), outputFrame->GetHost()->GetSession()->GetNumByVars());
  // The retrieved session must run without being edited or saved first; its output becomes the
  // fourth record.
  ASSERT_TRUE(host->Execute(true));
  WaitForRuns();
  EXPECT_EQ(main.GetOpenFilesVector().size(), 4u) << host->GetRunError();
}

// Returns the first button with exactly this text, or null when there is none. For texts that
// occur twice in a frame, such as Save or Open, the result depends on the order of the children,
// so the tests that need one of them filter by parent or menu themselves.
QToolButton* Tool(QWidget* frame, const char* text) {
  for (auto* b : frame->findChildren<QToolButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// The session frame's Open menu offers the data file import wizard, which
// the hosted session window runs.
TEST_F(knStartFrameTest, TheSessionOpenMenuOffersTheImportWizard) {
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({})));
  // The import count drives the whole host: after the first import the title is the imported file
  // and the document is unsaved. The frame has to ask for both again to show them.
  struct Host : knDocumentHost {
    bool CloseAttempt() override { return true; }
    bool Save() override { return true; }
    bool SaveAs() override { return true; }
    bool Execute(bool) override { return false; }
    bool SaveAsSilent(const std::string&, bool) override { return false; }
    std::string GetTitle() const override { return imports > 0 ? "/data/imported.txt" : "Session"; }
    bool NeedsToSave() const override { return imports > 0; }
    bool ImportDataFile() override { return ++imports > 0; }
    int imports = 0;
  };
  knFrameRequest request;
  request.kind = knStartType::SessionFromFile;
  request.fileName = SampleSession();
  auto host = std::make_unique<Host>();
  // The reference is taken before the pointer is moved into the frame, so the test can still read
  // the count from the host the frame now owns.
  Host& hosted = *host;
  // This frame is built directly and not by the factory, so it is not in factory.frames and the
  // end of the test destroys it.
  knStartFrame frame(request, std::move(host), main, settings);
  // The ribbon's Open (the title bar has an Open of its own).
  QToolButton* open = nullptr;
  for (auto* b : frame.findChildren<QToolButton*>())
    if (b->text() == "Open" && b->menu() != nullptr) open = b;
  ASSERT_NE(open, nullptr);
  ASSERT_EQ(open->menu()->actions().size(), 1);
  frame.resize(900, 400);
  frame.show();
  Shot(&frame, "session_open_menu");
  QAction* wizard = open->menu()->actions().front();
  EXPECT_EQ(wizard->text(), "Data File Import Wizard...");
  // trigger returns after the import has run, so the count and the titles can be read straight
  // away.
  wizard->trigger();
  EXPECT_EQ(hosted.imports, 1);
  // The title names the file the window now reads, unsaved.
  EXPECT_EQ(frame.GetTitleLabel(), "Trendknot Session - /data/imported.txt*");
  EXPECT_EQ(frame.windowTitle(), "Trendknot Session - /data/imported.txt");
}

// The start page's New offers the wizard too: it asks for a text data file
// (no file, no frame).
TEST_F(knStartFrameTest, TheStartPageNewMenuOffersTheImportWizard) {
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({})));
  knStartFrame* start = factory.frames.at(0);
  QToolButton* button = nullptr;
  for (auto* b : start->findChildren<QToolButton*>())
    if (b->text() == "New" && b->menu() != nullptr) button = b;
  ASSERT_NE(button, nullptr);
  ASSERT_EQ(button->menu()->actions().size(), 1);
  QAction* wizard = button->menu()->actions().front();
  EXPECT_EQ(wizard->text(), "Data File Import Wizard...");
  // No file is the answer of a cancelled file dialog. The question is recorded all the same, and
  // the start page stays the one open record.
  prompter.AnswerFile(std::nullopt);
  wizard->trigger();
  ASSERT_FALSE(prompter.GetAsked().empty());
  EXPECT_EQ(prompter.GetAsked().back().caption, "Select Input Data File");
  EXPECT_EQ(main.GetOpenFilesVector().size(), 1u);
  start->resize(900, 400);
  start->show();
  Shot(start, "start_new_menu");
}

// The Session page's Options changes the session (the frame marks it
// unsaved) and Print goes to the session printer.
TEST_F(knStartFrameTest, SessionOptionsMarkTheFrameUnsavedAndPrintUsesThePrinter) {
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({})));
  const std::string session = SampleSession();
  main.OpenTrendknotFile(session, {});
  knStartFrame* frame = factory.frames.at(1);
  ASSERT_EQ(frame->GetTitleLabel(), "Trendknot Session - " + session);
  QToolButton* options = Tool(frame, "Options");
  ASSERT_NE(options, nullptr);

  // Cancel changes nothing.
  QTimer::singleShot(0, [] {
    if (auto* d = qobject_cast<dlgSessionPreferencesWidget*>(QApplication::activeModalWidget())) d->reject();
  });
  options->click();
  EXPECT_EQ(frame->GetTitleLabel(), "Trendknot Session - " + session);
  EXPECT_FALSE(frame->GetHost()->NeedsToSave());

  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<dlgSessionPreferencesWidget*>(QApplication::activeModalWidget());
    if (d == nullptr) return;
    // Box 1 is the APC level, as the check of NV_APC_SIG_LEVEL after the dialog shows: the typed
    // 0.1 arrives there as a number.
    d->LevelBox(1)->setText("0.1");
    d->accept();
  });
  options->click();
  EXPECT_EQ(frame->GetTitleLabel(), "Trendknot Session - " + session + "*");
  EXPECT_TRUE(frame->GetHost()->NeedsToSave());
  EXPECT_TRUE(frame->GetModel().IsTitleBarSaveEnabled());
  EXPECT_DOUBLE_EQ(frame->GetHost()->GetSession()->GetDouble(knSession::NV_APC_SIG_LEVEL), 0.1);

  // Saved: the mark goes and the title-bar Save greys out.
  ASSERT_TRUE(frame->GetHost()->Save());
  EXPECT_EQ(frame->GetTitleLabel(), "Trendknot Session - " + session);
  EXPECT_FALSE(frame->GetModel().IsTitleBarSaveEnabled());
  // The level is read from the file through a new session object, so this proves what was written
  // and not what the frame still holds in memory.
  EXPECT_DOUBLE_EQ(knSession(session.c_str(), nullptr).GetDouble(knSession::NV_APC_SIG_LEVEL), 0.1);

  knShellContext context;
  context.prompter = &prompter;
  // The printer's message goes through the program-wide context, so that needs the scripted
  // prompter too. It is reset at the end because it points to a member of this fixture.
  knSetShellContext(context);
  // Earlier steps may have asked questions, so the two Print commands are counted from here: one
  // question for the ribbon's and one for the File panel's.
  const size_t asked = prompter.GetAsked().size();
  prompter.AnswerMessage(knAnswer::Ok);
  Tool(frame, "Print")->click();
  ASSERT_EQ(prompter.GetAsked().size(), asked + 1);
  EXPECT_EQ(prompter.GetAsked().back().text, knSessionPrinterStandIn::kMessage);
  // The File panel's Print does the same.
  frame->SetMenuTabs(knStartFrameModel::TabFile);
  Shot(frame, "session_file_panel");
  // The recent session carries its kind's icon.
  auto* recent = frame->findChild<QListWidget*>("recentFiles");
  ASSERT_NE(recent, nullptr);
  ASSERT_GE(recent->count(), 1);
  EXPECT_FALSE(recent->item(0)->icon().isNull());
  prompter.AnswerMessage(knAnswer::Ok);
  for (auto* b : frame->findChildren<QPushButton*>())
    if (b->text() == "Print") b->click();
  EXPECT_EQ(prompter.GetAsked().size(), asked + 2);
  knSetShellContext(knShellContext());
}

// What a user types into a box and does not leave (the ribbon's buttons
// take no focus) is what the ribbon's command uses: Save stores it, Verify
// checks it, and typing alone marks the frame unsaved.
TEST_F(knStartFrameTest, ABoxBeingEditedIsTakenByTheRibbonsCommands) {
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({})));
  const std::string session = SampleSession();
  main.OpenTrendknotFile(session, {});
  knStartFrame* frame = factory.frames.at(1);
  frame->show();
  auto& host = dynamic_cast<knSessionHost&>(*frame->GetHost());
  frmSession& form = host.GetForm();
  auto* widget = frame->findChild<frmSessionWidget*>();
  ASSERT_NE(widget, nullptr);
  // The knot boxes are on this page, and a box has to be visible to take the focus and the typed
  // keys.
  widget->ShowPage(1);
  // Replaces the text of a box as a user would and leaves the focus in it, so nothing has told the
  // form that the editing is finished. A failed ASSERT ends this lambda and not the test.
  auto type = [&](frmControl& control, const char* text) {
    auto* box = qobject_cast<QLineEdit*>(widget->WidgetOf(&control));
    ASSERT_NE(box, nullptr);
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
  };
  // If the box already held 1, the save below would prove nothing.
  ASSERT_NE(form.Controls().maxKnots.text, "1");
  type(form.Controls().maxKnots, "1");
  QToolButton* save = nullptr;
  for (auto* b : frame->findChildren<QToolButton*>())
    if (b->text() == "Save" && b->parentWidget()->objectName() != "titleBar") save = b;
  ASSERT_NE(save, nullptr);
  QTest::mouseClick(save, Qt::LeftButton);
  // Read back from the file: the save took the 1 although the box was never left.
  EXPECT_EQ(knSession(session.c_str(), nullptr).GetInt(knSession::NV_MAX_KNOTS), 1);
  EXPECT_EQ(qobject_cast<QLineEdit*>(widget->WidgetOf(&form.Controls().maxKnots))->text(), "1");
  EXPECT_EQ(frame->GetTitleLabel(), "Trendknot Session - " + session);

  // A minimum above the maximum, typed and not left, is refused by Verify.
  type(form.Controls().minKnots, "5");
  prompter.AnswerMessage(knAnswer::Ok);
  QTest::mouseClick(Tool(frame, "Verify"), Qt::LeftButton);
  ASSERT_FALSE(prompter.GetAsked().empty());
  EXPECT_EQ(prompter.GetAsked().back().text,
            "Method and Parameters Tab:  The minimum number of trendknots must be less than the maximum.\n\n");
  EXPECT_EQ(frame->GetTitleLabel(), "Trendknot Session - " + session + "*");
  EXPECT_TRUE(frame->GetModel().IsTitleBarSaveEnabled());
}

// "Add By Variable" on a column that already is a by-variable is refused
// with the session's message; the dialog stays open and the frame with it.
TEST_F(knStartFrameTest, AddingAColumnThatIsAlreadyAByVariableIsRefused) {
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({})));
  const std::string session = SampleSession();
  main.OpenTrendknotFile(session, {});
  knStartFrame* frame = factory.frames.at(1);
  frame->show();
  knSession& edited = *frame->GetHost()->GetSession();
  // The sample brings two by-variables, and the first row of the dialog's list is one of them,
  // Sex.
  ASSERT_EQ(edited.GetNumByVars(), 2);
  QPushButton* add = nullptr;
  for (auto* b : frame->findChildren<QPushButton*>())
    if (b->text() == "Add...") add = b;
  ASSERT_NE(add, nullptr);
  bool stayedOpen = false;
  QTimer::singleShot(0, [&stayedOpen] {
    auto* d = qobject_cast<dlgAddByVariableWidget*>(QApplication::activeModalWidget());
    if (d == nullptr) return;
    d->findChild<QListWidget*>()->setCurrentRow(0);
    d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    // Read straight after the click on OK: an accepted dialog would be hidden by now. The reject
    // that follows ends the modal loop, without which the click on Add would not return.
    stayedOpen = d->isVisible();
    d->reject();
  });
  prompter.AnswerMessage(knAnswer::Ok);
  add->click();
  ASSERT_FALSE(prompter.GetAsked().empty());
  EXPECT_EQ(prompter.GetAsked().back().text, "New Variable \"Sex\" is already a by variable.");
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(edited.GetNumByVars(), 2);
  EXPECT_EQ(main.GetOpenFilesVector().size(), 2u);
}

// The start page's Options is the Options dialog, Help's About the about box
// with its links, and New Window opens one cascade step away, not on top.
TEST_F(knStartFrameTest, TheStartPagesOptionsAboutAndNewWindow) {
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({})));
  knStartFrame* start = factory.frames.at(0);
  // A known position away from the corner, so the step to the new window can be seen in both
  // directions.
  start->move(100, 120);
  QString title;
  QTimer::singleShot(0, [&title] {
    auto* d = qobject_cast<knPreferencesDialog*>(QApplication::activeModalWidget());
    if (d == nullptr) return;
    title = d->windowTitle();
    d->reject();
  });
  Tool(start, "Options")->click();
  EXPECT_EQ(title, "Options");
  EXPECT_EQ(start->GetModel().GetCurrentTab(), knStartFrameModel::TabMain);

  start->SetMenuTabs(knStartFrameModel::TabHelp);
  // Stays at -1 if the about box never came up, which sets that failure apart from a box without
  // its headings.
  int links = -1;
  QTimer::singleShot(0, [&links] {
    auto* d = qobject_cast<knAboutDialog*>(QApplication::activeModalWidget());
    if (d == nullptr) return;
    links = 0;
    for (QLabel* label : d->findChildren<QLabel*>())
      for (const char* heading : {"Technical Support:", "Trendknot Website:", "References:"})
        if (label->text() == heading) ++links;
    d->accept();
  });
  Tool(start, "About")->click();
  EXPECT_EQ(links, 3);

  start->SetMenuTabs(knStartFrameModel::TabView);
  Tool(start, "New Window")->click();
  ASSERT_EQ(factory.frames.size(), 2u);
  // The new window is one cascade step from the window whose button was clicked, LEFT_OFFSET to
  // the right and TOP_OFFSET down.
  EXPECT_EQ(factory.frames[1]->GetLocation().x, start->GetLocation().x + knMainController::LEFT_OFFSET);
  EXPECT_EQ(factory.frames[1]->GetLocation().y, start->GetLocation().y + knMainController::TOP_OFFSET);
}

// The View page's "Arrange All" opens "Arrange Windows" below the button;
// OK applies the chosen arrangement, Cancel nothing.
TEST_F(knStartFrameTest, ArrangeAllOpensTheArrangeWindowsDialog) {
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({})));
  knStartFrame* first = factory.frames.at(0);
  // Opened well away from the cascade positions, so the places checked later must come from the
  // arrangement.
  main.OpenNewWindow({300, 300});
  ASSERT_EQ(factory.frames.size(), 2u);
  knStartFrame* second = factory.frames.at(1);
  second->SetMenuTabs(knStartFrameModel::TabView);
  for (const char* gone : {"Cascade", "Minimize All", "Restore All", "Close All", "Close All Except This"})
    EXPECT_EQ(Tool(second, gone), nullptr) << gone;
  QToolButton* arrange = Tool(second, "Arrange All");
  ASSERT_NE(arrange, nullptr);
  Shot(second, "view_page_arrange_all");
  // Sets up the answer to the next dialog, so it is called before each click on the button. A
  // choice of -1 leaves the radio buttons as the dialog opened them, and ok decides between
  // accepting and rejecting. The choice is an index into the five radio buttons, where 4 is Close
  // All Except This.
  auto answer = [](int choice, bool ok) {
    QTimer::singleShot(0, [choice, ok] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->windowTitle(), "Arrange Windows");
      const QList<QRadioButton*> radios = dialog->findChildren<QRadioButton*>();
      ASSERT_EQ(radios.size(), 5);
      EXPECT_EQ(radios[4]->text(), "Close All Except This");
      if (choice >= 0) radios[choice]->click();
      if (ok) {
        dialog->grab().save(QString(TK_SCREENSHOT_DIR) + "/arrange_windows.png");
        dialog->accept();
      } else {
        dialog->reject();
      }
    });
  };
  answer(-1, true);  // nothing chosen: Cascade
  arrange->click();
  EXPECT_EQ(first->GetLocation(), (knPoint{0, 0}));
  // The cascade starts at the corner and goes 34 to the right and 34 down for the second window.
  EXPECT_EQ(second->GetLocation(), (knPoint{34, 34}));
  answer(4, false);  // cancelled: nothing closes
  arrange->click();
  EXPECT_EQ(main.GetOpenFilesVector().size(), 2u);
  answer(4, true);  // Close All Except This
  arrange->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(main.GetOpenFilesVector().size(), 1u);
  // The window that stays is the one whose own View page gave the command, not the one opened
  // first.
  EXPECT_EQ(main.GetOpenFilesVector().front().theStartForm, second);
}

// The Sample Sessions page: four buttons; the standard analysis opens the
// sample that comes with the program in a session frame, nothing fetched,
// and the start page closes.
TEST_F(knStartFrameTest, TheSampleSessionsPageOpensTheBundledSample) {
  const std::string samples = std::string(TK_SOURCE_DIR) + "/samples/";
  std::filesystem::create_directories(folder / "bundled");
  // The two sample files are copied to a folder that plays the part of the one shipped with the
  // program, so the session opens from a path the test knows.
  for (const char* name : {"sample.ini", "sample.txt"})
    std::filesystem::copy_file(samples + name, folder / "bundled" / name);
  knShellContext context;
  context.prompter = &prompter;
  context.userDataFolder = (folder / "data").string();
  context.bundledSampleFolder = (folder / "bundled").string();
  knSetShellContext(context);
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({})));
  knStartFrame* start = factory.frames.at(0);
  EXPECT_EQ(start->findChild<QTabBar*>()->tabText(knStartFrameModel::TabSampleSessions), "Sample Sessions");
  start->SetMenuTabs(knStartFrameModel::TabSampleSessions);
  for (const char* button : {"Standard Analysis", "Crude Rate", "Age Adj. Rate", "Jump Model"})
    EXPECT_NE(Tool(start, button), nullptr) << button;
  Shot(start, "sample_sessions_page");
  Tool(start, "Standard Analysis")->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(main.GetOpenFilesVector().size(), 1u);
  // The start page has closed and the controller has one record left, but the factory's list still
  // counts it, so the session is at 1.
  knStartFrame* session = factory.frames.at(1);
  EXPECT_EQ(session->GetStartType(), knStartType::SessionFromFile);
  // Tests the beginning of the label, so that a star for unsaved changes after the path does not
  // matter.
  EXPECT_EQ(session->GetTitleLabel().rfind("Trendknot Session - " + (folder / "bundled" / "sample.ini").string(), 0),
            0u);
  // The sample was opened without a single question to the user.
  EXPECT_TRUE(prompter.GetAsked().empty());
  knSetShellContext(knShellContext());
}

}  // namespace
