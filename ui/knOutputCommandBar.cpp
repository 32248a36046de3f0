/*
 * Builds a row of flat buttons and a command menu for one output window and runs the commands
 * behind them. Buttons and the items made by AddAction run through Guarded, then act on the
 * window, its model and its calc handler, or call a hook that the host has set. Hooks are tested
 * when a command runs, so they may be set after construction. The constructor files buttons and
 * actions by caption, and later code finds them by the same strings, so a caption must be changed
 * in all those places together. Enabled states are read from the model at construction and again
 * on ChecksChanged.
 */
#include "ui/knOutputCommandBar.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>

#include "core/KnException.h"
#include "display/knOutputDisplayManager.h"
#include "forms/frmOutput.h"
#include "forms/knHelp.h"
#include "forms/knNotices.h"
#include "forms/knOutputCommands.h"
#include "forms/knOutputSaver.h"
#include "platform/knPrompter.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "session/knPrintOptions.h"
#include "session/knSession.h"
#include "ui/knAAPCDefinitionsDialog.h"
#include "ui/knDisplayOptionsDialog.h"
#include "ui/knOutputPropertiesDialog.h"
#include "ui/knOutputWindow.h"
#include "ui/knTabOptionsPanel.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Help topics of the tabs: graph 15 .. advanced 20.
constexpr int kFirstTabHelpTopic = 15;

// Captions without a line of their own, such as "Output Properties", get the information icon.
// "Save && Close" has two ampersands because Qt turns a single one into a keyboard mnemonic; the
// lookup compares the raw caption, not the text as displayed.
QStyle::StandardPixmap IconOf(const std::string& caption) {
  if (caption == "Retrieve Session") return QStyle::SP_ArrowBack;
  if (caption == "New") return QStyle::SP_FileIcon;
  if (caption == "Open") return QStyle::SP_DialogOpenButton;
  if (caption == "Save") return QStyle::SP_DialogSaveButton;
  if (caption == "Close") return QStyle::SP_DialogCloseButton;
  if (caption == "Save && Close") return QStyle::SP_DialogApplyButton;
  if (caption == "Print") return QStyle::SP_FileDialogDetailedView;
  if (caption == "Export") return QStyle::SP_DriveFDIcon;
  if (caption == "Options") return QStyle::SP_FileDialogContentsView;
  return QStyle::SP_MessageBoxInformation;
}

// A command run from a button or menu item: a KnException gains the
// command's name in its call path and is shown, never passed to Qt.
void Guarded(const std::string& name, const std::function<void()>& run) {
  // The exception is caught by non-const reference because AddCallpath changes it before it is
  // shown. Guarded then returns normally, so the caller goes on as after a successful command.
  try {
    run();
  } catch (KnException& e) {
    e.AddCallpath(name.c_str(), "frmOutput");
    DisplayBasisException(e);
  }
}

}  // namespace

const std::vector<std::string>& knOutputCommandBar::ButtonCaptions() {
  // The order here is the order of the buttons in the row. A caption added here also needs an
  // entry in the constructor's runs map.
  static const std::vector<std::string> kCaptions = {"Retrieve Session", "New",   "Open",   "Save",
                                                     "Close",            "Save && Close", "Print", "Export",
                                                     "Options",          "Output Properties"};
  return kCaptions;
}

knOutputCommandBar::knOutputCommandBar(knOutputWindow& window, knOutputSaver* saver, knPrompter& prompter,
                                       QWidget* parent)
    : QWidget(parent), window_(window), saver_(saver), prompter_(prompter) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 2, 2, 2);
  // The lambdas read hooks_ at the click, not now, since the host fills the hooks through Hooks()
  // once the bar exists.
  const std::map<std::string, std::function<void()>> runs = {
      {"Retrieve Session", [this] { if (hooks_.retrieveSession) hooks_.retrieveSession(); }},
      {"New", [this] { if (hooks_.newSession) hooks_.newSession(); }},
      {"Open", [this] { if (hooks_.openFile) hooks_.openFile(); }},
      {"Save", [this] { Save(false); }},
      {"Close", [this] { if (hooks_.closeFrame) hooks_.closeFrame(); }},
      {"Save && Close", [this] { Save(true); }},
      {"Print", [this] { PrintOutput(); }},
      {"Export", [this] { OnExportClick(); }},
      {"Options", [this] { OnOutputOptionsClick(); }},
      {"Output Properties", [this] { OnOutputPropertiesClick(); }},
  };
  for (const std::string& caption : ButtonCaptions()) {
    auto* button = new QPushButton(Q(caption), this);
    button->setFlat(true);
    button->setIcon(style()->standardIcon(IconOf(caption)));
    buttons_[caption] = button;
    row->addWidget(button);
    // at() throws std::out_of_range for a caption with no command, so a mismatch between the two
    // lists shows at construction. The function is copied because runs ends with the constructor
    // while the button lives on.
    const auto run = runs.at(caption);
    connect(button, &QPushButton::clicked, this, [this, run, button, caption] {
      // The three session buttons leave a shown filter panel alone; the other seven close it
      // first, so their command works on the window after the panel has been applied.
      if (caption != "Retrieve Session" && caption != "New" && caption != "Open") CloseFilterPanel();
      Guarded(caption, run);
      // Reached after a KnException too, as Guarded has already dealt with it.
      button->setFocus();
    });
  }
  row->addStretch(1);

  menu_ = new QMenu("&Output", this);
  AddAction("&Retrieve Session", {}, [] {});
  // Unlike its neighbours this item must not call CloseFilterPanel first: the toggle would then
  // find the panel closed and open it again.
  AddAction("Show/Hide Models...", QKeySequence("Ctrl+F"), [this] { window_.ToggleFilterPanel(); });
  AddAction("Previous Model", QKeySequence("Ctrl+PgUp"), [this] {
    CloseFilterPanel();
    window_.StepModel(false);
  });
  AddAction("Next Model", QKeySequence("Ctrl+PgDown"), [this] {
    CloseFilterPanel();
    window_.StepModel(true);
  });
  menu_->addSeparator();
  KnString aa;
  const knSession& session = *window_.GetHandler().GetSession();
  // The caption names the interval's average change ("Specify AAPC Ranges...").
  QAction* specify = AddAction("&Specify AAPC Ranges...", {}, [this] {
    CloseFilterPanel();
    OnSpecifyAAPCClick();
  });
  // Only the displayed text changes. The action stays filed under "&Specify AAPC Ranges...", the
  // key UpdateAvailableMenuOptions looks up.
  specify->setText(Q("Specify " +
                     std::string(session.GetIntervalAbbrev(aa, knSession::ABBREV_AVERAGE, knSession::INTERVAL_UPPER)) +
                     " Ranges..."));
  AddAction("&Options...", {}, [this] {
    CloseFilterPanel();
    OnOutputOptionsClick();
  });
  // The menu bar is not shown, so its items act through their keys: the
  // three items that had none have Ctrl+L, Ctrl+B and Ctrl+D.
  AddAction("Add Data Point Labels...", QKeySequence("Ctrl+L"), [this] {
    if (hooks_.dataPointLabels) hooks_.dataPointLabels(window_);
  });
  redefine_ = menu_->addMenu("Redefine By-Variable Formats...");
  // The list is read once from the session. Each item captures its by-variable's name by value,
  // because the loop's string is gone when the item is triggered.
  for (int32_t i = 0; i < session.GetNumByVars(); ++i) {
    const std::string byVar = session.GetByVar(static_cast<int16_t>(i)).GetName();
    QAction* item = redefine_->addAction(Q(byVar));
    connect(item, &QAction::triggered, this, [this, byVar] {
      if (hooks_.redefineByVariable) hooks_.redefineByVariable(window_, byVar);
    });
  }
  // Ctrl+B opens the list of by-variables where the window is.
  auto* redefineKey = new QAction("Redefine By-Variable Formats", &window_);
  redefineKey->setShortcut(QKeySequence("Ctrl+B"));
  // The key acts while the focus is in the output window or one of its children, so two open
  // output windows do not compete for it.
  redefineKey->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(redefineKey, &QAction::triggered, this, [this] {
    // Without by-variables, or while the model disables the command, the key does nothing instead
    // of opening an empty or disabled list.
    if (redefine_->isEnabled() && !redefine_->isEmpty())
      redefine_->popup(window_.mapToGlobal(window_.rect().center()));
  });
  window_.addAction(redefineKey);
  actions_["Redefine By-Variable Formats"] = redefineKey;
  QAction* numeric = AddAction("Display Numeric Value", QKeySequence("Ctrl+D"), [] {});
  numeric->setCheckable(true);
  // Set before toggled is connected, so taking over the window's present value does not call back
  // into the window.
  numeric->setChecked(window_.GetDisplayNumericValue());
  // The tree follows the check at once.
  connect(numeric, &QAction::toggled, this, [this](bool on) { window_.SetDisplayNumericValue(on); });
  menu_->addSeparator();
  QMenu* exportMenu = menu_->addMenu("&Export");
  // The submenu's own action is filed, so one setEnabled call on "&Export" governs both items
  // below it.
  actions_["&Export"] = exportMenu->menuAction();
  // The lambda keeps the bare pointer, which is fine for string literals: they live as long as the
  // program. A caption built at run time would have to be captured as a std::string.
  for (const char* caption : {"&Text...", "E&xcel..."}) {
    QAction* item = exportMenu->addAction(caption);
    actions_[caption] = item;
    connect(item, &QAction::triggered, this, [this, caption] {
      CloseFilterPanel();
      Guarded(caption, [this] { OnExportClick(); });
    });
  }
  AddAction("Print...", {}, [this] {
    CloseFilterPanel();
    PrintOutput();
  });
  menu_->addSeparator();
  AddAction("&Properties", {}, [this] {
    CloseFilterPanel();
    OnOutputPropertiesClick();
  });
  // Window-wide keys that are not menu items.
  // Ctrl+C is the window's own Copy (the graph or the shown grid): listed
  // here, not owned a second time (two owners make the key ambiguous).
  actions_["Copy"] = window_.GetCopyAction();
  auto* help = new QAction("Help", &window_);
  help->setShortcut(QKeySequence::HelpContents);
  help->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(help, &QAction::triggered, this, [this] { ShowHelp(); });
  window_.addAction(help);
  actions_["Help"] = help;
  // Must come after the menu is complete: it dereferences the looked-up actions and redefine_
  // without a null test.
  UpdateAvailableMenuOptions();
  connect(&window_, &knOutputWindow::ChecksChanged, this, [this] { UpdateAvailableMenuOptions(); });
}

// Creates the menu item, files it under its caption and returns it for further setup. An item with
// keys is also added to the window, because the menu is not on screen and its shortcut would
// otherwise have no visible widget to act from. Reusing a caption would replace the earlier entry
// in actions_.
QAction* knOutputCommandBar::AddAction(const std::string& caption, const QKeySequence& keys,
                                       std::function<void()> run) {
  QAction* action = menu_->addAction(Q(caption));
  if (!keys.isEmpty()) {
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    window_.addAction(action);
  }
  connect(action, &QAction::triggered, this, [caption, run = std::move(run)] { Guarded(caption, run); });
  actions_[caption] = action;
  return action;
}

// Null for an unknown caption.
QPushButton* knOutputCommandBar::GetButton(const std::string& caption) const {
  const auto it = buttons_.find(caption);
  return it == buttons_.end() ? nullptr : it->second;
}

// Needs the exact caption, with ampersand and dots: "Print..." finds the menu item, while "Print"
// is a button's caption and gives null here.
QAction* knOutputCommandBar::GetAction(const std::string& caption) const {
  const auto it = actions_.find(caption);
  return it == actions_.end() ? nullptr : it->second;
}

// The check mark of the menu item is the bar's record of this setting; there is no separate field.
bool knOutputCommandBar::GetDisplayNumericValue() const { return GetAction("Display Numeric Value")->isChecked(); }


// The callers' dialogs live on their stack, so a replacement set by SetExecDialog must not keep
// the reference after it returns. Its result is read as a QDialog code.
int knOutputCommandBar::ExecDialog(QDialog& dialog) { return exec_ ? exec_(dialog) : dialog.exec(); }

void knOutputCommandBar::CloseFilterPanel() {
  if (window_.IsFilterPanelShown()) window_.ApplyFilterPanel(true);
}

// One flag, exportAndPrint, drives both the export submenu and the print item. PrintOutput reads
// the print item's state back, so this method also decides whether the Print button gets through.
void knOutputCommandBar::UpdateAvailableMenuOptions() {
  const knOutputCommandState state = window_.GetModel().CommandStates();
  GetAction("&Options...")->setEnabled(state.options);
  GetAction("&Export")->setEnabled(state.exportAndPrint);
  GetAction("Print...")->setEnabled(state.exportAndPrint);
  GetAction("&Specify AAPC Ranges...")->setEnabled(state.specifyAAPC);
  redefine_->setEnabled(state.redefineByVars);
}

// A missing saver or a Save that returns false ends the command, so the frame is not asked to
// close on unsaved output. The title hook runs before the close.
void knOutputCommandBar::Save(bool close) {
  if (saver_ == nullptr || !saver_->Save()) return;
  if (hooks_.saved) hooks_.saved();
  if (close && hooks_.closeFrame) hooks_.closeFrame();
}

void knOutputCommandBar::OnOutputOptionsClick() {
  knCalcHandler& handler = window_.GetHandler();
  knSession& session = *handler.GetSession();
  const frmOutput& model = window_.GetModel();
  const std::vector<double> x = model.DisplayOptionsXValues();
  const knDisplayOptionsModel::Inputs inputs =
      model.DisplayOptionsInputs(window_.GetTabs()->currentIndex(), GetDisplayNumericValue());
  knDisplayOptionsDialog dialog(handler.GetGraphDisplayOptions(), handler.GetOutputDisplayOptions(), session, inputs,
                                x, prompter_, 1.0, &window_);
  // The kind of redraw the dialog asks for is ignored: each request refreshes the tabs as a whole
  // while the dialog is still open.
  dialog.SetRedraw([this](knDisplayOptionsModel::Redraw) { window_.RefreshTabs(); });
  if (hooks_.dataPointLabels) dialog.SetDataPointLabels([this] { hooks_.dataPointLabels(window_); });
  ExecDialog(dialog);
  // A changed value already reaches the window through the toggled signal. The direct call after
  // it covers the case where the check mark was right and no signal is sent.
  GetAction("Display Numeric Value")->setChecked(dialog.GetNumericValues());
  window_.SetDisplayNumericValue(dialog.GetNumericValues());
  if (saver_ != nullptr) saver_->MarkChanged();
  window_.RefreshTabs();
  if (knTabOptionsPanel* panel = window_.GetOptionsPanel()) panel->RefreshTabOptionValues();
}

void knOutputCommandBar::OnSpecifyAAPCClick() {
  knCalcHandler& handler = window_.GetHandler();
  knSession& session = *handler.GetSession();
  const frmOutput& model = window_.GetModel();
  knAAPCDefinitionsDialog dialog(session, model.AAPCXValues(), true, model.GetJumpLocation(), prompter_, &window_);
  const int result = ExecDialog(dialog);
  // The AAPC tables are shown after the dialog, whatever its result.
  handler.GetOutputDisplayOptions().SetBool(OutputDisplayOptions::OO_MODEL_SHOW_AAPCS, true);
  // Only an accepted dialog marks the output changed and redraws the tabs. The options panel is
  // reloaded in both cases, because the option above was set in both.
  if (result == QDialog::Accepted) {
    if (saver_ != nullptr) saver_->MarkChanged();
    window_.RefreshTabs();
  }
  if (knTabOptionsPanel* panel = window_.GetOptionsPanel()) panel->RefreshTabOptionValues();
}

void knOutputCommandBar::PrintOutput() {
  // The Print button is not disabled with the menu item, so the item's state is tested here and
  // the user gets a message instead of a dead button.
  if (const auto blocked = knPrintBlockedMessage(!GetAction("Print...")->isEnabled())) {
    prompter_.Message(blocked->text, blocked->title, knButtons::Ok, knIcon::Information);
    return;
  }
  knCalcHandler& handler = window_.GetHandler();
  knPrintOptions options;
  // Set before the dialog opens, so that it already knows whether standard errors exist.
  if (window_.GetModel().HasStandardErrors()) options.SetIsSEPresent(true);
  if (!hooks_.printOptionsDialog || !hooks_.printOptionsDialog(window_, options)) return;
  // Can only be checked after the dialog, since it depends on the cohort selection made there: a
  // choice other than all cohorts is judged with whether the tree has a checked model. A message
  // ends the command before the report opens.
  if (const auto problem =
          knPrintChoiceMessage(options.GetCohortSelection() == knPrintOptions::AllCohorts,
                               window_.GetTree().GetNumberOfTreeChecks() > 0, handler.GetNumCalcData())) {
    prompter_.Message(problem->text, problem->title, knButtons::Ok, knIcon::Warning);
    return;
  }
  if (hooks_.reportWindow) hooks_.reportWindow(window_, options);
}

void knOutputCommandBar::OnExportClick() {
  if (hooks_.exportDialog) hooks_.exportDialog(window_);
}

void knOutputCommandBar::OnOutputPropertiesClick() {
  knOutputPropertiesDialog dialog(&window_.GetHandler(), prompter_, &window_);
  ExecDialog(dialog);
}

// Topics follow the tab order: the first tab, index 0, gives 15 and the sixth, index 5, gives 20.
// Moving a tab therefore changes its help page.
void knOutputCommandBar::ShowHelp() { LoadHelpPage(kFirstTabHelpTopic + window_.GetTabs()->currentIndex()); }
