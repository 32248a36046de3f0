/*
 * Keeps the one context shared by the shell's windows, and lends preferences to a context that
 * carries none from an object kept between calls.
 */
#include "forms/knShellContext.h"

#include <memory>

#include "core/KnString.h"
#include "forms/knRegistry.h"
#include "forms/knSite.h"

namespace {

knShellContext gContext;

// The preferences of a context that has none (tests, the tools).
struct FolderSettings {
  KnString config;
  KnString data;
  std::unique_ptr<knRegistry> settings;
};
FolderSettings gFolderSettings;

}  // namespace

std::string knShellContext::HelpDocumentPath() const { return userDataFolder + "/" + knSite::kHelpDocument; }

knRegistry& knShellContext::Settings() const {
  if (settings != nullptr) return *settings;
  const KnString config = knRegistry::GetConfigFolder();
  const KnString data = knRegistry::GetUserDataFolder();
  FolderSettings& current = gFolderSettings;
  if (current.settings == nullptr || current.config != config || current.data != data) {
    // Drops the old registry first, so the two never exist together and references to the old one
    // end here. If making the new one throws, settings stays null and the next call tries again.
    current.settings.reset();
    current.settings = std::make_unique<knRegistry>(config, data);
    current.config = config;
    current.data = data;
  }
  return *current.settings;
}

knShellContext& knGetShellContext() { return gContext; }

void knSetShellContext(const knShellContext& context) { gContext = context; }
