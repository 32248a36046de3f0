#pragma once
// frmSessionWidget: the Qt side of the session window: three pages (Input
// File, Method And Parameters, Advanced Analysis Tools) whose widgets
// mirror the frmSession form model's control states. A widget change
// writes its state into the model's controls and runs the model's handler;
// then every widget is refreshed from the model. The window is a plain
// QWidget so that a document frame can host it.
// Ownership: borrows the form model, which must outlive the widget; the
// widgets are owned through Qt's parent chain. Interface thread only.

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/frmSession.h"
#include "ui/frmSessionDialogs.h"

class QComboBox;
class QLabel;
class QStackedWidget;
class QTableWidget;
class QPushButton;
class dlgSessionPreferencesDefaults;
class frmSession;
struct frmControl;
struct knShellContext;
struct frmList;

// Whether a character may be typed into a box holding the text.
using frmKeyFilter = std::function<bool(const std::string& text, char c)>;

class frmSessionWidget : public QWidget {
  Q_OBJECT

 public:
  explicit frmSessionWidget(frmSession& form, QWidget* parent = nullptr);
  ~frmSessionWidget() override;
  // The preferences a new input file is opened with (Browse...).
  void SetPreferences(const frmSessionPreferences& prefs) { prefs_ = prefs; }
  QPushButton* BrowseButton() const { return browse_; }

  // How the dialogs are shown (exec() unless a test drives them), the
  // services their help links and notices use, where the standard
  // population files lie, where file dialogs start, and the store of the
  // default session settings.
  void SetDialogRunner(frmDialogRunner run);
  void SetShellContext(const knShellContext& context) { context_ = &context; }
  void SetStandardPopsFolder(std::string folder) { stdPopsFolder_ = std::move(folder); }
  void SetLastFolder(std::string folder) { lastFolder_ = std::move(folder); }
  void SetPreferencesDefaults(std::unique_ptr<dlgSessionPreferencesDefaults> defaults);
  // The session preferences (the frame's Options on the Session page).
  void OpenSessionPreferences();
  // The help link that opens a topic (the first when several do).
  QWidget* HelpLinkOf(int topic) const;
  QPushButton* PageHelpButton() const { return pageHelp_; }

  // Takes the text of a box still being edited into the model (as leaving
  // the box does): the frame's commands run it first, since the ribbon's
  // buttons do not take the focus from the box.
  void CommitEdit();
  // Copies every control state of the model into the widgets.
  void Refresh();
  // Shows a page (0 Input File, 1 Method And Parameters, 2 Advanced
  // Analysis Tools) through the model's page rule.
  void ShowPage(int page);
  int CurrentPage() const;

  QTableWidget* Preview() const { return preview_; }
  QTableWidget* HeaderRow() const { return headerRow_; }
  // The widget bound to a control state (nullptr when none).
  QWidget* WidgetOf(const void* state) const;

 private:
  struct Binding {
    const void* state;
    QWidget* widget;
    std::function<void()> push;  // model -> widget
  };

  QWidget* BuildInputPage();
  QWidget* BuildMethodPage();
  QWidget* BuildAdvancedPage();
  QWidget* Check(frmControl& state, const QString& caption, std::function<void()> handler, bool radio = false);
  // A text box; filter drops the characters it refuses as they are typed,
  // maxLength (when positive) bounds the text.
  QWidget* Box(frmControl& state, std::function<void()> handler = {}, frmKeyFilter filter = nullptr,
               int maxLength = 0);
  QComboBox* List(frmList& state, std::function<void()> handler);
  QLabel* Label(frmControl& state, bool wrap = false);
  QPushButton* Button(frmControl& state, std::function<void()> click);
  QLabel* HelpLink(const QString& caption, int topic);
  bool Run(QDialog& dialog) { return run_(dialog) == QDialog::Accepted; }
  // The caption of a list, shown with it.
  QLabel* ListCaption(frmList& list, const char* fallback);
  void RefreshPreview();
  void OpenGroupCompression(bool individual);

  frmSession& form_;
  std::vector<Binding> bindings_;
  std::vector<std::function<void()>> pendingEdits_;
  std::vector<QPushButton*> tabs_;
  QStackedWidget* pages_ = nullptr;
  QTableWidget* preview_ = nullptr;
  QTableWidget* headerRow_ = nullptr;
  bool refreshing_ = false;
  frmSessionPreferences prefs_;
  QPushButton* browse_ = nullptr;
  QPushButton* pageHelp_ = nullptr;
  frmDialogRunner run_ = frmRunDialogModally;
  const knShellContext* context_;
  std::string stdPopsFolder_;
  std::string lastFolder_;
  std::unique_ptr<dlgSessionPreferencesDefaults> defaults_;
  std::vector<std::pair<int, QLabel*>> helpLinks_;
};
