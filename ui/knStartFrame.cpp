/*
 * Builds and runs one program window: a title row, a ribbon of tabs, and a stack that shows the
 * document, the File panel or the Options page. Tab changes go through SetMenuTabs, which tells
 * the model first and then builds the pages it needs on their first use. Commands go to the
 * document host, which may be null, or to the main controller, which keeps the list of open
 * frames; KnExceptions from the guarded commands end in its error display. After a save, the title
 * label, the window title, the controller's entry and the recent files are brought into line
 * together. Closing asks the host first, and takes the frame off the controller's list only once
 * the close is accepted.
 */
#include "ui/knStartFrame.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QAbstractButton>
#include <QSignalBlocker>
#include <QFileInfo>
#include <QDateTime>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QPalette>
#include <QColor>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "core/KnDebugSink.h"
#include "core/KnException.h"
#include "core/KnFileName.h"
#include "forms/dlgArrangeAll.h"
#include "forms/knDocumentHost.h"
#include "forms/knHelp.h"
#include "forms/knShellContext.h"
#include "forms/knSmallDialogs.h"
#include "forms/knMainController.h"
#include "forms/knOptionsPanelModel.h"
#include "forms/knRegistry.h"
#include "forms/knSampleSessions.h"
#include "forms/knSessionCommands.h"
#include "forms/knShellSettings.h"
#include "platform/knPrompter.h"
#include "ui/frmSessionDialogs.h"
#include "ui/knArrangeAllDialog.h"
#include "ui/knPreferencesDialog.h"
#include "ui/knSmallDialogWidgets.h"

namespace {

// Text is taken as UTF-8, the encoding toStdString gives back, so titles and paths survive the way
// from label to string and back.
QString Q(const std::string& text) { return QString::fromUtf8(text.c_str()); }

// These are indexes into ribbon_, so BuildRibbon must add its pages in this order. They are not
// tab numbers: the File tab has no ribbon page, as its panel covers the ribbon.
enum RibbonPage { kRibbonMain = 0, kRibbonView = 1, kRibbonHelp = 2, kRibbonSamples = 3 };

const char kTeal[] = "#008080";
const char kSlate[] = "#2F4F4F";

// A recent entry's icon by its extension: a page with the kind's mark
// (session "S", output "O", dictionary "D", spreadsheet "X", comma file
// "C"); a blank page for text and other files.
QIcon RecentFileIcon(const std::string& path) {
  struct Kind {
    const char* extension;
    const char* mark;
    const char* colour;
  };
  static const Kind kinds[] = {{"kns", "S", kTeal},    {"kno", "O", "#1E5AA8"},  {"dic", "D", "#7A4FA0"},
                               {"xls", "X", "#217346"}, {"xlsx", "X", "#217346"}, {"csv", "C", "#B8860B"}};
  const KnFileName name(path.c_str());
  const Kind* kind = nullptr;
  for (const Kind& k : kinds)
    if (name.HasExtension(k.extension)) kind = &k;
  QPixmap page(16, 16);
  page.fill(Qt::transparent);
  QPainter painter(&page);
  painter.setPen(QColor("#606060"));
  painter.setBrush(Qt::white);
  // The outline covers x 2 to 13 and y 0 to 15, as drawRect draws one pixel beyond the given width
  // and height. The coloured fill of 10 by 14 from (3, 1) therefore lies just inside it.
  painter.drawRect(2, 0, 11, 15);
  if (kind != nullptr) {
    painter.fillRect(3, 1, 10, 14, QColor(kind->colour));
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(3, 1, 10, 14), Qt::AlignCenter, kind->mark);
  }
  // The painter must let go of the pixmap before the icon takes a copy of it.
  painter.end();
  return QIcon(page);
}

}  // namespace

// The frame owns the host but only refers to main and settings, which must outlive it.
knStartFrame::knStartFrame(const knFrameRequest& request, std::unique_ptr<knDocumentHost> host,
                           knMainController& main, knShellSettings& settings)
    : model_(request.kind, request.index), host_(std::move(host)), main_(main), settings_(settings) {
  // An accepted close deletes the frame, so it must be created with new, and pointers to it must
  // not be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  // The listener changes the title label and the Save button, which are made further down, so it
  // must not be called before they exist.
  if (host_) host_->SetSavedStateListener([this](bool needsSaving) { UpdateTitleSave(needsSaving); });
  setWindowTitle(Q(knMainController::kProgramTitle));
  const bool output = model_.IsOutputKind();
  // An output frame gets 165 pixels more in both widths: 1114 against 949 for the minimum here,
  // and 167 against 2 added to the default width below.
  setMinimumSize(output ? 1114 : 949, 741);
  resize(knMainController::DEFAULT_WIDTH + (output ? 167 : 2), knMainController::DEFAULT_HEIGHT);
  // A location of (0, 0) means that no place was asked for, and the window system chooses one.
  if (request.location.x != 0 || request.location.y != 0) move(request.location.x, request.location.y);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // Title row.
  auto* titleBar = new QWidget(this);
  titleBar->setObjectName("titleBar");
  // A palette, not a style sheet: style sheets make every child's polish slow.
  QPalette titlePalette = titleBar->palette();
  titlePalette.setColor(QPalette::Window, QColor(kTeal));
  titlePalette.setColor(QPalette::WindowText, Qt::white);
  titleBar->setPalette(titlePalette);
  // Without this a child widget does not paint its palette's Window colour, and the row would show
  // the frame's background.
  titleBar->setAutoFillBackground(true);
  auto* titleRow = new QHBoxLayout(titleBar);
  titleRow->setContentsMargins(8, 4, 8, 4);
  titleSave_ = new QToolButton(titleBar);
  titleSave_->setText("Save");
  // Save stays off until the host's listener reports unsaved changes.
  titleSave_->setEnabled(false);
  connect(titleSave_, &QToolButton::clicked, this, [this] {
    // Edits are committed before the save so that a value still being typed can be part of it. The
    // naming step runs only if the model reports that the save took place.
    if (host_) host_->CommitEdits();
    if (model_.TitleBarSave(host_.get())) NameSavedDocument(false);
  });
  auto* titleOpen = new QToolButton(titleBar);
  titleOpen->setText("Open");
  connect(titleOpen, &QToolButton::clicked, this, [this] { OpenFromDialog(main_.GetLastOpenDirectory()); });
  titleLabel_ = new QLabel(titleBar);
  // The regular face: a bold one is another font file to load before the
  // first frame shows.
  QFont title = titleLabel_->font();
  title.setPointSizeF(title.pointSizeF() * 1.1);
  titleLabel_->setFont(title);
  updateLabel_ = new QLabel("Update Available! ", titleBar);
  updateLabel_->setVisible(false);
  auto* titleHelp = new QToolButton(titleBar);
  titleHelp->setText("Help");
  // F1 reaches the frame (keyPressEvent) when the focused control has no
  // help key of its own: a shortcut here would make the output window's F1
  // ambiguous, and Qt runs neither.
  connect(titleHelp, &QToolButton::clicked, this, [this] { ShowFrameHelp(); });
  titleRow->addWidget(titleSave_);
  titleRow->addWidget(titleOpen);
  titleRow->addSpacing(12);
  // The label takes all the spare width, which keeps the update note and Help at the right edge.
  titleRow->addWidget(titleLabel_, 1);
  titleRow->addWidget(updateLabel_);
  titleRow->addWidget(titleHelp);
  layout->addWidget(titleBar);

  layout->addWidget(BuildRibbon());

  body_ = new QStackedWidget(this);
  // Plain text: a rich-text label lays out a whole text document, which
  // the first frame of the program waits for.
  auto* client = new QWidget(body_);
  auto* clientColumn = new QVBoxLayout(client);
  clientColumn->setContentsMargins(24, 24, 24, 24);
  clientColumn->addStretch(1);
  auto* clientText = new QLabel(client);
  clientText->setAlignment(Qt::AlignCenter);
  clientText->setWordWrap(true);
  if (model_.GetKind() == knStartType::StartPage) {
    auto* heading = new QLabel(Q(knMainController::ApplicationTitle()), client);
    heading->setAlignment(Qt::AlignCenter);
    QFont large = heading->font();
    large.setPointSizeF(large.pointSizeF() * 1.5);
    heading->setFont(large);
    clientColumn->addWidget(heading);
    clientText->setText("Start a new session from a dictionary or data file with New, "
                        "or open a session, template or output file with Open.");
  }
  clientColumn->addWidget(clientText);
  clientColumn->addStretch(1);
  body_->addWidget(client);
  // Both pointers name the same widget for now: client_ is what the tabs other than File show, and
  // placeholder_ marks it for removal when a document arrives.
  client_ = client;
  placeholder_ = client;
  // The File panel and the Options page are built when first shown.
  layout->addWidget(body_, 1);

  SetTitleLabel(knStartFrameModel::InitialTitleLabel(request.kind, request.fileName, request.sessionFileName,
                                                     request.index));
  if (request.kind == knStartType::OutputOfRun || request.kind == knStartType::SessionFromOutput)
    SetWindowText("Trendknot - " + std::filesystem::path(request.fileName.empty() ? request.sessionFileName
                                                                                   : request.fileName)
                                       .filename()
                                       .string());
  else if (request.kind != knStartType::StartPage)
    SetWindowText(GetTitleLabel());
  // This must stay last, as it uses the tab row, the ribbon, the body and client_.
  SetMenuTabs(knStartFrameModel::TabMain);
}

knStartFrame::~knStartFrame() = default;

// Every ribbon page's row ends in a stretch, so inserting at count() - 1 puts the commands to the
// right of the present buttons and still left of the stretch. The cast relies on BuildRibbon
// giving each page a QHBoxLayout.
void knStartFrame::SetRibbonCommands(QWidget* commands) {
  QWidget* page = ribbon_->widget(kRibbonMain);
  commands->setParent(page);
  static_cast<QHBoxLayout*>(page->layout())->insertWidget(page->layout()->count() - 1, commands);
  OrderRibbonFocus();
}

void knStartFrame::OrderRibbonFocus() {
  // Tab goes from the tab row through the buttons of the page shown, then
  // into the document: buttons added after the document was built would
  // otherwise come last, behind every control of the document.
  QWidget* previous = tabs_;
  for (int p = 0; p < ribbon_->count(); ++p) {
    QLayout* row = ribbon_->widget(p)->layout();
    for (int i = 0; i < row->count(); ++i) {
      QWidget* item = row->itemAt(i)->widget();
      // The stretch at the end of a row is a layout item without a widget.
      if (item == nullptr) continue;
      // A commands widget set by SetRibbonCommands gives its direct child buttons, while a plain
      // tool button stands for itself. On a start page the chain begins with the tab row, then
      // New, Open and Options.
      QList<QAbstractButton*> buttons = item->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly);
      if (auto* button = qobject_cast<QAbstractButton*>(item)) buttons = {button};
      for (QAbstractButton* button : buttons) {
        QWidget::setTabOrder(previous, button);
        previous = button;
      }
    }
  }
}

// The body becomes the widget's parent and so owns it. The frame's host is not touched, so both
// must belong to the same document.
void knStartFrame::SetClientWidget(QWidget* w) {
  w->setParent(body_);
  // The hosted document takes the place of the text shown until now.
  body_->insertWidget(0, w);
  if (placeholder_ != nullptr) {
    body_->removeWidget(placeholder_);
    placeholder_->deleteLater();
    // Cleared so that a later call does not remove and delete the old text a second time.
    placeholder_ = nullptr;
  }
  client_ = w;
  body_->setCurrentWidget(w);
}

// Adds a button at the right end of the page's row, so the order of the calls is the order from
// left to right. The page must come from BuildRibbon, with a QHBoxLayout that ends in a stretch.
QToolButton* knStartFrame::AddTool(QWidget* page, const QString& text, const std::function<void()>& action) {
  auto* button = new QToolButton(page);
  button->setText(text);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setMinimumSize(72, 44);
  connect(button, &QToolButton::clicked, this, [this, action] {
    // An exception must not pass out of a slot into Qt's event loop. KnException is caught and
    // shown here, so actions given to AddTool need no handler of their own; other exception types
    // are not caught.
    try {
      if (host_) host_->CommitEdits();
      action();
    } catch (KnException& e) {
      main_.ShowError(e, "OnRibbonClick()");
    }
  });
  static_cast<QHBoxLayout*>(page->layout())->insertWidget(page->layout()->count() - 1, button);
  return button;
}

QWidget* knStartFrame::BuildRibbon() {
  auto* box = new QWidget(this);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  tabs_ = new QTabBar(box);
  tabs_->setObjectName("ribbonTabs");
  tabs_->addTab("File");
  tabs_->addTab(Q(knStartFrameModel::MainTabText(model_.GetKind())));
  tabs_->addTab("View");
  tabs_->addTab("Help");
  tabs_->addTab("Sample Sessions");
  tabs_->setExpanding(false);
  // The selected tab's text is bold.
  tabs_->setStyleSheet("QTabBar::tab:selected { font-weight: bold; }");
  // A click on the tab already selected gives tabBarClicked but no currentChanged, so this
  // connection lets such a click show its page again. Both connections come after the addTab calls
  // because the first tab added becomes current, and its signal would arrive before ribbon_
  // exists.
  connect(tabs_, &QTabBar::tabBarClicked, this, [this](int tab) { SetMenuTabs(tab); });
  // The arrow keys on the focused tab row choose a tab as a click does.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int tab) {
    // SetMenuTabs tells the model before it moves the tab row, so the signal caused by its own
    // setCurrentIndex finds both equal and stops here instead of running it again.
    if (tab >= 0 && tab != model_.GetCurrentTab()) SetMenuTabs(tab);
  });
  column->addWidget(tabs_);

  ribbon_ = new QStackedWidget(box);
  ribbon_->setObjectName("ribbonPages");
  auto page = [this] {
    auto* w = new QWidget(ribbon_);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(6, 4, 6, 4);
    // A new page holds just this stretch. SetMenuTabs takes a count of 1 as the sign that the
    // page's buttons are still to be built, so nothing else may be added here.
    row->addStretch(1);
    ribbon_->addWidget(w);
    return w;
  };
  QWidget* mainPage = page();
  const knStartType kind = model_.GetKind();
  if (kind == knStartType::StartPage) {
    QToolButton* newSession = AddTool(mainPage, "New", [this] {
      if (main_.OnNewSessionClickFromStart(CascadeStart())) AfterOpenFromStartPage();
    });
    // The New menu: a new session from a text data file described in the
    // import wizard.
    auto* newMenu = new QMenu(newSession);
    newMenu->addAction("Data File Import Wizard...", this, [this] {
      if (main_.OnImportWizardClickFromStart(CascadeStart())) AfterOpenFromStartPage();
    });
    newSession->setMenu(newMenu);
    // The button keeps its own click, and only the arrow beside it opens the menu.
    newSession->setPopupMode(QToolButton::MenuButtonPopup);
    AddTool(mainPage, "Open", [this] { OpenFromDialog(main_.GetLastOpenDirectory()); });
    AddTool(mainPage, "Options", [this] {
      knRegistry& registry = knGetShellContext().Settings();
      // hardware_concurrency gives 0 when the number is not known, so at least one thread is
      // passed on.
      knPreferencesDialog dialog(registry, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())),
                                 main_.GetPrompter(), knGetShellContext(), this);
      if (dialog.exec() == QDialog::Accepted) main_.SetNumThreads(dialog.Model().GetNumThreads());
    });
  } else if (model_.IsSessionKind()) {
    QToolButton* open = AddTool(mainPage, "Open", [this] { main_.OnOpenFileClick(CascadeStart()); });
    // The Open menu: a text data file described in the import wizard, opened in this window.
    auto* openMenu = new QMenu(open);
    openMenu->addAction("Data File Import Wizard...", this, [this] {
      // A menu action does not pass through AddTool's handler, so it catches its own exceptions.
      // The titles change only when the host reports an import.
      try {
        if (host_ && host_->ImportDataFile()) NameImportedDocument();
      } catch (KnException& e) {
        main_.ShowError(e, "OnRibbonClick()");
      }
    });
    open->setMenu(openMenu);
    open->setPopupMode(QToolButton::MenuButtonPopup);
    AddTool(mainPage, "New", [this] { main_.OnNewSessionClickFromStart(CascadeStart()); });
    AddTool(mainPage, "Options", [this] { SessionPreferences(); });
    AddTool(mainPage, "Save", [this] { OnSave(false); });
    AddTool(mainPage, "Close", [this] { Close(); });
    // A single ampersand would mark a shortcut letter, so two are needed to show one. The window
    // stays open when the save is cancelled or fails.
    AddTool(mainPage, "Save && Close", [this] {
      if (host_ && host_->Save()) Close();
    });
    AddTool(mainPage, "Print", [this] { PrintSession(); });
    // RunStarted is sent only when the host says that a run began; a refused run sends nothing.
    // Silent execution differs just in the flag, and Verify follows the same rule.
    AddTool(mainPage, "Execute", [this] {
      if (host_ && host_->Execute(false)) emit RunStarted();
    });
    AddTool(mainPage, "Execute Silent", [this] {
      if (host_ && host_->Execute(true)) emit RunStarted();
    });
    AddTool(mainPage, "Verify", [this] {
      if (host_ && host_->Verify()) emit RunStarted();
    });
  }
  // An output frame's page holds the output window's commands (SetRibbonCommands).
  // The View, Help and Sample Sessions pages get their buttons when first
  // shown.
  page();
  page();
  page();
  column->addWidget(ribbon_);
  return box;
}

void knStartFrame::BuildSampleSessionsPage() {
  QWidget* samplesPage = ribbon_->widget(kRibbonSamples);
  // Kept as a member because the buttons made below call it long after this method has returned.
  // The callback brings each sample's session file to OpenSampleSession.
  samples_ = std::make_unique<knSampleSessions>(knGetShellContext(),
                                                [this](const std::string& session) { OpenSampleSession(session); });
  const std::string& bundled = knGetShellContext().bundledSampleFolder;
  samples_->SetBundledFolder(bundled.empty()
                                 ? knSampleSessions::BundledFolder(QCoreApplication::applicationDirPath().toStdString())
                                 : bundled);
  for (int32_t t = 0; t < knSampleSessions::kNumSamples; ++t) {
    const SampleType type = static_cast<SampleType>(t);
    // The type is captured by value, so each button keeps its own sample after the loop has moved
    // on.
    AddTool(samplesPage, knSampleSessions::Files(type).button, [this, type] { samples_->LoadSampleClick(type); });
  }
  OrderRibbonFocus();
}

void knStartFrame::OpenSampleSession(const std::string& session) {
  Guard("OnSampleSession(KnString)", [&] {
    // A longer list of open files is the sign that a new frame appeared; only then may a start
    // page close. The Guard is needed because the sample loader calls this method, and not a
    // button directly.
    const size_t before = main_.GetOpenFilesVector().size();
    main_.OpenTrendknotFile(session, CascadeStart());
    if (main_.GetOpenFilesVector().size() > before) AfterOpenFromStartPage();
  });
}

void knStartFrame::BuildViewAndHelpPages() {
  QWidget* viewPage = ribbon_->widget(kRibbonView);
  // One cascade step from this frame, a start page's too.
  AddTool(viewPage, "New Window", [this] { main_.OpenNewWindow(GetLocation()); });
  // Arrange All: the Arrange Windows dialog below the button; OK applies it.
  QToolButton* arrange = AddTool(viewPage, "Arrange All", [] {});
  // The action given to AddTool is empty because the dialog needs the button itself for its
  // position, and the pointer exists only after AddTool returns. Slots run in the order they were
  // connected, so the edits are committed before the dialog opens.
  connect(arrange, &QToolButton::clicked, this, [this, arrange] {
    dlgArrangeAll model;
    knArrangeAllDialog dialog(model, this);
    dialog.adjustSize();
    dialog.move(arrange->mapToGlobal(QPoint(0, arrange->height())));
    if (dialog.exec() != QDialog::Accepted) return;
    // This slot lies outside AddTool's handler, so applying the arrangement needs its own Guard.
    Guard("Arrange()", [&] { dlgArrangeAll::Apply(model.GetResult(), main_, *this); });
  });
  // Switch Windows: every open frame's record title, this one ticked.
  QToolButton* switcher = AddTool(viewPage, "Switch Windows", [] {});
  auto* menu = new QMenu(switcher);
  switcher->setMenu(menu);
  switcher->setPopupMode(QToolButton::InstantPopup);
  // The menu is filled anew each time it opens, so titles are current and closed frames are gone.
  // The frame pointers held by its actions come from that same fresh list.
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    menu->clear();
    for (const auto& r : main_.GetOpenFilesVector()) {
      QAction* action = menu->addAction(Q(r.sTitle));
      action->setCheckable(true);
      action->setChecked(r.theStartForm == this);
      knFrame* frame = r.theStartForm;
      connect(action, &QAction::triggered, this, [frame] { frame->Show(); });
    }
  });
  QWidget* helpPage = ribbon_->widget(kRibbonHelp);
  AddTool(helpPage, "Online Help", [] { LoadHelpPage(knGetShellContext(), 11); });
  AddTool(helpPage, "Website", [] { LoadWebPage(knGetShellContext(), 1); });
  AddTool(helpPage, "FAQ", [] { LoadWebPage(knGetShellContext(), 2); });
  AddTool(helpPage, "Tech Support", [] { LoadWebPage(knGetShellContext(), 6); });
  AddTool(helpPage, "Video Tutorials", [] { LoadWebPage(knGetShellContext(), 8); });
  // The about box with its links to the site's help, home and references.
  AddTool(helpPage, "About", [this] {
    knAboutDialog about(knGetShellContext(), this);
    about.exec();
  });
  OrderRibbonFocus();
}

// Builds the button column and the recent lists, and leaves the lists and the Options button in
// members for later use. The Save, Save As, Print and Options buttons are enabled once, from the
// model's state at this moment.
QWidget* knStartFrame::BuildFilePanel() {
  auto* panel = new QWidget(body_);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(0, 0, 0, 0);
  auto* left = new QWidget(panel);
  left->setObjectName("backstage");
  // The focused button is framed, so that a keyboard user sees it.
  left->setStyleSheet(QString("#backstage { background: %1; } #backstage QPushButton { color: white; "
                              "background: %1; border: 1px solid %1; padding: 7px; text-align: left; } "
                              "#backstage QPushButton:focus { border: 1px dotted white; } "
                              "#backstage QPushButton:pressed { background: %2; } "
                              "#backstage QPushButton:disabled { color: #80C0C0; }")
                          .arg(kTeal, kSlate));
  auto* buttons = new QVBoxLayout(left);
  // Works for the panel as AddTool does for the ribbon: it commits edits, runs the action and
  // shows a KnException.
  auto add = [&](const QString& text, bool enabled, const std::function<void()>& action) -> QPushButton* {
    auto* b = new QPushButton(text, left);
    b->setEnabled(enabled);
    connect(b, &QPushButton::clicked, this, [this, action] {
      try {
        if (host_) host_->CommitEdits();
        action();
      } catch (KnException& e) {
        main_.ShowError(e, "SetupFileMenu()");
      }
    });
    buttons->addWidget(b);
    return b;
  };
  // The model must leave the panel first; only then does GetCurrentTab give the tab to go back to.
  add("\u2190", true, [this] { model_.LeaveFilePanel(); SetMenuTabs(model_.GetCurrentTab()); });
  add("New", true, [this] {
    if (main_.OnNewSessionClickFromStart(CascadeStart())) {
      SetMenuTabs(knStartFrameModel::TabMain);
      if (model_.GetKind() == knStartType::StartPage) Close();
    }
  });
  add("Open", true, [this] { body_->setCurrentWidget(filePanel_); });
  add("Save", model_.IsFileSaveEnabled(), [this] { OnSave(false); });
  add("Save As", model_.IsFileSaveEnabled(), [this] { OnSave(true); });
  // An output's print belongs to the output window's report (not here yet).
  add("Print", model_.IsSessionKind(), [this] { PrintSession(); });
  add("Close", true, [this] { Close(); });
  optionsButton_ = add("Options", model_.IsFileOptionsEnabled(), [this] { ShowOptions(); });
  buttons->addStretch(1);
  row->addWidget(left);

  auto* lists = new QWidget(panel);
  auto* column = new QVBoxLayout(lists);
  column->addWidget(new QLabel("<b>Recent Files</b>", lists));
  recentFiles_ = new QListWidget(lists);
  recentFiles_->setObjectName("recentFiles");
  column->addWidget(recentFiles_, 2);
  column->addWidget(new QLabel("<b>Recent Folders</b>", lists));
  recentFolders_ = new QListWidget(lists);
  column->addWidget(recentFolders_, 1);
  auto* browse = new QPushButton("Browse...", lists);
  column->addWidget(browse, 0, Qt::AlignLeft);
  row->addWidget(lists, 1);

  connect(recentFiles_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    // The path comes from the item's data, since its text is a file name, folder and date made for
    // reading.
    const std::string path = item->data(Qt::UserRole).toString().toStdString();
    main_.OpenTrendknotFile(path, CascadeStart());
    // A start page gives way to the opened file. Any other frame, or a start page whose file did
    // not open, goes back to the tab shown before the panel.
    if (main_.GetFileOpened() && model_.GetKind() == knStartType::StartPage) {
      AfterOpenFromStartPage();
    } else {
      model_.LeaveFilePanel();
      SetMenuTabs(model_.GetCurrentTab());
    }
  });
  connect(recentFolders_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    OpenFromDialog(item->data(Qt::UserRole).toString().toStdString());
  });
  connect(browse, &QPushButton::clicked, this, [this] { OpenFromDialog(main_.GetLastOpenDirectory()); });
  return panel;
}

// Each control writes its change to the options model at once, and the Save button has the model
// store it. The values shown are filled in by ShowOptions, not here.
QWidget* knStartFrame::BuildOptionsPage() {
  options_ = std::make_unique<knOptionsPanelModel>(settings_, main_.GetPrompter(), main_,
                                                   static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  auto* page = new QWidget(body_);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 24);
  column->addWidget(new QLabel("<b>Options</b>", page));
  splash_ = new QCheckBox("Display Splashscreen on startup", page);
  column->addWidget(splash_);
  column->addWidget(new QLabel("Default data directory", page));
  auto* folderRow = new QHBoxLayout();
  dataFolder_ = new QLineEdit(page);
  auto* browse = new QPushButton("&Browse", page);
  folderRow->addWidget(dataFolder_, 1);
  folderRow->addWidget(browse);
  column->addLayout(folderRow);
  auto* threadRow = new QHBoxLayout();
  threadRow->addWidget(new QLabel("Maximum Number of Threads:", page));
  threads_ = new QComboBox(page);
  // The entries keep the model's order, because the index of the chosen row is passed to
  // SetThreadSelection as it is.
  for (const std::string& entry : options_->GetThreadEntries()) threads_->addItem(Q(entry));
  threadRow->addWidget(threads_);
  threadRow->addStretch(1);
  column->addLayout(threadRow);
  fsm_ = new QCheckBox("Use Empirical Quantile Final Selected Model Only by Default ", page);
  column->addWidget(fsm_);
  auto* allWarnings = new QPushButton("&Turn on all Trendknot warning messages", page);
  column->addWidget(allWarnings, 0, Qt::AlignLeft);
  auto* buttons = new QHBoxLayout();
  auto* save = new QPushButton("&Save", page);
  auto* close = new QPushButton("&Close", page);
  buttons->addWidget(save);
  buttons->addWidget(close);
  buttons->addStretch(1);
  column->addLayout(buttons);
  column->addStretch(1);
  connect(splash_, &QCheckBox::toggled, this, [this](bool on) { options_->SetSplashScreen(on); });
  // textEdited comes only from typing, so the setText calls elsewhere do not write back to the
  // model. The check boxes use toggled, which also fires when code sets them, and so need the
  // blockers in ShowOptions.
  connect(dataFolder_, &QLineEdit::textEdited, this,
          [this](const QString& text) { options_->SetDataFolder(text.toStdString()); });
  connect(threads_, &QComboBox::activated, this, [this](int index) { options_->SetThreadSelection(index); });
  connect(fsm_, &QCheckBox::toggled, this, [this](bool on) { options_->SetFSMDefault(on); });
  connect(browse, &QPushButton::clicked, this, [this] {
    const std::string before = options_->GetDataFolder();
    options_->OnBrowseClick();
    // A browse that leaves the folder as it was does not touch the field or its cursor.
    if (options_->GetDataFolder() != before) dataFolder_->setText(Q(options_->GetDataFolder()));
  });
  connect(allWarnings, &QPushButton::clicked, this,
          [this] { Guard("OnOptionsClick()", [this] { options_->TurnOnAllWarnings(); }); });
  connect(save, &QPushButton::clicked, this, [this] {
    Guard("OnFileOptionsSaveClick()", [this] {
      // The field is filled again from the model, which holds the folder as it stands after the
      // save.
      if (options_->Save()) dataFolder_->setText(Q(options_->GetDataFolder()));
    });
  });
  connect(close, &QPushButton::clicked, this, [this] {
    // When the model refuses to close, the page stays. Otherwise the File panel returns, with the
    // focus on the button that led here.
    if (options_->Close()) {
      body_->setCurrentWidget(filePanel_);
      if (optionsButton_ != nullptr) optionsButton_->setFocus();
    }
  });
  return page;
}

void knStartFrame::BuildBackstage() {
  // A filled filePanel_ means that both pages exist, so repeated calls do nothing. The two are
  // built together because the panel's Options button leads to the other page.
  if (filePanel_ != nullptr) return;
  filePanel_ = BuildFilePanel();
  body_->addWidget(filePanel_);
  optionsPage_ = BuildOptionsPage();
  body_->addWidget(optionsPage_);
}

void knStartFrame::ShowOptions() {
  BuildBackstage();
  Guard("OnOptionsClick()", [this] { options_->Load(); });
  // Without the blockers, setChecked would fire toggled and write the values just loaded back into
  // the model. They hold until the method ends.
  const QSignalBlocker a(splash_), b(fsm_), c(threads_);
  splash_->setChecked(options_->GetSplashScreen());
  dataFolder_->setText(Q(options_->GetDataFolder()));
  threads_->setCurrentIndex(options_->GetThreadSelection());
  fsm_->setChecked(options_->GetFSMDefault());
  body_->setCurrentWidget(optionsPage_);
  // The keys go on in the page shown, not in the hidden panel.
  splash_->setFocus();
}

// Runs the action at once, so callers may capture local variables by reference. The function name
// goes along with the error shown; exceptions other than KnException pass through.
void knStartFrame::Guard(const char* function, const std::function<void()>& action) {
  try {
    action();
  } catch (KnException& e) {
    main_.ShowError(e, function);
  }
}

void knStartFrame::SessionPreferences() {
  knSession* session = host_ ? host_->GetSession() : nullptr;
  if (session == nullptr) return;
  const std::unique_ptr<dlgSessionPreferencesDefaults> defaults = frmRegistrySessionDefaults();
  // The command builds the dialog's model and calls back to show it; the callback returns true
  // only for OK. The host hears of a change only if the command reports one, so a cancelled dialog
  // does not mark the session as changed.
  const bool changed = SessionPreferencesClick(*session, main_.GetPrompter(), [&](dlgSessionPreferences& model) {
    dlgSessionPreferencesWidget dialog(model, *defaults, knGetShellContext(), this);
    return dialog.exec() == QDialog::Accepted;
  });
  if (changed) host_->SessionChanged();
}

void knStartFrame::PrintSession() {
  if (knSession* session = host_ ? host_->GetSession() : nullptr)
    knGetSessionPrinter().PrintSession(*session, windowTitle().toStdString());
}

void knStartFrame::UpdateTitleSave(bool unsaved) {
  // The label's present text is the source for the new one, so the mark is added or taken away
  // without a separate copy of the title.
  SetTitleLabel(knStartFrameModel::TitleWithSaveMark(GetTitleLabel(), unsaved));
  SetTitleBarSaveEnabled(unsaved);
}

void knStartFrame::RetrieveSession() {
  knSession* session = host_ ? host_->GetSession() : nullptr;
  if (session == nullptr) return;
  // GetOrigKNOFilename: the name offered for the session retrieved.
  main_.RetrieveSession(*session, "Trendknot - Session-" + std::to_string(model_.GetIndex() + 1), GetLocation());
}

knPoint knStartFrame::CascadeStart() const {
  // A start page's new frames open at its own place, other frames' one step
  // down and right.
  knPoint p = GetLocation();
  if (model_.GetKind() == knStartType::StartPage) {
    // Opening a frame moves it one step from the point given. Taking that step off here cancels it
    // out for a start page.
    p.x -= knMainController::LEFT_OFFSET;
    p.y -= knMainController::TOP_OFFSET;
  }
  return p;
}

void knStartFrame::AfterOpenFromStartPage() {
  // The start page is itself on the list, so a size of 1 means that nothing else is open, and
  // closing would leave the program without a window.
  if (model_.GetKind() == knStartType::StartPage && main_.GetOpenFilesVector().size() > 1) Close();
}

void knStartFrame::OpenFromDialog(const std::string& folder) {
  knFileQuestion question;
  question.caption = "Open";
  question.folder = folder;
  question.filter =
      "Trendknot Files (*.kns *.kno *.knt);;Trendknot Session Files (*.kns);;Trendknot Output Files (*.kno);;"
      "Trendknot Template Files (*.knt)";
  const auto files = main_.GetPrompter().OpenFiles(question);
  // No value means that the question was cancelled.
  if (!files) return;
  knPoint p = CascadeStart();
  bool any = false;
  for (const std::string& file : *files) {
    main_.OpenTrendknotFile(file, p);
    // GetFileOpened tells of the latest file only, so it is read after each one. One success among
    // several is enough to let the start page close.
    any = any || main_.GetFileOpened();
    // Each file's frame starts one step further: the third goes two steps from the first. A file
    // that fails to open uses up its step as well.
    p.x += knMainController::LEFT_OFFSET;
    p.y += knMainController::TOP_OFFSET;
  }
  if (any && model_.GetKind() == knStartType::StartPage) AfterOpenFromStartPage();
}

void knStartFrame::OnSave(bool saveAs) {
  if (!host_) return;
  // A save that is cancelled or fails leaves the titles, the recent files and the tab as they
  // were.
  if (!(saveAs ? host_->SaveAs() : host_->Save())) return;
  HostSaved(saveAs);
}

void knStartFrame::HostSaved(bool saveAs) {
  if (!host_) return;
  NameSavedDocument(saveAs);
  // Only a save made from the File panel changes the tab; after one from the ribbon or the title
  // row the user stays in place.
  if (model_.GetCurrentTab() == knStartFrameModel::TabFile) {
    model_.LeaveFilePanel();
    SetMenuTabs(model_.GetCurrentTab());
  }
}

// Needs a host, which the callers see to. It runs after the save, when the host's title already
// names the saved file.
void knStartFrame::NameSavedDocument(bool saveAs) {
  const std::string prefix = model_.IsSessionKind() ? knMainController::kSessionTitle : knMainController::kOutputTitle;
  const std::string title = prefix + host_->GetTitle();
  // A first save names the file: it joins the recent files as a Save As does.
  const bool renamed = main_.GetOpenFileTitle(model_.GetIndex()) != title;
  // The old title must be compared before this line replaces it, or renamed would always be false.
  main_.SetOpenFileTitle(model_.GetIndex(), title);
  SetTitleLabel(title);
  // The window's title names the saved file as the label does.
  SetWindowText(title);
  // Saving again under the same name skips the recent list, so it is not written out at every
  // save.
  if (saveAs || renamed) {
    main_.UpdateMRUList(host_->GetTitle());
    main_.SaveMRUList();
  }
  model_.SetTitleBarSaveEnabled(false);
  titleSave_->setEnabled(false);
}

// Unlike a save, an import leaves the recent files alone, and the label keeps a save mark if the
// host still needs saving. The window title goes without the mark.
void knStartFrame::NameImportedDocument() {
  // The window's input is now the file the wizard described.
  const std::string title = knMainController::kSessionTitle + host_->GetTitle();
  main_.SetOpenFileTitle(model_.GetIndex(), title);
  SetWindowText(title);
  SetTitleLabel(knStartFrameModel::TitleWithSaveMark(title, host_->NeedsToSave()));
}

void knStartFrame::SetMenuTabs(int tab) {
  // The model must know the tab before the tab row moves, because the row's change signal compares
  // the two.
  model_.SelectTab(tab);
  tabs_->setCurrentIndex(tab);
  if (tab == knStartFrameModel::TabFile) {
    BuildBackstage();
    // Done each time the tab is opened, so files used since the last time appear.
    RefreshFileMenuRecents();
    // The backstage panel covers the ribbon page and the document.
    ribbon_->setVisible(false);
    body_->setCurrentWidget(filePanel_);
    return;
  }
  ribbon_->setVisible(true);
  if (client_ != nullptr) body_->setCurrentWidget(client_);
  // One layout item means that only the stretch is there. Looking at the View page is enough for
  // both tabs, since one call fills the View and Help pages together.
  if ((tab == knStartFrameModel::TabView || tab == knStartFrameModel::TabHelp) &&
      ribbon_->widget(kRibbonView)->layout()->count() == 1)
    BuildViewAndHelpPages();
  if (tab == knStartFrameModel::TabSampleSessions && ribbon_->widget(kRibbonSamples)->layout()->count() == 1)
    BuildSampleSessionsPage();
  // Tabs without a page of their own fall to the main page. File does not get this far, as it
  // returned above.
  ribbon_->setCurrentIndex(tab == knStartFrameModel::TabView             ? kRibbonView
                           : tab == knStartFrameModel::TabHelp           ? kRibbonHelp
                           : tab == knStartFrameModel::TabSampleSessions ? kRibbonSamples
                                                                          : kRibbonMain);
}

std::string knStartFrame::GetTitleLabel() const { return titleLabel_->text().toStdString(); }
void knStartFrame::SetTitleLabel(const std::string& text) { titleLabel_->setText(Q(text)); }
void knStartFrame::SetWindowText(const std::string& text) { setWindowTitle(Q(text)); }

void knStartFrame::SetTitleBarSaveEnabled(bool enabled) {
  model_.SetTitleBarSaveEnabled(enabled);
  titleSave_->setEnabled(enabled);
}

// For a window, x and y include its border while width and height do not. move and resize count
// the same way, so SetBounds with these two values puts the frame back where it was.
knPoint knStartFrame::GetLocation() const { return knPoint{x(), y()}; }
knSize knStartFrame::GetSize() const { return knSize{width(), height()}; }

void knStartFrame::SetBounds(knPoint location, knSize size) {
  move(location.x, location.y);
  resize(size.width, size.height);
}

void knStartFrame::Show() {
  // Only the minimized bit is cleared, so a maximized window comes back maximized.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
  if (KnDebugSinkEnabled()) KnDebugSinkWrite("Frame shown: " + windowTitle().toStdString() + "\n");
}

void knStartFrame::Minimize() { showMinimized(); }
void knStartFrame::Restore() { showNormal(); }
// Passes through closeEvent, which may refuse. Deletion after an accepted close waits for the
// event loop, so a button's handler that calls this can still finish.
void knStartFrame::Close() { close(); }
void knStartFrame::ShowUpdateAvailable() { updateLabel_->setVisible(true); }

void knStartFrame::RefreshFileMenuRecents() {
  // Runs before the check below, so the controller's list is checked even if this frame has no
  // File panel yet.
  main_.ValidateMRUFiles();
  if (recentFiles_ == nullptr) return;  // the File panel was never shown
  recentFiles_->clear();
  recentFolders_->clear();
  QStringList folders;
  for (const std::string& path : main_.GetMRUFiles()) {
    const QFileInfo info(Q(path));
    auto* item = new QListWidgetItem(info.fileName() + "\n    " + info.absolutePath() + "    " +
                                     info.lastModified().toString(Qt::TextDate));
    item->setData(Qt::UserRole, Q(path));
    item->setIcon(RecentFileIcon(path));
    recentFiles_->addItem(item);
    // Folders keep the order of their first file and appear once, up to 10. Three files from two
    // folders give two entries.
    if (!folders.contains(info.absolutePath()) && folders.size() < 10) folders << info.absolutePath();
  }
  for (const QString& folder : folders) {
    const QFileInfo info(folder);
    auto* item = new QListWidgetItem(info.fileName() + "\n    " + folder + "    " +
                                     info.lastModified().toString(Qt::TextDate));
    item->setData(Qt::UserRole, folder);
    recentFolders_->addItem(item);
  }
}

void knStartFrame::ShowFrameHelp() {
  // The Options page has its own help page; everything else opens the one that Online Help opens.
  // The null test covers a frame whose Options page is not built yet.
  LoadHelpPage(knGetShellContext(), optionsPage_ != nullptr && body_->currentWidget() == optionsPage_ ? 26 : 11);
}

void knStartFrame::keyPressEvent(QKeyEvent* event) {
  // F1 with Shift, Ctrl or Alt is left to the base class.
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    ShowFrameHelp();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void knStartFrame::closeEvent(QCloseEvent* event) {
  // A further close event after an accepted one must not ask again or take the index off the list
  // twice.
  if (closing_) {
    event->accept();
    return;
  }
  // Commits first, so that a value still being typed counts when the host is asked whether it
  // needs saving.
  if (host_) host_->CommitEdits();
  const bool unsaved = host_ && host_->NeedsToSave();
  // The host may refuse, for example when its question is cancelled; the frame then stays open and
  // on the list.
  if (host_ && !host_->CloseAttempt()) {
    event->ignore();
    return;
  }
  // A save the close question asked for names the file as Save does.
  if (unsaved && !host_->NeedsToSave()) HostSaved(false);
  // Set before the controller is told, so a close that comes back from there takes the short way
  // out.
  closing_ = true;
  event->accept();
  main_.RemoveOpenFileIndex(model_.GetIndex());
}
