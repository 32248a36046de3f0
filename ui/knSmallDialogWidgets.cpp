/*
 * Builds the program's small modal dialogs in code, without form files. Each constructor takes its
 * texts from a form model, lays out the widgets and connects their signals, so that a tick or a
 * choice goes straight into the model. Where a dialog keeps something in the registry, its done()
 * hands the registry to the model before the dialog finishes. Link and button handlers hold the
 * shell context by reference, so the context must outlive the dialog.
 */
#include "ui/knSmallDialogWidgets.h"

#include <QCheckBox>
#include <QEvent>
#include <QEventLoop>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "forms/knRegistry.h"
#include "forms/knShellContext.h"
#include "platform/knPrompter.h"

namespace {

// Model texts are UTF-8. The length is passed along, so the text needs no terminator and an empty
// one gives an empty string.
QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A label that looks like a link but leads nowhere itself: the "#" target is a dummy, and the
// caller connects linkActivated to do the work. Escaping makes a < or an ampersand in the text
// show as typed instead of being read as HTML.
QLabel* LinkLabel(const std::string& text, QWidget* pParent) {
  auto* label = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(Q(text).toHtmlEscaped()), pParent);
  label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  return label;
}

// The handler copies the link, because callers pass loop elements and temporaries that are gone by
// the time of the click. The context is not copied. With pParent as receiver, the connection ends
// when the dialog is destroyed.
QLabel* Link(const knDialogLink& link, const knShellContext& context, QWidget* pParent) {
  QLabel* label = LinkLabel(link.text, pParent);
  QObject::connect(label, &QLabel::linkActivated, pParent, [link, &context] { link.Open(context); });
  return label;
}

QLabel* Text(const std::string& text, QWidget* pParent, bool bold = false, double scale = 1.0) {
  auto* label = new QLabel(Q(text), pParent);
  label->setWordWrap(true);
  // Plain text, since QLabel would otherwise guess the format and could render a text that
  // resembles HTML as markup.
  label->setTextFormat(Qt::PlainText);
  if (bold || scale != 1.0) {
    QFont font = label->font();
    font.setBold(bold);
    // The scale is relative to the label's default font: 10 points at 1.4 become 14.
    if (scale != 1.0) font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
  }
  return label;
}

// The stretch in front takes the spare width and pushes the button to the right edge. The row has
// no parent until the caller adds it to a layout.
QHBoxLayout* RightButtons(QPushButton* pButton) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(pButton);
  return row;
}

}  // namespace

knAboutDialog::knAboutDialog(const knShellContext& context, QWidget* pParent) : QDialog(pParent) {
  setWindowTitle(Q(model_.Caption()));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Text(model_.Title(), this, true, 1.4));
  layout->addSpacing(8);
  layout->addWidget(Text(model_.CitationHeading(), this, true));
  layout->addWidget(Text(model_.SoftwareCitation(), this));
  layout->addSpacing(8);
  layout->addWidget(Text(model_.MethodsHeading(), this, true));
  for (const std::string& citation : model_.MethodsCitations()) layout->addWidget(Text(citation, this));
  layout->addSpacing(8);
  auto* grid = new QGridLayout;
  // One row per link, heading in column 0 and link in column 1; the stretch on column 1 below
  // gives the links the spare width.
  int row = 0;
  for (const auto& [heading, link] : model_.Links()) {
    grid->addWidget(Text(heading, this, true), row, 0);
    grid->addWidget(Link(link, context, this), row, 1);
    ++row;
  }
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);
  auto* ok = new QPushButton(QStringLiteral("&OK"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addLayout(RightButtons(ok));
  setMinimumWidth(520);
}

// The splash closes by itself after kCloseAfterMs, or earlier on a mouse press or when another
// window of the program becomes active. The outer layout has no margins, so the coloured frame
// fills the whole borderless window.
knSplashScreen::knSplashScreen(QWidget* pParent) : QDialog(pParent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  const knSplashModel model;
  auto* frame = new QFrame(this);
  frame->setFrameShape(QFrame::Box);
  frame->setStyleSheet(QStringLiteral("QFrame { background: #008080; } QLabel { color: white; }"));
  auto* inner = new QVBoxLayout(frame);
  inner->setContentsMargins(40, 40, 40, 40);
  QLabel* title = Text(model.Title(), frame, true, 3.0);
  title->setAlignment(Qt::AlignCenter);
  QLabel* subtitle = Text(model.Subtitle(), frame, false, 1.2);
  subtitle->setAlignment(Qt::AlignCenter);
  inner->addWidget(title);
  inner->addWidget(subtitle);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);
  setMinimumSize(460, 220);
  pTimer_ = new QTimer(this);
  pTimer_->setSingleShot(true);
  pTimer_->setInterval(knSplashModel::kCloseAfterMs);
  connect(pTimer_, &QTimer::timeout, this, &QDialog::accept);
  // The time runs from construction, not from show(), so a splash that is built early stays
  // visible for less time.
  pTimer_->start();
}

// Like QDialog::exec, but it copes with a splash that closes inside show(). A quit sent before the
// loop runs is lost, so entering the loop then would wait forever; the visibility test avoids
// that. Returns QDialog::Accepted when the splash closed through accept().
int knSplashScreen::ShowModal() {
  QEventLoop loop;
  connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
  setWindowModality(Qt::ApplicationModal);
  // Clears the result of an earlier showing.
  setResult(0);
  show();
  if (isVisible()) loop.exec(QEventLoop::DialogExec);  // not closed while showing
  return result();
}

void knSplashScreen::mousePressEvent(QMouseEvent* pEvent) {
  QDialog::mousePressEvent(pEvent);
  accept();
}

// Closes the splash when it loses activation to a window of this program. focusWindow() is null
// while another program has the focus, so switching away leaves the splash to its timer. The
// isVisible() test ignores activation changes that come before it is shown or after it is hidden.
void knSplashScreen::changeEvent(QEvent* pEvent) {
  QDialog::changeEvent(pEvent);
  if (pEvent->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() &&
      windowHandle() != nullptr && QGuiApplication::focusWindow() != nullptr) {
    accept();  // lost the focus to another window
  }
}

knTipsDialog::knTipsDialog(knRegistry& registry, const knShellContext& context, QWidget* pParent)
    : QDialog(pParent), registry_(registry), model_(registry) {
  setWindowTitle(Q(model_.Caption()));
  auto* layout = new QVBoxLayout(this);
  // Title and text start empty; Refresh() at the end of the constructor fills them from the
  // current tip.
  pTitle_ = Text("", this, true, 1.2);
  pText_ = Text("", this);
  pText_->setMinimumHeight(70);
  pText_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  pLink_ = LinkLabel(model_.LinkText(), this);
  layout->addWidget(pTitle_);
  layout->addWidget(pText_, 1);
  layout->addWidget(pLink_);
  pDontShow_ = new QCheckBox(Q(model_.DontShowText()), this);
  // Set before toggled is connected, so showing the stored state does not count as a change by the
  // user.
  pDontShow_->setChecked(model_.GetDontShow());
  layout->addWidget(pDontShow_);
  auto* buttons = new QHBoxLayout;
  pPrev_ = new QPushButton(QStringLiteral("&Previous Tip"), this);
  pNext_ = new QPushButton(QStringLiteral("&Next Tip"), this);
  auto* close = new QPushButton(QStringLiteral("&Close"), this);
  close->setDefault(true);
  buttons->addWidget(pPrev_);
  buttons->addWidget(pNext_);
  buttons->addStretch();
  buttons->addWidget(close);
  layout->addLayout(buttons);
  setMinimumWidth(480);
  connect(pPrev_, &QPushButton::clicked, this, [this] {
    model_.OnPrevTipClick();
    Refresh();
  });
  connect(pNext_, &QPushButton::clicked, this, [this] {
    model_.OnNextTipClick();
    Refresh();
  });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(pDontShow_, &QCheckBox::toggled, this, [this](bool ticked) { model_.SetDontShow(ticked); });
  // Unlike the fixed links of the other dialogs, this click goes to the model, because one label
  // serves whichever tip is showing.
  connect(pLink_, &QLabel::linkActivated, this, [this, &context] { model_.OnHelpLinkClick(context); });
  Refresh();
}

// Must follow each change of tip in the model, since the labels hold copies of its texts. The link
// is hidden for tips where the model reports none.
void knTipsDialog::Refresh() {
  pTitle_->setText(Q(model_.CurrentTip().title));
  pText_->setText(Q(model_.CurrentTip().text));
  pLink_->setVisible(model_.IsLinkVisible());
}

// OK, Escape and the window's close button all end here, so the model gets the registry however
// the user leaves. It comes before QDialog::done, which emits finished and releases a waiting
// event loop.
void knTipsDialog::done(int result) {
  model_.OnClose(registry_);
  QDialog::done(result);
}

knWelcomeDialog::knWelcomeDialog(knRegistry& registry, const knShellContext& context, QWidget* pParent)
    : QDialog(pParent), registry_(registry) {
  setWindowTitle(Q(model_.Caption()));
  auto* layout = new QVBoxLayout(this);
  QLabel* text = Text(model_.Text(), this);
  // Wrapped text has no natural width of its own; this keeps the label from becoming narrow and
  // tall.
  text->setMinimumWidth(460);
  layout->addWidget(text);
  for (const knDialogLink& link : model_.Links()) layout->addWidget(Link(link, context, this));
  pDontShow_ = new QCheckBox(Q(model_.DontShowText()), this);
  layout->addWidget(pDontShow_);
  auto* close = new QPushButton(QStringLiteral("&Close"), this);
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  layout->addLayout(RightButtons(close));
  connect(pDontShow_, &QCheckBox::toggled, this, [this](bool ticked) { model_.SetDontShow(ticked); });
}

void knWelcomeDialog::done(int result) {
  model_.OnClose(registry_);
  QDialog::done(result);
}

// Takes no registry and has no step at closing: the tick stays in the model, and the caller asks
// for it with IsDontShowChecked() once the dialog has finished, while the object still exists.
knNewFeaturesDialog::knNewFeaturesDialog(const knShellContext& context, QWidget* pParent) : QDialog(pParent) {
  setWindowTitle(Q(model_.Caption()));
  auto* layout = new QVBoxLayout(this);
  for (const knNewFeaturesModel::Section& section : model_.Sections()) {
    layout->addWidget(Text(section.heading, this, true, 1.2));
    for (const knDialogLink& item : section.items) layout->addWidget(Link(item, context, this));
    layout->addSpacing(6);
  }
  layout->addWidget(Link(model_.RevisionHistoryLink(), context, this));
  pDontShow_ = new QCheckBox(Q(model_.DontShowText()), this);
  layout->addWidget(pDontShow_);
  auto* close = new QPushButton(QStringLiteral("&Close"), this);
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  layout->addLayout(RightButtons(close));
  connect(pDontShow_, &QCheckBox::toggled, this, [this](bool ticked) { model_.SetDontShow(ticked); });
  setMinimumWidth(460);
}

bool knNewFeaturesDialog::IsDontShowChecked() const { return model_.IsDontShowChecked(); }

knFeedbackDialog::knFeedbackDialog(const knShellContext& context, QWidget* pParent) : QDialog(pParent) {
  setWindowTitle(Q(model_.Caption()));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Text(model_.Heading(), this, true, 1.3));
  const std::vector<std::string> choices = model_.Choices();
  // The model must supply at least three choices, and its current choice must lie in 0 to 2, as it
  // indexes pChoices_ below.
  for (int i = 0; i < 3; ++i) {
    pChoices_[i] = new QRadioButton(Q(choices[static_cast<size_t>(i)]), this);
    layout->addWidget(pChoices_[i]);
    connect(pChoices_[i], &QRadioButton::toggled, this, [this, i](bool on) {
      // The buttons share a parent and so exclude each other, and one click emits two signals.
      // Going from choice 0 to 2, button 0 reports false and is ignored, and button 2 reports true
      // and sets 2.
      if (on) model_.SetChoice(i);
    });
  }
  pChoices_[model_.GetChoice()]->setChecked(true);
  pContact_ = new QPushButton(Q(model_.ContactText()), this);
  connect(pContact_, &QPushButton::clicked, this, [this, &context] { model_.OnContactClick(context); });
  auto* close = new QPushButton(QStringLiteral("&Close"), this);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(pContact_);
  buttons->addStretch();
  buttons->addWidget(close);
  layout->addLayout(buttons);
  setMinimumWidth(440);
}

knUpdateDialog::knUpdateDialog(knUpdateDialogModel& model, knRegistry& registry, const knShellContext& context,
                               QWidget* pParent)
    : QDialog(pParent), model_(model), registry_(registry) {
  setWindowTitle(Q(model.Caption()));
  auto* layout = new QVBoxLayout(this);
  pVersion_ = Text(model.LabelText(), this, true);
  layout->addWidget(pVersion_);
  pFeatures_ = new QTextBrowser(this);
  // Stops the browser from loading a clicked link in its own pane; the click arrives as
  // anchorClicked instead.
  pFeatures_->setOpenLinks(false);
  pFeatures_->setHtml(Q(model.FeaturesHtml()));
  pFeatures_->setMinimumSize(480, 200);
  layout->addWidget(pFeatures_, 1);
  connect(pFeatures_, &QTextBrowser::anchorClicked, this, [&context](const QUrl& url) {
    const QString scheme = url.scheme();
    // Web addresses alone go to the prompter. Other schemes, such as file, are ignored, as is a
    // click when the context has no prompter. QUrl gives the scheme in lower case, so HTTPS
    // matches too.
    if (context.prompter != nullptr && (scheme == QLatin1String("https") || scheme == QLatin1String("http"))) {
      context.prompter->OpenUrl(url.toString().toStdString());
    }
  });
  auto* downloadRow = new QHBoxLayout;
  QLabel* downloadText = Text(model.DownloadText(), this);
  // Undoes the wrapping set by Text(), so the sentence and the link after it stay on one line.
  downloadText->setWordWrap(false);
  downloadRow->addWidget(downloadText);
  pDownload_ = LinkLabel("Trendknot download page", this);
  downloadRow->addWidget(pDownload_);
  downloadRow->addStretch();
  layout->addLayout(downloadRow);
  // Following the link also closes the dialog. accept() goes through done(), so a ticked box still
  // reaches the model's OnClose.
  connect(pDownload_, &QLabel::linkActivated, this, [this, &context] {
    model_.OnDownloadClick(context);
    accept();
  });
  pDoNotUpdate_ = new QCheckBox(Q(model.DoNotUpdateText()), this);
  // When the model hides the box it cannot be ticked, and the model keeps the value it came with.
  pDoNotUpdate_->setVisible(model.IsDoNotUpdateVisible());
  connect(pDoNotUpdate_, &QCheckBox::toggled, this, [this](bool ticked) { model_.SetDoNotUpdate(ticked); });
  auto* close = new QPushButton(QStringLiteral("&Close"), this);
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(pDoNotUpdate_);
  bottom->addStretch();
  bottom->addWidget(close);
  layout->addLayout(bottom);
}

void knUpdateDialog::done(int result) {
  model_.OnClose(registry_);
  QDialog::done(result);
}
