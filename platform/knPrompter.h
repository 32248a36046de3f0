#pragma once
// The questions a window asks and the desktop services it uses. The program
// answers them through Qt (platform/qt), tests through a script
// (tests/support/knScriptedPrompter.h) and batch runs silently
// (knSilentPrompter). Windows and their form models hold a knPrompter& and
// never call a message box, file dialog, clipboard or screen directly.

#include <optional>
#include <string>
#include <vector>

class QPrinter;  // only the program's Qt prompter and the report window use it

enum class knButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class knAnswer { None, Ok, Cancel, Yes, No, Retry };
enum class knIcon { None, Information, Warning, Error, Question };

// A file or folder question. The filter is Qt's form, entries separated by
// ";;" ("Session Files (*.kns);;All Files (*)"); filterIndex is 0-based.
struct knFileQuestion {
  std::string caption;
  std::string folder;
  std::string fileName;
  std::string filter;
  int filterIndex = 0;
};

// The work area of a screen, in device-independent pixels.
struct knScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class knPrompter {
 public:
  virtual ~knPrompter() = default;

  // A message box; the answer is the button pressed (None when closed
  // without one where the buttons allow it).
  virtual knAnswer Message(const std::string& text, const std::string& caption, knButtons buttons,
                           knIcon icon) = 0;
  // A Yes/No question whose buttons read yesText and noText; the answer is
  // Yes or No as for Message. A prompter without own buttons asks Message.
  virtual knAnswer AskYesNo(const std::string& text, const std::string& caption, const std::string& /*yesText*/,
                            const std::string& /*noText*/, knIcon icon) {
    return Message(text, caption, knButtons::YesNo, icon);
  }
  // The chosen file or folder; empty when the user cancels.
  virtual std::optional<std::string> OpenFile(const knFileQuestion& question) = 0;
  virtual std::optional<std::vector<std::string>> OpenFiles(const knFileQuestion& question) = 0;
  virtual std::optional<std::string> SaveFile(const knFileQuestion& question) = 0;
  virtual std::optional<std::string> ChooseFolder(const std::string& caption, const std::string& folder) = 0;

  // Opens a web page or a document in its default program; false when
  // nothing could open it.
  virtual bool OpenUrl(const std::string& url) = 0;
  virtual void SetClipboardText(const std::string& text) = 0;
  // A picture (PNG bytes) on the clipboard; nothing where there is none.
  virtual void SetClipboardImage(const std::string& /*pngBytes*/) {}
  // The work areas of the screens, the primary first, and its horizontal
  // dots per inch (96 for an unscaled screen).
  virtual std::vector<knScreenArea> Screens() = 0;
  virtual double HorizontalDpi() = 0;
  // The print dialog (bPrint true) or the page setup dialog over the
  // caller's printer, which the answer sets up; true on OK. Without
  // printing (batch runs, the widget-free tests) the answer is false.
  virtual bool AskPrinter(QPrinter& /*printer*/, bool /*bPrint*/) { return false; }
};
