#pragma once
// knStartFrame: a document frame (frmStart) on Qt: a title row (the title
// label and the Save, Open and Help buttons), the ribbon tabs (File, then
// Start, Session or Output by the frame's kind, View, Help) over their tool
// button pages, the client area with the hosted document, and the
// backstage File panel and its Options page as overlay pages. The window
// keeps its native decorations. Rules come from knStartFrameModel and the
// main controller; the widgets only bind to them.
//
// Ownership: owns its host; deletes itself after it closed (the controller's
// record is removed first). Borrows the controller, which outlives it.
// Thread safety: user-interface thread.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "forms/knFrame.h"
#include "forms/knStartFrameModel.h"

class QLabel;
class QListWidget;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class knDocumentHost;
class knMainController;
class knOptionsPanelModel;
class knSampleSessions;
class knShellSettings;

class knStartFrame : public QWidget, public knFrame {
  Q_OBJECT

 public:
  knStartFrame(const knFrameRequest& request, std::unique_ptr<knDocumentHost> host, knMainController& main,
               knShellSettings& settings);
  ~knStartFrame() override;

  knStartType GetStartType() const override { return model_.GetKind(); }
  knDocumentHost* GetHost() override { return host_.get(); }
  int GetOpenFileIndex() const override { return model_.GetIndex(); }
  std::string GetTitleLabel() const override;
  void SetTitleLabel(const std::string& text) override;
  void SetWindowText(const std::string& text) override;
  void SetTitleBarSaveEnabled(bool enabled) override;
  knPoint GetLocation() const override;
  knSize GetSize() const override;
  void SetBounds(knPoint location, knSize size) override;
  void Show() override;
  void Minimize() override;
  void Restore() override;
  void Close() override;
  void ShowUpdateAvailable() override;
  void RefreshFileMenuRecents() override;

  // Shows w (the hosted window) in the client area.
  void SetClientWidget(QWidget* w);
  // The buttons of an output frame's ribbon page (the output window's
  // commands), placed in that page's row.
  void SetRibbonCommands(QWidget* commands);
  // After the host saved: the titles, the recent list (saveAs) and the
  // title-bar Save follow.
  void HostSaved(bool saveAs);
  // Retrieve Session of an output frame: the output's session in a new
  // session frame.
  void RetrieveSession();

  // The tab shown (SetMenuTabs).
  void SetMenuTabs(int tab);
  // The "*" of the title label and the title-bar Save after a change
  // (true) or a save (false) of the hosted document.
  void UpdateTitleSave(bool unsaved);
  const knStartFrameModel& GetModel() const { return model_; }

 signals:
  // A run was started from this frame (the application polls for its end).
  void RunStarted();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // F1: the frame's help (topic 26 over the Options page, else 11).
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* BuildRibbon();
  void BuildViewAndHelpPages();
  // The Sample Sessions page: a button per sample; a sample opens in a new
  // session frame (a start page then closes).
  void BuildSampleSessionsPage();
  void OpenSampleSession(const std::string& session);
  // The File panel and its Options page, built when first shown.
  void BuildBackstage();
  QWidget* BuildFilePanel();
  QWidget* BuildOptionsPage();
  QToolButton* AddTool(QWidget* page, const QString& text, const std::function<void()>& action);
  // Tab order: the tab row, the ribbon pages' buttons, then the document.
  void OrderRibbonFocus();
  knPoint CascadeStart() const;
  void OpenFromDialog(const std::string& folder);
  void AfterOpenFromStartPage();
  void OnSave(bool saveAs);
  // The record, the title label and the window's title take the saved
  // file's name; a new name joins the recent files; the title-bar Save
  // greys out.
  void NameSavedDocument(bool saveAs);
  // After the import wizard: the title names the file the window now reads.
  void NameImportedDocument();
  // The Session page's Options (the session preferences) and Print (the
  // session parameters, through the session printer).
  void SessionPreferences();
  void PrintSession();
  void ShowOptions();
  void ShowFrameHelp();
  void Guard(const char* function, const std::function<void()>& action);

  knStartFrameModel model_;
  std::unique_ptr<knDocumentHost> host_;
  knMainController& main_;
  knShellSettings& settings_;
  bool closing_ = false;

  QLabel* titleLabel_ = nullptr;
  QLabel* updateLabel_ = nullptr;
  QToolButton* titleSave_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QStackedWidget* ribbon_ = nullptr;  // pages by kind: start, session, output, view, help
  QStackedWidget* body_ = nullptr;    // client area, File panel, Options page
  QPointer<QWidget> client_;          // the hosted document, or the text shown without one
  QWidget* placeholder_ = nullptr;    // that text, until a document takes its place
  QWidget* filePanel_ = nullptr;
  QWidget* optionsPage_ = nullptr;
  QWidget* optionsButton_ = nullptr;  // the File panel's Options
  QListWidget* recentFiles_ = nullptr;
  QListWidget* recentFolders_ = nullptr;
  std::unique_ptr<knOptionsPanelModel> options_;
  std::unique_ptr<knSampleSessions> samples_;  // the Sample Sessions page, once shown
  QCheckBox* splash_ = nullptr;
  QCheckBox* fsm_ = nullptr;
  QComboBox* threads_ = nullptr;
  QLineEdit* dataFolder_ = nullptr;
};
