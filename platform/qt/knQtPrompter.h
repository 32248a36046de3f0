#pragma once
// The prompter of the windowed program: Qt message boxes and file dialogs,
// the desktop's default programs, the clipboard and the screens.

#include <optional>
#include <string>
#include <vector>

#include "platform/knPrompter.h"

class QWidget;

class knQtPrompter : public knPrompter {
 public:
  // Dialogs are modal to the parent's window; nullptr for none.
  explicit knQtPrompter(QWidget* pParent = nullptr) : pParent_(pParent) {}
  void SetParent(QWidget* pParent) { pParent_ = pParent; }

  knAnswer Message(const std::string& text, const std::string& caption, knButtons buttons, knIcon icon) override;
  knAnswer AskYesNo(const std::string& text, const std::string& caption, const std::string& yesText,
                    const std::string& noText, knIcon icon) override;
  std::optional<std::string> OpenFile(const knFileQuestion& question) override;
  std::optional<std::vector<std::string>> OpenFiles(const knFileQuestion& question) override;
  std::optional<std::string> SaveFile(const knFileQuestion& question) override;
  std::optional<std::string> ChooseFolder(const std::string& caption, const std::string& folder) override;
  bool OpenUrl(const std::string& url) override;
  void SetClipboardText(const std::string& text) override;
  void SetClipboardImage(const std::string& pngBytes) override;
  std::vector<knScreenArea> Screens() override;
  double HorizontalDpi() override;
  bool AskPrinter(QPrinter& printer, bool bPrint) override;

 private:
  QWidget* pParent_;
};
