/*
 * Shows the small dialogs (update, tips, welcome, what's new, about, splash and feedback) and
 * checks what their controls write to the registry or send to the prompter. The fixture pairs a
 * scripted prompter with the real Qt downloader and a registry in a temporary folder. The update
 * tests run the check against a local HTTP server and wait for its callback in an event loop. The
 * splash test guards its modal loop with a watchdog, so a hang becomes a failure.
 */
#include "ui/knSmallDialogWidgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QTimer>

#include <optional>
#include <string>

#include "forms/knRegistry.h"
#include "forms/knShellContext.h"
#include "platform/qt/network/knQtDownloader.h"
#include "support/TkTestSupport.h"
#include "support/knScreenshot.h"
#include "support/knScriptedPrompter.h"
#include "support/knTestHttpServer.h"

namespace {

class knSmallDialogWidgetsTest : public tktest::TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    context_.prompter = &prompter_;
    // The downloader does real network requests, so a test that runs the check first points
    // siteAddress at its local server.
    context_.downloader = &downloader_;
    context_.siteAddress = "https://site.test";
    context_.userDataFolder = PathOf("data");
    registry_ = std::make_unique<knRegistry>(KnString(PathOf("config").c_str()), KnString(PathOf("data").c_str()));
  }
  // Runs the update check against the server and waits for its result.
  std::optional<knUpdateInfo> Check() {
    std::optional<knUpdateInfo> result;
    QEventLoop loop;
    CheckForUpdates(context_, [&](const knUpdateInfo& info) {
      result = info;
      loop.quit();
    });
    // The callback may already have run inside CheckForUpdates. Its quit would then have come
    // before exec and had no effect, so the loop is entered only while there is no result. The
    // timer bounds the wait to 20 seconds and leaves the result empty.
    if (!result) {
      QTimer::singleShot(20000, &loop, &QEventLoop::quit);
      loop.exec();
    }
    return result;
  }
  tktest::knScriptedPrompter prompter_;
  knQtDownloader downloader_;
  knShellContext context_;
  std::unique_ptr<knRegistry> registry_;
};

TEST_F(knSmallDialogWidgetsTest, UpdateCheckAgainstALocalServer) {
  tktest::knTestHttpServer server;
  context_.siteAddress = server.BaseUrl();
  server.Serve("/trendknot/update.features.rtf",
               "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\b New in 5.4.0.1}\\par Faster permutation tests.\\par "
               "{\\field{\\*\\fldinst HYPERLINK \"https://site.test/notes\"}{\\fldrslt Release notes}}}");
  struct Case {
    const char* file;
    int32_t type;
  };
  // 5401 is newer, giving 3 for a minor and 1 for a major update. A version that is no number and
  // 5400, which is not newer, both give 0.
  for (const Case& c : {Case{"Version=5401\r\nUpdate Type=Minor\r\n", 3}, Case{"Version=5401\r\nUpdate Type=Major\r\n", 1},
                        Case{"Version=abc\r\nUpdate Type=Major\r\n", 0}, Case{"Version=5400\r\nUpdate Type=Major\r\n", 0}}) {
    server.Serve("/trendknot/knVersion.txt", c.file);
    const auto info = Check();
    ASSERT_TRUE(info.has_value()) << c.file;
    EXPECT_EQ(info->type, c.type) << c.file;
  }
  server.Serve("/trendknot/knVersion.txt", "Version=5401\r\nMinimum Version Can Update=5000\r\nUpdate Type=Major\r\n");
  const auto info = Check();
  ASSERT_TRUE(info.has_value());
  ASSERT_TRUE(ShowUpdateAtStart(*info, registry_->GetVersionToUpdate()));
  knUpdateDialogModel model(info->version, info->minVersion, true, PathOf("data/update.features.rtf"));
  knUpdateDialog dialog(model, *registry_, context_);
  tktest::SaveScreenshot(dialog, "update_dialog");
  EXPECT_EQ(dialog.VersionLabel()->text().toStdString(), "Version 5.4.0.1 of Trendknot is now available for download.");
  EXPECT_NE(dialog.Features()->toPlainText().indexOf("Faster permutation tests."), -1);
  EXPECT_TRUE(dialog.DoNotUpdateBox()->isVisible());
  dialog.DoNotUpdateBox()->setChecked(true);
  dialog.accept();
  // Accepting with the box ticked stores 5401 as the version to skip, so the very same update is
  // no longer shown at the start.
  EXPECT_EQ(registry_->GetVersionToUpdate(), 5401);
  EXPECT_FALSE(ShowUpdateAtStart(*info, registry_->GetVersionToUpdate()));
}

TEST_F(knSmallDialogWidgetsTest, ServerThatNeverAnswersIsAQuietNoUpdate) {
  tktest::knTestHttpServer server(/*silent=*/true);
  context_.siteAddress = server.BaseUrl();
  // 300 ms is far below the 20 seconds Check waits, so the result must come from the downloader's
  // own time limit.
  context_.downloadTimeoutMs = 300;
  const auto info = Check();
  ASSERT_TRUE(info.has_value()) << "the check did not give up";
  EXPECT_FALSE(info->IsAvailable());
  EXPECT_TRUE(prompter_.GetAsked().empty());
}

TEST_F(knSmallDialogWidgetsTest, TipsWelcomeAndWhatsNew) {
  // A stored index of 2 opens on tip 0, so the count starts over there. One Next leads to tip 1,
  // and that index is stored on accept.
  registry_->SetTipIndex(2);
  {
    knTipsDialog tips(*registry_, context_);
    tktest::SaveScreenshot(tips, "tips_dialog");
    EXPECT_EQ(tips.Model().GetCurrentTipIndex(), 0);
    EXPECT_EQ(tips.TitleLabel()->text().toStdString(), knTipsModel::GetTip(0).title);
    tips.NextButton()->click();
    EXPECT_EQ(tips.TitleLabel()->text().toStdString(), knTipsModel::GetTip(1).title);
    tips.DontShowBox()->setChecked(true);
    tips.accept();
  }
  EXPECT_EQ(registry_->GetTipIndex(), 1);
  EXPECT_FALSE(registry_->GetNagOption(NAG_KN_TIPS));

  {
    knWelcomeDialog welcome(*registry_, context_);
    tktest::SaveScreenshot(welcome, "welcome_dialog");
    welcome.DontShowBox()->setChecked(true);
    welcome.accept();
  }
  // The welcome's box acts on the times-run counter, which is 4 once the dialog has been accepted.
  EXPECT_EQ(registry_->GetTimesRun(), 4);

  knNewFeaturesDialog features(context_);
  tktest::SaveScreenshot(features, "whats_new_dialog");
  EXPECT_FALSE(features.IsDontShowChecked());
}

TEST_F(knSmallDialogWidgetsTest, AboutSplashAndFeedback) {
  knAboutDialog about(context_);
  tktest::SaveScreenshot(about, "about_dialog");
  EXPECT_EQ(about.windowTitle().toStdString(), "About Trendknot");

  knSplashScreen splash;
  tktest::SaveScreenshot(splash, "splash_screen");
  EXPECT_EQ(splash.CloseTimer()->interval(), 4000);
  EXPECT_TRUE(splash.CloseTimer()->isActive());

  knFeedbackDialog feedback(context_);
  tktest::SaveScreenshot(feedback, "feedback_dialog");
  EXPECT_TRUE(feedback.Choice(0)->isChecked());
  feedback.Choice(1)->setChecked(true);
  feedback.ContactButton()->click();
  EXPECT_EQ(prompter_.GetOpenedUrls().back(),
            "mailto:trendknot-feedback@example.org?subject=Trendknot%20Feedback%20-%20Suggestion");
}

// Before the application's loop runs, showing a splash handles the pending
// events; a close among them must not leave the splash waiting for ever.
TEST_F(knSmallDialogWidgetsTest, ASplashClosedWhileItShowsReturns) {
  knSplashScreen splash;
  // The zero timer is pending when ShowModal begins, so the close falls among the events handled
  // while the splash shows.
  QTimer::singleShot(0, &splash, [&] { splash.reject(); });
  bool stuck = false;
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    stuck = true;
    QApplication::exit(1);  // ends every loop of the thread
  });
  watchdog.start(3000);
  splash.ShowModal();
  // The watchdog would end loops of later code if it were left running after the splash has
  // returned.
  watchdog.stop();
  EXPECT_FALSE(stuck);
  EXPECT_FALSE(splash.isVisible());
  if (stuck) {  // clear the exit mark for the later tests
    QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
    QApplication::exec();
  }
}

}  // namespace
