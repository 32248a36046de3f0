#include "forms/knShellContext.h"

#include "forms/knSite.h"

namespace {

knShellContext gContext;

}  // namespace

std::string knShellContext::HelpDocumentPath() const { return userDataFolder + "/" + knSite::kHelpDocument; }

knShellContext& knGetShellContext() { return gContext; }

void knSetShellContext(const knShellContext& context) { gContext = context; }
