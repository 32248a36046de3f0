#pragma once
// The prompter of unattended (batch) runs: no question reaches a person.
// A message is answered with the first button of its set (Ok, Yes, Retry),
// which is the default button of every designed box; file and folder
// questions are cancelled; the desktop services do nothing. Every message is
// kept, in order, so the batch can log it.

#include <string>
#include <vector>

#include "platform/knPrompter.h"

class knSilentPrompter : public knPrompter {
 public:
  knAnswer Message(const std::string& text, const std::string& caption, knButtons buttons, knIcon) override {
    messages_.push_back(caption.empty() ? text : caption + ": " + text);
    switch (buttons) {
      case knButtons::Ok:
      case knButtons::OkCancel: return knAnswer::Ok;
      case knButtons::YesNo:
      case knButtons::YesNoCancel: return knAnswer::Yes;
      case knButtons::RetryCancel: return knAnswer::Retry;
    }
    return knAnswer::None;
  }
  std::optional<std::string> OpenFile(const knFileQuestion&) override { return std::nullopt; }
  std::optional<std::vector<std::string>> OpenFiles(const knFileQuestion&) override { return std::nullopt; }
  std::optional<std::string> SaveFile(const knFileQuestion&) override { return std::nullopt; }
  std::optional<std::string> ChooseFolder(const std::string&, const std::string&) override { return std::nullopt; }
  bool OpenUrl(const std::string&) override { return false; }
  void SetClipboardText(const std::string&) override {}
  std::vector<knScreenArea> Screens() override { return {knScreenArea{0, 0, 1920, 1080}}; }
  double HorizontalDpi() override { return 96.0; }

  const std::vector<std::string>& GetMessages() const { return messages_; }

 private:
  std::vector<std::string> messages_;
};
