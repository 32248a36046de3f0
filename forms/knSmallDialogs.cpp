/*
 * Supplies the texts, links and stored switches of the small informational windows. A link carries
 * a help topic or a web page number and opens through the shell context. The tips, welcome and
 * what's-new models keep their "don't show" box in memory and write it to the registry only when
 * OnClose or StoreSwitch is called.
 */
#include "forms/knSmallDialogs.h"

#include <utility>

#include "core/KnVersion.h"
#include "forms/knHelp.h"
#include "forms/knRegistry.h"
#include "forms/knShellContext.h"
#include "forms/knSite.h"
#include "platform/knPrompter.h"
#include "session/knNameTables.h"

std::string ProgramVersionText() {
  std::string version;
  for (const char* c = PROGRAM_VERSION; *c != '\0'; ++c) {
    if (*c != 'V') version += *c;
  }
  return version;
}

void knDialogLink::Open(const knShellContext& context) const {
  // A help topic wins over a web page when both are set; with both at -1 the link does nothing.
  if (helpTopic >= 0) LoadHelpPage(context, helpTopic);
  else if (webPage >= 0) LoadWebPage(context, webPage);
}

std::string knAboutModel::Title() const { return "Trendknot " + ProgramVersionText() + " " + kReleaseDateText; }

std::string knAboutModel::SoftwareCitation() const {
  return "Trendknot Regression Program, Version " + ProgramVersionText() + ". " + kReleaseDateText;
}

std::vector<std::string> knAboutModel::MethodsCitations() const {
  return {"Segmented linear and log-linear regression with continuity at the trendknots, fitted by grid search "
          "or by Hudson's method.",
          "The number of trendknots chosen by permutation tests, the BIC family or data-dependent selection.",
          "Annual and average annual percent changes with parametric or empirical-quantile confidence intervals."};
}

std::vector<std::pair<std::string, knDialogLink>> knAboutModel::Links() const {
  // The fields are text, help topic and web page in that order, so -1 in the middle makes a web
  // link.
  return {{"Technical Support:", knDialogLink{"Help and technical support", -1, knSite::kWebTechSupport}},
          {"Trendknot Website:", knDialogLink{"Trendknot home page", -1, knSite::kWebHome}},
          {"References:", knDialogLink{"Methods and references", -1, 4}}};
}

std::string knSplashModel::Subtitle() const {
  return "Regression Program " + ProgramVersionText() + " - " + kReleaseDateText;
}

const knTipsModel::Tip& knTipsModel::GetTip(int32_t index) {
  // Built at the first call and kept to the program's end, so references to a tip stay valid.
  // kNumberOfTips sizes the table and also drives the wrap-around, so it has to match the number
  // of entries: a larger value would add blank tips.
  static const Tip kTips[kNumberOfTips] = {
      {"Filter the cohort tree",
       "The filter of the output window's cohort tree shows only the cohorts you want to see: all valid cohorts, "
       "the final selected models, the cohorts that could not be analysed, or those you excluded.",
       48},
      {"Age-adjusted rates",
       "Trendknot can compute age-adjusted rates from counts and populations by age group, with a standard "
       "population of your choice, before it fits the trends.",
       47},
      {"Define the independent variable's format",
       "Give the independent variable a format to label its values, or to leave values out of the calculations "
       "while they still show in the graphs.",
       34}};
  // An index outside the table shows the first tip.
  return kTips[index < 0 || index >= kNumberOfTips ? 0 : index];
}

knTipsModel::knTipsModel(knRegistry& registry) {
  const int32_t stored = registry.GetTipIndex();
  // Moves on to the tip after the stored one. Adding kNumberOfTips keeps the result in 0..2 for a
  // negative stored value as well: 2 gives (2 + 3 + 1) % 3 = 0, and -2 gives (-2 + 3 + 1) % 3 = 2.
  current_ = ((stored % kNumberOfTips) + kNumberOfTips + 1) % kNumberOfTips;
  // The registry holds the switch as "show" while the box means "don't show", hence the negation
  // here and in OnClose.
  dontShow_ = !registry.GetNagOption(NAG_KN_TIPS);
}

bool knTipsModel::IsLinkVisible() const { return CurrentTip().helpTopic != knSite::kNoHelpPage; }

void knTipsModel::OnHelpLinkClick(const knShellContext& context) const {
  if (IsLinkVisible()) LoadHelpPage(context, CurrentTip().helpTopic);
}

void knTipsModel::OnClose(knRegistry& registry) const {
  // Stores the tip on show, not the next one, because the constructor takes the step: closing at 1
  // makes the next model start at 2.
  registry.SetTipIndex(current_);
  registry.SetNagOption(NAG_KN_TIPS, !dontShow_);
}

std::string knWelcomeModel::Text() const {
  return "Looks like this is one of the first times you've run Trendknot.  Below are a few resources to help you "
         "get started.";
}

std::vector<knDialogLink> knWelcomeModel::Links() const {
  return {knDialogLink{"- How to use Trendknot with my own data", 52, -1},
          knDialogLink{"- How to import data from Quarnel", 51, -1},
          knDialogLink{"- Additional Sample Trendknot Sessions", -1, knSite::kWebSampleAnalyses}};
}

void knWelcomeModel::OnClose(knRegistry& registry) const {
  if (dontShow_) registry.SetTimesRun(4);
}

std::vector<knNewFeaturesModel::Section> knNewFeaturesModel::Sections() const {
  return {{"New in Trendknot 5.4.0",
           {knDialogLink{"Empirical quantile intervals: choose the number of resamples", 62, -1},
            knDialogLink{"Empirical quantile p-values for the APCs and AAPCs", 63, -1},
            knDialogLink{"Exclude the last data point as an outlier", 57, -1}}},
          {"Updated Features",
           {knDialogLink{"Heteroscedastic errors option", 10, -1},
            knDialogLink{"Number of trendknots", 25, -1},
            knDialogLink{"Changes of the default settings in version 5.0", 58, -1}}}};
}

knDialogLink knNewFeaturesModel::RevisionHistoryLink() const {
  return knDialogLink{"Revision history", -1, knSite::kWebRevisionHistory};
}

void knNewFeaturesModel::StoreSwitch(knRegistry& registry) const {
  registry.SetNagOption(NAG_NEW_FEATURES, !dontShow_);
}

std::vector<std::string> knFeedbackModel::Choices() const {
  return {"- Let us know how you are using Trendknot", "- Suggest ways to improve your Trendknot",
          "- Get Technical Support. ..."};
}

std::string knFeedbackModel::ContactAddress(const knShellContext& context) const {
  // SetChoice maps values outside 0..2 to 0, so default stands for choice 0.
  switch (choice_) {
    // The subject is part of a URL, so its spaces are written as %20.
    case 1: return std::string("mailto:") + kFeedbackAddress + "?subject=Trendknot%20Feedback%20-%20Suggestion";
    // Empty when the context has no site address.
    case 2: return knSite::Address(context.siteAddress, knSite::WebPagePath(knSite::kWebTechSupport));
    default:
      return std::string("mailto:") + kFeedbackAddress + "?subject=Trendknot%20Feedback%20-%20Uses%20of%20Trendknot";
  }
}

void knFeedbackModel::OnContactClick(const knShellContext& context) const {
  if (context.prompter != nullptr) context.prompter->OpenUrl(ContactAddress(context));
}
