#pragma once
// knLabelSink: a title or footnote label as the output window registers it
// with the display manager (knOutputDisplayManager::AddLabelControl).
// Ownership: the window owns them; the manager borrows them.

#include <string>

class knLabelSink {
 public:
  virtual ~knLabelSink() = default;
  virtual void SetText(const std::string& text) = 0;
  virtual std::string GetText() const = 0;
  virtual void SetVisible(bool bVisible) = 0;
  virtual bool IsVisible() const = 0;
};
