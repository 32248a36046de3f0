#pragma once
// Keyboard helpers of the widget tests: key events to the focused widget
// (as a user types them), walking the Tab path.

#include <QAbstractButton>
#include <QApplication>
#include <QKeySequence>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

#include "support/knEventLoop.h"

namespace tktest {

// Makes w's window the active one (what the window manager does when a
// window opens or is clicked) and waits for its focus.
inline bool Activate(QWidget* w) {
  QWidget* window = w->window();
  window->activateWindow();
  QApplication::setActiveWindow(window);
  return WaitFor([window] { return QApplication::activeWindow() == window && QApplication::focusWidget() != nullptr; },
                 5000);
}

// A key typed into the focused widget (the active window when none has
// the focus).
inline void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = QApplication::focusWidget();
  if (target == nullptr) target = QApplication::activeWindow();
  if (target != nullptr) QTest::keyClick(target, key, modifiers);
}

// The widgets Tab visits from the focused widget until the focus comes
// back to it (at most limit presses).
inline std::vector<QWidget*> TabPath(int limit = 400) {
  std::vector<QWidget*> path;
  QWidget* first = QApplication::focusWidget();
  if (first == nullptr) return path;
  path.push_back(first);
  for (int i = 0; i < limit; ++i) {
    Press(Qt::Key_Tab);
    QWidget* now = QApplication::focusWidget();
    if (now == nullptr || now == first) break;
    path.push_back(now);
  }
  return path;
}

// Presses Tab until target has the focus; false when it never gets it.
inline bool TabTo(QWidget* target, int limit = 400) {
  for (int i = 0; i < limit && QApplication::focusWidget() != target; ++i) Press(Qt::Key_Tab);
  return QApplication::focusWidget() == target;
}

// Tabs to a button and presses Space on it.
inline bool PressButton(QAbstractButton* button) {
  if (button == nullptr || !TabTo(button)) return false;
  Press(Qt::Key_Space);
  return true;
}

// The Alt key of a caption's "&" mnemonic ("" when it has none).
inline std::string Mnemonic(const QString& caption) { return QKeySequence::mnemonic(caption).toString().toStdString(); }

}  // namespace tktest
