/*
 * Chooses the start-up dialogs from the saved switches and the run counter, then shows them
 * through the presenter. The Choose functions only decide, while the class reads the settings,
 * asks them and makes the presenter calls. Showing is split over OnProgramStart, Welcome and
 * OnUpdateAnswer, and a batch run shows nothing in any of them.
 */
#include "forms/knStartupDialogs.h"

#include "forms/knShellSettings.h"
#include "session/knNameTables.h"

namespace {

constexpr int kLastWelcomeCount = 3;

}  // namespace

knStartupChoice ChooseStartupDialogs(const knStartupState& state) {
  knStartupChoice choice;
  if (state.batch) return choice;
  choice.splash = state.splashSwitch;
  choice.defaultFontNotice =
      IsDefaultFontNoticeNeeded(state.resolvedFontFamily, kProgramFontFamily, state.defaultFontSwitch);
  choice.tips = state.tipsSwitch;
  // The counter outranks the switch: at 3 the welcome dialog comes even with what's new switched
  // on, and at 4 the switch alone decides.
  if (state.timesRun <= kLastWelcomeCount) {
    choice.welcome = knWelcomeKind::Welcome;
  } else if (state.newFeaturesSwitch) {
    choice.welcome = knWelcomeKind::NewFeatures;
  }
  return choice;
}

bool ChooseUpdateDialog(bool batch, const knUpdateInfo& info, int32_t versionToUpdate) {
  return !batch && ShowUpdateAtStart(info, versionToUpdate);
}

void knStartupDialogs::OnProgramStart(bool batch, const std::string& resolvedFontFamily) {
  knStartupState state;
  state.batch = batch;
  state.splashSwitch = settings_.GetNagOption(NAG_SPLASHSCREEN);
  state.defaultFontSwitch = settings_.GetNagOption(NAG_DEFAULT_FONT);
  state.tipsSwitch = settings_.GetNagOption(NAG_KN_TIPS);
  state.resolvedFontFamily = resolvedFontFamily;
  // timesRun was left at 0, so choice.welcome is not meaningful here; Welcome works it out from
  // the real counter.
  const knStartupChoice choice = ChooseStartupDialogs(state);
  if (choice.splash) presenter_.ShowSplash();
  if (choice.defaultFontNotice)
    presenter_.ShowDefaultFontNotice(kDefaultFontNoticeCaption,
                                     DefaultFontNoticeText(resolvedFontFamily, kProgramFontFamily));
  // The update dialog comes when the check answers (OnUpdateAnswer).
  if (choice.tips) presenter_.ShowTips();
}

namespace {

knWelcomeKind WelcomeKind(knShellSettings& settings, bool batch, int timesRun) {
  if (batch) return knWelcomeKind::None;
  knStartupState state;
  // The other fields keep their defaults, which does no harm because only the welcome part of the
  // choice is used.
  state.timesRun = timesRun;
  // Read only when it matters: the counter decides first.
  state.newFeaturesSwitch = timesRun > kLastWelcomeCount && settings.GetNagOption(NAG_NEW_FEATURES);
  return ChooseStartupDialogs(state).welcome;
}

}  // namespace

// Shares WelcomeKind with Welcome, so both agree as long as the counter and the switch do not
// change in between. Nothing is shown or stored.
bool knStartupDialogs::WelcomeDue(bool batch, int timesRun) const {
  return WelcomeKind(settings_, batch, timesRun) != knWelcomeKind::None;
}

void knStartupDialogs::Welcome(bool batch, int timesRun) {
  switch (WelcomeKind(settings_, batch, timesRun)) {
    case knWelcomeKind::Welcome: presenter_.ShowWelcome(); break;
    // The dialog runs before the switch is stored, since its result is the value: a ticked box
    // returns true and stores false, so later starts skip it.
    case knWelcomeKind::NewFeatures: settings_.SetNagOption(NAG_NEW_FEATURES, !presenter_.ShowNewFeatures()); break;
    case knWelcomeKind::None: break;
  }
}

bool knStartupDialogs::OnUpdateAnswer(bool batch, const knUpdateInfo& info, int32_t versionToUpdate) {
  if (!ChooseUpdateDialog(batch, info, versionToUpdate)) return false;
  presenter_.ShowUpdate(info);
  return true;
}
