#pragma once
// knFrame: what the main controller asks of a document frame (frmStart),
// and knFrameFactory, which builds them. The Qt frame (ui/knStartFrame)
// implements knFrame; tests use their own.
//
// Ownership: a frame belongs to the window system (the Qt frame deletes
// itself after it closed); the controller's records borrow it from
// registration until RemoveOpenFileIndex. Thread safety: user-interface
// thread.

#include <memory>
#include <string>

#include "forms/knFrameKind.h"

class knDocumentHost;
class knSession;

class knFrame {
 public:
  virtual ~knFrame() = default;

  virtual knStartType GetStartType() const = 0;
  // Null for a start page.
  virtual knDocumentHost* GetHost() = 0;
  virtual int GetOpenFileIndex() const = 0;

  virtual std::string GetTitleLabel() const = 0;
  virtual void SetTitleLabel(const std::string& text) = 0;
  // The text of the window itself (the window manager's title).
  virtual void SetWindowText(const std::string& text) = 0;
  virtual void SetTitleBarSaveEnabled(bool enabled) = 0;

  virtual knPoint GetLocation() const = 0;
  virtual knSize GetSize() const = 0;
  virtual void SetBounds(knPoint location, knSize size) = 0;
  virtual void Show() = 0;        // shows the frame and brings it to the front
  virtual void Minimize() = 0;
  virtual void Restore() = 0;
  // CloseStartForm: closes through the closing rules (the host may refuse).
  virtual void Close() = 0;
  virtual void ShowUpdateAvailable() = 0;
  virtual void RefreshFileMenuRecents() = 0;
};

// What a new frame is built from.
struct knFrameRequest {
  knStartType kind = knStartType::StartPage;
  std::string fileName;
  int index = 0;
  std::string sessionFileName;
  knPoint location;
  // The temporary output file of a run (kind 3), taken over by the frame.
  std::string runOutputFile;
  // The session a retrieved-session frame (kind 4) is built from; borrowed
  // while the frame is built (the frame keeps a copy).
  knSession* session = nullptr;
};

class knFrameFactory {
 public:
  virtual ~knFrameFactory() = default;
  // A new frame, not yet shown; null when its document could not be built
  // (the document's own error, if any, was shown).
  virtual knFrame* CreateFrame(const knFrameRequest& request) = 0;
};
