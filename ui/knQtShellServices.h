#pragma once
// The desktop services of the windowed program, made once at start-up after
// the QApplication: the Qt prompter, the downloader and the notice dialogs,
// the preferences folders (knRegistry::SetFolders from the XDG locations,
// redirected by TRENDKNOT_CONFIG_DIR and TRENDKNOT_DATA_DIR), the one
// preferences object of the program and the shell context
// (knSetShellContext) that hands it on, with the site address from the
// preferences. Destroying the object empties the context again.

#include <memory>

#include "forms/knShellContext.h"

class QWidget;
class knDeferredDownloader;
class knQtNoticeDialogs;
class knQtPrompter;
class knRegistry;

class knQtShellServices {
 public:
  knQtShellServices();
  ~knQtShellServices();
  knQtShellServices(const knQtShellServices&) = delete;
  knQtShellServices& operator=(const knQtShellServices&) = delete;

  // The window the dialogs are modal to.
  void SetParentWindow(QWidget* pParent);
  knQtPrompter& Prompter() { return *prompter_; }

 private:
  std::unique_ptr<knQtPrompter> prompter_;
  std::unique_ptr<knDeferredDownloader> downloader_;
  std::unique_ptr<knQtNoticeDialogs> dialogs_;
  // Null when the file could not be made: the context then makes an object
  // at each use, which reports the error there.
  std::unique_ptr<knRegistry> settings_;
};
