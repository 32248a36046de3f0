/*
 * Creates the services that dialogs and downloads need and publishes plain pointers to them in the
 * shell context.
 */
#include "ui/knQtShellServices.h"

#include "core/KnException.h"
#include "forms/knRegistry.h"
#include "platform/qt/knDeferredDownloader.h"
#include "platform/qt/knQtPrompter.h"
#include "platform/qt/knStandardFolders.h"
#include "ui/knNoticeWidgets.h"

knQtShellServices::knQtShellServices()
    : prompter_(std::make_unique<knQtPrompter>()),
      downloader_(std::make_unique<knDeferredDownloader>()),
      dialogs_(std::make_unique<knQtNoticeDialogs>(knGetShellContext())) {
  const std::string config = knConfigFolder();
  const std::string data = knUserDataFolder();
  // The folders are set before the preferences object is made, because that object works in them.
  knRegistry::SetFolders(KnString(config.c_str()), KnString(data.c_str()));
  knShellContext context;
  context.prompter = prompter_.get();
  context.dialogs = dialogs_.get();
  context.userDataFolder = data;
  try {
    settings_ = std::make_unique<knRegistry>();
    context.settings = settings_.get();
    context.siteAddress = settings_->GetSiteAddress().GetCString();
  } catch (const KnException&) {
    // Without preferences the construction still completes, with the default site address and no
    // settings in the context.
    context.siteAddress = knRegistry::kDefaultSiteAddress;
  }
  // Without a site nothing is fetched.
  if (!context.siteAddress.empty()) context.downloader = downloader_.get();
  knSetShellContext(context);
}

// The body runs before the members are destroyed, so the context is emptied while the services
// still exist.
knQtShellServices::~knQtShellServices() { knSetShellContext(knShellContext()); }

void knQtShellServices::SetParentWindow(QWidget* pParent) {
  prompter_->SetParent(pParent);
  dialogs_->SetParent(pParent);
}
