/*
 * Builds the three pages of the session window as Qt widgets over the form's controls and keeps
 * the two in step. Helpers such as Check, Box and List make a widget, connect its signal to a
 * handler that writes the model and then calls Refresh, and record a binding whose push copies the
 * model's state back into the widget. Refresh runs the pushes with refreshing_ set, and the edit
 * handlers return at once while it is set, so a push does not come back as a user's edit. The form
 * decides what is checked, enabled and visible; the widgets only show it. Dialogs are opened
 * through callbacks handed to the form, which passes each one its model and takes back whether it
 * was accepted.
 */
#include "ui/frmSessionWidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QFont>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <QCoreApplication>

#include <algorithm>

#include "forms/dlgAddByVariable.h"
#include "forms/dlgGroupCompression.h"
#include "forms/dlgSelectCohorts.h"
#include "forms/dlgSessionPreferences.h"
#include "forms/dlgStandardPops.h"
#include "forms/dlgVariableDefine.h"
#include "forms/dlgVarianceCovarianceMatrix.h"
#include "forms/frmFormatEditor.h"
#include "forms/frmSession.h"
#include "forms/knHelp.h"
#include "forms/knNotices.h"
#include "forms/knShellContext.h"
#include "platform/knDownloader.h"
#include "session/knSession.h"
#include "ui/frmReadDataDialog.h"
#include "ui/frmSpreadsheetImportDialog.h"
#include "ui/frmTextImportDialog.h"
#include "ui/knGroupCompressionDialog.h"

namespace {

// The model keeps UTF-8 in std::string and Qt keeps UTF-16, so text crosses through Q and S. Q
// goes through c_str() and therefore ends at the first NUL byte, while S keeps the full length.
QString Q(const std::string& text) { return QString::fromUtf8(text.c_str()); }
std::string S(const QString& text) { return text.toUtf8().toStdString(); }

// Help topics of the session window's links.
constexpr int kHelpCILearnMore = 1;
// Opened by the page help button, as kHelpInputPage is, and not by a link inside a page.
constexpr int kHelpMethodPage = 2;
constexpr int kHelpDataType = 4;
constexpr int kHelpErrorModel = 10;
constexpr int kHelpInputPage = 13;
constexpr int kHelpMaxKnots = 25;
constexpr int kHelpJumpModel = 30;
constexpr int kHelpPairwise = 32;
constexpr int kHelpHudsonDisabled = 37;
constexpr int kHelpPermutation = 39;
constexpr int kHelpEmpiricalQuantile = 40;
constexpr int kHelpWhichMethod = 45;
constexpr int kHelpMadwd = 49;
constexpr int kHelpMatrix = 56;
constexpr int kHelpShift = 59;

// Drops the typed characters the box's filter refuses (control keys,
// deleting and moving pass).
class KeyFilter : public QObject {
 public:
  // The filter is made a child of the box, so Qt deletes the two together and box_ stays valid for
  // as long as the filter can be called.
  KeyFilter(frmKeyFilter accepts, QLineEdit* box) : QObject(box), accepts_(std::move(accepts)), box_(box) {}

 protected:
  // Returning true swallows the key press before the line edit sees it, and returning false lets
  // it through. Events other than key presses take the base class's route.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Keys such as the arrows carry no text, and Ctrl combinations are commands such as copy or
    // select all, so both go on to the box without asking accepts_.
    if (text.isEmpty() || key->modifiers().testFlag(Qt::ControlModifier)) return false;
    for (const QChar ch : text) {
      // Backspace, Delete and Enter do carry text, but it is a control character and not
      // printable. Without this skip the filter would be asked about them and could block editing.
      if (!ch.isPrint()) continue;
      // Characters outside ASCII are handed on as 0x7f and not cut down to their low byte. Cutting
      // would confuse them with ASCII: U+0131 has the low byte 0x31, which is the digit 1, and
      // would pass a digits filter.
      const char c = ch.unicode() < 128 ? static_cast<char>(ch.unicode()) : '\x7f';
      // The text the character would join, without a selection it replaces.
      QString rest = box_->text();
      // A filter that looks at the existing text must not count what is about to be replaced. With
      // "12.5" in the box and ".5" selected, rest becomes "12", so a newly typed point is judged
      // against text that has none.
      if (box_->hasSelectedText()) rest.remove(box_->selectionStart(), box_->selectedText().size());
      // One refused character drops the whole key event, including other characters that arrived
      // with it.
      if (!accepts_(S(rest), c)) return true;
    }
    return false;
  }

 private:
  frmKeyFilter accepts_;
  QLineEdit* box_;
};

// This rule and the next judge the character alone, so their lambdas drop the text argument. The
// correlation and ratio rules take the text already in the box as well.
const frmKeyFilter kDigits = [](const std::string&, char c) { return frmSession::AcceptsDigitKey(c); };
const frmKeyFilter kSignedNumber = [](const std::string&, char c) { return frmSession::AcceptsSignedNumberKey(c); };
const frmKeyFilter kCorrelation = frmSession::AcceptsCorrelationKey;
const frmKeyFilter kRatio = frmSession::AcceptsRatioKey;

// setLayout hands the layout to the group and makes the widgets in it children of the group. That
// is why the page builders can create widgets without naming a parent.
QGroupBox* Group(const QString& title, QLayout* layout) {
  auto* group = new QGroupBox(title);
  group->setLayout(layout);
  return group;
}

}  // namespace

// The form has to outlive this widget: bindings and handlers keep references into
// form_.Controls(), and the destructor still writes to form_.
frmSessionWidget::frmSessionWidget(frmSession& form, QWidget* parent)
    : QWidget(parent),
      form_(form),
      context_(&knGetShellContext()),
      stdPopsFolder_(dlgStandardPops::DefaultFolder(S(QCoreApplication::applicationDirPath()))),
      defaults_(frmRegistrySessionDefaults()) {
  // Runs before the pages are built, so run_ and the form's window callbacks are in place by the
  // time a control can be used.
  SetDialogRunner(frmRunDialogModally);
  auto* layout = new QVBoxLayout(this);
  auto* tabRow = new QHBoxLayout;
  const char* captions[] = {"Input File", "Method And Parameters", "Advanced Analysis Tools"};
  // The index i ties three orders together: the captions here, the pages added to pages_ below,
  // and the page number kept by the form. Moving a page means moving it in all three.
  for (int i = 0; i < 3; ++i) {
    auto* tab = new QPushButton(captions[i]);
    tab->setCheckable(true);
    // A click on a checkable button toggles it by itself, so clicking the tab of the current page
    // would leave it unpressed. ShowPage ends in Refresh, which sets the pressed state of the tabs
    // again from the form's page.
    connect(tab, &QPushButton::clicked, this, [this, i] { ShowPage(i); });
    tabRow->addWidget(tab);
    tabs_.push_back(tab);
  }
  tabRow->addStretch();
  // The page help: Input File 13, Method And Parameters 2.
  pageHelp_ = new QPushButton("Help");
  // The second topic stands for page 1 alone, because Refresh disables the button on page 2.
  connect(pageHelp_, &QPushButton::clicked, this,
          [this] { LoadHelpPage(*context_, CurrentPage() == 0 ? kHelpInputPage : kHelpMethodPage); });
  tabRow->addWidget(pageHelp_);
  layout->addLayout(tabRow);
  pages_ = new QStackedWidget;
  // A braced list is evaluated from left to right, so the bindings are recorded page by page in
  // this order, and Refresh later pushes them in the same order.
  for (QWidget* page : {BuildInputPage(), BuildMethodPage(), BuildAdvancedPage()}) {
    auto* scroll = new QScrollArea;
    scroll->setWidget(page);
    // Lets the page grow with the window, so that scroll bars appear when the window is smaller
    // than the page needs and not before.
    scroll->setWidgetResizable(true);
    pages_->addWidget(scroll);
  }
  layout->addWidget(pages_, 1);
  auto* footnote = new QLabel;
  // The footnote is a plain string and not a frmControl, so Label cannot serve it and it gets a
  // binding of its own, with the string's address as its key.
  bindings_.push_back({&form_.Controls().footnote, footnote, [this, footnote] {
                         footnote->setText(Q(form_.Controls().footnote));
                       }});
  layout->addWidget(footnote);
  // Many widgets are still blank or carry placeholder captions at this point. The first push fills
  // them from the form and selects its current page.
  Refresh();
}

// The form can live on after this widget, and a callback that still refers to the widget would
// then be called on a destroyed object. Setting them to null takes the widget out of the form.
frmSessionWidget::~frmSessionWidget() {
  form_.showSessionError = nullptr;
  form_.askLoadNewInputFile = nullptr;
  form_.runSpreadsheetImport = nullptr;
  form_.runReadData = nullptr;
  form_.runClusterCompression = nullptr;
  form_.showCompressionError = nullptr;
}

// Can be called again to replace the runner. run_ must be assigned first, because the windows
// installed below are handed it, and they are installed anew so that they do not go on using the
// earlier one.
void frmSessionWidget::SetDialogRunner(frmDialogRunner run) {
  run_ = std::move(run);
  frmInstallSessionErrorDialogs(form_, this, run_);
  frmInstallSpreadsheetImportWindow(form_, this, run_);
  frmInstallReadDataWindow(form_, this, run_);
  frmInstallTextImportWizard(form_, this, run_);
  // Errors from the compression window go to the shell context's display, the same way
  // OpenGroupCompression shows those of its own dialog.
  frmInstallClusterCompressionWindow(form_, this, run_, [this](const KnException& e) {
    DisplayBasisException(*context_, e, std::string(), 0, std::string());
  });
}

// Hands over text that is still being typed. A box normally commits on Enter or when it loses
// focus, and a command started by a shortcut causes neither, so this has to run before such a
// command reads the model.
void frmSessionWidget::CommitEdit() {
  for (const std::function<void()>& commit : pendingEdits_) commit();
}

// The pointer must not be null, since OpenSessionPreferences dereferences defaults_ without a
// test.
void frmSessionWidget::SetPreferencesDefaults(std::unique_ptr<dlgSessionPreferencesDefaults> defaults) {
  defaults_ = std::move(defaults);
}

// Gives the first link made for the topic, or null if there is none. The page help button is not
// in the list, so its topics 13 and 2 are not found here.
QWidget* frmSessionWidget::HelpLinkOf(int topic) const {
  for (const auto& [t, link] : helpLinks_) {
    if (t == topic) return link;
  }
  return nullptr;
}

QLabel* frmSessionWidget::HelpLink(const QString& caption, int topic) {
  // The label shows rich text, so the caption is escaped to keep characters such as & and < from
  // being read as markup. The href is only there to make the text a link: the handler ignores it
  // and uses the captured topic.
  auto* link = new QLabel("<a href=\"help\">" + caption.toHtmlEscaped() + "</a>");
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(link, &QLabel::linkActivated, this, [this, topic] { LoadHelpPage(*context_, topic); });
  helpLinks_.emplace_back(topic, link);
  return link;
}

// click must hold a function. Unlike the handlers of Check, Box and List it is called without a
// test, and calling an empty std::function throws. Refresh follows because a command may change
// controls anywhere in the window.
QPushButton* frmSessionWidget::Button(frmControl& state, std::function<void()> click) {
  auto* button = new QPushButton(Q(state.text));
  connect(button, &QPushButton::clicked, this, [this, click] {
    click();
    Refresh();
  });
  // The first member is only the key by which WidgetOf finds the widget. The push holds its own
  // reference to the state, which therefore has to live as long as the widget.
  bindings_.push_back({&state, button, [&state, button] {
                         button->setText(Q(state.text));
                         button->setEnabled(state.enabled);
                         button->setVisible(state.visible);
                       }});
  return button;
}

// The form supplies the model and the lambda supplies the dialog. The dialog lives on the lambda's
// stack, so the runner must not return before it is closed; the other dialog callbacks here depend
// on the same rule.
void frmSessionWidget::OpenSessionPreferences() {
  form_.EditSessionPreferences([this](dlgSessionPreferences& model) {
    dlgSessionPreferencesWidget dialog(model, *defaults_, *context_, this);
    return Run(dialog);
  });
  Refresh();
}

// States are told apart by address alone and the first match wins. The result is null for a state
// that has no binding.
QWidget* frmSessionWidget::WidgetOf(const void* state) const {
  for (const Binding& b : bindings_) {
    if (b.state == state) return b.widget;
  }
  return nullptr;
}

int frmSessionWidget::CurrentPage() const { return pages_->currentIndex(); }

// Does not turn the page itself. It asks the form, and Refresh then shows whatever page the form
// has settled on, so the form keeps the last word.
void frmSessionWidget::ShowPage(int page) {
  form_.SetSessionTabs(page);
  Refresh();
}

// Makes a check box or a radio button for one state. The new value is stored before the handler
// runs, so the handler already finds it in the model. For a radio, the handler or the form method
// it calls has to clear the others of its row, since nothing here knows which they are.
QWidget* frmSessionWidget::Check(frmControl& state, const QString& caption, std::function<void()> handler,
                                 bool radio) {
  QAbstractButton* button = radio ? static_cast<QAbstractButton*>(new QRadioButton(caption))
                                  : static_cast<QAbstractButton*>(new QCheckBox(caption));
  if (radio) button->setAutoExclusive(false);  // the model decides which radio is on
  // The clicked signal comes from the user and not from setChecked, so a push does not raise it.
  // The refreshing_ test keeps the rule the same as for the other widgets.
  connect(button, &QAbstractButton::clicked, this, [this, &state, button, handler, radio](bool checked) {
    if (refreshing_) return;
    // Without auto-exclusion a click on a radio that is already on toggles it off, and checked
    // arrives as false. Storing true keeps it on, so a radio goes off only when the model clears
    // it, and Refresh then restores the button.
    state.checked = radio ? true : checked;
    if (handler) handler();
    Refresh();
    (void)button;
  });
  bindings_.push_back({&state, button, [&state, button] {
                         button->setChecked(state.checked);
                         button->setEnabled(state.enabled);
                         button->setVisible(state.visible);
                       }});
  return button;
}

// A maxLength of 0 means no limit of its own, and a null filter lets every key through. The widget
// returned is the QLineEdit made here, which is what lets callers cast it back.
QWidget* frmSessionWidget::Box(frmControl& state, std::function<void()> handler, frmKeyFilter filter,
                               int maxLength) {
  auto* box = new QLineEdit;
  if (maxLength > 0) box->setMaxLength(maxLength);
  if (filter != nullptr) box->installEventFilter(new KeyFilter(std::move(filter), box));
  // One lambda serves both the editingFinished signal and CommitEdit, so text handed over early is
  // treated exactly like text finished by the user.
  auto commit = [this, &state, box, handler] {
    if (refreshing_) return;
    const std::string text = S(box->text());
    // Has to be worked out before state.text is overwritten. Enter commits, and leaving the box
    // afterwards commits again: the second time the text is equal, so the handler runs once more
    // but the session is not marked as changed.
    const bool changed = text != state.text;
    state.text = text;
    if (handler) handler();
    if (changed) form_.SomethingChanged();
    // setText would clear the modified flag, but the push skips it when the text is already equal.
    // The flag is therefore cleared by hand, or the box would still count as being edited.
    box->setModified(false);
    Refresh();
  };
  connect(box, &QLineEdit::editingFinished, this, commit);
  // A box still being edited when a command of the frame runs.
  pendingEdits_.push_back([&state, box, commit] {
    // The modified flag tells typing apart from text set by a push, which clears it. The
    // comparison leaves out a box whose text was typed back to its old value, so its handler is
    // not run for nothing.
    if (box->isModified() && S(box->text()) != state.text) commit();
  });
  bindings_.push_back({&state, box, [&state, box] {
                         // setText moves the cursor to the end and drops the selection and the
                         // undo history, so it is called only when the text really differs.
                         if (box->text() != Q(state.text)) box->setText(Q(state.text));
                         box->setEnabled(state.enabled);
                         box->setVisible(state.visible);
                       }});
  return box;
}

// currentIndexChanged also fires when the program changes the combo, unlike a button's clicked.
// The refreshing_ test is essential here: without it, refilling the entries during a push would
// overwrite state.selected.
QComboBox* frmSessionWidget::List(frmList& state, std::function<void()> handler) {
  auto* combo = new QComboBox;
  connect(combo, &QComboBox::currentIndexChanged, this, [this, &state, handler](int index) {
    if (refreshing_) return;
    state.selected = index;
    if (handler) handler();
    Refresh();
  });
  bindings_.push_back({&state, combo, [&state, combo] {
                         QStringList entries;
                         for (const std::string& e : state.entries) entries << Q(e);
                         QStringList now;
                         for (int i = 0; i < combo->count(); ++i) now << combo->itemText(i);
                         // The entries are rebuilt only when they differ. clear() leaves the index
                         // at -1 and the first entry added moves it to 0, so the model's selection
                         // is set afterwards in either case.
                         if (now != entries) {
                           combo->clear();
                           combo->addItems(entries);
                         }
                         combo->setCurrentIndex(state.selected);
                         combo->setEnabled(state.enabled);
                         combo->setVisible(state.visible);
                       }});
  return combo;
}

// The caption follows its list's visibility, so it does not stand alone when the combo is hidden.
// fallback is kept as a bare pointer and read at each push, so it must be a string literal or live
// as long as the widget.
QLabel* frmSessionWidget::ListCaption(frmList& list, const char* fallback) {
  auto* caption = new QLabel(fallback);
  bindings_.push_back({&list.caption, caption, [&list, caption, fallback] {
                         caption->setText(list.caption.empty() ? QString(fallback) : Q(list.caption));
                         caption->setVisible(list.visible);
                       }});
  return caption;
}

// Shows text that the form writes. Nothing is connected, so the state flows only from the model to
// the label.
QLabel* frmSessionWidget::Label(frmControl& state, bool wrap) {
  auto* label = new QLabel;
  label->setWordWrap(wrap);
  bindings_.push_back({&state, label, [&state, label] {
                         label->setText(Q(state.text));
                         label->setEnabled(state.enabled);
                         label->setVisible(state.visible);
                       }});
  return label;
}

QWidget* frmSessionWidget::BuildInputPage() {
  // A reference into the form, not a copy. Lambdas that capture &c refer to the form's controls
  // themselves and stay valid after this function has returned.
  frmSessionControls& c = form_.Controls();
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);

  auto* file = new QFormLayout;
  auto* inputRow = new QHBoxLayout;
  inputRow->addWidget(Box(c.inputFile), 1);
  browse_ = new QPushButton("Browse...");
  // No frmControl stands behind this button, so Button cannot make it and the handler has to call
  // Refresh itself.
  connect(browse_, &QPushButton::clicked, this, [this] {
    form_.BrowseNewInputFile(prefs_);
    Refresh();
  });
  inputRow->addWidget(browse_);
  file->addRow("Input Data File:", inputRow);
  file->addRow("Session Note:", Box(c.sessionNote, {}, nullptr, 40));
  file->addRow("", Label(c.headerNotice, true));
  grid->addWidget(Group("Input File", file), 0, 0, 1, 2);

  auto* layoutBox = new QVBoxLayout;
  // Leaves exactly one of the four on, and does so before OnDelimiterChange so that the form reads
  // a settled choice. With Tab on and Comma clicked, Check first sets Comma, then the loop clears
  // Tab.
  auto delimiter = [this, &c](frmControl* on) {
    return [this, &c, on] {
      for (frmControl* r : {&c.delimTab, &c.delimSpace, &c.delimComma, &c.delimSemicolon}) r->checked = (r == on);
      form_.InputFilePage().OnDelimiterChange();
    };
  };
  auto* delimiters = new QHBoxLayout;
  delimiters->addWidget(Check(c.delimTab, "Tab", delimiter(&c.delimTab), true));
  delimiters->addWidget(Check(c.delimSpace, "Space", delimiter(&c.delimSpace), true));
  delimiters->addWidget(Check(c.delimComma, "Comma", delimiter(&c.delimComma), true));
  delimiters->addWidget(Check(c.delimSemicolon, "Semi-colon", delimiter(&c.delimSemicolon), true));
  auto* delimiterGroup = Group("Delimiters", delimiters);
  // Disabling a group box disables what is inside it, whatever the radios' own enabled flags say,
  // so the row can be locked through this one state.
  bindings_.push_back({&c.delimiterGroup, delimiterGroup, [&c, delimiterGroup] {
                         delimiterGroup->setEnabled(c.delimiterGroup.enabled);
                       }});
  layoutBox->addWidget(delimiterGroup);
  // One radio of a row on, the others off, then the change is noted.
  auto exclusive = [this](std::vector<frmControl*> row, frmControl* on) {
    return [this, row, on] {
      for (frmControl* r : row) r->checked = (r == on);
      form_.SomethingChanged();
    };
  };
  auto* missing = new QHBoxLayout;
  const std::vector<frmControl*> missingRow = {&c.missingSpace, &c.missingPeriod, &c.missingNA};
  missing->addWidget(Check(c.missingSpace, "Space", exclusive(missingRow, &c.missingSpace), true));
  missing->addWidget(Check(c.missingPeriod, "Period", exclusive(missingRow, &c.missingPeriod), true));
  missing->addWidget(Check(c.missingNA, "NA", exclusive(missingRow, &c.missingNA), true));
  auto* missingGroup = Group("Missing Characters", missing);
  bindings_.push_back({&c.missingGroup, missingGroup, [&c, missingGroup] {
                         missingGroup->setEnabled(c.missingGroup.enabled);
                       }});
  layoutBox->addWidget(missingGroup);
  auto* separators = new QGridLayout;
  const std::vector<frmControl*> decimalRow = {&c.decimalPeriod, &c.decimalComma};
  const std::vector<frmControl*> thousandsRow = {&c.thousandsComma, &c.thousandsPeriod};
  separators->addWidget(new QLabel("Decimal:"), 0, 0);
  separators->addWidget(Check(c.decimalPeriod, "Period", exclusive(decimalRow, &c.decimalPeriod), true), 0, 1);
  separators->addWidget(Check(c.decimalComma, "Comma", exclusive(decimalRow, &c.decimalComma), true), 0, 2);
  separators->addWidget(new QLabel("Thousands:"), 1, 0);
  separators->addWidget(Check(c.thousandsComma, "Comma", exclusive(thousandsRow, &c.thousandsComma), true), 1, 1);
  separators->addWidget(Check(c.thousandsPeriod, "Period", exclusive(thousandsRow, &c.thousandsPeriod), true), 1, 2);
  layoutBox->addWidget(Group("Number Separators", separators));
  layoutBox->addWidget(
      Check(c.columnHeaders, "Column Headers", [this] { form_.InputFilePage().OnColumnHeadersChange(); }));
  auto* interval = new QFormLayout;
  interval->addRow(ListCaption(c.intervalType, "Interval Type"), List(c.intervalType, [this] {
                     form_.InputFilePage().OnIntervalTypeChange();
                   }));
  auto* intervalCaption = new QLabel("Interval Name:");
  // A form layout does not hide a label together with its field, so the caption is given a binding
  // that follows the box's visibility.
  bindings_.push_back({&c.intervalName.visible, intervalCaption, [&c, intervalCaption] {
                         intervalCaption->setVisible(c.intervalName.visible);
                       }});
  auto* intervalName = static_cast<QLineEdit*>(Box(c.intervalName, [this] { form_.SomethingChanged(); }));
  intervalName->setMaxLength(40);
  interval->addRow(intervalCaption, intervalName);
  // The box stands on this page, but a change to it is passed to AdvancedPage() and not to
  // InputFilePage().
  interval->addRow(HelpLink("Shift data points by", kHelpShift),
                   Box(c.shift, [this] { form_.AdvancedPage().OnShiftChange(); }, kSignedNumber));
  layoutBox->addLayout(interval);
  grid->addWidget(Group("File Layout", layoutBox), 1, 0);

  auto* data = new QFormLayout;
  data->addRow("Run Type:", List(c.runType, [this] { form_.InputFilePage().OnRunTypeChange(); }));
  data->addRow("", HelpLink("What type of data do I have?", kHelpDataType));
  data->addRow("Type of Variable:", List(c.typeOfVariable, [this] { form_.InputFilePage().OnTypeOfVariableChange(); }));
  data->addRow("Error Model:", List(c.errorModel, [this] { form_.InputFilePage().OnHetErrorsChange(); }));
  data->addRow("", HelpLink("What are the options?", kHelpErrorModel));
  auto* matrixRow = new QHBoxLayout;
  auto* matrixBox = static_cast<QLineEdit*>(Box(c.matrixFile));
  matrixBox->setReadOnly(true);  // filled by browsing only
  matrixRow->addWidget(matrixBox, 1);
  // A model that is not to be shown returns false before any dialog is made, which the form
  // receives just as if the dialog had been cancelled.
  matrixRow->addWidget(Button(c.matrixBrowse, [this] {
    form_.InputFilePage().BrowseMatrixFile(lastFolder_, [this](dlgVarianceCovarianceMatrix& model) {
      if (!model.Shown()) return false;
      dlgVarianceCovarianceMatrixWidget dialog(model, lastFolder_, *context_, this);
      return Run(dialog);
    });
  }));
  auto* matrixCaption = new QLabel("Matrix File:");
  // Two states drive this caption: it is visible when the matrix box is, but enabled according to
  // its own matrixLabel.
  bindings_.push_back({&c.matrixLabel, matrixCaption, [&c, matrixCaption] {
                         matrixCaption->setVisible(c.matrixFile.visible);
                         matrixCaption->setEnabled(c.matrixLabel.enabled);
                       }});
  data->addRow(matrixCaption, matrixRow);
  // The caption text is read once, here. The binding pushes the visibility alone, so a later
  // change of the text in the model would not reach the link.
  QLabel* matrixHelp = HelpLink(Q(c.matrixHelpLink.text), kHelpMatrix);
  bindings_.push_back({&c.matrixHelpLink, matrixHelp, [&c, matrixHelp] {
                         matrixHelp->setVisible(c.matrixHelpLink.visible);
                       }});
  data->addRow("", matrixHelp);
  auto* errors = new QVBoxLayout;
  // Unlike the delimiters, these three radios do not clear each other here. They pass their number
  // 0, 1 or 2, and OnAutocorrelationClick has to settle the row.
  errors->addWidget(Check(
      c.uncorrelated, "Uncorrelated", [this] { form_.InputFilePage().OnAutocorrelationClick(0); }, true));
  errors->addWidget(Check(c.autoEstimated, "Autocorrelation estimated from the data",
                          [this] { form_.InputFilePage().OnAutocorrelationClick(1); }, true));
  auto* given = new QHBoxLayout;
  given->addWidget(Check(c.autoGiven, "First Order Autocorrelation with correlation =",
                         [this] { form_.InputFilePage().OnAutocorrelationClick(2); }, true));
  given->addWidget(Box(c.correlation, [this] { form_.SomethingChanged(); }, kCorrelation));
  errors->addLayout(given);
  auto* errorsGroup = Group("Errors Model", errors);
  bindings_.push_back({&c.errorsModelGroup, errorsGroup, [&c, errorsGroup] {
                         errorsGroup->setVisible(c.errorsModelGroup.visible);
                         errorsGroup->setEnabled(c.errorsModelGroup.enabled);
                       }});
  data->addRow(errorsGroup);
  data->addRow(ListCaption(c.ratesPerN, "Rates per:"), List(c.ratesPerN, [this] { form_.SomethingChanged(); }));
  grid->addWidget(Group("Dependent Variable", data), 1, 1);

  auto* roles = new QFormLayout;
  // Adds one variable-role row. The role's own handler runs first and RefreshVariableHeader
  // second, so the header is worked out from whatever the handler changed; the Refresh at the end
  // of List then redraws the header row above the preview.
  auto role = [this, roles](frmList& list, const char* fallback, std::function<void()> handler,
                            QPushButton* button = nullptr) {
    QComboBox* combo = List(list, [this, handler] {
      if (handler) handler();
      form_.InputFilePage().RefreshVariableHeader();
    });
    if (button == nullptr) {
      roles->addRow(ListCaption(list, fallback), combo);
      return;
    }
    auto* row = new QHBoxLayout;
    row->addWidget(combo, 1);
    row->addWidget(button);
    roles->addRow(ListCaption(list, fallback), row);
  };
  QPushButton* defineIndependent = Button(c.defineIndependent, [this] {
    form_.InputFilePage().DefineIndependentVariable([this](dlgVariableDefine& model) {
      dlgVariableDefineWidget dialog(model, this);
      return Run(dialog);
    });
  });
  QPushButton* selectStdPop = Button(c.stdPopSelect, [this] {
    // Asked at each click and not once at start, since the network can come and go. Without a
    // downloader the answer is simply no.
    const bool network = context_->downloader != nullptr && context_->downloader->IsNetworkAvailable();
    form_.InputFilePage().SelectStandardPopulations(stdPopsFolder_, network, [this](dlgStandardPops& model) {
      dlgStandardPopsWidget dialog(model, this);
      return Run(dialog);
    });
  });
  role(
      c.independent, "Independent Variable", [this] { form_.InputFilePage().OnIndependentVariableChange(); },
      defineIndependent);
  role(c.count, "Count Variable", {});
  role(c.population, "Population Variable", {});
  role(c.rate, "Rate", {});
  role(c.standardError, "Standard Error", {});
  role(c.adjustment, "Adjustment Variable", {});
  {
    auto* groupsRow = new QHBoxLayout;
    groupsRow->addWidget(
        Check(c.customGroups, Q(c.customGroups.text), [this] { form_.InputFilePage().OnCustomGroupsClick(); }));
    groupsRow->addWidget(Button(c.customizeGroups, [this] { OpenGroupCompression(false); }));
    groupsRow->addStretch(1);
    roles->addRow("", groupsRow);
  }
  role(c.stdPop, "Standard Population", {}, selectStdPop);
  role(c.delay, "Delay Variable", {});
  role(c.delaySE, "Delay Standard Error", {});
  auto* variables = Group("Variables", roles);
  // The Maximum policy and the top alignment keep the group at its natural height beside a taller
  // neighbour, instead of spreading its rows apart.
  variables->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  grid->addWidget(variables, 2, 0, Qt::AlignTop);

  auto* byBox = new QVBoxLayout;
  auto* byList = new QListWidget;
  byList->setMaximumHeight(140);
  // The list is rebuilt at each push. clear() makes the current row -1 and signals it, so the
  // handler below must ignore changes during a refresh or the stored selection would be lost
  // before setCurrentRow restores it.
  bindings_.push_back({&c.byVars, byList, [this, byList] {
                         byList->clear();
                         for (const std::string& e : form_.Controls().byVars.entries) byList->addItem(Q(e));
                         // The custom adjustment groups' entry is no by-variable.
                         if (QListWidgetItem* custom = byList->item(form_.InputFilePage().GetCustomGroupsEntry())) {
                           // item() returns null for -1 or a row past the end, so the font is left
                           // alone when the list has no entry for custom groups.
                           QFont font = custom->font();
                           font.setItalic(true);
                           custom->setFont(font);
                         }
                         byList->setCurrentRow(form_.Controls().byVars.selected);
                       }});
  connect(byList, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!refreshing_) form_.Controls().byVars.selected = row;
  });
  byBox->addWidget(byList);
  auto* byButtons = new QHBoxLayout;
  auto* add = new QPushButton("Add...");
  connect(add, &QPushButton::clicked, this, [this] {
    form_.InputFilePage().AddByVariable([this](dlgAddByVariable& model) {
      dlgAddByVariableWidget dialog(model, this);
      return Run(dialog);
    });
    Refresh();
  });
  auto* remove = new QPushButton("Remove...");
  bindings_.push_back({&c.byRemove, remove, [&c, remove] { remove->setEnabled(c.byRemove.enabled); }});
  // The form removes whichever entry byVars.selected names. That value is kept current by the row
  // handler above, so no row needs to be passed.
  connect(remove, &QPushButton::clicked, this, [this] {
    form_.InputFilePage().RemoveByVariable();
    Refresh();
  });
  auto defineBy = [this] {
    // The custom-groups entry opens the compression dialog.
    const int32_t entry = form_.InputFilePage().GetCustomGroupsEntry();
    // The test for entry >= 0 is needed because -1 also stands for no selection. If there were no
    // custom entry and no selected row, both sides would be -1 and the compression dialog would
    // open by mistake.
    if (entry >= 0 && form_.Controls().byVars.selected == entry) {
      OpenGroupCompression(false);
      return;
    }
    form_.InputFilePage().DefineByVariable([this](frmFormatEditor& model) {
      frmFormatEditorWidget dialog(model, *context_, this);
      return Run(dialog);
    });
  };
  QPushButton* define = Button(c.byDefine, defineBy);
  // The first press of a double click has already made the row current, so byVars.selected names
  // that row when defineBy reads it. This path bypasses Button and so calls Refresh itself.
  connect(byList, &QListWidget::itemDoubleClicked, this, [this, defineBy] {
    defineBy();
    Refresh();
  });
  QPushButton* exclude = Button(c.excludeCohorts, [this] {
    form_.ExcludeCohorts([this](dlgSelectCohorts& model) {
      dlgSelectCohortsWidget dialog(model, *context_, this);
      return Run(dialog);
    });
  });
  byButtons->addWidget(add);
  byButtons->addWidget(remove);
  byButtons->addWidget(define);
  byButtons->addWidget(exclude);
  byButtons->addStretch();
  byBox->addLayout(byButtons);
  byBox->addWidget(Label(c.cohortsSelected, true));
  auto* byVariables = Group("By-Variables", byBox);
  byVariables->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  grid->addWidget(byVariables, 2, 1, Qt::AlignTop);

  auto* previewBox = new QVBoxLayout;
  previewBox->setSpacing(0);
  // A table with a single row that sits above the preview and shows the role of each column. It
  // stays lined up only because scrolling, column count and column widths are all copied over from
  // preview_.
  headerRow_ = new QTableWidget(1, 0);
  headerRow_->verticalHeader()->hide();
  headerRow_->horizontalHeader()->hide();
  headerRow_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // This table is scrolled by the preview's scroll bar, so its own is hidden.
  headerRow_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Two section heights leave room for a role that wraps onto a second line, and the extra 4
  // pixels allow for the frame. With a section size of 30 the row is 60 high and the table 64.
  headerRow_->setRowHeight(0, 2 * headerRow_->verticalHeader()->defaultSectionSize());
  headerRow_->setFixedHeight(2 * headerRow_->verticalHeader()->defaultSectionSize() + 4);
  headerRow_->setWordWrap(true);
  // Tab leaves the tables (the arrow keys move between cells): a preview
  // of many cells would otherwise hold the focus for thousands of Tabs.
  headerRow_->setTabKeyNavigation(false);
  connect(headerRow_, &QTableWidget::cellClicked, this,
          [this](int, int column) { form_.InputFilePage().OnHeaderClick(column); });
  preview_ = new QTableWidget;
  preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  preview_->setSortingEnabled(false);
  preview_->setMinimumHeight(260);
  preview_->setTabKeyNavigation(false);
  preview_->verticalHeader()->hide();
  // Scrolling is passed one way, from the preview to the header row, as are the column widths
  // below, including those the user drags.
  connect(preview_->horizontalScrollBar(), &QScrollBar::valueChanged, headerRow_->horizontalScrollBar(),
          &QScrollBar::setValue);
  connect(preview_->horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int index, int, int size) { headerRow_->setColumnWidth(index, size); });
  // "Displaying ... Lines": how many data lines the preview shows.
  auto* linesRow = new QHBoxLayout;
  linesRow->addWidget(new QLabel("Displaying"));
  auto* lines = new QComboBox;
  // Each entry carries its number as item data, so neither direction depends on the order of the
  // choices. The entries are added before the signal is connected, because adding the first one
  // already changes the current index.
  for (int32_t n : frmSessionInputFilePage::PreviewLineChoices()) lines->addItem(QString::number(n), n);
  connect(lines, &QComboBox::currentIndexChanged, this, [this, lines](int index) {
    if (refreshing_ || index < 0) return;
    form_.InputFilePage().SetPreviewLines(lines->itemData(index).toInt());
    Refresh();
  });
  // findData returns -1 when the model's count is not among the choices, which leaves the combo
  // blank instead of showing a wrong number.
  bindings_.push_back({&c.previewLines, lines, [&c, lines] { lines->setCurrentIndex(lines->findData(c.previewLines)); }});
  linesRow->addWidget(lines);
  linesRow->addWidget(new QLabel("Lines"));
  linesRow->addStretch(1);
  previewBox->addLayout(linesRow);
  previewBox->addSpacing(4);
  previewBox->addWidget(headerRow_);
  previewBox->addWidget(preview_);
  grid->addWidget(Group("Data Preview", previewBox), 3, 0, 1, 2);
  // Spare height goes to the preview, while the rows above keep their size.
  grid->setRowStretch(3, 1);
  return page;
}

QWidget* frmSessionWidget::BuildMethodPage() {
  frmSessionControls& c = form_.Controls();
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);

  auto* knots = new QFormLayout;
  // The digits filter and a length of 1 together limit the typed entry to a single digit from 0 to
  // 9. The box can still be left empty, so the form has to cope with an empty text.
  knots->addRow("Minimum:", Box(c.minKnots, [this] { form_.MethodPage().UpdatePermOptions(); }, kDigits, 1));
  knots->addRow("Maximum:", Box(
                                c.maxKnots,
                                [this] {
                                  // The typed maximum is noted first, so that UpdatePermOptions
                                  // works with the state that leaves behind.
                                  form_.MethodPage().OnMaxKnotsTyped();
                                  form_.MethodPage().UpdatePermOptions();
                                },
                                kDigits, 1));
  knots->addRow("Min. obs. from an end:", Box(c.minObsEnd, {}, kDigits, 1));
  knots->addRow("Min. obs. between trendknots:", Box(c.minObsBetween, {}, kDigits, 1));
  knots->addRow("Grid points between observations:", Box(c.gridPoints, {}, kDigits, 1));
  knots->addRow(HelpLink("How are the Maximum Trendknots determined?", kHelpMaxKnots));
  grid->addWidget(Group("Number of Trendknots", knots), 0, 0);

  auto* method = new QVBoxLayout;
  // Inside these lambdas grid is the bool parameter and hides the layout of the same name. Both
  // flags are written, so exactly one method is on when OnMethodClick reads them.
  auto methodClick = [this, &c](bool grid) {
    return [this, &c, grid] {
      c.gridSearch.checked = grid;
      c.hudson.checked = !grid;
      form_.MethodPage().OnMethodClick();
    };
  };
  method->addWidget(Check(c.gridSearch, "Grid Search", methodClick(true), true));
  method->addWidget(Check(c.hudson, "Hudson's", methodClick(false), true));
  method->addWidget(HelpLink("Why is Hudson's Method disabled?", kHelpHudsonDisabled));
  method->addWidget(new QLabel("Log Transformation:"));
  // Passes only the choice. Clearing the other radio is left to OnLogModelClick.
  method->addWidget(Check(c.logYes, "Yes { ln(y) = xb }", [this] { form_.MethodPage().OnLogModelClick(true); }, true));
  method->addWidget(Check(c.logNo, "No { y = xb }", [this] { form_.MethodPage().OnLogModelClick(false); }, true));
  grid->addWidget(Group("Method", method), 0, 1);

  auto* selection = new QVBoxLayout;
  // The order of the entries is the order on screen, and the number is the code handed to the
  // form. The two are independent: Weighted BIC stands fourth and passes 6, Permutation Test
  // stands last and passes 0. Entries may be moved, but each has to keep its code.
  const std::pair<frmControl*, std::pair<const char*, int>> radios[] = {
      {&c.selDataDependent, {"Data Dependent Selection", 4}}, {&c.selBIC, {"BIC", 1}},
      {&c.selBIC3, {"BIC3", 3}},                              {&c.selWBIC, {"Weighted BIC", 6}},
      {&c.selModifiedBIC, {"Modified BIC", 2}},               {&c.selPermutation, {"Permutation Test", 0}}};
  for (const auto& [state, info] : radios) {
    // Copied out because the lambda lives as long as the radio button, while radios is gone when
    // this function returns.
    const int code = info.second;
    selection->addWidget(Check(*state, info.first, [this, code] { form_.MethodPage().OnModelSelectionClick(code); }, true));
  }
  auto* perm = new QFormLayout;
  perm->addRow("Overall significance level:", Box(c.levelBox, {}, kSignedNumber));
  perm->addRow(ListCaption(c.levelList, "Level:"), List(c.levelList, [this] { form_.MethodPage().OnLevelListChange(); }));
  perm->addRow(Label(c.permutationsLabel), Box(c.permutations, {}, kDigits));
  perm->addRow("", HelpLink("help", kHelpPermutation));
  selection->addLayout(perm);
  auto* stopping = new QHBoxLayout;
  // Works like the delimiter row: the chosen stopping option goes on, the other two go off, and
  // only then are the dependent options updated.
  auto stop = [this, &c](frmControl* on) {
    return [this, &c, on] {
      for (frmControl* r : {&c.bValue, &c.curtailed, &c.fixed}) r->checked = (r == on);
      form_.MethodPage().UpdatePermOptions();
    };
  };
  stopping->addWidget(Check(c.bValue, "B-Value", stop(&c.bValue), true));
  stopping->addWidget(Check(c.curtailed, "Curtailed", stop(&c.curtailed), true));
  stopping->addWidget(Check(c.fixed, "Fixed", stop(&c.fixed), true));
  auto* stoppingGroup = Group("Early Stopping Options", stopping);
  bindings_.push_back({&c.earlyStoppingGroup, stoppingGroup, [&c, stoppingGroup] {
                         stoppingGroup->setEnabled(c.earlyStoppingGroup.enabled);
                       }});
  selection->addWidget(stoppingGroup);
  selection->addWidget(HelpLink("Which method should I choose?", kHelpWhichMethod));
  grid->addWidget(Group("Model Selection Method", selection), 1, 0);

  auto* ci = new QVBoxLayout;
  // The two resampling choices have no radio on this page, but the model can still hold one of
  // them as checked. They are cleared too, so that the method clicked is the only one left on.
  auto ciClick = [this, &c](bool empq) {
    return [this, &c, empq] {
      c.ciParametric.checked = !empq;
      c.ciEmpiricalQuantile.checked = empq;
      c.ciResampleT.checked = c.ciResampleZ.checked = false;
      form_.MethodPage().OnCIMethodClick();
    };
  };
  ci->addWidget(Check(c.ciParametric, "Parametric Method", ciClick(false), true));
  ci->addWidget(Check(c.ciEmpiricalQuantile, "Empirical Quantile", ciClick(true), true));
  // An empty handler is enough where the form only needs the flag: Check stores it and refreshes.
  ci->addWidget(Check(c.finalModelOnly, "Final Selected Model Only", {}));
  auto* resamples = new QFormLayout;
  resamples->addRow("# of Resamples:", Box(c.resamples, {}, kDigits, 5));
  ci->addLayout(resamples);
  auto* ciLinks = new QHBoxLayout;
  ciLinks->addWidget(HelpLink("Learn More", kHelpCILearnMore));
  ciLinks->addWidget(HelpLink("Learn More (Empirical Quantile)", kHelpEmpiricalQuantile));
  ciLinks->addStretch();
  ci->addLayout(ciLinks);
  auto* ciGroup = Group("", ci);
  // The title is text from the model, so the group is created with an empty one and receives it at
  // the first push.
  bindings_.push_back({&c.ciGroup, ciGroup, [&c, ciGroup] { ciGroup->setTitle(Q(c.ciGroup.text)); }});
  grid->addWidget(ciGroup, 1, 1);

  auto* aapc = new QGridLayout;
  // The bounds of the entire and last-N ranges are shown, never typed.
  auto shown = [this](frmControl& state) {
    QWidget* box = Box(state);
    static_cast<QLineEdit*>(box)->setReadOnly(true);
    box->setMaximumWidth(90);
    return box;
  };
  aapc->addWidget(Check(c.entireRange, "Entire Range", [this] { form_.AAPCPage().OnEntireRangeClick(); }), 0, 0);
  aapc->addWidget(shown(c.entireFrom), 0, 2);
  aapc->addWidget(shown(c.entireTo), 0, 3);
  // This row and the next share the same two handlers and are told apart by the argument, 0 for
  // the first and 1 for the second.
  aapc->addWidget(Check(c.last1, "Last", [this] { form_.AAPCPage().OnLastObsClick(0); }), 1, 0);
  aapc->addWidget(List(c.last1List, [this] { form_.AAPCPage().OnLastObsSelect(0); }), 1, 1);
  aapc->addWidget(shown(c.last1From), 1, 2);
  aapc->addWidget(shown(c.last1To), 1, 3);
  aapc->addWidget(Check(c.last2, "Last ", [this] { form_.AAPCPage().OnLastObsClick(1); }), 2, 0);
  aapc->addWidget(List(c.last2List, [this] { form_.AAPCPage().OnLastObsSelect(1); }), 2, 1);
  aapc->addWidget(shown(c.last2From), 2, 2);
  aapc->addWidget(shown(c.last2To), 2, 3);
  // Custom ranges: start and end typed as numbers; only the rows in use show.
  // The rows are reached by index: opening another file replaces the list.
  auto* numberKeys = new QRegularExpressionValidator(QRegularExpression("[-.0-9]*"), this);
  // The rows are created once, for as many ranges as the list holds now. Their bindings go on
  // indexing it at each refresh, so a list that replaces it must not be shorter.
  for (size_t r = 0; r < c.customRanges.size(); ++r) {
    auto* line = new QWidget;
    auto* fields = new QHBoxLayout(line);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->addWidget(new QLabel(QString("Custom Range %1").arg(r + 1)));
    for (const bool end : {false, true}) {
      // The return type is spelled out because a deduced one would drop the reference. The lambda
      // would then return a copy, and the text assigned in the handler would be lost.
      auto bound = [&c, r, end]() -> frmControl& { return end ? c.customRanges[r].end : c.customRanges[r].start; };
      auto* box = new QLineEdit;
      box->setValidator(numberKeys);
      box->setMaximumWidth(90);
      connect(box, &QLineEdit::editingFinished, this, [this, box, bound] {
        if (refreshing_) return;
        bound().text = S(box->text());
        form_.SomethingChanged();
        Refresh();
      });
      // The address serves only as the lookup key and is taken once. The push calls bound()
      // afresh, so it reads the range that now stands at this index.
      bindings_.push_back({&bound(), box, [box, bound] {
                             const frmControl& state = bound();
                             if (box->text() != Q(state.text)) box->setText(Q(state.text));
                             box->setEnabled(state.enabled);
                           }});
      if (end) fields->addWidget(new QLabel("to"));
      fields->addWidget(box);
    }
    auto* remove = new QPushButton("Delete");
    // The line stays in the layout. Only the model's range is deleted, and Refresh then refills or
    // hides the lines to match.
    connect(remove, &QPushButton::clicked, this, [this, r] {
      form_.AAPCPage().DeleteAAPCRange(static_cast<int32_t>(r));
      Refresh();
    });
    fields->addWidget(remove);
    fields->addStretch(1);
    // No single state stands for a whole row, so the line is its own key. The start bound speaks
    // for the row: its visible flag shows or hides all of it, and its enabled flag governs the
    // Delete button.
    bindings_.push_back({line, line, [&c, r, line, remove] {
                           line->setVisible(c.customRanges[r].start.visible);
                           remove->setEnabled(c.customRanges[r].start.enabled);
                         }});
    // The custom rows follow the three fixed ones: r = 0 goes to grid row 3 and r = 6 to row 9,
    // the last before the Add button in row 10. More than seven ranges would run into it.
    aapc->addWidget(line, 3 + static_cast<int>(r), 0, 1, 5);
  }
  aapc->addWidget(Button(c.addRange, [this] { form_.AAPCPage().AddAAPCRange(); }), 10, 0, Qt::AlignLeft);
  aapc->addWidget(Label(c.aapcLogNote, true), 11, 0, 1, 5);
  aapc->setColumnStretch(4, 1);
  auto* aapcGroup = Group("", aapc);
  bindings_.push_back({&c.aapcGroup, aapcGroup, [&c, aapcGroup] {
                         aapcGroup->setTitle(Q(c.aapcGroup.text));
                         aapcGroup->setEnabled(c.aapcGroup.enabled);
                       }});
  grid->addWidget(aapcGroup, 2, 0, 1, 2);

  auto* madwd = new QHBoxLayout;
  madwd->addWidget(Check(c.madwd, "Min. percentage points difference (PPD)", [this] { form_.MethodPage().OnMadwdClick(); }));
  madwd->addWidget(new QLabel("Min. PPD"));
  madwd->addWidget(Box(c.minPpd));
  madwd->addWidget(HelpLink("MADWD", kHelpMadwd));
  grid->addWidget(Group("MADWD", madwd), 3, 0, 1, 2);
  grid->setRowStretch(4, 1);
  return page;
}

QWidget* frmSessionWidget::BuildAdvancedPage() {
  frmSessionControls& c = form_.Controls();
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  auto* which = new QVBoxLayout;
  int index = 0;
  for (frmControl* state : {&c.advNone, &c.advPairwise, &c.advClustering, &c.advJump}) {
    // Copied for each radio because index moves on. The handlers pass 0 for none, 1 for pairwise,
    // 2 for clustering and 3 for jump, so the order of the list is part of the meaning.
    const int w = index++;
    which->addWidget(Check(*state, Q(state->text), [this, w] { form_.AdvancedPage().OnAdvancedAnalysisClick(w); }, true));
  }
  which->addWidget(Label(c.jumpRequires));
  auto* final = new QHBoxLayout;
  final->addWidget(new QLabel("Final Presentation Model:"));
  final->addWidget(Label(c.finalPresentation));
  which->addLayout(final);
  grid->addWidget(Group("Advanced Analyses", which), 0, 0);

  auto* pairwise = new QFormLayout;
  // Parallel and coincident are written as opposites, so one of them is on after either click.
  auto comparison = [this, &c](bool parallel) {
    return [this, &c, parallel] {
      c.parallel.checked = parallel;
      c.coincident.checked = !parallel;
      form_.SomethingChanged();
    };
  };
  pairwise->addRow(Check(c.parallel, "Parallel", comparison(true), true));
  pairwise->addRow(Check(c.coincident, "Coincident", comparison(false), true));
  pairwise->addRow("Significance level:", Box(c.pairwiseAlpha, {}, kSignedNumber));
  pairwise->addRow("Max number of randomly permuted data sets: ", Box(c.pairwisePermutations, {}, kDigits));
  pairwise->addRow(HelpLink("Learn More", kHelpPairwise));
  auto* pairwiseGroup = Group("Pairwise Comparison", pairwise);
  bindings_.push_back({&c.pairwiseGroup, pairwiseGroup, [&c, pairwiseGroup] {
                         pairwiseGroup->setEnabled(c.pairwiseGroup.enabled);
                       }});
  grid->addWidget(pairwiseGroup, 0, 1);

  auto* jump = new QFormLayout;
  // Both boxes call the same method without an argument, so it has to read the two flags from the
  // model. Check has stored the new one by then.
  jump->addRow(Check(c.jumpModel, "Jump Model", [this] { form_.AdvancedPage().OnJumpModelChecked(); }));
  jump->addRow(Check(c.compRatio, "Comparability Ratio", [this] { form_.AdvancedPage().OnJumpModelChecked(); }));
  jump->addRow(Check(c.includeStandard, Q(c.includeStandard.text), {}));
  jump->addRow("Last Observation of Old Coding:", List(c.lastObsOldCoding, [this] {
                 form_.AdvancedPage().OnLastObsOldCodingChange(true);
               }));
  jump->addRow("First Observation of New Coding:", Box(c.firstObsNewCoding));
  jump->addRow("Jump location:", Box(c.jumpLocation));
  jump->addRow("Comparability Ratio:", Box(c.crBox, {}, kRatio));
  jump->addRow("Variance of Comparability Ratio:", Box(c.crVariance, {}, kRatio));
  jump->addRow(HelpLink("Learn More", kHelpJumpModel));
  auto* jumpGroup = Group("Jump Model/Comparability Ratio Model", jump);
  bindings_.push_back({&c.jumpGroup, jumpGroup, [&c, jumpGroup] { jumpGroup->setEnabled(c.jumpGroup.enabled); }});
  grid->addWidget(jumpGroup, 1, 0);

  auto* cluster = new QFormLayout;
  cluster->addRow("Maximum number of clusters:", Box(c.numClusters, {}, kRatio));
  cluster->addRow("Adjustment variable:", Label(c.clusterAdjustmentLabel));
  cluster->addRow(Check(c.clusterMadwd, "Clustering MADWD", [this] { form_.AdvancedPage().OnClusterMadwdClick(); }));
  cluster->addRow("eta:", Box(c.eta));
  cluster->addRow("Auto-compress counts less than or equal to:", Box(c.compressionNumber, {}, kRatio));
  {
    auto* direction = new QHBoxLayout;
    // Check has already set the clicked radio to true, so the negation here gives false for the
    // other one. Clicking the direction that is already on changes nothing.
    direction->addWidget(Check(c.forward, "Forward Compression", [&c] { c.backward.checked = !c.forward.checked; }, true));
    direction->addWidget(Check(c.backward, "Backward Compression", [&c] { c.forward.checked = !c.backward.checked; }, true));
    direction->addStretch(1);
    cluster->addRow("", direction);
    auto* compression = new QHBoxLayout;
    auto* view = new QPushButton("View Compression Results...");
    connect(view, &QPushButton::clicked, this, [this] { OpenGroupCompression(true); });
    auto* autoCompress = new QPushButton("Auto-Compress");
    connect(autoCompress, &QPushButton::clicked, this, [this] {
      form_.AutoCompress();
      Refresh();
    });
    compression->addWidget(view);
    compression->addWidget(autoCompress);
    compression->addStretch(1);
    cluster->addRow("", compression);
  }
  auto* clusterGroup = Group("Multi-Group Clustering", cluster);
  bindings_.push_back({&c.clusteringGroup, clusterGroup, [&c, clusterGroup] {
                         clusterGroup->setEnabled(c.clusteringGroup.enabled);
                       }});
  grid->addWidget(clusterGroup, 1, 1);
  grid->setRowStretch(2, 1);
  return page;
}

// Fills the preview and its header row again from the model. It has to run inside Refresh, after
// the bindings, and touches only these two tables.
void frmSessionWidget::RefreshPreview() {
  const frmSessionControls& c = form_.Controls();
  const std::vector<std::string>& columns = form_.InputFilePage().GetColumns();
  // The column count comes before the labels, because labels are set only for columns that exist.
  preview_->setColumnCount(static_cast<int>(columns.size()));
  QStringList names;
  for (const std::string& name : columns) names << Q(name);
  preview_->setHorizontalHeaderLabels(names);
  preview_->setRowCount(static_cast<int>(c.preview.size()));
  for (size_t r = 0; r < c.preview.size(); ++r) {
    // A row may hold more cells than there are named columns, and the surplus is left out. The
    // table owns its items and deletes the one it replaces, so creating new ones at each refresh
    // does not pile them up.
    for (size_t col = 0; col < c.preview[r].size() && col < columns.size(); ++col) {
      preview_->setItem(static_cast<int>(r), static_cast<int>(col), new QTableWidgetItem(Q(c.preview[r][col])));
    }
  }
  // Wide enough for the column names (the role header row follows).
  preview_->resizeColumnsToContents();
  headerRow_->setColumnCount(static_cast<int>(columns.size()));
  for (size_t col = 0; col < columns.size(); ++col) {
    // headerRow may be shorter than the column list. Columns past its end get an empty role.
    const std::string text = col < c.headerRow.size() ? c.headerRow[col] : std::string();
    auto* item = new QTableWidgetItem(Q(text));
    // Compared with the exact text the form writes into headerRow. If the wording changed on one
    // side only, such a column would turn blue like a valid role.
    if (text == "Invalid Selection") item->setForeground(Qt::red);
    else if (!text.empty()) item->setForeground(Qt::darkBlue);
    headerRow_->setItem(0, static_cast<int>(col), item);
    // Each word of the role fits on its line (the row wraps at blanks).
    int width = std::max(preview_->columnWidth(static_cast<int>(col)), 90);
    // The width starts at the larger of the content width and 90, then grows to the longest word
    // plus 16 pixels of margin. A column 60 wide becomes 90; if its role has a word of 100 pixels,
    // it becomes 116.
    for (const QString& word : Q(text).split(' ', Qt::SkipEmptyParts))
      width = std::max(width, headerRow_->fontMetrics().horizontalAdvance(word) + 16);
    preview_->setColumnWidth(static_cast<int>(col), width);
    // Set directly as well as through sectionResized, because that signal is not sent when the
    // preview's width stays the same, and the header row may only just have gained the column.
    headerRow_->setColumnWidth(static_cast<int>(col), width);
  }
}

// Brings the whole window in line with the form, and is called at the end of nearly every handler.
// refreshing_ is a plain flag and not a counter: a Refresh inside a push would clear it halfway,
// and the pushes after it would be taken for user edits, so a push must not lead back here.
void frmSessionWidget::Refresh() {
  refreshing_ = true;
  for (const Binding& b : bindings_) b.push();
  RefreshPreview();
  const int page = form_.Controls().page;
  pages_->setCurrentIndex(page);
  for (size_t i = 0; i < tabs_.size(); ++i) tabs_[i]->setChecked(static_cast<int>(i) == page);
  pageHelp_->setEnabled(page == 0 || page == 1);
  refreshing_ = false;
}

// Passes individual on to the form, which supplies the model and calls back to show it. It does
// not refresh by itself; the Button handlers that use it do so afterwards.
void frmSessionWidget::OpenGroupCompression(bool individual) {
  form_.CustomizeGroups(individual, [this](dlgGroupCompression& model) {
    knGroupCompressionDialog dialog(model, this);
    dialog.SetErrorDisplay([this](const KnException& e) {
      DisplayBasisException(*context_, e, std::string(), 0, std::string());
    });
    // The label editor opens on top of the compression dialog and takes it as its parent.
    // Capturing dialog by reference holds because the callback is used while the dialog is
    // running.
    dialog.SetDefineLabels([this, &dialog](dlgAdjustVariable& labels) {
      knAdjustVariableDialog editor(labels, &dialog);
      // A cancelled editor leaves the session's labels as they were. Only accepted labels are
      // stored, and the result tells the compression dialog which of the two happened.
      if (!Run(editor)) return false;
      form_.GetSession().SetAdjustmentGroupLabels(labels.GetAdjGroupLabels());
      return true;
    });
    return Run(dialog);
  });
}
