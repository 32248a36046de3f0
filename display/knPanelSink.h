#pragma once
// knPanelSink: a footer panel as the output window registers it with the
// display manager (knOutputDisplayManager::AddPanelControl).
// Ownership: the window owns it; the manager borrows it.

class knPanelSink {
 public:
  virtual ~knPanelSink() = default;
  virtual void SetVisible(bool bVisible) = 0;
};
