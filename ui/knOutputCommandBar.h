#pragma once
// knOutputCommandBar: the output page of the document frame's ribbon (one
// row of flat buttons) and the output window's "&Output" command menu with
// its shortcuts, and the commands they run: display options, AAPC ranges,
// print, export, properties, model stepping, copy and help.
//
// The export dialog, the print options dialog, the report window, the
// data-point label dialog, the by-variable format editor and the main
// window's session commands live elsewhere; each is reached through one
// hook below, set by whoever hosts the output (unset hooks do nothing).
// Modal dialogs run through ExecDialog, which tests replace.
//
// Ownership: borrows the window, the saver and the prompter.
// Thread safety: user-interface thread.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QAction;
class QDialog;
class QMenu;
class QPushButton;
class knOutputSaver;
class knOutputWindow;
class knPrintOptions;
class knPrompter;

struct knOutputCommandHooks {
  std::function<void()> retrieveSession;
  std::function<void()> newSession;
  std::function<void()> openFile;
  // The frame's close (which asks the window first).
  std::function<void()> closeFrame;
  // After a save: the frame's new title.
  std::function<void()> saved;
  // The export dialog of the window (ui/knExportDialog).
  std::function<void(knOutputWindow&)> exportDialog;
  // The print options dialog; false when the user cancels.
  std::function<bool(knOutputWindow&, knPrintOptions&)> printOptionsDialog;
  // The report window for the chosen options (modeless).
  std::function<void(knOutputWindow&, const knPrintOptions&)> reportWindow;
  std::function<void(knOutputWindow&)> dataPointLabels;
  std::function<void(knOutputWindow&, const std::string&)> redefineByVariable;
};

class knOutputCommandBar : public QWidget {
  Q_OBJECT

 public:
  // The button captions in their order.
  static const std::vector<std::string>& ButtonCaptions();

  knOutputCommandBar(knOutputWindow& window, knOutputSaver* saver, knPrompter& prompter, QWidget* parent = nullptr);

  knOutputCommandHooks& Hooks() { return hooks_; }
  void SetExecDialog(std::function<int(QDialog&)> exec) { exec_ = std::move(exec); }

  QPushButton* GetButton(const std::string& caption) const;
  QMenu* GetMenu() const { return menu_; }
  // A menu item by its caption ("Next Model", "Print...", ...).
  QAction* GetAction(const std::string& caption) const;
  bool GetDisplayNumericValue() const;

  // The commands.
  void OnOutputOptionsClick();
  void OnSpecifyAAPCClick();
  void PrintOutput();
  void OnExportClick();
  void OnOutputPropertiesClick();
  void UpdateAvailableMenuOptions();
  void ShowHelp();
  void Save(bool close);

 private:
  QAction* AddAction(const std::string& caption, const QKeySequence& keys, std::function<void()> run);
  int ExecDialog(QDialog& dialog);
  void CloseFilterPanel();

  knOutputWindow& window_;
  knOutputSaver* saver_;
  knPrompter& prompter_;
  knOutputCommandHooks hooks_;
  std::function<int(QDialog&)> exec_;
  std::map<std::string, QPushButton*> buttons_;
  std::map<std::string, QAction*> actions_;
  QMenu* menu_ = nullptr;
  QMenu* redefine_ = nullptr;
};
