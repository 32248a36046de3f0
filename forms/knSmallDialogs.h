#pragma once
// The rules of the program's small informational windows, without widgets:
// the about box, the splash screen, the tips, the welcome dialog, what's new
// and the feedback window. The texts are the windows' own; links open help
// topics and web pages (forms/knHelp.h).
// Thread safety: user-interface thread only.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class knRegistry;
struct knShellContext;

// "Trendknot Regression Program " + the version without "V" + " - " + the date.
constexpr const char* kReleaseDateText = "April, 2025";
std::string ProgramVersionText();  // "5.4.0.0"

// A link of a window: its text and what it opens (a help topic or a web
// page; -1 for neither).
struct knDialogLink {
  std::string text;
  int32_t helpTopic = -1;
  int32_t webPage = -1;
  void Open(const knShellContext& context) const;
};

class knAboutModel {
 public:
  std::string Caption() const { return "About Trendknot"; }
  // "Trendknot 5.4.0.0 April, 2025"
  std::string Title() const;
  std::string CitationHeading() const { return "Software Citation:"; }
  std::string SoftwareCitation() const;
  std::string MethodsHeading() const { return "Methods Citations:"; }
  std::vector<std::string> MethodsCitations() const;
  // "Technical Support:", "Trendknot Website:", "References:".
  std::vector<std::pair<std::string, knDialogLink>> Links() const;
};

struct knSplashModel {
  static constexpr int32_t kCloseAfterMs = 4000;
  std::string Title() const { return "Trendknot"; }
  std::string Subtitle() const;  // version and date
};

class knTipsModel {
 public:
  static constexpr int32_t kNumberOfTips = 3;
  struct Tip {
    std::string title;
    std::string text;
    int32_t helpTopic;
  };
  static const Tip& GetTip(int32_t index);
  // Starts at tip ("KN Tip Index" + 1) modulo 3.
  explicit knTipsModel(knRegistry& registry);
  std::string Caption() const { return "Trendknot Tips"; }
  int32_t GetCurrentTipIndex() const { return current_; }
  const Tip& CurrentTip() const { return GetTip(current_); }
  void OnNextTipClick() { current_ = (current_ + 1) % kNumberOfTips; }
  void OnPrevTipClick() { current_ = (current_ + kNumberOfTips - 1) % kNumberOfTips; }
  std::string LinkText() const { return "For more information, click here."; }
  bool IsLinkVisible() const;  // hidden for topic 46
  void OnHelpLinkClick(const knShellContext& context) const;
  std::string DontShowText() const { return "Don't show tips when starting Trendknot"; }
  void SetDontShow(bool ticked) { dontShow_ = ticked; }
  bool GetDontShow() const { return dontShow_; }
  // Stores "KN Tip Index" = the shown tip and switch 9 = box not ticked.
  void OnClose(knRegistry& registry) const;

 private:
  int32_t current_;
  bool dontShow_;
};

class knWelcomeModel {
 public:
  std::string Caption() const { return "Welcome to Trendknot"; }
  std::string Text() const;
  std::vector<knDialogLink> Links() const;
  std::string DontShowText() const { return "Do not show this again."; }
  void SetDontShow(bool ticked) { dontShow_ = ticked; }
  // A ticked box stores the times-run counter 4: the dialog does not come again.
  void OnClose(knRegistry& registry) const;

 private:
  bool dontShow_ = false;
};

class knNewFeaturesModel {
 public:
  std::string Caption() const { return "What's New in Trendknot"; }
  struct Section {
    std::string heading;
    std::vector<knDialogLink> items;  // text with the topic it opens, if any
  };
  std::vector<Section> Sections() const;
  knDialogLink RevisionHistoryLink() const;
  std::string DontShowText() const { return "Do not show this message again."; }
  void SetDontShow(bool ticked) { dontShow_ = ticked; }
  bool IsDontShowChecked() const { return dontShow_; }
  // Switch 7 stays on exactly when the box was left unticked.
  void StoreSwitch(knRegistry& registry) const;

 private:
  bool dontShow_ = false;
};

class knFeedbackModel {
 public:
  static constexpr const char* kFeedbackAddress = "trendknot-feedback@example.org";
  std::string Caption() const { return "Trendknot Feedback"; }
  std::string Heading() const { return "We want to hear from you!"; }
  std::vector<std::string> Choices() const;
  int32_t GetChoice() const { return choice_; }
  void SetChoice(int32_t choice) { choice_ = choice < 0 || choice > 2 ? 0 : choice; }
  std::string ContactText() const { return "&Contact Trendknot Development Team"; }
  // The mail address with its subject, or the technical support page.
  std::string ContactAddress(const knShellContext& context) const;
  void OnContactClick(const knShellContext& context) const;

 private:
  int32_t choice_ = 0;
};
