#pragma once
// Saves a picture of a widget (QWidget::grab) as build/<kind>/screenshots/
// <name>.png for a person to look at; never compared by a test.
// $TK_SCREENSHOT_DIR names another folder.

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdlib>
#include <string>

namespace tktest {

inline QString ScreenshotPath(const std::string& name) {
  QString folder;
  if (const char* dir = std::getenv("TK_SCREENSHOT_DIR")) {
    folder = QString::fromLocal8Bit(dir);
  } else {
    QDir current = QDir::current();
    if (current.dirName() == QLatin1String("tests")) current.cdUp();  // ctest runs in build/<kind>/tests
    folder = current.filePath(QStringLiteral("screenshots"));
  }
  QDir().mkpath(folder);
  return QDir(folder).filePath(QString::fromStdString(name) + QStringLiteral(".png"));
}

// A picture put together by the test.
inline std::string SaveScreenshot(const QPixmap& picture, const std::string& name) {
  const QString path = ScreenshotPath(name);
  picture.save(path);
  return path.toStdString();
}

inline std::string SaveScreenshot(QWidget& widget, const std::string& name) {
  const QString path = ScreenshotPath(name);
  widget.adjustSize();
  widget.show();
  widget.grab().save(path);
  return path.toStdString();
}

}  // namespace tktest
