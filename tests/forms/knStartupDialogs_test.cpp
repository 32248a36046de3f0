/*
 * Checks which dialogs appear when the program starts, first as pure decisions and then as calls
 * on a presenter. ChooseStartupDialogs and ChooseUpdateDialog work from the run count, the stored
 * switches, the font and the update information, and a batch run silences them all.
 * knStartupDialogs reads the switches from the settings, shows the chosen dialogs through the
 * presenter and stores the what's new switch again. The recorder notes each dialog by name, so
 * both the choice and the order can be compared.
 */
#include "forms/knStartupDialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/knNameTables.h"
#include "support/knFakeFrames.h"

namespace {

using W = knWelcomeKind;

struct ChoiceCase {
  const char* name;
  knStartupState state;
  knStartupChoice expected;
};

// The switches keep their defaults, which the table below treats as all on.
knStartupState State(int timesRun, bool batch = false) {
  knStartupState s;
  s.timesRun = timesRun;
  s.batch = batch;
  return s;
}

knStartupState Switches(int timesRun, bool splash, bool font, bool features, bool tips) {
  knStartupState s = State(timesRun);
  s.splashSwitch = splash;
  s.defaultFontSwitch = font;
  s.newFeaturesSwitch = features;
  s.tipsSwitch = tips;
  return s;
}

// A count of 9 is past the welcome dialog and the other switches are off, so the font notice is
// the only dialog that could come.
knStartupState Font(const std::string& resolved, bool on) {
  knStartupState s = Switches(9, false, on, false, false);
  s.resolvedFontFamily = resolved;
  return s;
}

TEST(ChooseStartupDialogs, ByTheSwitchesTheCounterAndTheBatch) {
  // The expected values are, in order, splash, font notice, tips and the welcome kind. The run
  // count picks between welcome and what's new: 3 still gives welcome, 4 gives what's new. Switch
  // 7 silences only what's new, so with it off count 2 still welcomes while count 4 shows nothing.
  const std::vector<ChoiceCase> cases = {
      // A fresh installation: every switch on; counts 0..3 welcome, then what's new.
      {"count 0", State(0), {true, false, true, W::Welcome}},
      {"count 1", State(1), {true, false, true, W::Welcome}},
      {"count 3", State(3), {true, false, true, W::Welcome}},
      {"count 4", State(4), {true, false, true, W::NewFeatures}},
      {"count 40", State(40), {true, false, true, W::NewFeatures}},
      {"count 4, switch 7 off", Switches(4, true, true, false, true), {true, false, true, W::None}},
      {"count 2, switch 7 off", Switches(2, true, true, false, true), {true, false, true, W::Welcome}},
      {"splash off", Switches(5, false, true, true, true), {false, false, true, W::NewFeatures}},
      {"tips off", Switches(5, true, true, true, false), {true, false, false, W::NewFeatures}},
      {"all off", Switches(5, false, false, false, false), {false, false, false, W::None}},
      {"font missing", Font("Liberation Sans", true), {false, true, false, W::None}},
      {"font missing, switch 6 off", Font("Liberation Sans", false), {false, false, false, W::None}},
      {"font present", Font(kProgramFontFamily, true), {false, false, false, W::None}},
      // A batch shows nothing, whatever the counter and the switches.
      {"batch, count 0", State(0, true), {}},
      {"batch, count 7", State(7, true), {}},
  };
  for (const auto& c : cases) {
    knStartupState state = c.state;
    EXPECT_EQ(ChooseStartupDialogs(state), c.expected) << c.name;
  }
  knStartupState batchFont = Font("Liberation Sans", true);
  batchFont.batch = true;
  // The same missing font with its switch on gives the notice outside a batch, so only the batch
  // can be the reason for the empty choice.
  EXPECT_EQ(ChooseStartupDialogs(batchFont), knStartupChoice{}) << "batch, font missing";
}

// Only the version and the type differ between the cases; the other fields are fixed so that they
// cannot decide the result.
knUpdateInfo Update(const std::string& version, int32_t type) {
  knUpdateInfo info;
  info.fileRead = true;
  info.version = version;
  info.minVersion = "5300";
  info.type = type;
  return info;
}

TEST(ChooseUpdateDialog, AMajorUpdateNewerThanTheVersionToUpdateOutsideABatch) {
  // The last argument is the version already declined, and the offer must be strictly newer: 5500
  // against 5499 is shown, 5500 against 5500 is not. A version that is not a plain number, such as
  // "55x0", is not offered even as a major update.
  EXPECT_TRUE(ChooseUpdateDialog(false, Update("5500", UPDATE_MAJOR), 0));
  EXPECT_TRUE(ChooseUpdateDialog(false, Update("5500", UPDATE_MAJOR), 5499));
  EXPECT_FALSE(ChooseUpdateDialog(false, Update("5500", UPDATE_MAJOR), 5500)) << "that version was declined";
  EXPECT_FALSE(ChooseUpdateDialog(false, Update("5500", UPDATE_MINOR), 0));
  EXPECT_FALSE(ChooseUpdateDialog(false, Update("", UPDATE_NONE), 0));
  EXPECT_FALSE(ChooseUpdateDialog(false, Update("55x0", UPDATE_MAJOR), 0));
  EXPECT_FALSE(ChooseUpdateDialog(true, Update("5500", UPDATE_MAJOR), 0));
}

class Recorder : public knStartupPresenter {
 public:
  void ShowSplash() override { shown.push_back("splash"); }
  void ShowDefaultFontNotice(const std::string& caption, const std::string& message) override {
    shown.push_back("font");
    fontCaption = caption;
    fontMessage = message;
  }
  void ShowTips() override { shown.push_back("tips"); }
  void ShowWelcome() override { shown.push_back("welcome"); }
  bool ShowNewFeatures() override {
    shown.push_back("new features");
    // True means the user ticked the box, which turns the what's new switch off.
    return tickNewFeatures;
  }
  void ShowUpdate(const knUpdateInfo& info) override { shown.push_back("update " + info.version); }
  std::vector<std::string> shown;
  std::string fontCaption;
  std::string fontMessage;
  bool tickNewFeatures = false;
};

class knStartupDialogsTest : public ::testing::Test {
 protected:
  // The dialogs work on the fixture's own settings and recorder, so a test can change a switch
  // between calls. Members are built in the order they are declared, so these two must stay above
  // dialogs.
  knStartupDialogsTest() : dialogs(settings, recorder) {
    for (int i = 0; i < 11; ++i) settings.nag[i] = true;
  }
  tktest::knFakeSettings settings;
  Recorder recorder;
  knStartupDialogs dialogs;
};

TEST_F(knStartupDialogsTest, ProgramStartShowsSplashFontNoticeAndTipsInThatOrder) {
  dialogs.OnProgramStart(false, "Liberation Sans");
  EXPECT_EQ(recorder.shown, (std::vector<std::string>{"splash", "font", "tips"}));
  EXPECT_EQ(recorder.fontCaption, "Default System Font");
  EXPECT_EQ(recorder.fontMessage, "Your default system font is Liberation Sans.  Trendknot is designed to be viewed in " +
                                      std::string(kProgramFontFamily) +
                                      ".  Some labels and controls may not display properly in other fonts.");
  recorder.shown.clear();
  settings.nag[NAG_SPLASHSCREEN] = false;
  settings.nag[NAG_KN_TIPS] = false;
  // The font switch is still on here, so the empty list also shows that the program's own font
  // needs no notice.
  dialogs.OnProgramStart(false, kProgramFontFamily);
  EXPECT_TRUE(recorder.shown.empty());
  settings.nag[NAG_SPLASHSCREEN] = true;
  // Splash and font notice would both be due now, so only the batch flag keeps them away.
  dialogs.OnProgramStart(true, "Liberation Sans");
  EXPECT_TRUE(recorder.shown.empty()) << "batch";
}

TEST_F(knStartupDialogsTest, WhatsNewStoresSwitchSevenFromItsBox) {
  // Count 3 shows the welcome dialog, which must leave the what's new switch alone.
  dialogs.Welcome(false, 3);
  EXPECT_EQ(recorder.shown, std::vector<std::string>{"welcome"});
  EXPECT_TRUE(settings.nag[NAG_NEW_FEATURES]);
  recorder.shown.clear();
  dialogs.Welcome(false, 4);  // box left unticked: comes again
  EXPECT_TRUE(settings.nag[NAG_NEW_FEATURES]);
  recorder.tickNewFeatures = true;
  dialogs.Welcome(false, 5);
  EXPECT_FALSE(settings.nag[NAG_NEW_FEATURES]);
  dialogs.Welcome(false, 6);  // switched off: nothing more
  // The two entries come from counts 4 and 5; count 6 adds none because the tick at 5 was stored.
  EXPECT_EQ(recorder.shown, (std::vector<std::string>{"new features", "new features"}));
  // The switch is turned on again so that only the batch can explain the silence; counts 0 and 9
  // cover the welcome dialog and what's new.
  settings.nag[NAG_NEW_FEATURES] = true;
  dialogs.Welcome(true, 0);
  dialogs.Welcome(true, 9);
  EXPECT_EQ(recorder.shown.size(), 2u) << "batch";
}

TEST_F(knStartupDialogsTest, TheUpdateAnswerOpensTheDialogForAMajorUpdateOnly) {
  EXPECT_TRUE(dialogs.OnUpdateAnswer(false, Update("5500", UPDATE_MAJOR), 0));
  EXPECT_FALSE(dialogs.OnUpdateAnswer(false, Update("5401", UPDATE_MINOR), 0));
  EXPECT_FALSE(dialogs.OnUpdateAnswer(false, Update("5500", UPDATE_MAJOR), 5500));
  EXPECT_FALSE(dialogs.OnUpdateAnswer(true, Update("5500", UPDATE_MAJOR), 0));
  // The result tells whether the dialog was opened, and of the four calls only the first leaves an
  // entry.
  EXPECT_EQ(recorder.shown, std::vector<std::string>{"update 5500"});
}

}  // namespace
