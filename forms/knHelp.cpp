/*
 * Turns topic and page numbers into addresses under the context's site address and hands them to
 * the prompter, with a local document as the offline source of help. The short forms only supply
 * the shell context, and an empty address opens nothing. Loading help and fetching the document
 * take the path from the same context call, so a stored download is what the offline branch finds
 * later.
 */
#include "forms/knHelp.h"

#include <string>
#include <utility>

#include "core/KnCallpath.h"
#include "core/KnDebugSink.h"
#include "forms/knShellContext.h"
#include "forms/knSite.h"
#include "forms/knStoredFile.h"
#include "platform/knDownloader.h"
#include "platform/knPrompter.h"

namespace {

bool NetworkAvailable(const knShellContext& context) {
  return context.downloader != nullptr && context.downloader->IsNetworkAvailable();
}

}  // namespace

void LoadHelpPage(int32_t topic) { LoadHelpPage(knGetShellContext(), topic); }

void LoadHelpPage(const knShellContext& context, int32_t topic) {
  if (context.prompter == nullptr) return;
  if (NetworkAvailable(context)) {
    const std::string url = knSite::Address(context.siteAddress, knSite::HelpTopicPath(topic));
    if (!url.empty()) context.prompter->OpenUrl(url);
    // Reached for an empty address too, so with a network the local document is never tried.
    return;
  }
  const std::string document = context.HelpDocumentPath();
  if (knFileExists(document)) {
    context.prompter->OpenUrl("file://" + document);
    return;
  }
  context.prompter->Message(
      "Could not load help.  No network detected for online help.  Trendknot could not find the help PDF file: " +
          document,
      "Unable to Load Help!", knButtons::Ok, knIcon::Warning);
}

void LoadWebPage(int32_t page) { LoadWebPage(knGetShellContext(), page); }

void LoadWebPage(const knShellContext& context, int32_t page) {
  KnWithCallpath("LoadWebPage()", "frmMain", [&] {
    if (context.prompter == nullptr) return;
    const std::string url = knSite::Address(context.siteAddress, knSite::WebPagePath(page));
    if (!url.empty()) context.prompter->OpenUrl(url);
  });
}

void CheckForHelpPDF(const knShellContext& context, std::function<void(bool)> done) {
  const std::string document = context.HelpDocumentPath();
  // With nothing to fetch or nowhere to keep it, done is called with false before this function
  // returns. The network test also ensures that the downloader used below is not null.
  if (!NetworkAvailable(context) || context.userDataFolder.empty() || knFileExists(document)) {
    if (done) done(false);
    return;
  }
  knDownloadRequest request;
  request.url = context.siteAddress + knSite::kHelpDocumentPath;
  request.userAgent = knSite::kHelpUserAgent;
  request.timeoutMs = 30000;
  // The callback owns its path and done, because it may run after this function has returned.
  context.downloader->Get(request, [document, done = std::move(done)](const knDownloadResult& result) {
    bool stored = false;
    if (!result.ok) {
      if (KnDebugSinkEnabled()) KnDebugSinkWrite("The help document could not be fetched: " + result.error + "\n");
    } else if (result.data.compare(0, 5, "%PDF-") != 0) {
      // An empty body or one shorter than five bytes fails the comparison as well and ends here.
      if (KnDebugSinkEnabled()) KnDebugSinkWrite("The fetched help document is not a PDF file; it was not kept.\n");
    } else {
      stored = knStoreFile(document, result.data);
    }
    if (done) done(stored);
  });
}
