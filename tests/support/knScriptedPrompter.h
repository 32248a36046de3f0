#pragma once
// A prompter whose answers a test gives in advance. Every question is
// recorded; a question with no scripted answer fails the test and is
// cancelled, so a window never blocks a test.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/knPrompter.h"

namespace tktest {

class knScriptedPrompter : public knPrompter {
 public:
  struct Asked {
    std::string kind;  // "message", "open", "open files", "save", "folder"
    std::string text;  // the message, or the file question's caption
    std::string caption;
    knButtons buttons = knButtons::Ok;
    knIcon icon = knIcon::None;
    knFileQuestion file;
  };

  // Answers, each used once in order.
  void AnswerMessage(knAnswer answer) { messages_.push_back(answer); }
  void AnswerFile(std::optional<std::string> path) { files_.push_back(std::move(path)); }
  void AnswerFiles(std::optional<std::vector<std::string>> paths) { fileLists_.push_back(std::move(paths)); }
  void SetScreens(std::vector<knScreenArea> screens, double dpi = 96.0) {
    screens_ = std::move(screens);
    dpi_ = dpi;
  }

  knAnswer Message(const std::string& text, const std::string& caption, knButtons buttons, knIcon icon) override {
    asked_.push_back(Asked{"message", text, caption, buttons, icon, {}});
    if (messages_.empty()) {
      ADD_FAILURE() << "unexpected message \"" << caption << "\": " << text;
      return knAnswer::Cancel;
    }
    const knAnswer answer = messages_.front();
    messages_.pop_front();
    return answer;
  }
  std::optional<std::string> OpenFile(const knFileQuestion& question) override { return File("open", question); }
  std::optional<std::string> SaveFile(const knFileQuestion& question) override { return File("save", question); }
  std::optional<std::string> ChooseFolder(const std::string& caption, const std::string& folder) override {
    knFileQuestion question;
    question.caption = caption;
    question.folder = folder;
    return File("folder", question);
  }
  std::optional<std::vector<std::string>> OpenFiles(const knFileQuestion& question) override {
    asked_.push_back(Asked{"open files", question.caption, question.caption, knButtons::Ok, knIcon::None, question});
    if (fileLists_.empty()) {
      ADD_FAILURE() << "unexpected file question: " << question.caption;
      return std::nullopt;
    }
    auto answer = fileLists_.front();
    fileLists_.pop_front();
    return answer;
  }
  bool OpenUrl(const std::string& url) override {
    urls_.push_back(url);
    return true;
  }
  void SetClipboardText(const std::string& text) override { clipboard_ = text; }
  void SetClipboardImage(const std::string& pngBytes) override { clipboardImage_ = pngBytes; }
  std::vector<knScreenArea> Screens() override { return screens_; }
  double HorizontalDpi() override { return dpi_; }
  // A print or page setup question: recorded as "print" or "page setup";
  // the scripted answer sets the printer up and gives OK (true) or Cancel.
  using PrinterAnswer = std::function<bool(QPrinter& printer)>;
  void AnswerPrinter(PrinterAnswer answer) { printers_.push_back(std::move(answer)); }
  bool AskPrinter(QPrinter& printer, bool bPrint) override {
    asked_.push_back(Asked{bPrint ? "print" : "page setup", "", "", knButtons::OkCancel, knIcon::None, {}});
    if (printers_.empty()) {
      ADD_FAILURE() << "unexpected printer question";
      return false;
    }
    PrinterAnswer answer = std::move(printers_.front());
    printers_.pop_front();
    return answer(printer);
  }

  const std::vector<Asked>& GetAsked() const { return asked_; }
  // What was asked so far; the log starts anew.
  std::vector<Asked> TakeAsked() { return std::exchange(asked_, {}); }
  const std::vector<std::string>& GetOpenedUrls() const { return urls_; }
  const std::string& GetClipboardText() const { return clipboard_; }
  const std::string& GetClipboardImage() const { return clipboardImage_; }
  // True when every scripted answer was used.
  bool IsScriptDone() const {
    return messages_.empty() && files_.empty() && fileLists_.empty() && printers_.empty();
  }

 private:
  std::optional<std::string> File(const char* kind, const knFileQuestion& question) {
    asked_.push_back(Asked{kind, question.caption, question.caption, knButtons::Ok, knIcon::None, question});
    if (files_.empty()) {
      ADD_FAILURE() << "unexpected file question: " << question.caption;
      return std::nullopt;
    }
    auto answer = files_.front();
    files_.pop_front();
    return answer;
  }

  std::deque<knAnswer> messages_;
  std::deque<PrinterAnswer> printers_;
  std::deque<std::optional<std::string>> files_;
  std::deque<std::optional<std::vector<std::string>>> fileLists_;
  std::vector<Asked> asked_;
  std::string clipboardImage_;
  std::vector<std::string> urls_;
  std::string clipboard_;
  std::vector<knScreenArea> screens_{knScreenArea{0, 0, 1920, 1080}};
  double dpi_ = 96.0;
};

}  // namespace tktest
