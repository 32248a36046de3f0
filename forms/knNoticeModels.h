#pragma once
// The rules of the notice dialogs, without widgets:
//   knExceptionDialogModel  dlgException: captions and texts by level, the
//                           call-path panel (More/Less), Tech Support (the
//                           clipboard text only after the notice is
//                           confirmed, then the support page);
//   knWarningDialogModel    dlgWarning: the link text and topic by help
//                           link; help link 4 asks for a file ("Browse...");
//   knNagWarningModel       dlgNagWarning: which links and buttons show, the
//                           answer, and the notice switch stored on closing.
// Thread safety: user-interface thread only.

#include <cstdint>
#include <string>

class KnException;
class knRegistry;
struct knShellContext;

class knExceptionDialogModel {
 public:
  knExceptionDialogModel(const KnException& e, const std::string& alarmText);
  knExceptionDialogModel(const KnException& e, const std::string& sessionName, int32_t jobNumber,
                         const std::string& alarmText);

  int32_t GetLevel() const { return level_; }
  const std::string& Caption() const { return caption_; }
  const std::string& AlarmText() const { return alarmText_; }
  // The preface (when Tech Support shows) and the message.
  const std::string& UserText() const { return userText_; }
  // "Callpath:\n" + the call path, one entry a line.
  const std::string& ExtendedText() const { return extendedText_; }
  const std::string& ErrorMessage() const { return message_; }
  bool IsTechSupportVisible() const { return techSupport_; }
  bool IsMoreLessVisible() const { return techSupport_; }
  // Abridged at first; More shows the call path.
  bool IsAmplified() const { return amplified_; }
  std::string MoreLessText() const { return amplified_ ? "Less-->>" : "More-->>"; }
  void OnMoreLessClick() { amplified_ = !amplified_; }
  // The Tech Support notice; on OK the clipboard gets ClipboardText and the
  // technical support page opens. True when confirmed.
  bool OnTechSupportClick(const knShellContext& context);
  std::string ClipboardText() const;

  static constexpr const char* kTechSupportCaption = "Trendknot Tech Support Notice!";
  static std::string TechSupportNotice();

 private:
  void Build(const KnException& e, bool withSession, const std::string& sessionName, int32_t jobNumber,
             const std::string& alarmText);

  int32_t level_ = 0;
  bool techSupport_ = false;
  bool amplified_ = false;
  std::string caption_;
  std::string alarmText_;
  std::string userText_;
  std::string extendedText_;
  std::string message_;
};

class knWarningDialogModel {
 public:
  knWarningDialogModel(const std::string& message, int32_t helpLink);
  const std::string& Message() const { return message_; }
  int32_t GetHelpLink() const { return helpLink_; }
  // "Valid File Needed!" for help link 4, else "Warning!".
  std::string Caption() const;
  std::string LinkText() const;
  // The help topic the link opens; -1: no topic, the link is hidden.
  int32_t HelpTopic() const;
  // Help link 4: a file request with "Browse..." and "&Cancel".
  bool IsFileRequest() const { return helpLink_ == 4; }
  bool IsCancelVisible() const { return IsFileRequest(); }
  std::string OkText() const { return IsFileRequest() ? "Browse..." : "Ok"; }
  void OnHelpLinkClick(const knShellContext& context) const;

 private:
  std::string message_;
  int32_t helpLink_;
};

class knNagWarningModel {
 public:
  knNagWarningModel(const std::string& caption, const std::string& message, int32_t nagOption, bool allowCancel,
                    bool answer);
  const std::string& Caption() const { return caption_; }
  const std::string& Message() const { return message_; }
  int32_t GetNagOption() const { return nagOption_; }
  static constexpr const char* kNoShowText = "Do not show this message in future.";
  bool IsFAQVisible() const;
  bool IsDetailsVisible() const;
  bool HasCloseButton() const;
  bool IsCancelVisible() const { return allowCancel_; }
  void SetNoShowChecked(bool checked) { noShow_ = checked; }
  bool IsNoShowChecked() const { return noShow_; }
  void OnFAQClick(const knShellContext& context) const;
  void OnDetailsClick(const knShellContext& context) const;
  // OK and Cancel set the answer; every way out stores the switch.
  void OnOk(knRegistry& registry);
  void OnCancel(knRegistry& registry);
  void OnClose(knRegistry& registry);
  bool GetAnswer() const { return answer_; }
  bool IsStored() const { return stored_; }

 private:
  std::string caption_;
  std::string message_;
  int32_t nagOption_;
  bool allowCancel_;
  bool answer_;
  bool noShow_ = false;
  bool stored_ = false;
};
