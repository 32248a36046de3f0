#pragma once
// The shell as the window tests and benchmarks drive it: a start-up that
// shows nothing, the open frames by kind, a frame's ribbon buttons.

#include <QString>
#include <QToolButton>
#include <QWidget>

#include <string>

#include "forms/knFrameKind.h"
#include "forms/knMainController.h"
#include "forms/knStartupDialogs.h"
#include "ui/knStartFrame.h"

namespace tktest {

// No splash, tips, welcome or news at start-up.
class QuietPresenter : public knStartupPresenter {
 public:
  void ShowSplash() override {}
  void ShowDefaultFontNotice(const std::string&, const std::string&) override {}
  void ShowTips() override {}
  void ShowWelcome() override {}
  bool ShowNewFeatures() override { return false; }
  void ShowUpdate(const knUpdateInfo&) override {}
};

// The first open frame of a kind, or null.
inline knStartFrame* FrameOf(const knMainController& main, knStartType kind) {
  for (const auto& r : main.GetOpenFilesVector())
    if (r.theStartForm->GetStartType() == kind) return dynamic_cast<knStartFrame*>(r.theStartForm);
  return nullptr;
}

// A ribbon button of a frame by its caption (not the title row's), or null.
inline QToolButton* RibbonTool(QWidget& frame, const QString& text) {
  for (QToolButton* b : frame.findChildren<QToolButton*>())
    if (b->text() == text && b->parentWidget()->objectName() != "titleBar") return b;
  return nullptr;
}

}  // namespace tktest
