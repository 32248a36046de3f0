/*
 * Answers the program's questions with modal Qt dialogs and passes the desktop requests to Qt's
 * clipboard, screen and URL services. Callers use UTF-8 std::string throughout; Q and S convert at
 * the border to Qt. The file dialogs share StartPath and SelectedFilter for their opening state,
 * and an empty choice becomes nullopt.
 */
#include "platform/qt/knQtPrompter.h"

#include <QClipboard>
#include <QImage>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "core/KnDebugSink.h"

namespace {

// Converts by length, so a null character inside the text does not cut it short.
QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string S(const QString& text) { return text.toUtf8().toStdString(); }

// The start of a file dialog: the proposed name inside the folder.
QString StartPath(const knFileQuestion& question) {
  // Folder "/data" and name "a.kns" give "/data/a.kns". If one of the two is empty the other is
  // used alone, and if both are, the dialog picks its own start.
  if (question.fileName.empty()) return Q(question.folder);
  if (question.folder.empty()) return Q(question.fileName);
  return QDir(Q(question.folder)).filePath(Q(question.fileName));
}

QString SelectedFilter(const knFileQuestion& question) {
  // Empty entries are dropped before counting. In "Session Files (*.kns);;All Files (*)" index 1
  // is "All Files (*)"; an index outside the list gives a null string, which leaves the first
  // filter to the dialog.
  const QStringList filters = Q(question.filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
  if (question.filterIndex < 0 || question.filterIndex >= filters.size()) return QString();
  return filters.at(question.filterIndex);
}

}  // namespace

// Blocks in exec() until the box is answered, while its nested event loop goes on handling timers
// and other events.
knAnswer knQtPrompter::Message(const std::string& text, const std::string& caption, knButtons buttons,
                               knIcon icon) {
  // The debug log holds every message (a test of the program reads it).
  if (KnDebugSinkEnabled()) KnDebugSinkWrite("Message shown: " + caption + ": " + text + "\n");
  QMessageBox box(pParent_);
  box.setWindowTitle(Q(caption));
  box.setText(Q(text));
  switch (icon) {
    case knIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case knIcon::Information: box.setIcon(QMessageBox::Information); break;
    case knIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case knIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case knIcon::Question: box.setIcon(QMessageBox::Question); break;
  }
  // A new knButtons value needs a case here, and any new button one in the switch on the result
  // below; otherwise its answer would come back as None.
  switch (buttons) {
    case knButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case knButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case knButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case knButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
    case knButtons::RetryCancel: box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel); break;
  }
  // exec() returns the standard button that was pressed. Closing a box that has a Cancel button
  // counts as Cancel.
  switch (box.exec()) {
    case QMessageBox::Ok: return knAnswer::Ok;
    case QMessageBox::Cancel: return knAnswer::Cancel;
    case QMessageBox::Yes: return knAnswer::Yes;
    case QMessageBox::No: return knAnswer::No;
    case QMessageBox::Retry: return knAnswer::Retry;
    default: return knAnswer::None;
  }
}

std::optional<std::string> knQtPrompter::OpenFile(const knFileQuestion& question) {
  // Goes in as the preselected filter. Qt writes the user's last choice back into it, which is not
  // passed on.
  QString filter = SelectedFilter(question);
  const QString chosen =
      QFileDialog::getOpenFileName(pParent_, Q(question.caption), StartPath(question), Q(question.filter), &filter);
  if (chosen.isEmpty()) return std::nullopt;
  return S(chosen);
}

std::optional<std::vector<std::string>> knQtPrompter::OpenFiles(const knFileQuestion& question) {
  QString filter = SelectedFilter(question);
  const QStringList chosen =
      QFileDialog::getOpenFileNames(pParent_, Q(question.caption), StartPath(question), Q(question.filter), &filter);
  // Cancelling gives an empty list, so a returned vector holds at least one file.
  if (chosen.isEmpty()) return std::nullopt;
  std::vector<std::string> files;
  for (const QString& file : chosen) files.push_back(S(file));
  return files;
}

std::optional<std::string> knQtPrompter::SaveFile(const knFileQuestion& question) {
  QString filter = SelectedFilter(question);
  // The dialog itself asks before an existing file is chosen, so the name returned may be one that
  // is to be overwritten.
  const QString chosen =
      QFileDialog::getSaveFileName(pParent_, Q(question.caption), StartPath(question), Q(question.filter), &filter);
  if (chosen.isEmpty()) return std::nullopt;
  return S(chosen);
}

std::optional<std::string> knQtPrompter::ChooseFolder(const std::string& caption, const std::string& folder) {
  // Opens at the given folder; a cancelled dialog returns a null string.
  const QString chosen = QFileDialog::getExistingDirectory(pParent_, Q(caption), Q(folder));
  if (chosen.isEmpty()) return std::nullopt;
  return S(chosen);
}

bool knQtPrompter::OpenUrl(const std::string& url) {
  // Accepts what a person would type: a bare host name gets a scheme and an absolute path becomes
  // a file URL. True means only that the desktop took the request, not that the page was loaded.
  const QUrl target = QUrl::fromUserInput(Q(url));
  return target.isValid() && QDesktopServices::openUrl(target);
}

void knQtPrompter::SetClipboardText(const std::string& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(Q(text));
}

void knQtPrompter::SetClipboardImage(const std::string& pngBytes) {
  QImage image;
  // Decoded before the clipboard is touched, so bytes that are not a PNG picture leave its content
  // as it was.
  if (!image.loadFromData(reinterpret_cast<const uchar*>(pngBytes.data()), static_cast<int>(pngBytes.size()), "PNG"))
    return;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(image);
}

std::vector<knScreenArea> knQtPrompter::Screens() {
  std::vector<knScreenArea> areas;
  const QScreen* primary = QGuiApplication::primaryScreen();
  auto add = [&](const QScreen* screen) {
    // The available geometry leaves out task bars and docks, so windows placed by it are not
    // covered by them.
    const QRect r = screen->availableGeometry();
    areas.push_back(knScreenArea{r.x(), r.y(), r.width(), r.height()});
  };
  // The primary goes in first and the loop passes over it, so it is listed once. With no screen
  // the list is empty.
  if (primary != nullptr) add(primary);
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen != primary) add(screen);
  return areas;
}

double knQtPrompter::HorizontalDpi() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  // The logical value follows the user's scaling and font settings, not the physical size of the
  // panel.
  return primary != nullptr ? primary->logicalDotsPerInchX() : 96.0;
}
